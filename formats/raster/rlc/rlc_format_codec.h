#pragma once
// The RLC codec: bitonal images stored as rows of black runs, and, behind an optional
// 344-byte trailer, up to 20 frames: the file's own image and referenced RLC files.
// Reads only.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API RlcFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    RlcFormatCodec();
    ~RlcFormatCodec() override;

    // 0 for a file with an RLC trailer or whose rows are valid runs with at least one
    // black pixel; 3 for a trailer whose directory is damaged; 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using PixaFormats::CommonFormatCodec::openForRead;

    // The name of property kind 1-8; false for any other kind.
    static bool propertyKindName(int kind, Pixa::StringBuffer& name);
};

class TEV_FORMATS_API RlcFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
