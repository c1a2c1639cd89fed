/*
 * Fills rows with a gradient of nested rectangles around a centre. The constructor derives the
 * rectangle from the centre and one corner; getNextRow() then turns a pixel's distance from the
 * nearest side into a parameter that is 1 on the rectangle's border, falls inwards and exceeds 1
 * outside. Rows are produced in order, tracked by the row counters.
 */
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/library/gradient.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace PixaFilters {
namespace {

int32_t saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The rectangle's extent on one axis: the corner and its mirror through the centre.
void extent(int32_t centre, int32_t corner, int32_t& minimum, int32_t& maximum)
{
    // With centre 10 and corner 14 the mirror is 6, so the extent is 6 to 14. The sum is 64-bit
    // and saturated, as doubling the centre can leave the 32-bit range.
    const int32_t mirror = saturate(2 * int64_t(centre) - corner);
    minimum = corner > centre ? mirror : corner;
    maximum = corner > centre ? corner : mirror;
}

}  // namespace

RectangularGradient::RectangularGradient(const Pixa::Size& size, const Pixa::DataModel* model,
                                         const Pixa::Offset& centre, const Pixa::Offset& corner, int mode,
                                         int numStops, const Pixa::RgbColor* colors)
    : Gradient(size, model, mode, numStops, colors), m_centre(centre)
{
    extent(centre.x, corner.x, m_minX, m_maxX);
    extent(centre.y, corner.y, m_minY, m_maxY);
    m_rectWidth = saturate(int64_t(m_maxX) - m_minX);
    m_rectHeight = saturate(int64_t(m_maxY) - m_minY);
    // With either side zero the scale in getNextRow() would be 0, so fixed parameters replace the
    // division.
    m_degenerate = m_rectWidth == 0 || m_rectHeight == 0;
}

RectangularGradient::~RectangularGradient() = default;

void RectangularGradient::getNextRow(Pixa::DataBuffer& row)
{
    if (!canFill(row))
        return;
    clearCarries();
    // The smaller half extent: the parameter reaches 0 where the nearer edges meet.
    const double scale = m_rectHeight > m_rectWidth ? double(m_centre.x) - m_minX : double(m_centre.y) - m_minY;
    const int64_t y = m_rowIndex;
    const int64_t dy = y <= m_centre.y ? y - m_minY : m_maxY - y;
    // Computed once per row, since all pixels at least as far from the left and right sides as
    // from the top and bottom share it.
    const uint32_t rowValue = pixelAt(m_degenerate ? 0.0 : 1.0 - double(dy) / scale);
    unsigned char* out = row.data();
    const bool gray = isGray();
    for (int x = 0; x < m_width; ++x) {
        const int64_t dx = x <= m_centre.x ? int64_t(x) - m_minX : int64_t(m_maxX) - x;
        // The nearer side decides. In a rectangle from (0, 0) to (20, 10) the scale is 5; at (2,
        // 4), dx = 2 is less than dy = 4, so the parameter is 1 - 2 / 5 = 0.6 instead of the row's
        // 0.2.
        const uint32_t value = dx < dy ? pixelAt(m_degenerate ? 1.0 : 1.0 - double(dx) / scale) : rowValue;
        if (gray)
            out[x] = uint8_t(value);
        else
            std::memcpy(out + 4 * size_t(x), &value, 4);
    }
    --m_rowsRemaining;
    ++m_rowIndex;
}

}  // namespace PixaFilters
