#include "formats/raster/tiff/tiff_tile_row_writer_p.h"

#include "formats/raster/tiff/tiff_lzw_encoder_p.h"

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
    if (codesLzwItself(tif))
        m_lzw = std::make_unique<TiffLzwEncoder>();
}

TiffTileRowWriter::~TiffTileRowWriter() = default;

// Tiles that libtiff would hand to its LZW coder unchanged (no predictor, no bit reversal,
// no byte swapping) are coded here into the same bytes, faster, and written raw.
bool TiffTileRowWriter::codesLzwItself(TIFF* tif)
{
    uint16_t compression = 0;
    uint16_t predictor = PREDICTOR_NONE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetField(tif, TIFFTAG_FILLORDER, &fillOrder);
    return compression == COMPRESSION_LZW && predictor == PREDICTOR_NONE && fillOrder == FILLORDER_MSB2LSB &&
           !TIFFIsByteSwapped(tif);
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
    // The last tile row may be short: rows below the image are zero, not the rows before.
    if (m_rowsBuffered < m_tileLength)
        for (uint32_t i = 0; i < m_tilesAcross; ++i) {
            uint8_t* tile = m_tiles.data() + i * m_tileBytes;
            std::fill(tile + m_rowsBuffered * m_tileRowBytes, tile + m_tileBytes, 0);
        }
    bool written = true;
    for (uint32_t i = 0; i < m_tilesAcross && written; ++i) {
        const uint32_t tile = i + m_tilesAcross * m_tileRow;
        uint8_t* pixels = m_tiles.data() + i * m_tileBytes;
        if (m_lzw) {
            m_lzw->encode(pixels, m_tileBytes, m_coded);
            written = TIFFWriteRawTile(m_tif, tile, m_coded.data(), tmsize_t(m_coded.size())) >= 0;
        } else {
            written = TIFFWriteEncodedTile(m_tif, tile, pixels, tmsize_t(m_tileBytes)) >= 0;
        }
    }
    // The parts past the right edge are never written and stay zero, and the next tile
    // row overwrites the rest, unless libtiff changed the tiles in place (byte swapping).
    if (!m_lzw)
        std::fill(m_tiles.begin(), m_tiles.end(), 0);
    m_rowsBuffered = 0;
    ++m_tileRow;
    return written;
}

}  // namespace PixaFormats
