#pragma once
// The RLC codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API RlcFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    RlcFormatCodec();
    ~RlcFormatCodec() override;
};

class TEV_FORMATS_API RlcFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
