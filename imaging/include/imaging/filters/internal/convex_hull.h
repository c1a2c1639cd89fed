#pragma once
// The convex hull of a set of points (typically the corners of placed images) and a
// rectangle that encloses it, as a corner and its two sides.

#include "imaging/core/values/geometry.h"

#include <cstdint>

namespace InternalFilters {

class LineSegment2d;

class TEV_IMAGING_API ConvexHull {
public:
    ConvexHull();
    // Copies the points in order, duplicates included.
    ConvexHull(int count, const Pixa::Point2d* points);
    ~ConvexHull();
    ConvexHull(const ConvexHull&) = delete;
    ConvexHull& operator=(const ConvexHull&) = delete;

    // Appends each point that equals none already held. A hull already calculated
    // stays as it was.
    void addPoints(int n, const Pixa::Point2d* newPoints);
    // The corners origin, origin + b, origin + b + a, origin + a.
    void addCorners(Pixa::Point2d origin, Pixa::Vector2d a, Pixa::Vector2d b);
    // The number of hull points, counter-clockwise (y up) from the lowest point; once
    // calculated, the same count is returned without recalculating.
    int calculate();
    void getHullPoints(int max, Pixa::Point2d* out) const;
    // A rectangle enclosing every hull point, as a corner and its two sides; the outputs
    // are left untouched for an empty hull.
    void enclosingRectangle(Pixa::Point2d& origin, Pixa::Vector2d& side1, Pixa::Vector2d& side2);
    // The hull point farthest from the line (the first of equals).
    int farthestFromLine(const LineSegment2d& line) const;
    // The hull point farthest beyond the line in the direction, or -1 when none lies that
    // way.
    int extremeBeyond(const LineSegment2d& line, const Pixa::Vector2d& direction) const;

    int count() const { return m_count; }
    int hullCount() const { return m_hullCount; }

private:
    Pixa::Point2d* m_points = nullptr;
    int32_t m_count = 0;
    int32_t m_hullCount = 0;
    int32_t m_capacity = 0;
};

}  // namespace InternalFilters
