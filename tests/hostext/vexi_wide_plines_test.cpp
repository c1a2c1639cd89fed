// Vexi's wide polylines: the edges of straight and arc segments, their mitred joints and
// the faces a wide polyline explodes into, whose union python3-shapely compares with the
// buffer of the centre line (flat caps, mitred joins).
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drdb/meshes.h"
#include "host/drdb/polylines.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/geometry_expect.h"
#include "tests/hostext/hostext_fixture.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using PixaTest::runCommand;
using PixaTest::TemporaryFolder;

constexpr double kPi = std::numbers::pi;

struct Vertex {
    double x, y, bulge = 0;
};

std::unique_ptr<DrDbPolyline> polyline(const std::vector<Vertex>& vertices, double width, bool closed = false,
                                       double thickness = 0)
{
    auto pline = std::make_unique<DrDbPolyline>();
    for (const Vertex& v : vertices)
        pline->addVertexAt(pline->numVerts(), DrGePoint2d(v.x, v.y), v.bulge, width, width);
    pline->setClosed(closed);
    pline->setThickness(thickness);
    return pline;
}

// The list's entities, deleted with it.
struct Entities {
    DrArray<void*> list;
    ~Entities()
    {
        for (int i = 0; i < list.length(); ++i)
            delete static_cast<DrDbEntity*>(list[i]);
    }
    DrDbFace* face(int i) const { return dynamic_cast<DrDbFace*>(static_cast<DrDbEntity*>(list[i])); }
    DrGePoint3d corner(int i, int k) const
    {
        DrGePoint3d p;
        face(i)->getVertexAt(std::uint16_t(k), p);
        return p;
    }
};

struct Edges {
    DrArray<void*> a, b;
    ~Edges()
    {
        for (int i = 0; i < a.length(); ++i)
            delete static_cast<DrGeCurve3d*>(a[i]);
        for (int i = 0; i < b.length(); ++i)
            delete static_cast<DrGeCurve3d*>(b[i]);
    }
    DrGeLineSeg3d& segA(int i) { return *static_cast<DrGeLineSeg3d*>(a[i]); }
    DrGeLineSeg3d& segB(int i) { return *static_cast<DrGeLineSeg3d*>(b[i]); }
};

void boundaryOf(const DrDbPolyline& pline, Edges& edges)
{
    const int segments = pline.isClosed() ? int(pline.numVerts()) : int(pline.numVerts()) - 1;
    Vexi::getFacetedPlineBoundaryCurves(&pline, edges.a, edges.b, 0, segments);
    Vexi::bevelFacetedPlineBoundaryCurves(&pline, edges.a, edges.b, 0, segments);
}

// --- edges ---

TEST(VexiWideEdges, StraightAndArcEdges)
{
    DrGeLineSeg3d a, b;
    Vexi::getStraightEdges(DrGePoint3d(0, 0, 0), DrGePoint3d(4, 0, 0), 2, 1, DrGeVector3d::kZAxis, a, b);
    EXPECT_PT3(a.startPoint(), 0, 1, 0, 1e-15);  // left of the direction
    EXPECT_PT3(a.endPoint(), 4, 0.5, 0, 1e-15);
    EXPECT_PT3(b.startPoint(), 0, -1, 0, 1e-15);
    EXPECT_PT3(b.endPoint(), 4, -0.5, 0, 1e-15);

    // The half circle below (0, 0) - (2, 0), widths 0.5: an outer arc of radius 1.25 from
    // (-0.25, 0) and an inner one of radius 0.75 from (0.25, 0).
    DrGeCircArc3d outer, inner;
    double bulge = 1;
    Vexi::getArcEdges(DrGePoint3d(0, 0, 0), DrGePoint3d(2, 0, 0), bulge, 0.5, 0.5, DrGeVector3d::kZAxis, outer, inner);
    EXPECT_EQ(bulge, 1.0);
    EXPECT_NEAR(outer.radius(), 1.25, 1e-12);
    EXPECT_PT3(outer.startPoint(), -0.25, 0, 0, 1e-12);
    EXPECT_PT3(outer.endPoint(), 2.25, 0, 0, 1e-12);
    EXPECT_PT3(outer.center(), 1, 0, 0, 1e-12);
    EXPECT_NEAR(inner.radius(), 0.75, 1e-12);
    EXPECT_PT3(inner.startPoint(), 0.25, 0, 0, 1e-12);
    EXPECT_PT3(inner.endPoint(), 1.75, 0, 0, 1e-12);

    // Widths past the diameter are cut to it: the inner edge is a circle of no size at the
    // centre, the outer one of radius 2.
    bulge = 1;
    Vexi::getArcEdges(DrGePoint3d(0, 0, 0), DrGePoint3d(2, 0, 0), bulge, 3, 3, DrGeVector3d::kZAxis, outer, inner);
    EXPECT_EQ(inner.radius(), 0);
    EXPECT_PT3(inner.center(), 1, 0, 0, 1e-12);
    EXPECT_NEAR(outer.radius(), 2, 1e-12);

    // A clockwise arc: the edges turned to the normal, the bulge reported as -1.
    bulge = -0.4;
    Vexi::getArcEdges(DrGePoint3d(0, 0, 0), DrGePoint3d(2, 0, 0), bulge, 0.5, 0.5, DrGeVector3d::kZAxis, outer, inner);
    EXPECT_EQ(bulge, -1.0);
    EXPECT_TRUE(outer.normal().isCodirectionalTo(DrGeVector3d::kZAxis));
    const double r = 2 * (1 + 0.16) / (4 * 0.4);  // radius of the centre arc
    EXPECT_NEAR(outer.radius(), r + 0.25, 1e-12);
    EXPECT_NEAR(inner.radius(), r - 0.25, 1e-12);

    // Equal ends: circles of no size at the point, the bulge left.
    bulge = 0.7;
    Vexi::getArcEdges(DrGePoint3d(3, 3, 0), DrGePoint3d(3, 3, 0), bulge, 1, 1, DrGeVector3d::kZAxis, outer, inner);
    EXPECT_EQ(bulge, 0.7);
    EXPECT_EQ(outer.radius(), 0);
    EXPECT_PT3(inner.center(), 3, 3, 0, 0);
}

// --- joints ---

TEST(VexiWideJoints, ClosedSquareMeetsAtItsCorners)
{
    const auto square = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, true);
    Entities flat;
    Vexi::explodeFacetedPline(square.get(), flat.list);
    ASSERT_EQ(flat.list.length(), 4);
    // Face k: (A, B, C, D) = (start and end of the left edge, inside; of the right, outside).
    EXPECT_PT3(flat.corner(0, 0), 0.5, 0.5, 0, 1e-12);
    EXPECT_PT3(flat.corner(0, 1), -0.5, -0.5, 0, 1e-12);
    EXPECT_PT3(flat.corner(0, 2), 10.5, -0.5, 0, 1e-12);
    EXPECT_PT3(flat.corner(0, 3), 9.5, 0.5, 0, 1e-12);
    for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        EXPECT_TRUE(flat.corner(k, 3).isEqualTo(flat.corner(next, 0))) << k;
        EXPECT_TRUE(flat.corner(k, 2).isEqualTo(flat.corner(next, 1))) << k;
    }

    // With thickness: face, top and two sides for each side, and a cap at each end of the
    // list although the polyline is closed.
    const auto box = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1, true, 2);
    Entities solid;
    Vexi::explodeFacetedPline(box.get(), solid.list);
    ASSERT_EQ(solid.list.length(), 18);
    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE(solid.face(i)) << i;
    const DrGePoint3d startCap[] = {{0.5, 0.5, 0}, {-0.5, -0.5, 0}, {-0.5, -0.5, 2}, {0.5, 0.5, 2}};
    const DrGePoint3d endCap[] = {{-0.5, -0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 2}, {-0.5, -0.5, 2}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_PT3(solid.corner(4, k), startCap[k].x, startCap[k].y, startCap[k].z, 1e-12);
        EXPECT_PT3(solid.corner(17, k), endCap[k].x, endCap[k].y, endCap[k].z, 1e-12);
    }
    EXPECT_PT3(solid.corner(1, 0), 0.5, 0.5, 2, 1e-12);  // the top
    bool visible = false;
    solid.face(7)->isEdgeVisibleAt(2, visible);
    EXPECT_TRUE(visible);
}

// The turn between two straight wide segments is mitred up to 150 degrees; a sharper one
// leaves both edges as they were.
TEST(VexiWideJoints, StraightJointLimit)
{
    for (double degrees : {90.0, 149.0, 151.0, 170.0}) {
        const double phi = degrees * kPi / 180;
        const auto pline = polyline({{0, 0}, {10, 0}, {10 + 10 * std::cos(phi), 10 * std::sin(phi)}}, 1);
        Edges edges;
        boundaryOf(*pline, edges);
        ASSERT_EQ(edges.a.length(), 2);
        SCOPED_TRACE(degrees);
        const bool joined = degrees <= 150;
        // The outer edge of a left turn is B: mitred to (10 + 0.5 tan(phi / 2), -0.5).
        const DrGePoint3d end = edges.segB(0).endPoint();
        if (joined) {
            EXPECT_PT3(end, 10 + 0.5 * std::tan(phi / 2), -0.5, 0, 1e-9);
            EXPECT_TRUE(end.isEqualTo(edges.segB(1).startPoint())) << degrees;
            EXPECT_TRUE(edges.segA(0).endPoint().isEqualTo(edges.segA(1).startPoint())) << degrees;
        } else {
            EXPECT_PT3(end, 10, -0.5, 0, 1e-12);
            EXPECT_PT3(edges.segA(0).endPoint(), 10, 0.5, 0, 1e-12);
        }
    }
}

// Between a straight segment and an arc the straight edges end on the line across the
// arc's edge ends (its radius there) when that line is within 165 degrees of them.
TEST(VexiWideJoints, LineToArcJointLimit)
{
    const double bulge = 0.5, theta = 4 * std::atan(bulge);
    for (double degrees : {30.0, 74.0, 76.0}) {
        // The arc leaves (10, 0) at this angle: its radius there lies 90 degrees further on.
        const double alpha = degrees * kPi / 180, chord = alpha + theta / 2;
        const auto pline = polyline({{0, 0}, {10, 0, bulge}, {10 + 2 * std::cos(chord), 2 * std::sin(chord)}}, 1);
        Edges edges;
        boundaryOf(*pline, edges);
        ASSERT_EQ(edges.a.length(), 2);
        SCOPED_TRACE(degrees);
        const double radial = alpha + kPi / 2;
        const DrGePoint3d end = edges.segA(0).endPoint();
        if (degrees + 90 <= 165) {
            // On y = 0.5 where the radial line through (10, 0) passes.
            EXPECT_PT3(end, 10 + 0.5 / std::tan(radial), 0.5, 0, 1e-9);
            EXPECT_PT3(edges.segB(0).endPoint(), 10 - 0.5 / std::tan(radial), -0.5, 0, 1e-9);
        } else {
            EXPECT_PT3(end, 10, 0.5, 0, 1e-12);
        }
    }
}

// --- faces ---

TEST(VexiWideFaces, NoWidthIsTheHostsOwnExplode)
{
    const auto pline = polyline({{0, 0}, {4, 0, 0.5}, {4, 4}, {0, 5}}, 0);
    Entities ours, host;
    Vexi::explodeFacetedPline(pline.get(), ours.list);
    pline->explode(host.list);
    ASSERT_EQ(ours.list.length(), host.list.length());
    ASSERT_EQ(ours.list.length(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto* a = static_cast<DrDbCurve*>(ours.list[i]);
        const auto* b = static_cast<DrDbCurve*>(host.list[i]);
        EXPECT_EQ(a->isA(), b->isA());
        DrGePoint3d pa, pb;
        a->getEndPoint(pa);
        b->getEndPoint(pb);
        EXPECT_TRUE(pa.isEqualTo(pb));
    }
}

// A wide arc segment: quads between the faceted edges, whose area is f sin(theta / f) R w
// for f pieces, within the chord error of the annular sector theta R w.
TEST(VexiWideFaces, ArcSegmentsWithinTheirChordError)
{
    for (double bulge : {0.3, 1.0, -2.0}) {
        const double w = 0.8, c = 4, theta = 4 * std::atan(std::fabs(bulge));
        const double radius = c * (1 + bulge * bulge) / (4 * std::fabs(bulge));
        const auto pline = polyline({{0, 0, bulge}, {c, 0}}, w);
        Entities faces;
        Vexi::explodeFacetedPline(pline.get(), faces.list);
        const int f = faces.list.length();
        ASSERT_GE(f, 2);
        double area = 0;
        for (int i = 0; i < f; ++i) {
            ASSERT_TRUE(faces.face(i));
            for (int k = 0; k < 4; ++k) {
                const DrGePoint3d p = faces.corner(i, k), q = faces.corner(i, (k + 1) % 4);
                area += (p.x * q.y - q.x * p.y) / 2;
            }
        }
        EXPECT_NEAR(std::fabs(area), f * std::sin(theta / f) * radius * w, 1e-9) << bulge;
        const double sector = theta * radius * w;
        EXPECT_LT(sector - std::fabs(area), sector * (theta / f) * (theta / f) / 6) << bulge;
        // Outer corners on the outer circle of the centre arc.
        DrGeCircArc3d centre;
        Vexi::setArcFromBulge(DrGePoint3d(0, 0, 0), DrGePoint3d(c, 0, 0), bulge, DrGeVector3d::kZAxis, centre, 0);
        EXPECT_NEAR(faces.corner(0, 0).distanceTo(centre.center()), radius + w / 2, 1e-9);
        EXPECT_NEAR(faces.corner(0, 1).distanceTo(centre.center()), radius - w / 2, 1e-9);
    }
}

// Open polylines of constant width with segments longer than the width and turns below 90
// degrees: the union of their faces is shapely's buffer of the centre line.
const char kUnionScript[] = R"(
import sys
from shapely.geometry import LineString, Polygon
from shapely.ops import unary_union
out = open(sys.argv[2], 'w')
faces, centre, width = [], None, 0
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == 'C':
        width, v = float(f[1]), [float(x) for x in f[2:]]
        centre, faces = list(zip(v[0::2], v[1::2])), []
    elif f[0] == 'F':
        v = [float(x) for x in f[1:]]
        faces.append(Polygon(list(zip(v[0::2], v[1::2]))))
    else:
        union = unary_union(faces)
        buffer = LineString(centre).buffer(width / 2, cap_style=2, join_style=2, mitre_limit=10)
        out.write('%.17g %.17g %d\n' % (union.area, buffer.area, len(faces)))
)";

TEST(VexiWideFaces, UnionOfFacesIsTheBufferOfTheCentreLine)
{
    std::mt19937 random(9898);
    std::uniform_real_distribution<double> unit(0, 1);
    TemporaryFolder folder;
    std::vector<int> faceCounts;
    {
        std::ofstream requests(folder.file("faces.txt"));
        requests.precision(17);
        for (int round = 0; round < 30; ++round) {
            const double w = 0.3 + 1.7 * unit(random);
            double x = 20 * unit(random), y = 20 * unit(random), heading = 2 * kPi * unit(random);
            std::vector<Vertex> vertices{{x, y}};
            const int count = 3 + round % 6;
            for (int i = 1; i < count; ++i) {
                const double length = w * (1.2 + 5 * unit(random));
                x += length * std::cos(heading);
                y += length * std::sin(heading);
                vertices.push_back({x, y});
                heading += (unit(random) - 0.5) * 2 * kPi * 85 / 180;
            }
            const auto pline = polyline(vertices, w);
            Entities faces;
            Vexi::explodeFacetedPline(pline.get(), faces.list);
            faceCounts.push_back(faces.list.length());
            requests << "C " << w;
            for (const Vertex& v : vertices)
                requests << ' ' << v.x << ' ' << v.y;
            requests << '\n';
            for (int i = 0; i < faces.list.length(); ++i) {
                ASSERT_TRUE(faces.face(i));
                requests << 'F';
                for (int k = 0; k < 4; ++k)
                    requests << ' ' << faces.corner(i, k).x << ' ' << faces.corner(i, k).y;
                requests << '\n';
            }
            requests << "E\n";
        }
        std::ofstream script(folder.file("union.py"));
        script << kUnionScript;
    }
    ASSERT_TRUE(runCommand("/usr/bin/python3 " + folder.file("union.py") + " " + folder.file("faces.txt") + " " +
                           folder.file("areas.txt")));
    std::ifstream answers(folder.file("areas.txt"));
    for (size_t round = 0; round < faceCounts.size(); ++round) {
        double unionArea = 0, bufferArea = 0;
        int faces = 0;
        ASSERT_TRUE(answers >> unionArea >> bufferArea >> faces) << round;
        EXPECT_EQ(faces, faceCounts[round]);
        EXPECT_NEAR(unionArea, bufferArea, 1e-9 * bufferArea) << round;
    }
}

// --- 2-D polylines and curves ---

// Where the line through p along d meets the one through q along e.
DrGePoint3d meet(const DrGePoint3d& p, const DrGeVector3d& d, const DrGePoint3d& q, const DrGeVector3d& e)
{
    const double t = ((q.x - p.x) * e.y - (q.y - p.y) * e.x) / (d.x * e.y - d.y * e.x);
    return p + d * t;
}

TEST(VexiWideEdges, TwoDimensionalPolylineLists)
{
    DrDb2dPolyline pline;
    DrArray<DrGePoint3d> points;
    DrArray<double> bulges, starts, ends;
    // A line, a clockwise arc of bulge -0.5 over (10, 0) - (14, 0) (centre (12, -1.5),
    // radius 2.5), and a line up to (16, 5).
    const double data[][4] = {{0, 0, 0, 1}, {10, 0, -0.5, 1}, {14, 0, 0, 1}, {16, 5, 0, 0}};
    for (const auto& d : data) {
        points.append({d[0], d[1], 0});
        bulges.append(d[2]);
        starts.append(d[3]);
        ends.append(d[3]);
    }
    Edges edges;
    Vexi::getFacetedPlineBoundaryCurves(&pline, edges.a, edges.b, points, bulges, starts, ends);
    ASSERT_EQ(edges.a.length(), 3);
    EXPECT_TRUE(static_cast<DrGeCurve3d*>(edges.a[1])->isKindOf(DrGe::kCircArc3d));
    EXPECT_EQ(bulges[1], -1.0);  // overwritten by the arc's edges
    Vexi::bevelFacetedPlineBoundaryCurves(&pline, edges.a, edges.b, points, bulges, starts, ends);
    // Arc into the line: the line's edges start on the arc's radius through (14, 0).
    const DrGeVector3d radius(-0.8, -0.6, 0), up = DrGeVector3d(2, 5, 0).normal();
    const DrGeVector3d left(-up.y, up.x, 0);
    const DrGePoint3d a = meet(DrGePoint3d(14, 0, 0) + left * 0.5, up, DrGePoint3d(14, 0, 0), radius);
    const DrGePoint3d b = meet(DrGePoint3d(14, 0, 0) - left * 0.5, up, DrGePoint3d(14, 0, 0), radius);
    EXPECT_PT3(edges.segA(2).startPoint(), a.x, a.y, 0, 1e-9);
    EXPECT_PT3(edges.segB(2).startPoint(), b.x, b.y, 0, 1e-9);
    // Line into the arc: along its radius through (10, 0), (0.8, -0.6).
    const DrGePoint3d a0 = meet(DrGePoint3d(0, 0.5, 0), DrGeVector3d::kXAxis, DrGePoint3d(10, 0, 0), {0.8, -0.6, 0});
    EXPECT_PT3(edges.segA(0).endPoint(), a0.x, 0.5, 0, 1e-9);
    // A segment without width: the centre line and no B edge.
    starts[0] = 0;
    ends[0] = 0;
    Edges thin;
    Vexi::getFacetedPlineBoundaryCurves(&pline, thin.a, thin.b, points, bulges, starts, ends);
    ASSERT_EQ(thin.b.length(), 3);
    EXPECT_EQ(thin.b[0], nullptr);
    EXPECT_PT3(thin.segA(0).endPoint(), 10, 0, 0, 0);
}

TEST(VexiWideEdges, PolylinesAsGeometryCurves)
{
    const auto pline = polyline({{0, 0}, {4, 0, -1}, {4, 4}}, 0);
    DrArray<void*> curves;
    Vexi::explodePlineToGeCurves3d(pline.get(), curves, 1);
    ASSERT_EQ(curves.length(), 2);
    auto* arc = static_cast<DrGeCircArc3d*>(curves[1]);
    ASSERT_TRUE(arc->isKindOf(DrGe::kCircArc3d));
    // Clockwise from (4, 0) to (4, 4): turned to the polyline's normal, it runs backwards.
    EXPECT_TRUE(arc->normal().isCodirectionalTo(DrGeVector3d::kZAxis));
    EXPECT_PT3(arc->startPoint(), 4, 4, 0, 1e-12);
    EXPECT_PT3(arc->center(), 4, 2, 0, 1e-12);
    DrArray<void*> flat;
    Vexi::explodePlineToGeCurves2d(pline.get(), flat);
    ASSERT_EQ(flat.length(), 2);
    auto* arc2 = static_cast<DrGeCircArc2d*>(flat[1]);
    EXPECT_TRUE(arc2->isClockWise());
    EXPECT_PT2(arc2->startPoint(), 4, 0, 1e-12);
    EXPECT_PT2(arc2->evalPoint((arc2->startAng() + arc2->endAng()) / 2), 2, 2, 1e-12);
    for (int i = 0; i < 2; ++i) {
        delete static_cast<DrGeCurve3d*>(curves[i]);
        delete static_cast<DrGeCurve2d*>(flat[i]);
    }
}

class VexiHeavyPolylines : public hostexttest::HostExtTest {
protected:
    hostexttest::TestDrawing drawing;
};

TEST_F(VexiHeavyPolylines, AsGeometryCurvesAndLines)
{
    auto* pline = new DrDb2dPolyline;
    const double data[][3] = {{0, 0, 0}, {4, 0, -1}, {4, 4, 0}};
    for (const auto& d : data)
        pline->appendVertex(new DrDb2dVertex(DrGePoint3d(d[0], d[1], 0), d[2]));
    pline->makeClosed();
    drawing.with<DrDb2dPolyline>(drawing.append(pline), DrDb::kForRead, [&](DrDb2dPolyline* read) {
        DrArray<void*> curves;
        Vexi::explodePlineToGeCurves3d(read, curves, 1);
        ASSERT_EQ(curves.length(), 3);
        auto* arc = static_cast<DrGeCircArc3d*>(curves[1]);
        ASSERT_TRUE(arc->isKindOf(DrGe::kCircArc3d));
        EXPECT_TRUE(arc->normal().isCodirectionalTo(DrGeVector3d::kZAxis));
        EXPECT_PT3(arc->startPoint(), 4, 4, 0, 1e-12);
        EXPECT_PT3(arc->center(), 4, 2, 0, 1e-12);
        EXPECT_PT3(static_cast<DrGeLineSeg3d*>(curves[2])->endPoint(), 0, 0, 0, 0);
        DrArray<void*> unmatched;
        Vexi::explodePlineToGeCurves3d(read, unmatched, 0);
        EXPECT_PT3(static_cast<DrGeCircArc3d*>(unmatched[1])->startPoint(), 4, 0, 0, 1e-12);
        for (int i = 0; i < 3; ++i) {
            delete static_cast<DrGeCurve3d*>(curves[i]);
            delete static_cast<DrGeCurve3d*>(unmatched[i]);
        }
    });
    auto* pline3d = new DrDb3dPolyline;
    for (int i = 0; i < 3; ++i)
        pline3d->appendVertex(new DrDb3dPolylineVertex(DrGePoint3d(i, i * i, 1)));
    pline3d->makeClosed();
    drawing.with<DrDb3dPolyline>(drawing.append(pline3d), DrDb::kForRead, [&](DrDb3dPolyline* read) {
        Entities lines;
        Vexi::explodePline(read, lines.list);
        ASSERT_EQ(lines.list.length(), 3);
        auto* last = dynamic_cast<DrDbLine*>(static_cast<DrDbEntity*>(lines.list[2]));
        ASSERT_TRUE(last);
        EXPECT_PT3(last->startPoint(), 2, 4, 1, 0);
        EXPECT_PT3(last->endPoint(), 0, 0, 1, 0);
    });
}

// Polylines with nothing to widen, a point, or a wide segment of no length.
TEST(VexiWideFaces, DegeneratePolylines)
{
    const std::vector<std::vector<Vertex>> cases = {
        {}, {{1, 1}}, {{1, 1}, {1, 1}}, {{0, 0}, {0, 0}, {5, 0}}, {{0, 0}, {5, 0, 1e-14}, {5, 5}},
        {{0, 0}, {1e12, 0}, {1e12, 1e12}}};
    for (const auto& vertices : cases) {
        for (bool closed : {false, true}) {
            const auto pline = polyline(vertices, 1, closed, 1);
            Entities entities;
            Vexi::explodeFacetedPline(pline.get(), entities.list);
            for (int i = 0; i < entities.list.length(); ++i)
                if (const DrDbFace* face = entities.face(i))
                    for (int k = 0; k < 4; ++k) {
                        DrGePoint3d p;
                        face->getVertexAt(std::uint16_t(k), p);
                        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                    }
        }
    }
    Entities none;
    Vexi::explodeFacetedPline(nullptr, none.list);
    EXPECT_TRUE(none.list.isEmpty());
}

}  // namespace
