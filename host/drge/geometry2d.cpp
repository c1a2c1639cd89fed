/*
 * Does the arithmetic of plane vectors, points and 3 x 3 matrices that act on column vectors. The
 * upper-left 2 x 2 block of a matrix holds the images of the axes and the third column the
 * translation, so points take both and vectors only the block. The matrix setters start from the
 * identity or overwrite the whole matrix, and the static factories run them on a fresh one.
 * Tolerance tests on directions work on unit vectors, and singularity is judged before a matrix is
 * inverted.
 */
#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"
#include "host/drge/vector2d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const DrGeVector2d DrGeVector2d::kIdentity(0, 0);
const DrGeVector2d DrGeVector2d::kXAxis(1, 0);
const DrGeVector2d DrGeVector2d::kYAxis(0, 1);
const DrGePoint2d DrGePoint2d::kOrigin(0, 0);
const DrGeMatrix2d DrGeMatrix2d::kIdentity;

double DrGeVector2d::length() const
{
    return std::hypot(x, y);
}

// atan2 answers in [-pi, pi], so negative results move up a turn: (0, -1) gives -pi/2, returned as
// 3pi/2. The zero vector has no direction and answers 0.
double DrGeVector2d::angle() const
{
    if (x == 0 && y == 0)
        return 0;
    double a = std::atan2(y, x);
    if (a < 0)
        a += 2 * std::numbers::pi;
    // A tiny negative angle rounds up to 2pi itself, which lies outside [0, 2pi).
    return a < 2 * std::numbers::pi ? a : 0;
}

// The unsigned angle, 0 to pi: the absolute cross product drops the turning sense, so (1, 0) to
// (0, -1) gives pi/2, not -pi/2.
double DrGeVector2d::angleTo(const DrGeVector2d& v) const
{
    if (lengthSqrd() == 0 || v.lengthSqrd() == 0)
        return 0;
    // atan2 of cross and dot keeps precision near 0 and pi, where acos loses it.
    return std::atan2(std::fabs(crossProduct(v)), dotProduct(v));
}

DrGeVector2d& DrGeVector2d::rotateBy(double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Both arguments are worked out before set stores either, so the new y still uses the old x.
    return set(x * c - y * s, x * s + y * c);
}

DrGeVector2d& DrGeVector2d::transformBy(const DrGeMatrix2d& m)
{
    return set(m.entry[0][0] * x + m.entry[0][1] * y, m.entry[1][0] * x + m.entry[1][1] * y);
}

DrGeVector2d DrGeVector2d::normal(const DrGeTol& tol) const
{
    DrGeVector2d v = *this;
    return v.normalize(tol);
}

// A vector within the tolerance of zero is left as it is, so the result is not certain to have
// unit length.
DrGeVector2d& DrGeVector2d::normalize(const DrGeTol& tol)
{
    if (isZeroLength(tol))
        return *this;
    return *this /= length();
}

bool DrGeVector2d::isZeroLength(const DrGeTol& tol) const
{
    // Written as a negated comparison so that a NaN length counts as zero and is never divided by.
    return !(length() > tol.equalVector());
}

bool DrGeVector2d::isUnitLength(const DrGeTol& tol) const
{
    return std::fabs(length() - 1) <= tol.equalVector();
}

bool DrGeVector2d::isParallelTo(const DrGeVector2d& v, const DrGeTol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol))
        return false;
    // The cross product of unit vectors is the sine of their angle, so opposite directions count
    // as parallel too.
    return std::fabs(normal().crossProduct(v.normal())) <= tol.equalVector();
}

bool DrGeVector2d::isCodirectionalTo(const DrGeVector2d& v, const DrGeTol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol))
        return false;
    // Opposite unit vectors lie 2 apart, which is what separates this test from isParallelTo.
    return (normal() - v.normal()).length() <= tol.equalVector();
}

bool DrGeVector2d::isPerpendicularTo(const DrGeVector2d& v, const DrGeTol& tol) const
{
    if (isZeroLength(tol) || v.isZeroLength(tol))
        return false;
    return std::fabs(normal().dotProduct(v.normal())) <= tol.equalVector();
}

bool DrGeVector2d::isEqualTo(const DrGeVector2d& v, const DrGeTol& tol) const
{
    return (*this - v).length() <= tol.equalVector();
}

double DrGePoint2d::distanceTo(const DrGePoint2d& p) const
{
    return std::hypot(x - p.x, y - p.y);
}

// The bottom row is not read and there is no division by a third coordinate: the map is taken as
// affine.
DrGePoint2d& DrGePoint2d::transformBy(const DrGeMatrix2d& m)
{
    return set(m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][2],
               m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][2]);
}

DrGePoint2d& DrGePoint2d::rotateBy(double a, const DrGePoint2d& about)
{
    return transformBy(DrGeMatrix2d::rotation(a, about));
}

DrGePoint2d& DrGePoint2d::scaleBy(double factor, const DrGePoint2d& about)
{
    return *this = about + (*this - about) * factor;
}

bool DrGePoint2d::isEqualTo(const DrGePoint2d& p, const DrGeTol& tol) const
{
    return distanceTo(p) <= tol.equalPoint();
}

DrGeMatrix2d& DrGeMatrix2d::setToIdentity()
{
    return *this = DrGeMatrix2d();
}

DrGeMatrix2d& DrGeMatrix2d::setToTranslation(const DrGeVector2d& v)
{
    setToIdentity();
    entry[0][2] = v.x;
    entry[1][2] = v.y;
    return *this;
}

DrGeMatrix2d& DrGeMatrix2d::setToRotation(double a, const DrGePoint2d& center)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    setToIdentity();
    entry[0][0] = c;
    entry[0][1] = -s;
    entry[1][0] = s;
    entry[1][1] = c;
    // The centre stays: t = center - R * center.
    entry[0][2] = center.x - (c * center.x - s * center.y);
    // A quarter turn about (1, 0) has c = 0, s = 1 and translation (1, -1); it takes (1, 0) to (0
    // + 1, 1 - 1), the centre again.
    entry[1][2] = center.y - (s * center.x + c * center.y);
    return *this;
}

DrGeMatrix2d& DrGeMatrix2d::setToScaling(double scale, const DrGePoint2d& center)
{
    setToIdentity();
    entry[0][0] = scale;
    entry[1][1] = scale;
    // Keeps the centre fixed: scaling by 2 about x = 3 gives a translation of -3, and 3 * 2 - 3 =
    // 3.
    entry[0][2] = center.x * (1 - scale);
    entry[1][2] = center.y * (1 - scale);
    return *this;
}

// Reflection through a point, which in the plane is a half turn: the determinant stays positive
// and orientation is kept.
DrGeMatrix2d& DrGeMatrix2d::setToMirroring(const DrGePoint2d& center)
{
    return setToScaling(-1, center);
}

// The axes go in as columns, neither normalized nor checked; parallel or zero ones give a singular
// matrix.
DrGeMatrix2d& DrGeMatrix2d::setCoordSystem(const DrGePoint2d& origin, const DrGeVector2d& e0,
                                           const DrGeVector2d& e1)
{
    setToIdentity();
    entry[0][0] = e0.x;
    entry[1][0] = e0.y;
    entry[0][1] = e1.x;
    entry[1][1] = e1.y;
    entry[0][2] = origin.x;
    entry[1][2] = origin.y;
    return *this;
}

void DrGeMatrix2d::getCoordSystem(DrGePoint2d& origin, DrGeVector2d& e0, DrGeVector2d& e1) const
{
    origin.set(entry[0][2], entry[1][2]);
    e0.set(entry[0][0], entry[1][0]);
    e1.set(entry[0][1], entry[1][1]);
}

DrGeMatrix2d& DrGeMatrix2d::setToAlignCoordSys(const DrGePoint2d& fromOrigin, const DrGeVector2d& fromE0,
                                               const DrGeVector2d& fromE1, const DrGePoint2d& toOrigin,
                                               const DrGeVector2d& toE0, const DrGeVector2d& toE1)
{
    // The inverse of the source frame turns a point into coordinates along its axes, and the
    // target frame then lays these out along its own. A singular source frame leaves this matrix
    // as it was, which for alignCoordSys means the identity.
    DrGeMatrix2d from;
    from.setCoordSystem(fromOrigin, fromE0, fromE1);
    DrGeMatrix2d fromInverse;
    if (!from.inverse(fromInverse))
        return *this;
    DrGeMatrix2d to;
    to.setCoordSystem(toOrigin, toE0, toE1);
    return setToProduct(to, fromInverse);
}

DrGeMatrix2d DrGeMatrix2d::translation(const DrGeVector2d& v)
{
    return DrGeMatrix2d().setToTranslation(v);
}

DrGeMatrix2d DrGeMatrix2d::rotation(double a, const DrGePoint2d& center)
{
    return DrGeMatrix2d().setToRotation(a, center);
}

DrGeMatrix2d DrGeMatrix2d::scaling(double scale, const DrGePoint2d& center)
{
    return DrGeMatrix2d().setToScaling(scale, center);
}

DrGeMatrix2d DrGeMatrix2d::alignCoordSys(const DrGePoint2d& fromOrigin, const DrGeVector2d& fromE0,
                                         const DrGeVector2d& fromE1, const DrGePoint2d& toOrigin,
                                         const DrGeVector2d& toE0, const DrGeVector2d& toE1)
{
    return DrGeMatrix2d().setToAlignCoordSys(fromOrigin, fromE0, fromE1, toOrigin, toE0, toE1);
}

// The product applies m first, then this matrix. It is built in a separate object, so the operands
// stay intact while they are read, even when the caller assigns the result back to one of them.
DrGeMatrix2d DrGeMatrix2d::operator*(const DrGeMatrix2d& m) const
{
    DrGeMatrix2d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.entry[i][j] = entry[i][0] * m.entry[0][j] + entry[i][1] * m.entry[1][j] + entry[i][2] * m.entry[2][j];
    return r;
}

DrGeMatrix2d& DrGeMatrix2d::preMultBy(const DrGeMatrix2d& left)
{
    return *this = left * *this;
}

DrGeMatrix2d& DrGeMatrix2d::postMultBy(const DrGeMatrix2d& right)
{
    return *this = *this * right;
}

DrGeMatrix2d& DrGeMatrix2d::setToProduct(const DrGeMatrix2d& a, const DrGeMatrix2d& b)
{
    return *this = a * b;
}

double DrGeMatrix2d::det() const
{
    const double(&m)[3][3] = entry;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool DrGeMatrix2d::isSingular(const DrGeTol& tol) const
{
    const DrGeVector2d e0(entry[0][0], entry[1][0]);
    const DrGeVector2d e1(entry[0][1], entry[1][1]);
    const double l0 = e0.length();
    const double l1 = e1.length();
    if (!(l0 > tol.equalVector()) || !(l1 > tol.equalVector()) || !std::isfinite(det()))
        return true;
    // The sine of the angle between the axes' images.
    return !(std::fabs(e0.crossProduct(e1)) / (l0 * l1) > tol.equalVector());
}

// On failure out is untouched. The result is built apart, so out may be this very matrix, as
// setToAlignCoordSys and invert do not need but other callers can rely on.
bool DrGeMatrix2d::inverse(DrGeMatrix2d& out, const DrGeTol& tol) const
{
    if (isSingular(tol))
        return false;
    // General 3 x 3 inverse by cofactors, so a bottom row other than (0, 0, 1) is honoured.
    const double(&m)[3][3] = entry;
    const double d = det();
    // Still needed after isSingular, which does not measure the bottom row: that row alone can
    // make the determinant zero.
    if (d == 0 || !std::isfinite(d))
        return false;
    DrGeMatrix2d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Rows follow j and columns follow i, which transposes the cofactors. Taking the
            // indices cyclically builds in the sign: i = 0, j = 1 gives m[2][1] * m[0][2] -
            // m[2][2] * m[0][1], already negated.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            r.entry[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / d;
        }
    out = r;
    return true;
}

// A singular matrix gives the identity here; only the overload returning bool tells the two cases
// apart.
DrGeMatrix2d DrGeMatrix2d::inverse() const
{
    DrGeMatrix2d r;
    inverse(r);
    return r;
}

DrGeMatrix2d& DrGeMatrix2d::invert()
{
    DrGeMatrix2d r;
    if (inverse(r))
        *this = r;
    return *this;
}

bool DrGeMatrix2d::isUniScaledOrtho(const DrGeTol& tol) const
{
    if (!isScaledOrtho(tol))
        return false;
    const double l0 = std::hypot(entry[0][0], entry[1][0]);
    const double l1 = std::hypot(entry[0][1], entry[1][1]);
    // Relative to the longer column, so large and small scales are judged alike. Mirrored axes
    // pass as well.
    return std::fabs(l0 - l1) <= tol.equalVector() * std::max(l0, l1);
}

bool DrGeMatrix2d::isScaledOrtho(const DrGeTol& tol) const
{
    if (isSingular(tol))
        return false;
    const DrGeVector2d e0(entry[0][0], entry[1][0]);
    const DrGeVector2d e1(entry[0][1], entry[1][1]);
    return e0.isPerpendicularTo(e1, tol);
}

// The longer image of the two axes, never negative, so mirroring does not show: factors 2 and -3
// give 3.
double DrGeMatrix2d::scale() const
{
    return std::max(std::hypot(entry[0][0], entry[1][0]), std::hypot(entry[0][1], entry[1][1]));
}

bool DrGeMatrix2d::isEqualTo(const DrGeMatrix2d& m, const DrGeTol& tol) const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(entry[i][j] - m.entry[i][j]) <= tol.equalVector()))
                return false;
    return true;
}
