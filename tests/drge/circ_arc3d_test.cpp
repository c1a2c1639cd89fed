// Circular arcs of space against hand values: construction, evaluation, derivatives,
// sampling, intersections with lines and arcs, projected intersections; and the 2-D arc's
// sense as the curve utilities read it back.

#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kArc3dPi = std::numbers::pi;

void arc3dExpectNear(const DrGePoint3d& p, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void arc3dExpectNear(const DrGeVector3d& v, double x, double y, double z, double tol = 1e-12)
{
    arc3dExpectNear(DrGePoint3d(v.x, v.y, v.z), x, y, z, tol);
}

void arc3dExpectSame(const DrGeCircArc3d& a, const DrGeCircArc3d& b)
{
    EXPECT_TRUE(a.center() == b.center());
    EXPECT_TRUE(a.normal() == b.normal());
    EXPECT_TRUE(a.refVec() == b.refVec());
    EXPECT_EQ(a.radius(), b.radius());
    EXPECT_EQ(a.startAng(), b.startAng());
    EXPECT_EQ(a.endAng(), b.endAng());
}

TEST(CircArc3d, ThreePointsGiveCentreNormalAndSweep)
{
    // A half circle in the plane x = 2, turning counter-clockwise about +x.
    const DrGeCircArc3d arc(DrGePoint3d(2, 1, 0), DrGePoint3d(2, 0, 1), DrGePoint3d(2, -1, 0));
    arc3dExpectNear(arc.center(), 2, 0, 0);
    arc3dExpectNear(arc.normal(), 1, 0, 0);
    EXPECT_NEAR(arc.radius(), 1, 1e-15);
    EXPECT_EQ(arc.startAng(), 0);
    EXPECT_NEAR(arc.endAng(), kArc3dPi, 1e-15);
    arc3dExpectNear(arc.startPoint(), 2, 1, 0);
    arc3dExpectNear(arc.evalPoint(kArc3dPi / 2), 2, 0, 1);
    arc3dExpectNear(arc.endPoint(), 2, -1, 0);
    // The same points the other way round: the normal turns over.
    const DrGeCircArc3d back(DrGePoint3d(2, -1, 0), DrGePoint3d(2, 0, 1), DrGePoint3d(2, 1, 0));
    arc3dExpectNear(back.normal(), -1, 0, 0);
    EXPECT_TRUE(back.isOn(DrGePoint3d(2, 0, 1)));
    EXPECT_FALSE(back.isOn(DrGePoint3d(2, 0, -1)));
    // Three quarters of a turn: the long way round through the middle point.
    const DrGeCircArc3d longWay(DrGePoint3d(1, 0, 0), DrGePoint3d(-1, 0, 0), DrGePoint3d(0, -1, 0));
    EXPECT_NEAR(longWay.endAng() - longWay.startAng(), 1.5 * kArc3dPi, 1e-15);
    EXPECT_TRUE(longWay.isOn(DrGePoint3d(0, 1, 0)));
}

TEST(CircArc3d, RefusedInputLeavesTheArcAsItWas)
{
    const DrGeCircArc3d before(DrGePoint3d(1, 2, 3), DrGeVector3d(0, 1, 0), DrGeVector3d(1, 0, 0), 4, 0.5, 2);
    DrGeCircArc3d arc = before;
    arc.set(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 1), DrGePoint3d(2, 2, 2));  // collinear
    arc.set(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0), DrGePoint3d(0, 0, 0));  // start and end the same
    arc.set(DrGePoint3d(0, 0, 0), DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));  // repeated point
    arc.set(DrGePoint3d(0, 0, 0), DrGePoint3d(NAN, 0, 0), DrGePoint3d(1, 0, 0));
    arc.set(DrGePoint3d(), DrGeVector3d(), DrGeVector3d(1, 0, 0), 1, 0, 1);  // no normal
    arc.set(DrGePoint3d(), DrGeVector3d(0, 0, 1), DrGeVector3d(0, 0, 2), 1, 0, 1);  // reference along it
    arc.set(DrGePoint3d(), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), -1, 0, 1);
    arc.set(DrGePoint3d(), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), NAN, 0, 1);
    arc.set(DrGePoint3d(), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), 1, 0, INFINITY);
    arc.setRadius(-2).setCenter(DrGePoint3d(NAN, 0, 0)).setAxes(DrGeVector3d(), DrGeVector3d(1, 0, 0));
    arc3dExpectSame(arc, before);

    // A reference vector off the plane is taken into it; a radius of zero is a point.
    arc.set(DrGePoint3d(), DrGeVector3d(0, 0, 2), DrGeVector3d(3, 0, 5), 0, 0, kArc3dPi);
    arc3dExpectNear(arc.refVec(), 1, 0, 0);
    arc3dExpectNear(arc.normal(), 0, 0, 1);
    EXPECT_EQ(arc.radius(), 0);
    DrArray<DrGePoint3d> points;
    DrArray<double> params;
    arc.getSamplePoints(arc.startAng(), arc.endAng(), 0.1, points, params);
    ASSERT_EQ(points.length(), 2);
    arc3dExpectNear(points[1], 0, 0, 0);
    EXPECT_EQ(arc.paramOf(DrGePoint3d(1, 1, 0)), kArc3dPi / 4);
    // An end below the start goes round through 0.
    arc.set(DrGePoint3d(), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), 1, 1.5 * kArc3dPi, 0.5 * kArc3dPi);
    EXPECT_NEAR(arc.endAng() - arc.startAng(), kArc3dPi, 1e-15);
    EXPECT_TRUE(arc.isOn(DrGePoint3d(1, 0, 0)));
    EXPECT_FALSE(arc.isOn(DrGePoint3d(-1, 0, 0)));
}

TEST(CircArc3d, PointsParametersAndDerivatives)
{
    // Radius 2 about (1, 1, 1) in the plane of normal -z: it runs clockwise seen from +z.
    const DrGeCircArc3d arc(DrGePoint3d(1, 1, 1), DrGeVector3d(0, 0, -1), DrGeVector3d(1, 0, 0), 2, 0, kArc3dPi);
    arc3dExpectNear(arc.evalPoint(kArc3dPi / 2), 1, -1, 1);
    DrArray<DrGeVector3d> d;
    arc3dExpectNear(arc.evalPoint(kArc3dPi / 2, 4, d), 1, -1, 1);
    ASSERT_EQ(d.length(), 4);
    arc3dExpectNear(d[0], -2, 0, 0);
    arc3dExpectNear(d[1], 0, 2, 0);
    arc3dExpectNear(d[2], 2, 0, 0);
    arc3dExpectNear(d[3], 0, -2, 0);
    EXPECT_NEAR(arc.paramOf(DrGePoint3d(1, -1, 1)), kArc3dPi / 2, 1e-15);
    // Off the plane and off the circle: the parameter of the direction seen along the normal.
    EXPECT_NEAR(arc.paramOf(DrGePoint3d(5, -3, 7)), kArc3dPi / 4, 1e-15);
    arc3dExpectNear(arc.closestPointTo(DrGePoint3d(5, -3, 7)), 1 + std::sqrt(2.0), 1 - std::sqrt(2.0), 1);
    // Beyond the arc's ends the nearer end answers.
    arc3dExpectNear(arc.closestPointTo(DrGePoint3d(4, 2, 0)), 3, 1, 1);
    EXPECT_TRUE(arc.isOn(DrGePoint3d(-1, 1, 1)));
    EXPECT_FALSE(arc.isOn(DrGePoint3d(1, 3, 1)));
    EXPECT_FALSE(arc.isOn(DrGePoint3d(1, -1, 1.001)));
    DrGeInterval interval(1e-12);
    arc.getInterval(interval);
    EXPECT_EQ(interval.lowerBound(), 0);
    EXPECT_EQ(interval.upperBound(), kArc3dPi);
    EXPECT_EQ(interval.tolerance(), 1e-12);
    EXPECT_DOUBLE_EQ(arc.length(0, kArc3dPi), 2 * kArc3dPi);
    EXPECT_DOUBLE_EQ(arc.paramAtLength(0.5, 1), 1);
    EXPECT_DOUBLE_EQ(arc.paramAtLength(1, 1, false), 0.5);
    EXPECT_DOUBLE_EQ(arc.paramAtLength(0, 100), kArc3dPi);

    // Derivatives agree with central differences of the points.
    const DrGeCircArc3d tilted(DrGePoint3d(-1, 2, 0.5), DrGeVector3d(1, 2, 3), DrGeVector3d(0, 1, 0), 3, 0.2, 5);
    for (double t : {0.3, 1.7, 4.4}) {
        const double h = 1e-5;
        tilted.evalPoint(t, 2, d);
        const DrGeVector3d central = (tilted.evalPoint(t + h) - tilted.evalPoint(t - h)) / (2 * h);
        const DrGeVector3d second = (tilted.evalPoint(t + h).asVector() - tilted.evalPoint(t).asVector() * 2 +
                                     tilted.evalPoint(t - h).asVector()) /
                                    (h * h);
        EXPECT_LT((d[0] - central).length(), 1e-8);
        EXPECT_LT((d[1] - second).length(), 1e-4);
    }
}

TEST(CircArc3d, ClosedInsideAndKinds)
{
    const DrGeCircArc3d circle(DrGePoint3d(0, 0, 1), DrGeVector3d(0, 0, 1), 2);
    EXPECT_TRUE(circle.isClosed());
    EXPECT_TRUE(circle.isKindOf(DrGe::kCircArc3d));
    EXPECT_TRUE(circle.isKindOf(DrGe::kCurve3d));
    EXPECT_TRUE(circle.isKindOf(DrGe::kEntity3d));
    EXPECT_FALSE(circle.isKindOf(DrGe::kEllipArc3d));
    EXPECT_FALSE(circle.isKindOf(DrGe::kCircArc2d));
    EXPECT_TRUE(circle.isInside(DrGePoint3d(1, 1, 1)));
    EXPECT_FALSE(circle.isInside(DrGePoint3d(2, 0, 1)));  // on the circle
    EXPECT_FALSE(circle.isInside(DrGePoint3d(0, 0, 1.5)));  // off the plane
    const DrGeCircArc3d half(DrGePoint3d(), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), 1, 0, kArc3dPi);
    EXPECT_FALSE(half.isClosed());
    EXPECT_TRUE(half.isInside(DrGePoint3d(0, -0.5, 0)));  // the whole disc counts
    // Its unbounded copy is the whole circle of the same axes.
    std::unique_ptr<DrGeCurve3d> whole(half.unboundedCopy());
    ASSERT_TRUE(whole && whole->isKindOf(DrGe::kCircArc3d));
    EXPECT_TRUE(whole->isClosed());
    EXPECT_TRUE(whole->isOn(DrGePoint3d(0, -1, 0)));
    arc3dExpectNear(static_cast<DrGeCircArc3d*>(whole.get())->refVec(), 1, 0, 0);
}

TEST(CircArc3d, SamplesKeepWithinTheDeviation)
{
    // Radius 10, a quarter turn, 0.1 apart at most: chords of 2 acos(0.99) = 0.2828 rad at
    // most, so ceil(1.5708 / 0.2828) = 6 chords, 7 points.
    const DrGeCircArc3d arc(DrGePoint3d(1, 2, 3), DrGeVector3d(1, 1, 0), DrGeVector3d(0, 0, 1), 10, 0, kArc3dPi / 2);
    DrArray<DrGePoint3d> points;
    DrArray<double> params;
    arc.getSamplePoints(0, kArc3dPi / 2, 0.1, points, params);
    ASSERT_EQ(points.length(), 7);
    ASSERT_EQ(params.length(), 7);
    EXPECT_EQ(params[0], 0);
    EXPECT_EQ(params[6], kArc3dPi / 2);
    for (int i = 0; i + 1 < points.length(); ++i) {
        const double sagitta = 10 - ((points[i] + (points[i + 1] - points[i]) * 0.5) - arc.center()).length();
        EXPECT_LE(sagitta, 0.1);
        EXPECT_GT(sagitta, 0.06);  // not needlessly fine
        arc3dExpectNear(points[i], arc.evalPoint(params[i]).x, arc.evalPoint(params[i]).y, arc.evalPoint(params[i]).z);
    }
    // A deviation as large as the radius takes one chord; none that is not positive.
    arc.getSamplePoints(0, kArc3dPi / 2, 20, points, params);
    EXPECT_EQ(points.length(), 2);
    arc.getSamplePoints(0, kArc3dPi / 2, 0, points, params);
    EXPECT_EQ(points.length(), 0);
    arc.getSamplePoints(0, kArc3dPi / 2, NAN, points, params);
    EXPECT_EQ(points.length(), 0);
}

struct Arc3dLineCase {
    const char* what;
    DrGePoint3d from, to;
    int count;
    DrGePoint3d p1, p2;
};

TEST(CircArc3d, IntersectionsWithLines)
{
    // The unit circle about the origin in the xy plane; its upper half as an arc.
    const DrGeCircArc3d circle(DrGePoint3d(), DrGeVector3d(0, 0, 1), 1);
    const Arc3dLineCase cases[] = {
        {"across", {-5, 0, 0}, {5, 0, 0}, 2, {-1, 0, 0}, {1, 0, 0}},
        {"across, backwards", {5, 0, 0}, {-5, 0, 0}, 2, {1, 0, 0}, {-1, 0, 0}},
        {"tangent", {-5, 1, 0}, {5, 1, 0}, 1, {0, 1, 0}, {}},
        {"missing", {-5, 1.5, 0}, {5, 1.5, 0}, 0, {}, {}},
        {"above the plane", {-5, 0, 1}, {5, 0, 1}, 0, {}, {}},
        {"through the plane on the circle", {0, -1, -1}, {0, -1, 1}, 1, {0, -1, 0}, {}},
        {"through the plane inside", {0, 0, -1}, {0, 0, 1}, 0, {}, {}},
        {"ending inside", {-5, 0, 0}, {0, 0, 0}, 1, {-1, 0, 0}, {}},
    };
    for (const Arc3dLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        int n = -1;
        DrGePoint3d p1, p2;
        EXPECT_EQ(circle.intersectWith(DrGeLineSeg3d(c.from, c.to), n, p1, p2), c.count > 0);
        ASSERT_EQ(n, c.count);
        if (n > 0)
            arc3dExpectNear(p1, c.p1.x, c.p1.y, c.p1.z);
        if (n > 1)
            arc3dExpectNear(p2, c.p2.x, c.p2.y, c.p2.z);
    }
    // A ray through the centre meets the entry point first; from the centre only the exit.
    int n = 0;
    DrGePoint3d p1, p2;
    ASSERT_TRUE(circle.intersectWith(DrGeRay3d(DrGePoint3d(-5, 0, 0), DrGeVector3d(1, 0, 0)), n, p1, p2));
    EXPECT_EQ(n, 2);
    arc3dExpectNear(p1, -1, 0, 0);
    ASSERT_TRUE(circle.intersectWith(DrGeRay3d(DrGePoint3d(), DrGeVector3d(1, 0, 0)), n, p1, p2));
    EXPECT_EQ(n, 1);
    arc3dExpectNear(p1, 1, 0, 0);
    // The bounded arc keeps its own crossings.
    const DrGeCircArc3d upper(DrGePoint3d(), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), 1, 0, kArc3dPi);
    EXPECT_FALSE(upper.intersectWith(DrGeLine3d(DrGePoint3d(0, -0.5, 0), DrGeVector3d(1, 0, 0)), n, p1, p2));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(upper.intersectWith(DrGeLineSeg3d(DrGePoint3d(1, 1, 1), DrGePoint3d(1, 1, 1)), n, p1, p2));
}

TEST(CircArc3d, IntersectionsWithArcs)
{
    const DrGeCircArc3d a(DrGePoint3d(), DrGeVector3d(0, 0, 1), 5);
    int n = -1;
    DrGePoint3d p1, p2;
    // Coplanar: two crossings counter-clockwise about the first centre, a tangent, none.
    ASSERT_TRUE(a.intersectWith(DrGeCircArc3d(DrGePoint3d(8, 0, 0), DrGeVector3d(0, 0, -1), 5), n, p1, p2));
    ASSERT_EQ(n, 2);
    arc3dExpectNear(p1, 4, -3, 0);
    arc3dExpectNear(p2, 4, 3, 0);
    ASSERT_TRUE(a.intersectWith(DrGeCircArc3d(DrGePoint3d(8, 0, 0), DrGeVector3d(0, 0, 1), 3), n, p1, p2));
    ASSERT_EQ(n, 1);
    arc3dExpectNear(p1, 5, 0, 0);
    // The same circle, a concentric one, one far away, one in a parallel plane: nowhere.
    for (const DrGeCircArc3d& other : {DrGeCircArc3d(DrGePoint3d(), DrGeVector3d(0, 0, 1), 5),
                                       DrGeCircArc3d(DrGePoint3d(), DrGeVector3d(0, 0, -1), 5),
                                       DrGeCircArc3d(DrGePoint3d(), DrGeVector3d(0, 0, 1), 2),
                                       DrGeCircArc3d(DrGePoint3d(20, 0, 0), DrGeVector3d(0, 0, 1), 5),
                                       DrGeCircArc3d(DrGePoint3d(1, 0, 1), DrGeVector3d(0, 0, 1), 5)}) {
        EXPECT_FALSE(a.intersectWith(other, n, p1, p2));
        EXPECT_EQ(n, 0);
    }
    // Across planes: the upright circle about (0, 0, 4) of radius 5 (in the xz plane) has
    // (-3, 0, 0) and (3, 0, 0) in the xy plane, so the flat circle of radius 3 meets it
    // twice, in the direction (0, 0, 1) x (0, 1, 0) = -x, and that of radius 5 never.
    const DrGeCircArc3d upright(DrGePoint3d(0, 0, 4), DrGeVector3d(0, 1, 0), 5);
    const DrGeCircArc3d three(DrGePoint3d(), DrGeVector3d(0, 0, 1), 3);
    ASSERT_TRUE(three.intersectWith(upright, n, p1, p2));
    ASSERT_EQ(n, 2);
    arc3dExpectNear(p1, 3, 0, 0);
    arc3dExpectNear(p2, -3, 0, 0);
    EXPECT_FALSE(a.intersectWith(upright, n, p1, p2));
    // The upright circle of radius 4 about (0, 0, 4) meets the xy plane only at the origin,
    // where the flat circle about (2, 0, 0) passes.
    const DrGeCircArc3d touching(DrGePoint3d(0, 0, 4), DrGeVector3d(0, 1, 0), 4);
    const DrGeCircArc3d throughOrigin(DrGePoint3d(2, 0, 0), DrGeVector3d(0, 0, 1), 2);
    ASSERT_TRUE(throughOrigin.intersectWith(touching, n, p1, p2));
    EXPECT_EQ(n, 1);
    arc3dExpectNear(p1, 0, 0, 0, 1e-9);
}

// The unclipped image outline of the raster intersection cases: (0,0), (0,5), (10,5),
// (10,0) at z = 0, edges walked in that order.
TEST(CircArc3d, ImageOutlineCasesOfTheRasterEntity)
{
    const DrGePoint3d outline[] = {{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}, {0, 0, 0}};
    auto crossings = [&](const DrGeCircArc3d& arc, bool projected) {
        DrArray<DrGePoint3d> found;
        for (int i = 0; i < 4; ++i) {
            const DrGeLineSeg3d edge(outline[i], outline[i + 1]);
            int n = 0;
            DrGePoint3d a1, a2, l1, l2;
            const bool hit = projected ? arc.projIntersectWith(edge, DrGeVector3d(0, 0, 1), n, a1, a2, l1, l2)
                                       : arc.intersectWith(edge, n, a1, a2);
            if (hit)
                found.append(a1);
            if (hit && n == 2)
                found.append(a2);
        }
        return found;
    };
    for (bool projected : {false, true}) {
        SCOPED_TRACE(projected ? "projected" : "plain");
        EXPECT_TRUE(crossings(DrGeCircArc3d(DrGePoint3d(5, 2.5, 0), DrGeVector3d(0, 0, 1), 1), projected).isEmpty());
        const DrArray<DrGePoint3d> found =
            crossings(DrGeCircArc3d(DrGePoint3d(5, 2.5, 0), DrGeVector3d(0, 0, 1), 3), projected);
        ASSERT_EQ(found.length(), 4);
        const double dx = std::sqrt(9 - 6.25);
        arc3dExpectNear(found[0], 5 - dx, 5, 0);
        arc3dExpectNear(found[1], 5 + dx, 5, 0);
        arc3dExpectNear(found[2], 5 + dx, 0, 0);
        arc3dExpectNear(found[3], 5 - dx, 0, 0);
        // An arc that would cross the top edge only on its missing lower half: nothing,
        // while its unbounded copy crosses.
        const DrGeCircArc3d lower(DrGePoint3d(5, 7, 0), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), 3, kArc3dPi / 4,
                                  3 * kArc3dPi / 4);
        EXPECT_TRUE(crossings(lower, projected).isEmpty());
        std::unique_ptr<DrGeCurve3d> whole(lower.unboundedCopy());
        EXPECT_EQ(crossings(*static_cast<DrGeCircArc3d*>(whole.get()), projected).length(), 2);
    }
}

TEST(CircArc3d, ProjectedIntersections)
{
    const DrGeCircArc3d circle(DrGePoint3d(), DrGeVector3d(0, 0, 1), 1);
    int n = -1;
    DrGePoint3d a1, a2, l1, l2;
    // A line 5 above the plane, seen straight down and seen slanted along (1, 0, 1).
    const DrGeLineSeg3d above(DrGePoint3d(-10, 0, 5), DrGePoint3d(10, 0, 5));
    ASSERT_TRUE(circle.projIntersectWith(above, DrGeVector3d(0, 0, -3), n, a1, a2, l1, l2));
    ASSERT_EQ(n, 2);
    arc3dExpectNear(a1, -1, 0, 0);
    arc3dExpectNear(a2, 1, 0, 0);
    arc3dExpectNear(l1, -1, 0, 5);
    arc3dExpectNear(l2, 1, 0, 5);
    ASSERT_TRUE(circle.projIntersectWith(above, DrGeVector3d(1, 0, 1), n, a1, a2, l1, l2));
    ASSERT_EQ(n, 2);
    arc3dExpectNear(a1, -1, 0, 0);
    arc3dExpectNear(a2, 1, 0, 0);
    arc3dExpectNear(l1, 4, 0, 5);
    arc3dExpectNear(l2, 6, 0, 5);
    // A skew line passing above: seen from above it crosses; plainly it misses.
    const DrGeLine3d skew(DrGePoint3d(0, 0.5, 2), DrGeVector3d(1, 0, 0.25));
    EXPECT_FALSE(circle.intersectWith(skew, n, a1, a2));
    ASSERT_TRUE(circle.projIntersectWith(skew, DrGeVector3d(0, 0, 1), n, a1, a2, l1, l2));
    ASSERT_EQ(n, 2);
    const double x = std::sqrt(0.75);
    arc3dExpectNear(a1, -x, 0.5, 0);
    arc3dExpectNear(l1, -x, 0.5, 2 - x / 4);
    // The segment's own ends count: a short one reaches only the second crossing.
    const DrGeLineSeg3d shortOne(DrGePoint3d(0, 0, 5), DrGePoint3d(3, 0, 5));
    ASSERT_TRUE(circle.projIntersectWith(shortOne, DrGeVector3d(0, 0, 1), n, a1, a2, l1, l2));
    ASSERT_EQ(n, 1);
    arc3dExpectNear(a1, 1, 0, 0);
    // Seen edge-on, along the line, or along nothing: no answer.
    EXPECT_FALSE(circle.projIntersectWith(above, DrGeVector3d(0, 1, 0), n, a1, a2, l1, l2));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(circle.projIntersectWith(above, DrGeVector3d(1, 0, 0), n, a1, a2, l1, l2));
    EXPECT_FALSE(circle.projIntersectWith(above, DrGeVector3d(), n, a1, a2, l1, l2));
}

TEST(CircArc3d, TransformsMoveEveryPoint)
{
    const DrGeCircArc3d arc(DrGePoint3d(1, 2, 3), DrGeVector3d(1, 1, 1), DrGeVector3d(1, -1, 0), 2, 0.5, 4);
    DrGeMatrix3d mirror;
    mirror.setToMirroring(DrGePlane(DrGePoint3d(0, 0, 1), DrGeVector3d(0, 1, 1)));
    const DrGeMatrix3d maps[] = {
        DrGeMatrix3d::rotation(0.7, DrGeVector3d(1, 2, 0), DrGePoint3d(4, 0, 0)) * DrGeMatrix3d::scaling(2.5),
        mirror * DrGeMatrix3d::translation(DrGeVector3d(3, -1, 2)),
    };
    for (const DrGeMatrix3d& m : maps) {
        DrGeCircArc3d moved = arc;
        moved.transformBy(m);
        for (double t : {0.5, 1.0, 2.5, 4.0}) {
            DrGePoint3d expected = arc.evalPoint(t);
            expected.transformBy(m);
            const DrGePoint3d got = moved.evalPoint(t);
            arc3dExpectNear(got, expected.x, expected.y, expected.z, 1e-12);
        }
    }
    // A flattening map leaves it.
    DrGeMatrix3d flat;
    flat.entry[2][2] = 0;
    flat.entry[0][0] = 0;
    DrGeCircArc3d kept = arc;
    kept.transformBy(flat);
    arc3dExpectSame(kept, arc);
}

TEST(CircArc2d, AnglesReadBackIntoTheSameArc)
{
    // What a caller reads off an arc sets the same arc again, in either sense.
    for (bool clockwise : {false, true}) {
        const DrGeCircArc2d arc(DrGePoint2d(1, 2), 3, 0.5, 2, DrGeVector2d(0, 1), clockwise);
        const DrGeCircArc2d again(arc.center(), arc.radius(), arc.startAng(), arc.endAng(), arc.refVec(),
                                  arc.isClockWise());
        EXPECT_TRUE(again.startPoint() == arc.startPoint());
        EXPECT_TRUE(again.endPoint() == arc.endPoint());
        EXPECT_TRUE(again.evalPoint(1) == arc.evalPoint(1));
        DrGeInterval interval;
        arc.getInterval(interval);
        EXPECT_EQ(interval.lowerBound(), 0.5);
        EXPECT_EQ(interval.upperBound(), 2);
        // Parameters grow from the start point to the end point.
        EXPECT_NEAR(arc.paramOf(arc.startPoint()), 0.5, 1e-15);
        EXPECT_NEAR(arc.paramOf(arc.endPoint()), 2, 1e-15);
        // Its unbounded copy keeps the sense.
        std::unique_ptr<DrGeCurve2d> whole(arc.unboundedCopy());
        const auto* circle = static_cast<const DrGeCircArc2d*>(whole.get());
        EXPECT_TRUE(circle->isClosed());
        EXPECT_EQ(circle->isClockWise(), clockwise);
        EXPECT_TRUE(circle->evalPoint(1) == arc.evalPoint(1));
    }
    // Clockwise from (0, 1) about the origin: a quarter turn ends at (1, 0).
    const DrGeCircArc2d cw(DrGePoint2d(), 1, 0, kArc3dPi / 2, DrGeVector2d(0, 1), true);
    EXPECT_NEAR(cw.endPoint().x, 1, 1e-15);
    EXPECT_NEAR(cw.endPoint().y, 0, 1e-15);
    DrArray<DrGeVector2d> d;
    cw.evalPoint(0, 1, d);
    EXPECT_NEAR(d[0].x, 1, 1e-15);  // heading towards +x
    EXPECT_NEAR(d[0].y, 0, 1e-15);
}

TEST(LinearEnt, IntervalsUnboundedCopiesAndLengths)
{
    DrGeInterval interval;
    const DrGeLineSeg3d segment(DrGePoint3d(1, 0, 0), DrGePoint3d(4, 4, 0));
    segment.getInterval(interval);
    EXPECT_TRUE(interval.isBounded());
    EXPECT_EQ(interval.length(), 1);
    DrGeRay3d(DrGePoint3d(), DrGeVector3d(1, 0, 0)).getInterval(interval);
    EXPECT_TRUE(interval.isBoundedBelow());
    EXPECT_FALSE(interval.isBoundedAbove());
    DrGeLine3d(DrGePoint3d(), DrGeVector3d(1, 0, 0)).getInterval(interval);
    EXPECT_TRUE(interval.isUnBounded());
    EXPECT_FALSE(segment.isClosed());

    const DrGeRay3d ray(DrGePoint3d(1, 0, 0), DrGeVector3d(3, 4, 0));
    for (const DrGeLinearEnt3d* e :
         {static_cast<const DrGeLinearEnt3d*>(&segment), static_cast<const DrGeLinearEnt3d*>(&ray)}) {
        std::unique_ptr<DrGeCurve3d> line(e->unboundedCopy());
        ASSERT_TRUE(line && line->type() == DrGe::kLine3d);
        EXPECT_TRUE(line->isOn(DrGePoint3d(-2, -4, 0)));
    }
    EXPECT_EQ(segment.length(0, 1), 5);
    EXPECT_EQ(segment.paramAtLength(0, 2.5), 0.5);
    EXPECT_EQ(segment.paramAtLength(0, 50), 1);
    EXPECT_EQ(DrGeLine3d(DrGePoint3d(), DrGeVector3d(0, 2, 0)).paramAtLength(1, 4, false), -1);
    DrArray<DrGeVector3d> d;
    segment.evalPoint(0.3, 2, d);
    EXPECT_TRUE(d[0] == DrGeVector3d(3, 4, 0));
    EXPECT_TRUE(d[1] == DrGeVector3d());
}

TEST(Plane, ThroughCollinearPointsContainsNothing)
{
    const DrGePlane plane(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 1), DrGePoint3d(3, 3, 3));
    EXPECT_TRUE(plane.normal().isZeroLength());
    EXPECT_FALSE(plane.isOn(DrGePoint3d(0, 0, 0)));
    EXPECT_FALSE(plane.isOn(DrGePoint3d(2, 2, 2)));
}

}  // namespace
