#include "imaging/filters/internal/tonal_adjust.h"
#include "imaging/filters/library/tone_math_p.h"

#include <algorithm>

namespace InternalFilters {

LinearAdjuster::LinearAdjuster()
{
    rebuild();
}

LinearAdjuster::LinearAdjuster(const LinearAdjuster& other) = default;

bool LinearAdjuster::hasAdjustment() const
{
    return !isFullRange() || m_pointCount > 0;
}

PixaFilters::ColorAdjustInterface* LinearAdjuster::clone() const
{
    return new LinearAdjuster(*this);
}

void LinearAdjuster::setPoints(int count, const Pixa::Point2d* points)
{
    m_pointCount = points ? std::clamp(count, 0, kMaxPoints) : 0;
    std::copy(points, points + m_pointCount, m_points);
    rebuild();
}

// The curve walks the levels of the range: at the level of each point's x it takes that
// point and the slope towards the next one (flat after the last point); before the first
// point it rises from point 0 at a slope of one half. Levels are stored clamped to a byte.
void LinearAdjuster::rebuild()
{
    if (m_pointCount == 0) {
        for (int v = 0; v < 256; ++v)
            m_table[v] = static_cast<unsigned char>(v);
        return;
    }
    for (int v = 0; v < 256; ++v)
        m_table[v] = v < m_low ? 0 : 255;
    Pixa::Point2d origin = m_points[0];
    double slope = 0.5;
    int next = 0;
    const int first = std::max(m_low, 0);
    const int end = std::min(m_high, 256);
    for (int v = first; v < end; ++v) {
        if (next < m_pointCount && v == PixaFilters::truncateToInt(m_points[next].x)) {
            origin = m_points[next];
            slope = 0;
            if (next + 1 < m_pointCount) {
                const Pixa::Point2d& to = m_points[next + 1];
                if (to.x != origin.x)
                    slope = (to.y - origin.y) / (to.x - origin.x);
            }
            ++next;
        }
        m_table[v] = PixaFilters::truncateToByte((v - origin.x) * slope + origin.y);
    }
}

}  // namespace InternalFilters
