#pragma once
// The ECW codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API EcwFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    EcwFormatCodec();
    ~EcwFormatCodec() override;
};

class TEV_FORMATS_API EcwFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
