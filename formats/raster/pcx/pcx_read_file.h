#pragma once
// A PCX file opened for reading, and its one frame: size, data model, palette (the
// header's or the one at the end of the file), density and side-file correlations, and
// row iterators by depth.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/raster/pcx/pcx_header_p.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API PcxReadFile : public PixaFormats::CommonReadFile {
public:
    PcxReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~PcxReadFile() override;

    // The frame (any index), owned by the caller; it takes over the correlations. Null
    // when the file is not open or its header is not one the reader decodes.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;
};

class TEV_FORMATS_API PcxReadFileFrame : public Pixa::ReadImageFileFrameInterface {
public:
    // On the read file's open file (borrowed: the frame must not outlive it).
    PcxReadFileFrame(const PixaFormats::FileHandle& file, const PixaFormats::PcxHeader& header,
                     std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~PcxReadFileFrame() override;

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    // Whether the palette came from the end of the file.
    bool hasEndPalette() const { return m_endPalette; }

private:
    void readPalette();
    bool hasDensity() const { return m_header.horizontalDpi() != 0 && m_header.verticalDpi() != 0; }

    const PixaFormats::FileHandle& m_file;
    PixaFormats::PcxHeader m_header;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    std::vector<uint8_t> m_palette;  // red, green, blue per entry
    bool m_endPalette = false;
    int32_t m_dataModelType = 0;
};
