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

    // The name of the DEM format property with that number (1 to 31), as frames report it;
    // false, name untouched, for other numbers.
    static bool propertyName(int propertyId, Pixa::StringBuffer& name);
};

class TEV_FORMATS_API DemFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
