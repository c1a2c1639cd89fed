#pragma once
// The ECW codec: recognises the files the ECW decoding library opens and reads them
// through it.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API EcwFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    EcwFormatCodec();
    ~EcwFormatCodec() override;

    // 0 when the library opens a view on the file (closed again at once); 2 for an empty
    // path and for every file it does not open. There is no extension test.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    using CommonFormatCodec::openForRead;
};

class TEV_FORMATS_API EcwFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
