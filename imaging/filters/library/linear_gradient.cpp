/*
 * Draws rows of an image whose colour changes along the segment from a start point to an end
 * point. The constructor classes the segment by direction; positionOf projects a pixel onto it and
 * gives a fraction, 0 at the start and 1 at the end, which pixelAt turns into a pixel value.
 * getNextRow draws rows in order from a running row index, which is the y of the row being drawn.
 */
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/library/gradient.h"

#include <cmath>
#include <cstring>

namespace PixaFilters {
namespace {

enum Kind { kAlongX = 0, kAlongY = 1, kSlanted = 2 };

// value clamped to the segment from start to end along one axis, whichever way it runs.
double clampAlong(double value, double start, double end)
{
    if (start <= end)
        return value < start ? start : value > end ? end : value;
    return value > start ? start : value < end ? end : value;
}

}  // namespace

LinearGradient::LinearGradient(const Pixa::Size& size, const Pixa::DataModel* model, const Pixa::Offset& start,
                               const Pixa::Offset& end, int mode, int numStops, const Pixa::RgbColor* colors)
    : Gradient(size, model, mode, numStops, colors), m_start(start.x, start.y), m_end(end.x, end.y)
{
    // Coincident points land here too, which keeps a zero run out of the slope division below.
    if (start.x == end.x) {
        m_kind = kAlongY;
    } else if (start.y == end.y) {
        m_kind = kAlongX;
        m_intercept = m_start.y;
    } else {
        m_kind = kSlanted;
        m_slope = (m_end.y - m_start.y) / (m_end.x - m_start.x);
        m_intercept = m_start.y - m_slope * m_start.x;
    }
    m_length = std::hypot(m_end.x - m_start.x, m_end.y - m_start.y);
    if (m_kind == kAlongY && m_valid)
        m_copier = Pixa::PixelCopier::construct(m_dataModel->basicPixelType(), false, nullptr);
}

LinearGradient::~LinearGradient() = default;

double LinearGradient::positionOf(int x, int y) const
{
    // A segment of no length has only its start: the first stop.
    if (m_length == 0)
        return 0;
    double px, py;
    if (m_kind == kAlongX) {
        px = x;
        py = m_start.y;
    } else if (m_kind == kAlongY) {
        px = m_start.x;
        py = y;
    } else {
        // Intersects the line with its perpendicular through the pixel. From (0,0) to (4,4), pixel
        // (4,0) has normal -1, so px = (0 - 4) / (-1 - 1) = 2, py = 2 and the position is 0.5. The
        // two slopes have opposite signs, so their difference is never zero.
        const double normal = -1 / m_slope;
        px = (m_intercept - (y - normal * x)) / (normal - m_slope);
        py = m_slope * px + m_intercept;
    }
    if (m_kind == kAlongY) {
        py = clampAlong(py, m_start.y, m_end.y);
    } else {
        const double clamped = clampAlong(px, m_start.x, m_end.x);
        // Past an end, y comes from the end point itself, not the slope, so rounding cannot push
        // the position off 0 or 1.
        if (clamped != px) {
            px = clamped;
            py = clamped == m_start.x ? m_start.y : m_end.y;
        }
    }
    return std::hypot(px - m_start.x, py - m_start.y) / m_length;
}

void LinearGradient::getNextRow(Pixa::DataBuffer& row)
{
    if (!canFill(row))
        return;
    clearCarries();
    unsigned char* out = row.data();
    const bool gray = isGray();
    // Position depends on x alone here, so the first row drawn serves the later ones.
    if (m_kind == kAlongX && m_cachedRow) {
        std::memcpy(out, m_cachedRow->data(), size_t(m_bytesPerRow));
    } else if (m_kind == kAlongY) {
        const uint32_t value = pixelAt(positionOf(0, m_rowIndex));
        if (m_copier)
            m_copier->fill(out, 0, Pixa::ImagePixel(m_dataModel->basicPixelType(), value), m_width);
    } else {
        for (int x = 0; x < m_width; ++x) {
            const uint32_t value = pixelAt(positionOf(x, m_rowIndex));
            if (gray)
                out[x] = uint8_t(value);
            else
                std::memcpy(out + 4 * size_t(x), &value, 4);
        }
        if (m_kind == kAlongX) {
            m_cachedRow = std::make_unique<Pixa::DataBuffer>(m_bytesPerRow);
            std::memcpy(m_cachedRow->data(), out, size_t(m_bytesPerRow));
        }
    }
    --m_rowsRemaining;
    ++m_rowIndex;
}

}  // namespace PixaFilters
