/*
 * Serves each row with one positioned read whose offset is computed from the row number, so a read
 * does not depend on the one before it. Both readRow variants check the buffer and settle how many
 * bytes to take, then share readRegionRow, which checks the row number and does the read. Gray
 * bytes land straight in the caller's buffer, while RGB passes through a scratch row to be widened
 * to four bytes per pixel.
 */
#include "formats/geospatial/doq/doq_row_iterators.h"

#include "formats/framework/corrupt_image_p.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

// The row size is multiplied in 64 bits: 1,000,000,000 samples of 3 bytes make 3,000,000,000, more
// than an int32_t holds.
DoqRowIterator::DoqRowIterator(const PixaFormats::FileHandle& file, int32_t lines, int32_t samples,
                               int64_t dataOffset, int bytesPerPixel)
    : PixaFormats::RegionRowIterator(lines, samples),
      m_bytesPerPixel(bytesPerPixel),
      m_bytesPerFileRow(int64_t(samples) * bytesPerPixel),
      m_dataOffset(dataOffset),
      m_file(file)
{
}

DoqRowIterator::~DoqRowIterator() = default;

int DoqRowIterator::bytesPerRow()
{
    // Only the reported figure is capped at INT32_MAX; the offsets keep using the full 64-bit row
    // size.
    return int(std::min<int64_t>(m_bytesPerFileRow, INT32_MAX));
}

void DoqRowIterator::readRegionRow(unsigned char* out, int64_t bytes)
{
    // A row past the image or one the file ends inside fails the read rather than show
    // as black.
    if (m_row < 0 || m_row >= m_rows || bytes <= 0)
        PixaFormats::throwCorruptImage();
    // With data offset 400, 100 samples of 3 bytes, row 2 and start column 10 this is 400 + 2 *
    // 300 + 10 * 3 = 1030.
    const int64_t offset = m_dataOffset + m_row * m_bytesPerFileRow + int64_t(m_startColumn) * m_bytesPerPixel;
    if (m_file.readAt(offset, out, size_t(bytes)) != size_t(bytes))
        PixaFormats::throwCorruptImage();
}

DoqRowIteratorGray::DoqRowIteratorGray(const PixaFormats::FileHandle& file, int32_t lines, int32_t samples,
                                       int64_t dataOffset)
    : DoqRowIterator(file, lines, samples, dataOffset, 1)
{
}

DoqRowIteratorGray::~DoqRowIteratorGray() = default;

void DoqRowIteratorGray::readRow(Pixa::DataBuffer& row)
{
    if (!row.data() || row.numBytes() <= 0)
        PixaFormats::throwCorruptImage();
    // One byte per pixel, so the region's length is also its byte count. The smaller value wins,
    // and a length of 0 is rejected by readRegionRow.
    readRegionRow(row.data(), std::min<int64_t>(rowLength(), row.numBytes()));
}

DoqRowIteratorRgbPixelInterleaved::DoqRowIteratorRgbPixelInterleaved(const PixaFormats::FileHandle& file,
                                                                     int32_t lines, int32_t samples,
                                                                     int64_t dataOffset)
    : DoqRowIterator(file, lines, samples, dataOffset, 3)
{
}

DoqRowIteratorRgbPixelInterleaved::~DoqRowIteratorRgbPixelInterleaved() = default;

void DoqRowIteratorRgbPixelInterleaved::readRow(Pixa::DataBuffer& row)
{
    if (!row.data() || row.numBytes() <= 0)
        PixaFormats::throwCorruptImage();
    // As many pixels as both the region and the buffer hold.
    const int64_t pixels = std::min<int64_t>(rowLength(), row.numBytes() / 4);
    // A region of 10 pixels and a buffer of 32 bytes give 8 pixels, so 24 file bytes are read. A
    // buffer under 4 bytes gives 0 pixels, and readRegionRow then throws.
    m_fileRow.resize(size_t(std::max<int64_t>(pixels, 0)) * 3);
    readRegionRow(m_fileRow.data(), int64_t(m_fileRow.size()));
    unsigned char* out = row.data();
    for (int64_t i = 0; i < pixels; ++i) {
        out[4 * i] = m_fileRow[size_t(3 * i)];
        out[4 * i + 1] = m_fileRow[size_t(3 * i + 1)];
        out[4 * i + 2] = m_fileRow[size_t(3 * i + 2)];
        out[4 * i + 3] = 255;
    }
}

void DoqRowIteratorRgbPixelInterleaved::finish()
{
    // Reading may resume afterwards, since readRow sizes the scratch row again on every call.
    m_fileRow = {};
}
