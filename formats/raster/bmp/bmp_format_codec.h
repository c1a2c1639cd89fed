#pragma once
// The BMP codec: Windows bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed
// or (16 bits) with bit-field masks, read by rows and regions and written new.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API BmpFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    BmpFormatCodec();
    ~BmpFormatCodec() override;

    // 0 for a file the reader decodes, 1 for a compressed file or an odd depth, 3 for
    // headers the file's length contradicts or pixel data cut short, 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::WriteImageFileInterface* openForWrite() override;
};

class TEV_FORMATS_API BmpFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
