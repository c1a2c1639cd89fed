#pragma once
// The PCX codec: run-length encoded PC Paintbrush files of 1, 4 (packed or in four
// planes), 8 and 24 bits per pixel read by rows; 8-bit and bitonal images written new.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API PcxFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    PcxFormatCodec();
    ~PcxFormatCodec() override;

    // 0 for a file the reader decodes, 1 for other depths, 3 for a header whose sizes
    // contradict each other, 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::WriteImageFileInterface* openForWrite() override;
};

class TEV_FORMATS_API PcxFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
