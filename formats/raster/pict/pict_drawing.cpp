// The interpreter's second pass: the recorded bitmaps drawn into the raster, and its rows.

#include "formats/raster/pict/pict_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const PictColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

}  // namespace

// Runs from readRow on the first request that finds bitmaps pending. They are drawn in the order
// recorded, so a later one lands on top of an earlier one or is combined with it.
void PictParser::secondPass()
{
    m_recording = false;
    m_clip = m_frame;
    const size_t pixels = size_t(m_width) * size_t(m_height);
    try {
        // Pixels no bitmap covers are paper: white, or the palette's lightest entry.
        if (m_depth == 8) {
            m_indexes.assign(pixels, nearestPaletteIndex(kWhite));
        } else {
            m_red.assign(pixels, 0xFFFF);
            m_green.assign(pixels, 0xFFFF);
            m_blue.assign(pixels, 0xFFFF);
        }
        for (const BitmapRecord& bitmap : m_records)
            drawBitmap(bitmap);
    } catch (const std::bad_alloc&) {
        // All four are emptied whichever allocation failed, so readRow can test m_red alone and
        // never meets planes of unequal length.
        m_indexes.clear();
        m_red.clear();
        m_green.clear();
        m_blue.clear();
    }
    // Records left here mean "still to draw" to readRow, so they go even after a failed
    // allocation; otherwise each row would start the pass again.
    m_records.clear();
    m_records.shrink_to_fit();
}

PictColor PictParser::sourceColor(const BitmapRecord& bitmap, const uint8_t* row, int x) const
{
    switch (bitmap.pixelSize) {
    case 16: {
        const uint8_t b0 = row[2 * x];
        const uint8_t b1 = row[2 * x + 1];
        // Five-bit components move to the top of 16 bits, so 31 becomes 0xF800. The cast drops the
        // pixel's highest bit: b0 = 0xFC gives 63 << 11, cut to 0xF800.
        return {uint16_t((b0 >> 2) << 11), uint16_t((b0 & 3) << 14 | (b1 >> 5) << 11), uint16_t((b1 & 31) << 11)};
    }
    case 32: {
        // One plane per component, alpha first when there are four.
        const size_t plane = size_t(bitmap.rowLength) / 4;
        // Rows are unpacked at four bytes a pixel, so a quarter of one is a plane's width. At 10
        // pixels, red, green and blue start at 10, 20 and 30 with four components, at 0, 10 and 20
        // with three.
        const uint8_t* red = row + x + (bitmap.componentCount == 4 ? plane : 0);
        return {uint16_t(red[0] << 8), uint16_t(red[plane] << 8), uint16_t(red[2 * plane] << 8)};
    }
    default: {
        const PictColorTable& table = *bitmap.colorTable;
        return row[x] < table.size() ? table[row[x]] : PictColor{};
    }
    }
}

uint8_t PictParser::nearestPaletteIndex(const PictColor& color) const
{
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < m_paletteEntries; ++i) {
        const uint8_t* p = &m_palette[3 * size_t(i)];
        // The factor 257 widens a byte to the full 16-bit range (255 becomes 65535). The squares
        // overflow 32 bits, hence the 64-bit differences.
        const int64_t dr = int64_t(p[0]) * 257 - color.red;
        const int64_t dg = int64_t(p[1]) * 257 - color.green;
        const int64_t db = int64_t(p[2]) * 257 - color.blue;
        const int64_t distance = dr * dr + dg * dg + db * db;
        // Strictly less, so the lowest index wins among equal entries.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return uint8_t(best);
}

// Copies pixel for pixel from the top left corners of both rectangles, without scaling; settle()
// has already turned away pictures whose source and destination differ in left or right edge.
void PictParser::drawBitmap(const BitmapRecord& bitmap)
{
    const PictRect& s = bitmap.source;
    const PictRect& d = bitmap.destination;
    // Rows and pixels beyond the destination, which lies within the frame, are not drawn.
    const int rows = std::min(s.height(), d.height());
    const int columns = std::min(s.width(), d.width());
    if (rows <= 0 || columns <= 0)
        return;
    // 32-bit rows are planar, so one pixel to the right is one byte there too; only 16-bit pixels
    // take two.
    const size_t unit = bitmap.pixelSize == 16 ? 2 : 1;
    const uint8_t* source = bitmap.data.data() + size_t(s.left - bitmap.bounds.left) * unit +
                            size_t(bitmap.rowLength) * size_t(s.top - bitmap.bounds.top);
    // Destinations are in picture coordinates and the raster starts at the frame's corner: with a
    // frame left of 5, a destination left of 8 is column 3.
    size_t target = size_t(d.top - m_frame.top) * size_t(m_width) + size_t(d.left - m_frame.left);
    // Bit 0x40 is ignored, so mode 0x40 is drawn as the plain copy, mode 0.
    const int32_t mode = bitmap.transferMode & ~0x40;
    const PictTransferMode transfer(mode, bitmap.operationColor);
    for (int y = 0; y < rows; ++y, source += bitmap.rowLength, target += size_t(m_width)) {
        for (int x = 0; x < columns; ++x) {
            const size_t at = target + size_t(x);
            if (m_depth == 8) {
                if (mode == 0) {
                    // record() leaves the depth at 8 only for a single indexed bitmap, and
                    // settle() takes the palette from its table, so the indexes fit unchanged.
                    m_indexes[at] = source[x];
                    continue;
                }
                // Combined in colour, then the palette entry nearest the result.
                const uint8_t* p = &m_palette[3 * size_t(m_indexes[at])];
                const PictColor under{uint16_t(p[0] * 257), uint16_t(p[1] * 257), uint16_t(p[2] * 257)};
                m_indexes[at] = nearestPaletteIndex(transfer.apply(sourceColor(bitmap, source, x), under));
                continue;
            }
            PictColor color = sourceColor(bitmap, source, x);
            if (mode != 0)
                color = transfer.apply(color, {m_red[at], m_green[at], m_blue[at]});
            m_red[at] = color.red;
            m_green[at] = color.green;
            m_blue[at] = color.blue;
        }
    }
}

void PictParser::readRow(int row, unsigned char* bytes, size_t capacity)
{
    if (!m_records.empty())
        secondPass();
    if (row < 0 || row >= m_height || !bytes)
        return;
    const size_t first = size_t(row) * size_t(m_width);
    if (m_depth == 8) {
        if (m_indexes.empty())
            return;
        std::memcpy(bytes, &m_indexes[first], std::min(capacity, size_t(m_width)));
        return;
    }
    if (m_red.empty())
        return;
    // Whole pixels only: a capacity of 10 bytes receives two pixels and leaves the last two bytes
    // untouched.
    const size_t pixels = std::min(capacity / 4, size_t(m_width));
    for (size_t x = 0; x < pixels; ++x) {
        bytes[4 * x] = uint8_t(m_red[first + x] >> 8);
        bytes[4 * x + 1] = uint8_t(m_green[first + x] >> 8);
        bytes[4 * x + 2] = uint8_t(m_blue[first + x] >> 8);
        bytes[4 * x + 3] = 255;
    }
}
