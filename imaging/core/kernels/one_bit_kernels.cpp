#include "imaging/core/kernels/one_bit_kernels_p.h"

#include "imaging/core/kernels/one_bit_routines_p.h"

using namespace Pixa;

namespace {

// Where a column of a one-bit buffer lies: its byte in every line, and its bit there.
struct BitColumn {
    uint8_t* top;  // the column's byte in the first line written
    std::ptrdiff_t stride;
    uint8_t mask;
};

// Writes source bits first .. first + count - 1 down the column, or the same bits last
// first when reversed; with onesOnly the 0s leave the column alone.
template <bool onesOnly>
void writeDown(const BitColumn& column, const uint8_t* source, int64_t first, int count,
               bool reversed)
{
    const int64_t step = reversed ? -1 : 1;
    int64_t i = reversed ? first + count - 1 : first;
    uint8_t* d = column.top;
    for (int k = 0; k < count; ++k, i += step, d += column.stride) {
        if (bitAt(source, i))
            *d |= column.mask;
        else if (!onesOnly)
            *d &= uint8_t(~column.mask);
    }
}

uint8_t columnMask(int column)
{
    return uint8_t(0x80 >> (column & 7));
}

}  // namespace

template <bool mirrored>
void OneBitRowStitcher<mirrored>::setSourceLine(int bytesPerLine, int line)
{
    m_lineOffset = std::ptrdiff_t(bytesPerLine) * line;
}

template <bool mirrored>
void OneBitRowStitcher<mirrored>::setDestination(void* row, int start, int count)
{
    m_row = static_cast<uint8_t*>(row);
    m_position = mirrored ? int64_t(start) + count - 1 : start;
}

template <bool mirrored>
void OneBitRowStitcher<mirrored>::stitch(const void* source, int start, int count)
{
    if (count <= 0)
        return;
    const uint8_t* line = static_cast<const uint8_t*>(source) + m_lineOffset;
    if constexpr (mirrored) {
        m_position -= count;
        copyBitsMirrored(m_row, m_position + 1, line, start, count);
    } else {
        copyBits(m_row, m_position, line, start, count);
        m_position += count;
    }
}

template class OneBitRowStitcher<false>;
template class OneBitRowStitcher<true>;

void OneBitColumnRowStitcher::setSourceLine(int bytesPerLine, int column)
{
    m_stride = bytesPerLine;
    m_columnByte = column >> 3;
    m_columnMask = columnMask(column);
}

void OneBitColumnRowStitcher::setDestination(void* row, int start, int count)
{
    m_row = static_cast<uint8_t*>(row);
    m_position = m_lineOrder == kColumnOrder ? start : int64_t(start) + count - 1;
}

void OneBitColumnRowStitcher::stitch(const void* source, int line, int count)
{
    // Gathers up to 64 pixels of the column into a word, then writes them in one go.
    const bool forward = m_lineOrder == kColumnOrder;
    const uint8_t* s = static_cast<const uint8_t*>(source) + std::ptrdiff_t(line) * m_stride +
                       m_columnByte;
    for (int done = 0; done < count;) {
        const int n = count - done < 64 ? count - done : 64;
        uint64_t bits = 0;
        for (int k = 0; k < n; ++k, s += m_stride)
            if (*s & m_columnMask)
                bits |= uint64_t(1) << (forward ? 63 - k : 64 - n + k);
        putBits(m_row, forward ? m_position : m_position - n + 1, bits, n);
        m_position += forward ? n : -n;
        done += n;
    }
}

void OneBitRowSplitter::setSource(const void* row, int width)
{
    m_row = static_cast<const uint8_t*>(row);
    m_width = width;
}

void OneBitRowSplitter::setDestinationLine(int, int) {}

void OneBitRowSplitter::split(void* destination, int destinationStart, int sourceStart, int count)
{
    if (m_lineOrder == kRowOrder)
        copyBits(destination, destinationStart, m_row, sourceStart, count);
    else
        copyBitsMirrored(destination, destinationStart, m_row,
                         int64_t(m_width) - sourceStart - count, count);
}

void OneBitTransparentRowSplitter::split(void* destination, int destinationStart, int sourceStart,
                                         int count)
{
    if (m_lineOrder == kRowOrder)
        copyOnes(destination, destinationStart, m_row, sourceStart, count);
    else
        copyOnesMirrored(destination, destinationStart, m_row,
                         int64_t(m_width) - sourceStart - count, count);
}

void OneBitColumnRowSplitter::setSource(const void* row, int width)
{
    m_row = static_cast<const uint8_t*>(row);
    m_width = width;
}

void OneBitColumnRowSplitter::setDestinationLine(int pixelsPerLine, int column)
{
    m_stride = (pixelsPerLine + 7) / 8;
    m_columnByte = column >> 3;
    m_columnMask = columnMask(column);
}

template <bool onesOnly>
void OneBitColumnRowSplitter::splitDown(void* destination, int line, int sourceStart,
                                        int count) const
{
    const BitColumn column{static_cast<uint8_t*>(destination) +
                               std::ptrdiff_t(line) * m_stride + m_columnByte,
                           m_stride, m_columnMask};
    if (m_lineOrder == kColumnOrder)
        writeDown<onesOnly>(column, m_row, sourceStart, count, false);
    else
        writeDown<onesOnly>(column, m_row, int64_t(m_width) - sourceStart - count, count, true);
}

void OneBitColumnRowSplitter::split(void* destination, int line, int sourceStart, int count)
{
    splitDown<false>(destination, line, sourceStart, count);
}

void OneBitTransparentColumnRowSplitter::split(void* destination, int line, int sourceStart,
                                               int count)
{
    splitDown<true>(destination, line, sourceStart, count);
}

void OneBitPixelCopier::copy(void* destination, int destinationStart, const void* source,
                             int sourceStart, int count)
{
    copyBits(destination, destinationStart, source, sourceStart, count);
}

void OneBitPixelCopier::fill(void* destination, int start, const ImagePixel& value, int count)
{
    setBits(destination, (value.value & 0xFF) != 0, start, count);
}

void OneBitTransparentPixelCopier::copy(void* destination, int destinationStart,
                                        const void* source, int sourceStart, int count)
{
    copyOnes(destination, destinationStart, source, sourceStart, count);
}

void OneBitColumnPixelCopier::setColumn(int strideBytes, int column)
{
    m_stride = strideBytes;
    m_columnByte = column >> 3;
    m_columnMask = columnMask(column);
}

void OneBitColumnPixelCopier::copy(void* destination, int line, const void* source,
                                   int sourceStart, int count)
{
    const BitColumn column{static_cast<uint8_t*>(destination) + std::ptrdiff_t(line) * m_stride +
                               m_columnByte,
                           m_stride, m_columnMask};
    writeDown<false>(column, static_cast<const uint8_t*>(source), sourceStart, count,
                     m_lineOrder != kColumnOrder);
}
