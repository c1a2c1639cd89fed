// Elliptical arcs of the plane and of space share one set of rules, written once over the
// arc, point and vector types.
#include "host/drge/arc_p.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/curve_p.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/finite_p.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <vector>

using drge::isFinite;
using drge::kTwoPi;
using drge::wrapAngle;

namespace {

// Axes the arc can hold: finite, not zero, perpendicular. Handed back as unit vectors, the
// minor one made exactly perpendicular to the major one.
template <class Vec>
bool usableAxes(const Vec& major, const Vec& minor, Vec& unitMajor, Vec& unitMinor)
{
    // Finiteness is tested before anything is normalised, since a zero or infinite vector has no
    // direction to hand back.
    if (!isFinite(major) || !isFinite(minor) || major.isZeroLength() || minor.isZeroLength())
        return false;
    unitMajor = major.normal();
    const Vec m = minor.normal();
    // Both vectors have unit length here, so the dot product is the cosine of their angle and the
    // limit does not depend on how long the given axes were. The negated comparison also turns
    // away NaN.
    if (!(std::fabs(unitMajor.dotProduct(m)) <= DrGeContext::gTol.equalVector()))
        return false;
    // Taking away the part along the major axis leaves an exactly perpendicular vector, slightly
    // shorter than one, hence the second normal(). Later code reads coordinates by dot products
    // with the two axes, which is only right when they are perpendicular unit vectors.
    unitMinor = (m - unitMajor * unitMajor.dotProduct(m)).normal();
    return true;
}

// The quarter points of the ellipse (multiples of pi/2) inside a range: pieces on which
// the curve turns by at most a quarter, which the numeric rules start from.
std::vector<double> quadrantBreaks(double from, double to)
{
    std::vector<double> out;
    // Counting quarters cannot start or end at such a bound. An empty list is enough, because
    // lengthOver() and samplesOver() turn away ranges that are not finite themselves.
    if (!std::isfinite(from) || !std::isfinite(to))
        return out;
    const double quarter = std::numbers::pi / 2;
    const double lo = std::min(from, to), hi = std::max(from, to);
    // A range of many turns needs no finer start than its turns allow; one so far out that
    // counting quarters by one stops counting takes even pieces too.
    if ((hi - lo) / quarter > 4096 || std::max(std::fabs(lo), std::fabs(hi)) / quarter > 1e15)
        return drge::evenBreaks(lo, hi, 4096);
    // For the range [1, 4] the count starts at ceil(0.64) = 1 and gives 1.571 and 3.142; the next
    // multiple, 4.712, is past the end. A multiple equal to the lower bound is listed too, but
    // piecesOf() drops it. The counter is a double, so a far-out range does not overflow an
    // integer.
    for (double k = std::ceil(lo / quarter); k * quarter < hi; ++k)
        out.push_back(k * quarter);
    return out;
}

// The axes are stored as unit vectors and the radii apart, so they are multiplied together here to
// give the two semi-axis vectors. The parameter is not limited to the arc's sweep, which lets the
// searches over the whole ellipse use the same function. Callers that want no derivatives pass 0
// and a null list.
template <class Arc, class Pt, class Vec>
Pt ellipsePoint(const Arc& e, double t, int numDeriv, DrArray<Vec>* derivatives)
{
    return drge::conicPoint(e.center(), e.majorAxis() * e.majorRadius(), e.minorAxis() * e.minorRadius(), t, numDeriv,
                            derivatives);
}

// Dividing each coordinate by its radius maps the ellipse to the unit circle, where the parameter
// is a true angle. With radii 2 and 1, the point (1.414, 0.707) becomes (0.707, 0.707) and has
// parameter pi/4, although it is seen from the centre at only about 26.6 degrees. For a point off
// the ellipse this is the parameter of its scaled direction, in general not that of the closest
// point.
template <class Arc, class Pt>
double ellipseParamOf(const Arc& e, const Pt& point)
{
    const auto v = point - e.center();
    const double angle =
        std::atan2(v.dotProduct(e.minorAxis()) / e.minorRadius(), v.dotProduct(e.majorAxis()) / e.majorRadius());
    // The angle is measured onward from the start angle and then shifted back, so it is comparable
    // with endAng() even when the sweep passes the place where atan2 jumps. withinSweep() tests
    // only the upper end and relies on this.
    return e.startAng() + wrapAngle(angle - e.startAng());
}

// This is a parameter range, not the angle seen from the centre. Callers take a sweep of kTwoPi or
// more as the whole ellipse, for which neither end limits anything.
template <class Arc>
double sweepOf(const Arc& e)
{
    return e.endAng() - e.startAng();
}

template <class Arc, class Pt, class Vec>
double closestParam(const Arc& e, const Pt& point, double from, double to)
{
    drge::CurveProbe<Arc, Pt, Vec> probe(e);
    // Sixteen samples on each quarter put a whole turn at 65 samples, about 0.098 apart. They only
    // have to single out the right valley of the distance, because closestParamOver() refines
    // every local minimum and keeps the best. Both ends of the range are candidates as well, so a
    // nearest point at the end of an arc is found.
    return drge::closestParamOver<decltype(probe), Pt, Vec>(probe, point, from, to, quadrantBreaks(from, to), 16);
}

// Distance from the point to the whole ellipse.
template <class Arc, class Pt, class Vec>
double ellipseDistance(const Arc& e, const Pt& point)
{
    // The range is a full turn whatever the arc's own angles are. Line crossings are first judged
    // against the complete ellipse, and withinSweep() then decides whether they belong to the arc.
    const double t = closestParam<Arc, Pt, Vec>(e, point, 0, kTwoPi);
    return ellipsePoint<Arc, Pt, Vec>(e, t, 0, nullptr).distanceTo(point);
}

// On the whole ellipse (within the tolerance): inside the sweep, or at an end.
template <class Arc, class Pt>
bool withinSweep(const Arc& e, const Pt& onEllipse, const DrGeTol& tol)
{
    // The point must already be known to lie on the ellipse, because ellipseParamOf() gives a
    // parameter for any point at all. The two comparisons with the end points are needed for
    // rounding: a point a hair before the start reads as nearly a full turn past it and would fail
    // the test against endAng().
    return sweepOf(e) >= kTwoPi || ellipseParamOf(e, onEllipse) <= e.endAng() ||
           onEllipse.isEqualTo(e.startPoint(), tol) || onEllipse.isEqualTo(e.endPoint(), tol);
}

template <class Arc, class Pt, class Vec>
bool ellipseIsOn(const Arc& e, const Pt& point, const DrGeTol& tol)
{
    // The search is limited to the arc's own angles, unlike ellipseDistance(). A point on the part
    // of the ellipse that the arc leaves out is therefore measured to the nearer end and is not on
    // the arc.
    const double t = closestParam<Arc, Pt, Vec>(e, point, e.startAng(), e.endAng());
    return ellipsePoint<Arc, Pt, Vec>(e, t, 0, nullptr).distanceTo(point) <= tol.equalPoint();
}

// Crossings of the whole ellipse with the line o + s d lying in its plane, as parameters s:
// the ellipse scaled to the unit circle turns the question into a quadratic. Whether a
// near miss or a near double root is a tangent is decided in model units.
template <class Arc, class Pt, class Vec>
int ellipseLineParams(const Arc& e, const Pt& o, const Vec& d, const DrGeTol& tol, double s[2])
{
    const Vec fromCenter = o - e.center();
    const double a = e.majorRadius(), b = e.minorRadius();
    // From here on the line is expressed in coordinates where the ellipse is the unit circle. The
    // scaling is linear, so the parameter s of a crossing is the same in both systems and needs no
    // conversion back.
    const double ox = fromCenter.dotProduct(e.majorAxis()) / a, oy = fromCenter.dotProduct(e.minorAxis()) / b;
    const double dx = d.dotProduct(e.majorAxis()) / a, dy = d.dotProduct(e.minorAxis()) / b;
    // These are the coefficients of qa s^2 + 2 qb s + qc = 0, with qb holding half the linear
    // term, so no factors 4 or 2 appear below. With radii 2 and 1, o = (-4, 0) and d = (1, 0) they
    // are 0.25, -1 and 3. The discriminant is then 0.25, middle is 4 and h is 2, giving s = 2 and
    // 6, the points x = -2 and x = 2.
    const double qa = dx * dx + dy * dy, qb = ox * dx + oy * dy, qc = ox * ox + oy * oy - 1;
    // A direction with no part in the ellipse's plane would lead to a division by zero in the next
    // steps.
    if (!(qa > 0))
        return 0;
    const double discriminant = qb * qb - qa * qc;
    const double middle = -qb / qa;
    if (discriminant <= 0) {
        // Without two real roots, middle is where the scaled line passes closest to the centre.
        // That single point still counts as a tangent when it lies within equalPoint() of the real
        // ellipse, so a line that misses by rounding alone is not lost.
        if (!(ellipseDistance<Arc, Pt, Vec>(e, o + d * middle) <= tol.equalPoint()))
            return 0;
        s[0] = middle;
        return 1;
    }
    const double h = std::sqrt(discriminant) / qa;
    // The roots are 2h apart in s, so d * (2h) is the chord between the two crossings in model
    // units. Comparing h itself would make the answer depend on the length of d. A chord within
    // the tolerance is reported as one touching point at its middle.
    if ((d * (2 * h)).length() <= tol.equalPoint()) {
        s[0] = middle;
        return 1;
    }
    s[0] = middle - h;
    s[1] = middle + h;
    return 2;
}

template <class Arc, class Pt, class Vec, class Line>
bool ellipseIntersectLine(const Arc& e, const Line& line, int& count, Pt& p1, Pt& p2, const DrGeTol& tol)
{
    // The count is reset before any early return, so a failed call leaves it at 0. The points p1
    // and p2 are written only when a crossing is accepted.
    count = 0;
    const Pt o = line.evalPoint(0);
    // The direction is the difference of two evaluated points and is not normalised, so every s
    // below is a multiple of this d. A line too short to give a direction is refused next.
    const Vec d = line.evalPoint(1) - o;
    if (d.isZeroLength(tol) || !isFinite(d) || !isFinite(o))
        return false;
    double s[2] = {};
    int n = 0;
    // The condition is settled at compile time, and the branch for space is not instantiated for
    // the plane types. Only in space can a line miss or pierce the plane of the ellipse.
    if constexpr (std::is_same_v<Pt, DrGePoint3d>) {
        const Vec normal = e.normal();
        // The line's direction is normalised first, so whether it counts as parallel to the plane
        // depends on its angle and not on its length.
        const double along = d.normal().dotProduct(normal);
        if (std::fabs(along) <= tol.equalVector()) {
            const double height = (o - e.center()).dotProduct(normal);
            if (std::fabs(height) > tol.equalPoint())
                return false;
            // A line within the tolerance of the plane is slid into it, because
            // ellipseLineParams() requires a line lying there. The shift is along the normal, so
            // the parameters found also hold for the unshifted line.
            n = ellipseLineParams<Arc, Pt, Vec>(e, o - normal * height, d, tol, s);
        } else {
            // A line that is not parallel meets the plane in one point, and this is its parameter.
            // The divisor cannot vanish, since the parallel case was taken out above. The point
            // counts only if it lies on the ellipse's curve within equalPoint(); one in the
            // interior is no crossing.
            s[0] = (e.center() - o).dotProduct(normal) / d.dotProduct(normal);
            n = ellipseDistance<Arc, Pt, Vec>(e, o + d * s[0]) <= tol.equalPoint() ? 1 : 0;
        }
    } else {
        n = ellipseLineParams<Arc, Pt, Vec>(e, o, d, tol, s);
    }
    for (int i = 0; i < n; ++i) {
        // The point is built from the original o, so after a slide into the plane it still lies on
        // the caller's line and may stand off the ellipse by the small height.
        const Pt p = o + d * s[i];
        // The equations treated the line as endless and the ellipse as whole, so both limits are
        // applied here. Accepted points fill p1 first: when only the second crossing survives, it
        // lands in p1 and p2 stays untouched.
        if (line.isOn(p, tol) && withinSweep(e, p, tol))
            (count++ == 0 ? p1 : p2) = p;
    }
    return count > 0;
}

// The principal axes of the ellipse whose conjugate semi-diameters are u and v (the images
// of the old radius vectors): turning the parameter by t0 makes them perpendicular.
template <class Vec>
double principalTurn(const Vec& u, const Vec& v)
{
    // The squared length of u cos t + v sin t is extreme where tan 2t = 2 u.v / (u.u - v.v), and
    // atan2 picks the longest one, so the new major axis is the longer. For the sheared circle u =
    // (1, 0), v = (1, 1) the turn is 0.5 * atan2(2, -1) = 1.017, which gives radii of about 1.618
    // and 0.618. Perpendicular vectors of equal length give 0, so a circle that stays a circle is
    // not turned.
    return 0.5 * std::atan2(2 * u.dotProduct(v), u.dotProduct(u) - v.dotProduct(v));
}

}  // namespace

// ---- shared member bodies, expanded for both classes ----

#define DRGE_ELLIPSE_MEMBERS(Arc, Circ, Pt, Vec, Line, Matrix, Curve)                                                  \
    Arc& Arc::set(const Circ& arc)                                                                                     \
    {                                                                                                                  \
        return set(arc.center(), circleMajor(arc), circleMinor(arc), arc.radius(), arc.radius(), arc.startAng(),       \
                   arc.endAng());                                                                                      \
    }                                                                                                                  \
    Arc& Arc::set(const Pt& center, const Vec& majorAxis, const Vec& minorAxis, double majorRadius,                    \
                  double minorRadius)                                                                                  \
    {                                                                                                                  \
        return set(center, majorAxis, minorAxis, majorRadius, minorRadius, 0, kTwoPi);                                 \
    }                                                                                                                  \
    Arc& Arc::set(const Pt& center, const Vec& majorAxis, const Vec& minorAxis, double majorRadius,                    \
                  double minorRadius, double startAngle, double endAngle)                                              \
    {                                                                                                                  \
        Vec major, minor;                                                                                              \
        if (!isFinite(center) || !usableAxes(majorAxis, minorAxis, major, minor) || !(majorRadius > 0) ||              \
            !(minorRadius > 0) || !std::isfinite(majorRadius) || !std::isfinite(minorRadius) ||                        \
            !std::isfinite(startAngle) || !std::isfinite(endAngle))                                                    \
            return *this;                                                                                              \
        mCenter = center;                                                                                              \
        mMajorAxis = major;                                                                                            \
        mMinorAxis = minor;                                                                                            \
        mMajorRadius = majorRadius;                                                                                    \
        mMinorRadius = minorRadius;                                                                                    \
        mStartAngle = startAngle;                                                                                      \
        mEndAngle = drge::arcEndAngle(startAngle, endAngle);         \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Arc& Arc::setAngles(double startAngle, double endAngle)                                                            \
    {                                                                                                                  \
        return set(mCenter, mMajorAxis, mMinorAxis, mMajorRadius, mMinorRadius, startAngle, endAngle);                 \
    }                                                                                                                  \
    bool Arc::isClosed(const DrGeTol& tol) const                                                                       \
    {                                                                                                                  \
        return sweepOf(*this) >= kTwoPi || startPoint().isEqualTo(endPoint(), tol);                                    \
    }                                                                                                                  \
    bool Arc::isCircular(const DrGeTol& tol) const                                                                     \
    {                                                                                                                  \
        return std::fabs(mMajorRadius - mMinorRadius) <= tol.equalPoint();                                             \
    }                                                                                                                  \
    bool Arc::intersectWith(const Line& line, int& count, Pt& p1, Pt& p2, const DrGeTol& tol) const                    \
    {                                                                                                                  \
        return ellipseIntersectLine<Arc, Pt, Vec>(*this, line, count, p1, p2, tol);                                    \
    }                                                                                                                  \
    void Arc::getInterval(DrGeInterval& interval) const                                                                \
    {                                                                                                                  \
        interval.set(mStartAngle, mEndAngle);                                                                          \
    }                                                                                                                  \
    Pt Arc::closestPointTo(const Pt& point, const DrGeTol&) const                                                      \
    {                                                                                                                  \
        return evalPoint(closestParam<Arc, Pt, Vec>(*this, point, mStartAngle, mEndAngle));                            \
    }                                                                                                                  \
    bool Arc::isOn(const Pt& point, const DrGeTol& tol) const                                                          \
    {                                                                                                                  \
        return ellipseIsOn<Arc, Pt, Vec>(*this, point, tol);                                                           \
    }                                                                                                                  \
    Pt Arc::evalPoint(double param) const                                                                              \
    {                                                                                                                  \
        return ellipsePoint<Arc, Pt, Vec>(*this, param, 0, nullptr);                                                   \
    }                                                                                                                  \
    Pt Arc::evalPoint(double param, int numDeriv, DrArray<Vec>& derivatives) const                                     \
    {                                                                                                                  \
        return ellipsePoint<Arc, Pt, Vec>(*this, param, numDeriv, &derivatives);                                       \
    }                                                                                                                  \
    double Arc::paramOf(const Pt& point, const DrGeTol&) const                                                         \
    {                                                                                                                  \
        return ellipseParamOf(*this, point);                                                                           \
    }                                                                                                                  \
    double Arc::length(double fromParam, double toParam, double tol) const                                             \
    {                                                                                                                  \
        drge::CurveProbe<Arc, Pt, Vec> probe(*this);                                                                   \
        return drge::lengthOver(probe, fromParam, toParam, quadrantBreaks(fromParam, toParam), tol);                   \
    }                                                                                                                  \
    double Arc::paramAtLength(double datumParam, double length, bool posParamDir, double tol) const                    \
    {                                                                                                                  \
        drge::CurveProbe<Arc, Pt, Vec> probe(*this);                                                                   \
        return drge::paramAtLengthOver(probe, datumParam, length, posParamDir, mStartAngle, mEndAngle,                 \
                                       quadrantBreaks(mStartAngle, mEndAngle), tol);                                   \
    }                                                                                                                  \
    void Arc::getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<Pt>& points,                 \
                              DrArray<double>& params) const                                                           \
    {                                                                                                                  \
        drge::CurveProbe<Arc, Pt, Vec> probe(*this);                                                                   \
        drge::samplesOver(probe, fromParam, toParam, approxEps, quadrantBreaks(fromParam, toParam), points, params);   \
    }                                                                                                                  \
    Curve* Arc::unboundedCopy() const                                                                                  \
    {                                                                                                                  \
        return new Arc(mCenter, mMajorAxis, mMinorAxis, mMajorRadius, mMinorRadius, 0, kTwoPi);                        \
    }                                                                                                                  \
    Arc& Arc::transformBy(const Matrix& m)                                                                             \
    {                                                                                                                  \
        Vec u = mMajorAxis * mMajorRadius, v = mMinorAxis * mMinorRadius;                                              \
        u.transformBy(m);                                                                                              \
        v.transformBy(m);                                                                                              \
        Pt center = mCenter;                                                                                           \
        center.transformBy(m);                                                                                         \
        const double t0 = principalTurn(u, v);                                                                         \
        const Vec major = u * std::cos(t0) + v * std::sin(t0), minor = v * std::cos(t0) - u * std::sin(t0);            \
        const double a = major.length(), b = minor.length();                                                           \
        if (!isFinite(center) || !(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b) ||                     \
            !(b > a * 1e-12 && a > b * 1e-12))                                                                         \
            return *this;                                                                                              \
        /* A point of parameter t moves to parameter t - t0 on the new axes. */                                        \
        const double start = mStartAngle - t0;                                                                         \
        return set(center, major, minor, a, b, start, start + (mEndAngle - mStartAngle));                              \
    }

namespace {

// These overloads let the one macro body serve both circle types by argument type. They stand
// before the macro is expanded, since that is where its names are looked up. The reference vector
// becomes the major axis because the circle's angles are passed on unchanged and must keep naming
// the same points.
DrGeVector2d circleMajor(const DrGeCircArc2d& arc)
{
    return arc.refVec();
}
DrGeVector2d circleMinor(const DrGeCircArc2d& arc)
{
    // For a clockwise circle the minor axis is reversed, so that growing parameters run the other
    // way round. The start and end angles can then be taken over without a change of sign.
    return arc.isClockWise() ? -arc.refVec().perpVector() : arc.refVec().perpVector();
}
DrGeVector3d circleMajor(const DrGeCircArc3d& arc)
{
    return arc.refVec();
}
DrGeVector3d circleMinor(const DrGeCircArc3d& arc)
{
    // The cross product gives the in-plane direction a quarter turn from the reference vector,
    // counterclockwise about the normal: normal z and reference x give y.
    return arc.normal().crossProduct(arc.refVec());
}

}  // namespace

// In both classes the seven-argument set() is the gate that the other setters, setAngles() and
// transformBy() pass through, and refused input leaves the arc as it was. transformBy() maps the
// two radius vectors, which a shear or uneven scale leaves no longer perpendicular, and turns them
// by t0 to the new axes. The start angle drops by t0 and the sweep is kept, so the same points
// remain the ends. An image flattened to a radius ratio of 1e-12 or less is refused.
DRGE_ELLIPSE_MEMBERS(DrGeEllipArc2d, DrGeCircArc2d, DrGePoint2d, DrGeVector2d, DrGeLinearEnt2d, DrGeMatrix2d,
                     DrGeCurve2d)
DRGE_ELLIPSE_MEMBERS(DrGeEllipArc3d, DrGeCircArc3d, DrGePoint3d, DrGeVector3d, DrGeLinearEnt3d, DrGeMatrix3d,
                     DrGeCurve3d)
#undef DRGE_ELLIPSE_MEMBERS
