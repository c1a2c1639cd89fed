/*
 * Checks the 2D and 3D vectors and matrices: angles, projections, the ways to build a matrix,
 * products, inverses and the tests for singular and orthogonal maps. Points are treated as
 * columns, so in a product the right-hand matrix acts first. Most matrices are judged by where
 * they send a few points, through moved and expectNear, and not by their entries. Degenerate input
 * must give a defined result: a zero vector, an unchanged matrix or the identity.
 */
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;

void expectNear(const DrGePoint2d& p, double x, double y)
{
    // An absolute tolerance, because the cosine of the double nearest to pi / 2 is about 6e-17 and
    // not 0.
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
}

void expectNear(const DrGePoint3d& p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
    EXPECT_NEAR(p.z, z, 1e-12);
}

// Takes the point by value, so constants such as fromOrigin can be passed and keep their
// coordinates.
DrGePoint2d moved(DrGePoint2d p, const DrGeMatrix2d& m)
{
    return p.transformBy(m);
}

DrGePoint3d moved(DrGePoint3d p, const DrGeMatrix3d& m)
{
    return p.transformBy(m);
}

TEST(Vector2d, ZeroVectorsHaveNoDirection)
{
    const DrGeVector2d zero, x(1, 0);
    EXPECT_EQ(zero.normal().x, 0);
    EXPECT_EQ(zero.angle(), 0);
    EXPECT_EQ(zero.angleTo(x), 0);
    EXPECT_FALSE(zero.isParallelTo(x));
    // The dot product with a zero vector is 0, yet that does not count as perpendicular; without a
    // direction, all three direction tests are false.
    EXPECT_FALSE(zero.isPerpendicularTo(x));
    EXPECT_FALSE(zero.isCodirectionalTo(zero));
    EXPECT_TRUE(zero.isZeroLength());
    DrGeVector2d tiny(1e-11, 0);
    // A length of 1e-11 is within the default tolerance of zero, so the result is the zero vector
    // and not (1, 0).
    EXPECT_TRUE(tiny.normalize() == DrGeVector2d(0, 0));
    // Angles run from 0 up to 2 pi, so straight down is 3 pi / 2 and not -pi / 2.
    EXPECT_NEAR(DrGeVector2d(0, -1).angle(), 3 * kPi / 2, 1e-15);
    // Just below +x rounds to 2pi, which the range excludes.
    EXPECT_EQ(DrGeVector2d(1, -1e-17).angle(), 0);
    EXPECT_NEAR(DrGeVector2d(1, 1).angleTo(DrGeVector2d(-1, 0)), 3 * kPi / 4, 1e-15);
}

TEST(Vector3d, PerpendicularsProjectionsAndSignedAngles)
{
    // One vector on the z axis, one close to it but pointing down, and one well away from it,
    // since the choice of the helper axis depends on how near z the vector is.
    for (const DrGeVector3d& v : {DrGeVector3d(0, 0, 1), DrGeVector3d(0.001, 0, -1), DrGeVector3d(3, 4, 5)}) {
        const DrGeVector3d p = v.perpVector();
        EXPECT_TRUE(p.isPerpendicularTo(v));
        EXPECT_FALSE(p.isZeroLength());
    }
    // Near the z axis the arbitrary-axis rule crosses world y with it.
    EXPECT_TRUE(DrGeVector3d(0, 0, 1).perpVector().isCodirectionalTo(DrGeVector3d(1, 0, 0)));
    // Along the view direction onto the plane z = 0.
    const DrGeVector3d offset(1, 2, 3);
    // The offset is 3 above the plane, so 3 * (0, 1, 1) is taken away: (1, 2, 3) becomes (1, -1,
    // 0).
    const DrGeVector3d flat = offset.project(DrGeVector3d::kZAxis, DrGeVector3d(0, 1, 1));
    EXPECT_TRUE(flat == DrGeVector3d(1, -1, 0));
    // A direction lying in the plane projects nothing.
    EXPECT_TRUE(offset.project(DrGeVector3d::kZAxis, DrGeVector3d::kXAxis) == offset);
    EXPECT_NEAR(DrGeVector3d::kXAxis.angleTo(DrGeVector3d::kYAxis, DrGeVector3d::kZAxis), kPi / 2, 1e-15);
    // The last argument is the axis the turn is measured around. Seen from the other side, the
    // same quarter turn counts as three quarters.
    EXPECT_NEAR(DrGeVector3d::kXAxis.angleTo(DrGeVector3d::kYAxis, -DrGeVector3d::kZAxis), 3 * kPi / 2, 1e-15);
}

TEST(Matrix2d, RotationTurnsXTowardsY)
{
    expectNear(moved({1, 0}, DrGeMatrix2d::rotation(kPi / 2)), 0, 1);
    // The offset from the centre, (1, 0), turns into (0, 1), which gives (1, 2).
    expectNear(moved({2, 1}, DrGeMatrix2d::rotation(kPi / 2, {1, 1})), 1, 2);
    expectNear(moved({1, 0}, DrGeMatrix2d::rotation(kPi / 6)), std::cos(kPi / 6), 0.5);
    // Four quarter turns are the identity.
    DrGeMatrix2d m;
    // A centre away from the origin puts a shift into each matrix, and the four shifts have to
    // cancel as well.
    for (int i = 0; i < 4; ++i)
        m.preMultBy(DrGeMatrix2d::rotation(kPi / 2, {3, -2}));
    EXPECT_TRUE(m.isEqualTo(DrGeMatrix2d::kIdentity, DrGeTol(1e-12, 1e-12)));
}

TEST(Matrix2d, PreMultiplyingAppliesTheLeftMatrixLast)
{
    DrGeMatrix2d m = DrGeMatrix2d::rotation(kPi / 2);
    m.preMultBy(DrGeMatrix2d::translation({10, 0}));  // T . R: rotate, then shift
    // (1, 0) turns to (0, 1) and then moves to (10, 1). In the other order below, it moves to (11,
    // 0) first and then turns to (0, 11).
    expectNear(moved({1, 0}, m), 10, 1);
    DrGeMatrix2d n = DrGeMatrix2d::rotation(kPi / 2);
    n.postMultBy(DrGeMatrix2d::translation({10, 0}));  // R . T: shift, then rotate
    expectNear(moved({1, 0}, n), 0, 11);
}

TEST(Matrix2d, AlignCoordSysMapsOriginAndAxisEnds)
{
    const DrGePoint2d fromOrigin(1, 2), toOrigin(-3, 5);
    // The axes are neither of unit length nor perpendicular, so the map has to carry lengths and
    // skew too. The end of each first axis must land on the end of the matching second one: (-3,
    // 5) + (0, 2) = (-3, 7).
    const DrGeVector2d fromX(4, 0), fromY(1, 3), toX(0, 2), toY(-6, 1);
    const DrGeMatrix2d m = DrGeMatrix2d::alignCoordSys(fromOrigin, fromX, fromY, toOrigin, toX, toY);
    expectNear(moved(fromOrigin, m), toOrigin.x, toOrigin.y);
    expectNear(moved(fromOrigin + fromX, m), -3, 7);
    expectNear(moved(fromOrigin + fromY, m), -9, 6);
    // A first frame without area has no map: the matrix stays as it was.
    DrGeMatrix2d kept = DrGeMatrix2d::rotation(1);
    kept.setToAlignCoordSys(fromOrigin, fromX, fromX * 2, toOrigin, toX, toY);
    EXPECT_EQ(kept, DrGeMatrix2d::rotation(1));
}

TEST(Matrix2d, SingularMatricesAreDetectedAndLeftAlone)
{
    DrGeMatrix2d flat;
    // The rows (2, 4) and (1, 2) are multiples of each other: 2 * 2 - 4 * 1 = 0.
    flat.entry[0][0] = 2;
    flat.entry[0][1] = 4;
    flat.entry[1][0] = 1;
    flat.entry[1][1] = 2;
    EXPECT_TRUE(flat.isSingular());
    DrGeMatrix2d inverse;
    EXPECT_FALSE(flat.inverse(inverse));
    // The three forms report failure differently: the one with an argument returns false, invert()
    // leaves the matrix as it was, and inverse() without an argument returns the identity. A
    // caller of the last cannot tell failure from a true identity.
    EXPECT_EQ(DrGeMatrix2d(flat).invert(), flat);
    EXPECT_EQ(flat.inverse(), DrGeMatrix2d::kIdentity);
    EXPECT_TRUE(DrGeMatrix2d::scaling(0).isSingular());
    // Tiny but sound maps are not singular: the test is relative to the axes' lengths.
    EXPECT_FALSE(DrGeMatrix2d::scaling(1e-8).isSingular());
    const DrGeMatrix2d m = DrGeMatrix2d::rotation(0.3, {2, 1}) * DrGeMatrix2d::scaling(3);
    EXPECT_TRUE((m * m.inverse()).isEqualTo(DrGeMatrix2d::kIdentity, DrGeTol(1e-12, 1e-12)));
}

TEST(Matrix2d, OrthogonalityTests)
{
    EXPECT_TRUE(DrGeMatrix2d::rotation(0.7, {1, 2}).isUniScaledOrtho());
    // A negative factor flips both axes but leaves them perpendicular and equally long.
    EXPECT_TRUE((DrGeMatrix2d::rotation(0.7) * DrGeMatrix2d::scaling(-3)).isUniScaledOrtho());
    DrGeMatrix2d stretch;
    stretch.entry[0][0] = 2;
    stretch.entry[1][1] = 5;
    EXPECT_TRUE(stretch.isScaledOrtho());
    EXPECT_FALSE(stretch.isUniScaledOrtho());
    DrGeMatrix2d shear;
    // The columns become (1, 0) and (1, 1), which are not perpendicular.
    shear.entry[0][1] = 1;
    EXPECT_FALSE(shear.isScaledOrtho());
    // With axes of length 2 and 5, the scale is the longer one.
    EXPECT_DOUBLE_EQ(stretch.scale(), 5);
}

TEST(Matrix3d, CoordSystemScalingMirroringAndRotation)
{
    const DrGePoint3d origin(1, 2, 3);
    const DrGeVector3d x(0, 1, 0), y(-1, 0, 0), z(0, 0, 1);
    DrGeMatrix3d frame;
    frame.setCoordSystem(origin, x, y, z);
    // The frame's x axis is (0, 1, 0), so one unit along it from (1, 2, 3) ends at (1, 3, 3).
    expectNear(moved({1, 0, 0}, frame), 1, 3, 3);
    expectNear(moved({0, 1, 0}, frame), 0, 2, 3);
    expectNear(moved({0, 0, 0}, frame), 1, 2, 3);

    // Scaling about a fixed corner keeps the corner.
    const DrGeMatrix3d scaling = DrGeMatrix3d::scaling(2, {1, 1, 1});
    expectNear(moved({1, 1, 1}, scaling), 1, 1, 1);
    // The offset from the fixed corner, (1, 2, 0), doubles to (2, 4, 0).
    expectNear(moved({2, 3, 1}, scaling), 3, 5, 1);

    const DrGeMatrix3d mirror = DrGeMatrix3d::mirroring(DrGePlane({0, 0, 2}, DrGeVector3d::kZAxis));
    expectNear(moved({5, 6, 3}, mirror), 5, 6, 1);
    // A mirroring in a plane swaps left- and right-handed frames, which shows as a negative
    // determinant.
    EXPECT_LT(mirror.det(), 0);
    DrGeMatrix3d pointMirror;
    pointMirror.setToMirroring(DrGePoint3d(1, 1, 1));
    // Each coordinate becomes 2 * 1 minus itself: 2, 3, 4 give 0, -1, -2.
    expectNear(moved({2, 3, 4}, pointMirror), 0, -1, -2);
    DrGeMatrix3d lineMirror;
    lineMirror.setToMirroring(DrGeLine3d({0, 0, 0}, DrGeVector3d::kZAxis));
    // Mirroring in a line is a half turn about it, so z stays.
    expectNear(moved({1, 2, 3}, lineMirror), -1, -2, 3);

    expectNear(moved({1, 0, 0}, DrGeMatrix3d::rotation(kPi / 2, DrGeVector3d::kZAxis)), 0, 1, 0);
    // From the axis point (0, 0, 1) the offset is (0, 1, -1). It turns to (0, 1, 1), which puts
    // the result at z = 2.
    expectNear(moved({0, 1, 0}, DrGeMatrix3d::rotation(kPi / 2, DrGeVector3d::kXAxis, {0, 0, 1})), 0, 1, 2);
}

TEST(Matrix3d, WorldToPlaneAndBack)
{
    const DrGePlane plane({3, 4, 5}, DrGeVector3d(1, 1, 1));
    const DrGeMatrix3d toPlane = DrGeMatrix3d::worldToPlane(plane);
    expectNear(moved({3, 4, 5}, toPlane), 0, 0, 0);
    // Two units along the unit normal must read as z = 2 in the plane's coordinates, although the
    // plane was given a normal of length √3.
    const DrGePoint3d above = DrGePoint3d(3, 4, 5) + DrGeVector3d(1, 1, 1).normal() * 2;
    expectNear(moved(above, toPlane), 0, 0, 2);
    EXPECT_TRUE((toPlane * DrGeMatrix3d::planeToWorld(plane)).isEqualTo(DrGeMatrix3d::kIdentity, DrGeTol(1e-12, 1e-12)));
    EXPECT_TRUE(toPlane.isUniScaledOrtho());
    // The bare normal: the arbitrary-axis plane through the origin.
    EXPECT_EQ(DrGeMatrix3d::worldToPlane(DrGeVector3d::kZAxis), DrGeMatrix3d::kIdentity);
    // No normal, no plane: the identity.
    EXPECT_EQ(DrGeMatrix3d::worldToPlane(DrGeVector3d()), DrGeMatrix3d::kIdentity);
}

TEST(Matrix3d, SingularityAndOrthogonality)
{
    DrGeMatrix3d flat;
    // The third axis is the sum of the first two, so all space is pressed into the plane z = 0.
    flat.setCoordSystem({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    EXPECT_TRUE(flat.isSingular());
    EXPECT_FALSE(flat.isScaledOrtho());
    EXPECT_EQ(DrGeMatrix3d(flat).invert(), flat);
    EXPECT_EQ(flat.inverse(), DrGeMatrix3d::kIdentity);

    const DrGeMatrix3d turn = DrGeMatrix3d::rotation(0.4, DrGeVector3d(1, 2, 3), {1, 1, 1});
    EXPECT_TRUE(turn.isUniScaledOrtho());
    DrGeMatrix3d stretched = turn;
    // Multiplying on the right stretches along the frame's own axes before the turn, so the
    // columns stay perpendicular with lengths 1, 2 and 3. On the left, the stretch would act after
    // the turn and skew them.
    stretched.postMultBy(DrGeMatrix3d().setToScaling(DrGeScale3d(1, 2, 3)));
    EXPECT_TRUE(stretched.isScaledOrtho());
    EXPECT_FALSE(stretched.isUniScaledOrtho());
    DrGeScale3d s;
    s.extractScale(stretched);
    EXPECT_TRUE(s.isEqualTo(DrGeScale3d(1, 2, 3), DrGeTol(1e-12, 1e-12)));
    // The rotation contributes 1, the stretch 1 * 2 * 3.
    EXPECT_NEAR(stretched.det(), 6, 1e-12);

    // A fixed seed, so that a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-3, 3);
    for (int i = 0; i < 20; ++i) {
        DrGeMatrix3d m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m.entry[r][c] = value(rng);
        // Looser than the 1e-12 used elsewhere, as random matrices may come close to singular and
        // lose digits in the inverse.
        EXPECT_TRUE((m * m.inverse()).isEqualTo(DrGeMatrix3d::kIdentity, DrGeTol(1e-9, 1e-9)));
    }
}

}  // namespace
