#pragma once
// The Targa codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API TargaFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    TargaFormatCodec();
    ~TargaFormatCodec() override;
};

class TEV_FORMATS_API TargaFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
