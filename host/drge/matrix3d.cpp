/*
 * Fills, combines, inverts and classifies 4 x 4 affine maps held in a single entry array. The
 * setters overwrite the whole matrix and return it for chaining; the static makers run the
 * matching setter on a fresh identity. Maps about a centre, plane or line fix the linear part
 * first and then derive the translation that keeps the chosen point still. Whatever needs an
 * inverse goes through isSingular, so a degenerate input leaves the matrix unchanged or gives the
 * identity instead of dividing by zero.
 */
#include "host/drge/matrix3d.h"

#include "host/drge/linear_ent3d.h"
#include "host/drge/plane.h"

#include <algorithm>
#include <cmath>

namespace {

// Drops the bottom-row entry: columns 0 to 2 are the images of the axes, column 3 would be the
// translation.
DrGeVector3d column(const DrGeMatrix3d& m, int j)
{
    return {m.entry[0][j], m.entry[1][j], m.entry[2][j]};
}

// The linear part maps v to v - 2 (v . n) n; n is a unit normal.
DrGeMatrix3d reflection(const DrGeVector3d& n, const DrGePoint3d& through)
{
    DrGeMatrix3d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.entry[i][j] = (i == j ? 1.0 : 0.0) - 2 * n[i] * n[j];
    // The translation column is still zero here, so this applies the linear part alone. Adding the
    // difference afterwards makes the given point a fixed point. For n = (0, 0, 1) through (0, 0,
    // 5), the point goes to (0, 0, -5), the shift is (0, 0, 10), and z ends up as 10 - z.
    DrGePoint3d moved = through;
    moved.transformBy(m);
    const DrGeVector3d shift = through - moved;
    for (int i = 0; i < 3; ++i)
        m.entry[i][3] = shift[i];
    return m;
}

}  // namespace

DrGeMatrix3d& DrGeMatrix3d::setToIdentity()
{
    return *this = DrGeMatrix3d();
}

DrGeMatrix3d& DrGeMatrix3d::setToTranslation(const DrGeVector3d& v)
{
    setToIdentity();
    for (int i = 0; i < 3; ++i)
        entry[i][3] = v[i];
    return *this;
}

DrGeMatrix3d& DrGeMatrix3d::setToRotation(double angle, const DrGeVector3d& axis, const DrGePoint3d& center)
{
    setToIdentity();
    // The formula below holds for a unit axis only. An axis without length leaves the identity
    // already set, whatever the angle.
    const DrGeVector3d u = axis.normal();
    if (u.isZeroLength())
        return *this;
    // Rodrigues: R = c I + s [u]x + (1 - c) u u^T.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Multiplying this by v gives u x v. With u = +z and a quarter turn, c = 0 and s = 1, so the
    // first column becomes (0, 1, 0): +x turns to +y.
    const double cross[3][3] = {{0, -u.z, u.y}, {u.z, 0, -u.x}, {-u.y, u.x, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            entry[i][j] = (i == j ? c : 0.0) + s * cross[i][j] + (1 - c) * u[i] * u[j];
    // As in reflection(), the translation must still be zero when the centre is moved, and is then
    // chosen to bring it back.
    DrGePoint3d moved = center;
    moved.transformBy(*this);
    const DrGeVector3d shift = center - moved;
    for (int i = 0; i < 3; ++i)
        entry[i][3] = shift[i];
    return *this;
}

DrGeMatrix3d& DrGeMatrix3d::setToScaling(double scale, const DrGePoint3d& center)
{
    return setToScaling(DrGeScale3d(scale), center);
}

DrGeMatrix3d& DrGeMatrix3d::setToScaling(const DrGeScale3d& scale, const DrGePoint3d& center)
{
    setToIdentity();
    for (int i = 0; i < 3; ++i) {
        entry[i][i] = scale[i];
        // Keeps the centre in place: with centre 10 and factor 3 the shift is -20, and 10 goes to
        // 30 - 20 = 10.
        entry[i][3] = center[i] * (1 - scale[i]);
    }
    return *this;
}

DrGeMatrix3d& DrGeMatrix3d::setToMirroring(const DrGePlane& plane)
{
    const DrGeVector3d n = plane.normal();
    if (n.isZeroLength())
        return setToIdentity();
    return *this = reflection(n, plane.pointOnPlane());
}

DrGeMatrix3d& DrGeMatrix3d::setToMirroring(const DrGePoint3d& center)
{
    // Factor -1 gives a shift of twice the centre, so p goes to 2 * center - p.
    return setToScaling(-1, center);
}

DrGeMatrix3d& DrGeMatrix3d::setToMirroring(const DrGeLine3d& line)
{
    // A half turn about the line.
    return setToRotation(std::acos(-1.0), line.direction(), line.pointOnLine());
}

DrGeMatrix3d& DrGeMatrix3d::setCoordSystem(const DrGePoint3d& origin, const DrGeVector3d& xAxis,
                                           const DrGeVector3d& yAxis, const DrGeVector3d& zAxis)
{
    // Resets the bottom row to (0, 0, 0, 1), which the loop doesn't write. The axes are stored as
    // given, neither normalised nor checked for being independent.
    setToIdentity();
    for (int i = 0; i < 3; ++i) {
        entry[i][0] = xAxis[i];
        entry[i][1] = yAxis[i];
        entry[i][2] = zAxis[i];
        entry[i][3] = origin[i];
    }
    return *this;
}

void DrGeMatrix3d::getCoordSystem(DrGePoint3d& origin, DrGeVector3d& xAxis, DrGeVector3d& yAxis,
                                  DrGeVector3d& zAxis) const
{
    xAxis = column(*this, 0);
    yAxis = column(*this, 1);
    zAxis = column(*this, 2);
    origin.set(entry[0][3], entry[1][3], entry[2][3]);
}

DrGeMatrix3d& DrGeMatrix3d::setToAlignCoordSys(const DrGePoint3d& fromOrigin, const DrGeVector3d& fromX,
                                               const DrGeVector3d& fromY, const DrGeVector3d& fromZ,
                                               const DrGePoint3d& toOrigin, const DrGeVector3d& toX,
                                               const DrGeVector3d& toY, const DrGeVector3d& toZ)
{
    DrGeMatrix3d from;
    from.setCoordSystem(fromOrigin, fromX, fromY, fromZ);
    DrGeMatrix3d fromInverse;
    if (!from.inverse(fromInverse))
        return *this;
    DrGeMatrix3d to;
    to.setCoordSystem(toOrigin, toX, toY, toZ);
    // Read from right to left: the inverse takes a point to its coordinates in the first frame,
    // then the second frame places those same coordinates in space.
    return setToProduct(to, fromInverse);
}

DrGeMatrix3d& DrGeMatrix3d::setToPlaneToWorld(const DrGePlane& plane)
{
    DrGePoint3d origin;
    DrGeVector3d u, v;
    plane.get(origin, u, v);
    const DrGeVector3d n = plane.normal();
    // The plane's own second axis is not used. Taking n x u gives a right-handed orthonormal frame
    // even if the stored axes are skewed or not of unit length.
    return setCoordSystem(origin, u.normal(), n.crossProduct(u.normal()), n);
}

DrGeMatrix3d& DrGeMatrix3d::setToPlaneToWorld(const DrGeVector3d& normal)
{
    return setToPlaneToWorld(DrGePlane(DrGePoint3d::kOrigin, normal));
}

DrGeMatrix3d& DrGeMatrix3d::setToWorldToPlane(const DrGePlane& plane)
{
    // The plane's frame is orthonormal, so its inverse is its transpose; a degenerate plane
    // has no frame and gives the identity.
    setToPlaneToWorld(plane);
    // Needed before invert(), which leaves a singular matrix alone and would hand back the
    // plane-to-world columns.
    if (isSingular())
        return setToIdentity();
    return invert();
}

DrGeMatrix3d& DrGeMatrix3d::setToWorldToPlane(const DrGeVector3d& normal)
{
    return setToWorldToPlane(DrGePlane(DrGePoint3d::kOrigin, normal));
}

DrGeMatrix3d DrGeMatrix3d::translation(const DrGeVector3d& v)
{
    return DrGeMatrix3d().setToTranslation(v);
}

DrGeMatrix3d DrGeMatrix3d::rotation(double angle, const DrGeVector3d& axis, const DrGePoint3d& center)
{
    return DrGeMatrix3d().setToRotation(angle, axis, center);
}

DrGeMatrix3d DrGeMatrix3d::scaling(double scale, const DrGePoint3d& center)
{
    return DrGeMatrix3d().setToScaling(scale, center);
}

DrGeMatrix3d DrGeMatrix3d::mirroring(const DrGePlane& plane)
{
    return DrGeMatrix3d().setToMirroring(plane);
}

DrGeMatrix3d DrGeMatrix3d::worldToPlane(const DrGeVector3d& normal)
{
    return DrGeMatrix3d().setToWorldToPlane(normal);
}

DrGeMatrix3d DrGeMatrix3d::worldToPlane(const DrGePlane& plane)
{
    return DrGeMatrix3d().setToWorldToPlane(plane);
}

DrGeMatrix3d DrGeMatrix3d::planeToWorld(const DrGeVector3d& normal)
{
    return DrGeMatrix3d().setToPlaneToWorld(normal);
}

DrGeMatrix3d DrGeMatrix3d::planeToWorld(const DrGePlane& plane)
{
    return DrGeMatrix3d().setToPlaneToWorld(plane);
}

DrGeMatrix3d DrGeMatrix3d::operator*(const DrGeMatrix3d& m) const
{
    // Collected in a separate matrix, so either operand may be the one later assigned to, as in
    // preMultBy and postMultBy.
    DrGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += entry[i][k] * m.entry[k][j];
            r.entry[i][j] = sum;
        }
    return r;
}

DrGeMatrix3d& DrGeMatrix3d::preMultBy(const DrGeMatrix3d& left)
{
    return *this = left * *this;
}

DrGeMatrix3d& DrGeMatrix3d::postMultBy(const DrGeMatrix3d& right)
{
    return *this = *this * right;
}

DrGeMatrix3d& DrGeMatrix3d::setToProduct(const DrGeMatrix3d& a, const DrGeMatrix3d& b)
{
    return *this = a * b;
}

DrGeMatrix3d& DrGeMatrix3d::transposeIt()
{
    // Visits each pair above the diagonal once; running over all j would swap every pair back. A
    // translation ends up in the bottom row, so the result is generally not an affine map in this
    // layout.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(entry[i][j], entry[j][i]);
    return *this;
}

DrGeMatrix3d DrGeMatrix3d::transpose() const
{
    DrGeMatrix3d r = *this;
    return r.transposeIt();
}

double DrGeMatrix3d::det() const
{
    // Laplace along the bottom row, by 3 x 3 minors.
    auto minor3 = [this](int skipColumn) {
        // The three columns left, in ascending order: skipping 1 gives 0, 2, 3. With a bottom row
        // of (0, 0, 0, 1) only the minor that skips column 3 counts, which is the determinant of
        // the linear part.
        int c[3];
        for (int j = 0, k = 0; j < 4; ++j)
            if (j != skipColumn)
                c[k++] = j;
        const double (&m)[4][4] = entry;
        return m[0][c[0]] * (m[1][c[1]] * m[2][c[2]] - m[1][c[2]] * m[2][c[1]]) -
               m[0][c[1]] * (m[1][c[0]] * m[2][c[2]] - m[1][c[2]] * m[2][c[0]]) +
               m[0][c[2]] * (m[1][c[0]] * m[2][c[1]] - m[1][c[1]] * m[2][c[0]]);
    };
    double d = 0;
    for (int j = 0; j < 4; ++j) {
        const double sign = ((3 + j) % 2 == 0) ? 1.0 : -1.0;
        d += sign * entry[3][j] * minor3(j);
    }
    return d;
}

bool DrGeMatrix3d::isSingular(const DrGeTol& tol) const
{
    const DrGeVector3d x = column(*this, 0), y = column(*this, 1), z = column(*this, 2);
    const double lx = x.length(), ly = y.length(), lz = z.length();
    // The negated comparisons also catch NaN, and zero lengths are ruled out before the division
    // below. The determinant check catches an infinite translation too, since 0 * infinity is NaN.
    if (!(lx > tol.equalVector()) || !(ly > tol.equalVector()) || !(lz > tol.equalVector()) ||
        !std::isfinite(det()))
        return true;
    // The volume of the unit axes' images: 0 when they lie in one plane.
    return !(std::fabs(x.crossProduct(y).dotProduct(z)) / (lx * ly * lz) > tol.equalVector());
}

bool DrGeMatrix3d::inverse(DrGeMatrix3d& out, const DrGeTol& tol) const
{
    if (isSingular(tol))
        return false;
    // Gauss-Jordan with partial pivoting on [M | I].
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? entry[i][j] : (j - 4 == i ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        // isSingular looks at the upper three rows of the axis columns, so an unusual bottom row
        // can still leave a column without a pivot.
        if (a[pivot][c] == 0)
            return false;
        std::swap(a[c], a[pivot]);
        // Copied first, because the loop overwrites a[c][c] with 1 on its way; f below is copied
        // for the same reason.
        const double p = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= p;
        for (int r = 0; r < 4; ++r)
            if (r != c && a[r][c] != 0) {
                const double f = a[r][c];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    // Written only on success, so out keeps its value on failure and may be this very matrix.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.entry[i][j] = a[i][j + 4];
    return true;
}

DrGeMatrix3d DrGeMatrix3d::inverse() const
{
    DrGeMatrix3d r;
    // The result is ignored on purpose: on failure r is still the identity.
    inverse(r);
    return r;
}

DrGeMatrix3d& DrGeMatrix3d::invert()
{
    DrGeMatrix3d r;
    if (inverse(r))
        *this = r;
    return *this;
}

bool DrGeMatrix3d::isScaledOrtho(const DrGeTol& tol) const
{
    if (isSingular(tol))
        return false;
    const DrGeVector3d x = column(*this, 0), y = column(*this, 1), z = column(*this, 2);
    return x.isPerpendicularTo(y, tol) && y.isPerpendicularTo(z, tol) && z.isPerpendicularTo(x, tol);
}

bool DrGeMatrix3d::isUniScaledOrtho(const DrGeTol& tol) const
{
    // Equal lengths alone are not enough: (1, 0, 0), (0.6, 0.8, 0), (0, 0, 1) all have length 1
    // but are skewed.
    if (!isScaledOrtho(tol))
        return false;
    DrGeScale3d s;
    s.extractScale(*this);
    return s.isProportional(tol);
}

double DrGeMatrix3d::scale() const
{
    // Measures the axes only; a sheared map can stretch a slanted vector more. Mirroring doesn't
    // show, as lengths are not negative.
    return std::max({column(*this, 0).length(), column(*this, 1).length(), column(*this, 2).length()});
}

bool DrGeMatrix3d::isEqualTo(const DrGeMatrix3d& m, const DrGeTol& tol) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(entry[i][j] - m.entry[i][j]) <= tol.equalVector()))
                return false;
    return true;
}
