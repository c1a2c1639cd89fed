#pragma once
// The USGS DEM codec: recognises DEM files by their header and opens them for reading.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API DemFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    DemFormatCodec();
    ~DemFormatCodec() override;

    // 0 when the file's header reads as a valid DEM header, else 2.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using CommonFormatCodec::openForRead;
};

class TEV_FORMATS_API DemFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
