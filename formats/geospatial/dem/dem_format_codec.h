#pragma once
// The USGS DEM codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API DemFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    DemFormatCodec();
    ~DemFormatCodec() override;
};

class TEV_FORMATS_API DemFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
