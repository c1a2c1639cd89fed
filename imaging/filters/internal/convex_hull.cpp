/*
 * Collects points, reduces them to their convex hull and fits a small rectangle around it. Points
 * go in through the constructor, addPoints or addCorners; calculate then replaces the front of the
 * same array with the hull in walking order and sets m_hullCount, on which the other queries
 * depend. Add all points before the first calculate, because a hull once found is returned as it
 * stands. enclosingRectangle runs calculate itself if there is no hull yet.
 */
#include "imaging/filters/internal/convex_hull.h"

#include "imaging/filters/internal/line_segment_2d.h"

#include <algorithm>
#include <cmath>
#include <memory>

using Pixa::Point2d;
using Pixa::Vector2d;

namespace InternalFilters {

ConvexHull::ConvexHull() = default;

ConvexHull::ConvexHull(int count, const Point2d* points)
{
    count = points ? std::max(count, 0) : 0;
    // A small set gets 4 spare places, enough for the corners of one parallelogram; a larger one
    // is sized exactly and grows in addPoints.
    m_capacity = count <= 4 ? count + 4 : count;
    m_points = new Point2d[size_t(m_capacity)];
    std::copy(points, points + count, m_points);
    m_count = count;
}

ConvexHull::~ConvexHull()
{
    delete[] m_points;
}

void ConvexHull::addPoints(int n, const Point2d* newPoints)
{
    if (n <= 0 || !newPoints)
        return;
    // Room is made for all n points in advance, in 64 bits so that the sum can't overflow,
    // although duplicates may leave places unused.
    if (int64_t(m_count) + n + 1 > m_capacity) {
        const int capacity = m_capacity + n + 4;
        auto* grown = new Point2d[size_t(capacity)];
        std::copy(m_points, m_points + m_count, grown);
        delete[] m_points;
        m_points = grown;
        m_capacity = capacity;
    }
    for (int i = 0; i < n; ++i) {
        const Point2d& p = newPoints[i];
        // Points already held are skipped, including those added earlier in this same call. The
        // search is linear, so the cost grows with the product of both counts.
        if (std::none_of(m_points, m_points + m_count, [&](const Point2d& q) { return q == p; }))
            m_points[m_count++] = p;
    }
}

void ConvexHull::addCorners(Point2d origin, Vector2d a, Vector2d b)
{
    // The corners go round the parallelogram, so neighbours in the array share a side.
    const Point2d corners[] = {origin, origin + b, origin + b + a, origin + a};
    addPoints(4, corners);
}

int ConvexHull::calculate()
{
    // A positive m_hullCount marks a finished walk; the array's front then holds the hull and no
    // longer the points as given.
    if (m_hullCount > 0 || m_count == 0)
        return m_hullCount;
    int start = 0;
    // The lowest y, and among equals the lowest x, is certain to be a hull corner, so the walk can
    // start there.
    for (int i = 1; i < m_count; ++i)
        if (m_points[i].y < m_points[start].y || (m_points[i].y == m_points[start].y && m_points[i].x < m_points[start].x))
            start = i;
    std::swap(m_points[0], m_points[start]);
    const std::unique_ptr<Point2d[]> work(new Point2d[size_t(m_count)]);
    work[0] = m_points[0];
    int hull = 1;
    Vector2d direction(1, 0);
    int current = 0;
    // Each step adds a distinct point of the set, so the walk ends within count steps
    // even where rounding would let it circle.
    while (hull < m_count) {
        // Above a full turn in radians (about 6.28), so the first candidate replaces it.
        double bestAngle = 8.0;
        double bestLength = -1.0;
        int best = -1;
        for (int j = 0; j < m_count; ++j) {
            if (!(m_points[j] != m_points[current]))
                continue;
            const Vector2d v = m_points[j] - m_points[current];
            const double angle = direction.ccwAngleTo(v);
            const double length = v.length();
            // The smallest turn from the last edge leads to the next corner. On a tie the longer
            // step wins, which leaves out points inside an edge: from (0,0) with (2,0) and (4,0)
            // both straight ahead, (4,0) is taken.
            if (angle < bestAngle || (angle == bestAngle && length > bestLength)) {
                bestAngle = angle;
                bestLength = length;
                best = j;
            }
        }
        // The walk ends when it comes back to its first point, or when no point differs from the
        // current one.
        if (best < 0 || !(m_points[best] != work[0]))
            break;
        work[size_t(hull)] = m_points[best];
        current = best;
        direction = work[size_t(hull)] - work[size_t(hull - 1)];
        ++hull;
    }
    std::copy(work.get(), work.get() + hull, m_points);
    m_hullCount = hull;
    return m_hullCount;
}

void ConvexHull::getHullPoints(int max, Point2d* out) const
{
    // max is cut to the hull's size, and before calculate nothing is copied.
    if (out)
        std::copy(m_points, m_points + std::clamp(max, 0, int(m_hullCount)), out);
}

int ConvexHull::farthestFromLine(const LineSegment2d& line) const
{
    // The first of equally distant points wins; without a hull the answer is 0, so callers need
    // one.
    int best = 0;
    double bestDistance = -1;
    for (int i = 0; i < m_hullCount; ++i) {
        const double d = line.distanceTo(m_points[i]);
        if (d > bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int ConvexHull::extremeBeyond(const LineSegment2d& line, const Vector2d& direction) const
{
    // Stays -1 when no hull point lies on the side that direction points to, which the caller has
    // to handle.
    int best = -1;
    double bestLength = 0;
    for (int i = 0; i < m_hullCount; ++i) {
        const Vector2d w = m_points[i] - line.closestPoint(m_points[i]);
        if (!w.isCodirectionalTo(direction))
            continue;
        const double length = w.length();
        if (best < 0 || length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    return best;
}

// Without any points the three results are left unchanged. They first get the axis-aligned box,
// which stands if the hull has fewer than 3 points or no edge gives a smaller area. For the
// diamond (2,0), (4,2), (2,4), (0,2) the box has area 16, and a rectangle along an edge has 8 and
// replaces it.
void ConvexHull::enclosingRectangle(Point2d& origin, Vector2d& side1, Vector2d& side2)
{
    if (m_hullCount == 0)
        calculate();
    if (m_hullCount == 0)
        return;
    double minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
    int lowest = 0;
    for (int i = 0; i < m_hullCount; ++i) {
        const Point2d& p = m_points[i];
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        if (p.y < minY) {
            minY = p.y;
            lowest = i;
        }
    }
    origin = Point2d(minX, minY);
    side1.set(maxX - minX, 0);
    side2.set(0, maxY - minY);
    double area = std::fabs(maxX - minX) * std::fabs(maxY - minY);
    if (m_hullCount < 3)
        return;
    // Every hull edge in turn, from the one leaving the lowest point: the rectangle with
    // a side on the edge's line, its far side through the farthest point and its ends
    // through the extreme points on either side of the perpendicular at the edge.
    for (int step = 0; step < m_hullCount; ++step) {
        const int i = (lowest + step) % m_hullCount;
        const int n = (i + 1) % m_hullCount;
        // Points backwards, from n to i, so pa is searched for behind point i; after the negate
        // below, pb is searched for ahead of it.
        Vector2d edge = m_points[i] - m_points[n];
        const LineSegment2d base(m_points[i], edge);
        const int far = farthestFromLine(base);
        const LineSegment2d across(m_points[i], edge.perpVector());
        int pa = extremeBeyond(across, edge);
        edge.negate();
        int pb = extremeBeyond(across, edge);
        // No point beyond the perpendicular on a side: the edge's own end is the extreme.
        pa = pa < 0 ? i : pa;
        pb = pb < 0 ? i : pb;
        const Point2d c0 = base.closestPoint(m_points[pa]);
        const Point2d c1 = base.closestPoint(m_points[pb]);
        const LineSegment2d opposite(m_points[far], edge);
        const Point2d c2 = opposite.closestPoint(m_points[pb]);
        const Point2d c3 = opposite.closestPoint(m_points[pa]);
        const double measure = c0.distance(c1) * base.distanceTo(m_points[far]);
        // Written as a negation so that a NaN measure is skipped too. An equal area keeps the
        // earlier rectangle.
        if (!(measure < area))
            continue;
        area = measure;
        const Point2d corners[] = {c0, c1, c2, c3};
        // The origin is the leftmost corner, with the smaller y on a tie. c0 to c3 go round the
        // rectangle, so the corners at k + 1 and k + 3 are its two neighbours and give the sides.
        int k = 0;
        for (int c = 1; c < 4; ++c)
            if (corners[c].x < corners[k].x || (corners[c].x == corners[k].x && corners[c].y < corners[k].y))
                k = c;
        origin = corners[k];
        side1.set(corners[(k + 1) % 4] - corners[k]);
        side2.set(corners[(k + 3) % 4] - corners[k]);
    }
}

}  // namespace InternalFilters
