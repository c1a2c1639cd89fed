/*
 * Delivers a chosen region of a BMP row by row. The base class keeps the region and the current
 * row, works out which stored bytes cover the region, reads them to the start of a buffer and
 * calls the subclass's convert, which reshapes them in place. Callers set the region, then call
 * start, then alternate readRow and nextRow. Subclasses add the pixel conversion and the tables or
 * flags it needs.
 */
#include "formats/raster/bmp/bmp_row_iterators.h"

#include "formats/framework/corrupt_image_p.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::BmpLayout;
using PixaFormats::FileHandle;

BmpRowIteratorUC::BmpRowIteratorUC(const FileHandle& file, const BmpLayout& layout,
                                   DataModelAttributes::PixelType delivered)
    : m_file(file), m_layout(layout), m_delivered(delivered), m_endRow(layout.rows - 1), m_endColumn(layout.columns - 1)
{
    // The iterator reads pixels only; the palette stays with the frame.
    m_layout.palette.clear();
}

BmpRowIteratorUC::~BmpRowIteratorUC() = default;

int BmpRowIteratorUC::bytesPerRow()
{
    return DataModelAttributes::bytesPerRow(rowLength(), m_delivered);
}

int BmpRowIteratorUC::numRows()
{
    // Both ends are inclusive. A start set beyond the end gives less than 1, which readRow
    // refuses.
    return m_endRow - m_startRow + 1;
}

int BmpRowIteratorUC::rowLength()
{
    return m_endColumn - m_startColumn + 1;
}

void BmpRowIteratorUC::start()
{
    // Setting the region does not move the current row, so start has to follow setStart.
    m_currentRow = m_startRow;
}

bool BmpRowIteratorUC::nextRow()
{
    // The end of the region is not checked here: callers count rows with numRows, and readRow
    // refuses a row outside the image.
    ++m_currentRow;
    return true;
}

void BmpRowIteratorUC::finish() {}

void BmpRowIteratorUC::resetRegion()
{
    m_startRow = 0;
    m_startColumn = 0;
    m_endRow = m_layout.rows - 1;
    m_endColumn = m_layout.columns - 1;
}

void BmpRowIteratorUC::setStart(int row, int column)
{
    // The clamp needs a layout with at least one row and one column, or its upper limit would fall
    // below 0.
    m_startRow = std::clamp(row, 0, m_layout.rows - 1);
    m_startColumn = std::clamp(column, 0, m_layout.columns - 1);
}

void BmpRowIteratorUC::getStart(int& row, int& column)
{
    row = m_startRow;
    column = m_startColumn;
}

void BmpRowIteratorUC::setEnd(int lastRow, int lastColumn)
{
    m_endRow = std::clamp(lastRow, 0, m_layout.rows - 1);
    m_endColumn = std::clamp(lastColumn, 0, m_layout.columns - 1);
}

void BmpRowIteratorUC::getEnd(int& lastRow, int& lastColumn)
{
    lastRow = m_endRow;
    lastColumn = m_endColumn;
}

int64_t BmpRowIteratorUC::firstByte() const
{
    // Rounds down to a whole byte: at 4 bits, column 5 starts at bit 20, inside byte 2. convert
    // gets the first column to skip the leftover bits.
    return int64_t(m_startColumn) * storedBits() / 8;
}

size_t BmpRowIteratorUC::bytesToRead() const
{
    // Rounds the end up to a whole byte. At 1 bit, columns 3 to 12 end at bit 13, so 2 bytes are
    // read from byte 0.
    const int64_t endBit = (int64_t(m_endColumn) + 1) * storedBits();
    return size_t((endBit + 7) / 8 - firstByte());
}

void BmpRowIteratorUC::readRow(Pixa::DataBuffer& row)
{
    // A row that cannot be delivered, the file having changed since it was opened say,
    // fails the read rather than show as zeros.
    if (numRows() < 1 || rowLength() < 1 || m_currentRow < 0 || m_currentRow >= m_layout.rows)
        PixaFormats::throwCorruptImage();
    const size_t readBytes = bytesToRead();
    const size_t deliveredBytes = size_t(bytesPerRow());
    // Conversion is in place, so the buffer must hold the larger form. Ten 24-bit pixels take 30
    // bytes stored and 40 delivered, while 1-bit columns 7 and 8 take 2 stored and 1 delivered.
    const size_t needed = std::max(readBytes, deliveredBytes);
    const size_t available = row.data() ? size_t(std::max(row.numBytes(), 0)) : 0;
    uint8_t* target = row.data();
    // A caller's buffer that is too small is never handed to the read or the conversion; the row
    // is made in the scratch buffer and what fits is copied back.
    if (available < needed) {
        m_scratch.resize(needed);
        target = m_scratch.data();
    }
    const size_t got = m_file.readAt(m_layout.rowOffset(m_currentRow) + firstByte(), target, readBytes);
    if (got != readBytes)
        PixaFormats::throwCorruptImage();
    std::memset(target + got, 0, needed - got);
    convert(target, readBytes, rowLength(), m_startColumn);
    if (target != row.data() && available > 0)
        std::memcpy(row.data(), target, std::min(available, deliveredBytes));
}

BmpRowIterator_1_1::BmpRowIterator_1_1(const FileHandle& file, const BmpLayout& layout, bool invert)
    : BmpRowIteratorUC(file, layout, DataModelAttributes::kOneBit), m_invert(invert)
{
}

void BmpRowIterator_1_1::convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const
{
    const size_t bytes = (size_t(pixels) + 7) / 8;
    const int shift = firstColumn % 8;
    // The region's first column becomes the first bit of the row.
    if (shift != 0)
        for (size_t i = 0; i < bytes; ++i) {
            // Working upward keeps the next byte unshifted until it is used. With a shift of 3,
            // each byte takes its own low 5 bits and the top 3 of its neighbour, or zeros after
            // the last stored byte.
            const uint8_t next = i + 1 < stored ? row[i + 1] : 0;
            row[i] = uint8_t(row[i] << shift | next >> (8 - shift));
        }
    if (m_invert)
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(~row[i]);
}

BmpRowIterator_4_8::BmpRowIterator_4_8(const FileHandle& file, const BmpLayout& layout, bool gray)
    : BmpRowIteratorUC(file, layout, DataModelAttributes::kEightBit)
{
    // 17 maps 0-15 evenly onto 0-255: 5 becomes 85 and 15 becomes 255.
    for (int i = 0; i < 16; ++i)
        m_table[size_t(i)] = uint8_t(gray ? 17 * i : i);
}

void BmpRowIterator_4_8::convert(uint8_t* row, size_t, int pixels, int firstColumn) const
{
    // From the last pixel back, so that no byte is overwritten before it is read.
    const size_t odd = size_t(firstColumn % 2);
    for (size_t i = size_t(pixels); i-- > 0;) {
        // With an odd first column, pixel 0 is the low half of byte 0.
        const size_t nibble = i + odd;
        const uint8_t packed = row[nibble / 2];
        row[i] = m_table[nibble % 2 == 0 ? packed >> 4 : packed & 15];
    }
}

BmpRowIterator_8_8::BmpRowIterator_8_8(const FileHandle& file, const BmpLayout& layout)
    : BmpRowIteratorUC(file, layout, DataModelAttributes::kEightBit)
{
}

// Stored and delivered rows are the same bytes here, and any first column falls on a byte
// boundary.
void BmpRowIterator_8_8::convert(uint8_t*, size_t, int, int) const {}

BmpRowIterator_bf16_32::BmpRowIterator_bf16_32(const FileHandle& file, const BmpLayout& layout)
    : BmpRowIteratorUC(file, layout, DataModelAttributes::kThirtyTwoBit)
{
    // Each channel is the masked bits shifted down and scaled to the full 8-bit range, so
    // a white pixel is white whatever the channel's width.
    for (size_t c = 0; c < 3; ++c) {
        const uint16_t mask = uint16_t(layout.masks[c]);
        m_masks[c] = mask;
        // An empty mask has no lowest set bit to count to, so it gets shift 0 and a one-entry
        // table that yields 0.
        m_shifts[c] = mask == 0 ? 0 : std::countr_zero(mask);
        const uint32_t maximum = uint32_t(mask >> m_shifts[c]);
        m_levels[c].resize(size_t(maximum) + 1);
        // For mask 0x7C00 the shift is 10 and the maximum 31, so a channel value of 16 becomes 16
        // * 255 / 31 = 131.
        for (uint32_t v = 0; v <= maximum; ++v)
            m_levels[c][v] = maximum == 0 ? 0 : uint8_t(v * 255 / maximum);
    }
}

void BmpRowIterator_bf16_32::convert(uint8_t* row, size_t, int pixels, int) const
{
    // Pixels grow from 2 bytes to 4, so going from the last one back keeps unread pixels from
    // being overwritten.
    for (size_t i = size_t(pixels); i-- > 0;) {
        const uint16_t value = uint16_t(row[2 * i] | row[2 * i + 1] << 8);
        uint8_t* out = row + 4 * i;
        for (size_t c = 0; c < 3; ++c)
            out[c] = m_levels[c][size_t((value & m_masks[c]) >> m_shifts[c])];
        out[3] = 255;
    }
}

BmpRowIterator_24_32::BmpRowIterator_24_32(const FileHandle& file, const BmpLayout& layout)
    : BmpRowIteratorUC(file, layout, DataModelAttributes::kThirtyTwoBit)
{
}

void BmpRowIterator_24_32::convert(uint8_t* row, size_t, int pixels, int) const
{
    for (size_t i = size_t(pixels); i-- > 0;) {
        // All three channels are fetched before any is written, because the first pixel's input
        // and output share the same bytes.
        const uint8_t blue = row[3 * i];
        const uint8_t green = row[3 * i + 1];
        const uint8_t red = row[3 * i + 2];
        uint8_t* out = row + 4 * i;
        out[0] = red;
        out[1] = green;
        out[2] = blue;
        out[3] = 255;
    }
}

BmpRowIterator_32_32::BmpRowIterator_32_32(const FileHandle& file, const BmpLayout& layout)
    : BmpRowIteratorUC(file, layout, DataModelAttributes::kThirtyTwoBit)
{
}

void BmpRowIterator_32_32::convert(uint8_t* row, size_t, int pixels, int) const
{
    for (size_t i = 0; i < size_t(pixels); ++i) {
        uint8_t* pixel = row + 4 * i;
        // Stored and delivered pixels have equal size, so the order of the loop does not matter;
        // the stored fourth byte is replaced by 255.
        std::swap(pixel[0], pixel[2]);
        pixel[3] = 255;
    }
}
