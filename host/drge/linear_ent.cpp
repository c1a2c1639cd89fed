// Lines, rays and segments of the plane and of space share one set of rules, written once
// over the point and vector types.
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// Inclusive parameter limits; an open side holds an infinity.
struct Span {
    double lower;
    double upper;
};

// The parameter range of an entity, widened by the tolerance at bounded ends.
template <class Ent>
Span params(const Ent& e, double slack)
{
    // Parameter 0 is the stored point and 1 is that point plus the direction. The slack is in
    // parameter units, not a distance.
    return {e.hasStartPoint() ? -slack : -kUnbounded, e.hasEndPoint() ? 1 + slack : kUnbounded};
}

template <class Vec>
double paramSlack(const Vec& direction, const DrGeTol& tol)
{
    // Turns a distance into parameter units: a tolerance of 0.01 on a direction of length 10 is
    // 0.001. The direction must not be zero, so callers reject that first.
    return tol.equalPoint() / direction.length();
}

// Collinear entities meet in one point only when their parameter ranges share just that.
template <class Ent, class Pt>
bool touchEndToEnd(const Ent& self, const Ent& other, Pt& point, const DrGeTol& tol)
{
    const Pt otherStart = other.evalPoint(0);
    // a0 and a1 place the other entity's parameters 0 and 1 on this one's scale, which makes both
    // ranges comparable.
    const double a0 = self.paramOf(otherStart);
    const double a1 = self.paramOf(other.evalPoint(1));
    const Span own = params(self, 0);
    Span mapped = params(other, 0);
    // Infinite ends are mapped by sign alone, since a direction running the opposite way turns
    // +infinity into -infinity. Finite ends go through the linear map.
    auto map = [&](double s) { return std::isinf(s) ? (a1 >= a0 ? s : -s) : a0 + s * (a1 - a0); };
    mapped = {map(mapped.lower), map(mapped.upper)};
    // Opposed directions map the lower end above the upper one.
    if (mapped.lower > mapped.upper)
        std::swap(mapped.lower, mapped.upper);
    const double lo = std::max(own.lower, mapped.lower);
    const double hi = std::min(own.upper, mapped.upper);
    const double slack = tol.equalPoint() / self.evalPoint(0).distanceTo(self.evalPoint(1));
    // The first test refuses an overlap longer than the tolerance, the second a gap wider than it.
    // Segments from 0 to 10 and 10 to 20 on one axis give the ranges 0..1 and 1..2, so lo = hi = 1
    // and they touch. Two full lines overlap without end and fail the first test.
    if (!(hi - lo <= slack) || !(lo - hi <= slack))
        return false;
    point = self.evalPoint((lo + hi) / 2);
    return true;
}

// Closest parameters of two non-parallel lines: p1 + t d1 and p2 + u d2.
template <class Vec>
bool closestParams(const Vec& d1, const Vec& d2, const Vec& fromSecondToFirst, double& t, double& u)
{
    const double a = d1.dotProduct(d1), b = d1.dotProduct(d2), c = d2.dotProduct(d2);
    const double d = d1.dotProduct(fromSecondToFirst), e = d2.dotProduct(fromSecondToFirst);
    // This is the squared product of the lengths times the squared sine of the angle, so it
    // vanishes for parallel directions. With p1 = (0, 0), d1 = (2, 0), p2 = (1, -1) and d2 = (0,
    // 1) it is 4, giving t = 2/4 = 0.5 and u = 4/4 = 1, both at (1, 0).
    const double den = a * c - b * b;
    if (!(den != 0) || !std::isfinite(den))
        return false;
    t = (b * e - c * d) / den;
    u = (a * e - b * d) / den;
    // A tiny denominator can still overflow the quotients.
    return std::isfinite(t) && std::isfinite(u);
}

template <class Ent>
bool inRange(const Ent& e, double t, double slack)
{
    const Span s = params(e, slack);
    return t >= s.lower && t <= s.upper;
}

template <class Ent, class Pt, class Vec>
bool intersectLinear(const Ent& self, const Ent& other, const Vec& d1, const Vec& d2, Pt& point, const DrGeTol& tol)
{
    // Zero directions must go first: they have no parallel test and would make paramSlack divide
    // by zero.
    if (d1.isZeroLength(tol) || d2.isZeroLength(tol))
        return false;
    // Parallel entities cannot use closestParams, whose denominator approaches zero for them. They
    // can share a single point only end to end.
    if (d1.isParallelTo(d2, tol))
        return self.isColinearTo(other, tol) && touchEndToEnd(self, other, point, tol);
    double t = 0, u = 0;
    if (!closestParams(d1, d2, self.evalPoint(0) - other.evalPoint(0), t, u))
        return false;
    const Pt p = self.evalPoint(t);
    // Lines in space may pass each other without meeting, so the two closest points must also
    // coincide within the tolerance.
    if (!(p.distanceTo(other.evalPoint(u)) <= tol.equalPoint()))
        return false;
    // The lines meet, but the point must lie on both entities. Each range is widened by its own
    // slack, because the same distance is a different parameter step on each. The output point is
    // written only after this.
    if (!inRange(self, t, paramSlack(d1, tol)) || !inRange(other, u, paramSlack(d2, tol)))
        return false;
    point = p;
    return true;
}

template <class Ent, class Pt, class Vec>
Pt closestOnLinear(const Ent& e, const Pt& origin, const Vec& d, const Pt& point)
{
    const double dd = d.dotProduct(d);
    // A zero direction leaves just the origin as the closest point.
    if (!(dd > 0))
        return origin;
    const Span s = params(e, 0);
    // Clamping moves a foot beyond a bounded end onto that end. On the segment (0, 0) to (10, 0),
    // the point (15, 3) gives 150/100 = 1.5, clamped to 1, hence (10, 0).
    return origin + d * std::clamp((point - origin).dotProduct(d) / dd, s.lower, s.upper);
}

template <class Pt, class Vec>
double paramOnLine(const Pt& origin, const Vec& d, const Pt& point)
{
    const double dd = d.dotProduct(d);
    // Not clamped, so a point beyond an end gets a parameter outside 0..1; touchEndToEnd and the
    // collinearity tests depend on that. A zero direction gives 0.
    return dd > 0 ? (point - origin).dotProduct(d) / dd : 0;
}

template <class Pt, class Vec>
Pt evalLinear(const Pt& origin, const Vec& d, double param, int numDeriv, DrArray<Vec>& derivatives)
{
    // A negative count leaves the array empty. Entry 0 is the first derivative, the direction
    // itself, not the point.
    derivatives.setLogicalLength(std::max(numDeriv, 0));
    for (int i = 0; i < numDeriv; ++i)
        derivatives[i] = i == 0 ? d : Vec();
    return origin + d * param;
}

template <class Ent>
void linearInterval(const Ent& e, DrGeInterval& interval)
{
    // The literal types pick the overload of set: two doubles give two bounds, a bool and a double
    // give one. Integer literals would be ambiguous. The interval keeps its own tolerance.
    if (e.hasStartPoint() && e.hasEndPoint())
        interval.set(0.0, 1.0);
    else if (e.hasStartPoint())
        interval.set(true, 0.0);
    else
        interval.set();
}

// Closed form: the parameter moves by the length over the direction's length, and stops at
// a bounded end.
template <class Ent, class Vec>
double linearParamAtLength(const Ent& e, const Vec& d, double datum, double length, bool forward)
{
    const double speed = d.length();
    // With no usable speed or a value that is not finite, the datum comes back unclamped.
    if (!(speed > 0) || !std::isfinite(length) || !std::isfinite(datum))
        return datum;
    const Span s = params(e, 0);
    // On a direction of length 10, going 3 forward from 0.2 gives 0.5; going 20 forward stops a
    // segment at 1. A negative length moves the other way.
    return std::clamp(datum + (forward ? length : -length) / speed, s.lower, s.upper);
}

template <class Pt>
void linearSamples(double from, double to, const Pt& a, const Pt& b, DrArray<Pt>& points, DrArray<double>& params)
{
    points.removeAll();
    params.removeAll();
    // An open end has no point to sample, so both arrays stay empty. Otherwise they run in step,
    // and the two ends describe a straight piece exactly; equal parameters give one sample.
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    points.append(a);
    params.append(from);
    if (to != from) {
        points.append(b);
        params.append(to);
    }
}

}  // namespace

// ---- plane ----

const DrGeLine2d DrGeLine2d::kXAxis(DrGePoint2d::kOrigin, DrGeVector2d::kXAxis);
const DrGeLine2d DrGeLine2d::kYAxis(DrGePoint2d::kOrigin, DrGeVector2d::kYAxis);

bool DrGeLinearEnt2d::intersectWith(const DrGeLinearEnt2d& other, DrGePoint2d& point, const DrGeTol& tol) const
{
    return intersectLinear(*this, other, mDirection, other.mDirection, point, tol);
}

bool DrGeLinearEnt2d::isParallelTo(const DrGeLinearEnt2d& other, const DrGeTol& tol) const
{
    return mDirection.isParallelTo(other.mDirection, tol);
}

bool DrGeLinearEnt2d::isPerpendicularTo(const DrGeLinearEnt2d& other, const DrGeTol& tol) const
{
    return mDirection.isPerpendicularTo(other.mDirection, tol);
}

bool DrGeLinearEnt2d::isColinearTo(const DrGeLinearEnt2d& other, const DrGeTol& tol) const
{
    if (!isParallelTo(other, tol))
        return false;
    const DrGePoint2d p = other.mPoint;
    // Drops the other entity's stored point onto this carrier line and measures how far it moved.
    // The ends play no part, so two separate segments of one line are collinear.
    return (mPoint + mDirection * paramOnLine(mPoint, mDirection, p)).distanceTo(p) <= tol.equalPoint();
}

void DrGeLinearEnt2d::getLine(DrGeLine2d& line) const
{
    line.set(mPoint, mDirection);
}

void DrGeLinearEnt2d::getPerpLine(const DrGePoint2d& point, DrGeLine2d& line) const
{
    // The given point need not lie on the entity.
    line.set(point, mDirection.perpVector());
}

double DrGeLinearEnt2d::length(double fromParam, double toParam, double) const
{
    // Exact, so the tolerance argument goes unused. The order of the parameters does not matter,
    // and they are not clamped to the ends.
    return std::fabs(toParam - fromParam) * mDirection.length();
}

DrGePoint2d DrGeLinearEnt2d::evalPoint(double param, int numDeriv, DrArray<DrGeVector2d>& derivatives) const
{
    // The parameter is not clamped: on a segment, 2 lies one full length beyond the end.
    return evalLinear(mPoint, mDirection, param, numDeriv, derivatives);
}

void DrGeLinearEnt2d::getInterval(DrGeInterval& interval) const
{
    linearInterval(*this, interval);
}

double DrGeLinearEnt2d::paramAtLength(double datumParam, double length, bool posParamDir, double) const
{
    return linearParamAtLength(*this, mDirection, datumParam, length, posParamDir);
}

void DrGeLinearEnt2d::getSamplePoints(double fromParam, double toParam, double, DrArray<DrGePoint2d>& points,
                                   DrArray<double>& params) const
{
    linearSamples(fromParam, toParam, evalPoint(fromParam), evalPoint(toParam), points, params);
}

DrGeCurve2d* DrGeLinearEnt2d::unboundedCopy() const
{
    // The same point and direction keep every parameter valid on the copy. Nothing here holds on
    // to the new object, so the caller has to delete it.
    return new DrGeLine2d(mPoint, mDirection);
}

DrGePoint2d DrGeLinearEnt2d::closestPointTo(const DrGePoint2d& point, const DrGeTol&) const
{
    return closestOnLinear(*this, mPoint, mDirection, point);
}

bool DrGeLinearEnt2d::isOn(const DrGePoint2d& point, const DrGeTol& tol) const
{
    // Measured to the clamped closest point, so a point on the carrier line but beyond an end is
    // judged by its distance to that end.
    return closestPointTo(point, tol).distanceTo(point) <= tol.equalPoint();
}

double DrGeLinearEnt2d::paramOf(const DrGePoint2d& point, const DrGeTol&) const
{
    return paramOnLine(mPoint, mDirection, point);
}

DrGeLinearEnt2d& DrGeLinearEnt2d::transformBy(const DrGeMatrix2d& m)
{
    mPoint.transformBy(m);
    mDirection.transformBy(m);
    return *this;
}

DrGeLine2d& DrGeLine2d::set(const DrGePoint2d& point, const DrGeVector2d& direction)
{
    mPoint = point;
    mDirection = direction;
    return *this;
}

DrGeLine2d& DrGeLine2d::set(const DrGePoint2d& p1, const DrGePoint2d& p2)
{
    // Parameter 0 falls on p1 and 1 on p2.
    return set(p1, p2 - p1);
}

DrGeLineSeg2d& DrGeLineSeg2d::set(const DrGePoint2d& start, const DrGePoint2d& end)
{
    mPoint = start;
    // The end is kept only as a difference from the start, so equal points leave a zero direction,
    // which the intersection tests refuse.
    mDirection = end - start;
    return *this;
}

void DrGeLineSeg2d::getBisector(DrGeLine2d& line) const
{
    line.set(midPoint(), mDirection.perpVector());
}

DrGeRay2d& DrGeRay2d::set(const DrGePoint2d& point, const DrGeVector2d& direction)
{
    mPoint = point;
    // The direction is not normalized; its length sets the distance covered by one unit of
    // parameter.
    mDirection = direction;
    return *this;
}

// ---- space ----

const DrGeLine3d DrGeLine3d::kXAxis(DrGePoint3d::kOrigin, DrGeVector3d::kXAxis);
const DrGeLine3d DrGeLine3d::kYAxis(DrGePoint3d::kOrigin, DrGeVector3d::kYAxis);
const DrGeLine3d DrGeLine3d::kZAxis(DrGePoint3d::kOrigin, DrGeVector3d::kZAxis);

bool DrGeLinearEnt3d::intersectWith(const DrGeLinearEnt3d& other, DrGePoint3d& point, const DrGeTol& tol) const
{
    return intersectLinear(*this, other, mDirection, other.mDirection, point, tol);
}

bool DrGeLinearEnt3d::projIntersectWith(const DrGeLinearEnt3d& other, const DrGeVector3d& projectDirection,
                                        DrGePoint3d& pointOnThis, DrGePoint3d& pointOnOther,
                                        const DrGeTol& tol) const
{
    const DrGeVector3d n = projectDirection.normal(tol);
    if (n.isZeroLength(tol) || mDirection.isZeroLength(tol) || other.mDirection.isZeroLength(tol))
        return false;
    // Drop the components along the projection; parameters are unchanged by it.
    auto flat = [&n](const DrGeVector3d& v) { return v - n * v.dotProduct(n); };
    // Flattening happens along n. An entity that runs along the projection shrinks to a point, and
    // the next check refuses it, as it does entities that look parallel in this view.
    const DrGeVector3d d1 = flat(mDirection), d2 = flat(other.mDirection);
    if (d1.isZeroLength(tol) || d2.isZeroLength(tol) || d1.isParallelTo(d2, tol))
        return false;
    double t = 0, u = 0;
    if (!closestParams(d1, d2, flat(mPoint - other.mPoint), t, u))
        return false;
    // The slack uses the flattened directions, so the tolerance is a distance as seen along the
    // projection.
    if (!inRange(*this, t, paramSlack(d1, tol)) || !inRange(other, u, paramSlack(d2, tol)))
        return false;
    // The parameters are applied to the unflattened entities. The X axis and a line along Y at
    // height 5, viewed along Z, give (0, 0, 0) and (0, 0, 5). Both outputs stay untouched on
    // failure.
    pointOnThis = evalPoint(t);
    pointOnOther = other.evalPoint(u);
    return true;
}

bool DrGeLinearEnt3d::isParallelTo(const DrGeLinearEnt3d& other, const DrGeTol& tol) const
{
    return mDirection.isParallelTo(other.mDirection, tol);
}

bool DrGeLinearEnt3d::isPerpendicularTo(const DrGeLinearEnt3d& other, const DrGeTol& tol) const
{
    return mDirection.isPerpendicularTo(other.mDirection, tol);
}

bool DrGeLinearEnt3d::isColinearTo(const DrGeLinearEnt3d& other, const DrGeTol& tol) const
{
    // This also refuses zero directions, since isParallelTo answers false for them.
    if (!isParallelTo(other, tol))
        return false;
    const DrGePoint3d p = other.mPoint;
    return (mPoint + mDirection * paramOnLine(mPoint, mDirection, p)).distanceTo(p) <= tol.equalPoint();
}

void DrGeLinearEnt3d::getLine(DrGeLine3d& line) const
{
    line.set(mPoint, mDirection);
}

double DrGeLinearEnt3d::length(double fromParam, double toParam, double) const
{
    return std::fabs(toParam - fromParam) * mDirection.length();
}

DrGePoint3d DrGeLinearEnt3d::evalPoint(double param, int numDeriv, DrArray<DrGeVector3d>& derivatives) const
{
    return evalLinear(mPoint, mDirection, param, numDeriv, derivatives);
}

void DrGeLinearEnt3d::getInterval(DrGeInterval& interval) const
{
    linearInterval(*this, interval);
}

double DrGeLinearEnt3d::paramAtLength(double datumParam, double length, bool posParamDir, double) const
{
    return linearParamAtLength(*this, mDirection, datumParam, length, posParamDir);
}

void DrGeLinearEnt3d::getSamplePoints(double fromParam, double toParam, double, DrArray<DrGePoint3d>& points,
                                   DrArray<double>& params) const
{
    linearSamples(fromParam, toParam, evalPoint(fromParam), evalPoint(toParam), points, params);
}

DrGeCurve3d* DrGeLinearEnt3d::unboundedCopy() const
{
    return new DrGeLine3d(mPoint, mDirection);
}

DrGePoint3d DrGeLinearEnt3d::closestPointTo(const DrGePoint3d& point, const DrGeTol&) const
{
    return closestOnLinear(*this, mPoint, mDirection, point);
}

bool DrGeLinearEnt3d::isOn(const DrGePoint3d& point, const DrGeTol& tol) const
{
    return closestPointTo(point, tol).distanceTo(point) <= tol.equalPoint();
}

double DrGeLinearEnt3d::paramOf(const DrGePoint3d& point, const DrGeTol&) const
{
    return paramOnLine(mPoint, mDirection, point);
}

DrGeLinearEnt3d& DrGeLinearEnt3d::transformBy(const DrGeMatrix3d& m)
{
    mPoint.transformBy(m);
    // The vector transform leaves out the translation, which mPoint has already taken, so the end
    // at parameter 1 lands where the matrix sends it.
    mDirection.transformBy(m);
    return *this;
}

DrGeLine3d& DrGeLine3d::set(const DrGePoint3d& point, const DrGeVector3d& direction)
{
    mPoint = point;
    mDirection = direction;
    return *this;
}

DrGeLine3d& DrGeLine3d::set(const DrGePoint3d& p1, const DrGePoint3d& p2)
{
    return set(p1, p2 - p1);
}

DrGeLineSeg3d& DrGeLineSeg3d::set(const DrGePoint3d& start, const DrGePoint3d& end)
{
    mPoint = start;
    mDirection = end - start;
    return *this;
}

void DrGeLineSeg3d::getBisector(DrGePlane& plane) const
{
    // The segment's direction serves as the plane's normal, so the plane cuts the segment at right
    // angles in its middle.
    plane.set(midPoint(), mDirection);
}

DrGeRay3d& DrGeRay3d::set(const DrGePoint3d& point, const DrGeVector3d& direction)
{
    mPoint = point;
    mDirection = direction;
    return *this;
}

// Defaulted outside their classes, so these are the single, non-inline definitions of the base
// destructors.
DrGeEntity2d::~DrGeEntity2d() = default;
DrGeEntity3d::~DrGeEntity3d() = default;
