/*
 * Holds a segment as two end points, plus a kind and line equation worked out at construction.
 * closestPoint and distanceTo measure against the endless line through the segment, whereas
 * contains and intersect respect its ends.
 */
#include "imaging/filters/internal/line_segment_2d.h"

#include <cmath>

using Pixa::Point2d;
using Pixa::Vector2d;

namespace InternalFilters {

LineSegment2d::LineSegment2d() = default;

LineSegment2d::LineSegment2d(const Point2d& start, const Vector2d& direction)
    : m_start(start), m_end(start + direction)
{
    const double dx = m_end.x - m_start.x;
    const double dy = m_end.y - m_start.y;
    // Testing dx first keeps the slope's division away from zero; a segment of no length counts as
    // vertical too.
    if (dx == 0) {
        m_kind = kVertical;
    } else if (dy == 0) {
        m_kind = kHorizontal;
        m_intercept = m_start.y;
    } else {
        m_kind = kOblique;
        m_slope = dy / dx;
        m_intercept = m_start.y - m_slope * m_start.x;
    }
}

LineSegment2d::~LineSegment2d() = default;

bool LineSegment2d::contains(const Point2d& p) const
{
    // At the start point w would be a zero vector, which has no direction to compare.
    if (p == m_start)
        return true;
    const Vector2d w = p - m_start;
    const Vector2d u = m_end - m_start;
    if (!w.isCodirectionalTo(u))
        return false;
    return u.length() >= w.length();
}

Point2d LineSegment2d::closestPoint(const Point2d& p) const
{
    switch (m_kind) {
    case kVertical:
        return Point2d(m_start.x, p.y);
    case kHorizontal:
        return Point2d(p.x, m_start.y);
    default: {
        // The foot is where the line meets its perpendicular through p: for y = x and p = (0, 2),
        // k is -1, fx is -2 / -2 = 1 and the result is (1, 1).
        const double k = -1 / m_slope;
        const double fx = (m_intercept - (p.y - k * p.x)) / (k - m_slope);
        return Point2d(fx, fx * m_slope + m_intercept);
    }
    }
}

double LineSegment2d::distanceTo(const Point2d& p) const
{
    switch (m_kind) {
    case kVertical:
        return std::fabs(p.x - m_start.x);
    case kHorizontal:
        return std::fabs(p.y - m_start.y);
    default: {
        const Point2d foot = closestPoint(p);
        return std::hypot(foot.x - p.x, foot.y - p.y);
    }
    }
}

double LineSegment2d::length() const
{
    return std::hypot(m_end.x - m_start.x, m_end.y - m_start.y);
}

bool LineSegment2d::intersect(const LineSegment2d& other, Point2d& at) const
{
    const Vector2d u = m_end - m_start;
    const Vector2d v = other.m_end - other.m_start;
    if (u.isParallelTo(v))
        return false;
    const double t = ((m_start.x - other.m_start.x) * u.y - (m_start.y - other.m_start.y) * u.x) /
                     (v.x * u.y - v.y * u.x);
    // The crossing is stored even when it lies beyond an end and the result is false; parallel
    // segments return earlier and leave at untouched.
    at = other.m_start + v * t;
    return other.contains(at) && contains(at);
}

}  // namespace InternalFilters
