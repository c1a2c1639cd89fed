/*
 * Does the plane arithmetic for points, direction vectors and 3x3 matrices, and rounds coordinates
 * to int. Matrices act on column vectors, so in a product the right-hand factor is applied first
 * and the translation sits in the third column. Points pick up that translation when transformed,
 * vectors do not. Point and vector comparisons share the tolerance kTol, and rotation and
 * normalization snap tiny components to zero so that later angle and direction tests meet exact
 * axes. Vector2d measures angles with y pointing up, VectorUL with y pointing down.
 */
#include "imaging/core/values/geometry.h"

#include <cmath>
#include <numbers>

namespace Pixa {
namespace {

constexpr double kTol = kGeometryTolerance;

double snapToZero(double v)
{
    return std::fabs(v) < kTol ? 0.0 : v;
}

// Applies the projective row unless it is the plain affine (0, 0, 1).
void applyProjective(const Matrix2d& m, double x, double y, double& nx, double& ny)
{
    if (m.m[2][0] != 0.0 || m.m[2][1] != 0.0 || m.m[2][2] != 1.0) {
        const double w = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2];
        nx /= w;
        ny /= w;
    }
}

// Shared tail of both angle() forms: snapping, the left half-plane and the wrap to [0, 2pi).
double completeAngle(double a, double x)
{
    // A tiny negative angle has to become 0 here, or the wrap below would turn it into almost 2pi.
    if (std::fabs(a) <= kTol)
        a = 0;
    // atan only covers -pi/2 to pi/2, so the sign of x restores the left half-plane. (-1, -1)
    // gives pi/4 and then 5pi/4; (1, -1) gives -pi/4 and then, through the wrap, 7pi/4.
    if (x < 0)
        a += std::numbers::pi;
    if (a < 0)
        a += 2 * std::numbers::pi;
    return a;
}

double clampedRound(double r)
{
    // Converting a double outside the int range is undefined behaviour, so the value is limited
    // before the callers cast it. NaN fails ordinary comparisons and needs its own test; it ends
    // at the minimum.
    if (std::isnan(r) || r <= -2147483648.0)
        return -2147483648.0;
    if (r >= 2147483647.0)
        return 2147483647.0;
    return r;
}

}  // namespace

// ---- Point2d ---------------------------------------------------------------------------

Point2d& Point2d::set(int ix, int iy)
{
    x = ix;
    y = iy;
    return *this;
}

Point2d& Point2d::set(const double& px, const double& py)
{
    x = px;
    y = py;
    return *this;
}

Point2d& Point2d::transformBy(const Matrix2d& m)
{
    // Both results are formed before x or y is overwritten, since each formula and the projective
    // divisor need the old coordinates.
    double nx = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2];
    double ny = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2];
    applyProjective(m, x, y, nx, ny);
    x = nx;
    y = ny;
    return *this;
}

double Point2d::distance(const Point2d& other) const
{
    return std::hypot(other.x - x, other.y - y);
}

Vector2d Point2d::operator-(const Point2d& other) const
{
    return Vector2d(x - other.x, y - other.y);
}

Point2d Point2d::operator+(const Vector2d& v) const
{
    return Point2d(x + v.x, y + v.y);
}

Point2d& Point2d::operator+=(const Vector2d& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

bool Point2d::operator==(const Point2d& other) const
{
    // Equality within a tolerance is not transitive: a may equal b and b equal c while a and c
    // differ. Do not use it as the basis for hashing or sorting.
    return std::fabs(x - other.x) < kTol && std::fabs(y - other.y) < kTol;
}

bool Point2d::operator!=(const Point2d& other) const
{
    return !(*this == other);
}

// ---- Vector2d --------------------------------------------------------------------------

Vector2d::~Vector2d() = default;

Vector2d& Vector2d::set(const double& vx, const double& vy)
{
    x = vx;
    y = vy;
    return *this;
}

Vector2d& Vector2d::set(const Vector2d& other)
{
    x = other.x;
    y = other.y;
    return *this;
}

Vector2d& Vector2d::transformBy(const Matrix2d& m)
{
    // The third column is left out because moving the plane does not change a direction.
    double nx = m.m[0][0] * x + m.m[0][1] * y;
    double ny = m.m[1][0] * x + m.m[1][1] * y;
    applyProjective(m, x, y, nx, ny);
    x = nx;
    y = ny;
    return *this;
}

Vector2d& Vector2d::rotate(const double& angle)
{
    if (angle == 0)
        return *this;
    const double c = std::cos(angle), s = std::sin(angle);
    const double nx = x * c - y * s;
    const double ny = x * s + y * c;
    // Without the snap, a quarter turn of (1, 0) would leave about 6e-17 in x instead of 0.
    x = snapToZero(nx);
    y = snapToZero(ny);
    return *this;
}

double Vector2d::length() const
{
    return std::sqrt(x * x + y * y);
}

double Vector2d::angle() const
{
    // A vertical vector is settled by the sign of y, which avoids dividing by an x near zero. The
    // zero vector also lands here and reports pi/2.
    if (std::fabs(x) <= kTol)
        return y >= 0 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    return completeAngle(std::atan(y / x), x);
}

// Gives the unsigned angle, from 0 to pi, so swapping the vectors changes nothing. Both need a
// nonzero length.
double Vector2d::angleTo(const Vector2d& other) const
{
    const double r = dotProduct(other) / (length() * other.length());
    // Rounding can push the cosine of nearly parallel vectors just past 1 or -1, where acos would
    // return NaN.
    if (r > 1)
        return 0;
    if (r < -1)
        return std::numbers::pi;
    return std::acos(r);
}

// Turns the other vector back by this one's angle and reads off what remains, in [0, 2pi). From
// (0, 1) to (1, 0), the second becomes (0, -1), which gives 3pi/2.
double Vector2d::ccwAngleTo(const Vector2d& other) const
{
    Vector2d turned(other.x, other.y);
    turned.rotate(-angle());
    return turned.angle();
}

Vector2d& Vector2d::normalize()
{
    const double len = length();
    // A vector no longer than kTol stays as it is, so callers can't rely on unit length
    // afterwards.
    if (len <= kTol)
        return *this;
    const double inv = 1.0 / len;
    x *= inv;
    y *= inv;
    // When one component vanishes the other is set to exactly 1 or -1, so vectors almost along an
    // axis end up on it.
    if (std::fabs(x) <= kTol) {
        x = 0;
        if (std::fabs(y) > kTol)
            y = y > 0 ? 1 : -1;
    }
    if (std::fabs(y) <= kTol) {
        y = 0;
        if (std::fabs(x) > kTol)
            x = x > 0 ? 1 : -1;
    }
    return *this;
}

Vector2d Vector2d::normal() const
{
    Vector2d copy(x, y);
    copy.normalize();
    return copy;
}

Vector2d& Vector2d::negate()
{
    x = -x;
    y = -y;
    return *this;
}

Vector2d Vector2d::perpVector() const
{
    return Vector2d(-y, x);
}

double Vector2d::dotProduct(const Vector2d& other) const
{
    return x * other.x + y * other.y;
}

// Compares the normalized copies, so length drops out but opposite directions differ. Two zero
// vectors count as codirectional.
bool Vector2d::isCodirectionalTo(const Vector2d& other) const
{
    Vector2d a(x, y), b(other.x, other.y);
    a.normalize();
    b.normalize();
    return (a - b).length() <= kTol;
}

bool Vector2d::isParallelTo(const Vector2d& other) const
{
    const Vector2d a = normal();
    Vector2d b = other.normal();
    // Opposite directions count as parallel too, so b is flipped to the side of a before the
    // difference is taken.
    if (a.dotProduct(b) < 0)
        b.negate();
    return (a - b).length() <= kTol;
}

bool Vector2d::isEqualTo(const Vector2d& other) const
{
    return std::fabs(x - other.x) <= kTol && std::fabs(y - other.y) <= kTol;
}

// Swings the vector onto the axis it lies closer to and keeps its length: (3, -4) becomes (0, -5).
// On a tie the x axis wins.
Vector2d Vector2d::getOrthoVector() const
{
    const double len = length();
    if (std::fabs(x) >= std::fabs(y))
        return Vector2d(x >= 0 ? len : -len, 0);
    return Vector2d(0, y > 0 ? len : -len);
}

Point2d Vector2d::operator-(const Point2d& p) const
{
    return Point2d(x - p.x, y - p.y);
}

Vector2d Vector2d::operator-(const Vector2d& v) const
{
    return Vector2d(x - v.x, y - v.y);
}

Vector2d Vector2d::operator-() const
{
    return Vector2d(-x, -y);
}

Vector2d& Vector2d::operator-=(const Vector2d& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}

Vector2d Vector2d::operator+(const Vector2d& v) const
{
    return Vector2d(x + v.x, y + v.y);
}

Point2d Vector2d::operator+(const Point2d& p) const
{
    return Point2d(x + p.x, y + p.y);
}

Vector2d& Vector2d::operator+=(const Vector2d& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

Vector2d Vector2d::operator*(const double& s) const
{
    return Vector2d(x * s, y * s);
}

Vector2d& Vector2d::operator*=(const double& s)
{
    x *= s;
    y *= s;
    return *this;
}

Vector2d Vector2d::operator/(const double& d) const
{
    const double inv = 1.0 / d;
    return Vector2d(x * inv, y * inv);
}

Vector2d& Vector2d::operator/=(const double& d)
{
    const double inv = 1.0 / d;
    x *= inv;
    y *= inv;
    return *this;
}

bool Vector2d::operator==(const Vector2d& v) const
{
    return std::fabs(x - v.x) < kTol && std::fabs(y - v.y) < kTol;
}

bool Vector2d::operator!=(const Vector2d& v) const
{
    return std::fabs(x - v.x) >= kTol || std::fabs(y - v.y) >= kTol;
}

// ---- VectorUL --------------------------------------------------------------------------

VectorUL::~VectorUL() = default;

// The sine terms have the opposite sign to Vector2d::rotate, so a positive angle still turns
// counterclockwise on a y-down surface: a quarter turn takes (1, 0) to (0, -1).
Vector2d& VectorUL::rotate(const double& angle)
{
    if (angle == 0)
        return *this;
    const double c = std::cos(angle), s = std::sin(angle);
    const double nx = x * c + y * s;
    const double ny = y * c - x * s;
    x = snapToZero(nx);
    y = snapToZero(ny);
    return *this;
}

double VectorUL::angle() const
{
    // With y pointing down, (0, 1) points to the bottom and has the angle 3pi/2. The zero vector
    // gets that angle as well.
    if (std::fabs(x) <= kTol)
        return y >= 0 ? 3 * std::numbers::pi / 2 : std::numbers::pi / 2;
    return completeAngle(std::atan(-y / x), x);
}

Vector2d VectorUL::perpVector() const
{
    return Vector2d(-y, x);
}

double VectorUL::ccwAngleTo(const VectorUL& other) const
{
    // The copy must be a VectorUL, so that the rotation and the angle follow the same y-down
    // convention.
    VectorUL turned(other.x, other.y);
    turned.rotate(-angle());
    return turned.angle();
}

// ---- Matrix2d --------------------------------------------------------------------------

Matrix2d::Matrix2d()
{
    setToIdentity();
}

Matrix2d& Matrix2d::setToIdentity()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

// Applying the result equals applying b first and then this matrix.
Matrix2d Matrix2d::operator*(const Matrix2d& b) const
{
    Matrix2d p;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.m[r][c] = m[r][0] * b.m[0][c] + m[r][1] * b.m[1][c] + m[r][2] * b.m[2][c];
    return p;
}

Matrix2d& Matrix2d::setToProduct(const Matrix2d& a, const Matrix2d& b)
{
    // The product is formed apart, so a or b may be this matrix.
    *this = a * b;
    return *this;
}

Matrix2d& Matrix2d::operator*=(const Matrix2d& b)
{
    return setToProduct(*this, b);
}

// b takes effect before the existing transform; with preMultBy it takes effect after it.
Matrix2d& Matrix2d::postMultBy(const Matrix2d& b)
{
    return setToProduct(*this, b);
}

Matrix2d& Matrix2d::preMultBy(const Matrix2d& b)
{
    return setToProduct(b, *this);
}

// Divides the transposed cofactors by the full 3x3 determinant, projective row included. The
// matrix must be invertible, as the determinant is not tested here.
Matrix2d Matrix2d::inverse() const
{
    const auto& a = m;
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    // Expanding along the first row reuses the three cofactors just computed.
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    Matrix2d r;
    r.m[0][0] = c00 / det;
    r.m[1][0] = c01 / det;
    r.m[2][0] = c02 / det;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    return r;
}

Matrix2d& Matrix2d::invert()
{
    *this = inverse();
    return *this;
}

Matrix2d Matrix2d::transpose() const
{
    Matrix2d t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r][c] = m[c][r];
    return t;
}

Matrix2d& Matrix2d::transposeIt()
{
    *this = transpose();
    return *this;
}

// Covers only the upper-left 2x2 part, that is the signed area factor of an affine matrix;
// negative means that it mirrors.
double Matrix2d::determinant() const
{
    return m[0][0] * m[1][1] - m[1][0] * m[0][1];
}

// This is the length of the transformed x axis. It stands for the whole matrix only when both axes
// scale alike, and it never shows a reflection.
double Matrix2d::scale() const
{
    return std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0]);
}

// Replaces only the offset and keeps rotation and scale, whereas setToTranslation resets the rest
// to identity first.
Matrix2d& Matrix2d::setTranslation(const Vector2d& v)
{
    m[0][2] = v.x;
    m[1][2] = v.y;
    return *this;
}

Vector2d Matrix2d::translation() const
{
    return Vector2d(m[0][2], m[1][2]);
}

Matrix2d& Matrix2d::setToTranslation(const Vector2d& v)
{
    setToIdentity();
    return setTranslation(v);
}

// The axes become the columns, so the local point (1, 0) maps to origin + e0 and (0, 1) to origin
// + e1. The axes need be neither unit length nor perpendicular.
Matrix2d& Matrix2d::setCoordSystem(const Point2d& origin, const Vector2d& e0, const Vector2d& e1)
{
    m[0][0] = e0.x;
    m[1][0] = e0.y;
    m[0][1] = e1.x;
    m[1][1] = e1.y;
    m[0][2] = origin.x;
    m[1][2] = origin.y;
    m[2][0] = 0;
    m[2][1] = 0;
    m[2][2] = 1;
    return *this;
}

void Matrix2d::getCoordSystem(Point2d& origin, Vector2d& e0, Vector2d& e1) const
{
    origin.set(m[0][2], m[1][2]);
    e0.set(m[0][0], m[1][0]);
    e1.set(m[0][1], m[1][1]);
}

Matrix2d& Matrix2d::setToAlignCoordSys(const Point2d& fromOrigin, const Vector2d& fromE0,
                                       const Vector2d& fromE1, const Point2d& toOrigin,
                                       const Vector2d& toE0, const Vector2d& toE1)
{
    Matrix2d from, to;
    from.setCoordSystem(fromOrigin, fromE0, fromE1);
    to.setCoordSystem(toOrigin, toE0, toE1);
    // Read from right to left: the inverse takes a point into the source frame's local
    // coordinates, and to places those in the target frame. The source axes must not be parallel
    // or zero, or there is no inverse.
    return setToProduct(to, from.inverse());
}

Matrix2d& Matrix2d::setToRotation(double angle, const Point2d& center)
{
    Matrix2d r;
    r.m[0][0] = std::cos(angle);
    r.m[0][1] = -std::sin(angle);
    r.m[1][0] = std::sin(angle);
    r.m[1][1] = std::cos(angle);
    // Moves the center to the origin, turns, and moves back; each preMultBy adds the next step. A
    // quarter turn about (1, 0) takes (2, 0) to (1, 0), then (0, 1), then (1, 1).
    setToTranslation(Vector2d(-center.x, -center.y));
    preMultBy(r);
    return preMultBy(Matrix2d::translation(Vector2d(center.x, center.y)));
}

Matrix2d& Matrix2d::setToScaling(double s, const Point2d& center)
{
    return setToScaling(s, s, center);
}

Matrix2d& Matrix2d::setToScaling(double sx, double sy, const Point2d& center)
{
    Matrix2d d;
    d.m[0][0] = sx;
    d.m[1][1] = sy;
    // The same move, scale and move back as for rotation: a factor of 2 about (10, 10) takes (12,
    // 10) to (14, 10), while the center stays put.
    setToTranslation(Vector2d(-center.x, -center.y));
    preMultBy(d);
    return preMultBy(Matrix2d::translation(Vector2d(center.x, center.y)));
}

// Mirrors through a point, not across a line, which in the plane is a half turn. About (1, 1), the
// point (3, 1) goes to (-1, 1), up to rounding.
Matrix2d& Matrix2d::setToMirroring(const Point2d& center)
{
    return setToRotation(std::numbers::pi, center);
}

// Tells whether the linear part is a uniform scale combined with a rotation or a reflection. On
// false, scale has been written but the other outputs are untouched; mirrorLine is set only for a
// reflection.
bool Matrix2d::isConformal(double& scale, double& angle, bool& mirrored, Vector2d& mirrorLine) const
{
    const double m00 = m[0][0], m01 = m[0][1], m10 = m[1][0], m11 = m[1][1];
    scale = std::sqrt(m00 * m00 + m10 * m10);
    if (scale < 1e-7)
        return false;
    // Scaling the tolerance makes the later checks on the entries relative to the matrix's size.
    const double tol = 1e-7 * scale;
    // The transformed axes have to stay perpendicular.
    if (std::fabs(m00 * m01 + m10 * m11) > tol)
        return false;
    // A scaled rotation has the form [[a, -b], [b, a]], and the reflection tested next has [[a,
    // b], [b, -a]].
    if (std::fabs(m00 - m11) < tol && std::fabs(m01 + m10) < tol) {
        mirrored = false;
        angle = std::atan2(m10, m00);
        return true;
    }
    if (std::fabs(m00 + m11) < tol && std::fabs(m10 - m01) < tol) {
        mirrored = true;
        angle = 0;
        // Either formula gives the direction at half the reflection's angle. Choosing by the sign
        // of m00 avoids subtracting nearly equal numbers: for a flip of x, m00 = -1 and m10 = 0
        // yield (0, 2), normalized to (0, 1).
        if (m00 >= 0)
            mirrorLine.set(scale + m00, m10);
        else
            mirrorLine.set(m10, scale - m00);
        mirrorLine.normalize();
        return true;
    }
    return false;
}

bool Matrix2d::isSingular() const
{
    const Vector2d ex(m[0][0], m[1][0]), ey(m[0][1], m[1][1]);
    // The lengths are tested first because normalization leaves a tiny column unscaled, and it
    // would then not look parallel to a unit one.
    return ex.length() < kTol || ey.length() < kTol || ex.isParallelTo(ey);
}

// Compares the upper two rows column by column; the projective row takes no part.
bool Matrix2d::isEqualTo(const Matrix2d& other) const
{
    for (int c = 0; c < 3; ++c)
        if (!Vector2d(m[0][c], m[1][c]).isEqualTo(Vector2d(other.m[0][c], other.m[1][c])))
            return false;
    return true;
}

Matrix2d Matrix2d::translation(const Vector2d& v)
{
    Matrix2d t;
    t.setToTranslation(v);
    return t;
}

Matrix2d Matrix2d::rotation(double angle, const Point2d& center)
{
    Matrix2d r;
    r.setToRotation(angle, center);
    return r;
}

Matrix2d Matrix2d::scaling(double s, const Point2d& center)
{
    Matrix2d r;
    r.setToScaling(s, center);
    return r;
}

Matrix2d Matrix2d::mirroring(const Point2d& center)
{
    Matrix2d r;
    r.setToMirroring(center);
    return r;
}

Matrix2d Matrix2d::alignCoordSys(const Point2d& fromOrigin, const Vector2d& fromE0,
                                 const Vector2d& fromE1, const Point2d& toOrigin,
                                 const Vector2d& toE0, const Vector2d& toE1)
{
    Matrix2d r;
    r.setToAlignCoordSys(fromOrigin, fromE0, fromE1, toOrigin, toE0, toE1);
    return r;
}

// ---- rounding --------------------------------------------------------------------------

int roundToInt(const double& x)
{
    // Halves go upward, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
    return static_cast<int>(clampedRound(std::floor(x + 0.5)));
}

int floorToInt(const double& x)
{
    return static_cast<int>(clampedRound(std::floor(x)));
}

int ceilToInt(const double& x)
{
    return static_cast<int>(clampedRound(std::ceil(x)));
}

}  // namespace Pixa
