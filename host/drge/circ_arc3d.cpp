/*
 * Does for arcs in space what is needed to build, evaluate, measure, transform and intersect them.
 * An arc lies in the plane through its centre across a unit normal, with its angles counted from a
 * unit reference vector in that plane; the normal settles which way they grow, so there is no
 * separate sense flag. The general setter restores these rules, and the other setters that change
 * angles or axes go through it. Crossings are reduced to a line in the arc's plane, solved by
 * lineParams() for the whole circle, or to two circles in one plane. The candidates are then
 * checked with isOn().
 */
#include "host/drge/circ_arc3d.h"

#include "host/drge/arc_p.h"
#include "host/drge/finite_p.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"

#include <algorithm>
#include <cmath>

using drge::isFinite;
using drge::kTwoPi;
using drge::wrapAngle;

namespace {

// Keeps up to two points, appending in order.
struct Found {
    int count = 0;
    DrGePoint3d points[2];
    // Relies on the callers to stay within the two slots: a line or a different circle meets a
    // circle in at most two points.
    void add(const DrGePoint3d& p) { points[count++] = p; }
};

}  // namespace

DrGeCircArc3d& DrGeCircArc3d::set(const DrGePoint3d& center, const DrGeVector3d& normal, double radius)
{
    // The reference vector is derived from the normal, so the position of angle 0 is not the
    // caller's choice here.
    return set(center, normal, normal.perpVector(), radius, 0, kTwoPi);
}

DrGeCircArc3d& DrGeCircArc3d::set(const DrGePoint3d& center, const DrGeVector3d& normal, const DrGeVector3d& refVec,
                                  double radius, double startAngle, double endAngle)
{
    if (!isFinite(center) || !isFinite(normal) || !isFinite(refVec) || normal.isZeroLength() || !(radius >= 0) ||
        !std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return *this;
    // Worked out before any field is written, because setAngles() and setAxes() pass this arc's
    // own fields in by reference.
    const DrGeVector3d n = normal.normal();
    // Takes out the part along the normal, so refVec need not be perpendicular to it: normal (0,
    // 0, 1) and refVec (3, 0, 4) leave (3, 0, 0). A refVec along the normal leaves nothing and is
    // refused.
    const DrGeVector3d inPlane = refVec - n * refVec.dotProduct(n);
    if (inPlane.isZeroLength())
        return *this;
    mCenter = center;
    mNormal = n;
    mRefVec = inPlane.normal();
    mRadius = radius;
    mStartAngle = startAngle;
    mEndAngle = drge::arcEndAngle(startAngle, endAngle);
    return *this;
}

DrGeCircArc3d& DrGeCircArc3d::set(const DrGePoint3d& startPoint, const DrGePoint3d& point, const DrGePoint3d& endPoint)
{
    // With a start at the origin, a = (2, 0, 0) and b = (0, 2, 0), w is (0, 0, 4). The centre
    // formula below then gives ((32, 0, 0) + (0, 32, 0)) / 32 = (1, 1, 0), at distance 1.414 from
    // all three points.
    const DrGeVector3d a = point - startPoint, b = endPoint - startPoint;
    const DrGeVector3d w = a.crossProduct(b);
    if (!isFinite(w) || startPoint.isEqualTo(endPoint) || startPoint.isEqualTo(point) || point.isEqualTo(endPoint) ||
        w.isZeroLength() || a.isParallelTo(b))
        return *this;
    // The circumcentre of the three points.
    const DrGePoint3d center =
        startPoint + (b.crossProduct(w) * a.lengthSqrd() + w.crossProduct(a) * b.lengthSqrd()) / (2 * w.lengthSqrd());
    const DrGeVector3d toStart = startPoint - center;
    if (!isFinite(center) || toStart.isZeroLength())
        return *this;
    mCenter = center;
    // With the normal along a x b, growing angles lead from the start through the middle point to
    // the end.
    mNormal = w.normal();
    mRefVec = toStart.normal();
    mRadius = toStart.length();
    mStartAngle = 0;
    // Must follow the assignments above, since angleOf() measures with the new centre and axes.
    // The start is at angle 0, so the wrapped angle of the end is the sweep itself.
    mEndAngle = angleOf(endPoint);
    return *this;
}

bool DrGeCircArc3d::isClosed(const DrGeTol& tol) const
{
    return sweep() >= kTwoPi || startPoint().isEqualTo(endPoint(), tol);
}

bool DrGeCircArc3d::isInside(const DrGePoint3d& point, const DrGeTol& tol) const
{
    const DrGeVector3d v = point - mCenter;
    // A point further from the plane than the tolerance is not inside, even if it lies straight
    // above the disc.
    return std::fabs(v.dotProduct(mNormal)) <= tol.equalPoint() && v.length() < mRadius - tol.equalPoint();
}

DrGeCircArc3d& DrGeCircArc3d::setCenter(const DrGePoint3d& center)
{
    if (isFinite(center))
        mCenter = center;
    return *this;
}

DrGeCircArc3d& DrGeCircArc3d::setRadius(double radius)
{
    if (radius >= 0 && std::isfinite(radius))
        mRadius = radius;
    return *this;
}

DrGeCircArc3d& DrGeCircArc3d::setAngles(double startAngle, double endAngle)
{
    return set(mCenter, mNormal, mRefVec, mRadius, startAngle, endAngle);
}

DrGeCircArc3d& DrGeCircArc3d::setAxes(const DrGeVector3d& normal, const DrGeVector3d& refVec)
{
    // The angles are kept and are counted from the new reference vector, so the arc moves with its
    // axes.
    return set(mCenter, normal, refVec, mRadius, mStartAngle, mEndAngle);
}

double DrGeCircArc3d::angleOf(const DrGePoint3d& point) const
{
    const DrGeVector3d v = point - mCenter;
    // Both axes lie in the plane, so any height above it drops out and the angle is that of the
    // point's projection.
    return wrapAngle(std::atan2(sideVec().dotProduct(v), mRefVec.dotProduct(v)));
}

void DrGeCircArc3d::getInterval(DrGeInterval& interval) const
{
    interval.set(mStartAngle, mEndAngle);
}

DrGePoint3d DrGeCircArc3d::evalPoint(double param) const
{
    return drge::conicPoint<DrGePoint3d, DrGeVector3d>(mCenter, mRefVec * mRadius, sideVec() * mRadius, param, 0, nullptr);
}

DrGePoint3d DrGeCircArc3d::evalPoint(double param, int numDeriv, DrArray<DrGeVector3d>& derivatives) const
{
    return drge::conicPoint(mCenter, mRefVec * mRadius, sideVec() * mRadius, param, numDeriv, &derivatives);
}

double DrGeCircArc3d::paramOf(const DrGePoint3d& point, const DrGeTol&) const
{
    // Lies in [start, start + 2pi), so a point off the arc can give a value beyond the end angle.
    return mStartAngle + wrapAngle(angleOf(point) - mStartAngle);
}

bool DrGeCircArc3d::withinSweep(const DrGePoint3d& onCircle, const DrGeTol& tol) const
{
    // Looks only at the direction from the centre, except in the end tests; the distance from the
    // circle is for the caller to check, as isOn() does first.
    return sweep() >= kTwoPi || wrapAngle(angleOf(onCircle) - mStartAngle) <= sweep() ||
           onCircle.isEqualTo(startPoint(), tol) || onCircle.isEqualTo(endPoint(), tol);
}

bool DrGeCircArc3d::isOn(const DrGePoint3d& point, const DrGeTol& tol) const
{
    const DrGeVector3d v = point - mCenter;
    const double height = v.dotProduct(mNormal);
    const double across = (v - mNormal * height).length();
    // The true distance in space to the circle, from the height and the in-plane gap: with radius
    // 5, a point 3 above the plane and 9 from the axis is hypot(3, 4) = 5 away.
    if (!(std::hypot(height, across - mRadius) <= tol.equalPoint()))
        return false;
    return withinSweep(point, tol);
}

DrGePoint3d DrGeCircArc3d::closestPointTo(const DrGePoint3d& point, const DrGeTol& tol) const
{
    const DrGeVector3d v = point - mCenter;
    const DrGeVector3d inPlane = v - mNormal * v.dotProduct(mNormal);
    // Every point of the circle is as near to a point on its axis: the start stands for them.
    if (inPlane.isZeroLength(tol))
        return startPoint();
    const DrGePoint3d onCircle = mCenter + inPlane.normal() * mRadius;
    // No tolerance here, unlike withinSweep(): a direction just past an end gives the end point
    // itself, not a point slightly off the arc.
    if (sweep() >= kTwoPi || wrapAngle(angleOf(onCircle) - mStartAngle) <= sweep())
        return onCircle;
    const DrGePoint3d s = startPoint(), e = endPoint();
    return point.distanceTo(s) <= point.distanceTo(e) ? s : e;
}

double DrGeCircArc3d::length(double fromParam, double toParam, double) const
{
    return drge::arcLength(mRadius, fromParam, toParam);
}

double DrGeCircArc3d::paramAtLength(double datumParam, double length, bool posParamDir, double) const
{
    return drge::arcParamAtLength(mRadius, mStartAngle, mEndAngle, datumParam, length, posParamDir);
}

void DrGeCircArc3d::getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint3d>& points,
                                    DrArray<double>& params) const
{
    drge::arcSamples(*this, fromParam, toParam, approxEps, points, params);
}

DrGeCurve3d* DrGeCircArc3d::unboundedCopy() const
{
    // The caller receives a new heap object and has to delete it.
    return new DrGeCircArc3d(mCenter, mNormal, mRefVec, mRadius, 0, kTwoPi);
}

DrGeCircArc3d& DrGeCircArc3d::transformBy(const DrGeMatrix3d& m)
{
    // Both axes are mapped and the normal is rebuilt from them, because mapping the normal
    // directly would not keep it perpendicular to the plane under an uneven scaling.
    DrGeVector3d ref = mRefVec, side = sideVec();
    ref.transformBy(m);
    side.transformBy(m);
    const DrGeVector3d normal = ref.crossProduct(side);
    DrGePoint3d center = mCenter, start = startPoint();
    center.transformBy(m);
    start.transformBy(m);
    // A matrix that flattens the plane to a line or a point leaves no normal; the arc then stays
    // as it was.
    if (!isFinite(normal) || normal.isZeroLength() || ref.isZeroLength() || !isFinite(center) || !isFinite(start))
        return *this;
    // The image of the normal is that of ref x side, so a mirror keeps the angles' sense.
    mCenter = center;
    mNormal = normal.normal();
    // Needs the new normal. ref is already perpendicular to it by the cross product, so this only
    // clears rounding.
    mRefVec = (ref - mNormal * ref.dotProduct(mNormal)).normal();
    mRadius = start.distanceTo(center);
    return *this;
}

// Finds the parameters s, in growing order, at which o + d * s meets the whole circle, and returns
// how many there are. The line has to lie in the arc's plane, which the callers arrange. d need
// not be a unit vector, since s counts in lengths of d. With radius 5 about the origin, o = (0, 3,
// 0) and d = (2, 0, 0), s0 is 0, the distance 3 and h = 4 / 2, so s is -2 and 2, the points at x =
// -4 and 4.
int DrGeCircArc3d::lineParams(const DrGePoint3d& o, const DrGeVector3d& d, const DrGeTol& tol, double s[2]) const
{
    const double dd = d.lengthSqrd();
    if (!(dd > 0))
        return 0;
    const double s0 = (mCenter - o).dotProduct(d) / dd;
    const double distance = (o + d * s0).distanceTo(mCenter);
    // Comes before the miss test, so a line up to the tolerance outside the circle still counts as
    // tangent.
    if (std::fabs(distance - mRadius) <= tol.equalPoint()) {
        s[0] = s0;
        return 1;
    }
    if (distance > mRadius)
        return 0;
    const double h = std::sqrt(mRadius * mRadius - distance * distance) / std::sqrt(dd);
    s[0] = s0 - h;
    s[1] = s0 + h;
    return 2;
}

bool DrGeCircArc3d::intersectWith(const DrGeLinearEnt3d& line, int& count, DrGePoint3d& p1, DrGePoint3d& p2,
                                  const DrGeTol& tol) const
{
    count = 0;
    const DrGePoint3d o = line.evalPoint(0);
    const DrGeVector3d d = line.evalPoint(1) - o;
    if (d.isZeroLength(tol) || !isFinite(d) || !isFinite(o))
        return false;
    // The cosine of the angle between line and normal, so it is near 0 for a line parallel to the
    // plane.
    const double along = d.normal().dotProduct(mNormal);
    double s[2] = {};
    int n = 0;
    if (std::fabs(along) <= tol.equalVector()) {
        // Parallel to the plane: in it, or apart from it.
        const double height = (o - mCenter).dotProduct(mNormal);
        if (std::fabs(height) > tol.equalPoint())
            return false;
        // The line may be off the plane by up to the tolerance, so it is shifted into it, as
        // lineParams() requires.
        n = lineParams(o - mNormal * height, d, tol, s);
    } else {
        // A slanted line pierces the plane once, and that point counts only if it is at the radius
        // from the centre. The divisor is not zero, because along exceeded the tolerance.
        s[0] = (mCenter - o).dotProduct(mNormal) / d.dotProduct(mNormal);
        n = std::fabs((o + d * s[0]).distanceTo(mCenter) - mRadius) <= tol.equalPoint() ? 1 : 0;
    }
    Found found;
    for (int i = 0; i < n; ++i) {
        const DrGePoint3d p = o + d * s[i];
        if (line.isOn(p, tol) && isOn(p, tol))
            found.add(p);
    }
    count = found.count;
    // Outputs without a point keep the values the caller had in them.
    p1 = count > 0 ? found.points[0] : p1;
    p2 = count > 1 ? found.points[1] : p2;
    return count > 0;
}

bool DrGeCircArc3d::intersectWith(const DrGeCircArc3d& arc, int& count, DrGePoint3d& p1, DrGePoint3d& p2,
                                  const DrGeTol& tol) const
{
    count = 0;
    Found candidates;
    if (mNormal.isParallelTo(arc.mNormal, tol)) {
        // Parallel planes meet only when they are one plane; then the plane's own circles.
        if (std::fabs((arc.mCenter - mCenter).dotProduct(mNormal)) > tol.equalPoint())
            return false;
        const DrGeVector3d between = arc.mCenter - mCenter;
        const double d = between.length();
        const double r1 = mRadius, r2 = arc.mRadius;
        if (!(d > tol.equalPoint()) || d > r1 + r2 + tol.equalPoint() || d < std::fabs(r1 - r2) - tol.equalPoint())
            return false;
        // across is u turned a quarter counter-clockwise about this arc's normal, taking the place
        // perpVector() has in the plane.
        const DrGeVector3d u = between / d, across = mNormal.crossProduct(u);
        const double a = (d * d + r1 * r1 - r2 * r2) / (2 * d);
        if (std::fabs(d - (r1 + r2)) <= tol.equalPoint() || std::fabs(d - std::fabs(r1 - r2)) <= tol.equalPoint()) {
            candidates.add(mCenter + u * std::clamp(a, -r1, r1));
        } else {
            // With r1 = 13, r2 = 15 and d = 14, a is 5 and h is 12.
            const double h = std::sqrt(std::max(r1 * r1 - a * a, 0.0));
            candidates.add(mCenter + u * a - across * h);
            candidates.add(mCenter + u * a + across * h);
        }
    } else {
        // The planes meet in a line: its crossings with this circle that lie on the other.
        const DrGeVector3d direction = mNormal.crossProduct(arc.mNormal);
        const double h1 = mNormal.dotProduct(mCenter.asVector()), h2 = arc.mNormal.dotProduct(arc.mCenter.asVector());
        const double c = mNormal.dotProduct(arc.mNormal), den = 1 - c * c;
        // A point common to both planes, whose distances from the origin along their unit normals
        // are h1 and h2. For normals (0, 0, 1) and (1, 0, 0), c is 0 and the point is (h2, 0, h1).
        // den would be 0 only for parallel normals, which the branch above takes.
        const DrGePoint3d o = DrGePoint3d::kOrigin + (mNormal * (h1 - h2 * c) + arc.mNormal * (h2 - h1 * c)) / den;
        double s[2] = {};
        const int n = lineParams(o, direction, tol, s);
        for (int i = 0; i < n; ++i) {
            const DrGePoint3d p = o + direction * s[i];
            // p already lies in the other arc's plane, so its plain distance from that centre is
            // enough.
            if (std::fabs(p.distanceTo(arc.mCenter) - arc.mRadius) <= tol.equalPoint())
                candidates.add(p);
        }
    }
    // The candidates belong to the whole circles; this step applies the angles of both arcs.
    Found found;
    for (int i = 0; i < candidates.count; ++i)
        if (isOn(candidates.points[i], tol) && arc.isOn(candidates.points[i], tol))
            found.add(candidates.points[i]);
    count = found.count;
    p1 = count > 0 ? found.points[0] : p1;
    p2 = count > 1 ? found.points[1] : p2;
    return count > 0;
}

bool DrGeCircArc3d::projIntersectWith(const DrGeLinearEnt3d& line, const DrGeVector3d& projectDirection, int& count,
                                      DrGePoint3d& pointOnArc1, DrGePoint3d& pointOnArc2, DrGePoint3d& pointOnLine1,
                                      DrGePoint3d& pointOnLine2, const DrGeTol& tol) const
{
    count = 0;
    const DrGePoint3d o = line.evalPoint(0);
    const DrGeVector3d d = line.evalPoint(1) - o;
    if (projectDirection.isZeroLength(tol) || !isFinite(projectDirection) || d.isZeroLength(tol) || !isFinite(d) ||
        !isFinite(o))
        return false;
    const DrGeVector3d view = projectDirection.normal();
    const double facing = view.dotProduct(mNormal);
    // Seen edge-on the arc shrinks to a segment, and a line along the view shrinks to a point;
    // neither can be carried into the plane this way.
    if (std::fabs(facing) <= tol.equalVector() || d.isParallelTo(view, tol))
        return false;
    // Moving along the view keeps a point's line parameter, so s holds on both lines.
    const DrGePoint3d oFlat = o + view * ((mCenter - o).dotProduct(mNormal) / facing);
    // Slides the direction along the view until it has no part along the normal: with view and
    // normal (0, 0, 1), d = (2, 0, 5) becomes (2, 0, 0).
    const DrGeVector3d dFlat = d - view * (d.dotProduct(mNormal) / facing);
    double s[2] = {};
    const int n = lineParams(oFlat, dFlat, tol, s);
    DrGeInterval range;
    line.getInterval(range);
    // The tolerance is a length while s counts in lengths of d, so it is converted: 0.001 on a d
    // of length 2 is 0.0005.
    const double slack = tol.equalPoint() / d.length();
    for (int i = 0; i < n; ++i) {
        const DrGePoint3d onArc = oFlat + dFlat * s[i];
        if (s[i] < range.lowerBound() - slack || s[i] > range.upperBound() + slack || !isOn(onArc, tol))
            continue;
        (count == 0 ? pointOnArc1 : pointOnArc2) = onArc;
        (count == 0 ? pointOnLine1 : pointOnLine2) = o + d * s[i];
        // Raised only after both outputs are written, so that the points on the arc and on the
        // line go to the same slot.
        ++count;
    }
    return count > 0;
}
