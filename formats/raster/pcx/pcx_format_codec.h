#pragma once
// The PCX codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API PcxFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    PcxFormatCodec();
    ~PcxFormatCodec() override;
};

class TEV_FORMATS_API PcxFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
