/*
 * Builds circular arcs of the plane from several kinds of input and answers questions about them:
 * points, parameters, lengths, nearest points and crossings. The sense of the arc is folded into
 * sideVec(), so the same formulas serve clockwise and counter-clockwise arcs. Setters test their
 * input first and write the fields only afterwards, so a refused call changes nothing. Questions
 * of position go through angleOf() and sweepTo(), whose result is compared with sweep(). The
 * intersection methods find candidates on the whole circles, then keep those that isOn() accepts.
 */
#include "host/drge/circ_arc2d.h"

#include "host/drge/arc_p.h"
#include "host/drge/finite_p.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/matrix2d.h"

#include <algorithm>
#include <cmath>

using drge::isFinite;
using drge::kTwoPi;
using drge::wrapAngle;

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& center, double radius)
{
    // The two arguments left out also put the reference vector back to the x axis and the sense to
    // counter-clockwise.
    return set(center, radius, 0, kTwoPi);
}

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& center, double radius, double startAngle, double endAngle,
                                  const DrGeVector2d& refVec, bool isClockWise)
{
    // Written as !(radius >= 0) so that NaN is refused too; a radius of exactly 0 is accepted.
    if (!isFinite(center) || !(radius >= 0) || !std::isfinite(radius) || !isFinite(refVec) || refVec.isZeroLength() ||
        !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return *this;
    mCenter = center;
    mRadius = radius;
    // Kept at unit length, because evalPoint() multiplies it by the radius.
    mRefVec = refVec.normal();
    mClockWise = isClockWise;
    mStartAngle = startAngle;
    // sweep() is a plain difference, so the end must not lie below the start: 3pi/2 to pi/2 has to
    // be held as 3pi/2 to 5pi/2, a sweep of pi.
    mEndAngle = drge::arcEndAngle(startAngle, endAngle);
    return *this;
}

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& startPoint, const DrGePoint2d& point,
                                  const DrGePoint2d& endPoint)
{
    // The centre is equally far from all three points, so it lies where the perpendicular
    // bisectors of the two chords cross. Collinear points give parallel bisectors.
    DrGeLine2d bisector1, bisector2;
    DrGeLineSeg2d(startPoint, point).getBisector(bisector1);
    DrGeLineSeg2d(point, endPoint).getBisector(bisector2);
    DrGePoint2d center;
    if (startPoint == endPoint || !bisector1.intersectWith(bisector2, center) || !isFinite(center))
        return *this;
    // Counter-clockwise when the three points turn left.
    const bool ccw = (point - startPoint).crossProduct(endPoint - point) > 0;
    // A clockwise arc stores the usual angle negated. A start straight above the centre has the
    // usual angle pi/2, is stored as 3pi/2 when clockwise, and evaluates back to the top because
    // sideVec() then points down.
    const double sign = ccw ? 1 : -1;
    const double startAngle = wrapAngle(sign * (startPoint - center).angle());
    const double endAngle = wrapAngle(sign * (endPoint - center).angle());
    mCenter = center;
    mRadius = (startPoint - center).length();
    mRefVec = DrGeVector2d::kXAxis;
    mClockWise = !ccw;
    mStartAngle = startAngle;
    mEndAngle = startAngle + drge::sweepBetween(startAngle, endAngle);
    return *this;
}

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& startPoint, const DrGePoint2d& endPoint, double value,
                                  bool isBulge)
{
    const DrGeVector2d chord = endPoint - startPoint;
    const double c = chord.length();
    if (!std::isfinite(value) || !isFinite(startPoint) || !isFinite(endPoint) || startPoint == endPoint)
        return *this;
    double included = 0;  // the angle the arc turns through, signed by its sense
    if (isBulge) {
        if (value == 0)
            return *this;
        // A bulge of 1 gives 4 * pi/4 = pi, and -1 the same turn clockwise.
        included = 4 * std::atan(value);
    } else {
        if (!(value >= c / 2) || value == 0)
            return *this;
        // The asin is at most pi/2, so the turn is at most pi, which makes this the shorter arc.
        // The min stops rounding from pushing the argument above 1, where asin gives NaN.
        included = 2 * std::asin(std::min(1.0, c / (2 * value)));
    }
    const double turn = std::fabs(included);
    const double radius = c / (2 * std::sin(turn / 2));
    // A counter-clockwise arc of less than a half turn has its centre left of the chord.
    const DrGeVector2d left = chord.perpVector() / c;
    // The cosine is negative past a half turn, which moves the centre across the chord. For a
    // chord from (0, 0) to (2, 0) and a turn of +pi/2, the radius is 1.414, the offset 1 and the
    // centre (1, 1).
    const double offset = radius * std::cos(turn / 2) * (included > 0 ? 1 : -1);
    const DrGePoint2d center = startPoint + chord * 0.5 + left * offset;
    const double startAngle = wrapAngle((included > 0 ? 1 : -1) * (startPoint - center).angle());
    mCenter = center;
    mRadius = radius;
    mRefVec = DrGeVector2d::kXAxis;
    mClockWise = included < 0;
    mStartAngle = startAngle;
    // Adding the turn, instead of wrapping the end point's own angle, keeps the end above the
    // start.
    mEndAngle = startAngle + turn;
    return *this;
}

bool DrGeCircArc2d::isClosed(const DrGeTol& tol) const
{
    return sweep() >= kTwoPi || startPoint().isEqualTo(endPoint(), tol);
}

bool DrGeCircArc2d::isInside(const DrGePoint2d& point, const DrGeTol& tol) const
{
    // Points within the tolerance of the circle do not count as inside, so a radius no larger than
    // the tolerance has no inside.
    return point.distanceTo(mCenter) < mRadius - tol.equalPoint();
}

DrGeCircArc2d& DrGeCircArc2d::setCenter(const DrGePoint2d& center)
{
    if (isFinite(center))
        mCenter = center;
    return *this;
}

DrGeCircArc2d& DrGeCircArc2d::setRadius(double radius)
{
    if (radius >= 0 && std::isfinite(radius))
        mRadius = radius;
    return *this;
}

DrGeCircArc2d& DrGeCircArc2d::setAngles(double startAngle, double endAngle)
{
    if (std::isfinite(startAngle) && std::isfinite(endAngle)) {
        mStartAngle = startAngle;
        mEndAngle = drge::arcEndAngle(startAngle, endAngle);
    }
    return *this;
}

DrGeCircArc2d& DrGeCircArc2d::setRefVec(const DrGeVector2d& refVec)
{
    // The angles stay as they are, so a new reference vector turns the arc about its centre.
    if (!refVec.isZeroLength() && isFinite(refVec))
        mRefVec = refVec.normal();
    return *this;
}

double DrGeCircArc2d::angleOf(const DrGePoint2d& point) const
{
    const DrGeVector2d v = point - mCenter;
    // Both dot products carry the distance from the centre as a common factor, so the point need
    // not lie on the circle.
    return wrapAngle(std::atan2(sideVec().dotProduct(v), mRefVec.dotProduct(v)));
}

double DrGeCircArc2d::sweepTo(const DrGePoint2d& point) const
{
    // Wrapping carries the count through angle 0: with a start of 3pi/2, a point at pi/4 gives
    // -5pi/4, which becomes 3pi/4.
    return wrapAngle(angleOf(point) - mStartAngle);
}

void DrGeCircArc2d::getInterval(DrGeInterval& interval) const
{
    interval.set(mStartAngle, mEndAngle);
}

DrGePoint2d DrGeCircArc2d::evalPoint(double param) const
{
    return drge::conicPoint<DrGePoint2d, DrGeVector2d>(mCenter, mRefVec * mRadius, sideVec() * mRadius, param, 0, nullptr);
}

DrGePoint2d DrGeCircArc2d::evalPoint(double param, int numDeriv, DrArray<DrGeVector2d>& derivatives) const
{
    return drge::conicPoint(mCenter, mRefVec * mRadius, sideVec() * mRadius, param, numDeriv, &derivatives);
}

double DrGeCircArc2d::paramOf(const DrGePoint2d& point, const DrGeTol&) const
{
    // Not clamped: for a point off the arc the result can lie beyond the end angle.
    return mStartAngle + sweepTo(point);
}

double DrGeCircArc2d::length(double fromParam, double toParam, double) const
{
    return drge::arcLength(mRadius, fromParam, toParam);
}

double DrGeCircArc2d::paramAtLength(double datumParam, double length, bool posParamDir, double) const
{
    return drge::arcParamAtLength(mRadius, mStartAngle, mEndAngle, datumParam, length, posParamDir);
}

void DrGeCircArc2d::getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                                    DrArray<double>& params) const
{
    drge::arcSamples(*this, fromParam, toParam, approxEps, points, params);
}

DrGeCurve2d* DrGeCircArc2d::unboundedCopy() const
{
    // The caller receives a new heap object and has to delete it.
    return new DrGeCircArc2d(mCenter, mRadius, 0, kTwoPi, mRefVec, mClockWise);
}

bool DrGeCircArc2d::isOn(const DrGePoint2d& point, const DrGeTol& tol) const
{
    if (!(std::fabs(point.distanceTo(mCenter) - mRadius) <= tol.equalPoint()))
        return false;
    // A point a hair before the start gets a sweepTo() of nearly 2pi, hence the separate tolerance
    // tests of the ends below.
    if (sweep() >= kTwoPi)
        return true;
    // Within the angles, or within the tolerance of either end.
    return sweepTo(point) <= sweep() || point.isEqualTo(startPoint(), tol) || point.isEqualTo(endPoint(), tol);
}

DrGePoint2d DrGeCircArc2d::closestPointTo(const DrGePoint2d& point, const DrGeTol&) const
{
    // The centre is equally far from the whole circle and gives no direction to normalise.
    if (point == mCenter)
        return startPoint();
    const DrGePoint2d onCircle = mCenter + (point - mCenter).normal() * mRadius;
    if (sweep() >= kTwoPi || sweepTo(onCircle) <= sweep())
        return onCircle;
    // The nearest point of the circle falls in the gap, so the nearer end is the answer; a tie
    // goes to the start.
    const DrGePoint2d s = startPoint(), e = endPoint();
    return point.distanceTo(s) <= point.distanceTo(e) ? s : e;
}

DrGeCircArc2d& DrGeCircArc2d::transformBy(const DrGeMatrix2d& m)
{
    // Taken before any field changes, since startPoint() reads the centre, radius and reference
    // vector.
    const DrGePoint2d start = startPoint();
    DrGeVector2d ref = mRefVec;
    ref.transformBy(m);
    mCenter.transformBy(m);
    DrGePoint2d movedStart = start;
    movedStart.transformBy(m);
    mRadius = movedStart.distanceTo(mCenter);
    if (!ref.isZeroLength())
        mRefVec = ref.normal();
    // A mirror turns the quarter-turned axis the other way: the angles stay, the sense turns.
    if (m.det() < 0)
        mClockWise = !mClockWise;
    return *this;
}

bool DrGeCircArc2d::intersectWith(const DrGeLinearEnt2d& line, int& count, DrGePoint2d& p1, DrGePoint2d& p2,
                                  const DrGeTol& tol) const
{
    count = 0;
    const DrGePoint2d origin = line.evalPoint(0);
    const DrGeVector2d d = line.evalPoint(1) - origin;
    if (d.isZeroLength(tol))
        return false;
    const DrGeVector2d u = d.normal();
    const DrGePoint2d foot = origin + u * (mCenter - origin).dotProduct(u);
    const double distance = foot.distanceTo(mCenter);
    DrGePoint2d candidates[2];
    int n = 0;
    // Tested before the crossing case, so a line that barely cuts or barely misses the circle
    // gives one point, not two nearly equal ones or none.
    if (std::fabs(distance - mRadius) <= tol.equalPoint()) {
        candidates[n++] = foot;
    } else if (distance < mRadius) {
        // Half the chord by Pythagoras: radius 5 and distance 3 give 4.
        const double h = std::sqrt(mRadius * mRadius - distance * distance);
        candidates[n++] = foot - u * h;
        candidates[n++] = foot + u * h;
    }
    // The first hit goes to p1 and the second to p2; without a hit they keep the caller's values.
    for (int i = 0; i < n; ++i)
        if (line.isOn(candidates[i], tol) && isOn(candidates[i], tol))
            (count++ == 0 ? p1 : p2) = candidates[i];
    return count > 0;
}

bool DrGeCircArc2d::intersectWith(const DrGeCircArc2d& arc, int& count, DrGePoint2d& p1, DrGePoint2d& p2,
                                  const DrGeTol& tol) const
{
    count = 0;
    const DrGeVector2d between = arc.mCenter - mCenter;
    const double d = between.length();
    const double r1 = mRadius, r2 = arc.mRadius;
    // Radii 5 and 3 can meet only for centre distances from 2 to 8, give or take the tolerance.
    if (!(d > tol.equalPoint()) || d > r1 + r2 + tol.equalPoint() || d < std::fabs(r1 - r2) - tol.equalPoint())
        return false;
    const DrGeVector2d u = between / d;
    // Distance from this centre, along u, to the chord through the crossings.
    const double a = (d * d + r1 * r1 - r2 * r2) / (2 * d);
    DrGePoint2d candidates[2];
    int n = 0;
    const bool tangent = std::fabs(d - (r1 + r2)) <= tol.equalPoint() || std::fabs(d - std::fabs(r1 - r2)) <= tol.equalPoint();
    if (tangent) {
        // Within the tolerance, a can slightly exceed the radius, so it is clamped. It is negative
        // when this circle touches the larger one from inside: r1 = 2, r2 = 5 and d = 3 give a =
        // -2.
        candidates[n++] = mCenter + u * std::clamp(a, -r1, r1);
    } else {
        // With r1 = r2 = 5 and d = 6, a is 3 and h is 4. The max keeps rounding from putting a
        // negative number under the root.
        const double h = std::sqrt(std::max(r1 * r1 - a * a, 0.0));
        candidates[n++] = mCenter + u * a - u.perpVector() * h;
        candidates[n++] = mCenter + u * a + u.perpVector() * h;
    }
    for (int i = 0; i < n; ++i)
        if (isOn(candidates[i], tol) && arc.isOn(candidates[i], tol))
            (count++ == 0 ? p1 : p2) = candidates[i];
    return count > 0;
}
