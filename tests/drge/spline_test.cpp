// Splines: NURBS points against a direct sum of Cox-de Boor basis functions, exact conics,
// knot merging, periodic closure, refused definitions, closest points and samples; cubic
// fit splines and polylines.

#include "host/drge/circ_arc3d.h"
#include "host/drge/cubic_spline_curve2d.h"
#include "host/drge/cubic_spline_curve3d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/nurb_curve2d.h"
#include "host/drge/nurb_curve3d.h"
#include "host/drge/polyline2d.h"
#include "host/drge/polyline3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kSplinePi = std::numbers::pi;

DrArray<double> splineArray(std::initializer_list<double> values)
{
    DrArray<double> out;
    for (double v : values)
        out.append(v);
    return out;
}

DrArray<DrGePoint3d> splinePoints(std::initializer_list<DrGePoint3d> values)
{
    DrArray<DrGePoint3d> out;
    for (const DrGePoint3d& v : values)
        out.append(v);
    return out;
}

// N(i, p) at t by the Cox-de Boor recursion, taking 0/0 as 0; the last span is closed at
// its upper end so that the domain's end belongs to it.
double splineCoxDeBoor(const std::vector<double>& u, int i, int p, double t, double end)
{
    // Degree 0 is a plain indicator of one knot span, and the higher degrees blend these
    // indicators. A span of zero length fails u[i] <= t < u[i+1] for every t, so repeated knots
    // add nothing.
    if (p == 0) {
        if (u[size_t(i)] <= t && t < u[size_t(i) + 1])
            return 1;
        // The half-open test leaves out a span's upper end, so without this case a clamped curve
        // would have no active span at its last parameter. Asking for u[i] < t skips the empty
        // spans of the repeated end knots: for knots 0, 0, 1, 1 and t = end = 1, the span from 0
        // to 1 answers 1 and the span from 1 to 1 answers 0.
        return t == end && u[size_t(i)] < t && u[size_t(i) + 1] == end ? 1 : 0;
    }
    double sum = 0;
    // These are the widths of the supports of the two functions of degree p - 1. Either can be 0
    // at repeated knots, and the guards below then drop that term before it divides. For u = 0, 1,
    // 2, p = 1 and t = 0.5 the left term gives 0.5 / 1 * 1 and the right one 1.5 / 1 * 0, so the
    // sum is 0.5.
    const double left = u[size_t(i + p)] - u[size_t(i)], right = u[size_t(i + p + 1)] - u[size_t(i + 1)];
    if (left > 0)
        sum += (t - u[size_t(i)]) / left * splineCoxDeBoor(u, i, p - 1, t, end);
    if (right > 0)
        sum += (u[size_t(i + p + 1)] - t) / right * splineCoxDeBoor(u, i + 1, p - 1, t, end);
    return sum;
}

TEST(NurbCurve3d, PointsAreTheWeightedSumOfTheBasisFunctions)
{
    // The seed is fixed so that a failure comes back on the next run. The standard leaves the
    // algorithm of the real distributions open, so another standard library may draw other shapes.
    std::mt19937 rng(5);
    // The ranges stay inside what a definition may hold: gaps of at least 0.2 are far too wide for
    // knots to merge, and weights from 0.3 up are positive, as a weight of 0 or below is refused.
    std::uniform_real_distribution<double> coordinate(-5, 5), gap(0.2, 1.5), weight(0.3, 3), unit(0, 1);
    int checked = 0;
    for (int p = 1; p <= 5; ++p)
        for (bool clamped : {false, true})
            for (bool rational : {false, true}) {
                // The truncation adds 0 to 4, so n runs from p + 1, the fewest points a degree
                // allows, to p + 5. For p = 3 that is 4 to 8 points.
                const int n = p + 1 + int(unit(rng) * 5);
                std::vector<double> u;
                if (clamped) {
                    // A clamped vector is p + 1 equal knots, n - p - 1 inner ones and p + 1 equal
                    // knots again, n + p + 1 in all. For p = 2 and n = 5 that is 3 + 2 + 3 = 8.
                    u.assign(size_t(p) + 1, 0.0);
                    for (int i = 0; i < n - p - 1; ++i)
                        u.push_back(u.back() + gap(rng));
                    // The end value is worked out once, before the insertion, so the p + 1 end
                    // knots are exactly equal.
                    u.insert(u.end(), size_t(p) + 1, u.back() + gap(rng));
                } else {
                    // Without clamping the n + p + 1 knots are all distinct, and the domain begins
                    // p knots into the vector, where the curve does not in general touch a control
                    // point.
                    u.push_back(0);
                    for (int i = 1; i < n + p + 1; ++i)
                        u.push_back(u.back() + gap(rng));
                }
                DrArray<double> knots, weights;
                DrArray<DrGePoint3d> points;
                for (double k : u)
                    knots.append(k);
                for (int i = 0; i < n; ++i) {
                    points.append(DrGePoint3d(coordinate(rng), coordinate(rng), coordinate(rng)));
                    if (rational)
                        weights.append(weight(rng));
                }
                const DrGeNurbCurve3d curve(p, DrGeKnotVector(knots), points, weights);
                ASSERT_EQ(curve.numControlPoints(), n);
                // A curve of degree p is defined where p + 1 basis functions overlap, from u[p] to
                // u[n]. For p = 2 and n = 5 that is u[2] to u[5] out of u[0] to u[7].
                const double lo = u[size_t(p)], hi = u[size_t(n)];
                EXPECT_EQ(curve.startParam(), lo);
                EXPECT_EQ(curve.endParam(), hi);
                for (int k = 0; k <= 40; ++k) {
                    // The last step takes hi itself, because the formula could round to a
                    // neighbour of it and splineCoxDeBoor compares t with the end exactly.
                    const double t = k == 40 ? hi : lo + (hi - lo) * k / 40;
                    DrGeVector3d sum;
                    double w = 0;
                    for (int i = 0; i < n; ++i) {
                        // Folding the weight into b lets one loop build both the numerator and the
                        // denominator of the rational form. The division by w below means that a
                        // common factor in the weights has no effect.
                        const double b = splineCoxDeBoor(u, i, p, t, hi) * curve.weightAt(i);
                        sum += points[i].asVector() * b;
                        w += b;
                    }
                    const DrGePoint3d expected = DrGePoint3d() + sum / w;
                    // The allowance grows with the distance from the origin, as rounding errors
                    // do, and the added 1 keeps it from vanishing for points near the origin.
                    EXPECT_LT(curve.evalPoint(t).distanceTo(expected), 1e-12 * (1 + expected.asVector().length()))
                        << "degree " << p << " t " << t;
                    ++checked;
                }
            }
    // Five degrees, clamped or not, rational or not, make 20 curves of 41 parameters each. The
    // count fails if a loop is ever shortened by mistake.
    EXPECT_EQ(checked, 20 * 41);
}

TEST(NurbCurve3d, ParametersOutsideAnOpenSplineTakeTheNearerEnd)
{
    // Nine knots serve five points of degree 3 (5 + 3 + 1), with the domain 0 to 2. The ends are
    // clamped, so the end parameters must give the first and last control points exactly.
    const DrGeNurbCurve3d curve(3, DrGeKnotVector(splineArray({0, 0, 0, 0, 1, 2, 2, 2, 2})),
                                splinePoints({{0, 0, 0}, {1, 3, 0}, {3, -2, 1}, {5, 4, 0}, {7, 0, 2}}));
    EXPECT_TRUE(curve.evalPoint(-5) == DrGePoint3d(0, 0, 0));
    EXPECT_TRUE(curve.evalPoint(1e300) == DrGePoint3d(7, 0, 2));
    EXPECT_TRUE(curve.evalPoint(-INFINITY) == DrGePoint3d(0, 0, 0));
    // NaN compares false with everything, so it belongs to neither side of the domain; the rule
    // held here is that it counts as the start.
    EXPECT_TRUE(curve.evalPoint(NAN) == DrGePoint3d(0, 0, 0));
    DrArray<DrGeVector3d> d;
    // The derivatives at a far parameter need only be finite. An evaluation that used 1e300
    // itself, not the end it stands for, would overflow in its powers.
    curve.evalPoint(1e300, 3, d);
    for (const DrGeVector3d& v : d)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST(NurbCurve3d, ConicsAreExact)
{
    // A whole circle, three quarters of one and an ellipse arc of a third of a turn.
    const DrGeCircArc3d circle(DrGePoint3d(1, 2, 3), DrGeVector3d(1, 1, 1), 2.5);
    // Three quarters of a turn, starting at 0.3 and not at 0, shows that the start angle is
    // carried over and that an arc of more than half a turn still converts.
    const DrGeCircArc3d arc(DrGePoint3d(1, 2, 3), DrGeVector3d(0, 0, 1), DrGeVector3d(1, 0, 0), 2.5, 0.3,
                            0.3 + 1.5 * kSplinePi);
    const DrGeEllipArc3d ellipse(DrGePoint3d(-1, 0, 2), DrGeVector3d(0, 1, 0), DrGeVector3d(0, 0, 1), 3, 1, 1,
                                 1 + 2 * kSplinePi / 3);
    // The circles are turned into elliptical arcs first, so that one loop can read radii, axes and
    // angles from the same members for all three conics.
    for (const DrGeEllipArc3d& conic : {DrGeEllipArc3d(circle), DrGeEllipArc3d(arc), ellipse}) {
        const DrGeNurbCurve3d nurbs(conic);
        // A polynomial curve cannot trace a circle exactly, but a rational one of degree 2 can, so
        // both the degree and the weights are part of the promise.
        ASSERT_EQ(nurbs.degree(), 2);
        EXPECT_TRUE(nurbs.isRational());
        EXPECT_EQ(nurbs.startParam(), conic.startAng());
        EXPECT_NEAR(nurbs.endParam(), conic.endAng(), 1e-15);
        EXPECT_TRUE(nurbs.startPoint().isEqualTo(conic.startPoint(), DrGeTol(1e-14, 1e-14)));
        EXPECT_TRUE(nurbs.endPoint().isEqualTo(conic.endPoint(), DrGeTol(1e-14, 1e-14)));
        EXPECT_EQ(nurbs.isClosed(), conic.isClosed());
        // Every point satisfies the conic's equation in its own axes.
        for (int k = 0; k <= 200; ++k) {
            const DrGeVector3d v =
                nurbs.evalPoint(nurbs.startParam() + (nurbs.endParam() - nurbs.startParam()) * k / 200) -
                conic.center();
            // Dividing by the radii maps the conic onto the unit circle. The test uses this
            // equation and does not compare points at equal parameters, because inside an arc the
            // spline's parameter need not be the angle. For the ellipse, the end of the major axis
            // gives x = 3 / 3 = 1 and y = 0.
            const double x = v.dotProduct(conic.majorAxis()) / conic.majorRadius();
            const double y = v.dotProduct(conic.minorAxis()) / conic.minorRadius();
            EXPECT_NEAR(x * x + y * y, 1, 1e-14);
            EXPECT_NEAR(v.dotProduct(conic.normal()), 0, 1e-14);
        }
        // Arc length does not depend on how a curve is parameterized, so it can be compared even
        // though the two run at different speeds.
        EXPECT_NEAR(nurbs.length(nurbs.startParam(), nurbs.endParam()), conic.length(conic.startAng(), conic.endAng()),
                    1e-10);
    }
    // A segment is a spline of degree 1 over [0, 1].
    const DrGeNurbCurve3d segment(DrGeLineSeg3d(DrGePoint3d(1, 0, 0), DrGePoint3d(3, 4, 0)));
    EXPECT_EQ(segment.degree(), 1);
    EXPECT_TRUE(segment.evalPoint(0.5) == DrGePoint3d(2, 2, 0));
}

TEST(NurbCurve3d, KnotsWithinTheToleranceCountAsOne)
{
    const DrArray<DrGePoint3d> points = splinePoints({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}, {6, 1, 2}});
    // The two middle knots lie 6e-10 apart. Together with the checks below at 9e-10 and 2e-9, this
    // brackets the merging distance.
    const DrGeKnotVector near(splineArray({0, 0, 0, 1, 1 + 6e-10, 2, 2, 2}));
    const DrGeKnotVector exact(splineArray({0, 0, 0, 1, 1, 2, 2, 2}));
    EXPECT_EQ(near.multiplicityAt(3), 2);
    EXPECT_TRUE(near == exact);
    // Merged knots must leave no sliver of an interval between them: only 0 to 1 and 1 to 2
    // remain.
    EXPECT_EQ(near.numIntervals(), 2);
    EXPECT_TRUE(near.isOn(1 + 9e-10));
    const DrGeNurbCurve3d a(2, near, points), b(2, exact, points);
    // The parameter 1 + 3e-10 falls between the two knots as they were given. A curve that kept
    // them apart would evaluate a tiny span there, and the exact comparison would show it.
    for (double t : {0.0, 0.5, 1.0, 1.0 + 3e-10, 1.7, 2.0})
        EXPECT_TRUE(a.evalPoint(t) == b.evalPoint(t)) << t;
    // Knots further apart stay apart.
    EXPECT_EQ(DrGeKnotVector(splineArray({0, 1, 1 + 2e-9})).multiplicityAt(1), 1);
    // A run each within the tolerance of the next merges only as far as the first reaches.
    const DrGeKnotVector run(splineArray({0, 0.6e-9, 1.2e-9}));
    // The second knot is 0.6e-9 from the first and takes its value, 0. The third is also 0.6e-9
    // from the second as given, but 1.2e-9 from the first, so it stays. Otherwise a long run of
    // close knots could collapse into one.
    EXPECT_EQ(run[1], 0);
    EXPECT_EQ(run[2], 1.2e-9);
}

TEST(NurbCurve3d, PeriodicSplinesCloseSmoothly)
{
    // Degree 3, four spans of a period of 4, the first three points repeated.
    const DrArray<DrGePoint3d> points =
        splinePoints({{0, 0, 0}, {4, 0, 1}, {4, 4, 0}, {0, 4, -1}, {0, 0, 0}, {4, 0, 1}, {4, 4, 0}});
    // The eleven knots from -3 to 7 fit seven points of degree 3, and the domain from u[3] to u[7]
    // is 0 to 4, one period.
    DrArray<double> knots;
    for (int i = -3; i <= 7; ++i)
        knots.append(i);
    const DrGeNurbCurve3d curve(3, DrGeKnotVector(knots), points, true);
    ASSERT_EQ(curve.numControlPoints(), 7);
    EXPECT_TRUE(curve.isPeriodic());
    EXPECT_TRUE(curve.isClosed());
    EXPECT_EQ(curve.startParam(), 0);
    EXPECT_EQ(curve.endParam(), 4);
    DrArray<DrGeVector3d> atStart, atEnd;
    // The end is approached from just below, because 4 itself may wrap to 0 and the start would
    // then be compared with itself.
    const DrGePoint3d s = curve.evalPoint(0, 2, atStart), e = curve.evalPoint(4 - 1e-12, 2, atEnd);
    EXPECT_LT(s.distanceTo(e), 1e-10);
    EXPECT_LT((atStart[0] - atEnd[0]).length(), 1e-9);
    // A cubic with simple knots is continuous up to its second derivative, so the seam must match
    // in both derivatives and not only in position.
    EXPECT_LT((atStart[1] - atEnd[1]).length(), 1e-9);
    // Parameters wrap by the period, however far out.
    EXPECT_LT(curve.evalPoint(1.3).distanceTo(curve.evalPoint(1.3 + 8)), 1e-12);
    EXPECT_LT(curve.evalPoint(1.3).distanceTo(curve.evalPoint(1.3 - 4)), 1e-12);
    // Near 1e300 neighbouring doubles are far more than a period apart, so no particular point can
    // be asked for. The bound only says that the result is still on the curve: the control points
    // fit in a box of 4 by 4 by 2, whose diagonal is 6.
    EXPECT_LT(curve.evalPoint(1e300).distanceTo(curve.evalPoint(0)), 10);
    // Doubles near 1e17 are 16 apart, so 1e17 + 3 rounds back to 1e17 and the two limits are
    // equal. The length must still come out finite.
    EXPECT_TRUE(std::isfinite(curve.length(1e17, 1e17 + 3)));
    // Not wrapped: the same data called periodic is refused.
    DrArray<DrGePoint3d> unwrapped = points;
    // Point 5 has to repeat point 1, which is (4, 0, 1). Moving it breaks the rule that the last
    // three points equal the first three.
    unwrapped[5] = DrGePoint3d(5, 0, 1);
    EXPECT_EQ(DrGeNurbCurve3d(3, DrGeKnotVector(knots), unwrapped, true).numControlPoints(), 0);
    DrArray<double> uneven = knots;
    // The knot spacing must repeat with the period too. Knot 9 moves from 6 to 6.5, so the step
    // after knot 8 is 1.5, where the matching step one period earlier, from knot 4 to knot 5, is
    // 1.
    uneven[9] = 6.5;
    EXPECT_EQ(DrGeNurbCurve3d(3, DrGeKnotVector(uneven), points, true).numControlPoints(), 0);
}

TEST(NurbCurve3d, RefusedDefinitionsLeaveTheCurveAsItWas)
{
    const DrArray<DrGePoint3d> four = splinePoints({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}});
    const DrGeKnotVector clamped(splineArray({0, 0, 0, 0, 1, 1, 1, 1}));
    // Several cases keep the knot count right, so that the count cannot be the reason for refusal.
    // Degree 0 with four points has its five knots, and the knot repeated too often sits among
    // nine knots for six points of degree 2, where 0.5 stands three times, one more than the
    // degree.
    struct Case {
        const char* what;
        int degree;
        DrGeKnotVector knots;
        DrArray<DrGePoint3d> points;
        DrArray<double> weights;
    } cases[] = {
        {"degree 0", 0, DrGeKnotVector(splineArray({0, 1, 2, 3, 4})), four, {}},
        {"degree above the limit", 30, clamped, four, {}},
        {"too few control points for the degree",
         4,
         DrGeKnotVector(splineArray({0, 0, 0, 0, 0, 1, 1, 1, 1})),
         four,
         {}},
        {"a knot missing", 3, DrGeKnotVector(splineArray({0, 0, 0, 0, 1, 1, 1})), four, {}},
        {"knots out of order", 3, DrGeKnotVector(splineArray({0, 0, 0, 0, 1, 1, 0.5, 1})), four, {}},
        {"a knot repeated too often",
         2,
         DrGeKnotVector(splineArray({0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1})),
         splinePoints({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}}),
         {}},
        {"an empty domain", 3, DrGeKnotVector(splineArray({1, 1, 1, 1, 1, 1, 1, 1})), four, {}},
        {"a knot not a number", 3, DrGeKnotVector(splineArray({0, 0, 0, 0, NAN, 1, 1, 1})), four, {}},
        {"a control point not a number", 3, clamped, splinePoints({{0, 0, 0}, {NAN, 1, 0}, {2, 0, 0}, {3, 1, 0}}), {}},
        {"a weight of 0", 3, clamped, four, splineArray({1, 0, 1, 1})},
        {"a negative weight", 3, clamped, four, splineArray({1, 1, -2, 1})},
        {"a weight too few", 3, clamped, four, splineArray({1, 1, 1})},
        {"an infinite weight", 3, clamped, four, splineArray({1, 1, INFINITY, 1})},
    };
    const DrGeNurbCurve3d good(3, clamped, four);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DrGeNurbCurve3d fresh(c.degree, c.knots, c.points, c.weights);
        EXPECT_EQ(fresh.numControlPoints(), 0);
        // A constructor has nothing to fall back on and leaves an empty curve, while set() on a
        // good curve must keep the old definition whole. The point at 0.5 would move if only part
        // of the new data had been taken.
        DrGeNurbCurve3d kept = good;
        kept.set(c.degree, c.knots, c.points, c.weights);
        EXPECT_EQ(kept.degree(), 3);
        EXPECT_TRUE(kept.evalPoint(0.5) == good.evalPoint(0.5));
    }
    // A curve without control points answers without failing: the origin, nothing else.
    const DrGeNurbCurve3d empty;
    EXPECT_TRUE(empty.evalPoint(0.5) == DrGePoint3d());
    DrArray<DrGeVector3d> d;
    EXPECT_TRUE(empty.evalPoint(0.5, 2, d) == DrGePoint3d());
    // The derivative array has the length asked for even without a curve, so a caller may index it
    // without asking first.
    EXPECT_EQ(d.length(), 2);
    EXPECT_EQ(empty.length(0, 1), 0);
    EXPECT_FALSE(empty.isOn(DrGePoint3d()));
    EXPECT_FALSE(empty.isClosed());
    DrArray<DrGePoint3d> points;
    DrArray<double> params;
    empty.getSamplePoints(0, 1, 0.1, points, params);
    EXPECT_TRUE(points.isEmpty());
    DrGeInterval interval;
    empty.getInterval(interval);
    EXPECT_EQ(interval.length(), 0);
}

TEST(NurbCurve3d, ClosestPointsSamplesAndLengthWalks)
{
    // Ten knots serve six points of degree 3 over 0 to 2.5. The uneven weights make the curve
    // rational, so distances and lengths have no simple closed form to lean on.
    const DrGeNurbCurve3d curve(3, DrGeKnotVector(splineArray({0, 0, 0, 0, 1, 2, 2.5, 2.5, 2.5, 2.5})),
                                splinePoints({{0, 0, 0}, {1, 3, 0}, {3, -2, 1}, {5, 4, 0}, {7, 0, 2}, {8, 1, 0}}),
                                splineArray({1, 2, 0.5, 1, 3, 1}));
    for (const DrGePoint3d& p : {DrGePoint3d(2, 1, 3), DrGePoint3d(6, 6, -1), DrGePoint3d(-3, 0, 0)}) {
        const double t = curve.paramOf(p);
        const DrGePoint3d q = curve.closestPointTo(p);
        EXPECT_TRUE(q == curve.evalPoint(t));
        double nearest = 1e300;
        // The reference is a plain search over 20001 parameters, 0.000125 apart. It cannot miss
        // the right branch of the curve, as an iteration started in the wrong place could.
        for (int i = 0; i <= 20000; ++i)
            nearest = std::min(nearest, curve.evalPoint(2.5 * i / 20000).distanceTo(p));
        // The true closest point may beat the grid, so the first bound is tight and one-sided,
        // with room for rounding only. The second limits the gain to what the grid's spacing can
        // explain.
        EXPECT_LE(q.distanceTo(p), nearest + 1e-12);
        EXPECT_GT(q.distanceTo(p), nearest - 1e-4);
    }
    EXPECT_TRUE(curve.isOn(curve.evalPoint(1.234)));
    EXPECT_NEAR(curve.paramOf(curve.evalPoint(1.234)), 1.234, 1e-9);
    EXPECT_FALSE(curve.isOn(curve.evalPoint(1.234) + DrGeVector3d(0, 0, 1e-6)));

    DrArray<DrGePoint3d> points;
    DrArray<double> params;
    curve.getSamplePoints(0, 2.5, 0.01, points, params);
    // Two samples would be a single chord, which cannot follow this curve to 0.01.
    ASSERT_GE(points.length(), 3);
    for (int i = 0; i + 1 < points.length(); ++i) {
        const DrGeLineSeg3d chord(points[i], points[i + 1]);
        for (int k = 1; k < 8; ++k) {
            // params[i] belongs to points[i], so the seven parameters in between test the stretch
            // of curve that the chord replaces.
            const DrGePoint3d c = curve.evalPoint(params[i] + (params[i + 1] - params[i]) * k / 8);
            EXPECT_LE(chord.closestPointTo(c).distanceTo(c), 0.01);
        }
    }
    const double total = curve.length(0, 2.5);
    const double half = curve.paramAtLength(0, total / 2);
    EXPECT_NEAR(curve.length(0, half), total / 2, 1e-9 * total);
    // Walking back half the length from the end must meet the walk forward from the start, which
    // ties the two directions together.
    EXPECT_NEAR(curve.paramAtLength(2.5, total / 2, false), half, 1e-9);
    // A length beyond the curve stops at its end; the parameter does not run on.
    EXPECT_EQ(curve.paramAtLength(0, total * 2), 2.5);
}

TEST(SplineKinds, DerivedKindsCountAsTheirBase)
{
    const DrGeNurbCurve3d nurbs(DrGeLineSeg3d(DrGePoint3d(), DrGePoint3d(1, 0, 0)));
    const DrGeCubicSplineCurve3d cubic(splinePoints({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    const DrGePolyline3d polyline(splinePoints({{0, 0, 0}, {1, 1, 0}}));
    const DrGeSplineEnt3d* splines[] = {&nurbs, &cubic, &polyline};
    const DrGe::EntityId own[] = {DrGe::kNurbCurve3d, DrGe::kCubicSplineCurve3d, DrGe::kPolyline3d};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(splines[i]->type(), own[i]);
        EXPECT_TRUE(splines[i]->isKindOf(own[i]));
        EXPECT_TRUE(splines[i]->isKindOf(DrGe::kSplineEnt3d));
        EXPECT_TRUE(splines[i]->isKindOf(DrGe::kCurve3d));
        EXPECT_TRUE(splines[i]->isKindOf(DrGe::kEntity3d));
        EXPECT_FALSE(splines[i]->isKindOf(DrGe::kSplineEnt2d));
        EXPECT_FALSE(splines[i]->isKindOf(DrGe::kLinearEnt3d));
        // Each id is a leaf of the hierarchy, so no spline kind may answer for a sibling, although
        // they share the base checked above.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(splines[i]->isKindOf(own[j]), i == j);
        EXPECT_EQ(splines[i]->unboundedCopy(), nullptr);
        // copy() hands over a new object that the caller must delete, hence the owning pointer.
        // Its type is asked through the base class to show that the copy was not reduced to a
        // plain spline.
        std::unique_ptr<DrGeEntity3d> copy(splines[i]->copy());
        EXPECT_EQ(copy->type(), own[i]);
    }
    const DrGeNurbCurve2d flat;
    EXPECT_TRUE(flat.isKindOf(DrGe::kSplineEnt2d));
    EXPECT_TRUE(DrGePolyline2d().isKindOf(DrGe::kSplineEnt2d));
    EXPECT_TRUE(DrGeCubicSplineCurve2d().isKindOf(DrGe::kCurve2d));
}

TEST(CubicSplineCurve3d, FitDataEndDerivativesAndRefusals)
{
    const DrArray<DrGePoint3d> fit = splinePoints({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {0, 0, 12}});
    DrGeCubicSplineCurve3d clamped(fit, DrGeVector3d(1, 0, 0), DrGeVector3d(0, -1, 0));
    ASSERT_EQ(clamped.numFitPoints(), 4);
    EXPECT_EQ(clamped.numControlPoints(), 6);
    // Parameters are chord lengths: the fit points are 5, 12 and 5 apart, so they lie at 0, 5, 17
    // and 22. Four fit points and one condition for each end give the six control points above.
    EXPECT_EQ(clamped.endParam(), 5 + 12 + 5);
    DrGeVector3d start, end;
    EXPECT_TRUE(clamped.getEndDerivatives(start, end));
    DrArray<DrGeVector3d> d;
    clamped.evalPoint(0, 1, d);
    EXPECT_LT((d[0] - DrGeVector3d(1, 0, 0)).length(), 1e-12);
    clamped.evalPoint(22, 1, d);
    EXPECT_LT((d[0] - DrGeVector3d(0, -1, 0)).length(), 1e-12);
    // Moved as a whole, fit points and end derivatives included; still through the points.
    const DrGeMatrix3d m =
        DrGeMatrix3d::rotation(0.4, DrGeVector3d(1, 1, 0)) * DrGeMatrix3d::translation(DrGeVector3d(1, 2, 3));
    clamped.transformBy(m);
    for (int i = 0; i < 4; ++i) {
        DrGePoint3d moved = fit[i];
        moved.transformBy(m);
        EXPECT_TRUE(clamped.fitPointAt(i).isEqualTo(moved, DrGeTol(1e-12, 1e-12)));
    }
    // A rotation with a shift keeps chord lengths, so the second fit point is still at parameter
    // 5. The check fails if the fit points move without the control points, or the other way
    // round.
    EXPECT_LT(clamped.evalPoint(5).distanceTo(clamped.fitPointAt(1)), 1e-12);
    const DrGeCubicSplineCurve3d free(fit);
    EXPECT_FALSE(free.getEndDerivatives(start, end));

    // Since parameters are chord lengths, a repeated point would make a span of length 0, and one
    // within the tolerance a span that is almost as short. Both are refused like data that is not
    // a number.
    struct Case {
        const char* what;
        DrArray<DrGePoint3d> points;
    } cases[] = {
        {"one point", splinePoints({{1, 1, 1}})},
        {"no points", {}},
        {"a repeated point", splinePoints({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}})},
        {"points within the tolerance", splinePoints({{0, 0, 0}, {1e-11, 0, 0}, {2, 1, 0}})},
        {"a point not a number", splinePoints({{0, 0, 0}, {NAN, 0, 0}, {2, 1, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DrGeCubicSplineCurve3d(c.points).numControlPoints(), 0);
        DrGeCubicSplineCurve3d kept = free;
        kept.set(c.points);
        EXPECT_EQ(kept.numFitPoints(), 4);
    }
    EXPECT_EQ(DrGeCubicSplineCurve3d(fit, DrGeVector3d(NAN, 0, 0), DrGeVector3d()).numControlPoints(), 0);
    // Collinear fit points make the straight line.
    const DrGeCubicSplineCurve3d straight(splinePoints({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {4, 4, 4}}));
    // The fit points lie at about 0, 1.73, 5.20 and 6.93, so the three parameters test one place
    // in each span.
    for (double t : {0.3, 2.0, 5.9})
        EXPECT_LT(DrGeLine3d(DrGePoint3d(), DrGeVector3d(1, 1, 1))
                      .closestPointTo(straight.evalPoint(t))
                      .distanceTo(straight.evalPoint(t)),
                  1e-12);
}

TEST(Polyline3d, ParametersCountSegments)
{
    // Segments of lengths 5, 0 (a repeated point) and 12.
    const DrGePolyline3d polyline(splinePoints({{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 12}}));
    ASSERT_EQ(polyline.numFitPoints(), 4);
    EXPECT_TRUE(polyline.fitPointAt(3) == DrGePoint3d(3, 4, 12));
    EXPECT_EQ(polyline.degree(), 1);
    EXPECT_EQ(polyline.startParam(), 0);
    // The repeated point still counts as a segment: four points give the domain 0 to 3, whatever
    // the lengths.
    EXPECT_EQ(polyline.endParam(), 3);
    EXPECT_TRUE(polyline.evalPoint(0.5) == DrGePoint3d(1.5, 2, 0));
    EXPECT_TRUE(polyline.evalPoint(2.25) == DrGePoint3d(3, 4, 3));
    EXPECT_EQ(polyline.length(0, 3), 17);
    // The limits are given backwards and the length is still positive: half of the first segment
    // is 2.5, the middle one adds 0 and half of the last is 6.
    EXPECT_EQ(polyline.length(2.5, 0.5), 2.5 + 6);
    // Of the length 8, the first segment uses 5 and the empty one nothing, which leaves 3 of 12 in
    // the last: 2 + 0.25.
    EXPECT_EQ(polyline.paramAtLength(0, 8), 2.25);
    // Backwards from the end, 12 of the 13 are used by the last segment and 1 of 5 by the first: 1
    // - 0.2 = 0.8.
    EXPECT_EQ(polyline.paramAtLength(3, 13, false), 0.8);
    EXPECT_EQ(polyline.paramAtLength(0, 100), 3);
    // The point projects to (3, 4, 6), halfway up the last segment, so the parameter is 2 + 6 /
    // 12.
    EXPECT_EQ(polyline.paramOf(DrGePoint3d(5, 4, 6)), 2.5);
    // The point lies on the first segment's line but before its start, so the answer must stop at
    // the first vertex.
    EXPECT_TRUE(polyline.closestPointTo(DrGePoint3d(-3, -4, 0)) == DrGePoint3d());
    EXPECT_TRUE(polyline.isOn(DrGePoint3d(3, 4, 7)));
    EXPECT_FALSE(polyline.isOn(DrGePoint3d(3, 4.1, 7)));
    EXPECT_FALSE(polyline.isClosed());
    DrArray<DrGePoint3d> points;
    DrArray<double> params;
    polyline.getSamplePoints(0.5, 3, 0.001, points, params);
    // Segments are straight, so the fine tolerance adds nothing: the samples are the start at 0.5
    // and the vertices at 1, 2 and 3.
    ASSERT_EQ(points.length(), 4);
    EXPECT_EQ(params[0], 0.5);
    EXPECT_EQ(params[1], 1);
    EXPECT_EQ(params[3], 3);
    EXPECT_TRUE(points[0] == DrGePoint3d(1.5, 2, 0));
    // Fewer than two points is no polyline.
    DrGePolyline3d kept = polyline;
    kept.set(splinePoints({{1, 1, 1}}));
    EXPECT_EQ(kept.numFitPoints(), 4);
    EXPECT_EQ(DrGePolyline3d(DrArray<DrGePoint3d>()).numFitPoints(), 0);
    // A closed ring.
    EXPECT_TRUE(DrGePolyline3d(splinePoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}})).isClosed());
}

TEST(Polyline2d, ParametersCountSegments)
{
    DrArray<DrGePoint2d> points;
    for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(4, 0), DrGePoint2d(4, 3)})
        points.append(p);
    const DrGePolyline2d polyline(points);
    EXPECT_EQ(polyline.length(0, 2), 7);
    EXPECT_TRUE(polyline.evalPoint(1.5) == DrGePoint2d(4, 1.5));
    // The nearest point is (4, 2), two thirds of the way along the second segment, whose length is
    // 3.
    EXPECT_EQ(polyline.paramOf(DrGePoint2d(5, 2)), 1 + 2.0 / 3);
}

}  // namespace
