#pragma once
// The PNG codec: which files it reads (every PNG libpng reads, in its standard filter and
// compression method), and what it writes (gray, bitonal, palette and colour images of up
// to 8 bits a sample, by name or on a data stream).

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API PngFormatCodec
    : public PixaFormats::CommonFormatCodec, public Pixa::ImageFormatCodecStreamingInterface {
public:
    PngFormatCodec();
    ~PngFormatCodec() override;

    // 0 for a PNG whose header libpng reads, 1 for a filter or compression method other
    // than the standard one, 2 for anything else. Never throws.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    // Any data model but the generic one, of any positive size.
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    using PixaFormats::CommonFormatCodec::openForRead;
    using PixaFormats::CommonFormatCodec::openForWrite;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    Pixa::WriteImageFileInterface* openForWrite() override;
    Pixa::ReadImageFileInterface* openForRead(Pixa::DataStreamInterface* stream) override;
    Pixa::WriteImageFileInterface* openForWrite(Pixa::DataStreamInterface* stream) override;
    // libpng's own copyright notice.
    void getExtraText(Pixa::StringBuffer& text) override;

    // Whether a PNG property kind exists (0-15), and its name; false for other kinds.
    virtual bool hasPropertyKind(int kind);
    virtual bool propertyKindName(int kind, Pixa::StringBuffer& name);
};

class TEV_FORMATS_API PngFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
