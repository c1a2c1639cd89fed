#pragma once
// The one frame of a JPEG: its size and data model, the density and comments of its
// header with the side-file correlations, and row iterators over its pixels.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

class JfifReadFile;

class TEV_FORMATS_API JfifReadFileFrame : public Pixa::ReadImageFileFrameInterface {
public:
    // The frame of a read file that has a header; it must not outlive the file.
    explicit JfifReadFileFrame(JfifReadFile& file);
    ~JfifReadFileFrame() override;

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    // 1 colour (from YCbCr, RGB, CMYK or YCCK), 3 gray, 0 for other colour spaces.
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    // Null for a colour space without a data model.
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    // The density (3) and the first valid correlation (7).
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

private:
    JfifReadFile& m_file;
};
