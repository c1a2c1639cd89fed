/*
 * Reads rows of a raw raster whose bands lie one after another inside one record per image row.
 * The base class copies the layout numbers out of the header and turns the current row into a file
 * offset; the readers built on it fetch that row's bytes for the region's columns. One reads
 * straight into the caller's buffer, the other two load the whole record into m_record and pick
 * from it. The file handle is held by reference, so it must outlive the iterator.
 */
#include "formats/geospatial/geospot/spot_row_iterators.h"

#include "formats/framework/corrupt_image_p.h"
#include "formats/geospatial/geospot/spot_header.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

SpotRowIterator::SpotRowIterator(const PixaFormats::FileHandle& file, const SpotHeader& header, int bytesPerRow)
    : PixaFormats::RegionRowIterator(header.rows(), header.columns()),
      m_bytesPerRow(bytesPerRow),
      m_skipBytes(header.skipBytes()),
      m_recordSkipBytes(header.recordSkipBytes()),
      m_bandRowBytes(header.bandRowBytes()),
      m_totalRowBytes(header.totalRowBytes()),
      m_file(file)
{
}

SpotRowIterator::~SpotRowIterator() = default;

int SpotRowIterator::bytesPerRow()
{
    return m_bytesPerRow;
}

int64_t SpotRowIterator::recordOffset() const
{
    if (m_row < 0 || m_row >= m_rows)
        return -1;
    // With 128 bytes to skip and 3000-byte records, row 2 starts at 128 + 2 × 3000 = 6128.
    return m_skipBytes + int64_t(m_row) * m_totalRowBytes;
}

void SpotRowIterator::readRecord()
{
    // A row past the image, or a record the file ends inside, fails the read rather than
    // show as black.
    const int64_t offset = recordOffset();
    if (offset < 0)
        PixaFormats::throwCorruptImage();
    // The header was checked against the raw file's size, so a record is never larger
    // than the file.
    m_record.resize(size_t(m_totalRowBytes));
    if (m_file.readAt(offset, m_record.data(), m_record.size()) != m_record.size())
        PixaFormats::throwCorruptImage();
}

SpotRowIterator_8_8::SpotRowIterator_8_8(const PixaFormats::FileHandle& file, const SpotHeader& header,
                                         std::optional<std::array<uint8_t, 256>> table)
    : SpotRowIterator(file, header, header.totalRowBytes()), m_table(table)
{
}

SpotRowIterator_8_8::~SpotRowIterator_8_8() = default;

void SpotRowIterator_8_8::readRow(Pixa::DataBuffer& row)
{
    if (!row.data() || row.numBytes() <= 0)
        PixaFormats::throwCorruptImage();
    const int64_t offset = recordOffset();
    const int64_t bytes = std::min<int64_t>(rowLength(), row.numBytes());
    if (offset < 0 || bytes <= 0)
        PixaFormats::throwCorruptImage();
    uint8_t* out = row.data();
    // Only the wanted columns of the first band are read, so a record that the file ends inside
    // still serves this row if the end comes after them.
    if (m_file.readAt(offset + m_recordSkipBytes + m_startColumn, out, size_t(bytes)) != size_t(bytes))
        PixaFormats::throwCorruptImage();
    if (m_table)
        for (int64_t i = 0; i < bytes; ++i)
            out[i] = (*m_table)[out[i]];
}

// The row size is worked out in 64 bits and capped: 600,000,000 columns would need 2,400,000,000
// bytes, more than an int holds.
SpotRowIterator_24_32::SpotRowIterator_24_32(const PixaFormats::FileHandle& file, const SpotHeader& header,
                                             bool reversed,
                                             std::optional<std::array<std::array<uint8_t, 256>, 3>> tables)
    : SpotRowIterator(file, header, int(std::min<int64_t>(int64_t(header.columns()) * 4, INT32_MAX))),
      m_tables(tables)
{
    // m_bandStart is indexed by output channel, not by file band. With no record skip and
    // 1000-byte band rows, reversed bands give the starts 2000, 1000, 0 for red, green and blue.
    for (int k = 0; k < 3; ++k)
        m_bandStart[reversed ? 2 - k : k] = m_recordSkipBytes + k * m_bandRowBytes;
}

SpotRowIterator_24_32::~SpotRowIterator_24_32() = default;

void SpotRowIterator_24_32::readRow(Pixa::DataBuffer& row)
{
    if (!row.data() || row.numBytes() <= 0)
        PixaFormats::throwCorruptImage();
    // A partial pixel at the end of the buffer is left out: 10 bytes take 2 pixels.
    const int64_t pixels = std::min<int64_t>(rowLength(), row.numBytes() / 4);
    if (pixels <= 0)
        PixaFormats::throwCorruptImage();
    readRecord();
    // The header's layout check keeps every band row, to the last column, in the record.
    uint8_t* out = row.data();
    for (int64_t j = 0; j < pixels; ++j) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t sample = m_record[size_t(m_bandStart[c] + m_startColumn + j)];
            // The tables go by output channel too, so they apply after any reversal of the bands.
            out[4 * j + c] = m_tables ? (*m_tables)[size_t(c)][sample] : sample;
        }
        out[4 * j + 3] = 255;
    }
}

SpotRowIterator_Band::SpotRowIterator_Band(const PixaFormats::FileHandle& file, const SpotHeader& header, int band,
                                           int sampleBytes)
    : SpotRowIterator(file, header, int(std::min<int64_t>(int64_t(header.columns()) * 4, INT32_MAX))),
      m_bandStart(m_recordSkipBytes + band * m_bandRowBytes),
      m_sampleBytes(sampleBytes)
{
}

SpotRowIterator_Band::~SpotRowIterator_Band() = default;

void SpotRowIterator_Band::readRow(Pixa::DataBuffer& row)
{
    if (!row.data() || row.numBytes() <= 0)
        PixaFormats::throwCorruptImage();
    const int64_t bytes = std::min<int64_t>(int64_t(rowLength()) * m_sampleBytes, row.numBytes());
    if (bytes <= 0)
        PixaFormats::throwCorruptImage();
    readRecord();
    // Samples are copied without swapping bytes. Start column 10 of a 2-byte band lies 20 bytes
    // past the band's start.
    std::memcpy(row.data(), m_record.data() + m_bandStart + int64_t(m_startColumn) * m_sampleBytes, size_t(bytes));
}
