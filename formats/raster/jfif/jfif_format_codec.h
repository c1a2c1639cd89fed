#pragma once
// The JPEG/JFIF codec: which files it reads (any starting with a JPEG start-of-image
// marker: baseline and progressive, gray, YCbCr, RGB, CMYK and YCCK), and what it writes
// (8-bit gray and 24-bit colour, by name or on a data stream).

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API JfifFormatCodec
    : public PixaFormats::CommonFormatCodec, public Pixa::ImageFormatCodecStreamingInterface {
public:
    JfifFormatCodec();
    ~JfifFormatCodec() override;

    // 0 when the file starts FF D8 FF, else 2. Never throws.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    // Colour in 32-bit pixels of 24 or 32 bits used, or gray in 8-bit pixels; 1 to
    // 2147483646 pixels each way.
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    using PixaFormats::CommonFormatCodec::openForRead;
    using PixaFormats::CommonFormatCodec::openForWrite;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::WriteImageFileInterface* openForWrite() override;
    Pixa::ReadImageFileInterface* openForRead(Pixa::DataStreamInterface* stream) override;
    Pixa::WriteImageFileInterface* openForWrite(Pixa::DataStreamInterface* stream) override;

    // The name of a JPEG property kind: 0 the comment, 1 progressive output; false for
    // other kinds.
    virtual bool propertyKindName(int kind, Pixa::StringBuffer& name);
};

class TEV_FORMATS_API JfifFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
