// Vexi's geometry: arcs from bulges, facet counts, angles, ordered lists, planes, distances
// along curves, intersections of lines, rays and arcs, and the conversions between 2-D,
// 3-D and database curves. Expected values are closed forms worked out here.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drge/bound_block3d.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/cubic_spline_curve3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/nurb_curve3d.h"
#include "host/drge/plane.h"
#include "host/drge/polyline3d.h"
#include "hostext/framework/vexi/constants.h"
#include "hostext/framework/vexi/curve_intersections.h"
#include "kernel/draw/error_code.h"
#include "tests/hostext/geometry_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;
// A NaN compares false with everything, itself included, so a guard written as "too small, refuse"
// lets it through. That is why so many cases below feed one in and ask for a definite answer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- arcs from bulges ---

// The arc of a bulge b over a chord c has radius c (1 + b^2) / (4 |b|) and turns through
// 4 atan b; its middle lies b c / 2 to the right of the chord for a positive bulge.
TEST(VexiBulgeArc, MatchesTheClosedFormOfTheBulge)
{
    // Worked by hand: chord 2 and bulge 1 give radius 2 * (1 + 1) / 4 = 1, a half circle about (1,
    // 0). Going from p1 to p2 along +x the right-hand side is -y, so the middle is (1, -1); the
    // negative bulge mirrors it to (1, 1).
    const DrGePoint3d p1(0, 0, 0), p2(2, 0, 0);
    DrGeCircArc3d arc;
    ASSERT_EQ(Vexi::setArcFromBulge(p1, p2, 1, DrGeVector3d::kZAxis, arc, 0), 0);
    EXPECT_PT3(arc.center(), 1, 0, 0, 1e-12);
    EXPECT_NEAR(arc.radius(), 1, 1e-12);
    EXPECT_PT3(Vexi::midpoint(arc), 1, -1, 0, 1e-12);
    ASSERT_EQ(Vexi::setArcFromBulge(p1, p2, -1, DrGeVector3d::kZAxis, arc, 0), 0);
    EXPECT_PT3(Vexi::midpoint(arc), 1, 1, 0, 1e-12);

    // The values straddle the half circle closely (0.999 and 1.001), where the centre changes
    // sides of the chord, and run from a shallow arc to an almost whole circle at 40, with both
    // signs present.
    const double bulges[] = {0.05, 0.3, 0.999, 1.001, 2.5, 40, -0.2, -3};
    for (double b : bulges) {
        // The chord is (3, -4), of length 5, off the origin and at z = 3, so that a result which
        // forgets the base point or the elevation fails. For b = 0.3 the radius is 5 * 1.09 / 1.2,
        // about 4.54.
        const DrGePoint3d a(1, 2, 3), e(4, -2, 3);
        const double c = a.distanceTo(e);
        ASSERT_EQ(Vexi::setArcFromBulge(a, e, b, DrGeVector3d::kZAxis, arc, 1), 0) << b;
        // The tolerance scales with the radius because that grows as the bulge shrinks: about 25
        // for b = 0.05, against 2.5 near a bulge of 1.
        EXPECT_NEAR(arc.radius(), c * (1 + b * b) / (4 * std::fabs(b)), 1e-9 * arc.radius()) << b;
        EXPECT_NEAR(arc.endAng() - arc.startAng(), 4 * std::atan(std::fabs(b)), 1e-9) << b;
        // Matched to +z, the arc runs from p1 for a positive bulge and from p2 otherwise.
        EXPECT_TRUE(arc.normal().isCodirectionalTo(DrGeVector3d::kZAxis)) << b;
        EXPECT_TRUE(arc.startPoint().isEqualTo(b > 0 ? a : e, DrGeTol(1e-9, 1e-9))) << b;
        // Chord cross z is the right-hand side of the direction of travel: (3, -4, 0) x (0, 0, 1)
        // = (-4, -3, 0). For b = 0.3 the middle lies 0.75 that way from (2.5, 0, 3), at (1.9,
        // -0.45, 3). A negative b flips the offset by itself. Radius and sweep alone would not
        // tell the arc from its mirror image across the chord.
        const DrGeVector3d right = (e - a).crossProduct(DrGeVector3d::kZAxis).normal();
        const DrGePoint3d mid = a + (e - a) / 2 + right * (b * c / 2);
        EXPECT_TRUE(arc.isOn(mid, DrGeTol(1e-9, 1e-9))) << b;

        DrGeCircArc2d flat;
        ASSERT_EQ(Vexi::setArcFromBulge(DrGePoint2d(1, 2), DrGePoint2d(4, -2), b, flat), 0);
        EXPECT_NEAR(flat.radius(), arc.radius(), 1e-9 * arc.radius());
        EXPECT_TRUE(flat.isOn({mid.x, mid.y}, DrGeTol(1e-9, 1e-9))) << b;
        // A plane arc has no normal to carry its sense, so the sign of the bulge shows in the
        // clockwise flag, where the matched arc in space swaps its ends instead.
        EXPECT_EQ(flat.isClockWise(), b < 0);
    }
}

// Equal ends, no bulge, and values that are not numbers leave the arc as it was with 3.
TEST(VexiBulgeArc, RefusesWhatMakesNoArc)
{
    // An arc with values that none of the cases could produce, so that any partial write before
    // the refusal shows up in the centre or the radius.
    const DrGeCircArc3d before(DrGePoint3d(5, 5, 5), DrGeVector3d::kZAxis, 2);
    // Each case breaks one precondition alone: ends only 5e-8 apart, which count as equal, a zero
    // bulge, a NaN bulge, a NaN coordinate, a zero normal, and a normal along the chord, which
    // fixes no plane for the arc.
    struct Case {
        DrGePoint3d p1, p2;
        double bulge;
        DrGeVector3d normal;
    } cases[] = {
        {{1, 1, 0}, {1, 1 + 5e-8, 0}, 1, DrGeVector3d::kZAxis},
        {{0, 0, 0}, {2, 0, 0}, 0, DrGeVector3d::kZAxis},
        {{0, 0, 0}, {2, 0, 0}, kNaN, DrGeVector3d::kZAxis},
        {{0, 0, 0}, {kNaN, 0, 0}, 1, DrGeVector3d::kZAxis},
        {{0, 0, 0}, {2, 0, 0}, 1, DrGeVector3d()},
        {{0, 0, 0}, {2, 0, 0}, 1, DrGeVector3d::kXAxis},  // a chord along the normal
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage done by one case cannot carry over into the
        // next.
        DrGeCircArc3d arc = before;
        EXPECT_EQ(Vexi::setArcFromBulge(c.p1, c.p2, c.bulge, c.normal, arc, 1), 3);
        EXPECT_PT3(arc.center(), 5, 5, 5, 0);
        EXPECT_EQ(arc.radius(), 2);
    }
    DrGeCircArc2d flat(DrGePoint2d(5, 5), 2);
    EXPECT_EQ(Vexi::setArcFromBulge(DrGePoint2d(0, 0), DrGePoint2d(0, 0), 1, flat), 3);
    // The ends are distinct here and the bulge is not exactly zero; 1e-12 is still taken as a
    // straight chord.
    EXPECT_EQ(Vexi::setArcFromBulge(DrGePoint2d(0, 0), DrGePoint2d(1, 0), 1e-12, flat), 3);
    EXPECT_EQ(flat.radius(), 2);
    // A huge bulge is a nearly whole circle of finite size.
    DrGeCircArc3d arc;
    // Squaring 1e300 overflows to infinity, so the textbook c (1 + b^2) / (4 |b|) would give an
    // infinite radius. The true value, about c |b| / 4 = 5e299, still fits a double.
    ASSERT_EQ(Vexi::setArcFromBulge(DrGePoint3d(0, 0, 0), DrGePoint3d(2, 0, 0), 1e300, DrGeVector3d::kZAxis, arc, 0),
              0);
    EXPECT_TRUE(std::isfinite(arc.radius()));
}

// --- resolution ---

TEST(VexiResolution, FacetCountsOfCircles)
{
    // The answers are held between 8 and 128. For deviation 0.01 and radius 1, pi / acos(0.99) =
    // 22.2 gives 22; for 0.1 the formula gives 6.97 and the lower limit takes over; for 0 the
    // angle vanishes and the upper limit does.
    struct Case {
        double deviation, radius;
        int facets;
    } cases[] = {
        {0.01, 1, 22}, {0.001, 1, 70}, {0, 1, 128}, {1, 1, 8}, {0.1, 1, 8},
        // A deviation past the radius (any chord will do), circles of no size and values
        // that are not numbers need the fewest facets.
        {1.5, 1, 8}, {3, 1, 8}, {0.01, 0, 8}, {0, 0, 8}, {kNaN, 1, 8}, {0.01, kNaN, 8},
        // Negative deviations ask for the most.
        {-0.5, 1, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vexi::getFacetCircleRes(c.deviation, c.radius), c.facets) << c.deviation << " " << c.radius;
    // Between the limits, n facets keep the chords' sagitta within the deviation, n - 1
    // would not: floor(pi / acos(1 - d / r)).
    for (double d : {0.002, 0.004, 0.02, 0.05}) {
        // The four deviations are picked to land strictly inside the limits, at 49, 35, 15 and 9
        // facets, so the bare formula can be compared without clamping.
        const int n = Vexi::getFacetCircleRes(d, 1);
        EXPECT_EQ(n, int(kPi / std::acos(1 - d))) << d;
    }
}

TEST(VexiResolution, CurveResolutions)
{
    // The second argument is the count for a whole circle, and an arc gets its share: a quarter of
    // 25 is 6.25, cut to 6. The tiny arc's share is about 0.04, and the geometry overloads raise
    // that to 2.
    const DrGeCircArc3d quarter(DrGePoint3d(), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, 1, 0, kPi / 2);
    const DrGeCircArc3d tiny(DrGePoint3d(), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, 1, 0, 0.01);
    const DrGeCircArc2d tiny2(DrGePoint2d(), 1, 0, 0.01);
    EXPECT_EQ(Vexi::getCurveRes(quarter, 25), 6);
    EXPECT_EQ(Vexi::getCurveRes(tiny, 25), 2);
    EXPECT_EQ(Vexi::getCurveRes(tiny2, 25), 2);
    EXPECT_EQ(Vexi::getCurveRes(DrGeLine3d(DrGePoint3d(), DrGeVector3d::kXAxis), 25), 2);  // unbounded
    // The database overload has no such lower limit: the tiny arc yields 0, the same answer as for
    // a null curve or a count of 0. A caller has to be ready for 0 before dividing by it.
    DrDbArc dbQuarter(DrGePoint3d(), 1, 0, kPi / 2), dbTiny(DrGePoint3d(), 1, 0, 0.01);
    EXPECT_EQ(Vexi::getCurveRes(&dbQuarter, 25), 6);
    EXPECT_EQ(Vexi::getCurveRes(&dbTiny, 25), 0);
    EXPECT_EQ(Vexi::getCurveRes(static_cast<DrDbCurve*>(nullptr), 25), 0);
    EXPECT_EQ(Vexi::getCurveRes(&dbQuarter, 0), 0);
}

// --- angles, lists and small helpers ---

TEST(VexiAngles, NormalisationAndConversion)
{
    // The result belongs to the half-open range from 0 to 2 pi. An angle within about 1e-12 below
    // a whole turn goes to 0 rather than staying just under 2 pi, while -1e-9 is far enough away
    // to wrap to the top. NaN and infinity, which have no remainder, come out as 0.
    struct Case {
        double in, out;
    } cases[] = {
        {-kPi / 2, 3 * kPi / 2}, {7 * kPi, kPi}, {2 * kPi - 1e-12, 0}, {-2 * kPi, 0},
        {1e-13, 0}, {-1e-9, 2 * kPi - 1e-9}, {kNaN, 0}, {INFINITY, 0},
    };
    for (const Case& c : cases) {
        double a = c.in;
        Vexi::normalizeAngle(a);
        EXPECT_NEAR(a, c.out, 1e-12) << c.in;
        // The tolerance above would accept -1e-13 for 0; this check keeps the range strict.
        EXPECT_TRUE(a >= 0 && a < 2 * kPi) << c.in;
    }
    EXPECT_DOUBLE_EQ(Vexi::degreesToRadians(180), kPi);
    EXPECT_DOUBLE_EQ(Vexi::radiansToDegrees(Vexi::degreesToRadians(37.5)), 37.5);
}

TEST(VexiLists, OrderedInsertionAndFuzzyTests)
{
    // The list starts out sorted, which insertion in order relies on. The four insertions cover
    // the middle, a near duplicate, the front and the back.
    DrArray<double> params;
    for (double v : {0.0, 1.0, 2.0})
        params.append(v);
    Vexi::insertParamInOrder(params, 1.5);
    Vexi::insertParamInOrder(params, 1 + 1e-11);  // within the tolerance of 1
    Vexi::insertParamInOrder(params, -1);
    Vexi::insertParamInOrder(params, 3);
    // Three values plus four insertions make six, because 1 + 1e-11 is dropped. The exact
    // comparison below also shows that the 1 already present was kept and not replaced by its
    // neighbour.
    ASSERT_EQ(params.length(), 6);
    const double expected[] = {-1, 0, 1, 1.5, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(params[i], expected[i]);
    EXPECT_EQ(Vexi::inDoubleArray(1.5 + 1e-11, params), 1);
    EXPECT_EQ(Vexi::inDoubleArray(1.6, params), 0);

    EXPECT_EQ(Vexi::isSameSign(-1, -2), 1);
    // Zero counts as positive: it agrees with 2 and disagrees with -1.
    EXPECT_EQ(Vexi::isSameSign(0, 2), 1);
    EXPECT_EQ(Vexi::isSameSign(-1, 0), 0);
    // These two lines bracket the tolerance: a difference of 1e-11 is equality, one of 1e-9 is
    // not. The duplicate point and sameArc checks below use offsets on the same two sides.
    EXPECT_EQ(Vexi::fuzzyEqual(DrGeVector2d(1, 0), DrGeVector2d(1, 1e-11)), 1);
    EXPECT_EQ(Vexi::fuzzyEqual(DrGePoint3d(1, 0, 0), DrGePoint3d(1, 0, 1e-9)), 0);
    DrArray<DrGePoint3d> points;
    points.append({0, 0, 0});
    points.append({1, 0, 0});
    EXPECT_FALSE(Vexi::arrayContainsDuplicatePoints(points));
    points.append({1, 1e-12, 0});
    EXPECT_TRUE(Vexi::arrayContainsDuplicatePoints(points));

    // The same circle whatever the angles and sense; another centre or radius is another.
    const DrGeCircArc3d arc(DrGePoint3d(1, 1, 1), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, 2, 0, 1);
    EXPECT_EQ(Vexi::sameArc(arc, DrGeCircArc3d(DrGePoint3d(1, 1, 1 + 1e-11), -DrGeVector3d::kZAxis, 2)), 1);
    EXPECT_EQ(Vexi::sameArc(arc, DrGeCircArc3d(DrGePoint3d(1, 1, 1), DrGeVector3d::kZAxis, 2 + 1e-9)), 0);
    EXPECT_EQ(Vexi::sameArc(DrGeCircArc2d(DrGePoint2d(), 1, 0, 1),
                            DrGeCircArc2d(DrGePoint2d(), 1, 2, 3, DrGeVector2d::kXAxis, true)),
              1);
    EXPECT_EQ(Vexi::sameArc(DrGeCircArc2d(DrGePoint2d(), 1), DrGeCircArc2d(DrGePoint2d(0, 1e-9), 1)), 0);

    // The area is signed: corners in counter-clockwise order give a positive value, and swapping
    // two of them negates it. Code that wants a size must take the absolute value.
    EXPECT_EQ(Vexi::triangleArea({0, 0}, {1, 0}, {0, 1}), 0.5);
    EXPECT_EQ(Vexi::triangleArea({0, 0}, {0, 1}, {1, 0}), -0.5);
    // Twice the signed area is the cross product of two sides.
    EXPECT_DOUBLE_EQ(Vexi::triangleArea({1, 2}, {4, 3}, {2, 7}), ((4 - 1) * (7 - 2) - (3 - 2) * (2 - 1)) / 2.0);
    // The shear moves x by the height over the base point times the tangent of the angle: 1 + (3 -
    // 1) * tan 45 = 3, with y and z kept. At an angle of 1e-12 the shift would be 2e-12, yet the
    // point has to come back exactly, so such an angle counts as none.
    EXPECT_PT3(Vexi::shearPoint({1, 3, 2}, kPi / 4, {0, 1, 0}), 3, 3, 2, 1e-12);
    EXPECT_PT3(Vexi::shearPoint({1, 3, 2}, 1e-12, {0, 1, 0}), 1, 3, 2, 0);
}

TEST(VexiPoints, CollinearityAndSides)
{
    DrGePoint2d a(0, 0), b(1, 1), c(3, 3), d(1, 2);
    EXPECT_EQ(Vexi::pointsColinear(a, b, c), 1);
    EXPECT_EQ(Vexi::pointsColinear(a, d, c), 0);
    // Two of the three points coincide, and any two points share a line, so this is collinear
    // wherever d lies.
    EXPECT_EQ(Vexi::pointsColinear(a, d, a), 1);
    // Left means strictly left when looking along the line's direction; a point on the line itself
    // gives 0. The line in space below runs along +y, so its left, seen from above, is -x.
    const DrGeLine2d line(DrGePoint2d(0, 0), DrGeVector2d(1, 0));
    EXPECT_EQ(Vexi::pointLeftOfLine(DrGePoint2d(5, 1), line), 1);
    EXPECT_EQ(Vexi::pointLeftOfLine(DrGePoint2d(5, -1), line), 0);
    EXPECT_EQ(Vexi::pointLeftOfLine(DrGePoint2d(5, 0), line), 0);
    const DrGeLine3d line3(DrGePoint3d(0, 0, 0), DrGeVector3d(0, 1, 0));
    EXPECT_EQ(Vexi::pointLeftOfLine(DrGePoint3d(-2, 4, 0), line3), 1);
    EXPECT_EQ(Vexi::pointLeftOfLine(DrGePoint3d(2, 4, 0), line3), 0);
    EXPECT_EQ(Vexi::pointLeftOfLine(DrGePoint3d(0, 4, 0), line3), 0);

    const DrGeCircArc3d arc(DrGePoint3d(0, 0, 0), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, 2, 0, kPi);
    EXPECT_PT3(Vexi::midpoint(arc), 0, 2, 0, 1e-12);
    // Near the start and near the end mean one hundredth of the parameter range in from each end:
    // 0.01 pi and 0.99 pi on this half circle.
    EXPECT_PT3(Vexi::pointNearStart(arc), 2 * std::cos(0.01 * kPi), 2 * std::sin(0.01 * kPi), 0, 1e-12);
    EXPECT_PT3(Vexi::pointNearEnd(arc), 2 * std::cos(0.99 * kPi), 2 * std::sin(0.99 * kPi), 0, 1e-12);
    const DrGePoint3d m = Vexi::midpoint(DrGeLine3d(DrGePoint3d(1, 2, 3), DrGeVector3d::kXAxis));
    EXPECT_TRUE(std::isfinite(m.x));  // an unbounded curve has no middle: no NaN either

    DrGeBoundBlock3d block;
    Vexi::dimsToBoundBlock(block, 2, 3, 4);
    double x = 0, y = 0, z = 0;
    Vexi::boundBlockToDims(block, x, y, z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(z, 4);
    DrArray<DrGePoint3d> points;
    points.append({1, 0, 0});
    // Both helpers change the array in place: (1, 0, 0) turns to (0, 1, 0) and then rises to (0,
    // 1, 5). The small tolerance is there because the cosine of the rounded pi / 2 is not exactly
    // 0.
    Vexi::ptArrayMultMatrix(points, DrGeMatrix3d::rotation(kPi / 2, DrGeVector3d::kZAxis));
    Vexi::ptArrayAddVector(points, DrGeVector3d(0, 0, 5));
    EXPECT_PT3(points[0], 0, 1, 5, 1e-15);
}

// --- planes and distances ---

TEST(VexiPlanes, PlaneFromPoints)
{
    DrGePlane plane;
    // The repeated first point has to be skipped when looking for the u axis. That axis is the
    // difference to the first distinct point, (4, 5, 1) - (1, 1, 1) = (3, 4, 0), and it is not
    // scaled to unit length. With no third distinct point the plane is open, so v is merely asked
    // to be perpendicular.
    const DrGePoint3d two[] = {{1, 1, 1}, {1, 1, 1}, {4, 5, 1}};
    ASSERT_EQ(Vexi::getPlaneFromPoints(two, 3, plane), 0);
    DrGePoint3d origin;
    DrGeVector3d u, v;
    plane.get(origin, u, v);
    EXPECT_PT3(origin, 1, 1, 1, 0);
    EXPECT_PT3(u, 3, 4, 0, 0);
    EXPECT_TRUE(u.isPerpendicularTo(v));

    // Ten equal points, a single point and a null array have no direction to offer, and all give
    // 3.
    DrGePoint3d equal[10];
    for (auto& p : equal)
        p.set(2, 2, 2);
    EXPECT_EQ(Vexi::getPlaneFromPoints(equal, 10, plane), 3);
    EXPECT_EQ(Vexi::getPlaneFromPoints(two, 1, plane), 3);
    EXPECT_EQ(Vexi::getPlaneFromPoints(nullptr, 3, plane), 3);

    // Distinct points along one line: the plane of the first two, every point on it.
    const DrGePoint3d line[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {-3, -3, -3}};
    ASSERT_EQ(Vexi::getPlaneFromPoints(line, 4, plane), 0);
    plane.get(origin, u, v);
    EXPECT_PT3(u, 1, 1, 1, 0);
    for (const auto& p : line)
        EXPECT_TRUE(plane.isOn(p));
    // A collinear third point does not hide a later one off the line.
    const DrGePoint3d bent[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 1}, {3, 1, 1}};
    ASSERT_EQ(Vexi::getPlaneFromPoints(bent, 5, plane), 0);
    EXPECT_TRUE(plane.normal().isParallelTo(DrGeVector3d(0, -1, 1)));
    for (const auto& p : bent)
        EXPECT_TRUE(plane.isOn(p));
    plane.get(origin, u, v);
    EXPECT_PT3(u, 1, 0, 0, 0);
    // Normal, u and v form a right-handed set; a v pointing the other way would mirror the plane's
    // own coordinates.
    EXPECT_TRUE(v.isCodirectionalTo(plane.normal().crossProduct(u)));

    // A point 1e-6 off the plane of the first three is already too far, so the points are refused
    // rather than fitted approximately.
    const DrGePoint3d off[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1e-6}};
    EXPECT_EQ(Vexi::getPlaneFromPoints(off, 4, plane), 3);
    const DrGePoint3d nan[] = {{0, 0, 0}, {kNaN, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(Vexi::getPlaneFromPoints(nan, 3, plane), 3);
}

TEST(VexiDistances, ParameterAtDistance)
{
    // On a line of length 10 the parameter equals the distance. Distances outside the curve return
    // 3 but still set the parameter to the nearer end, -1 to 0 and 11 to 10. An overshoot of 1e-12
    // at the end passes as the end itself.
    DrDbLine line(DrGePoint3d(0, 0, 0), DrGePoint3d(10, 0, 0));
    struct Case {
        double distance, param;
        int status;
    } cases[] = {{-1, 0, 3}, {0, 0, 0}, {1e-12, 0, 0}, {4, 4, 0}, {10, 10, 0}, {10 + 1e-12, 10, 0}, {11, 10, 3}};
    for (const Case& c : cases) {
        // A value no case expects, so a failure that leaves the parameter unset is noticed.
        double param = -99;
        EXPECT_EQ(Vexi::safeGetParamAtDist(&line, c.distance, param), c.status) << c.distance;
        EXPECT_NEAR(param, c.param, 1e-9) << c.distance;
    }
    DrDbArc arc(DrGePoint3d(), 2, 0, kPi);
    double param = 0;
    // Here length and parameter differ: on radius 2 a length of pi / 2 spans an angle of pi / 4.
    ASSERT_EQ(Vexi::safeGetParamAtDist(&arc, 2 * kPi / 4, param), 0);
    EXPECT_NEAR(param, kPi / 4, 1e-9);
    EXPECT_EQ(Vexi::safeGetParamAtDist(nullptr, 1, param), 3);
    EXPECT_NE(Vexi::safeGetParamAtDist(&line, kNaN, param), 0);
}

// --- intersections ---

// Closed forms: line p + t d against the circle |x - c| = r meets at t = -b +- sqrt(b^2 - k)
// with b = d.(p - c), k = |p - c|^2 - r^2 (d a unit vector); two circles at distance D meet
// a = (D^2 + r1^2 - r2^2) / 2D along the centre line, h = sqrt(r1^2 - a^2) across it.
struct LineCircle {
    DrGePoint2d p;
    DrGeVector2d d;
    DrGePoint2d c;
    double r;
};

// Solves the quadratic above and returns the number of points, in the order the line's direction
// meets them. For p = (-5, 0.5), d = (1, 0) and r = 2 about the origin: b = -5, k = 21.25, disc =
// 3.75, so t = 5 -+ 1.936 and x = -+1.936. Entries of out past the returned count are left alone.
int lineCircleReference(const LineCircle& q, DrGePoint2d out[2])
{
    const DrGeVector2d d = q.d.normal(), w = q.p - q.c;
    const double b = d.dotProduct(w), k = w.lengthSqrd() - q.r * q.r, disc = b * b - k;
    if (disc < -1e-12)
        return 0;
    // At tangency rounding may leave the discriminant slightly to either side of zero. The band
    // keeps that one point from turning into two or into none, and keeps a negative value away
    // from the square root.
    if (std::fabs(disc) <= 1e-12) {
        out[0] = q.p + d * -b;
        return 1;
    }
    out[0] = q.p + d * (-b - std::sqrt(disc));
    out[1] = q.p + d * (-b + std::sqrt(disc));
    return 2;
}

TEST(VexiIntersections, LinesAndCirclesAgainstClosedForms)
{
    // In the last case both solutions have negative t, so the points lie behind p. An unbounded
    // line has to find them, where a ray would not.
    const LineCircle cases[] = {
        {{-5, 0.5}, {1, 0}, {0, 0}, 2},    // crossing
        {{-5, 2}, {1, 0}, {0, 0}, 2},      // tangent
        {{-5, 3}, {1, 0}, {0, 0}, 2},      // missing
        {{1, -7}, {0.3, 1}, {2, 1}, 3.5},  // slanted
        {{0, 0}, {-1, -2}, {1, 1}, 1.2},
    };
    for (const LineCircle& q : cases) {
        DrGePoint2d ref[2];
        const int expected = lineCircleReference(q, ref);
        DrGeLine2d line(q.p, q.d);
        DrGeCircArc2d circle(q.c, q.r);
        // Starts at an impossible count, so a call that does not set n cannot pass by accident.
        // The return value only tells whether anything was found; the number of points comes
        // through n, and the coordinates are compared just up to that number.
        int n = -1;
        DrGePoint2d p1, p2;
        EXPECT_EQ(lineIntersectsCurve(line, &circle, n, p1, p2), expected > 0 ? 1 : 0);
        ASSERT_EQ(n, expected);
        if (n > 0)
            EXPECT_PT2(p1, ref[0].x, ref[0].y, 1e-9);
        if (n > 1)
            EXPECT_PT2(p2, ref[1].x, ref[1].y, 1e-9);
        // The same from the arc's side and in space, in the plane z = 4.
        EXPECT_EQ(arcIntersectsCurve(circle, &line, n, p1, p2), expected > 0 ? 1 : 0);
        EXPECT_EQ(n, expected);
        DrGeLine3d line3(DrGePoint3d(q.p.x, q.p.y, 4), DrGeVector3d(q.d.x, q.d.y, 0));
        DrGeCircArc3d circle3(DrGePoint3d(q.c.x, q.c.y, 4), DrGeVector3d::kZAxis, q.r);
        DrGePoint3d s1, s2;
        EXPECT_EQ(intersectCurves(&line3, &circle3, n, s1, s2), expected > 0 ? 1 : 0);
        ASSERT_EQ(n, expected);
        if (n > 0)
            EXPECT_PT3(s1, ref[0].x, ref[0].y, 4, 1e-9);
        if (n > 1)
            EXPECT_PT3(s2, ref[1].x, ref[1].y, 4, 1e-9);
    }
}

TEST(VexiIntersections, SegmentsRaysAndArcs)
{
    int n = -1;
    DrGePoint2d p1, p2;
    // Crossing segments at the solution of a 2 x 2 system; parallel and coincident ones
    // meet nowhere; a segment that stops short misses.
    DrGeLineSeg2d s(DrGePoint2d(0, 0), DrGePoint2d(4, 2)), t(DrGePoint2d(0, 3), DrGePoint2d(3, 0));
    EXPECT_EQ(intersectCurves(&s, &t, n, p1, p2), 1);
    EXPECT_EQ(n, 1);
    EXPECT_PT2(p1, 2, 1, 1e-12);  // x / 2 = 3 - x
    DrGeLineSeg2d parallel(DrGePoint2d(0, 1), DrGePoint2d(4, 3)), same(DrGePoint2d(-2, -1), DrGePoint2d(6, 3));
    DrGeLineSeg2d shortOne(DrGePoint2d(0, 3), DrGePoint2d(1, 2));
    for (DrGeLineSeg2d* other : {&parallel, &same, &shortOne}) {
        // Lines that coincide share endless points and no single one, so they report none, like
        // parallel ones. The third segment lies on the line of t but ends at x = 1, short of the
        // crossing at x = 2.
        EXPECT_EQ(intersectCurves(&s, other, n, p1, p2), 0);
        EXPECT_EQ(n, 0);
    }
    // Unbounded copies meet where the segments would.
    getProjectedIntersectionPoint(&s, &shortOne, n, p1, p2);
    EXPECT_EQ(n, 1);
    EXPECT_PT2(p1, 2, 1, 1e-12);
    DrGeCircArc2d upper(DrGePoint2d(0, 0), 1, 0, kPi);
    DrGeLineSeg2d below(DrGePoint2d(-2, -0.5), DrGePoint2d(2, -0.5));
    // The segment at y = -0.5 crosses the full circle twice, but both points are on the lower
    // half, which this arc lacks. The projected version drops the bounds and finds them at x =
    // -+sqrt(1 - 0.25).
    EXPECT_EQ(intersectCurves(&upper, &below, n, p1, p2), 0);
    getProjectedIntersectionPoint(&upper, &below, n, p1, p2);
    EXPECT_EQ(n, 2);
    EXPECT_PT2(p1, -std::sqrt(0.75), -0.5, 1e-12);

    // Two circles: radii 2 and 3, centres 4 apart: a = (16 + 4 - 9) / 8, h = sqrt(4 - a^2).
    DrGeCircArc2d c1(DrGePoint2d(0, 0), 2), c2(DrGePoint2d(4, 0), 3);
    EXPECT_EQ(intersectCurves(&c1, &c2, n, p1, p2), 1);
    ASSERT_EQ(n, 2);
    // Gives a = 1.375 and h about 1.452. The order is part of the check: the point below the
    // centre line comes first, the one above it second.
    const double a = 11.0 / 8, h = std::sqrt(4 - a * a);
    EXPECT_PT2(p1, a, -h, 1e-12);
    EXPECT_PT2(p2, a, h, 1e-12);
    // The centres are 5 apart and the radii add up to 5, so the two roots fall together and a
    // single point is reported.
    DrGeCircArc2d touching(DrGePoint2d(5, 0), 3);
    EXPECT_EQ(arcIntersectsCurve(c1, &touching, n, p1, p2), 1);
    EXPECT_EQ(n, 1);
    EXPECT_PT2(p1, 2, 0, 1e-12);
    // An arc lying on the same circle overlaps it instead of crossing, and yields no points, as
    // coincident lines do.
    DrGeCircArc2d copy(DrGePoint2d(0, 0), 2, 1, 2);
    EXPECT_EQ(arcIntersectsCurve(c1, &copy, n, p1, p2), 0);
    EXPECT_EQ(n, 0);
    DrGeCircArc3d k1(DrGePoint3d(1, 1, 1), DrGeVector3d::kZAxis, 2), k2(DrGePoint3d(1, 1, 1), DrGeVector3d::kZAxis, 2);
    DrGePoint3d q1, q2;
    EXPECT_EQ(arcIntersectsCurve(k1, &k2, n, q1, q2), 0);
    EXPECT_EQ(n, 0);
    // Pairs that are not supported, and null curves, answer 0 without any point.
    DrGeEllipArc2d ellipse;
    EXPECT_EQ(intersectCurves(&c1, &ellipse, n, p1, p2), 0);
    EXPECT_EQ(intersectCurves(nullptr, &c1, n, p1, p2), 0);

    // A ray through a circle's centre: the entry point, whichever way it runs.
    DrGeCircArc3d circle(DrGePoint3d(3, 0, 0), DrGeVector3d::kZAxis, 1);
    for (double dir : {1.0, -1.0}) {
        // The ray starts 5 before the centre on either side. Although n counts both crossings,
        // only the entry point is written: 3 - dir is 2 going right and 4 going left. The second
        // output keeps its 7s, so a caller must not read it on the strength of n = 2.
        DrGeRay3d ray(DrGePoint3d(3 - 5 * dir, 0, 0), DrGeVector3d(dir, 0, 0));
        DrGePoint3d point, unused(7, 7, 7);
        n = 0;
        EXPECT_EQ(Vexi::rayIntersectsCurve(ray, &circle, n, point, unused), 1);
        EXPECT_EQ(n, 2);
        EXPECT_PT3(point, 3 - dir, 0, 0, 1e-12);
        EXPECT_PT3(unused, 7, 7, 7, 0);
    }
    DrGeRay2d ray2(DrGePoint2d(0, 0), DrGeVector2d(1, 1));
    DrGeLineSeg2d across(DrGePoint2d(0, 4), DrGePoint2d(4, 0)), behind(DrGePoint2d(0, -4), DrGePoint2d(-4, 0));
    DrGePoint2d hit, unused2;
    n = 5;
    EXPECT_EQ(Vexi::rayIntersectsCurve(ray2, &across, n, hit, unused2), 1);
    EXPECT_EQ(n, 1);
    EXPECT_PT2(hit, 2, 2, 1e-12);
    // The crossing at (-2, -2) lies behind the ray's start. On a miss n stays as it was, unlike
    // with intersectCurves, which sets it to 0, so the return value has to be tested before n is
    // used.
    n = 5;
    EXPECT_EQ(Vexi::rayIntersectsCurve(ray2, &behind, n, hit, unused2), 0);
    EXPECT_EQ(n, 5);
}

TEST(VexiIntersections, ListsAndPolylines)
{
    // Corners alternate between y = -1 and y = 1, so each of the four segments crosses the x axis
    // halfway along: 0.5, 1.5, 2.5 and 3.5, in the order of the polyline.
    DrArray<DrGePoint3d> zigzag;
    for (int i = 0; i <= 4; ++i)
        zigzag.append({double(i), i % 2 ? 1.0 : -1.0, 0});
    DrGePolyline3d pline(zigzag);
    DrGeLineSeg3d axis(DrGePoint3d(-1, 0, 0), DrGePoint3d(5, 0, 0));
    DrArray<DrGePoint3d> points;
    EXPECT_EQ(intersectCurves(&pline, &axis, points), 1);
    ASSERT_EQ(points.length(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_PT3(points[i], i + 0.5, 0, 0, 1e-12);
    // A polyline against a polyline: every crossing of their segments.
    DrArray<DrGePoint3d> flat;
    flat.append({-1, 0.5, 0});
    flat.append({5, 0.5, 0});
    DrGePolyline3d other(flat);
    // Emptied before the call so that the length counts this call's points alone.
    points.removeAll();
    EXPECT_EQ(intersectCurves(&pline, &other, points), 1);
    EXPECT_EQ(points.length(), 4);
    DrGeCircArc3d circle(DrGePoint3d(), DrGeVector3d::kZAxis, 1);
    points.removeAll();
    EXPECT_EQ(intersectCurves(&circle, &axis, points), 1);
    EXPECT_EQ(points.length(), 2);
    DrGeEllipArc3d ellipse;
    EXPECT_EQ(intersectCurves(&ellipse, &axis, points), 0);
    // Skew lines in space meet nowhere.
    DrGeLine3d skew(DrGePoint3d(0, 0, 1), DrGeVector3d::kYAxis);
    points.removeAll();
    EXPECT_EQ(intersectCurves(&axis, &skew, points), 0);
    EXPECT_TRUE(points.isEmpty());
}

TEST(VexiIntersections, NumbersThatAreNotFiniteFindNothing)
{
    int n = 0;
    DrGePoint2d p1, p2;
    DrGeLine2d line(DrGePoint2d(kNaN, 0), DrGeVector2d(1, 0));
    DrGeCircArc2d circle(DrGePoint2d(0, 0), 1);
    EXPECT_EQ(lineIntersectsCurve(line, &circle, n, p1, p2), 0);
    // Squaring a coordinate of 1e300 overflows. Either answer is accepted here, but a reported
    // point must have finite coordinates.
    DrGeLine2d huge(DrGePoint2d(-1e300, 0.5), DrGeVector2d(1, 0));
    if (lineIntersectsCurve(huge, &circle, n, p1, p2)) {
        EXPECT_TRUE(std::isfinite(p1.x) && std::isfinite(p1.y));
    }
    // A segment of no length gives no direction to solve along.
    DrGeLineSeg2d zero(DrGePoint2d(1, 1), DrGePoint2d(1, 1));
    EXPECT_EQ(lineIntersectsCurve(zero, &circle, n, p1, p2), 0);
}

// --- conversions ---

TEST(VexiConversions, ArcsBetweenPlaneAndSpace)
{
    // An arc about -z runs clockwise seen from above: the same points in the plane.
    DrGeCircArc3d below(DrGePoint3d(1, 2, 0), -DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, 2, 0.5, 2);
    // The conversions hand back a new curve that the caller owns, so each result goes straight
    // into a unique_ptr.
    std::unique_ptr<DrGeCurve2d> flat(Vexi::get2dCurveFrom3d(&below));
    ASSERT_TRUE(flat && flat->isKindOf(DrGe::kCircArc2d));
    const auto& arc = static_cast<const DrGeCircArc2d&>(*flat);
    EXPECT_TRUE(arc.isClockWise());
    // The plane arc starts at angle 0, its reference vector having been turned to the start point.
    // The sweep 2 - 0.5 = 1.5 is kept, so parameter 0.5 + 1.5 f in space matches 1.5 f in the
    // plane.
    EXPECT_EQ(arc.startAng(), 0);
    EXPECT_NEAR(arc.endAng(), 1.5, 1e-12);
    for (double f : {0.0, 0.3, 1.0}) {
        const DrGePoint3d p = below.evalPoint(0.5 + 1.5 * f);
        EXPECT_PT2(arc.evalPoint(1.5 * f), p.x, p.y, 1e-12);
    }
    // And back: normal -z, the same points in space.
    std::unique_ptr<DrGeCurve3d> up(Vexi::get3dCurveFrom2d(flat.get()));
    ASSERT_TRUE(up && up->isKindOf(DrGe::kCircArc3d));
    const auto& arc3 = static_cast<const DrGeCircArc3d&>(*up);
    EXPECT_PT3(arc3.normal(), 0, 0, -1, 0);
    for (double f : {0.0, 0.6, 1.0}) {
        // Angles are counted from the new arc's own start, because its zero direction need not be
        // that of the arc it came from.
        const DrGePoint3d p = below.evalPoint(0.5 + 1.5 * f), q = arc3.evalPoint(arc3.startAng() + 1.5 * f);
        EXPECT_PT3(q, p.x, p.y, 0, 1e-12);
    }
    // A clockwise 2-D arc of no size keeps its direction; full circles stay full.
    DrGeCircArc2d point(DrGePoint2d(3, 3), 0, 1, 2, DrGeVector2d::kXAxis, true);
    std::unique_ptr<DrGeCurve3d> lifted(Vexi::get3dCurveFrom2d(&point));
    ASSERT_TRUE(lifted);
    EXPECT_EQ(static_cast<DrGeCircArc3d&>(*lifted).radius(), 0);
    EXPECT_PT3(static_cast<DrGeCircArc3d&>(*lifted).center(), 3, 3, 0, 0);
    DrGeCircArc2d whole(DrGePoint2d(1, 1), 4);
    std::unique_ptr<DrGeCurve3d> whole3(Vexi::get3dCurveFrom2d(&whole));
    EXPECT_TRUE(whole3->isClosed());
    const DrGeLineSeg3d segment(DrGePoint3d(1, 2, 3), DrGePoint3d(4, 5, 6));
    std::unique_ptr<DrGeCurve2d> seg(Vexi::get2dCurveFrom3d(&segment));
    ASSERT_TRUE(seg && seg->isKindOf(DrGe::kLineSeg2d));
    // Going to the plane simply drops z: (4, 5, 6) becomes (4, 5).
    EXPECT_PT2(static_cast<DrGeLineSeg2d&>(*seg).endPoint(), 4, 5, 0);
    DrGeEllipArc2d ellipse;
    EXPECT_EQ(Vexi::get3dCurveFrom2d(&ellipse), nullptr);
    EXPECT_EQ(Vexi::get3dCurveFrom2d(nullptr), nullptr);
}

TEST(VexiConversions, PiecesAndUnboundedCopies)
{
    DrGeCircArc3d arc(DrGePoint3d(0, 0, 0), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, 1, 0, kPi);
    // An arc is cut at angles and, below, a segment at fractions of its length: 0.25 and 0.5 of 4
    // give x = 1 and x = 2. Parameters that practically coincide give null instead of a piece of
    // no length, so the result needs a check before use.
    std::unique_ptr<DrGeCurve3d> piece(Vexi::getCurveBetweenParams(&arc, kPi / 4, kPi / 2));
    ASSERT_TRUE(piece);
    EXPECT_PT3(static_cast<DrGeCircArc3d&>(*piece).startPoint(), std::sqrt(0.5), std::sqrt(0.5), 0, 1e-12);
    EXPECT_PT3(static_cast<DrGeCircArc3d&>(*piece).endPoint(), 0, 1, 0, 1e-12);
    EXPECT_EQ(Vexi::getCurveBetweenParams(&arc, 1, 1 + 1e-12), nullptr);
    // A whole turn apart: no arc through one point thrice.
    DrGeCircArc3d circle(DrGePoint3d(), DrGeVector3d::kZAxis, 1);
    EXPECT_EQ(Vexi::getCurveBetweenParams(&circle, 0, 2 * kPi), nullptr);
    DrGeLineSeg2d segment(DrGePoint2d(0, 0), DrGePoint2d(4, 0));
    std::unique_ptr<DrGeCurve2d> part(Vexi::getCurveBetweenParams(&segment, 0.25, 0.5));
    EXPECT_PT2(static_cast<DrGeLineSeg2d&>(*part).startPoint(), 1, 0, 0);
    EXPECT_PT2(static_cast<DrGeLineSeg2d&>(*part).endPoint(), 2, 0, 0);
    DrGeCircArc2d small(DrGePoint2d(), 1, 0, 1);
    EXPECT_EQ(Vexi::getCurveBetweenParams(&small, 0, 0.0005), nullptr);  // points within 0.001
    std::unique_ptr<DrGeCurve2d> bit(Vexi::getCurveBetweenParams(&small, 0, 0.5));
    ASSERT_TRUE(bit);
    EXPECT_NEAR(static_cast<DrGeCircArc2d&>(*bit).radius(), 1, 1e-12);

    // The point (1, -50) is behind the ray's start, so finding it on the copy proves that the
    // bound is gone. The clockwise arc below likewise becomes a whole circle with its radius and
    // sense kept.
    DrGeRay2d ray(DrGePoint2d(1, 1), DrGeVector2d(0, 2));
    std::unique_ptr<DrGeCurve2d> line(Vexi::unboundCurveCopy(&ray));
    ASSERT_TRUE(line && line->isKindOf(DrGe::kLine2d));
    EXPECT_TRUE(line->isOn(DrGePoint2d(1, -50)));
    DrGeCircArc2d cw(DrGePoint2d(2, 0), 3, 0.5, 1, DrGeVector2d(0, 1), true);
    std::unique_ptr<DrGeCurve2d> full(Vexi::unboundCurveCopy(&cw));
    const auto& fullArc = static_cast<DrGeCircArc2d&>(*full);
    EXPECT_TRUE(fullArc.isClosed() && fullArc.isClockWise());
    EXPECT_EQ(fullArc.radius(), 3);
    // A line has no bounds to remove, and the answer is null rather than a plain copy.
    EXPECT_EQ(Vexi::unboundCurveCopy(line.get()), nullptr);
}

TEST(VexiConversions, GeometryAndDatabaseCurves)
{
    // An open arc whose reference vector is not its plane's x axis keeps its points.
    const DrGeVector3d normal = DrGeVector3d(1, -2, 3).normal();
    // The tilted normal and the reference vector turned by 0.7 make the two angle origins differ.
    // Copying 0.3 and 2.1 unchanged would then give a correct circle with the ends in the wrong
    // places, which is why points and not angles are compared.
    const DrGeCircArc3d arc(DrGePoint3d(1, 2, 3), normal, normal.perpVector().rotateBy(0.7, normal), 2, 0.3, 2.1);
    std::unique_ptr<DrDbCurve> db(Vexi::geCurveToDbCurve(&arc));
    auto* dbArc = dynamic_cast<DrDbArc*>(db.get());
    ASSERT_TRUE(dbArc);
    EXPECT_TRUE(dbArc->startPoint().isEqualTo(arc.startPoint(), DrGeTol(1e-9, 1e-9)));
    EXPECT_TRUE(dbArc->endPoint().isEqualTo(arc.endPoint(), DrGeTol(1e-9, 1e-9)));
    DrGeCircArc3d back;
    EXPECT_EQ(Vexi::dbArcToGeArc(*dbArc, back), eOk);
    EXPECT_TRUE(back.startPoint().isEqualTo(arc.startPoint(), DrGeTol(1e-9, 1e-9)));
    DrDbArc reused;
    EXPECT_EQ(Vexi::geArcToDbArc(arc, reused), eOk);
    EXPECT_TRUE(reused.endPoint().isEqualTo(arc.endPoint(), DrGeTol(1e-9, 1e-9)));
    std::unique_ptr<DrGeCurve3d> ge(Vexi::dbCurveToGeCurve(dbArc));
    // Evaluating at the database arc's own end angle checks that the converted curve is
    // parametrized by the same angles, beyond having the same shape.
    EXPECT_TRUE(ge->evalPoint(dbArc->endAngle()).isEqualTo(arc.endPoint(), DrGeTol(1e-9, 1e-9)));

    // A full elliptical arc: a closed ellipse from 0 to 2pi.
    const DrGeEllipArc3d ellipse(DrGePoint3d(1, 1, 0), DrGeVector3d::kYAxis, -DrGeVector3d::kXAxis, 3, 1, 1,
                                 1 + 2 * kPi);
    // The reset frees the arc that dbArc points to, so dbArc must not be used from here on.
    db.reset(Vexi::geCurveToDbCurve(&ellipse));
    auto* dbEllipse = dynamic_cast<DrDbEllipse*>(db.get());
    ASSERT_TRUE(dbEllipse);
    EXPECT_EQ(dbEllipse->startAngle(), 0);
    EXPECT_DOUBLE_EQ(dbEllipse->endAngle(), 2 * kPi);
    EXPECT_DOUBLE_EQ(dbEllipse->radiusRatio(), 1.0 / 3);
    // The major axis carries the radius as its length: the unit y axis times 3. The range from 1
    // to 1 + 2 pi has been moved to start at exactly 0, which is harmless for a closed ellipse.
    EXPECT_PT3(dbEllipse->majorAxis(), 0, 3, 0, 1e-12);
    ge.reset(Vexi::dbCurveToGeCurve(dbEllipse));
    EXPECT_TRUE(ge->isClosed());
    // The database keeps its minor radius below the major one: another way round is none.
    const DrGeEllipArc3d wide(DrGePoint3d(), DrGeVector3d::kXAxis, DrGeVector3d::kYAxis, 1, 2);
    EXPECT_EQ(Vexi::geCurveToDbCurve(&wide), nullptr);
    // A circle of radius 0 has no database counterpart here, although the conversion from plane to
    // space above accepts one.
    const DrGeCircArc3d dot(DrGePoint3d(), DrGeVector3d::kZAxis, 0);
    EXPECT_EQ(Vexi::geCurveToDbCurve(&dot), nullptr);

    DrGeCircArc3d whole(DrGePoint3d(1, 1, 1), DrGeVector3d::kZAxis, 5);
    db.reset(Vexi::geCurveToDbCurve(&whole));
    // A full turn becomes a circle entity, not an arc from 0 to 2 pi, so callers cannot assume the
    // result is a DrDbArc.
    ASSERT_TRUE(dynamic_cast<DrDbCircle*>(db.get()));
    EXPECT_EQ(static_cast<DrDbCircle*>(db.get())->radius(), 5);
    ge.reset(Vexi::dbCurveToGeCurve(db.get()));
    ASSERT_TRUE(ge && ge->isClosed());

    DrDbLine line(DrGePoint3d(1, 2, 3), DrGePoint3d(4, 5, 6));
    ge.reset(Vexi::dbCurveToGeCurve(&line));
    ASSERT_TRUE(ge && ge->isKindOf(DrGe::kLineSeg3d));
    EXPECT_PT3(static_cast<DrGeLineSeg3d&>(*ge).endPoint(), 4, 5, 6, 0);
    EXPECT_EQ(Vexi::dbCurveToGeCurve(nullptr), nullptr);
}

TEST(VexiConversions, SplinesByTheirData)
{
    // Control points only: the chord between the ends.
    const std::vector<DrGePoint3d> control = {{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {4, 0, 0}};
    DrDbSpline plain;
    ASSERT_EQ(plain.setNurbsData(3, false, false, false, control, {0, 0, 0, 0, 1, 1, 1, 1}, {}), 0);
    std::unique_ptr<DrGeCurve3d> ge(Vexi::dbCurveToGeCurve(&plain));
    ASSERT_TRUE(ge && ge->isKindOf(DrGe::kLineSeg3d));
    EXPECT_PT3(static_cast<DrGeLineSeg3d&>(*ge).startPoint(), 0, 0, 0, 1e-12);
    EXPECT_PT3(static_cast<DrGeLineSeg3d&>(*ge).endPoint(), 4, 0, 0, 1e-12);

    // Rational: the NURBS curve itself, point for point (a quarter circle of weights 1, 1/sqrt2, 1).
    DrDbSpline rational;
    ASSERT_EQ(rational.setNurbsData(2, true, false, false, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 1, 1, 1},
                                    {1, std::sqrt(0.5), 1}),
              0);
    ge.reset(Vexi::dbCurveToGeCurve(&rational));
    ASSERT_TRUE(ge && ge->isKindOf(DrGe::kNurbCurve3d));
    // A constant distance of 1 from the origin holds only if the weights are applied. At t = 0.5
    // the weighted x is (0.25 + 0.3536) / 0.8536 = 0.7071, and y is the same; without weights both
    // would be 0.75.
    for (double t : {0.1, 0.5, 0.8})
        EXPECT_NEAR(ge->evalPoint(t).distanceTo(DrGePoint3d()), 1, 1e-12);

    // Fit points with tangents: the clamped cubic through them.
    DrDbSpline fitted;
    ASSERT_EQ(fitted.setFitData({{0, 0, 0}, {1, 1, 0}, {3, 0, 0}}, 3, 0, DrGeVector3d(1, 0, 0),
                                DrGeVector3d(0, -1, 0)),
              0);
    ge.reset(Vexi::dbCurveToGeCurve(&fitted));
    ASSERT_TRUE(ge && ge->isKindOf(DrGe::kCubicSplineCurve3d));
    const auto& cubic = static_cast<DrGeCubicSplineCurve3d&>(*ge);
    EXPECT_EQ(cubic.numFitPoints(), 3);
    // Tangents are compared by direction alone, so the converted curve is free to scale them. The
    // last check takes the inner fit point, which a curve through just the ends would miss.
    DrGeVector3d s, e;
    EXPECT_TRUE(cubic.getEndDerivatives(s, e));
    EXPECT_TRUE(s.isCodirectionalTo(DrGeVector3d::kXAxis));
    EXPECT_TRUE(ge->isOn(DrGePoint3d(1, 1, 0)));
}

}  // namespace
