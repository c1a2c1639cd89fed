#pragma once
// The TIFF codec: which files it reads (every directory libtiff can open that holds
// bilevel, gray, palette or colour pixels the codec decodes), and what it writes.

#include "formats/framework/codec_frame.h"

class TEV_FORMATS_API TiffFormatCodec : public PixaFormats::CommonFormatCodec {
public:
    TiffFormatCodec();
    ~TiffFormatCodec() override;

    // 0 when a directory of the file is readable, 1 when none is, 2 for anything libtiff
    // does not open as TIFF (BigTIFF included).
    int identifyFile(const Pixa::FileSpecifier& file, Pixa::FindFileInterface* finder) override;
    // Any data model but the generic one, in pixels of 1, 8 or 32 bits.
    bool canWrite(const Pixa::DataModel& model, Pixa::Size size) override;
    using PixaFormats::CommonFormatCodec::openForRead;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file,
                                              Pixa::FindFileInterface* finder) override;
    // A reader of the same file that takes what the open one found (its directories, its
    // side files as read): only its frames open the file again.
    Pixa::ReadImageFileInterface* openForReadFrom(const Pixa::ReadImageFileInterface& open) override;
    Pixa::WriteImageFileInterface* openForWrite() override;

    // The name of a TIFF property kind (0-15); kinds 0 and 13 have none and leave the
    // text as it is. False for other kinds.
    virtual bool propertyKindName(int kind, Pixa::StringBuffer& name);
};

class TEV_FORMATS_API TiffFormatCodecApiVersion final
    : public PixaFormats::CommonFormatCodecApiVersion {};
