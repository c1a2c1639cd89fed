#pragma once
// The DOQ codec: recognises DOQ files by their keyword header and opens them for reading.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API DoqFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    DoqFormatCodec();
    ~DoqFormatCodec() override;

    // 0 for a valid header whose rows the file holds; 2 for another file or sizes that
    // are not positive; 3 when the rows run past the end of the file.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    // Positive sizes below the largest int, a data model and a pixel width of 8 or 32 bits.
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using CommonFormatCodec::openForRead;
    // The name text of DOQ property 1 to 17.
    bool getPropertyName(int number, Pixa::StringBuffer& text);
};

class TEV_FORMATS_API DoqFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
