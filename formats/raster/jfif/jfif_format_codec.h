#pragma once
// The JPEG/JFIF codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API JfifFormatCodec
    : public PixaFormats::CommonFormatCodec, public Pixa::ImageFormatCodecStreamingInterface {
public:
    JfifFormatCodec();
    ~JfifFormatCodec() override;
    using PixaFormats::CommonFormatCodec::openForRead;
    using PixaFormats::CommonFormatCodec::openForWrite;
    Pixa::ReadImageFileInterface* openForRead(Pixa::DataStreamInterface* stream) override;
    Pixa::WriteImageFileInterface* openForWrite(Pixa::DataStreamInterface* stream) override;
};

class TEV_FORMATS_API JfifFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
