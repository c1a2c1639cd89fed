#include "host/drge/circ_arc2d.h"

#include "host/drge/linear_ent2d.h"
#include "host/drge/matrix2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// In [0, 2pi).
double wrap(double a)
{
    a = std::fmod(a, kTwoPi);
    if (a < 0)
        a += kTwoPi;
    return a >= kTwoPi ? 0 : a;
}

bool finite(const DrGePoint2d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& center, double radius)
{
    return set(center, radius, 0, kTwoPi);
}

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& center, double radius, double startAngle, double endAngle,
                                  const DrGeVector2d& refVec, bool isClockWise)
{
    mCenter = center;
    setRadius(radius);
    setRefVec(refVec);
    // An end angle below the start angle goes round through 0.
    const double span = endAngle >= startAngle ? endAngle - startAngle : wrap(endAngle - startAngle);
    // Stored counter-clockwise: a clockwise angle a is the counter-clockwise angle -a.
    if (isClockWise)
        return setAngles(-startAngle, -(startAngle + span));
    return setAngles(startAngle, startAngle + span);
}

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& startPoint, const DrGePoint2d& point,
                                  const DrGePoint2d& endPoint)
{
    DrGeLine2d bisector1, bisector2;
    DrGeLineSeg2d(startPoint, point).getBisector(bisector1);
    DrGeLineSeg2d(point, endPoint).getBisector(bisector2);
    DrGePoint2d center;
    if (startPoint == endPoint || !bisector1.intersectWith(bisector2, center) || !finite(center))
        return *this;
    const DrGeVector2d toStart = startPoint - center;
    const double startAngle = toStart.angle();
    // Counter-clockwise when the three points turn left.
    const bool ccw = (point - startPoint).crossProduct(endPoint - point) > 0;
    const double endAngle = (endPoint - center).angle();
    const double span = ccw ? wrap(endAngle - startAngle) : wrap(startAngle - endAngle);
    mCenter = center;
    mRadius = toStart.length();
    mRefVec = DrGeVector2d::kXAxis;
    mStartAngle = startAngle;
    mEndAngle = ccw ? startAngle + span : startAngle - span;
    return *this;
}

DrGeCircArc2d& DrGeCircArc2d::set(const DrGePoint2d& startPoint, const DrGePoint2d& endPoint, double value,
                                  bool isBulge)
{
    const DrGeVector2d chord = endPoint - startPoint;
    const double c = chord.length();
    if (!std::isfinite(value) || !finite(startPoint) || !finite(endPoint) || startPoint == endPoint)
        return *this;
    double included = 0;  // the angle the arc turns through, signed by its sense
    if (isBulge) {
        if (value == 0)
            return *this;
        included = 4 * std::atan(value);
    } else {
        if (!(value >= c / 2) || value == 0)
            return *this;
        included = 2 * std::asin(std::min(1.0, c / (2 * value)));
    }
    const double turn = std::fabs(included);
    const double radius = c / (2 * std::sin(turn / 2));
    // A counter-clockwise arc of less than a half turn has its centre left of the chord.
    const DrGeVector2d left = chord.perpVector() / c;
    const double offset = radius * std::cos(turn / 2) * (included > 0 ? 1 : -1);
    const DrGePoint2d center = startPoint + chord * 0.5 + left * offset;
    const double startAngle = (startPoint - center).angle();
    mCenter = center;
    mRadius = radius;
    mRefVec = DrGeVector2d::kXAxis;
    mStartAngle = startAngle;
    mEndAngle = startAngle + included;
    return *this;
}

bool DrGeCircArc2d::isClosed(const DrGeTol& tol) const
{
    return sweep() >= kTwoPi || startPoint().isEqualTo(endPoint(), tol);
}

bool DrGeCircArc2d::isInside(const DrGePoint2d& point, const DrGeTol& tol) const
{
    return point.distanceTo(mCenter) < mRadius - tol.equalPoint();
}

DrGeCircArc2d& DrGeCircArc2d::setCenter(const DrGePoint2d& center)
{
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
        mEndAngle = endAngle;
    }
    return *this;
}

DrGeCircArc2d& DrGeCircArc2d::setRefVec(const DrGeVector2d& refVec)
{
    if (!refVec.isZeroLength() && std::isfinite(refVec.x) && std::isfinite(refVec.y))
        mRefVec = refVec.normal();
    return *this;
}

double DrGeCircArc2d::sweep() const
{
    return std::fabs(mEndAngle - mStartAngle);
}

double DrGeCircArc2d::angleOf(const DrGePoint2d& point) const
{
    const DrGeVector2d v = point - mCenter;
    return wrap(std::atan2(mRefVec.crossProduct(v), mRefVec.dotProduct(v)));
}

double DrGeCircArc2d::sweepTo(const DrGePoint2d& point) const
{
    const double a = angleOf(point);
    return isClockWise() ? wrap(mStartAngle - a) : wrap(a - mStartAngle);
}

DrGePoint2d DrGeCircArc2d::evalPoint(double param) const
{
    return mCenter + (mRefVec * std::cos(param) + mRefVec.perpVector() * std::sin(param)) * mRadius;
}

double DrGeCircArc2d::paramOf(const DrGePoint2d& point, const DrGeTol&) const
{
    const double along = sweepTo(point);
    return isClockWise() ? mStartAngle - along : mStartAngle + along;
}

bool DrGeCircArc2d::isOn(const DrGePoint2d& point, const DrGeTol& tol) const
{
    if (!(std::fabs(point.distanceTo(mCenter) - mRadius) <= tol.equalPoint()))
        return false;
    if (sweep() >= kTwoPi)
        return true;
    // Within the angles, or within the tolerance of either end.
    return sweepTo(point) <= sweep() || point.isEqualTo(startPoint(), tol) || point.isEqualTo(endPoint(), tol);
}

DrGePoint2d DrGeCircArc2d::closestPointTo(const DrGePoint2d& point, const DrGeTol&) const
{
    if (point == mCenter)
        return startPoint();
    const DrGePoint2d onCircle = mCenter + (point - mCenter).normal() * mRadius;
    if (sweep() >= kTwoPi || sweepTo(onCircle) <= sweep())
        return onCircle;
    const DrGePoint2d s = startPoint(), e = endPoint();
    return point.distanceTo(s) <= point.distanceTo(e) ? s : e;
}

DrGeCircArc2d& DrGeCircArc2d::transformBy(const DrGeMatrix2d& m)
{
    const DrGePoint2d start = startPoint();
    DrGeVector2d ref = mRefVec;
    ref.transformBy(m);
    mCenter.transformBy(m);
    DrGePoint2d movedStart = start;
    movedStart.transformBy(m);
    mRadius = movedStart.distanceTo(mCenter);
    if (!ref.isZeroLength())
        mRefVec = ref.normal();
    if (m.det() < 0) {
        mStartAngle = -mStartAngle;
        mEndAngle = -mEndAngle;
    }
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
    if (std::fabs(distance - mRadius) <= tol.equalPoint()) {
        candidates[n++] = foot;
    } else if (distance < mRadius) {
        const double h = std::sqrt(mRadius * mRadius - distance * distance);
        candidates[n++] = foot - u * h;
        candidates[n++] = foot + u * h;
    }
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
    if (!(d > tol.equalPoint()) || d > r1 + r2 + tol.equalPoint() || d < std::fabs(r1 - r2) - tol.equalPoint())
        return false;
    const DrGeVector2d u = between / d;
    // Distance from this centre, along u, to the chord through the crossings.
    const double a = (d * d + r1 * r1 - r2 * r2) / (2 * d);
    DrGePoint2d candidates[2];
    int n = 0;
    const bool tangent = std::fabs(d - (r1 + r2)) <= tol.equalPoint() || std::fabs(d - std::fabs(r1 - r2)) <= tol.equalPoint();
    if (tangent) {
        candidates[n++] = mCenter + u * std::clamp(a, -r1, r1);
    } else {
        const double h = std::sqrt(std::max(r1 * r1 - a * a, 0.0));
        candidates[n++] = mCenter + u * a - u.perpVector() * h;
        candidates[n++] = mCenter + u * a + u.perpVector() * h;
    }
    for (int i = 0; i < n; ++i)
        if (isOn(candidates[i], tol) && arc.isOn(candidates[i], tol))
            (count++ == 0 ? p1 : p2) = candidates[i];
    return count > 0;
}
