#pragma once
// The KG4 codec: bitonal images in strips of Group 4 blocks behind a 344-byte trailer.
// Reads only.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API Kg4FormatCodec : public PixaFormats::CommonFormatCodec {
public:
    Kg4FormatCodec();
    ~Kg4FormatCodec() override;

    // 0 for a KG4 file, 3 for one whose trailer points outside it or counts beyond its
    // bounds, 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using PixaFormats::CommonFormatCodec::openForRead;

    // The name of property kind 1-7; false for any other kind.
    static bool propertyKindName(int kind, Pixa::StringBuffer& name);
};

class TEV_FORMATS_API Kg4FormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
