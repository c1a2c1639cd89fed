#pragma once
// The DOQ codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API DoqFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    DoqFormatCodec();
    ~DoqFormatCodec() override;
};

class TEV_FORMATS_API DoqFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
