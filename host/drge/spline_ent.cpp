// Splines of the plane and of space: the spline base, NURBS curves, cubic fit splines and
// polylines share one set of rules, written once over the point and vector types.
#include "host/drge/bspline_p.h"
#include "host/drge/cubic_spline_curve2d.h"
#include "host/drge/cubic_spline_curve3d.h"
#include "host/drge/curve_p.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/finite_p.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/nurb_curve2d.h"
#include "host/drge/nurb_curve3d.h"
#include "host/drge/polyline2d.h"
#include "host/drge/polyline3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using drge::isFinite;

namespace {

// The exact rational quadratic form of an elliptical arc: one conic piece per quarter turn
// at most, each with its middle control point where the tangents at its ends meet and the
// weight cos(half the piece's angle); knots at the pieces' angles, doubled inside.
template <class Arc, class Pt>
bool ellipseAsNurbs(const Arc& arc, DrArray<double>& knots, DrArray<Pt>& points, DrArray<double>& weights)
{
    // The sweep is capped at one full turn, so an arc whose angles span more than 2 pi becomes one
    // closed ellipse and not overlapping laps. The start is kept as given, since the knots below
    // are the arc's own angles: an arc from pi to 2 pi yields a curve whose parameters also run
    // from pi to 2 pi.
    const double start = arc.startAng(), sweep = std::min(arc.endAng() - start, 2 * std::numbers::pi);
    // Written as a negation so that a NaN sweep is turned away too; sweep <= 0 would let it
    // through. Nothing has been appended to the arrays at this point, and the NURBS constructor
    // then skips define, which leaves the new curve without control points.
    if (!(sweep > 0))
        return false;
    // Rounds up to whole quarter turns: a sweep of 2.5 quarters takes 3 pieces, and the cap above
    // makes 4 the largest count. Taking off 1e-12 absorbs rounding in the division, so a half turn
    // that comes out as 2.0000000000000004 still takes 2 pieces and not 3. A sweep so small that
    // the difference is not above zero would round up to 0 pieces; max turns that into 1, as the
    // next line divides by the count.
    const int pieces = std::max(1, int(std::ceil(sweep / (std::numbers::pi / 2) - 1e-12)));
    const double step = sweep / pieces;
    // The half-axis vectors: in these terms the ellipse at angle t is center + x cos t + y sin t.
    // Equal radii make it a circle, which needs no path of its own.
    const auto x = arc.majorAxis() * arc.majorRadius(), y = arc.minorAxis() * arc.minorRadius();
    // The pieces all span the same angle, so one middle weight serves them all. Half a piece is 45
    // degrees at most, which makes w about 0.7071 or more and keeps the division by w below well
    // away from zero. A half turn done in one piece would have w = 0 and end tangents that never
    // meet.
    const double w = std::cos(step / 2);
    // A degree 2 curve needs its first knot three times to start at its first control point. With
    // p pieces the arrays end up with 2p + 1 points and 3 + 2p + 1 knots, which keeps the rule
    // that knots = points + degree + 1. For a half turn from 0 that is 5 points and the 8 knots 0,
    // 0, 0, pi/2, pi/2, pi, pi, pi.
    for (int i = 0; i < 3; ++i)
        knots.append(start);
    // Only the first piece has its start point added. Each later piece starts at the end point of
    // the one before, so a turn of the loop adds just two points, the middle one and the end.
    points.append(arc.evalPoint(start));
    weights.append(1);
    for (int k = 0; k < pieces; ++k) {
        // The angle is worked out from start each time instead of being summed piece by piece, so
        // rounding does not build up along the arc.
        const double a = start + step * k, middle = a + step / 2;
        // The last piece ends at start + sweep, the same expression that is appended after the
        // loop, so the closing knot is one number three times over and not values that differ in
        // their last digits.
        const double b = k + 1 == pieces ? start + sweep : a + step;
        // Dividing by w pushes the point at the middle angle outward, from the ellipse to where
        // the two end tangents cross. On a unit circle about the origin, the piece from 0 to pi/2
        // has its middle at pi/4: cosine, sine and w are all 0.7071, so the control point is (1,
        // 1), the corner of the tangents x = 1 and y = 1.
        points.append(arc.center() + (x * std::cos(middle) + y * std::sin(middle)) / w);
        weights.append(w);
        // The joints are taken from the arc itself and carry weight 1, so consecutive pieces meet
        // in one shared point of the arc.
        points.append(arc.evalPoint(b));
        weights.append(1);
        // A double knot in a degree 2 spline makes the curve pass through the control point of
        // that joint and lets each piece stand as a conic of its own. With a single knot the
        // neighbouring pieces would blend into each other and the result would no longer be the
        // ellipse.
        knots.append(b);
        knots.append(b);
    }
    // The loop has put the last angle in twice; this third copy makes the curve end at its last
    // control point, as the three copies at the front do for its start.
    knots.append(start + sweep);
    return true;
}

// ---- polylines: parameter i at point i, each segment one unit ----

template <class Pt>
double polylineClosestParam(const DrArray<Pt>& points, const Pt& p)
{
    // The array must hold at least one point; paramOf answers for an empty polyline before it gets
    // here. Point 0 seeds the search, so there is a real distance to beat from the first segment
    // on. The result lies between 0 and the index of the last point, wherever p is.
    double best = 0, bestDistance = points[0].distanceTo(p);
    for (int i = 0; i + 1 < points.length(); ++i) {
        const auto d = points[i + 1] - points[i];
        // The squared length is the divisor the projection needs, so no square root is taken. It
        // is zero for a repeated point; the fraction is then set to 0, which avoids 0 / 0 and
        // tries the segment as the single point it is.
        const double ll = d.lengthSqrd();
        // The projection of p onto the segment's line, as a fraction of the segment, cut to the
        // segment's ends. From (0, 0) to (4, 0), p = (3, 2) gives 12 / 16 = 0.75, so the nearest
        // point is (3, 0) at distance 2. For p = (6, 2) the fraction is 24 / 16 = 1.5, cut to 1,
        // and the end point (4, 0) is measured instead.
        const double s = ll > 0 ? std::clamp((p - points[i]).dotProduct(d) / ll, 0.0, 1.0) : 0.0;
        const double distance = (points[i] + d * s).distanceTo(p);
        // Strictly less, so when several places are equally near, the one with the lowest
        // parameter is kept. A corner shared by two segments gives the same parameter from either
        // side: fraction 1 on segment 1 and fraction 0 on segment 2 are both 2.
        if (distance < bestDistance) {
            // Index plus fraction is the parameter, as each segment takes one unit: three quarters
            // along segment 2 is 2.75.
            best = i + s;
            bestDistance = distance;
        }
    }
    return best;
}

// Adds up, segment by segment, the share of its unit of parameter that falls in the range, times
// its straight length. This is exact up to rounding, which is why DrGePolyline's length ignores
// its tolerance. For segments 4 and 6 long, the range 0.5 to 1.5 gives 0.5 * 4 + 0.5 * 6 = 5.
template <class Pt>
double polylineLength(const DrArray<Pt>& points, double from, double to)
{
    // A polyline that was never given points ends here and has length 0, and so does a range with
    // a bound that is NaN or infinite.
    if (!std::isfinite(from) || !std::isfinite(to) || points.length() < 2)
        return 0;
    // The order of the bounds does not matter: the length is never negative, and a reversed range
    // gives the same value.
    if (from > to)
        std::swap(from, to);
    double sum = 0;
    for (int i = 0; i + 1 < points.length(); ++i) {
        // Clips the range to this segment's interval from i to i + 1. Where the two do not overlap
        // hi is not above lo, and the test below skips the segment instead of adding a negative
        // share. Parts of the range before the first point or past the last one meet no segment
        // and so add nothing: -3 to 1 measures the same as 0 to 1.
        const double lo = std::max(from, double(i)), hi = std::min(to, double(i + 1));
        if (hi > lo)
            sum += (hi - lo) * points[i].distanceTo(points[i + 1]);
    }
    return sum;
}

// Walks from the datum in the chosen direction, using up the length one segment after another, and
// answers with the parameter where it runs out. For segments 4 and 6 long, going forward by 5 from
// 0.5 first uses the 2 left in segment 0, then 3 of the 6 in segment 1, and gives 1.5. This undoes
// polylineLength as long as the walk stays on the polyline.
template <class Pt>
double polylineParamAtLength(const DrArray<Pt>& points, double datum, double length, bool forward)
{
    const double end = points.length() - 1;
    // These cases hand the datum back as it came, even if it lies outside the polyline. A negative
    // length does not turn the walk round; the direction comes from forward alone. The check on
    // the number of points must stay ahead of the clamp below, since an empty polyline makes end
    // -1 and std::clamp needs its bounds in order.
    if (!std::isfinite(datum) || !std::isfinite(length) || length <= 0 || points.length() < 2)
        return datum;
    // A datum outside the polyline starts from the nearer end, so the stretch beyond the end uses
    // up no length: from -2 the walk begins at 0.
    double t = std::clamp(datum, 0.0, end);
    double left = length;
    while (forward ? t < end : t > 0) {
        // Picks the segment that lies ahead in the direction of the walk. The two roundings differ
        // only when t is a whole number: at 2, forward takes segment 2 and backward takes segment
        // 1, while at 2.3 both take segment 2. The loop condition keeps the index in range, since
        // forward stops at the last point and backward at 0.
        const int i = forward ? int(std::floor(t)) : int(std::ceil(t)) - 1;
        const double segment = points[i].distanceTo(points[i + 1]);
        // The distance still to go within this segment. A segment of zero length has no room, and
        // as left stays above zero throughout the loop, the walk simply steps over repeated
        // points.
        const double room = (forward ? i + 1 - t : t - i) * segment;
        // The length ends inside this segment or exactly at its far end. Dividing by the segment's
        // length turns the rest of the distance into parameter, since the whole segment is one
        // unit.
        if (room >= left)
            return t + (forward ? 1 : -1) * (segment > 0 ? left / segment : 0);
        left -= room;
        // Moves to the next point by its whole number and not by adding a fraction, so no rounding
        // is carried on and the next turn picks the neighbouring segment.
        t = forward ? i + 1 : i;
    }
    // The length reaches past the polyline, or the walk already began at its end. The answer is
    // then the end parameter in that direction, the last index going forward and 0 going backward,
    // with no sign to the caller that length was left over.
    return t;
}

// Fills two arrays that run in step, the point at an index belonging to the parameter at that
// index: first the start of the range, then the fit points strictly inside it, then its end. The
// order follows the range, so 0.5 to 2.5 gives 0.5, 1, 2, 2.5 and 2.5 to 0.5 gives the reverse.
// Straight segments need no points in between, which is why getSamplePoints leaves its approxEps
// unused. eval is that method's evalPoint, used only for the two ends.
template <class Pt, class Eval>
void polylineSamples(const DrArray<Pt>& points, double from, double to, const Eval& eval, DrArray<Pt>& out,
                     DrArray<double>& params)
{
    // Emptied before the checks, so a refused range leaves empty arrays and not the results of an
    // earlier call.
    out.removeAll();
    params.removeAll();
    if (!std::isfinite(from) || !std::isfinite(to) || points.length() < 2)
        return;
    // Equal bounds count as forward. The loop below then makes no turn and the closing test fails,
    // so such a range gives exactly one sample.
    const double step = from <= to ? 1 : -1;
    // The start is evaluated, since it usually falls between fit points, and its parameter is
    // recorded as given, without being cut to the polyline.
    out.append(eval(from));
    params.append(from);
    // Starts at the first whole number strictly past from and stops strictly before to, so an end
    // that is itself a fit point is not listed twice. From 1 to 3 the loop begins at floor(1) + 1
    // = 2 and adds only 2; from 2.5 down to 1 it begins at ceil(2.5) - 1 = 2 and again adds only
    // 2.
    for (double k = step > 0 ? std::floor(from) + 1 : std::ceil(from) - 1; step > 0 ? k < to : k > to; k += step)
        if (k >= 0 && k <= points.length() - 1) {
            // Takes the stored point instead of evaluating the spline there, so the corners come
            // out exactly. The test above passes over whole numbers that have no fit point: from
            // -1.5 to 1.5, k = -1 is left out, while 0 and 1 are kept.
            out.append(points[int(k)]);
            params.append(k);
        }
    // Without this test a range of zero width would list its only point twice.
    if (to != from) {
        out.append(eval(to));
        params.append(to);
    }
}

}  // namespace

// ---- shared member bodies, expanded for both sets of classes ----

#define DRGE_SPLINE_MEMBERS(D, Pt, Vec, Matrix)                                                                        \
    bool DrGeSplineEnt##D::define(int degree, const DrGeKnotVector& knots, const DrArray<Pt>& controlPoints,           \
                                  const DrArray<double>& weights, bool periodic)                                       \
    {                                                                                                                  \
        if (!drge::isValidSpline(drge::SplineDef<Pt>{degree, knots, controlPoints, weights, periodic},                 \
                                 DrGeContext::gTol.equalPoint()))                                                      \
            return false;                                                                                              \
        mDegree = degree;                                                                                              \
        mKnots = knots;                                                                                                \
        mControlPoints = controlPoints;                                                                                \
        mWeights = weights;                                                                                            \
        mPeriodic = periodic;                                                                                          \
        return true;                                                                                                   \
    }                                                                                                                  \
    double DrGeSplineEnt##D::startParam() const                                                                        \
    {                                                                                                                  \
        return mControlPoints.isEmpty() ? 0 : mKnots[mDegree];                                                         \
    }                                                                                                                  \
    double DrGeSplineEnt##D::endParam() const                                                                          \
    {                                                                                                                  \
        return mControlPoints.isEmpty() ? 0 : mKnots[mControlPoints.length()];                                         \
    }                                                                                                                  \
    void DrGeSplineEnt##D::getInterval(DrGeInterval& interval) const                                                   \
    {                                                                                                                  \
        interval.set(startParam(), endParam());                                                                        \
    }                                                                                                                  \
    bool DrGeSplineEnt##D::isClosed(const DrGeTol& tol) const                                                          \
    {                                                                                                                  \
        return mPeriodic || (!mControlPoints.isEmpty() && startPoint().isEqualTo(endPoint(), tol));                    \
    }                                                                                                                  \
    Pt DrGeSplineEnt##D::evalPoint(double param) const                                                                 \
    {                                                                                                                  \
        return drge::evalSpline<Pt, Vec>({mDegree, mKnots, mControlPoints, mWeights, mPeriodic}, param, 0, nullptr);   \
    }                                                                                                                  \
    Pt DrGeSplineEnt##D::evalPoint(double param, int numDeriv, DrArray<Vec>& derivatives) const                        \
    {                                                                                                                  \
        derivatives.setLogicalLength(std::max(numDeriv, 0));                                                           \
        return drge::evalSpline<Pt, Vec>({mDegree, mKnots, mControlPoints, mWeights, mPeriodic}, param, numDeriv,      \
                                         derivatives.asArrayPtr());                                                    \
    }                                                                                                                  \
    Pt DrGeSplineEnt##D::closestPointTo(const Pt& point, const DrGeTol& tol) const                                     \
    {                                                                                                                  \
        return evalPoint(paramOf(point, tol));                                                                         \
    }                                                                                                                  \
    bool DrGeSplineEnt##D::isOn(const Pt& point, const DrGeTol& tol) const                                             \
    {                                                                                                                  \
        return !mControlPoints.isEmpty() && closestPointTo(point, tol).distanceTo(point) <= tol.equalPoint();          \
    }                                                                                                                  \
    double DrGeSplineEnt##D::paramOf(const Pt& point, const DrGeTol&) const                                            \
    {                                                                                                                  \
        if (mControlPoints.isEmpty() || !isFinite(point))                                                              \
            return startParam();                                                                                       \
        drge::CurveProbe<DrGeSplineEnt##D, Pt, Vec> probe(*this);                                                      \
        const double lo = startParam(), hi = endParam();                                                               \
        const drge::SplineDef<Pt> def{mDegree, mKnots, mControlPoints, mWeights, mPeriodic};                           \
        return drge::closestParamOver<decltype(probe), Pt, Vec>(probe, point, lo, hi, drge::knotBreaks(def, lo, hi),   \
                                                                4 * (mDegree + 1));                                    \
    }                                                                                                                  \
    double DrGeSplineEnt##D::length(double fromParam, double toParam, double tol) const                                \
    {                                                                                                                  \
        if (mControlPoints.isEmpty())                                                                                  \
            return 0;                                                                                                  \
        drge::CurveProbe<DrGeSplineEnt##D, Pt, Vec> probe(*this);                                                      \
        const drge::SplineDef<Pt> def{mDegree, mKnots, mControlPoints, mWeights, mPeriodic};                           \
        return drge::lengthOver(probe, fromParam, toParam, drge::knotBreaks(def, fromParam, toParam), tol);            \
    }                                                                                                                  \
    double DrGeSplineEnt##D::paramAtLength(double datumParam, double length, bool posParamDir, double tol) const       \
    {                                                                                                                  \
        if (mControlPoints.isEmpty())                                                                                  \
            return datumParam;                                                                                         \
        drge::CurveProbe<DrGeSplineEnt##D, Pt, Vec> probe(*this);                                                      \
        const double lo = startParam(), hi = endParam();                                                               \
        const drge::SplineDef<Pt> def{mDegree, mKnots, mControlPoints, mWeights, mPeriodic};                           \
        return drge::paramAtLengthOver(probe, datumParam, length, posParamDir, lo, hi, drge::knotBreaks(def, lo, hi),  \
                                       tol);                                                                           \
    }                                                                                                                  \
    void DrGeSplineEnt##D::getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<Pt>& points,    \
                                           DrArray<double>& params) const                                              \
    {                                                                                                                  \
        points.removeAll();                                                                                            \
        params.removeAll();                                                                                            \
        if (mControlPoints.isEmpty())                                                                                  \
            return;                                                                                                    \
        drge::CurveProbe<DrGeSplineEnt##D, Pt, Vec> probe(*this);                                                      \
        const drge::SplineDef<Pt> def{mDegree, mKnots, mControlPoints, mWeights, mPeriodic};                           \
        drge::samplesOver(probe, fromParam, toParam, approxEps, drge::knotBreaks(def, fromParam, toParam), points,     \
                          params);                                                                                     \
    }                                                                                                                  \
    DrGeSplineEnt##D& DrGeSplineEnt##D::transformBy(const Matrix& m)                                                   \
    {                                                                                                                  \
        for (Pt& p : mControlPoints)                                                                                  \
            p.transformBy(m);                                                                                          \
        return *this;                                                                                                  \
    }                                                                                                                  \
                                                                                                                       \
    DrGeNurbCurve##D::DrGeNurbCurve##D(const DrGeLineSeg##D& segment)                                                  \
    {                                                                                                                  \
        const double knots[] = {0, 0, 1, 1};                                                                           \
        DrArray<Pt> points;                                                                                            \
        points.append(segment.startPoint());                                                                           \
        points.append(segment.endPoint());                                                                             \
        define(1, DrGeKnotVector(4, knots), points, DrArray<double>(), false);                                         \
    }                                                                                                                  \
    DrGeNurbCurve##D::DrGeNurbCurve##D(const DrGeEllipArc##D& arc)                                                     \
    {                                                                                                                  \
        DrArray<double> knots, weights;                                                                                \
        DrArray<Pt> points;                                                                                            \
        if (ellipseAsNurbs(arc, knots, points, weights))                                                               \
            define(2, DrGeKnotVector(knots, 0), points, weights, false);                                               \
    }                                                                                                                  \
    DrGeNurbCurve##D& DrGeNurbCurve##D::set(int degree, const DrGeKnotVector& knots, const DrArray<Pt>& controlPoints, \
                                            const DrArray<double>& weights, bool isPeriodic)                           \
    {                                                                                                                  \
        define(degree, knots, controlPoints, weights, isPeriodic);                                                     \
        return *this;                                                                                                  \
    }                                                                                                                  \
    void DrGeNurbCurve##D::getDefinitionData(int& degree, bool& rational, bool& periodic, DrGeKnotVector& knots,       \
                                             DrArray<Pt>& controlPoints, DrArray<double>& weights) const               \
    {                                                                                                                  \
        degree = this->degree();                                                                                       \
        rational = isRational();                                                                                       \
        periodic = isPeriodic();                                                                                       \
        knots = this->knots();                                                                                         \
        controlPoints.removeAll();                                                                                     \
        weights.removeAll();                                                                                           \
        for (int i = 0; i < numControlPoints(); ++i) {                                                                 \
            controlPoints.append(controlPointAt(i));                                                                   \
            if (rational)                                                                                              \
                weights.append(weightAt(i));                                                                           \
        }                                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
    DrGeCubicSplineCurve##D& DrGeCubicSplineCurve##D::set(const DrArray<Pt>& fitPoints, const DrGeTol& tol)            \
    {                                                                                                                  \
        return fit(fitPoints, nullptr, nullptr, tol);                                                                  \
    }                                                                                                                  \
    DrGeCubicSplineCurve##D& DrGeCubicSplineCurve##D::set(const DrArray<Pt>& fitPoints, const Vec& startDeriv,         \
                                                          const Vec& endDeriv, const DrGeTol& tol)                     \
    {                                                                                                                  \
        return fit(fitPoints, &startDeriv, &endDeriv, tol);                                                            \
    }                                                                                                                  \
    DrGeCubicSplineCurve##D& DrGeCubicSplineCurve##D::fit(const DrArray<Pt>& fitPoints, const Vec* startDeriv,         \
                                                          const Vec* endDeriv, const DrGeTol& tol)                     \
    {                                                                                                                  \
        DrArray<double> knots;                                                                                         \
        DrArray<Pt> points;                                                                                            \
        /* Fitted knots are exact: the chords already keep them apart. */                                              \
        if (!drge::fitCubicSpline(fitPoints, startDeriv, endDeriv, std::max(tol.equalPoint(), 0.0), knots, points) ||  \
            !define(3, DrGeKnotVector(knots, 0), points, DrArray<double>(), false))                                    \
            return *this;                                                                                              \
        mFitPoints = fitPoints;                                                                                        \
        mClamped = startDeriv != nullptr;                                                                              \
        mStartDeriv = mClamped ? *startDeriv : Vec();                                                                  \
        mEndDeriv = mClamped ? *endDeriv : Vec();                                                                      \
        return *this;                                                                                                  \
    }                                                                                                                  \
    bool DrGeCubicSplineCurve##D::getEndDerivatives(Vec& startDeriv, Vec& endDeriv) const                              \
    {                                                                                                                  \
        startDeriv = mStartDeriv;                                                                                      \
        endDeriv = mEndDeriv;                                                                                          \
        return mClamped;                                                                                               \
    }                                                                                                                  \
    DrGeCubicSplineCurve##D& DrGeCubicSplineCurve##D::transformBy(const Matrix& m)                                     \
    {                                                                                                                  \
        DrGeSplineEnt##D::transformBy(m);                                                                              \
        for (Pt& p : mFitPoints)                                                                                      \
            p.transformBy(m);                                                                                          \
        mStartDeriv.transformBy(m);                                                                                    \
        mEndDeriv.transformBy(m);                                                                                      \
        return *this;                                                                                                  \
    }                                                                                                                  \
                                                                                                                       \
    DrGePolyline##D& DrGePolyline##D::set(const DrArray<Pt>& points)                                                   \
    {                                                                                                                  \
        if (points.length() < 2)                                                                                       \
            return *this;                                                                                              \
        DrArray<double> knots;                                                                                         \
        for (int i = -1; i <= points.length(); ++i)                                                                    \
            knots.append(std::clamp(i, 0, points.length() - 1));                                                       \
        define(1, DrGeKnotVector(knots, 0), points, DrArray<double>(), false);                                         \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Pt DrGePolyline##D::closestPointTo(const Pt& point, const DrGeTol& tol) const                                      \
    {                                                                                                                  \
        return evalPoint(paramOf(point, tol));                                                                         \
    }                                                                                                                  \
    bool DrGePolyline##D::isOn(const Pt& point, const DrGeTol& tol) const                                              \
    {                                                                                                                  \
        return numFitPoints() > 0 && closestPointTo(point, tol).distanceTo(point) <= tol.equalPoint();                 \
    }                                                                                                                  \
    double DrGePolyline##D::paramOf(const Pt& point, const DrGeTol&) const                                             \
    {                                                                                                                  \
        return numFitPoints() == 0 ? 0 : polylineClosestParam(controlPoints(), point);                                 \
    }                                                                                                                  \
    double DrGePolyline##D::length(double fromParam, double toParam, double) const                                     \
    {                                                                                                                  \
        return polylineLength(controlPoints(), fromParam, toParam);                                                    \
    }                                                                                                                  \
    double DrGePolyline##D::paramAtLength(double datumParam, double length, bool posParamDir, double) const            \
    {                                                                                                                  \
        return polylineParamAtLength(controlPoints(), datumParam, length, posParamDir);                                \
    }                                                                                                                  \
    void DrGePolyline##D::getSamplePoints(double fromParam, double toParam, double, DrArray<Pt>& out,                  \
                                          DrArray<double>& params) const                                               \
    {                                                                                                                  \
        polylineSamples(                                                                                               \
            controlPoints(), fromParam, toParam, [this](double t) { return evalPoint(t); }, out, params);              \
    }

// Each expansion defines the members for one dimension: D is pasted onto the class names, and the
// other arguments are the point, vector and matrix types. An edit to the macro therefore changes
// plane and space alike. New curve data goes in through define, which checks the whole definition
// before it stores any part, so a refused one leaves the old curve intact; fit likewise replaces
// its fit points and end derivatives only after define has accepted. Comments inside the macro
// must keep the block form, since a line comment would swallow the continued lines after it.
DRGE_SPLINE_MEMBERS(2d, DrGePoint2d, DrGeVector2d, DrGeMatrix2d)
DRGE_SPLINE_MEMBERS(3d, DrGePoint3d, DrGeVector3d, DrGeMatrix3d)
#undef DRGE_SPLINE_MEMBERS
