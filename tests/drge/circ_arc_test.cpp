/*
 * Checks plane circular arcs against values worked out by hand: building from a bulge, a radius,
 * three points or angles, then transforms, intersections and closest points. Each test builds its
 * arcs afresh and shares nothing with the others but the tolerance helper and the constant for pi.
 * Angles are measured in the arc's own sense, so a clockwise arc still has its end angle above its
 * start. Intersection calls report through a count and two points, and the points are compared
 * only as far as the count reaches.
 */
#include "host/drge/circ_arc2d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/matrix2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// The tolerance is absolute, which suits these cases because their coordinates stay within a few
// tens.
void expectNear(const DrGePoint2d& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
}

// With the last argument true the number is a bulge, the tangent of a quarter of the sweep, and
// its sign picks the sense; with false it is a radius.
TEST(CircArc2d, BulgeSetsTheSenseAndTheSide)
{
    // A bulge of 1 turns counter-clockwise from (0, 0) to (2, 0): below the chord.
    const DrGeCircArc2d ccw({0, 0}, {2, 0}, 1, true);
    expectNear(ccw.center(), 1, 0);
    // For chord c and bulge b the radius is c(1 + b²) / (4|b|), here 2 · 2 / 4 = 1.
    EXPECT_DOUBLE_EQ(ccw.radius(), 1);
    EXPECT_FALSE(ccw.isClockWise());
    EXPECT_GE(ccw.endAng(), ccw.startAng());
    expectNear(ccw.startPoint(), 0, 0);
    expectNear(ccw.endPoint(), 2, 0);
    EXPECT_TRUE(ccw.isOn({1, -1}));
    EXPECT_FALSE(ccw.isOn({1, 1}));

    const DrGeCircArc2d cw({0, 0}, {2, 0}, -1, true);
    // Its angles run in its own sense: the end above the start by the half turn.
    EXPECT_TRUE(cw.isClockWise());
    EXPECT_NEAR(cw.endAng() - cw.startAng(), kPi, 1e-15);
    expectNear(cw.startPoint(), 0, 0);
    expectNear(cw.endPoint(), 2, 0);
    EXPECT_TRUE(cw.isOn({1, 1}));
    EXPECT_FALSE(cw.isOn({1, -1}));

    // A quarter-turn bulge (tan(pi/8)) and a three-quarter one (tan(3pi/8)).
    const DrGeCircArc2d quarter({1, 0}, {0, 1}, std::tan(kPi / 8), true);
    expectNear(quarter.center(), 0, 0);
    EXPECT_TRUE(quarter.isOn({std::sqrt(0.5), std::sqrt(0.5)}));
    const DrGeCircArc2d large({1, 0}, {0, 1}, std::tan(3 * kPi / 8), true);
    // Three quarters of a turn over the same chord puts the centre on the chord's other side: from
    // (1, 1) the ends lie at -90 and 180 degrees, and (2, 1) at 0 lies between them.
    expectNear(large.center(), 1, 1);
    EXPECT_TRUE(large.isOn({2, 1}));

    // The radius form: the shorter counter-clockwise arc.
    const DrGeCircArc2d byRadius({1, 0}, {0, 1}, 1, false);
    // Circles of radius 1 about (0, 0) and (1, 1) both pass through these ends; the shorter
    // counter-clockwise way belongs to the first.
    expectNear(byRadius.center(), 0, 0);
    EXPECT_NEAR(byRadius.endAng() - byRadius.startAng(), kPi / 2, 1e-15);
}

TEST(CircArc2d, ImpossibleArcsLeaveTheArcAsItWas)
{
    // A full circle about (3, 4). The refused calls all act on one copy of it, so the comparison
    // after them covers the whole series.
    const DrGeCircArc2d before({3, 4}, 5);
    DrGeCircArc2d arc = before;
    arc.set({0, 0}, {1, 1}, {2, 2});        // collinear
    arc.set({0, 0}, {1, 1}, {0, 0});        // start and end the same
    arc.set({0, 0}, {2, 0}, 0, true);       // no bulge: a straight segment
    arc.set({1, 1}, {1, 1}, 1, true);       // no chord
    arc.set({0, 0}, {10, 0}, 2, false);     // radius below half the chord
    arc.set({0, 0}, {2, 0}, NAN, true);
    EXPECT_TRUE(arc.center() == before.center());
    EXPECT_EQ(arc.radius(), before.radius());
    EXPECT_EQ(arc.startAng(), before.startAng());
    EXPECT_EQ(arc.endAng(), before.endAng());
    arc.setRadius(-1).setRefVec(DrGeVector2d());
    // Both setters are chained, and each refuses its own input: the radius stays 5 and the zero
    // vector leaves the reference at +x.
    EXPECT_EQ(arc.radius(), 5);
    EXPECT_TRUE(arc.refVec() == DrGeVector2d(1, 0));
}

TEST(CircArc2d, ThreePointsGiveCentreRadiusAndAngles)
{
    // The middle point is at 45 degrees on the circle of radius 5 about (10, 10): 10 + 5 / sqrt(2)
    // = 13.5355.
    const DrGeCircArc2d ccw({15, 10}, {13.5355339059327378, 13.5355339059327378}, {10, 15});
    expectNear(ccw.center(), 10, 10);
    EXPECT_NEAR(ccw.radius(), 5, 1e-12);
    EXPECT_FALSE(ccw.isClockWise());
    EXPECT_NEAR(ccw.startAng(), 0, 1e-12);
    EXPECT_NEAR(ccw.endAng(), kPi / 2, 1e-12);
    // The same points the other way: clockwise, through the same middle point.
    const DrGeCircArc2d cw({10, 15}, {13.5355339059327378, 13.5355339059327378}, {15, 10});
    EXPECT_TRUE(cw.isClockWise());
    expectNear(cw.startPoint(), 10, 15);
    expectNear(cw.endPoint(), 15, 10);
    EXPECT_TRUE(cw.isOn({13.5355339059327378, 13.5355339059327378}));
    EXPECT_FALSE(cw.isOn({5, 10}));
    // The long way round.
    const DrGeCircArc2d longWay({15, 10}, {5, 10}, {10, 5});
    // Seen from the centre (10, 10) the points lie at 0, 180 and 270 degrees, so passing through
    // the middle one takes 270.
    EXPECT_NEAR(std::fabs(longWay.endAng() - longWay.startAng()), 3 * kPi / 2, 1e-12);
}

TEST(CircArc2d, ClockwiseAnglesAndTransforms)
{
    // Angles of a clockwise arc are given in its own sense.
    const DrGeCircArc2d cw({0, 0}, 2, 0, kPi / 2, DrGeVector2d(1, 0), true);
    expectNear(cw.startPoint(), 2, 0);
    // A clockwise angle t from +x lies at (2 cos t, -2 sin t), so a quarter turn ends below the
    // centre.
    expectNear(cw.endPoint(), 0, -2);
    EXPECT_TRUE(cw.isOn({std::sqrt(2.0), -std::sqrt(2.0)}));
    // An end angle below the start goes round through 0.
    const DrGeCircArc2d through0({0, 0}, 1, 3 * kPi / 2, kPi / 2);
    EXPECT_TRUE(through0.isOn({1, 0}));
    EXPECT_FALSE(through0.isOn({-1, 0}));

    DrGeCircArc2d arc({0, 0}, {2, 0}, 1, true);
    arc.transformBy(DrGeMatrix2d::rotation(kPi / 2) * DrGeMatrix2d::scaling(2));
    // Both maps fix the origin and commute, so their order does not matter: (1, 0) is doubled to
    // (2, 0), then turned to (0, 2).
    expectNear(arc.center(), 0, 2);
    EXPECT_NEAR(arc.radius(), 2, 1e-12);
    expectNear(arc.startPoint(), 0, 0);
    expectNear(arc.endPoint(), 0, 4);
    EXPECT_TRUE(arc.isOn({2, 2}));
    // A mirror keeps the ends and turns the sense.
    DrGeMatrix2d flip;
    // Negating this one entry of a default matrix mirrors in the x axis, so the half circle below
    // the chord moves above it.
    flip.entry[1][1] = -1;
    DrGeCircArc2d mirrored({0, 0}, {2, 0}, 1, true);
    mirrored.transformBy(flip);
    EXPECT_TRUE(mirrored.isClockWise());
    expectNear(mirrored.startPoint(), 0, 0);
    expectNear(mirrored.endPoint(), 2, 0);
    EXPECT_TRUE(mirrored.isOn({1, 1}));
}

TEST(CircArc2d, IntersectionsWithLinesSegmentsAndRays)
{
    // Expected points are listed in the order met along the segment, which is why the backwards
    // case swaps them. Where the count is below two, the unused points stay empty and are not
    // compared.
    const DrGeCircArc2d circle({5, 5}, 1);
    struct Case {
        const char* what;
        DrGeLineSeg2d segment;
        int count;
        DrGePoint2d p1, p2;
    } cases[] = {
        {"through", DrGeLineSeg2d({0, 5}, {10, 5}), 2, {4, 5}, {6, 5}},
        {"through, backwards", DrGeLineSeg2d({10, 5}, {0, 5}), 2, {6, 5}, {4, 5}},
        {"tangent", DrGeLineSeg2d({0, 6}, {10, 6}), 1, {5, 6}, {}},
        {"missing", DrGeLineSeg2d({0, 6.5}, {10, 6.5}), 0, {}, {}},
        {"ending inside", DrGeLineSeg2d({0, 5}, {5, 5}), 1, {4, 5}, {}},
        {"inside", DrGeLineSeg2d({4.5, 5}, {5.5, 5}), 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from -1 shows that the count is written even when nothing is hit.
        int n = -1;
        DrGePoint2d p1, p2;
        EXPECT_EQ(circle.intersectWith(c.segment, n, p1, p2), c.count > 0);
        ASSERT_EQ(n, c.count);
        if (n > 0)
            expectNear(p1, c.p1.x, c.p1.y);
        if (n > 1)
            expectNear(p2, c.p2.x, c.p2.y);
    }
    // The arc's own ends count: the upper half circle meets the horizontal line only at y = 5.5.
    const DrGeCircArc2d upper({5, 5}, 1, 0, kPi);
    int n = 0;
    DrGePoint2d p1, p2;
    EXPECT_TRUE(upper.intersectWith(DrGeLine2d({0, 5.5}, DrGeVector2d(1, 0)), n, p1, p2));
    // The line cuts the circle at x = 5 ± sqrt(0.75), both on the upper half; at y = 4.5 both cuts
    // fall on the half the arc lacks.
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(upper.intersectWith(DrGeLine2d({0, 4.5}, DrGeVector2d(1, 0)), n, p1, p2));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(upper.intersectWith(DrGeRay2d({5, 5}, DrGeVector2d(0, 1)), n, p1, p2));
    EXPECT_EQ(n, 1);
    expectNear(p1, 5, 6);
    // A segment of no length has no direction and meets nothing.
    EXPECT_FALSE(upper.intersectWith(DrGeLineSeg2d({5, 5}, {5, 5}), n, p1, p2));
}

TEST(CircArc2d, IntersectionsWithArcs)
{
    const DrGeCircArc2d a({0, 0}, 5);
    int n = -1;
    DrGePoint2d p1, p2;
    ASSERT_TRUE(a.intersectWith(DrGeCircArc2d({8, 0}, 5), n, p1, p2));
    ASSERT_EQ(n, 2);
    // Equal radii put the crossings midway, at x = 4 and y = ±sqrt(25 - 16). They come
    // counter-clockwise about the first arc's centre, so the lower one is first.
    expectNear(p1, 4, -3);
    expectNear(p2, 4, 3);
    // Touching from outside and from inside.
    ASSERT_TRUE(a.intersectWith(DrGeCircArc2d({8, 0}, 3), n, p1, p2));
    ASSERT_EQ(n, 1);
    expectNear(p1, 5, 0);
    ASSERT_TRUE(a.intersectWith(DrGeCircArc2d({-3, 0}, 2), n, p1, p2));
    ASSERT_EQ(n, 1);
    expectNear(p1, -5, 0);
    // Apart, nested, concentric and equal circles meet nowhere.
    for (const DrGeCircArc2d& other : {DrGeCircArc2d({20, 0}, 5), DrGeCircArc2d({1, 0}, 1), DrGeCircArc2d({0, 0}, 2),
                                       DrGeCircArc2d({0, 0}, 5)}) {
        EXPECT_FALSE(a.intersectWith(other, n, p1, p2));
        EXPECT_EQ(n, 0);
    }
    // Bounded arcs keep only their own crossings.
    const DrGeCircArc2d lowerHalf({0, 0}, 5, kPi, 2 * kPi);
    ASSERT_TRUE(lowerHalf.intersectWith(DrGeCircArc2d({8, 0}, 5), n, p1, p2));
    ASSERT_EQ(n, 1);
    // (4, 3) is off the lower half, and the remaining crossing is returned in the first point.
    expectNear(p1, 4, -3);
}

TEST(CircArc2d, ClosestPointsParametersAndInside)
{
    const DrGeCircArc2d upper({0, 0}, 2, 0, kPi);
    expectNear(upper.closestPointTo({0, 5}), 0, 2);
    // The direction of (3, -1) falls outside the arc, so the nearer end answers.
    expectNear(upper.closestPointTo({3, -1}), 2, 0);
    // Every point of the arc is equally far from the centre; the expected answer is the start
    // point.
    expectNear(upper.closestPointTo({0, 0}), 2, 0);
    EXPECT_NEAR(upper.paramOf({0, 2}), kPi / 2, 1e-15);
    expectNear(upper.evalPoint(kPi / 2), 0, 2);
    // Inside refers to the whole disc, even below a half arc, but leaves out the circle itself.
    EXPECT_TRUE(upper.isInside({0, -1}));
    EXPECT_FALSE(upper.isInside({0, 2}));
    EXPECT_FALSE(upper.isClosed());
    EXPECT_TRUE(DrGeCircArc2d({0, 0}, 2).isClosed());
    EXPECT_TRUE(upper.isKindOf(DrGe::kCurve2d));
    EXPECT_FALSE(upper.isKindOf(DrGe::kLinearEnt2d));
}

}  // namespace
