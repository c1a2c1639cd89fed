#pragma once
// The KG4 codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API Kg4FormatCodec : public PixaFormats::CommonFormatCodec {
public:
    Kg4FormatCodec();
    ~Kg4FormatCodec() override;
};

class TEV_FORMATS_API Kg4FormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
