#pragma once
// The FLIC codec: the first frame of FLI and FLC animations read as an 8-bit palette
// image; no writer.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API FlicFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    FlicFormatCodec();
    ~FlicFormatCodec() override;

    // 0 for a file whose header names the FLI or FLC type, 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    // Palette images of 8 bits, though no writer is offered.
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
};

class TEV_FORMATS_API FlicFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
