/*
 * Moves runs of pixels between single rows and the lines or columns of an image, forwards or
 * mirrored, with or without a key. Set-up calls store borrowed pointers, a stride and a column;
 * the following stitch, split or copy calls do the work, so the rows must outlive them. Stitchers
 * remember where the last run ended and must be fed in order, whereas splitters and copiers are
 * told their start on each call and keep no position. Strides and offsets are held in pixels,
 * widened to ptrdiff_t before they are multiplied.
 */
#pragma once
// The kernels for pixels of whole bytes: 8, 16, 32 and 64 bits. One template per role
// serves every width; the aliases at the end give each member its name. Pixels are
// unsigned integers in native byte order. Transparent kernels compare a pixel with a key
// (under a mask, which the RGBA copier uses to look at alpha alone).

#include "imaging/core/kernels/pixel_blocks_p.h"
#include "imaging/core/kernels/pixel_kernels.h"

#include <cstddef>
#include <cstdint>

namespace WidePixels {

using Pixa::kColumnOrder;
using Pixa::kRowOrder;

// dst[k] = src[count - 1 - k]
template <class Pixel>
void copyMirrored(Pixel* destination, const Pixel* source, int count)
{
    // The two ranges must not overlap: mirroring {1, 2, 3} onto itself would give {3, 2, 3}, since
    // the first pixel is overwritten before it is read.
    for (int k = 0; k < count; ++k)
        destination[k] = source[count - 1 - k];
}

// Writes count pixels down a column from top, reading source with step +1 or -1; a keyed
// write leaves the destination where the source pixel equals key.
template <class Pixel, bool keyed>
void writeDown(Pixel* top, std::ptrdiff_t stride, const Pixel* source, std::ptrdiff_t step,
               int count, Pixel key = 0)
{
    // Both pointers advance for skipped pixels too, so every source pixel keeps its own line.
    for (int k = 0; k < count; ++k, top += stride, source += step)
        if (!keyed || *source != key)
            *top = *source;
}

// An image row into the output row, from its start or, mirrored, from its end backwards.
template <class Pixel, bool mirrored>
class RowStitcherOf final : public Pixa::RowStitcher {
public:
    void setSourceLine(int bytesPerLine, int line) override
    {
        m_lineOffset = std::ptrdiff_t(line) * (bytesPerLine / int(sizeof(Pixel)));
    }
    // Must precede the first stitch of each output row, as it resets the position. The count
    // matters only when mirrored, where writing begins at the far end: start 10 and count 5 give
    // position 14.
    void setDestination(void* row, int start, int count) override
    {
        m_row = static_cast<Pixel*>(row);
        m_position = mirrored ? std::ptrdiff_t(start) + count - 1 : start;
    }
    void stitch(const void* source, int start, int count) override
    {
        // A negative count would otherwise move m_position the wrong way and misplace all later
        // runs.
        if (count <= 0)
            return;
        const Pixel* s = static_cast<const Pixel*>(source) + m_lineOffset + start;
        if constexpr (mirrored) {
            // m_position is the last free pixel, so the run occupies the count pixels ending
            // there. From 14, a run of 2 leaves 12 and fills 13 and 14, with the first source
            // pixel at 14.
            m_position -= count;
            copyMirrored(m_row + m_position + 1, s, count);
        } else {
            Pixa::copyPixels(m_row + m_position, s, count);
            m_position += count;
        }
    }

private:
    Pixel* m_row = nullptr;
    std::ptrdiff_t m_lineOffset = 0;  // pixels
    std::ptrdiff_t m_position = 0;    // the next pixel written (mirrored: the last one)
};

// Collects a column of the image into an output row, and on request the column m_direction pixels
// away into a second row during the same walk down the lines. Any order other than kColumnOrder
// fills the rows from their end.
template <class Pixel>
class ColumnRowStitcher final : public Pixa::ColumnStitcher {
public:
    explicit ColumnRowStitcher(int lineOrder) : m_lineOrder(lineOrder) {}
    void setSourceLine(int bytesPerLine, int column) override
    {
        // The image stride arrives in bytes here, while the splitters below are given theirs in
        // pixels.
        m_stride = bytesPerLine / int(sizeof(Pixel));
        m_column = column;
    }
    void setDestination(void* row, int start, int count) override
    {
        m_row = static_cast<Pixel*>(row);
        // Drops the pair of the previous row, so setPairDestination has to be called after
        // setDestination, once for every pair of rows.
        m_pair = nullptr;
        // For start 0 and count 8 the first pixel written is 0 in column order and 7 otherwise.
        m_position = m_lineOrder == kColumnOrder ? start : std::ptrdiff_t(start) + count - 1;
    }
    // The second row shares m_position with the first, so both are filled at the same offsets. The
    // direction is an offset within the image line: 1 reads the column to the right, -1 the one to
    // the left.
    void setPairDestination(void* row, int direction) override
    {
        m_pair = static_cast<Pixel*>(row);
        m_direction = direction;
    }
    void stitch(const void* source, int line, int count) override
    {
        if (count <= 0)
            return;
        const std::ptrdiff_t step = m_lineOrder == kColumnOrder ? 1 : -1;
        // The line is absolute and the source address is worked out anew on each call; only the
        // place in the output row carries over.
        const Pixel* s = static_cast<const Pixel*>(source) + std::ptrdiff_t(line) * m_stride + m_column;
        Pixel* out = m_row + m_position;
        if (m_pair) {
            Pixel* pair = m_pair + m_position;
            for (int k = 0; k < count; ++k, s += m_stride, out += step, pair += step) {
                *out = s[0];
                *pair = s[m_direction];
            }
        } else {
            for (int k = 0; k < count; ++k, s += m_stride, out += step)
                *out = *s;
        }
        // The next run continues where this one stopped, to the right in column order and to the
        // left otherwise.
        m_position += step * count;
    }

private:
    int m_lineOrder;
    Pixel* m_row = nullptr;
    Pixel* m_pair = nullptr;
    std::ptrdiff_t m_stride = 0;  // pixels
    int m_direction = 1;
    int m_column = 0;
    std::ptrdiff_t m_position = 0;
};

// A row splitter for orders 0 and 1; keyed, it leaves pixels equal to the key alone.
template <class Pixel, bool keyed>
class RowSplitterOf final : public Pixa::RowSplitter {
public:
    explicit RowSplitterOf(int lineOrder, Pixel key = 0) : m_lineOrder(lineOrder), m_key(key) {}
    void setSource(const void* row, int width) override
    {
        m_row = static_cast<const Pixel*>(row);
        m_width = width;
    }
    // Nothing to keep: the destinationStart given to split already locates the run in the image,
    // and a row needs no stride.
    void setDestinationLine(int, int) override {}
    void split(void* destination, int destinationStart, int sourceStart, int count) override
    {
        Pixel* d = static_cast<Pixel*>(destination) + destinationStart;
        // Any other order is treated as mirrored. With a width of 10 and sourceStart 2, the pixels
        // are then read from 7 downwards, while the destination still runs to the right.
        if (m_lineOrder == kRowOrder) {
            if constexpr (keyed)
                m_blocks.copyUnlessKey(d, m_row + sourceStart, count, m_key);
            else
                Pixa::copyPixels(d, m_row + sourceStart, count);
        } else {
            // Destination pixel k takes input pixel width - 1 - sourceStart - k.
            writeDown<Pixel, keyed>(d, 1, m_row + m_width - 1 - sourceStart, -1, count, m_key);
        }
    }

private:
    int m_lineOrder;
    const Pixel* m_row = nullptr;
    // Used only by the mirrored order, to count from the far end of the input row.
    int m_width = 0;
    Pixel m_key;
    Pixa::BlockRoutines<Pixel> m_blocks;
};

// Writes an input row down a column: order 2 from its start, order 3 from its end.
template <class Pixel>
class ColumnSplitterBase {
protected:
    void setSourceRow(const void* row, int width)
    {
        m_row = static_cast<const Pixel*>(row);
        m_width = width;
    }
    // The stride is already in pixels, so it is stored without a division.
    void setLine(int pixelsPerLine, int column)
    {
        m_stride = pixelsPerLine;
        m_column = column;
    }
    Pixel* top(void* destination, int line) const
    {
        return static_cast<Pixel*>(destination) + std::ptrdiff_t(line) * m_stride + m_column;
    }
    // Offset in the input row of the first pixel written, and the step through it.
    std::ptrdiff_t firstInput(int sourceStart) const
    {
        // For a width of 8, sourceStart 2 means pixel 2 in column order and pixel 5 otherwise, so
        // sourceStart counts from whichever end the order begins at.
        return m_lineOrder == kColumnOrder ? sourceStart : m_width - 1 - sourceStart;
    }
    std::ptrdiff_t inputStep() const { return m_lineOrder == kColumnOrder ? 1 : -1; }

    explicit ColumnSplitterBase(int lineOrder) : m_lineOrder(lineOrder) {}

    int m_lineOrder;
    const Pixel* m_row = nullptr;
    int m_width = 0;
    int m_column = 0;
    std::ptrdiff_t m_stride = 0;  // pixels
};

// Writes one input row down a column, or two rows down two columns in one pass that visits each
// destination line once. The order handling comes from the base, inherited privately as a mere
// helper.
template <class Pixel>
class ColumnRowSplitter final : public Pixa::ColumnSplitter, ColumnSplitterBase<Pixel> {
    using Base = ColumnSplitterBase<Pixel>;

public:
    explicit ColumnRowSplitter(int lineOrder) : Base(lineOrder) {}
    void setSource(const void* row, int width) override
    {
        Base::setSourceRow(row, width);
        // Returns to the single-row form, so setPairSource has to follow setSource, not precede
        // it.
        m_pair = nullptr;
    }
    void setDestinationLine(int pixelsPerLine, int column) override
    {
        Base::setLine(pixelsPerLine, column);
    }
    // The pair row is read at the same offsets as the first row, mirrored about that row's width,
    // so it must cover the same pixels.
    void setPairSource(const void* row, int direction) override
    {
        m_pair = static_cast<const Pixel*>(row);
        m_direction = direction;
    }
    void split(void* destination, int line, int sourceStart, int count) override
    {
        Pixel* d = Base::top(destination, line);
        const std::ptrdiff_t first = Base::firstInput(sourceStart);
        const std::ptrdiff_t step = Base::inputStep();
        if (!m_pair) {
            writeDown<Pixel, false>(d, Base::m_stride, Base::m_row + first, step, count);
            return;
        }
        const Pixel* s = Base::m_row + first;
        const Pixel* p = m_pair + first;
        for (int k = 0; k < count; ++k, d += Base::m_stride, s += step, p += step) {
            d[0] = *s;
            // The direction is an offset within the destination line: 1 puts the second row into
            // the column on the right, -1 on the left.
            d[m_direction] = *p;
        }
    }

private:
    const Pixel* m_pair = nullptr;
    int m_direction = 1;
};

// The keyed form implements RowSplitter rather than ColumnSplitter and takes one row at a time,
// without a pair.
template <class Pixel>
class TransparentColumnRowSplitter final : public Pixa::RowSplitter, ColumnSplitterBase<Pixel> {
    using Base = ColumnSplitterBase<Pixel>;

public:
    TransparentColumnRowSplitter(int lineOrder, Pixel key) : Base(lineOrder), m_key(key) {}
    void setSource(const void* row, int width) override { Base::setSourceRow(row, width); }
    void setDestinationLine(int pixelsPerLine, int column) override
    {
        Base::setLine(pixelsPerLine, column);
    }
    // The second argument is a line here, where RowSplitterOf takes an offset in pixels through
    // the same interface; setDestinationLine must therefore have supplied the stride and column
    // first.
    void split(void* destination, int line, int sourceStart, int count) override
    {
        writeDown<Pixel, true>(Base::top(destination, line), Base::m_stride,
                               Base::m_row + Base::firstInput(sourceStart), Base::inputStep(),
                               count, m_key);
    }

private:
    Pixel m_key;
};

// Both starts and the count are in pixels of this width, not bytes.
template <class Pixel>
class PixelCopier final : public Pixa::PixelCopier {
public:
    void copy(void* destination, int destinationStart, const void* source, int sourceStart,
              int count) override
    {
        Pixa::copyPixels(static_cast<Pixel*>(destination) + destinationStart,
                         static_cast<const Pixel*>(source) + sourceStart, count);
    }
    void fill(void* destination, int start, const Pixa::ImagePixel& value, int count) override
    {
        // The conversion keeps the low bits of the value: 0x1234 fills 8-bit pixels with 0x34.
        m_blocks.fill(static_cast<Pixel*>(destination) + start, Pixel(value.value), count);
    }

private:
    Pixa::BlockRoutines<Pixel> m_blocks;
};

// Skips source pixels whose bits under the mask equal the key; fill writes every pixel.
template <class Pixel>
class TransparentPixelCopier final : public Pixa::PixelCopier {
public:
    // The key is reduced to the mask because a masked pixel could never equal a key with bits
    // outside it. Under the mask 0xFF000000 a key of 0x00FFFFFF becomes 0 and matches every pixel
    // whose top byte is 0. The default mask compares whole pixels; its outer cast brings the
    // complement of a narrow type back from int.
    explicit TransparentPixelCopier(Pixel key, Pixel mask = Pixel(~Pixel(0)))
        : m_key(key & mask), m_mask(mask)
    {
    }
    void copy(void* destination, int destinationStart, const void* source, int sourceStart,
              int count) override
    {
        m_blocks.copyUnlessKey(static_cast<Pixel*>(destination) + destinationStart,
                            static_cast<const Pixel*>(source) + sourceStart, count, m_key, m_mask);
    }
    void fill(void* destination, int start, const Pixa::ImagePixel& value, int count) override
    {
        m_blocks.fill(static_cast<Pixel*>(destination) + start, Pixel(value.value), count);
    }

private:
    Pixel m_key;
    Pixel m_mask;
    Pixa::BlockRoutines<Pixel> m_blocks;
};

// Writes a run of source pixels down one column of the destination. Call setColumn before copy,
// since the stride is 0 until then.
template <class Pixel>
class ColumnPixelCopier final : public Pixa::PixelColumnCopier {
public:
    explicit ColumnPixelCopier(int lineOrder) : m_lineOrder(lineOrder) {}
    void setColumn(int stride, int column) override
    {
        m_stride = stride;
        m_column = column;
    }
    void copy(void* destination, int line, const void* source, int sourceStart, int count) override
    {
        Pixel* top = static_cast<Pixel*>(destination) + std::ptrdiff_t(line) * m_stride + m_column;
        const Pixel* s = static_cast<const Pixel*>(source) + sourceStart;
        // The reverse order mirrors within the run, not about a row width as the splitters do:
        // start 4 and count 3 read 6, 5, 4. A column copied in several runs therefore needs its
        // runs taken from the source in reverse as well.
        if (m_lineOrder == kColumnOrder)
            writeDown<Pixel, false>(top, m_stride, s, 1, count);
        else
            writeDown<Pixel, false>(top, m_stride, s + count - 1, -1, count);
    }

private:
    int m_column = 0;
    std::ptrdiff_t m_stride = 0;  // pixels
    int m_lineOrder;
};

}  // namespace WidePixels

// Width becomes the front of each alias. The direction of the row stitchers is fixed by the type,
// while the column kernels and the splitters take their order in the constructor. A new kernel
// needs a line here to get a name for each width.
#define PIXA_WIDE_KERNEL_NAMES(Width, Pixel)                                                  \
    using Width##LeftRightRowStitcher = WidePixels::RowStitcherOf<Pixel, false>;              \
    using Width##RightLeftRowStitcher = WidePixels::RowStitcherOf<Pixel, true>;               \
    using Width##ColumnRowStitcher = WidePixels::ColumnRowStitcher<Pixel>;                    \
    using Width##RowSplitter = WidePixels::RowSplitterOf<Pixel, false>;                       \
    using Width##TransparentRowSplitter = WidePixels::RowSplitterOf<Pixel, true>;             \
    using Width##ColumnRowSplitter = WidePixels::ColumnRowSplitter<Pixel>;                    \
    using Width##TransparentColumnRowSplitter = WidePixels::TransparentColumnRowSplitter<Pixel>; \
    using Width##PixelCopier = WidePixels::PixelCopier<Pixel>;                                \
    using Width##TransparentPixelCopier = WidePixels::TransparentPixelCopier<Pixel>;          \
    using Width##ColumnPixelCopier = WidePixels::ColumnPixelCopier<Pixel>;
// Expanded outside the namespace, so the aliases are global names.
PIXA_WIDE_KERNEL_NAMES(EightBit, uint8_t)
PIXA_WIDE_KERNEL_NAMES(SixteenBit, uint16_t)
PIXA_WIDE_KERNEL_NAMES(ThirtyTwoBit, uint32_t)
PIXA_WIDE_KERNEL_NAMES(SixtyFourBit, uint64_t)
#undef PIXA_WIDE_KERNEL_NAMES

// Copies RGBA pixels, skipping those of alpha 0 (the fourth byte, the top of the word).
using RgbaTransparentPixelCopier = WidePixels::TransparentPixelCopier<uint32_t>;
