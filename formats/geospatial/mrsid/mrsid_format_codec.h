#pragma once
// The MrSID codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API MrSidFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    MrSidFormatCodec();
    ~MrSidFormatCodec() override;
};

class TEV_FORMATS_API MrSidFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
