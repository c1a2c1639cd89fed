#pragma once
// The GIF codec: the first image of GIF 87a and 89a files read as an 8-bit palette
// image; no writer.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API GifFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    GifFormatCodec();
    ~GifFormatCodec() override;

    // 0 for a file that starts "GIF87a" or "GIF89a", 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
};

class TEV_FORMATS_API GifFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
