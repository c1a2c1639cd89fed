#pragma once
// The one frame of a PNG: its size, data model and palette from the header, its chunks
// as properties with the side-file correlations, and row iterators over its pixels.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdint>
#include <vector>

class PngReadFile;
class PngPropertySetIterator;

class TEV_FORMATS_API PngReadFileFrame0 : public Pixa::ReadImageFileFrameInterface {
public:
    // The frame of an open read file that has a header; it must not outlive the file.
    explicit PngReadFileFrame0(PngReadFile& file);
    ~PngReadFileFrame0() override;

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    // 1 colour, 2 palette, 3 gray, 4 bitonal (1-bit gray).
    int dataModelType() override;
    // 32-bit colour, 8-bit palette and gray, 1-bit bitonal pixels.
    Pixa::DataModelAttributes::PixelType pixelType() override;
    // Bits used: 32 colour with alpha, else 24; the palette's bit depth up to 8; gray 8;
    // bitonal 1.
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    // The property of that name the file holds (its histogram too); null when absent.
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    // Density (3), transparency (6), the first valid correlation (7), background (8).
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

private:
    PngReadFile& m_file;
    int32_t m_width;
    int32_t m_height;
    int32_t m_bitDepth;
    int32_t m_channels;
    int32_t m_dataModelType;
    bool m_interlaced;
    std::vector<uint8_t> m_palette;  // red, green, blue per entry
};
