#pragma once
// The CALS type 1 codec: a 2048-byte text header and the image as one Group 4 block,
// read from and written to files or the caller's byte streams.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API CalsFormatCodec
    : public PixaFormats::CommonFormatCodec, public Pixa::ImageFormatCodecStreamingInterface {
public:
    CalsFormatCodec();
    ~CalsFormatCodec() override;

    // A header whose first record is "srcdocid:" (or second "dstdocid:") and whose record
    // at 768 is "rtype:": type 1 is this format, any other type an unsupported variant.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    // 1-bit pixels.
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using PixaFormats::CommonFormatCodec::openForRead;
    Pixa::WriteImageFileInterface* openForWrite() override;
    Pixa::ReadImageFileInterface* openForRead(Pixa::DataStreamInterface* stream) override;
    Pixa::WriteImageFileInterface* openForWrite(Pixa::DataStreamInterface* stream) override;

protected:
    bool isOwnPropertyName(const Pixa::StringBuffer& name) override;
};

class TEV_FORMATS_API CalsFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
