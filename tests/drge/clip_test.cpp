/*
 * Checks how a polygon is cut to an axis-aligned rectangle and how the meeting of the two is
 * classified. The tests go through clip(), which builds the boundary from two corners and gathers
 * status, condition and resulting ring in an Outcome. Hand-made cases compare the condition and
 * the ring or its area. Random cases compare the winding number of the polygon with that of the
 * clipped ring over a lattice of sample points, leaving out points that nearEdge() finds too close
 * to an edge of either. The generators have fixed seeds, so a failing trial can be repeated.
 */
#include "host/drge/clip_boundary2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>

namespace {

// Keeps order and repeats as listed and adds no closing point, so a case that wants a closed ring
// has to list its first point again.
DrArray<DrGePoint2d> points(std::initializer_list<DrGePoint2d> list)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : list)
        out.append(p);
    return out;
}

// Shoelace sum, positive for a counter-clockwise ring. It adds no closing edge, so the ring must
// end with its first point. For (0,0), (10,0), (10,10), (0,10), (0,0) the terms are 0, 100, 100,
// 0, which gives 100. An empty ring gives 0.
double signedArea(const DrArray<DrGePoint2d>& ring)
{
    double twice = 0;
    for (int i = 0; i + 1 < ring.length(); ++i)
        twice += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return twice / 2;
}

// Non-zero winding number of a ring (closing edge included) about a point off it.
int winding(const DrArray<DrGePoint2d>& ring, const DrGePoint2d& q)
{
    int w = 0;
    for (int i = 0, n = ring.length(); i < n; ++i) {
        const DrGePoint2d& a = ring[i];
        // The index wraps to close an open ring. A ring that already repeats its first point only
        // gains an edge of no length, which crosses nothing below.
        const DrGePoint2d& b = ring[(i + 1) % n];
        // Positive when q lies to the left of the edge from a to b.
        const double side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
        // Upward edges count for a.y <= q.y < b.y and downward ones for b.y <= q.y < a.y. With
        // these half-open ranges a vertex level with q is not counted twice where the ring passes
        // through it, and horizontal edges never count.
        if (a.y <= q.y) {
            if (b.y > q.y && side > 0)
                ++w;
        } else if (b.y <= q.y && side < 0) {
            --w;
        }
    }
    return w;
}

// Sample points on an edge have no winding number of their own (nor on a bridge, where the
// two passes may round to different sides).
bool nearEdge(const DrArray<DrGePoint2d>& ring, const DrGePoint2d& q)
{
    for (int i = 0, n = ring.length(); i < n; ++i) {
        const DrGePoint2d& a = ring[i];
        const DrGePoint2d& b = ring[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
        // The foot of q on the edge, clamped to its ends so that the distance is to the segment
        // and not to its line. An edge of no length would divide 0 by 0, so it is measured from a.
        const double t = dd > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / dd, 0.0, 1.0) : 0;
        if (std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y) < 1e-9)
            return true;
    }
    return false;
}

struct Outcome {
    Drft::ErrorStatus status;
    DrGe::ClipCondition condition;
    DrArray<DrGePoint2d> clipped;
};

Outcome clip(const DrArray<DrGePoint2d>& polygon, DrGePoint2d a = {0, 0}, DrGePoint2d b = {10, 10})
{
    Outcome out{Drft::eOk, DrGe::kInvalidClip, {}};
    // The point lies far outside the rectangles used here, so if it survived, the checks for an
    // empty ring would fail on the error paths too.
    out.clipped.append({99, 99});  // must be replaced
    out.status = DrGeClipBoundary2d(a, b).clipPolygon(polygon, out.clipped, out.condition);
    return out;
}

TEST(ClipBoundary, ConditionsOfEachKindOfMeeting)
{
    struct Case {
        const char* what;
        DrArray<DrGePoint2d> polygon;
        DrGe::ClipCondition condition;
        double area;
    } cases[] = {
        {"inside, touching the border", points({{0, 0}, {5, 0}, {5, 5}}), DrGe::kAllSegmentsInside, 12.5},
        {"crossing one side", points({{5, 2}, {15, 2}, {15, 8}, {5, 8}}), DrGe::kSegmentsIntersect, 30},
        {"far away", points({{20, 20}, {30, 20}, {30, 30}}), DrGe::kAllSegmentsOutside, 0},
        {"around the rectangle", points({{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}), DrGe::kPolygonEnclosesBoundary,
         100},
        {"around it, sharing one side", points({{0, -5}, {20, -5}, {20, 15}, {0, 15}}),
         DrGe::kPolygonEnclosesBoundary, 100},
        {"around it, touching a corner", points({{10, 10}, {-5, 15}, {-5, -5}, {15, -5}}),
         DrGe::kPolygonEnclosesBoundary, 100},
        {"outside, sharing part of a side", points({{2, 0}, {2, -5}, {6, -5}, {6, 0}}), DrGe::kTouchesBoundaryOnly, 0},
        {"outside, touching a corner", points({{10, 10}, {15, 10}, {15, 15}}), DrGe::kTouchesBoundaryOnly, 0},
        {"outside, a vertex on a side", points({{5, 10}, {8, 15}, {2, 15}}), DrGe::kTouchesBoundaryOnly, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = clip(c.polygon);
        EXPECT_EQ(out.status, Drft::eOk);
        EXPECT_EQ(out.condition, c.condition);
        // The area is taken without its sign because the cases turn either way. In "crossing one
        // side" x from 5 to 10 and y from 2 to 8 remain: 5 * 6 = 30.
        EXPECT_DOUBLE_EQ(std::fabs(signedArea(out.clipped)), c.area);
        // No common area means no ring at all, not a degenerate one. Any other ring must come back
        // closed, which signedArea() also relies on.
        if (c.area == 0)
            EXPECT_TRUE(out.clipped.isEmpty());
        else
            EXPECT_TRUE(out.clipped.first() == out.clipped.last());
    }
}

TEST(ClipBoundary, EnclosedRectangleComesBackWhole)
{
    const Outcome out = clip(points({{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}), {2, 3}, {8, 9});
    ASSERT_EQ(out.condition, DrGe::kPolygonEnclosesBoundary);
    // The comparison is exact and in order, so it also fixes the starting corner and the closing
    // point.
    const DrArray<DrGePoint2d> expected = points({{2, 3}, {8, 3}, {8, 9}, {2, 9}, {2, 3}});
    EXPECT_EQ(out.clipped, expected);
}

TEST(ClipBoundary, ResultTurnsTheWayThePolygonTurns)
{
    DrArray<DrGePoint2d> polygon = points({{5, 2}, {15, 2}, {15, 8}, {5, 8}});
    EXPECT_GT(signedArea(clip(polygon).clipped), 0);
    // Reversed in place, so the clips below work on the clockwise ring.
    polygon.reverse();
    EXPECT_LT(signedArea(clip(polygon).clipped), 0);
    // Corners given in either order describe the same rectangle.
    EXPECT_EQ(clip(polygon, {10, 0}, {0, 10}).clipped, clip(polygon).clipped);
}

TEST(ClipBoundary, RepeatedAndClosingPointsAreDropped)
{
    const Outcome plain = clip(points({{5, 2}, {15, 2}, {15, 8}, {5, 8}}));
    // Repeats at the start and in the middle, and a closing point. Without them the same four
    // vertices remain, so the rings must match exactly.
    const Outcome repeated = clip(points({{5, 2}, {5, 2}, {15, 2}, {15, 8}, {15, 8}, {5, 8}, {5, 2}}));
    EXPECT_EQ(repeated.condition, DrGe::kSegmentsIntersect);
    EXPECT_EQ(repeated.clipped, plain.clipped);
}

TEST(ClipBoundary, BadInputIsAClipError)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const DrArray<DrGePoint2d> triangle = points({{1, 1}, {5, 1}, {1, 5}});
    struct Case {
        const char* what;
        DrArray<DrGePoint2d> polygon;
        DrGePoint2d a, b;
    } cases[] = {
        {"no points", {}, {0, 0}, {10, 10}},
        {"two points", points({{1, 1}, {5, 5}}), {0, 0}, {10, 10}},
        {"three points, two the same", points({{1, 1}, {5, 5}, {5, 5}, {1, 1}}), {0, 0}, {10, 10}},
        {"a NaN vertex", points({{1, 1}, {nan, 5}, {1, 5}}), {0, 0}, {10, 10}},
        {"an infinite vertex", points({{1, 1}, {inf, 5}, {1, 5}}), {0, 0}, {10, 10}},
        {"a flat rectangle", triangle, {0, 0}, {10, 0}},
        {"a rectangle with a NaN corner", triangle, {0, nan}, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = clip(c.polygon, c.a, c.b);
        EXPECT_EQ(out.status, Drft::eInvalidInput);
        EXPECT_EQ(out.condition, DrGe::kInvalidClip);
        EXPECT_TRUE(out.clipped.isEmpty());
    }
    DrGeClipBoundary2d unset;
    DrArray<DrGePoint2d> clipped;
    // Starts as a valid condition, so the last check shows that the refused call itself wrote
    // kInvalidClip.
    DrGe::ClipCondition condition = DrGe::kAllSegmentsInside;
    EXPECT_EQ(unset.clipPolygon(triangle, clipped, condition), Drft::eInvalidInput);
    EXPECT_EQ(condition, DrGe::kInvalidClip);
}

// Self-crossing polygons have no shapely answer; the clip must keep every winding number
// inside the rectangle (so even-odd and non-zero fills both come out the same) and give 0
// outside it.
TEST(ClipBoundary, SelfCrossingPolygonsKeepTheirWindingNumbers)
{
    std::mt19937 rng(3);
    // Reaches 6 beyond the rectangle on each side, so vertices fall both inside and outside it.
    std::uniform_real_distribution<double> coordinate(-6, 16);
    std::uniform_int_distribution<int> count(3, 12);
    for (int trial = 0; trial < 200; ++trial) {
        DrArray<DrGePoint2d> polygon;
        for (int n = count(rng); n > 0; --n)
            polygon.append({coordinate(rng), coordinate(rng)});
        const Outcome out = clip(polygon);
        ASSERT_EQ(out.status, Drft::eOk);
        // The offsets and steps put samples on both sides of the border but never on x or y equal
        // to 0 or 10, so the strict test for inside has no borderline case.
        for (double x = -0.73; x < 11; x += 0.61)
            for (double y = -0.69; y < 11; y += 0.59) {
                // Both rings are checked, as the clipped one has edges along the border that the
                // polygon lacks.
                if (nearEdge(polygon, {x, y}) || nearEdge(out.clipped, {x, y}))
                    continue;
                const bool inside = x > 0 && x < 10 && y > 0 && y < 10;
                const int expected = inside ? winding(polygon, {x, y}) : 0;
                ASSERT_EQ(winding(out.clipped, {x, y}), expected) << "trial " << trial << " at " << x << ", " << y;
            }
    }
}

// Vertices on a coarse grid put edges along the border, vertices on it and crossings through
// its corners: the cases where walking the border must decide what is inside.
TEST(ClipBoundary, GridPolygonsOnTheBorderKeepTheirWindingNumbers)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> coordinate(-2, 6);
    std::uniform_int_distribution<int> count(3, 9);
    for (int trial = 0; trial < 3000; ++trial) {
        DrArray<DrGePoint2d> polygon;
        // Multiples of 2.5 from -5 to 15 are exact in binary, so factors 0 and 4 put coordinates
        // exactly on the border at 0 and 10.
        for (int n = count(rng); n > 0; --n)
            polygon.append({double(coordinate(rng)) * 2.5, double(coordinate(rng)) * 2.5});
        const Outcome out = clip(polygon);
        if (out.status != Drft::eOk)
            continue;  // fewer than three distinct points
        // Neither step lands on a multiple of 2.5, which keeps the samples off the grid lines and
        // the border.
        for (double x = -0.31; x < 11; x += 0.73)
            for (double y = -0.43; y < 11; y += 0.87) {
                if (nearEdge(polygon, {x, y}) || nearEdge(out.clipped, {x, y}))
                    continue;
                const bool inside = x > 0 && x < 10 && y > 0 && y < 10;
                const int expected = inside ? winding(polygon, {x, y}) : 0;
                ASSERT_EQ(winding(out.clipped, {x, y}), expected) << "trial " << trial << " at " << x << ", " << y;
            }
    }
}

}  // namespace
