#include "formats/raster/tiff/tiff_tile_row_writer_p.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace PixaFormats {

TiffTileRowWriter::TiffTileRowWriter(TIFF* tif, int bitsPerPixel) : m_tif(tif)
{
    uint32_t width = 0;
    uint32_t tileWidth = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &m_tileLength);
    if (width == 0 || tileWidth == 0 || m_tileLength == 0 || bitsPerPixel <= 0)
        return;
    m_imageRowBytes = (uint64_t(bitsPerPixel) * width + 7) / 8;
    m_tileRowBytes = (uint64_t(bitsPerPixel) * tileWidth + 7) / 8;
    m_tilesAcross = (width + tileWidth - 1) / tileWidth;
    m_tileBytes = m_tileRowBytes * m_tileLength;
    m_tiles.assign(size_t(m_tilesAcross) * m_tileBytes, 0);
}

bool TiffTileRowWriter::addRow(const uint8_t* row)
{
    for (uint32_t i = 0; i < m_tilesAcross; ++i) {
        const size_t from = i * m_tileRowBytes;
        const size_t bytes = std::min(m_tileRowBytes, m_imageRowBytes - from);
        std::memcpy(m_tiles.data() + i * m_tileBytes + m_rowsBuffered * m_tileRowBytes, row + from, bytes);
    }
    return ++m_rowsBuffered < m_tileLength || writeTileRow();
}

bool TiffTileRowWriter::finish()
{
    return m_rowsBuffered == 0 || writeTileRow();
}

bool TiffTileRowWriter::writeTileRow()
{
    bool written = true;
    for (uint32_t i = 0; i < m_tilesAcross && written; ++i)
        written = TIFFWriteEncodedTile(m_tif, i + m_tilesAcross * m_tileRow, m_tiles.data() + i * m_tileBytes,
                                       tmsize_t(m_tileBytes)) >= 0;
    std::fill(m_tiles.begin(), m_tiles.end(), 0);
    m_rowsBuffered = 0;
    ++m_tileRow;
    return written;
}

}  // namespace PixaFormats
