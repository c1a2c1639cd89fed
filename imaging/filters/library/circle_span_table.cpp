#include "circle_span_table_p.h"

#include <cmath>

namespace PixaFilters {
namespace {

// The largest s with s * s <= v, for 0 <= v < 2^62.
int64_t isqrt(int64_t v)
{
    if (v <= 0)
        return 0;
    int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (s * s > v)
        --s;
    while ((s + 1) * (s + 1) <= v)
        ++s;
    return s;
}

}  // namespace

CircleSpanTable::CircleSpanTable(const Pixa::Offset& centre, int radius)
    : m_centreX(centre.x), m_centreY(centre.y), m_radius(radius < 0 ? -1 : radius)
{
}

// Pixel (a, b) with a >= b is inside when (a - 1/2)^2 + b^2 < r^2, which in integers is
// a (a - 1) <= r^2 - b^2 - 1; with a < b the roles swap: a^2 <= r^2 - b^2 + b - 1. Both
// grow with a, so the half-width is the largest a that passes.
int64_t CircleSpanTable::halfWidth(int64_t b) const
{
    const int64_t r2 = int64_t(m_radius) * m_radius;
    if (2 * b * b - b - r2 <= -1) {  // the diagonal pixel (b, b) is inside
        const int64_t m = r2 - b * b - 1;
        int64_t a = (1 + isqrt(1 + 4 * m)) / 2;
        while (a * (a - 1) > m)
            --a;
        while ((a + 1) * a <= m)
            ++a;
        return a;
    }
    return isqrt(r2 - b * b + b - 1);
}

bool CircleSpanTable::getSpan(int64_t row, int64_t& x, int64_t& length) const
{
    const int64_t distance = row > m_centreY ? row - m_centreY : int64_t(m_centreY) - row;
    if (m_radius < 0 || distance > m_radius)
        return false;
    const int64_t half = m_radius == 0 ? 0 : halfWidth(distance);
    x = m_centreX - half;
    length = 2 * half + 1;
    return true;
}

Pixa::BoundingBox CircleSpanTable::boundingBox() const
{
    return Pixa::BoundingBox(m_centreX - m_radius, m_centreY - m_radius, m_centreX + m_radius,
                             m_centreY + m_radius);
}

}  // namespace PixaFilters
