#pragma once
// The GeoSPOT codec: raw band-interleaved files described by a .hdr companion. The file
// has no signature, so the codec is asked late, and it needs its companions: a finder
// handed to a call is used in that call only.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API GeospotFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    GeospotFormatCodec();
    ~GeospotFormatCodec() override;

    // The header's status: 0 valid, 1 unsupported variant, 2 not a GeoSPOT file.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using CommonFormatCodec::openForRead;
    // A GeoSPOT read file is opened again with the companions it found.
    Pixa::ReadImageFileInterface* openForReadFrom(const Pixa::ReadImageFileInterface& open) override;
    // 0 the colour-loading table, 1 the planar mapping.
    bool getPropertyName(int type, Pixa::StringBuffer& text);
};

class TEV_FORMATS_API GeospotFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
