// Entity geometry against hand values: extents, transforms and copies, explode, the nearest
// snap, intersections with each extension, curve parameters, the one-spline conversion,
// filing of every class on every filer, and what bad input gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "host/drdb/curves.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/meshes.h"
#include "host/drdb/mline.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/text.h"
#include "host/drge/plane.h"
#include "tests/drdb/db_fixture.h"
#include "tests/support/drawing_tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTol = 1e-9;

void expectPoint(const DrGePoint3d& p, double x, double y, double z = 0.0)
{
    EXPECT_NEAR(p.x, x, kTol);
    EXPECT_NEAR(p.y, y, kTol);
    EXPECT_NEAR(p.z, z, kTol);
}

void expectBox(const DrDbEntity& e, DrGePoint3d lo, DrGePoint3d hi)
{
    DrDbExtents box;
    ASSERT_EQ(e.getGeomExtents(box), Drft::eOk);
    expectPoint(box.minPoint(), lo.x, lo.y, lo.z);
    expectPoint(box.maxPoint(), hi.x, hi.y, hi.z);
}

std::vector<DrGePoint3d> meet(const DrDbEntity& a, const DrDbEntity& b, DrDb::Intersect type,
                              const DrGePlane* plane = nullptr)
{
    DrArray<DrGePoint3d> points;
    const Drft::ErrorStatus status = plane ? a.intersectWith(&b, type, *plane, points) : a.intersectWith(&b, type, points);
    EXPECT_EQ(status, Drft::eOk);
    return std::vector<DrGePoint3d>(points.asArrayPtr(), points.asArrayPtr() + points.length());
}

std::unique_ptr<DrDbPolyline> pline(std::initializer_list<std::pair<DrGePoint2d, double>> vertices, bool closed = false)
{
    auto p = std::make_unique<DrDbPolyline>();
    unsigned i = 0;
    for (const auto& [point, bulge] : vertices)
        p->addVertexAt(i++, point, bulge);
    p->setClosed(closed);
    return p;
}

class Geometry : public dbtest::DbTest {
protected:
    // Appends the entity to the block and closes it.
    void put(DrDbBlockTableRecord* record, DrDbEntity* entity)
    {
        DrDbObjectId id;
        ASSERT_EQ(record->appendDrDbEntity(id, entity), Drft::eOk);
        entity->close();
    }
};

TEST_F(Geometry, ExtentsReachArcQuadrantsAndTransformedReferences)
{
    // A quarter arc from 45 to 135 degrees reaches the top quadrant (0, 2), not the sides.
    DrDbArc arc({0, 0, 0}, 2, kPi / 4, 3 * kPi / 4);
    const double r = std::sqrt(2.0);
    expectBox(arc, {-r, r, 0}, {r, 2, 0});
    // From 300 to 60 degrees: through 0, so the right quadrant (2, 0) counts.
    DrDbArc through({0, 0, 0}, 2, 5 * kPi / 3, kPi / 3);
    expectBox(through, {1, -std::sqrt(3.0), 0}, {2, std::sqrt(3.0), 0});
    DrDbCircle circle({1, 1, 0}, {0, 0, 1}, 1);
    expectBox(circle, {0, 0, 0}, {2, 2, 0});
    DrDbEllipse ellipse;
    ASSERT_EQ(ellipse.set({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.5), Drft::eOk);
    expectBox(ellipse, {-3, -1.5, 0}, {3, 1.5, 0});
    // A bulged polyline: the half circle below the chord (0,0)-(2,0).
    auto p = pline({{{0, 0}, 1}, {{2, 0}, 0}});
    expectBox(*p, {0, -1, 0}, {2, 0, 0});

    // A reference scaled by 2 and turned a quarter: the block's line (0,0)-(1,0) stands at
    // (10,0)-(10,2).
    const DrDbObjectId block = testdrawing::block(*db, "Part");
    auto* record = open<DrDbBlockTableRecord>(block, DrDb::kForWrite);
    put(record, new DrDbLine({0, 0, 0}, {1, 0, 0}));
    put(record, new DrDbCircle({1, 0, 0}, {0, 0, 1}, 0.5));
    record->close();
    DrDbBlockReference reference({10, 0, 0}, block);
    reference.setScaleFactors({2, 2, 2});
    reference.setRotation(kPi / 2);
    expectBox(reference, {9, 0, 0}, {11, 3, 0});
    // Scaled unevenly the circle becomes an ellipse 2 wide and 1 high.
    reference.setRotation(0);
    reference.setScaleFactors({2, 1, 1});
    expectBox(reference, {10, -0.5, 0}, {13, 0.5, 0});
}

TEST_F(Geometry, ASelfReferencingBlockStopsAtTheRepetition)
{
    const DrDbObjectId block = testdrawing::block(*db, "Loop");
    auto* record = open<DrDbBlockTableRecord>(block, DrDb::kForWrite);
    put(record, new DrDbLine({0, 0, 0}, {1, 1, 0}));
    put(record, new DrDbBlockReference({5, 0, 0}, block));
    record->close();
    DrDbBlockReference reference({0, 0, 0}, block);
    // The inner reference draws nothing of its own: only the line counts.
    expectBox(reference, {0, 0, 0}, {1, 1, 0});
    DrArray<void*> parts;
    ASSERT_EQ(reference.explode(parts), Drft::eOk);
    ASSERT_EQ(parts.length(), 2);  // one level: the line and the inner reference as it is
    EXPECT_NE(dynamic_cast<DrDbBlockReference*>(static_cast<DrDbEntity*>(parts[1])), nullptr);
    for (void* part : parts)
        delete static_cast<DrDbEntity*>(part);
}

TEST_F(Geometry, TransformsAndCopiesAgainstHandValues)
{
    DrGeMatrix3d turn = DrGeMatrix3d::rotation(kPi / 2, {0, 0, 1});
    DrDbLine line({1, 0, 0}, {2, 0, 0});
    ASSERT_EQ(line.transformBy(turn), Drft::eOk);
    expectPoint(line.startPoint(), 0, 1), expectPoint(line.endPoint(), 0, 2);

    DrDbArc arc({0, 0, 0}, 1, 0, kPi / 2);
    ASSERT_EQ(arc.transformBy(DrGeMatrix3d::scaling(2) * turn), Drft::eOk);
    EXPECT_NEAR(arc.radius(), 2, kTol);
    EXPECT_NEAR(arc.startAngle(), kPi / 2, kTol);
    EXPECT_NEAR(arc.endAngle(), kPi, kTol);
    // A mirror in the y axis: the arc from 90 to 180 degrees runs from 0 to 90 (seen
    // against the new normal -z the sense is kept).
    DrGeMatrix3d mirror;
    mirror.setToScaling(DrGeScale3d(-1, 1, 1));
    ASSERT_EQ(arc.transformBy(mirror), Drft::eOk);
    DrGePoint3d start, end;
    arc.getStartPoint(start), arc.getEndPoint(end);
    expectPoint(start, 0, 2), expectPoint(end, 2, 0);

    // Uneven scaling: circles, arcs and sheared text refuse and stay; their copies become
    // ellipses (circles, arcs) or are refused too (text).
    DrGeMatrix3d uneven;
    uneven.setToScaling(DrGeScale3d(2, 1, 1));
    DrDbCircle circle({1, 0, 0}, {0, 0, 1}, 1);
    EXPECT_EQ(circle.transformBy(uneven), Drft::eInvalidInput);
    EXPECT_NEAR(circle.radius(), 1, kTol);
    DrDbEntity* copy = nullptr;
    ASSERT_EQ(circle.getTransformedCopy(uneven, copy), Drft::eOk);
    auto* ellipse = dynamic_cast<DrDbEllipse*>(copy);
    ASSERT_NE(ellipse, nullptr);
    expectPoint(ellipse->center(), 2, 0);
    expectPoint(DrGePoint3d::kOrigin + ellipse->majorAxis(), 2, 0);
    EXPECT_NEAR(ellipse->radiusRatio(), 0.5, kTol);
    delete copy;
    // Text along x scaled unevenly along its own axes keeps its box: height by y, width
    // factor by x over y. Turned 45 degrees the same matrix shears it: refused.
    DrDbText text({1, 1, 0}, "AB", DrDbObjectId::kNull, 1.0);
    ASSERT_EQ(text.transformBy(uneven), Drft::eOk);
    EXPECT_NEAR(text.height(), 1, kTol);
    EXPECT_NEAR(text.widthFactor(), 2, kTol);
    expectPoint(text.position(), 2, 1);
    text.setRotation(kPi / 4);
    EXPECT_EQ(text.transformBy(uneven), Drft::eInvalidInput);
    EXPECT_NEAR(text.rotation(), kPi / 4, kTol);
    EXPECT_EQ(text.getTransformedCopy(uneven, copy), Drft::eInvalidInput);

    // Singular matrices change nothing.
    const DrGeMatrix3d flat = DrGeMatrix3d::scaling(0);
    EXPECT_EQ(line.transformBy(flat), Drft::eInvalidInput);
    expectPoint(line.startPoint(), 0, 1);
    copy = nullptr;
    EXPECT_EQ(line.getTransformedCopy(flat, copy), Drft::eInvalidInput);
    EXPECT_EQ(copy, nullptr);

    // A reference turned and scaled: the new transform is the matrix after the old.
    DrDbBlockReference reference({1, 0, 0}, DrDbObjectId::kNull);
    ASSERT_EQ(reference.transformBy(DrGeMatrix3d::scaling(3) * turn), Drft::eOk);
    expectPoint(reference.position(), 0, 3);
    EXPECT_NEAR(reference.rotation(), kPi / 2, kTol);
    EXPECT_NEAR(reference.scaleFactors().sx, 3, kTol);
    // Uneven scaling across a turned reference shears its axes: refused.
    EXPECT_EQ(DrDbBlockReference(reference.position(), DrDbObjectId::kNull).transformBy(uneven), Drft::eOk);
    reference.setRotation(kPi / 4);
    EXPECT_EQ(reference.transformBy(uneven), Drft::eInvalidInput);
}

TEST_F(Geometry, PolylinesExplodeIntoLinesAndArcs)
{
    auto p = pline({{{0, 0}, 0}, {{2, 0}, -1}, {{4, 0}, 0}, {{4, 3}, 0}});
    DrArray<void*> parts;
    ASSERT_EQ(p->explode(parts), Drft::eOk);
    ASSERT_EQ(parts.length(), 3);
    auto* first = dynamic_cast<DrDbLine*>(static_cast<DrDbEntity*>(parts[0]));
    auto* arc = dynamic_cast<DrDbArc*>(static_cast<DrDbEntity*>(parts[1]));
    auto* last = dynamic_cast<DrDbLine*>(static_cast<DrDbEntity*>(parts[2]));
    ASSERT_TRUE(first && arc && last);
    expectPoint(first->endPoint(), 2, 0);
    // Bulge -1 from (2,0) to (4,0): the half circle above, clockwise, as an arc of the
    // polyline's normal from 0 to 180 degrees about (3,0).
    expectPoint(arc->center(), 3, 0);
    EXPECT_NEAR(arc->radius(), 1, kTol);
    EXPECT_NEAR(arc->startAngle(), 0, kTol);
    EXPECT_NEAR(arc->endAngle(), kPi, kTol);
    expectPoint(last->endPoint(), 4, 3);
    for (void* part : parts)
        delete static_cast<DrDbEntity*>(part);
    // Fewer than two vertices: nothing to explode.
    auto lone = pline({{{1, 1}, 0}});
    EXPECT_EQ(lone->explode(parts), Drft::eInvalidInput);
    DrDbExtents box;
    EXPECT_EQ(lone->getGeomExtents(box), Drft::eInvalidInput);
    DrDbLine other({0, 0, 0}, {1, 1, 0});
    DrArray<DrGePoint3d> points;
    EXPECT_EQ(lone->intersectWith(&other, DrDb::kOnBothOperands, points), Drft::eInvalidInput);
}

TEST_F(Geometry, NearestSnapSeesAlongTheView)
{
    DrDbLine line({0, 0, 0}, {10, 0, 5});
    DrArray<DrGePoint3d> points;
    DrArray<int> ids;
    // Seen from above, the pick (4, 3, 100) lies over the line's point of x = 4.
    ASSERT_EQ(line.getOsnapPoints(DrDb::kOsModeNear, 0, {4, 3, 100}, {}, DrGeMatrix3d::kIdentity, points, ids),
              Drft::eOk);
    ASSERT_EQ(points.length(), 1);
    expectPoint(points[0], 4, 0, 2);
    EXPECT_TRUE(ids.isEmpty());
    DrDbCircle circle({0, 0, 0}, {0, 0, 1}, 2);
    points.removeAll();
    ASSERT_EQ(circle.getOsnapPoints(DrDb::kOsModeNear, 0, {3, 4, 7}, {}, DrGeMatrix3d::kIdentity, points, ids),
              Drft::eOk);
    expectPoint(points[0], 1.2, 1.6);
    EXPECT_EQ(circle.getOsnapPoints(DrDb::kOsModeEnd, 0, {3, 4, 0}, {}, DrGeMatrix3d::kIdentity, points, ids),
              Drft::eInvalidInput);
}

TEST_F(Geometry, IntersectionsWithEachExtension)
{
    DrDbLine a({0, 0, 0}, {1, 0, 0}), b({3, -1, 0}, {3, 1, 0});
    struct Case {
        DrDb::Intersect type;
        size_t count;
    };
    // The crossing (3, 0) lies beyond a's end: only extending a (this) finds it.
    for (const Case& c : {Case{DrDb::kOnBothOperands, 0}, Case{DrDb::kExtendThis, 1}, Case{DrDb::kExtendArg, 0},
                          Case{DrDb::kExtendBoth, 1}})
        EXPECT_EQ(meet(a, b, c.type).size(), c.count) << c.type;
    expectPoint(meet(a, b, DrDb::kExtendThis)[0], 3, 0);
    // The other way round the argument is extended.
    EXPECT_EQ(meet(b, a, DrDb::kExtendArg).size(), 1u);

    // A quarter arc (0 to 90 degrees, radius 2) and the line x = -1: only the whole circle
    // meets it, at (-1, +-sqrt 3), in the order along the arc.
    DrDbArc arc({0, 0, 0}, 2, 0, kPi / 2);
    DrDbLine across({-1, -5, 0}, {-1, 5, 0});
    EXPECT_TRUE(meet(arc, across, DrDb::kOnBothOperands).empty());
    std::vector<DrGePoint3d> found = meet(arc, across, DrDb::kExtendThis);
    ASSERT_EQ(found.size(), 2u);
    expectPoint(found[0], -1, std::sqrt(3.0));
    expectPoint(found[1], -1, -std::sqrt(3.0));
    found = meet(across, arc, DrDb::kExtendArg);
    ASSERT_EQ(found.size(), 2u);
    expectPoint(found[0], -1, -std::sqrt(3.0));  // along the line, upwards

    // An ellipse (3 by 1.5) and a circle of radius 1.5 about the same centre: tangent
    // at (0, +-1.5); a circle of radius 2 crosses it four times.
    DrDbEllipse ellipse;
    ellipse.set({0, 0, 0}, {0, 0, 1}, {3, 0, 0}, 0.5);
    DrDbCircle circle({0, 0, 0}, {0, 0, 1}, 2);
    found = meet(ellipse, circle, DrDb::kOnBothOperands);
    ASSERT_EQ(found.size(), 4u);
    // x^2/9 + y^2/2.25 = 1 and x^2 + y^2 = 4: x^2 = 9 * 1.75 / 6.75.
    EXPECT_NEAR(std::fabs(found[0].x), std::sqrt(9 * 1.75 / 6.75), 1e-7);
    EXPECT_NEAR(found[0].distanceTo(DrGePoint3d::kOrigin), 2, 1e-7);

    // Projected: a line at z = 5 over another at z = 0 crosses it as seen from above.
    DrDbLine high({0, -1, 5}, {0, 1, 5}), low({-1, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(meet(high, low, DrDb::kOnBothOperands).empty());
    const DrGePlane ground(DrGePoint3d::kOrigin, DrGeVector3d(0, 0, 1));
    found = meet(high, low, DrDb::kOnBothOperands, &ground);
    ASSERT_EQ(found.size(), 1u);
    expectPoint(found[0], 0, 0, 5);  // a point of this entity
    // A circle at z = 2 over a line seen from above, extended by the code.
    DrDbCircle ring({0, 0, 2}, {0, 0, 1}, 1);
    DrDbLine shortLine({-0.2, 0, 0}, {0.2, 0, 0});
    EXPECT_TRUE(meet(ring, shortLine, DrDb::kOnBothOperands, &ground).empty());
    found = meet(ring, shortLine, DrDb::kExtendArg, &ground);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(std::fabs(found[0].x), 1, kTol);
    EXPECT_NEAR(found[0].z, 2, kTol);

    // A line of no length is no curve; a null entity is no argument.
    DrDbLine dot({1, 1, 0}, {1, 1, 0});
    DrArray<DrGePoint3d> points;
    EXPECT_EQ(dot.intersectWith(&a, DrDb::kOnBothOperands, points), Drft::eInvalidInput);
    EXPECT_EQ(a.intersectWith(nullptr, DrDb::kOnBothOperands, points), Drft::eInvalidInput);
    EXPECT_TRUE(points.isEmpty());
}

TEST_F(Geometry, CurveParametersAndLengths)
{
    DrDbLine line({0, 0, 0}, {3, 4, 0});
    double param = 0, dist = 0;
    ASSERT_EQ(line.getEndParam(param), Drft::eOk);
    EXPECT_NEAR(param, 5, kTol);
    DrGePoint3d p;
    ASSERT_EQ(line.getPointAtDist(2.5, p), Drft::eOk);
    expectPoint(p, 1.5, 2);
    EXPECT_EQ(line.getPointAtParam(6, p), Drft::eInvalidInput);

    DrDbArc arc({0, 0, 0}, 2, kPi / 2, kPi);
    ASSERT_EQ(arc.getStartParam(param), Drft::eOk);
    EXPECT_NEAR(param, kPi / 2, kTol);
    ASSERT_EQ(arc.getDistAtParam(kPi, dist), Drft::eOk);
    EXPECT_NEAR(dist, kPi, kTol);  // a quarter of a circle of radius 2
    ASSERT_EQ(arc.getParamAtPoint({-2, 0, 0}, param), Drft::eOk);
    EXPECT_NEAR(param, kPi, kTol);
    DrGeVector3d d;
    ASSERT_EQ(arc.getFirstDeriv(kPi / 2, d), Drft::eOk);
    EXPECT_NEAR(d.x, -2, kTol);
    EXPECT_EQ(arc.getParamAtPoint({2, 0, 0}, param), Drft::eInvalidInput);  // off the arc

    // A polyline: a unit segment, then a half circle of radius 1 (length pi).
    auto path = pline({{{0, 0}, 0}, {{1, 0}, 1}, {{3, 0}, 0}});
    ASSERT_EQ(path->getEndParam(param), Drft::eOk);
    EXPECT_NEAR(param, 2, kTol);
    ASSERT_EQ(path->getDistAtParam(2, dist), Drft::eOk);
    EXPECT_NEAR(dist, 1 + kPi, 1e-8);
    ASSERT_EQ(path->getPointAtParam(1.5, p), Drft::eOk);
    expectPoint(p, 2, -1);  // half way round, the bottom of the bulge
    ASSERT_EQ(path->getParamAtDist(1 + kPi / 2, param), Drft::eOk);
    EXPECT_NEAR(param, 1.5, 1e-8);
    DrGePoint3d closest;
    ASSERT_EQ(path->getClosestPointTo({0.5, 3, 0}, closest), Drft::eOk);
    expectPoint(closest, 0.5, 0);
    ASSERT_EQ(path->getClosestPointTo({-4, 1, 0}, closest, true), Drft::eOk);
    expectPoint(closest, -4, 0);  // on the first segment extended backwards

    auto lone = pline({{{1, 1}, 0}});
    EXPECT_EQ(lone->getEndParam(param), Drft::eInvalidInput);
    DrDbLine dot({1, 1, 0}, {1, 1, 0});
    EXPECT_EQ(dot.getDistAtParam(0, dist), Drft::eInvalidInput);
}

TEST_F(Geometry, PolylinesBecomeOneSpline)
{
    // Lines and an arc: rational degree 2 through the same points.
    auto path = pline({{{0, 0}, 0}, {{1, 0}, 1}, {{3, 0}, 0}});
    DrDbSpline* spline = nullptr;
    ASSERT_EQ(path->getSpline(spline), Drft::eOk);
    std::unique_ptr<DrDbSpline> owned(spline);
    EXPECT_EQ(spline->degree(), 2);
    EXPECT_TRUE(spline->isRational());
    for (double t : {0.0, 0.5, 1.0, 1.25, 1.5, 1.75, 2.0}) {
        DrGePoint3d onPolyline, onSpline;
        path->getPointAtParam(t, onPolyline);
        DrGePoint3d closest;
        spline->getClosestPointTo(onPolyline, closest);
        EXPECT_NEAR(closest.distanceTo(onPolyline), 0, 1e-7) << t;
        (void)onSpline;
    }
    // A cubic spline-fit 2-D polyline: the B-spline of its frame, ends clamped to it.
    auto* fit = new DrDb2dPolyline;
    fit->setPolyType(DrDb::k2dCubicSplinePoly);
    for (DrGePoint3d q : {DrGePoint3d(0, 0, 0), DrGePoint3d(1, 2, 0), DrGePoint3d(3, 2, 0), DrGePoint3d(4, 0, 0)}) {
        auto* vertex = new DrDb2dVertex(q);
        vertex->setVertexType(DrDb::k2dSplineCtlVertex);
        fit->appendVertex(vertex);
    }
    DrDbSpline* cubic = nullptr;
    ASSERT_EQ(fit->getSpline(cubic), Drft::eOk);
    EXPECT_EQ(cubic->degree(), 3);
    EXPECT_EQ(cubic->numControlPoints(), 4);
    // A Bezier of the frame: its middle at (0 + 3 + 9 + 4) / 8, (0 + 6 + 6 + 0) / 8.
    double mid = 0;
    cubic->getEndParam(mid);
    DrGePoint3d m;
    cubic->getPointAtParam(mid / 2, m);
    expectPoint(m, 2, 1.5);
    delete cubic;
    // Intersections of the fit polyline go through that curve: y = 6t(1 - t) is 1 at
    // t = (1 -+ sqrt(1/3)) / 2, where x = 3(1 - t)^2 t + 9(1 - t)t^2 + 4t^3.
    DrDbLine across({-1, 1, 0}, {5, 1, 0});
    std::vector<DrGePoint3d> found = meet(across, *fit, DrDb::kOnBothOperands);
    ASSERT_EQ(found.size(), 2u);
    const double t = (1 - std::sqrt(1.0 / 3)) / 2;
    expectPoint(found[0], 3 * (1 - t) * (1 - t) * t + 9 * (1 - t) * t * t + 4 * t * t * t, 1);
    expectPoint(found[1], 4 - found[0].x, 1);
    delete fit;
}

// ---- filing ---------------------------------------------------------------------------

class Filing : public dbtest::DbTest {
protected:
    DrDbObjectId append(DrDbEntity* entity)
    {
        entity->setLayer(db->layerZero());
        entity->setColorIndex(3);
        return testdrawing::append(testdrawing::block(*db, kDrDbModelSpace), entity);
    }
    // Every class, with values apart from the defaults.
    std::vector<DrDbObjectId> everyClass()
    {
        std::vector<DrDbObjectId> ids;
        auto* point = new DrDbPoint({1, 2, 3});
        point->setThickness(2);
        ids.push_back(append(point));
        ids.push_back(append(new DrDbLine({1, 2, 3}, {4, 5, 6})));
        ids.push_back(append(new DrDbArc({1, 1, 0}, {0, 1, 0}, 2.5, 0.5, 2)));
        ids.push_back(append(new DrDbCircle({1, 1, 1}, {1, 0, 0}, 4)));
        auto* ellipse = new DrDbEllipse;
        ellipse->set({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.25, 0.5, 3);
        ids.push_back(append(ellipse));
        auto* spline = new DrDbSpline;
        spline->setFitData({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 2, 0}}, 3, 0.0, {}, {});
        ids.push_back(append(spline));
        auto p = pline({{{0, 0}, 0.5}, {{2, 0}, 0}, {{2, 2}, 0}}, true);
        p->setWidthsAt(1, 0.25, 0.5);
        ids.push_back(append(p.release()));
        auto* two = new DrDb2dPolyline;
        two->setPolyType(DrDb::k2dQuadSplinePoly);
        two->appendVertex(new DrDb2dVertex({0, 0, 0}, 0.5));
        two->appendVertex(new DrDb2dVertex({3, 1, 0}));
        ids.push_back(append(two));
        auto* three = new DrDb3dPolyline;
        three->appendVertex(new DrDb3dPolylineVertex({0, 0, 1}));
        three->appendVertex(new DrDb3dPolylineVertex({1, 2, 3}));
        ids.push_back(append(three));
        auto* text = new DrDbText({1, 2, 0}, "Hello", DrDbObjectId::kNull, 2.5, 0.3);
        text->mirrorInX(true);
        ids.push_back(append(text));
        ids.push_back(append(new DrDbAttributeDefinition({0, 0, 0}, "v", "TAG", "Value?")));
        ids.push_back(append(new DrDbFace({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, true, false)));
        auto* mesh = new DrDbPolygonMesh(DrDb::kSimpleMesh, 2, 2);
        for (DrGePoint3d q : {DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0), DrGePoint3d(0, 1, 0), DrGePoint3d(1, 1, 1)})
            mesh->appendVertex(new DrDbPolygonMeshVertex(q));
        ids.push_back(append(mesh));
        auto* faces = new DrDbPolyFaceMesh;
        for (DrGePoint3d q : {DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0), DrGePoint3d(0, 1, 0)})
            faces->appendVertex(new DrDbPolyFaceMeshVertex(q));
        faces->appendFaceRecord(new DrDbFaceRecord(1, 2, -3));
        ids.push_back(append(faces));
        auto* mline = new DrDbMline;
        mline->appendSeg({0, 0, 0});
        mline->appendSeg({4, 0, 0});
        mline->setScale(2);
        ids.push_back(append(mline));
        auto* reference = new DrDbBlockReference({7, 8, 9}, testdrawing::block(*db, "Part"));
        reference->setRotation(0.75);
        reference->appendAttribute(new DrDbAttribute({0, 1, 0}, "42", "NUMBER"));
        ids.push_back(append(reference));
        return ids;
    }
};

std::vector<std::string> dxfItems(const DrDbObject* object)
{
    DrDbDxfMemoryFiler filer;
    EXPECT_EQ(object->dxfOutFields(&filer), Drft::eOk);
    std::vector<std::string> items;
    for (const auto& item : filer.items())
        items.push_back(std::to_string(item.code) + ":" + item.text + ":" + std::to_string(item.values[0]) + "," +
                        std::to_string(item.values[1]) + "," + std::to_string(item.values[2]) + ":" +
                        std::to_string(item.integer));
    return items;
}

TEST_F(Filing, EveryClassRoundTripsOnEveryFiler)
{
    for (DrDbObjectId id : everyClass()) {
        auto* source = open<DrDbEntity>(id, DrDb::kForRead);
        ASSERT_NE(source, nullptr);
        const std::vector<std::string> expected = dxfItems(source);
        for (DrDb::FilerType type : {DrDb::kCopyFiler, DrDb::kUndoFiler}) {
            DrDbDwgMemoryFiler f(type);
            ASSERT_EQ(source->dwgOutFields(&f), Drft::eOk);
            f.rewind();
            std::unique_ptr<DrDbObject> copy(static_cast<DrDbObject*>(source->isA()->create()));
            ASSERT_EQ(copy->dwgInFields(&f), Drft::eOk) << source->isA()->name() << " type " << type;
            EXPECT_TRUE(f.atEnd()) << source->isA()->name();
            // A copy filer carries no sub-object ids; compare what both carry.
            if (type == DrDb::kUndoFiler) {
                EXPECT_EQ(dxfItems(copy.get()), expected) << source->isA()->name();
            }
        }
        DrDbDxfMemoryFiler x;
        ASSERT_EQ(source->dxfOutFields(&x), Drft::eOk);
        x.rewind();
        std::unique_ptr<DrDbObject> copy(static_cast<DrDbObject*>(source->isA()->create()));
        ASSERT_EQ(copy->dxfInFields(&x), Drft::eOk) << source->isA()->name() << ": " << x.errorMessage();
        EXPECT_EQ(dxfItems(copy.get()), expected) << source->isA()->name();
        source->close();
    }
}

TEST_F(Filing, EveryClassRoundTripsThroughDrawingFilesAndText)
{
    const std::vector<DrDbObjectId> ids = everyClass();
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, bytes), Drft::eOk);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
    std::unique_ptr<DrDbDatabase> other(read);
    std::vector<std::uint8_t> again;
    ASSERT_EQ(drdbWriteDrawing(other.get(), 25, again), Drft::eOk);
    EXPECT_EQ(again, bytes);

    std::string text;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), text), Drft::eOk);
    DrDbDatabase* fromText = nullptr;
    ASSERT_EQ(drdbReadDrawingText(text.data(), text.size(), fromText), Drft::eOk);
    std::unique_ptr<DrDbDatabase> third(fromText);
    std::string textAgain;
    ASSERT_EQ(drdbWriteDrawingText(third.get(), textAgain), Drft::eOk);
    EXPECT_EQ(textAgain, text);

    // The polyline read back has its vertices, and they give its extents.
    DrDbObjectId polyline;
    ASSERT_EQ(other->getDrDbObjectId(polyline, false, ids[8].handle()), Drft::eOk);
    auto* three = open<DrDb3dPolyline>(polyline, DrDb::kForRead);
    ASSERT_NE(three, nullptr);
    expectBox(*three, {0, 0, 1}, {1, 2, 3});
    three->close();
}

TEST_F(Filing, DamagedRecordsAndFilerFaultsAddNothing)
{
    // An arc whose radius reads as 0 is no arc: 90.
    DrDbArc arc({0, 0, 0}, 2, 0, 1);
    DrDbDwgMemoryFiler f(DrDb::kUndoFiler);
    ASSERT_EQ(arc.dwgOutFields(&f), Drft::eOk);
    DrDbArc zero({0, 0, 0}, 1, 0, 1);
    DrDbDwgMemoryFiler g(DrDb::kUndoFiler);
    // Writes the same record with radius 0 through a circle-free path: patch the double.
    std::vector<std::uint8_t> bytes = f.bytes();
    const double two = 2.0, none = 0.0;
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &two, 8) == 0) {
            std::memcpy(bytes.data() + i, &none, 8);
            break;
        }
    g.setBytes(bytes);
    DrDbArc damaged;
    EXPECT_EQ(damaged.dwgInFields(&g), Drft::eFilerError);

    // A fault at any item of a drawing's read leaves no drawing and nothing open; a fault
    // while a copy is made adds nothing to the drawing.
    everyClass();
    std::vector<std::uint8_t> file;
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, file), Drft::eOk);
    // A damaged entity in the file (the first 2.5, the arc's radius or the text's height,
    // read as 0, which neither can hold): 90 and no drawing.
    std::vector<std::uint8_t> damagedFile = file;
    const double radius = 2.5;
    for (size_t i = 0; i + 8 <= damagedFile.size(); ++i)
        if (std::memcmp(damagedFile.data() + i, &radius, 8) == 0) {
            std::memcpy(damagedFile.data() + i, &none, 8);
            break;
        }
    DrDbDatabase* broken = nullptr;
    EXPECT_EQ(drdbReadDrawing(damagedFile.data(), damagedFile.size(), broken), Drft::eFilerError);
    EXPECT_EQ(broken, nullptr);
    for (int skip : {0, 50, 200, 400}) {
        hosttest::failDatabase(hosttest::DbFault::filerItem, Drft::eFilerError, 1, skip);
        DrDbDatabase* read = nullptr;
        EXPECT_EQ(drdbReadDrawing(file.data(), file.size(), read), Drft::eFilerError) << skip;
        EXPECT_EQ(read, nullptr);
        hosttest::clearDatabaseFaults();
    }
    const size_t before = db->objectIds().size();
    const DrDbObjectId id = everyClass().back();
    const size_t built = db->objectIds().size();
    EXPECT_GT(built, before);
    auto* reference = open<DrDbBlockReference>(id, DrDb::kForRead);
    for (int skip : {0, 5, 20}) {
        hosttest::failDatabase(hosttest::DbFault::filerItem, Drft::eFilerError, 1000, skip);
        DrDbEntity* copy = nullptr;
        EXPECT_NE(reference->getTransformedCopy(DrGeMatrix3d::kIdentity, copy), Drft::eOk) << skip;
        EXPECT_EQ(copy, nullptr);
        hosttest::clearDatabaseFaults();
    }
    // Opens that fail while the reference explodes (its block, by class) or copies its
    // attribute (by id) come back as statuses, with nothing made.
    hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere, 1);
    DrArray<void*> parts;
    EXPECT_EQ(reference->explode(parts), Drft::eOpenForWriteElsewhere);
    EXPECT_TRUE(parts.isEmpty());
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere, 1);
    DrDbEntity* copy = nullptr;
    EXPECT_EQ(reference->getTransformedCopy(DrGeMatrix3d::kIdentity, copy), Drft::eNullObjectPointer);
    EXPECT_EQ(copy, nullptr);
    hosttest::clearDatabaseFaults();
    reference->close();
    EXPECT_EQ(db->objectIds().size(), built);
    dbtest::expectNothingOpen();
}

}  // namespace
