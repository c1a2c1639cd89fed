/*
 * Keeps a planar entity as an origin and two axes, which need be neither perpendicular nor of unit
 * length, and answers projection, incidence and parallelism for it. Point queries turn the point
 * into coordinates along the axes with footParams, then ask the virtual containsParams whether
 * those lie within the entity; that one hook is what sets a bounded plane apart from an unbounded
 * one. The normal is worked out from the axes at each call and not stored, so transformBy only has
 * to move the origin and the axes.
 */
#include "host/drge/plane.h"

#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"

#include <cmath>

// The axis pairs run in cyclic order, so the normals are +Z, +X and +Y. Taking X before Z in the
// last one would turn its normal to -Y.
const DrGePlane DrGePlane::kXYPlane(DrGePoint3d::kOrigin, DrGeVector3d::kXAxis, DrGeVector3d::kYAxis);
const DrGePlane DrGePlane::kYZPlane(DrGePoint3d::kOrigin, DrGeVector3d::kYAxis, DrGeVector3d::kZAxis);
const DrGePlane DrGePlane::kZXPlane(DrGePoint3d::kOrigin, DrGeVector3d::kZAxis, DrGeVector3d::kXAxis);

void DrGePlanarEnt::get(DrGePoint3d& origin, DrGeVector3d& uAxis, DrGeVector3d& vAxis) const
{
    origin = mOrigin;
    uAxis = mU;
    vAxis = mV;
}

DrGeVector3d DrGePlanarEnt::normal() const
{
    const DrGeVector3d n = mU.crossProduct(mV);
    // Axes that span nothing give no normal (rather than a direction made of rounding).
    if (mU.isZeroLength() || mV.isZeroLength() || mU.isParallelTo(mV))
        return {};
    return n.normal();
}

bool DrGePlanarEnt::footParams(const DrGePoint3d& point, double& s, double& t) const
{
    // Solve w = s u + t v in the least-squares sense (the foot of the point).
    const DrGeVector3d w = point - mOrigin;
    // The normal equations, solved by Cramer's rule. With u = (2, 0, 0), v = (1, 1, 0) and w = (3,
    // 1, 5), den is 4 * 2 - 2 * 2 = 4, and s and t both come out as 1: the foot is u + v = (3, 1,
    // 0).
    const double uu = mU.dotProduct(mU), uv = mU.dotProduct(mV), vv = mV.dotProduct(mV);
    const double wu = w.dotProduct(mU), wv = w.dotProduct(mV);
    const double den = uu * vv - uv * uv;
    // normal() also refuses axes that are parallel only within tolerance, where den may be tiny
    // but not zero. On failure s and t are left alone.
    if (normal().isZeroLength() || !(den != 0))
        return false;
    s = (wu * vv - wv * uv) / den;
    t = (wv * uu - wu * uv) / den;
    return true;
}

DrGePoint3d DrGePlanarEnt::closestPointTo(const DrGePoint3d& point, const DrGeTol& tol) const
{
    double s = 0, t = 0;
    if (!footParams(point, s, t))
        return mOrigin;
    // Zero tolerance, so that a foot slightly outside a bounded plane is moved to the edge instead
    // of being returned as it is.
    if (containsParams(s, t, DrGeTol(0, 0)))
        return mOrigin + mU * s + mV * t;
    // Outside a bounded plane: the nearest point of its four edges.
    const DrGePoint3d corners[4] = {mOrigin, mOrigin + mU, mOrigin + mU + mV, mOrigin + mV};
    DrGePoint3d best = corners[0];
    double bestDistance = point.distanceTo(best);
    for (int i = 0; i < 4; ++i) {
        const DrGePoint3d candidate = DrGeLineSeg3d(corners[i], corners[(i + 1) % 4]).closestPointTo(point, tol);
        const double distance = point.distanceTo(candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

bool DrGePlanarEnt::isOn(const DrGePoint3d& point, const DrGeTol& tol) const
{
    double s = 0, t = 0;
    if (!footParams(point, s, t))
        return false;
    const DrGePoint3d foot = mOrigin + mU * s + mV * t;
    return foot.distanceTo(point) <= tol.equalPoint() && containsParams(s, t, tol);
}

bool DrGePlanarEnt::intersectWith(const DrGeLinearEnt3d& line, DrGePoint3d& point, const DrGeTol& tol) const
{
    const DrGeVector3d n = normal();
    const DrGePoint3d p0 = line.evalPoint(0);
    const DrGeVector3d d = line.evalPoint(1) - p0;
    if (n.isZeroLength(tol) || d.isZeroLength(tol) || isParallelTo(line, tol))
        return false;
    // The parallel test above has to come first, as it keeps d.n away from zero here.
    const double t = (mOrigin - p0).dotProduct(n) / d.dotProduct(n);
    const DrGePoint3d hit = p0 + d * t;
    // Turns the tolerance from a distance into a parameter, since one unit of t is d.length()
    // long: 0.001 over a length of 10 allows 0.0001.
    const double slack = tol.equalPoint() / d.length();
    if ((line.hasStartPoint() && t < -slack) || (line.hasEndPoint() && t > 1 + slack))
        return false;
    if (!isOn(hit, tol))
        return false;
    point = hit;
    return true;
}

bool DrGePlanarEnt::isParallelTo(const DrGeLinearEnt3d& line, const DrGeTol& tol) const
{
    const DrGeVector3d d = line.evalPoint(1) - line.evalPoint(0);
    const DrGeVector3d n = normal();
    if (n.isZeroLength(tol) || d.isZeroLength(tol))
        return false;
    return d.isPerpendicularTo(n, tol);
}

bool DrGePlanarEnt::isParallelTo(const DrGePlanarEnt& other, const DrGeTol& tol) const
{
    return normal().isParallelTo(other.normal(), tol);
}

bool DrGePlanarEnt::isCoplanarTo(const DrGePlanarEnt& other, const DrGeTol& tol) const
{
    const DrGeVector3d n = normal();
    return isParallelTo(other, tol) && std::fabs((other.mOrigin - mOrigin).dotProduct(n)) <= tol.equalPoint();
}

DrGePlanarEnt& DrGePlanarEnt::transformBy(const DrGeMatrix3d& m)
{
    mOrigin.transformBy(m);
    mU.transformBy(m);
    mV.transformBy(m);
    return *this;
}

DrGePlane& DrGePlane::set(const DrGePoint3d& origin, const DrGeVector3d& normal)
{
    const DrGeVector3d n = normal.normal();
    const DrGeVector3d u = n.perpVector().normal();
    // With u of unit length and perpendicular to n, u x (n x u) is n again, so normal() gives back
    // the direction passed in.
    return set(origin, u, n.crossProduct(u));
}

DrGePlane& DrGePlane::set(const DrGePoint3d& origin, const DrGeVector3d& uAxis, const DrGeVector3d& vAxis)
{
    mOrigin = origin;
    mU = uAxis;
    mV = vAxis;
    return *this;
}

DrGePlane& DrGePlane::set(const DrGePoint3d& p0, const DrGePoint3d& p1, const DrGePoint3d& p2)
{
    return set(p0, p1 - p0, p2 - p0);
}

double DrGePlane::signedDistanceTo(const DrGePoint3d& point) const
{
    return (point - mOrigin).dotProduct(normal());
}

double DrGePlane::distanceTo(const DrGePoint3d& point) const
{
    return std::fabs(signedDistanceTo(point));
}

DrGeBoundedPlane& DrGeBoundedPlane::set(const DrGePoint3d& origin, const DrGeVector3d& uAxis,
                                        const DrGeVector3d& vAxis)
{
    mOrigin = origin;
    mU = uAxis;
    mV = vAxis;
    return *this;
}

bool DrGeBoundedPlane::containsParams(double s, double t, const DrGeTol& tol) const
{
    // Neither length is zero here, because footParams has already refused such axes.
    const double su = tol.equalPoint() / mU.length();
    const double sv = tol.equalPoint() / mV.length();
    return s >= -su && s <= 1 + su && t >= -sv && t <= 1 + sv;
}
