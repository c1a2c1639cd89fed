// Elliptical arcs of the plane and of space against hand values: construction, points,
// parameters, derivatives, closest points, sampling, line intersections and transforms.

#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kEllipPi = std::numbers::pi;

// Compares each coordinate on its own, so a failure shows which one is off. Vectors are checked by
// adding them to the origin. Tangent and iterated results are given a wider tolerance by their
// callers.
void ellipExpectNear(const DrGePoint3d& p, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void ellipExpectNear(const DrGePoint2d& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Centre (1, 2, 3), major axis x with radius 4, minor axis z with radius 2: the normal is
// x cross z = -y.
DrGeEllipArc3d ellipStanding(double start = 0, double end = 2 * kEllipPi)
{
    // The axis vectors have lengths 2 and 5 on purpose: only their directions may count, with the
    // sizes taken from the radii 4 and 2.
    return DrGeEllipArc3d(DrGePoint3d(1, 2, 3), DrGeVector3d(2, 0, 0), DrGeVector3d(0, 0, 5), 4, 2, start, end);
}

TEST(EllipArc3d, AxesRadiiAnglesAndPoints)
{
    const DrGeEllipArc3d e = ellipStanding();
    EXPECT_TRUE(e.majorAxis() == DrGeVector3d(1, 0, 0));
    EXPECT_TRUE(e.minorAxis() == DrGeVector3d(0, 0, 1));
    EXPECT_TRUE(e.normal() == DrGeVector3d(0, -1, 0));
    EXPECT_EQ(e.majorRadius(), 4);
    EXPECT_EQ(e.minorRadius(), 2);
    EXPECT_TRUE(e.isClosed());
    EXPECT_FALSE(e.isCircular());
    ellipExpectNear(e.evalPoint(0), 5, 2, 3);
    ellipExpectNear(e.evalPoint(kEllipPi / 2), 1, 2, 5);
    ellipExpectNear(e.evalPoint(kEllipPi), -3, 2, 3);
    DrArray<DrGeVector3d> d;
    ellipExpectNear(e.evalPoint(0, 3, d), 5, 2, 3);
    ASSERT_EQ(d.length(), 3);
    // The derivatives are those of (4 cos t, 0, 2 sin t). At t = 0 they are (0, 0, 2), (-4, 0, 0)
    // and (0, 0, -2).
    ellipExpectNear(DrGePoint3d() + d[0], 0, 0, 2);
    ellipExpectNear(DrGePoint3d() + d[1], -4, 0, 0);
    ellipExpectNear(DrGePoint3d() + d[2], 0, 0, -2);
    // Parameters are eccentric angles: the point at t = pi/3 is (1 + 4 cos, 2, 3 + 2 sin).
    const DrGePoint3d p(1 + 2, 2, 3 + std::sqrt(3.0));
    // Each offset is divided by its own radius before the angle is taken: 2 / 4 = 0.5 and sqrt(3)
    // / 2 are the cosine and sine of pi/3. The plain polar angle of the point would be smaller.
    EXPECT_NEAR(e.paramOf(p), kEllipPi / 3, 1e-15);
    EXPECT_TRUE(e.isOn(p));
    // Lies 0.001 off the plane of the ellipse, so being right within the plane is not enough.
    EXPECT_FALSE(e.isOn(DrGePoint3d(1 + 2, 2.001, 3 + std::sqrt(3.0))));

    const DrGeEllipArc3d arc = ellipStanding(kEllipPi / 2, kEllipPi);
    EXPECT_FALSE(arc.isClosed());
    ellipExpectNear(arc.startPoint(), 1, 2, 5);
    ellipExpectNear(arc.endPoint(), -3, 2, 3);
    // Moving p by -4 along x mirrors it about the centre at x = 1, from 3 to -1. The cosine
    // changes from 1/2 to -1/2, which gives 2pi/3.
    EXPECT_TRUE(arc.isOn(p + DrGeVector3d(-4, 0, 0)));  // t = 2pi/3 lies on it
    EXPECT_FALSE(arc.isOn(p));  // t = pi/3 does not
    DrGeInterval interval;
    arc.getInterval(interval);
    EXPECT_EQ(interval.lowerBound(), kEllipPi / 2);
    EXPECT_EQ(interval.upperBound(), kEllipPi);
    // An end below the start goes round through 0.
    const DrGeEllipArc3d through0 = ellipStanding(1.5 * kEllipPi, 0.5 * kEllipPi);
    // The sweep must be positive: going from 1.5 pi to 0.5 pi means going on to 2.5 pi, a sweep of
    // pi. The point checked next is at angle 0, in the middle of it.
    EXPECT_NEAR(through0.endAng() - through0.startAng(), kEllipPi, 1e-15);
    EXPECT_TRUE(through0.isOn(DrGePoint3d(5, 2, 3)));
}

TEST(EllipArc3d, RefusedInputLeavesTheArcAsItWas)
{
    // Neither the angles nor the centre match those passed in the cases, so a partly applied set()
    // would show.
    const DrGeEllipArc3d before = ellipStanding(0.5, 2);
    struct Case {
        const char* what;
        DrGeVector3d major, minor;
        double a, b, t0, t1;
    } cases[] = {
        {"zero major radius", {1, 0, 0}, {0, 1, 0}, 0, 1, 0, 1},
        {"negative minor radius", {1, 0, 0}, {0, 1, 0}, 1, -1, 0, 1},
        {"zero major axis", {0, 0, 0}, {0, 1, 0}, 1, 1, 0, 1},
        {"zero minor axis", {1, 0, 0}, {0, 0, 0}, 1, 1, 0, 1},
        {"axes not perpendicular", {1, 0, 0}, {1, 1, 0}, 1, 1, 0, 1},
        {"parallel axes", {1, 0, 0}, {-2, 0, 0}, 1, 1, 0, 1},
        {"radius not a number", {1, 0, 0}, {0, 1, 0}, NAN, 1, 0, 1},
        {"axis not a number", {NAN, 0, 0}, {0, 1, 0}, 1, 1, 0, 1},
        {"angle infinite", {1, 0, 0}, {0, 1, 0}, 1, 1, 0, INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one failure from spoiling the next.
        DrGeEllipArc3d e = before;
        e.set(DrGePoint3d(), c.major, c.minor, c.a, c.b, c.t0, c.t1);
        EXPECT_TRUE(e.center() == before.center());
        EXPECT_TRUE(e.majorAxis() == before.majorAxis());
        EXPECT_TRUE(e.minorAxis() == before.minorAxis());
        EXPECT_EQ(e.majorRadius(), before.majorRadius());
        EXPECT_EQ(e.minorRadius(), before.minorRadius());
        EXPECT_EQ(e.startAng(), before.startAng());
        EXPECT_EQ(e.endAng(), before.endAng());
    }
    // A circle of radius zero makes no ellipse either.
    DrGeEllipArc3d e = before;
    // The refusal has to hold for the overload taking a circle as well, and not only for separate
    // axes and radii.
    e.set(DrGeCircArc3d(DrGePoint3d(), DrGeVector3d(0, 0, 1), 0));
    EXPECT_EQ(e.majorRadius(), before.majorRadius());
}

TEST(EllipArc3d, MadeFromACircularArc)
{
    // The normal points down z and the reference direction is y, so the minor axis must be x and
    // the arc runs clockwise seen from above. An ellipse that assumed an upward normal would miss
    // the points below.
    const DrGeCircArc3d circle(DrGePoint3d(1, 1, 0), DrGeVector3d(0, 0, -1), DrGeVector3d(0, 1, 0), 2, 0.25, 1.75);
    const DrGeEllipArc3d e(circle);
    EXPECT_TRUE(e.isCircular());
    EXPECT_TRUE(e.normal() == circle.normal());
    for (double t : {0.25, 1.0, 1.75})
        EXPECT_TRUE(e.evalPoint(t).isEqualTo(circle.evalPoint(t), DrGeTol(1e-14, 1e-14)));
}

TEST(EllipArc3d, ClosestPointsMeetTheCurveSquarely)
{
    const DrGeEllipArc3d e = ellipStanding();
    // The points lie outside the ellipse and off its plane, far above the plane, in the plane
    // outside, and in the plane close to the centre, where much of the curve is almost equally
    // far.
    for (const DrGePoint3d& p :
         {DrGePoint3d(9, 0, 4), DrGePoint3d(1.5, 7, 3.2), DrGePoint3d(-2, 2, -1), DrGePoint3d(1, 2, 3.1)}) {
        const DrGePoint3d q = e.closestPointTo(p);
        EXPECT_TRUE(e.isOn(q));
        // The offset is normal to the curve, and no point of a fine sampling is nearer.
        DrArray<DrGeVector3d> d;
        e.evalPoint(e.paramOf(q), 1, d);
        // With the tangent made unit length, the product is the part of the offset along the
        // curve, a distance that must vanish at the closest point.
        EXPECT_NEAR((p - q).dotProduct(d[0].normal()), 0, 1e-9);
        double nearest = 1e300;
        for (int i = 0; i < 20000; ++i)
            nearest = std::min(nearest, e.evalPoint(2 * kEllipPi * i / 20000).distanceTo(p));
        // The squareness above also holds at a local minimum or a maximum. This bound against the
        // whole curve rules those out.
        EXPECT_LE(q.distanceTo(p), nearest + 1e-12);
        // The samples seldom hit the foot itself, so their best distance may be slightly too
        // large, and the margin allows for that.
        EXPECT_GT(q.distanceTo(p), nearest - 1e-5);
    }
    // An arc answers with its nearer end when the foot falls on its missing part.
    const DrGeEllipArc3d quarter = ellipStanding(0, kEllipPi / 2);
    // The foot would be on the left side, outside the quarter. The ends are (5, 2, 3), about 15
    // away, and (1, 2, 5), about 11.3 away, so the second is the answer.
    ellipExpectNear(quarter.closestPointTo(DrGePoint3d(-10, 2, 2.5)), 1, 2, 5);
}

TEST(EllipArc3d, SamplesKeepWithinTheDeviation)
{
    const DrGeEllipArc3d e = ellipStanding(0.3, 5.5);
    for (double eps : {0.5, 0.01, 1e-4}) {
        DrArray<DrGePoint3d> points;
        DrArray<double> params;
        e.getSamplePoints(0.3, 5.5, eps, points, params);
        ASSERT_GE(points.length(), 2);
        ASSERT_EQ(points.length(), params.length());
        // The ends must be the given parameters exactly, not values reached by adding steps.
        EXPECT_EQ(params.first(), 0.3);
        EXPECT_EQ(params.last(), 5.5);
        double worst = 0;
        for (int i = 0; i + 1 < points.length(); ++i) {
            // Strictly rising parameters mean no repeated samples, and every chord below covers a
            // real piece of the curve.
            ASSERT_LT(params[i], params[i + 1]);
            // The deviation is measured at 15 places inside each chord's parameter range, as the
            // distance from the curve to the segment.
            const DrGeLineSeg3d chord(points[i], points[i + 1]);
            for (int k = 1; k < 16; ++k)
                worst =
                    std::max(worst, chord.closestPointTo(e.evalPoint(params[i] + (params[i + 1] - params[i]) * k / 16))
                                        .distanceTo(e.evalPoint(params[i] + (params[i + 1] - params[i]) * k / 16)));
        }
        EXPECT_LE(worst, eps);
        EXPECT_GT(worst, eps / 8);  // not needlessly fine
    }
    // Reversed ranges come back reversed.
    DrArray<DrGePoint3d> points;
    DrArray<double> params;
    e.getSamplePoints(5.5, 0.3, 0.1, points, params);
    EXPECT_EQ(params.first(), 5.5);
    EXPECT_EQ(params.last(), 0.3);
}

// The value of count tells how many of p1 and p2 are meant; the others are left empty and are not
// compared.
struct EllipLineCase {
    const char* what;
    DrGePoint3d from, to;
    int count;
    DrGePoint3d p1, p2;
};

TEST(EllipArc3d, IntersectionsWithLines)
{
    // In the plane y = 2: x = 1 + 4 cos t, z = 3 + 2 sin t.
    const DrGeEllipArc3d e = ellipStanding();
    // At z = 4 the sine is 1/2, so the cosine is plus or minus sqrt(0.75) and the line meets the
    // ellipse at 1 - x and 1 + x.
    const double x = 4 * std::sqrt(0.75);
    const EllipLineCase cases[] = {
        {"across at z = 4", {-10, 2, 4}, {10, 2, 4}, 2, {1 - x, 2, 4}, {1 + x, 2, 4}},
        {"tangent at the top", {-10, 2, 5}, {10, 2, 5}, 1, {1, 2, 5}, {}},
        {"above", {-10, 2, 5.5}, {10, 2, 5.5}, 0, {}, {}},
        {"through the plane on the ellipse", {5, -1, 3}, {5, 8, 3}, 1, {5, 2, 3}, {}},
        {"through the plane inside", {1, -1, 3}, {1, 8, 3}, 0, {}, {}},
        {"parallel to the plane", {-10, 3, 4}, {10, 3, 4}, 0, {}, {}},
        {"stopping short", {-10, 2, 4}, {0, 2, 4}, 1, {1 - x, 2, 4}, {}},
    };
    for (const EllipLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value no case expects, so even a miss must write the count.
        int n = -1;
        DrGePoint3d p1, p2;
        EXPECT_EQ(e.intersectWith(DrGeLineSeg3d(c.from, c.to), n, p1, p2), c.count > 0);
        ASSERT_EQ(n, c.count);
        // With two crossings the expected order follows the line's direction, the smaller x first.
        if (n > 0)
            ellipExpectNear(p1, c.p1.x, c.p1.y, c.p1.z, 1e-9);
        if (n > 1)
            ellipExpectNear(p2, c.p2.x, c.p2.y, c.p2.z, 1e-9);
    }
    // The upper half (t in [0, pi]) keeps only crossings with z >= 3.
    const DrGeEllipArc3d upper = ellipStanding(0, kEllipPi);
    int n = 0;
    DrGePoint3d p1, p2;
    // This line meets the full ellipse twice, but both points have z = 2 and lie on the lower
    // half, so the result is false.
    EXPECT_FALSE(upper.intersectWith(DrGeLine3d(DrGePoint3d(0, 2, 2), DrGeVector3d(1, 0, 0)), n, p1, p2));
    // The vertical line meets the full ellipse at z = 1 and z = 5. Only the second is on the arc,
    // and it has to be returned in p1.
    ASSERT_TRUE(upper.intersectWith(DrGeLine3d(DrGePoint3d(1, 2, 0), DrGeVector3d(0, 0, 1)), n, p1, p2));
    EXPECT_EQ(n, 1);
    ellipExpectNear(p1, 1, 2, 5);
}

TEST(EllipArc3d, AffineMapsGiveTheImageEllipse)
{
    // The axes are perpendicular, as -1 + 1 + 0 = 0, but not of unit length.
    const DrGeEllipArc3d e(DrGePoint3d(1, -1, 2), DrGeVector3d(1, 1, 0), DrGeVector3d(-1, 1, 1), 3, 1.5, 0.4, 4);
    DrGeMatrix3d shear;
    shear.entry[0][1] = 0.8;
    shear.entry[2][0] = -0.3;
    shear.entry[1][1] = 2;
    // The first map changes angles and lengths unevenly, while the second keeps the shape and only
    // turns and shrinks it.
    const DrGeMatrix3d maps[] = {shear * DrGeMatrix3d::translation(DrGeVector3d(2, 0, 1)),
                                 DrGeMatrix3d::rotation(1.1, DrGeVector3d(0, 1, 1)) * DrGeMatrix3d::scaling(0.5)};
    for (const DrGeMatrix3d& m : maps) {
        DrGeEllipArc3d moved = e;
        moved.transformBy(m);
        // A shear does not keep the old axes at right angles, so new ones have to be found and the
        // parameters shift with them. That is why the images are tested with isOn() and not by
        // evaluating at the same t.
        EXPECT_TRUE(moved.majorAxis().isPerpendicularTo(moved.minorAxis()));
        for (double t : {0.4, 1.3, 2.8, 4.0}) {
            DrGePoint3d image = e.evalPoint(t);
            image.transformBy(m);
            EXPECT_TRUE(moved.isOn(image, DrGeTol(1e-9, 1e-9))) << t;
        }
        DrGePoint3d start = e.startPoint(), end = e.endPoint();
        start.transformBy(m);
        end.transformBy(m);
        EXPECT_TRUE(moved.startPoint().isEqualTo(start, DrGeTol(1e-12, 1e-12)));
        EXPECT_TRUE(moved.endPoint().isEqualTo(end, DrGeTol(1e-12, 1e-12)));
        // The shift is the same for both ends, so the sweep is unchanged.
        EXPECT_NEAR(moved.endAng() - moved.startAng(), e.endAng() - e.startAng(), 1e-14);
    }
    // A circle squeezed along one axis: radii 2 and 0.5, the same points.
    DrGeEllipArc3d circle(DrGeCircArc3d(DrGePoint3d(), DrGeVector3d(0, 0, 1), 2));
    circle.transformBy(DrGeMatrix3d().setToScaling(DrGeScale3d(1, 0.25, 1)));
    // Both axes of a circle are equally long, so which one ends up as the major is left open, and
    // the radii are compared by size.
    EXPECT_NEAR(std::max(circle.majorRadius(), circle.minorRadius()), 2, 1e-14);
    EXPECT_NEAR(std::min(circle.majorRadius(), circle.minorRadius()), 0.5, 1e-14);
    // A flattening map leaves it.
    DrGeMatrix3d flat;
    // With the diagonal of the identity set to zero every point maps to the same place, and no
    // ellipse can be made from that.
    flat.entry[0][0] = flat.entry[1][1] = flat.entry[2][2] = 0;
    DrGeEllipArc3d kept = e;
    kept.transformBy(flat);
    EXPECT_TRUE(kept.center() == e.center());
    EXPECT_EQ(kept.majorRadius(), e.majorRadius());
}

TEST(EllipArc3d, AnglesAWholeTurnApartAtMost)
{
    // Angles set many turns apart keep one turn: the whole ellipse, sampled and measured
    // once round.
    const DrGeEllipArc3d e = ellipStanding(1, 1000);
    EXPECT_EQ(e.startAng(), 1);
    EXPECT_NEAR(e.endAng(), 1 + 2 * kEllipPi, 1e-15);
    EXPECT_TRUE(e.isClosed());
    const DrGeCircArc2d circle(DrGePoint2d(), 1, -50, 50);
    EXPECT_NEAR(circle.endAng() - circle.startAng(), 2 * kEllipPi, 1e-15);
    // Parameters far out along the curve are answered without counting their turns.
    const double far = 1e17;
    EXPECT_TRUE(std::isfinite(e.length(far, far + 100)));
    DrArray<DrGePoint3d> points;
    DrArray<double> params;
    e.getSamplePoints(far, far + 100, 0.01, points, params);
    EXPECT_GE(points.length(), 2);
    // The bound shows that the sampling stays finite work. Accurate positions cannot be expected
    // at this spacing of parameters.
    EXPECT_LT(points.length(), 1 << 20);
}

TEST(EllipArc3d, KindsAndUnboundedCopy)
{
    const DrGeEllipArc3d arc = ellipStanding(1, 2);
    EXPECT_TRUE(arc.isKindOf(DrGe::kEllipArc3d));
    EXPECT_TRUE(arc.isKindOf(DrGe::kCurve3d));
    EXPECT_FALSE(arc.isKindOf(DrGe::kCircArc3d));
    // The caller owns the returned curve, so it goes straight into a unique_ptr.
    std::unique_ptr<DrGeCurve3d> whole(arc.unboundedCopy());
    ASSERT_TRUE(whole && whole->type() == DrGe::kEllipArc3d);
    EXPECT_TRUE(whole->isClosed());
    // This point is at t = pi, outside the arc from 1 to 2, so only a full ellipse can contain it.
    EXPECT_TRUE(whole->isOn(DrGePoint3d(-3, 2, 3)));
    std::unique_ptr<DrGeEntity3d> copy(arc.copy());
    // The copy comes back as the base type, and the cast gives access to the start angle, which
    // must still be that of the bounded arc.
    EXPECT_EQ(static_cast<DrGeEllipArc3d*>(copy.get())->startAng(), 1);
}

TEST(EllipArc2d, SenseParametersAndIntersections)
{
    // Major axis (0, 1) with radius 3, minor axis (1, 0) with radius 1: the minor axis is
    // the major one turned clockwise, so the arc runs clockwise.
    const DrGeEllipArc2d e(DrGePoint2d(2, 0), DrGeVector2d(0, 1), DrGeVector2d(1, 0), 3, 1, 0, kEllipPi / 2);
    ellipExpectNear(e.startPoint(), 2, 3);
    ellipExpectNear(e.endPoint(), 3, 0);
    DrArray<DrGeVector2d> d;
    e.evalPoint(0, 1, d);
    // At t = 0 the derivative is the minor radius times the minor axis, (1, 0), so the arc leaves
    // its top towards the right.
    ellipExpectNear(DrGePoint2d() + d[0], 1, 0);
    // The offset along the minor axis is 0.5 of radius 1, the sine, and along the major axis
    // sqrt(0.75) of radius 3, the cosine, so t = pi/6.
    EXPECT_NEAR(e.paramOf(DrGePoint2d(2.5, 3 * std::sqrt(0.75))), kEllipPi / 6, 1e-15);
    int n = -1;
    DrGePoint2d p1, p2;
    // The line y = 1.5 crosses the whole ellipse at x = 2 -/+ sqrt(0.75); the arc keeps x > 2.
    ASSERT_TRUE(e.intersectWith(DrGeLine2d(DrGePoint2d(0, 1.5), DrGeVector2d(1, 0)), n, p1, p2));
    ASSERT_EQ(n, 1);
    ellipExpectNear(p1, 2 + std::sqrt(0.75), 1.5, 1e-12);
    std::unique_ptr<DrGeCurve2d> whole(e.unboundedCopy());
    ASSERT_TRUE(static_cast<DrGeEllipArc2d*>(whole.get())
                    ->intersectWith(DrGeLine2d(DrGePoint2d(0, 1.5), DrGeVector2d(1, 0)), n, p1, p2));
    ASSERT_EQ(n, 2);
    ellipExpectNear(p1, 2 - std::sqrt(0.75), 1.5, 1e-12);
    // Tangent at the right vertex.
    ASSERT_TRUE(e.intersectWith(DrGeLineSeg2d(DrGePoint2d(3, -5), DrGePoint2d(3, 5)), n, p1, p2));
    // The touching point (3, 0) is also the end of the arc at t = pi/2. It must be kept, and
    // counted once.
    EXPECT_EQ(n, 1);
    ellipExpectNear(p1, 3, 0, 1e-9);
    // A mirror keeps every point's image and turns the sense.
    DrGeEllipArc2d mirrored = e;
    DrGeMatrix2d flip;
    flip.entry[0][0] = -1;
    mirrored.transformBy(flip);
    ellipExpectNear(mirrored.startPoint(), -2, 3);
    ellipExpectNear(mirrored.endPoint(), -3, 0);
    // Positive means the minor axis is now counter-clockwise from the major one. The start and end
    // keep their roles, so the sense is carried by the axes and not by swapped angles.
    EXPECT_GT(mirrored.majorAxis().crossProduct(mirrored.minorAxis()), 0);
    // From a clockwise circular arc: the same points.
    const DrGeCircArc2d cw(DrGePoint2d(1, 1), 2, 0.5, 2, DrGeVector2d(1, 0), true);
    // The sense of the circle has to be carried over in the direction of the minor axis, so that
    // equal parameters give equal points at both ends and between them.
    const DrGeEllipArc2d fromCircle(cw);
    for (double t : {0.5, 1.2, 2.0})
        EXPECT_TRUE(fromCircle.evalPoint(t).isEqualTo(cw.evalPoint(t), DrGeTol(1e-14, 1e-14)));
}

}  // namespace
