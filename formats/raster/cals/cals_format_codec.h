#pragma once
// The CALS type 1 codec: its identity and capability answers.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API CalsFormatCodec
    : public PixaFormats::CommonFormatCodec, public Pixa::ImageFormatCodecStreamingInterface {
public:
    CalsFormatCodec();
    ~CalsFormatCodec() override;
    using PixaFormats::CommonFormatCodec::openForRead;
    using PixaFormats::CommonFormatCodec::openForWrite;
    Pixa::ReadImageFileInterface* openForRead(Pixa::DataStreamInterface* stream) override;
    Pixa::WriteImageFileInterface* openForWrite(Pixa::DataStreamInterface* stream) override;

protected:
    bool isOwnPropertyName(const Pixa::StringBuffer& name) override;
};

class TEV_FORMATS_API CalsFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
