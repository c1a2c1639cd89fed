#pragma once
// The FLIC codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API FlicFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    FlicFormatCodec();
    ~FlicFormatCodec() override;
};

class TEV_FORMATS_API FlicFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
