/*
 * Checks the drawing geometry against values worked by hand: rounding to pixels, vector angles,
 * line equations, arcs and their tessellation. Image y grows downwards, so a counter-clockwise
 * turn as seen leads from (1, 0) to (0, -1), and the arc expectations rest on that. Arcs are built
 * by several routes and read back as start, end and sweep, which run counter-clockwise whichever
 * route was taken. Exact comparisons stand beside tolerant ones: where a zero is compared exactly,
 * trigonometric residue would fail.
 */
#include "kernel/draw/geometry.h"

#include "kernel/draw/pixel_round.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(DrawGeometry, RoundsHalvesAndHairsAwayFromZero)
{
    // 2.49999999995 lies 5e-11 below the half and still rounds up to 3, while 2.4999 lies 1e-4
    // below and drops to 2, so the rounding tolerance is somewhere between the two.
    const struct {
        double v;
        int expected;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49999999995, 3}, {2.4999, 2}, {-0.3, 0}, {0.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(VexGmPoint(c.v, c.v).roundToOffset(), Pixa::Offset(c.expected, c.expected)) << c.v;
    EXPECT_FALSE(VexGm::fitsPixel(std::nan("")));
    EXPECT_FALSE(VexGm::fitsPixel(3e9));
    // The value is tested after rounding: -2147483648.4 rounds to the lowest 32-bit int and fits,
    // while 3e9 is above the highest.
    EXPECT_TRUE(VexGm::fitsPixel(-2147483648.4));
}

TEST(DrawGeometry, VectorAnglesTurnCounterClockwiseAsSeen)
{
    // The zero vector has no direction, yet angle() must return a fixed value for it, 3 * kPi / 2,
    // the same as for straight down.
    const struct {
        VexGmVector v;
        double angle;
    } cases[] = {{{1, 0}, 0}, {{0, -1}, kPi / 2}, {{-1, 0}, kPi}, {{0, 1}, 3 * kPi / 2}, {{1, 1}, 7 * kPi / 4},
                 {{0, 0}, 3 * kPi / 2}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.v.angle(), c.angle) << c.v.x << "," << c.v.y;
    // The angle is directed: right to up is a quarter turn, up to right goes the long way round,
    // three quarters.
    EXPECT_DOUBLE_EQ(VexGmVector(1, 0).ccwAngleTo({0, -1}), kPi / 2);
    EXPECT_DOUBLE_EQ(VexGmVector(0, -1).ccwAngleTo({1, 0}), 3 * kPi / 2);
    VexGmVector turned(1, 0);
    turned.rotate(kPi / 2);
    // Exact on purpose: the cosine of kPi / 2 in doubles is about 6e-17, so rotate() has to
    // deliver a true zero.
    EXPECT_EQ(turned.x, 0.0);
    EXPECT_EQ(turned.y, -1.0);
    EXPECT_DOUBLE_EQ(VexGmVector(1, 0).angleTo({-1, 0}), kPi);

    // The vector is laid on the axis of its larger component and keeps its length. A tie goes to
    // x: (3, -3) becomes (sqrt(18), 0).
    const VexGmVector ortho1 = VexGmVector(3, -3).getOrthoVector();
    EXPECT_DOUBLE_EQ(ortho1.x, 3 * std::sqrt(2.0));
    EXPECT_EQ(ortho1.y, 0);
    const VexGmVector ortho2 = VexGmVector(-1, 2).getOrthoVector();
    EXPECT_EQ(ortho2.x, 0);
    EXPECT_DOUBLE_EQ(ortho2.y, std::sqrt(5.0));
    EXPECT_TRUE(VexGmVector(2, 2).isCodirectionalTo({5, 5}));
    EXPECT_FALSE(VexGmVector(2, 2).isCodirectionalTo({-5, -5}));
    // The sum is rounded, not the vector: (2.5, 1.5) gives (3, 2). Rounding (0.5, -0.5) first
    // would give (3, 1).
    EXPECT_EQ(VexGmVector(0.5, -0.5) + Pixa::Offset(2, 2), Pixa::Offset(3, 2));
}

TEST(DrawGeometry, LineEquationFollowsEveryChange)
{
    // Slope (3 - 1) / (6 - 2) = 0.5 and intercept 1 - 0.5 * 2 = 0.
    VexGmLine l(VexGmPoint(2, 1), VexGmPoint(6, 3));
    EXPECT_EQ(l.kind(), VexGmLine::kOblique);
    EXPECT_EQ(l.slope(), 0.5);
    EXPECT_EQ(l.intercept(), 0);
    l.setEndPoint(VexGmPoint(2, 5));
    EXPECT_EQ(l.kind(), VexGmLine::kVertical);
    // The two longs are the end's x and y, so the line now runs from (2, 1) to (6, 1).
    l.set(Pixa::Offset(2, 1), 6L, 1L);
    EXPECT_EQ(l.kind(), VexGmLine::kHorizontal);
    EXPECT_EQ(l.intercept(), 1);
    EXPECT_EQ(l.midPoint(), VexGmPoint(4, 1));
    EXPECT_EQ(l.flipDirection().startPoint(), VexGmPoint(6, 1));
    EXPECT_EQ(l.length(), 4);
    EXPECT_TRUE(l.isA(VexGmGeometry::kLine));
}

// Fits arcs on the circle of radius 5 about (10, 10) and no other; start and end are given
// relative to that centre.
void expectArc(const VexGmArc& a, VexGmVector start, VexGmVector end, double sweep)
{
    EXPECT_EQ(VexGmPoint(a.center()), VexGmPoint(10, 10));
    EXPECT_NEAR(a.radius(), 5, 1e-12);
    EXPECT_EQ(a.startVector(), start);
    EXPECT_EQ(a.endVector(), end);
    EXPECT_NEAR(a.sweep(), sweep, 1e-12);
}

TEST(DrawGeometry, ArcThroughThreePointsPassesTheMiddleOne)
{
    // (13, 6) is (3, -4) from the centre, a 3-4-5 triangle, so the three points lie exactly on the
    // circle. Swapping the ends, as in the next call, gives the same arc, since the stored start
    // is the end from which the sweep runs counter-clockwise.
    expectArc(VexGmArc(VexGmPoint(15, 10), VexGmPoint(13, 6), VexGmPoint(10, 5)), {5, 0}, {0, -5}, kPi / 2);
    expectArc(VexGmArc(VexGmPoint(10, 5), VexGmPoint(13, 6), VexGmPoint(15, 10)), {5, 0}, {0, -5}, kPi / 2);
    // The quarter from right to top would miss (5, 10), so the arc has to start at the top and
    // pass left and bottom: three quarters.
    expectArc(VexGmArc(VexGmPoint(15, 10), VexGmPoint(5, 10), VexGmPoint(10, 5)), {0, -5}, {5, 0}, 3 * kPi / 2);
    // Collinear points leave the arc as it was.
    VexGmArc unchanged(VexGmPoint(15, 10), VexGmPoint(13, 6), VexGmPoint(10, 5));
    unchanged.set(VexGmPoint(0, 0), VexGmPoint(1, 1), VexGmPoint(2, 2));
    EXPECT_NEAR(unchanged.radius(), 5, 1e-12);
}

TEST(DrawGeometry, ArcsByCentreVectorAndSweep)
{
    const VexGmArc quarter(VexGmPoint(10, 10), VexGmVector(5, 0), kPi / 2);
    EXPECT_EQ(quarter.endVector().x, 0.0);
    EXPECT_EQ(quarter.endVector().y, -5.0);
    // Half the sweep is 45 degrees: 5 * sqrt(0.5) = 3.5355 to the right of the centre and as far
    // above it.
    EXPECT_NEAR(quarter.midPoint().x, 13.535533905932738, 1e-12);
    EXPECT_NEAR(quarter.midPoint().y, 6.464466094067262, 1e-12);
    EXPECT_TRUE(quarter.isStartPoint(VexGmPoint(15, 10)));

    // Start and end coincide on a full circle, so the sweep must stay kTwoPi; wrapped to 0 it
    // could not be told from an empty arc.
    const VexGmArc circle(VexGmPoint(10, 10), VexGmVector(5, 0), VexGmGeometry::kTwoPi);
    EXPECT_TRUE(circle.isCircle());
    EXPECT_EQ(circle.sweep(), VexGmGeometry::kTwoPi);
    VexGmArc set;
    set.set(DrGePoint2d(10, 10), 5);
    EXPECT_EQ(set.startPoint(), VexGmPoint(15, 10));
    EXPECT_EQ(set.endPoint(), VexGmPoint(15, 10));
    // Here the given point is the start itself; read as a centre with radius 2 it would put the
    // start at (5, 4).
    EXPECT_EQ(VexGmArc(Pixa::Offset(3, 4), 2.0).startPoint(), VexGmPoint(3, 4));
    EXPECT_EQ(VexGmArc::flipDirection(VexGmArc::kBackward), VexGmArc::kForward);
}

TEST(DrawGeometry, ArcFromHostArcKeepsItsSideOfTheChord)
{
    // The host's counter-clockwise quarter from (15, 10) to (10, 15) turns towards +y: as
    // the image is seen, that is the arc from (10, 15) round to (15, 10).
    const VexGmArc a{DrGeCircArc2d(DrGePoint2d(10, 10), 5, 0, kPi / 2)};
    EXPECT_FALSE(a.isCircle());
    EXPECT_EQ(a.startPoint(), VexGmPoint(10, 15));
    EXPECT_EQ(a.endPoint(), VexGmPoint(15, 10));
    EXPECT_NEAR(a.sweep(), kPi / 2, 1e-12);
    // A half circle, where the chord passes the centre, still comes out on the host's side.
    const VexGmArc half{DrGeCircArc2d(DrGePoint2d(10, 10), 5, 0, kPi)};
    // Both halves share these end points, so the midpoint decides: y is 15 on the lower half and
    // would be 5 on the upper.
    EXPECT_EQ(half.startPoint(), VexGmPoint(5, 10));
    EXPECT_NEAR(half.midPoint().y, 15, 1e-9);
    EXPECT_TRUE(VexGmArc(DrGeCircArc2d(DrGePoint2d(1, 1), 2)).isCircle());
}

TEST(DrawGeometry, TessellationStepsByTheChordAngle)
{
    const VexGmArc quarter(VexGmPoint(10, 10), VexGmVector(5, 0), kPi / 2);
    DrArray<DrGePoint2d> out;
    // A chord of 4 on radius 5 spans 2 * asin(0.4) = 0.823 radians, whose cosine is 0.68: the
    // second point has x = 10 + 5 * 0.68 = 13.4. Two steps would overshoot kPi / 2, so the third
    // point is the arc's end.
    EXPECT_EQ(quarter.tesselate(kPi / 2, VexGmArc::kForward, 4, out), 3);
    EXPECT_NEAR(out[0].x, 15, 1e-12);
    EXPECT_NEAR(out[1].x, 13.4, 1e-9);
    EXPECT_NEAR(out[1].y, 6.3339394, 1e-6);
    EXPECT_NEAR(out[2].x, 10, 1e-12);
    EXPECT_NEAR(out[2].y, 5, 1e-12);
    // Backwards from the end point; degenerate chords give only the two ends.
    EXPECT_EQ(quarter.tesselate(kPi / 2, VexGmArc::kBackward, 0, out), 5);
    EXPECT_NEAR(out[4].x, 15, 1e-9);
    // Calls append to the array and return its new length: 3, then 5, then 7. A chord of 11
    // exceeds the diameter of 10, so it adds just the two ends, the first still at the arc's own
    // start.
    EXPECT_EQ(quarter.tesselate(kPi / 2, VexGmArc::kForward, 11, VexGmPoint(30, 10), out), 7);
    EXPECT_NEAR(out[5].x, 15, 1e-12);
}

}  // namespace
