#pragma once
// The BMP codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API BmpFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    BmpFormatCodec();
    ~BmpFormatCodec() override;
};

class TEV_FORMATS_API BmpFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
