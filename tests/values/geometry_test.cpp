/*
 * Checks the plane geometry: vectors, points, 3 by 3 matrices and the conversion of doubles to
 * int. Vector2d measures angles with y pointing up and VectorUL with y pointing down, so the same
 * components give mirrored angles. Matrices are indexed by row and then column and act on column
 * vectors, with the bottom row giving the divisor w. Exact comparisons are used where a result
 * must be snapped or left alone, and tolerances where rounding is expected.
 */
#include "imaging/core/values/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Pixa;
constexpr double kPi = std::numbers::pi;

// The cosine of kPi / 2 is about 6e-17 in doubles, so the exact comparisons with 0.0 hold only
// because rotate snaps it.
TEST(Vector2d, RotationSnapsTinyComponentsToZero)
{
    Vector2d v(1, 0);
    v.rotate(kPi / 2);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 1.0);
    VectorUL u(1, 0);
    u.rotate(kPi / 2);  // counter-clockwise on screen is up, i.e. negative y
    EXPECT_EQ(u.x, 0.0);
    EXPECT_EQ(u.y, -1.0);
    Vector2d same(3, 4);
    same.rotate(0);
    EXPECT_EQ(same.x, 3.0);
}

TEST(Vector2d, Angles)
{
    // Angles run from 0 up to, but not including, a full turn. The zero vector reads as one along
    // positive y, and a y of -1e-12 counts as zero, giving 0 rather than nearly 2 pi.
    struct Case {
        double x, y, math, screen;
    } cases[] = {
        {0, 0, kPi / 2, 3 * kPi / 2}, {-1, 0, kPi, kPi},          {1, -1e-12, 0, 0},
        {0, -2, 3 * kPi / 2, kPi / 2}, {1, 1, kPi / 4, 7 * kPi / 4}, {-1, -1, 5 * kPi / 4, 3 * kPi / 4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Vector2d(c.x, c.y).angle(), c.math, 1e-15) << c.x << "," << c.y;
        EXPECT_NEAR(VectorUL(c.x, c.y).angle(), c.screen, 1e-15) << c.x << "," << c.y;
    }
    EXPECT_NEAR(Vector2d(1, 0).ccwAngleTo(Vector2d(0, -1)), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(VectorUL(1, 0).ccwAngleTo(VectorUL(0, -1)), kPi / 2, 1e-12);
    // A ratio that rounds above 1 must not become a NaN.
    const Vector2d a(-8.122808264515303, -9.433050469559873);
    // Proves that this vector really does push the ratio above 1; otherwise the next check could
    // pass without reaching that case.
    ASSERT_GT(a.dotProduct(a * 3) / (a.length() * (a * 3).length()), 1.0);
    EXPECT_EQ(a.angleTo(a * 3), 0.0);
    EXPECT_NEAR(Vector2d(1, 0).angleTo(Vector2d(-1, 1e-300)), kPi, 1e-15);
}

TEST(Vector2d, NormalizeAndDirections)
{
    Vector2d v(3, 4);
    v.normalize();
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    v.set(0, -5).normalize();
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, -1.0);
    // A vector this short is left unchanged instead of being stretched to length 1.
    v.set(1e-11, 0).normalize();
    EXPECT_EQ(v.x, 1e-11);
    const Vector2d zero(0, 0);
    EXPECT_EQ(zero.normal().x, 0.0);
    EXPECT_EQ(zero.normal().y, 0.0);
    EXPECT_TRUE(Vector2d(1, 0).isParallelTo(Vector2d(-2, 0)));
    EXPECT_FALSE(Vector2d(1, 0).isCodirectionalTo(Vector2d(-2, 0)));
    EXPECT_TRUE(Vector2d(1, 1).isCodirectionalTo(Vector2d(3, 3)));
}

// A difference of exactly 1e-10 tells the two comparisons apart: the operators treat it as
// different, isEqualTo as equal.
TEST(Vector2d, ToleranceStrictVersusInclusive)
{
    EXPECT_FALSE(Vector2d(0, 0) == Vector2d(1e-10, 0));
    EXPECT_TRUE(Vector2d(0, 0) != Vector2d(1e-10, 0));
    EXPECT_TRUE(Vector2d(0, 0).isEqualTo(Vector2d(1e-10, 0)));
    EXPECT_TRUE(Point2d(0.0, 0.0) == Point2d(5e-11, 0.0));
    EXPECT_TRUE(Point2d(0.0, 0.0) != Point2d(1e-10, 0.0));
}

// The result keeps the length but lies along the axis of the larger component, with that
// component's sign; a tie goes to x. So (-1, 2) becomes (0, sqrt 5).
TEST(Vector2d, OrthoVector)
{
    const double l = std::sqrt(18.0);
    EXPECT_DOUBLE_EQ(Vector2d(3, 3).getOrthoVector().x, l);
    EXPECT_EQ(Vector2d(3, 3).getOrthoVector().y, 0.0);
    EXPECT_EQ(Vector2d(-1, 2).getOrthoVector().x, 0.0);
    EXPECT_DOUBLE_EQ(Vector2d(-1, 2).getOrthoVector().y, std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(Vector2d(-3, 1).getOrthoVector().x, -std::sqrt(10.0));
    EXPECT_DOUBLE_EQ(Vector2d(1, -3).getOrthoVector().y, -std::sqrt(10.0));
}

TEST(Matrix2d, ProductsTransformsAndInverse)
{
    Matrix2d r = Matrix2d::rotation(kPi / 2, Point2d(1.0, 1.0));
    Point2d p(2.0, 1.0);
    p.transformBy(r);
    EXPECT_TRUE(p == Point2d(1.0, 2.0));
    Matrix2d self = r;
    self.setToProduct(self, self);  // aliasing is allowed
    EXPECT_TRUE(self.isEqualTo(Matrix2d::rotation(kPi, Point2d(1.0, 1.0))));
    EXPECT_TRUE((r * r.inverse()).isEqualTo(Matrix2d()));

    Matrix2d s = Matrix2d::scaling(2, Point2d(1.0, 1.0));
    Vector2d v(1, 1);
    v.transformBy(s);  // vectors ignore the translation
    EXPECT_TRUE(v == Vector2d(2, 2));

    Matrix2d projective;
    projective.m[2][0] = 1;  // w = x + 1
    // At x = 1 the divisor w is 2, so (1, 4) becomes (0.5, 2).
    Point2d q(1.0, 4.0);
    q.transformBy(projective);
    EXPECT_TRUE(q == Point2d(0.5, 2.0));
    EXPECT_DOUBLE_EQ(Matrix2d::scaling(3, Point2d()).scale(), 3.0);
    EXPECT_DOUBLE_EQ(Matrix2d::scaling(3, Point2d()).determinant(), 9.0);
}

TEST(Matrix2d, AlignCoordinateSystems)
{
    const double w = 640, h = 480;
    const Point2d o(10.0, 20.0);
    const Vector2d e0(3, 4), e1(-8, 6);
    const Matrix2d m = Matrix2d::alignCoordSys(Point2d(), Vector2d(w, 0), Vector2d(0, h), o, e0, e1);
    // The end of the first source axis must land on the end of the first target axis, here (13,
    // 24).
    Point2d p(w, 0.0);
    p.transformBy(m);
    EXPECT_TRUE(p == o + e0);
    Point2d back;
    Vector2d b0, b1;
    Matrix2d().setCoordSystem(o, e0, e1).getCoordSystem(back, b0, b1);
    EXPECT_TRUE(back == o && b0 == e0 && b1 == e1);
}

TEST(Matrix2d, ConformalSingularEqual)
{
    // This matrix swaps x and y and doubles them: a mirror in the line y = x with scale 2 and no
    // rotation, hence the line direction (sqrt 0.5, sqrt 0.5).
    Matrix2d m;
    m.m[0][0] = 0;
    m.m[0][1] = 2;
    m.m[1][0] = 2;
    m.m[1][1] = 0;
    double scale = 0, angle = -1;
    bool mirrored = false;
    Vector2d line(0, 0);
    ASSERT_TRUE(m.isConformal(scale, angle, mirrored, line));
    EXPECT_TRUE(mirrored);
    EXPECT_EQ(scale, 2.0);
    EXPECT_EQ(angle, 0.0);
    EXPECT_NEAR(line.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(line.y, std::sqrt(0.5), 1e-15);

    // The outputs are reused, so mirrored must be actively set back to false.
    ASSERT_TRUE(Matrix2d::rotation(0.5, Point2d(3.0, 4.0)).isConformal(scale, angle, mirrored, line));
    EXPECT_FALSE(mirrored);
    EXPECT_NEAR(angle, 0.5, 1e-15);
    Matrix2d shear;
    shear.m[0][1] = 0.5;
    EXPECT_FALSE(shear.isConformal(scale, angle, mirrored, line));

    // The second column is -2 times the first, so the determinant is 2 * -2 - (-4 * 1) = 0.
    Matrix2d singular;
    singular.m[0][0] = 2;
    singular.m[1][0] = 1;
    singular.m[0][1] = -4;
    singular.m[1][1] = -2;
    EXPECT_TRUE(singular.isSingular());
    EXPECT_FALSE(Matrix2d().isSingular());

    // Equality passes over this bottom row entry, so a matching result does not prove that the
    // projective terms agree.
    Matrix2d bottom;
    bottom.m[2][0] = 5;
    EXPECT_TRUE(bottom.isEqualTo(Matrix2d()));
    EXPECT_TRUE(bottom == Matrix2d());
}

// Halves go towards positive infinity, not away from zero, so -2.5 gives -2. Casting a NaN or an
// out-of-range double to int is undefined in C++, so these need results of their own.
TEST(Rounding, HalvesUpAndClampedToInt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(roundToInt(2147483647.4), 2147483647);
    EXPECT_EQ(roundToInt(1e300), 2147483647);
    EXPECT_EQ(roundToInt(-3.5), -3);
    EXPECT_EQ(roundToInt(-2.5), -2);
    EXPECT_EQ(roundToInt(2.5), 3);
    EXPECT_EQ(roundToInt(nan), INT32_MIN);
    EXPECT_EQ(floorToInt(-1e300), INT32_MIN);
    EXPECT_EQ(ceilToInt(-0.5), 0);
    EXPECT_EQ(floorToInt(-0.5), -1);
}
