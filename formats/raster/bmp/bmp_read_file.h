#pragma once
// A BMP file opened for reading, and its one frame: size, data model, palette, density
// and side-file correlations, and row iterators by the file's depth.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/raster/bmp/bmp_layout_p.h"

#include <memory>

class TEV_FORMATS_API BmpReadFile : public PixaFormats::CommonReadFile {
public:
    // Takes over the side-file correlations (null when there are none).
    BmpReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~BmpReadFile() override;

    // The frame (any index), owned by the caller; it takes over the correlations. Null
    // when the file is not open, its headers are not ones the reader decodes, or the file
    // is shorter than they say.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;
};

class TEV_FORMATS_API BmpReadFileFrame : public Pixa::ReadImageFileFrameInterface {
public:
    // On the read file's open file (borrowed: the frame must not outlive it) and its
    // decoded headers.
    BmpReadFileFrame(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout,
                     std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~BmpReadFileFrame() override;

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    // count entries of red, green and blue bytes; entries past the palette are black.
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    // Whether the stored bits of a 1-bit image are flipped to make 1 black.
    bool invertsBits() const { return m_invert; }

private:
    bool hasDensity() const { return m_layout.xDensity > 0; }

    const PixaFormats::FileHandle& m_file;
    PixaFormats::BmpLayout m_layout;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    int32_t m_dataModelType;
    Pixa::DataModelAttributes::PixelType m_pixelType;
    bool m_invert = false;
};
