#pragma once
// The PICT codec: QuickDraw pictures (versions 1 and 2) read for their bitmaps, which
// are composed into one raster; it does not write.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API PictFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    PictFormatCodec();
    ~PictFormatCodec() override;
    void getFormatText(int index, Pixa::StringBuffer& text) override;
    // 0 for a picture header of version 1 or 2, 3 when the picture behind it is damaged
    // (it reads past its end, or a bitmap's rows or indexes do not fit), 2 otherwise.
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
};

class TEV_FORMATS_API PictFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};

// The file test on an open file: a frame with top < bottom and left < right after the
// 512-byte header, then 0x11 and version 1, or 2 and 0xFF, past any zero bytes.
TEV_FORMATS_API int identifyPict(const PixaFormats::FileHandle& file);
