/*
 * Decodes the run-length encoded lines of a PCX file one after another and converts each to the
 * library's pixel layout. After start, nextRow only counts, and readRow decodes forward until the
 * line asked for is in m_line, then calls the subclass's convert on it. The encoded data can't be
 * entered in the middle, so skipped rows are decoded too, and going back takes a new start.
 * Position is shared between the block reader, m_decodedRow and the pending rest of a run, which
 * therefore have to be reset together.
 */
#include "formats/raster/pcx/pcx_row_iterators.h"

#include "formats/framework/corrupt_image_p.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

using PixaFormats::FileHandle;
using PixaFormats::PcxHeader;

namespace {

// Decoded data is read in blocks this large.
constexpr size_t kPcxBlockBytes = 65536;
// What a writer leaves between the last line and the palette at the end is a byte or a
// few of padding: less than a line, or than this for files of very short lines, is passed
// over; more is the end of data whose runs moved.
constexpr size_t kMostPaddingBytes = 16;

}  // namespace

PcxRowIteratorUC::PcxRowIteratorUC(const FileHandle& file, const PcxHeader& header, int deliveredBytes,
                                   bool runsCarryOver)
    : m_file(file),
      m_header(header),
      m_deliveredBytes(deliveredBytes),
      m_runsCarryOver(runsCarryOver),
      m_line(size_t(header.planes()) * size_t(header.bytesPerLine()))
{
}

PcxRowIteratorUC::~PcxRowIteratorUC() = default;

int PcxRowIteratorUC::bytesPerRow()
{
    return m_deliveredBytes;
}

int PcxRowIteratorUC::numRows()
{
    return m_header.rows();
}

int PcxRowIteratorUC::rowLength()
{
    return m_header.columns();
}

// Begins a pass from the top and may be called again for another. The reader is given m_dataEnd
// here, so setDataEnd has to be called before. Clearing the pending run keeps the rest of an
// earlier pass out of the first row.
void PcxRowIteratorUC::start()
{
    m_reader =
        std::make_unique<PixaFormats::BlockReader>(m_file, PixaFormats::kPcxHeaderBytes, kPcxBlockBytes, m_dataEnd);
    m_currentRow = 0;
    m_decodedRow = -1;
    m_pendingCount = 0;
}

// Doesn't check for the end; readRow throws when the row is past the last one.
bool PcxRowIteratorUC::nextRow()
{
    ++m_currentRow;
    return true;
}

void PcxRowIteratorUC::finish()
{
    m_reader.reset();
}

// Fills m_line, first from the rest of the previous line's last run, then from new codes. With
// 100-byte lines, a run of 63 met at byte 90 fills 10 bytes and leaves 53 pending for the next
// line.
bool PcxRowIteratorUC::decodeLine()
{
    const size_t total = m_line.size();
    if (!m_runsCarryOver)
        m_pendingCount = 0;
    // A rest longer than a whole line fills this one and stays pending for the lines after it.
    size_t produced = std::min(m_pendingCount, total);
    std::memset(m_line.data(), m_pendingValue, produced);
    m_pendingCount -= produced;
    while (produced < total) {
        const int code = m_reader->next();
        if (code < 0)
            return false;
        // Codes below 0xC0 are the pixel byte itself; the others carry a run length in their low
        // six bits, so 0xC5 followed by 7 means five bytes of 7.
        if (code < 0xC0) {
            m_line[produced++] = uint8_t(code);
            continue;
        }
        const int value = m_reader->next();
        if (value < 0)
            return false;
        const size_t count = size_t(code & 0x3F);
        const size_t n = std::min(count, total - produced);
        std::memset(&m_line[produced], value, n);
        produced += n;
        m_pendingCount = count - n;
        m_pendingValue = uint8_t(value);
    }
    return true;
}

bool PcxRowIteratorUC::leavesOnlyPadding()
{
    // Where the data ends is known only before a palette at the end.
    if (m_dataEnd == INT64_MAX)
        return true;
    const size_t most = std::max(m_line.size(), kMostPaddingBytes);
    // Counts decoded bytes, not file bytes, since a two-byte run can hold up to 63 of them. This
    // uses up the reader, so it is run only after the last line has been decoded.
    size_t left = m_runsCarryOver ? m_pendingCount : 0;  // decoded bytes
    while (left < most) {
        const int code = m_reader->next();
        if (code < 0)
            break;
        if (code < 0xC0)
            ++left;
        else if (m_reader->next() >= 0)
            left += size_t(code & 0x3F);
    }
    return left < most;
}

void PcxRowIteratorUC::readRow(Pixa::DataBuffer& row)
{
    // A row the data ends before is not the file's: the read fails rather than show it
    // as zeros.
    if (!m_reader || m_currentRow >= numRows() || !row.data())
        PixaFormats::throwCorruptImage();
    // Reading the same row twice skips this loop and converts m_line again.
    while (m_decodedRow < m_currentRow) {
        const bool last = m_decodedRow + 1 == numRows() - 1;
        if (!decodeLine() || (last && !leavesOnlyPadding())) {
            m_reader.reset();  // no row after it is the file's either
            PixaFormats::throwCorruptImage();
        }
        ++m_decodedRow;
    }
    const size_t available = size_t(std::max(row.numBytes(), 0));
    if (available >= size_t(m_deliveredBytes)) {
        convert(m_line.data(), row.data());
        return;
    }
    // convert writes a full row, so a short buffer is served from a full-sized copy.
    m_scratch.resize(size_t(m_deliveredBytes));
    convert(m_line.data(), m_scratch.data());
    std::memcpy(row.data(), m_scratch.data(), available);
}

PcxRowIterator_1_1::PcxRowIterator_1_1(const FileHandle& file, const PcxHeader& header)
    : PcxRowIteratorUC(file, header, (header.columns() + 7) / 8)
{
}

void PcxRowIterator_1_1::convert(const uint8_t* line, uint8_t* out) const
{
    // The file's set bits are white.
    for (size_t i = 0; i < size_t(header().columns() + 7) / 8; ++i)
        out[i] = uint8_t(~line[i]);
}

PcxRowIterator_4_8::PcxRowIterator_4_8(const FileHandle& file, const PcxHeader& header, bool gray)
    : PcxRowIteratorUC(file, header, header.columns())
{
    // Times 17 maps 0 to 0, 1 to 17 and 15 to 255.
    for (int i = 0; i < 16; ++i)
        m_table[size_t(i)] = uint8_t(gray ? 17 * i : i);
}

void PcxRowIterator_4_8::convert(const uint8_t* line, uint8_t* out) const
{
    const size_t columns = size_t(header().columns());
    if (!header().isPlanar()) {
        for (size_t x = 0; x < columns; ++x)
            out[x] = m_table[x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 15];
        return;
    }
    const size_t plane = size_t(header().bytesPerLine());
    for (size_t x = 0; x < columns; ++x) {
        const int bit = 7 - int(x % 8);
        int value = 0;
        // Plane p supplies bit p of the value. Pixel 10 is bit 5 of byte 1 in each plane; set in
        // planes 0 and 2 only, it gives 5.
        for (size_t p = 0; p < 4; ++p)
            value |= ((line[p * plane + x / 8] >> bit) & 1) << p;
        out[x] = m_table[size_t(value)];
    }
}

PcxRowIterator_8_8::PcxRowIterator_8_8(const FileHandle& file, const PcxHeader& header, std::vector<uint8_t> levels)
    : PcxRowIteratorUC(file, header, header.columns()), m_levels(std::move(levels))
{
}

void PcxRowIterator_8_8::convert(const uint8_t* line, uint8_t* out) const
{
    const size_t columns = size_t(header().columns());
    if (m_levels.size() < 256) {
        std::memcpy(out, line, columns);
        return;
    }
    for (size_t x = 0; x < columns; ++x)
        out[x] = m_levels[line[x]];
}

PcxRowIterator_24_32::PcxRowIterator_24_32(const FileHandle& file, const PcxHeader& header)
    : PcxRowIteratorUC(file, header, 4 * header.columns(), false)
{
}

void PcxRowIterator_24_32::convert(const uint8_t* line, uint8_t* out) const
{
    // The planes of a line follow each other, so with 100 bytes per line pixel 5 takes its red,
    // green and blue from bytes 5, 105 and 205.
    const size_t plane = size_t(header().bytesPerLine());
    for (size_t x = 0; x < size_t(header().columns()); ++x) {
        out[4 * x] = line[x];
        out[4 * x + 1] = line[plane + x];
        out[4 * x + 2] = line[2 * plane + x];
        out[4 * x + 3] = 255;
    }
}
