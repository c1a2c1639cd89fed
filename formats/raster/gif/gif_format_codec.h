#pragma once
// The GIF codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API GifFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    GifFormatCodec();
    ~GifFormatCodec() override;
};

class TEV_FORMATS_API GifFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
