#pragma once
// The PICT codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API PictFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    PictFormatCodec();
    ~PictFormatCodec() override;
    void getFormatText(int index, Pixa::StringBuffer& text) override;
};

class TEV_FORMATS_API PictFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
