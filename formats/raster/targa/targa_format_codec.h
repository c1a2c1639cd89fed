#pragma once
// The Targa codec: colour-mapped, true-colour and gray Targa files, raw or run-length
// encoded, read by rows; uncompressed files written new. Targa files carry no signature
// at their start, so the codec is asked after every other one.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API TargaFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    TargaFormatCodec();
    ~TargaFormatCodec() override;

    // 0 for a file the reader decodes, 1 for other Targa variants, 3 for sizes and tables
    // the file's length contradicts, 2 for anything else.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::WriteImageFileInterface* openForWrite() override;
};

class TEV_FORMATS_API TargaFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
