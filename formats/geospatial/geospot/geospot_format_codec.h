#pragma once
// The GeoSPOT codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API GeospotFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    GeospotFormatCodec();
    ~GeospotFormatCodec() override;
};

class TEV_FORMATS_API GeospotFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
