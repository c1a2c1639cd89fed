#pragma once
// The PNG codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API PngFormatCodec
    : public PixaFormats::CommonFormatCodec, public Pixa::ImageFormatCodecStreamingInterface {
public:
    PngFormatCodec();
    ~PngFormatCodec() override;
    using PixaFormats::CommonFormatCodec::openForRead;
    using PixaFormats::CommonFormatCodec::openForWrite;
    Pixa::ReadImageFileInterface* openForRead(Pixa::DataStreamInterface* stream) override;
    Pixa::WriteImageFileInterface* openForWrite(Pixa::DataStreamInterface* stream) override;
    void getExtraText(Pixa::StringBuffer& text) override;
};

class TEV_FORMATS_API PngFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
