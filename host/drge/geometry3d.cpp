/*
 * Supplies the arithmetic and tolerance tests of vectors, points and scales in space. Matrices are
 * applied to column vectors: a vector takes the upper 3x3 part, while a point also takes the
 * fourth column as translation. The direction tests first reduce their inputs to unit length, so
 * the tolerance bounds a sine, a cosine or a chord and not a raw length. Degenerate input raises
 * no error: projections hand back the original value and direction tests answer false.
 */
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"
#include "host/drge/point3d.h"
#include "host/drge/scale3d.h"
#include "host/drge/vector3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const DrGeVector3d DrGeVector3d::kIdentity(0, 0, 0);
const DrGeVector3d DrGeVector3d::kXAxis(1, 0, 0);
const DrGeVector3d DrGeVector3d::kYAxis(0, 1, 0);
const DrGeVector3d DrGeVector3d::kZAxis(0, 0, 1);
const DrGePoint3d DrGePoint3d::kOrigin(0, 0, 0);
const DrGeScale3d DrGeScale3d::kIdentity;
const DrGeMatrix3d DrGeMatrix3d::kIdentity;

double DrGeVector3d::length() const
{
    // Three-argument hypot avoids the overflow of squaring, so components near 1e200 still give a
    // finite length.
    return std::hypot(x, y, z);
}

double DrGeVector3d::angleTo(const DrGeVector3d& v) const
{
    if (lengthSqrd() == 0 || v.lengthSqrd() == 0)
        return 0;
    // Both arguments carry the same factor, the product of the two lengths, so no normalizing is
    // needed. The result lies in 0 to pi and stays accurate near both ends, where an arc cosine
    // would lose digits.
    return std::atan2(crossProduct(v).length(), dotProduct(v));
}

double DrGeVector3d::angleTo(const DrGeVector3d& v, const DrGeVector3d& reference) const
{
    const double a = angleTo(v);
    // The reference tells which way the turn runs. From X to Y the cross product is +Z, so a
    // reference of -Z gives 2 pi - pi/2 = 3 pi/2.
    if (crossProduct(v).dotProduct(reference) < 0)
        return 2 * std::numbers::pi - a;
    return a;
}

DrGeVector3d DrGeVector3d::perpVector() const
{
    // The arbitrary-axis rule: the limit 1/64 keeps the chosen axis well away from this one.
    constexpr double kNearZ = 1.0 / 64;
    const double scale = length();
    if (scale == 0)
        return {};
    // Dividing by the length makes the limit independent of the vector's size. The result is not a
    // unit vector: (0, 0, 2) gives (2, 0, 0).
    if (std::fabs(x / scale) < kNearZ && std::fabs(y / scale) < kNearZ)
        return kYAxis.crossProduct(*this);
    return kZAxis.crossProduct(*this);
}

DrGeVector3d& DrGeVector3d::rotateBy(double angle, const DrGeVector3d& axis)
{
    return transformBy(DrGeMatrix3d::rotation(angle, axis));
}

DrGeVector3d& DrGeVector3d::transformBy(const DrGeMatrix3d& m)
{
    const double (&e)[4][4] = m.entry;
    // All three sums are computed before set stores them, so each one reads the old x, y and z.
    return set(e[0][0] * x + e[0][1] * y + e[0][2] * z, e[1][0] * x + e[1][1] * y + e[1][2] * z,
               e[2][0] * x + e[2][1] * y + e[2][2] * z);
}

DrGeVector3d DrGeVector3d::project(const DrGeVector3d& planeNormal, const DrGeVector3d& projectDirection,
                                   const DrGeTol& tol) const
{
    const DrGeVector3d n = planeNormal.normal(tol);
    const DrGeVector3d d = projectDirection.normal(tol);
    const double along = d.dotProduct(n);
    // A direction lying almost in the plane would make the division blow up, so the vector is
    // returned unchanged. The negated comparison also catches NaN.
    if (n.isZeroLength(tol) || d.isZeroLength(tol) || !(std::fabs(along) > tol.equalVector()))
        return *this;
    // Subtract the multiple of d that cancels the normal component.
    return *this - d * (dotProduct(n) / along);
}

DrGeVector3d DrGeVector3d::orthoProject(const DrGeVector3d& planeNormal, const DrGeTol& tol) const
{
    return project(planeNormal, planeNormal, tol);
}

DrGeVector3d DrGeVector3d::normal(const DrGeTol& tol) const
{
    DrGeVector3d v = *this;
    return v.normalize(tol);
}

DrGeVector3d& DrGeVector3d::normalize(const DrGeTol& tol)
{
    // A vector within the tolerance of zero stays as it is, which is why callers test isZeroLength
    // after normalizing.
    if (isZeroLength(tol))
        return *this;
    return *this /= length();
}

bool DrGeVector3d::isZeroLength(const DrGeTol& tol) const
{
    return !(length() > tol.equalVector());
}

bool DrGeVector3d::isUnitLength(const DrGeTol& tol) const
{
    return std::fabs(length() - 1) <= tol.equalVector();
}

bool DrGeVector3d::isParallelTo(const DrGeVector3d& v, const DrGeTol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol))
        return false;
    // The length is the sine of the angle, so opposite directions count as parallel too.
    return normal().crossProduct(v.normal()).length() <= tol.equalVector();
}

bool DrGeVector3d::isCodirectionalTo(const DrGeVector3d& v, const DrGeTol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol))
        return false;
    // Opposite unit vectors differ by a length of 2, so unlike isParallelTo this tells them apart.
    return (normal() - v.normal()).length() <= tol.equalVector();
}

bool DrGeVector3d::isPerpendicularTo(const DrGeVector3d& v, const DrGeTol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol))
        return false;
    return std::fabs(normal().dotProduct(v.normal())) <= tol.equalVector();
}

bool DrGeVector3d::isEqualTo(const DrGeVector3d& v, const DrGeTol& tol) const
{
    return (*this - v).length() <= tol.equalVector();
}

double DrGePoint3d::distanceTo(const DrGePoint3d& p) const
{
    return std::hypot(x - p.x, y - p.y, z - p.z);
}

DrGePoint3d& DrGePoint3d::transformBy(const DrGeMatrix3d& m)
{
    const double (&e)[4][4] = m.entry;
    // The bottom row is not read, so there is no perspective divide.
    return set(e[0][0] * x + e[0][1] * y + e[0][2] * z + e[0][3], e[1][0] * x + e[1][1] * y + e[1][2] * z + e[1][3],
               e[2][0] * x + e[2][1] * y + e[2][2] * z + e[2][3]);
}

DrGePoint3d& DrGePoint3d::scaleBy(double factor, const DrGePoint3d& about)
{
    return *this = about + (*this - about) * factor;
}

DrGePoint3d DrGePoint3d::project(const DrGePlane& plane, const DrGeVector3d& projectDirection) const
{
    const DrGeVector3d n = plane.normal();
    const DrGeVector3d d = projectDirection.normal();
    const double along = d.dotProduct(n);
    if (n.isZeroLength() || d.isZeroLength() || !(std::fabs(along) > DrGeContext::gTol.equalVector()))
        return *this;
    // Removes the signed height over the plane along d. With the plane z = 2 and direction Z, (0,
    // 0, 5) has height 3 and lands on (0, 0, 2). Reversing d changes nothing, because along
    // changes sign with it.
    return *this - d * ((*this - plane.pointOnPlane()).dotProduct(n) / along);
}

DrGePoint3d DrGePoint3d::orthoProject(const DrGePlane& plane) const
{
    return project(plane, plane.normal());
}

bool DrGePoint3d::isEqualTo(const DrGePoint3d& p, const DrGeTol& tol) const
{
    return distanceTo(p) <= tol.equalPoint();
}

DrGeMatrix3d DrGeScale3d::getMatrix() const
{
    DrGeMatrix3d m;
    m.entry[0][0] = sx;
    m.entry[1][1] = sy;
    m.entry[2][2] = sz;
    return m;
}

DrGeScale3d& DrGeScale3d::extractScale(const DrGeMatrix3d& m)
{
    for (int j = 0; j < 3; ++j)
        (*this)[j] = std::hypot(m.entry[0][j], m.entry[1][j], m.entry[2][j]);
    return *this;
}

bool DrGeScale3d::isProportional(const DrGeTol& tol) const
{
    const double big = std::max({std::fabs(sx), std::fabs(sy), std::fabs(sz)});
    // The tolerance is relative to the largest factor, unlike in isEqualTo. Signs count: (1, 1,
    // -1) is not proportional.
    return std::fabs(sx - sy) <= tol.equalVector() * big && std::fabs(sx - sz) <= tol.equalVector() * big;
}

bool DrGeScale3d::isEqualTo(const DrGeScale3d& s, const DrGeTol& tol) const
{
    return std::fabs(sx - s.sx) <= tol.equalVector() && std::fabs(sy - s.sy) <= tol.equalVector() &&
           std::fabs(sz - s.sz) <= tol.equalVector();
}
