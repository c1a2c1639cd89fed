#pragma once
// Gathers the rows of a tiled directory into one row of tiles and writes each tile row
// once it is full (or, for the last one, when the writer finishes). Tiles reaching past
// the image's right or bottom edge are filled with zeros there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct tiff TIFF;

namespace PixaFormats {

class TiffLzwEncoder;

class TiffTileRowWriter {
public:
    // For rows of bitsPerPixel bits per pixel, in the tiles the directory sets.
    TiffTileRowWriter(TIFF* tif, int bitsPerPixel);
    ~TiffTileRowWriter();

    bool isReady() const { return m_tileBytes > 0; }
    // False when a tile could not be written.
    bool addRow(const uint8_t* row);
    bool finish();

private:
    bool writeTileRow();
    static bool codesLzwItself(TIFF* tif);

    TIFF* m_tif;
    size_t m_imageRowBytes = 0;
    size_t m_tileRowBytes = 0;
    uint32_t m_tileLength = 0;
    uint32_t m_tilesAcross = 0;
    size_t m_tileBytes = 0;
    std::vector<uint8_t> m_tiles;
    uint32_t m_rowsBuffered = 0;
    uint32_t m_tileRow = 0;
    std::unique_ptr<TiffLzwEncoder> m_lzw;
    std::vector<uint8_t> m_coded;
};

}  // namespace PixaFormats
