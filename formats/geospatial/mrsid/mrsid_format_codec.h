#pragma once
// The MrSID codec: recognises MrSID files (generation 2 and 3, extension "sid") by opening
// them with the codec library's own build of the MrSID kit, and reads them as one gray or
// RGB frame with reduced-resolution reads at the file's levels.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API MrSidFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    // Brackets the kit's transformer registry of this library: the defaults are there
    // while a codec lives.
    MrSidFormatCodec();
    ~MrSidFormatCodec() override;

    // 0 for a file named ".sid" (in any case) that the kit opens; 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using CommonFormatCodec::openForRead;
};

class TEV_FORMATS_API MrSidFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
