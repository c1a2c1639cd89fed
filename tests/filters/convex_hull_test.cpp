// Line segments and convex hulls: the segment's line forms, containment and crossings;
// hulls of corners, collinear and duplicate points; enclosing rectangles that hold every
// point with sides along the hull.

#include "imaging/filters/internal/convex_hull.h"
#include "imaging/filters/internal/line_segment_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Pixa;
using namespace InternalFilters;

namespace {

TEST(LineSegmentTest, LinesDistancesAndFeet)
{
    const LineSegment2d vertical(Point2d(0.0, 0.0), Vector2d(0, 5));
    EXPECT_EQ(vertical.kind(), LineSegment2d::kVertical);
    EXPECT_EQ(vertical.distanceTo(Point2d(3.0, 1.0)), 3);
    EXPECT_EQ(vertical.closestPoint(Point2d(3.0, 1.0)), Point2d(0.0, 1.0));
    const LineSegment2d horizontal(Point2d(1.0, 2.0), Vector2d(4, 0));
    EXPECT_EQ(horizontal.kind(), LineSegment2d::kHorizontal);
    EXPECT_EQ(horizontal.closestPoint(Point2d(3.0, 7.0)), Point2d(3.0, 2.0));
    const LineSegment2d oblique(Point2d(0.0, 0.0), Vector2d(2, 2));
    EXPECT_EQ(oblique.kind(), LineSegment2d::kOblique);
    EXPECT_NEAR(oblique.distanceTo(Point2d(0.0, 2.0)), std::sqrt(2.0), 1e-12);
    EXPECT_EQ(oblique.closestPoint(Point2d(0.0, 2.0)), Point2d(1.0, 1.0));
    EXPECT_NEAR(oblique.length(), std::sqrt(8.0), 1e-12);

    EXPECT_TRUE(oblique.contains(Point2d(2.0, 2.0))) << "the end";
    EXPECT_TRUE(oblique.contains(Point2d(0.0, 0.0)));
    EXPECT_FALSE(oblique.contains(Point2d(3.0, 3.0))) << "beyond the end";
    EXPECT_FALSE(oblique.contains(Point2d(-1.0, -1.0))) << "behind the start";
}

TEST(LineSegmentTest, Crossings)
{
    const LineSegment2d a(Point2d(0.0, 0.0), Vector2d(4, 4));
    const LineSegment2d b(Point2d(0.0, 4.0), Vector2d(4, -4));
    Point2d at(-9.0, -9.0);
    EXPECT_TRUE(a.intersect(b, at));
    EXPECT_EQ(at, Point2d(2.0, 2.0));
    // Parallel: false, the point untouched.
    const LineSegment2d parallel(Point2d(0.0, 1.0), Vector2d(-2, -2));
    Point2d kept(-9.0, -9.0);
    EXPECT_FALSE(a.intersect(parallel, kept));
    EXPECT_EQ(kept, Point2d(-9.0, -9.0));
    // Lines that cross outside one of the segments: false, but the crossing is given.
    const LineSegment2d short_(Point2d(0.0, 4.0), Vector2d(1, -1));
    EXPECT_FALSE(a.intersect(short_, at));
    EXPECT_EQ(at, Point2d(2.0, 2.0));
}

TEST(ConvexHullTest, CornersOfARectangleInOrder)
{
    ConvexHull hull;
    hull.addCorners(Point2d(1.0, 2.0), Vector2d(4, 0), Vector2d(0, 3));
    ASSERT_EQ(hull.calculate(), 4);
    Point2d points[4];
    hull.getHullPoints(4, points);
    // From the lowest (then leftmost) point, counter-clockwise with y up.
    const Point2d expected[] = {{1.0, 2.0}, {5.0, 2.0}, {5.0, 5.0}, {1.0, 5.0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points[i], expected[i]) << i;
}

TEST(ConvexHullTest, DuplicatesCollinearPointsAndRecalculation)
{
    ConvexHull hull;
    const Point2d near[] = {{0.0, 0.0}, {5e-11, 5e-11}, {1e-10, 0.0}};
    hull.addPoints(3, near);
    EXPECT_EQ(hull.count(), 2) << "within the tolerance skipped; exactly at it added";
    ConvexHull line;
    const Point2d collinear[] = {{0.0, 0.0}, {1.0, 1.0}, {2.0, 2.0}, {1.0, 1.0}};
    line.addPoints(4, collinear);
    EXPECT_EQ(line.count(), 3);
    ASSERT_EQ(line.calculate(), 2);
    Point2d ends[2];
    line.getHullPoints(2, ends);
    EXPECT_EQ(ends[0], Point2d(0.0, 0.0));
    EXPECT_EQ(ends[1], Point2d(2.0, 2.0));
    // A second calculation returns the first count, whatever was added since.
    const Point2d more[] = {{5.0, -3.0}};
    line.addPoints(1, more);
    EXPECT_EQ(line.calculate(), 2);
    // One point, none.
    ConvexHull single(1, more);
    EXPECT_EQ(single.calculate(), 1);
    ConvexHull none;
    EXPECT_EQ(none.calculate(), 0);
    Point2d origin(7.0, 7.0);
    Vector2d s1(1, 1), s2(1, 1);
    none.enclosingRectangle(origin, s1, s2);
    EXPECT_EQ(origin, Point2d(7.0, 7.0)) << "an empty hull leaves the outputs";
}

// Whether p lies in the rectangle origin + a s + b t, 0 <= s, t <= 1.
bool encloses(const Point2d& origin, const Vector2d& a, const Vector2d& b, const Point2d& p)
{
    const Vector2d w = p - origin;
    const double s = w.dotProduct(a) / a.dotProduct(a);
    const double t = w.dotProduct(b) / b.dotProduct(b);
    return s >= -1e-9 && s <= 1 + 1e-9 && t >= -1e-9 && t <= 1 + 1e-9;
}

TEST(ConvexHullTest, HullOfRotatedRectanglesAndItsEnclosingRectangle)
{
    // Four images placed at angles: their corners, as the object enabler adds them.
    ConvexHull hull;
    std::vector<Point2d> corners;
    const double angles[] = {0.3, -0.2, 1.1, 0.0};
    for (int k = 0; k < 4; ++k) {
        const Point2d origin(10.0 * k, 3.0 * k);
        Vector2d a(8, 0), b(0, 5);
        a.rotate(angles[k]);
        b.rotate(angles[k]);
        hull.addCorners(origin, a, b);
        for (const Point2d& c : {origin, origin + b, origin + b + a, origin + a})
            corners.push_back(c);
    }
    const int count = hull.calculate();
    ASSERT_GE(count, 3);
    std::vector<Point2d> points(static_cast<size_t>(count));
    hull.getHullPoints(count, points.data());
    // Every hull point is a corner; every corner lies inside or on the hull (convex,
    // counter-clockwise: to the left of or on every edge).
    for (const Point2d& p : points) {
        bool isCorner = false;
        for (const Point2d& c : corners)
            isCorner = isCorner || c == p;
        EXPECT_TRUE(isCorner);
    }
    for (const Point2d& c : corners)
        for (int i = 0; i < count; ++i) {
            const Point2d& p = points[size_t(i)];
            const Point2d& q = points[size_t((i + 1) % count)];
            const double cross = (q.x - p.x) * (c.y - p.y) - (q.y - p.y) * (c.x - p.x);
            EXPECT_GE(cross, -1e-9);
        }

    Point2d origin;
    Vector2d side1(0, 0), side2(0, 0);
    hull.enclosingRectangle(origin, side1, side2);
    EXPECT_NEAR(side1.dotProduct(side2), 0, 1e-9) << "a rectangle";
    for (const Point2d& c : corners)
        EXPECT_TRUE(encloses(origin, side1, side2, c)) << c.x << "," << c.y;
}

TEST(ConvexHullTest, EnclosingRectanglesOfTurnedAndUprightShapes)
{
    // An upright rectangle: its own box.
    ConvexHull upright;
    upright.addCorners(Point2d(2.0, 3.0), Vector2d(6, 0), Vector2d(0, 4));
    Point2d origin;
    Vector2d side1(0, 0), side2(0, 0);
    upright.enclosingRectangle(origin, side1, side2);
    EXPECT_EQ(origin, Point2d(2.0, 3.0));
    EXPECT_NEAR(side1.length() * side2.length(), 24, 1e-9);

    // A turned rectangle: the rectangle itself, not its larger upright box.
    ConvexHull turned;
    Vector2d a(6, 0), b(0, 4);
    const double angle = std::numbers::pi / 6;
    a.rotate(angle);
    b.rotate(angle);
    turned.addCorners(Point2d(10.0, 0.0), a, b);
    turned.enclosingRectangle(origin, side1, side2);
    EXPECT_NEAR(side1.length() * side2.length(), 24, 1e-9);
    Point2d corners[4];
    turned.getHullPoints(4, corners);
    for (const Point2d& c : corners)
        EXPECT_TRUE(encloses(origin, side1, side2, c));
    // The origin is the corner with the smallest x.
    EXPECT_NEAR(origin.x, 10.0 - 4 * std::sin(angle), 1e-9);

    // A triangle: one side of the perpendicular at an edge's end holds no point.
    ConvexHull triangle;
    const Point2d t[] = {{0.0, 0.0}, {4.0, 0.0}, {1.0, 3.0}};
    triangle.addPoints(3, t);
    triangle.enclosingRectangle(origin, side1, side2);
    for (const Point2d& p : t)
        EXPECT_TRUE(encloses(origin, side1, side2, p));
    EXPECT_LE(side1.length() * side2.length(), 12 + 1e-9);
}

}  // namespace
