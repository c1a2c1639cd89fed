#pragma once
// The TIFF codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API TiffFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    TiffFormatCodec();
    ~TiffFormatCodec() override;
};

class TEV_FORMATS_API TiffFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
