// Vexi's coordinate systems: entity systems against ezdxf's OCS (python3-ezdxf), the user
// coordinate system stored in the drawing, and the sphere of a drag.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"
#include "host/drge/point2d.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/rubbersheet_oracles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using rubbersheettest::numbersText;
using rubbersheettest::readNumbers;
using rubbersheettest::runPython;
using rubbersheettest::writeText;

constexpr double kNear = 1e-12;

void expectNear(const DrGeVector3d& actual, const DrGeVector3d& expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Checks all sixteen entries, so a leftover translation fails as well as a wrong axis.
void expectIdentity(const DrGeMatrix3d& m, const char* what)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(m.entry[row][column], row == column ? 1.0 : 0.0, kNear) << what << " " << row << column;
}

TEST(VexiCoordinates, EntitySystemsHaveTheAxesOfTheArbitraryAxisRule)
{
    // The two sides of the 1/64 limit, the poles, then normals in every direction, some of
    // them near the poles and not of unit length.
    std::vector<DrGeVector3d> normals = {{0.01, 0.01, 1}, {0.02, 0, 1}, {0, 0, -1}, {0.015, -0.0156, -3},
                                         {1, 0, 0},       {0, -2, 0}};
    // A fixed seed repeats the same normals from run to run, so a failure can be reproduced.
    std::mt19937 random(97);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> small(-0.02, 0.02), length(0.1, 10);
    while (normals.size() < 1006) {
        // One in four random normals has x and y within 0.02 of the pole, which puts them on both
        // sides of 1/64, or 0.015625.
        const bool nearPole = normals.size() % 4 == 0;
        DrGeVector3d n = nearPole ? DrGeVector3d(small(random), small(random), 1) : DrGeVector3d(gauss(random), gauss(random), gauss(random));
        // Too short a vector has no reliable direction. Nothing was added, so the same slot is
        // drawn again.
        if (n.length() < 1e-3)
            continue;
        // Lengths from 0.1 to 10 show that the limit is applied to the unit normal: a component of
        // 0.01 reads 0.1 at length 10 and would pick the wrong branch.
        n = n / n.length() * length(random);
        normals.push_back(n);
    }
    std::vector<double> flat;
    for (const DrGeVector3d& n : normals)
        flat.insert(flat.end(), {n.x, n.y, n.z});
    PixaTest::TemporaryFolder folder;
    writeText(folder.file("normals.txt"), numbersText(flat));
    // ezdxf works out the axes independently of the code under test. Writing them with repr keeps
    // every digit of the doubles.
    ASSERT_TRUE(runPython(folder, R"(
from ezdxf.math import OCS
values = [float(v) for v in open('normals.txt').read().split()]
with open('axes.txt', 'w') as out:
    for i in range(0, len(values), 3):
        ocs = OCS(values[i:i + 3])
        for v in list(ocs.ux) + list(ocs.uy):
            out.write(repr(v) + '\n')
)"));
    const std::vector<double> axes = readNumbers(folder.file("axes.txt"));
    // Six numbers come back for each normal, x axis then y axis. The count must hold before the
    // loop below indexes them.
    ASSERT_EQ(axes.size(), normals.size() * 6);
    for (size_t i = 0; i < normals.size(); ++i) {
        const DrGeVector3d& n = normals[i];
        const DrGeVector3d x(axes[6 * i], axes[6 * i + 1], axes[6 * i + 2]);
        const DrGeVector3d y(axes[6 * i + 3], axes[6 * i + 4], axes[6 * i + 5]);
        DrGeMatrix3d m;
        const DrGePoint3d origin(1, -2, 3);
        Vexi::getEcsToWcsMatrix(origin, n, m);
        DrGePoint3d o;
        DrGeVector3d mx, my, mz;
        m.getCoordSystem(o, mx, my, mz);
        expectNear(mx, x, kNear, "x");
        expectNear(my, y, kNear, "y");
        EXPECT_EQ(o, origin);
        DrGeVector3d xAxis;
        Vexi::getEcsXAxis(n, xAxis);
        expectNear(xAxis, x, kNear, "getEcsXAxis");
        // The vector overload turns a direction without moving it, so the system's own y comes out
        // as the world direction of its y axis.
        expectNear(Vexi::ecsToWcs(DrGeVector3d(0, 1, 0), n), y, kNear, "ecsToWcs");
        DrGePlane plane;
        Vexi::getEcsPlane(n, plane);
        // The normals have any length, so the plane is compared with the unit normal.
        expectNear(plane.normal(), n / n.length(), 1e-9, "plane");
        // Normal 0 has x and y near 0.01, both under the limit, so the x axis is world y cross n.
        // Normal 1 has x near 0.02, over it, so world z cross n applies, which gives (0, 1, 0).
        if (i < 2) {
            // The Part's two normals: below the limit the world y axis, above it z.
            const DrGeVector3d from = i == 0 ? DrGeVector3d::kYAxis : DrGeVector3d::kZAxis;
            expectNear(mx, from.crossProduct(n) / from.crossProduct(n).length(), kNear, "branch");
        }
    }

    // The world z axis keeps the origin; no normal counts as the world z axis.
    DrGeMatrix3d m;
    Vexi::getEcsToWcsMatrix(DrGePoint3d(4, 5, 6), DrGeVector3d::kZAxis, m);
    EXPECT_EQ(m.translation(), DrGeVector3d(4, 5, 6));
    // The zero vector has no direction to normalise. It must yield the identity matrix, not a
    // division by zero.
    Vexi::getEcsToWcsMatrix(DrGePoint3d(), DrGeVector3d::kIdentity, m);
    expectIdentity(m, "zero normal");
    EXPECT_EQ(Vexi::ecsToWcs(DrGePoint3d(1, 2, 3), DrGeVector3d(0, 0, 1)), DrGePoint3d(1, 2, 3));
}

TEST(VexiCoordinates, UserSystemOfTheDrawing)
{
    hostexttest::TestDrawing drawing;
    const double turn = std::numbers::pi / 6;
    const DrGePoint3d origin(10, -4, 2);
    const DrGeVector3d x(std::cos(turn), std::sin(turn), 0), y(-std::sin(turn), std::cos(turn), 0);
    // A system tipped about its x axis as well, to keep z apart from the world's.
    DrGeMatrix3d tip;
    // Turning about x leaves x in place and keeps the tipped y at right angles to it, as axes of a
    // system must be.
    tip.setToRotation(0.3, x);
    DrGeVector3d tippedY = y;
    tippedY.transformBy(tip);
    ASSERT_EQ(drawing.db->setUcs(origin, x, tippedY), Drft::eOk);

    // The null argument stands for the working drawing, which holds the system just set.
    EXPECT_EQ(Vexi::getUcsXAxis(nullptr), x);
    EXPECT_EQ(Vexi::getUcsYAxis(nullptr), tippedY);
    EXPECT_EQ(Vexi::getUcsZAxis(nullptr), x.crossProduct(tippedY));
    DrGeMatrix3d toWorld, toUcs;
    Vexi::getUcsToWcsMatrix(toWorld, nullptr);
    Vexi::getWcsToUcsMatrix(toUcs, nullptr);
    expectIdentity(toWorld * toUcs, "to world and back");
    expectIdentity(toUcs * toWorld, "to the system and back");
    EXPECT_EQ(Vexi::ucsToWcs(DrGePoint3d(0, 0, 0)), origin);
    // Points take in the origin as well as the axes: (2, 0, 0) is two steps along x from the
    // origin.
    EXPECT_EQ(Vexi::ucsToWcs(DrGePoint3d(2, 0, 0)), origin + x * 2);
    EXPECT_EQ(Vexi::wcsToUcs(origin + tippedY * 3), DrGePoint3d(0, 3, 0));
    // A vector is turned but not moved, so the origin has no part in the result.
    EXPECT_EQ(Vexi::ucsToWcs(DrGeVector3d(0, 0, 1)), x.crossProduct(tippedY));
    DrArray<DrGePoint3d> points;
    points.append(DrGePoint3d(1, 2, 3));
    points.append(DrGePoint3d(-5, 0, 7));
    const DrArray<DrGePoint3d> before = points;
    Vexi::wcsToUcs(points);
    // Shows that the array was changed in place; otherwise two functions that do nothing would
    // pass the round trip below.
    EXPECT_NE(points[1], before[1]);
    Vexi::ucsToWcs(points);
    EXPECT_EQ(points[0], before[0]);
    EXPECT_EQ(points[1], before[1]);
    const DrGePlane plane = Vexi::getUcsPlane(nullptr);
    EXPECT_TRUE(plane.isOn(origin + x * 5 + tippedY * 2));
    expectNear(plane.normal(), x.crossProduct(tippedY), kNear, "plane");

    // The system at UCS origin + p with the UCS axes goes onto the world's.
    DrGeMatrix3d shifted;
    const DrGePoint3d p(1, 1, 1);
    Vexi::getUcsToWcsOriginMatrix(shifted, p, nullptr);
    // The offset p runs along the world's axes, not the system's: (10, -4, 2) and (1, 1, 1) give
    // (11, -3, 3), which must land on the world origin.
    DrGePoint3d at = origin + (p - DrGePoint3d::kOrigin);
    EXPECT_EQ(at.transformBy(shifted), DrGePoint3d::kOrigin);
    DrGeVector3d axis = tippedY;
    EXPECT_EQ(axis.transformBy(shifted), DrGeVector3d::kYAxis);

    // An entity system of the UCS's z axis and the UCS's x axis, about that z.
    DrGeVector3d ecsX;
    Vexi::getEcsXAxis(Vexi::getUcsZAxis(nullptr), ecsX);
    EXPECT_NEAR(Vexi::getEcsXAxisRotationFromUcsXAxis(), x.angleTo(ecsX, Vexi::getUcsZAxis(nullptr)), kNear);
    // Without the tip the normal is the world z, so the entity x axis is the world x. Seen from a
    // system turned by 30 degrees it lies at -30, reported as 330.
    ASSERT_EQ(drawing.db->setUcs(origin, x, y), Drft::eOk);
    EXPECT_NEAR(Vexi::getEcsXAxisRotationFromUcsXAxis(), 2 * std::numbers::pi - turn, kNear);

    // Without a drawing: the world's.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    Vexi::getUcsToWcsMatrix(toWorld, nullptr);
    expectIdentity(toWorld, "no drawing");
    // The offset p is dropped too: the result is the identity, not a shift by p.
    Vexi::getUcsToWcsOriginMatrix(toWorld, p, nullptr);
    expectIdentity(toWorld, "no drawing, shifted");
    EXPECT_EQ(Vexi::getUcsZAxis(nullptr), DrGeVector3d::kZAxis);
    EXPECT_EQ(Vexi::getUcsPlane(nullptr).normal(), DrGeVector3d::kZAxis);
    EXPECT_EQ(Vexi::viewDirForCurrentViewport(), DrGeVector3d::kZAxis);
}

TEST(VexiCoordinates, DragsLandOnTheSphere)
{
    // The drag divided by the radius gives x and y, and z completes the unit length: (1.2, 1.6)
    // over 4 is (0.3, 0.4), so z is the root of 0.75. A drag beyond the radius stays on the rim,
    // as 20 over 2 gives (0, 1, 0). A radius of zero or less, or a quotient that overflows, gives
    // the z axis.
    const struct {
        DrGePoint2d from, to;
        double radius;
        DrGeVector3d result;
    } cases[] = {
        {{1, 1}, {1, 1}, 2, {0, 0, 1}},
        {{0, 0}, {1.2, 1.6}, 4, {0.3, 0.4, std::sqrt(0.75)}},
        {{0, 0}, {-3, 0}, 3, {-1, 0, 0}},
        {{5, 5}, {5, 25}, 2, {0, 1, 0}},
        {{0, 0}, {1, 1}, 0, {0, 0, 1}},
        {{0, 0}, {1, 1}, -1, {0, 0, 1}},
        {{0, 0}, {1e308, 1e308}, 1e-300, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        DrGeVector3d result;
        Vexi::mapToSphere(c.from, c.to, result, c.radius);
        expectNear(result, c.result, kNear, "sphere");
        // Unit length must also hold in the degenerate rows, where a careless division would give
        // infinity or NaN.
        EXPECT_NEAR(result.length(), 1.0, kNear);
    }
}

}  // namespace
