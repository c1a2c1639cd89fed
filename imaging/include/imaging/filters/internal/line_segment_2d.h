#pragma once
// A segment of the plane with its infinite line in slope-intercept form: distances and
// perpendicular feet on the line, and the crossing of two segments.

#include "imaging/core/values/geometry.h"

#include <cstdint>

namespace InternalFilters {

class TEV_IMAGING_API LineSegment2d {
public:
    enum Kind : int32_t { kVertical = 0, kHorizontal = 1, kOblique = 2 };

    LineSegment2d();
    LineSegment2d(const Pixa::Point2d& start, const Pixa::Vector2d& direction);
    virtual ~LineSegment2d();

    // Whether p lies on the segment (the start, or in the direction of the end no
    // farther than it).
    bool contains(const Pixa::Point2d& p) const;
    // The distance from p to the infinite line.
    double distanceTo(const Pixa::Point2d& p) const;
    // The foot of the perpendicular from p on the infinite line.
    Pixa::Point2d closestPoint(const Pixa::Point2d& p) const;
    double length() const;
    // The crossing of the two lines into at (untouched for parallel segments); true when
    // it lies on both segments.
    bool intersect(const LineSegment2d& other, Pixa::Point2d& at) const;

    const Pixa::Point2d& start() const { return m_start; }
    const Pixa::Point2d& end() const { return m_end; }
    Kind kind() const { return Kind(m_kind); }

private:
    Pixa::Point2d m_start;
    Pixa::Point2d m_end;
    double m_slope = 0;
    double m_intercept = 0;
    int32_t m_kind = kVertical;
};

}  // namespace InternalFilters
