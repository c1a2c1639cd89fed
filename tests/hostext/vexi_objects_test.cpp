// Vexi's drawing objects: opening and naming with the host's statuses printed, class checks,
// references, clones into the working drawing, dictionaries and polyline and mesh vertices.
// Every test ends with nothing left open.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/meshes.h"
#include "host/drdb/output.h"
#include "host/drdb/polylines.h"
#include "host/drdb/table_records.h"
#include "host/drdb/text.h"
#include "host/drge/matrix3d.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/host_reports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using hostexttest::expectedMessage;
using hostexttest::hostError;

// Gives the tests a fresh drawing. The drawing is a member, so it still exists while TearDown runs
// and is destroyed afterwards.
class VexiObjects : public hostexttest::HostExtTest {
protected:
    void TearDown() override
    {
        // Faults are cleared first, so the base class's own clean-up does not run into them.
        hosttest::clearDatabaseFaults();
        HostExtTest::TearDown();
    }

    // Appends a line of length 1 along the X axis, starting at x, and returns its id. The entity
    // is closed by then as far as callers are concerned: they open it again through the id.
    DrDbObjectId line(double x = 0)
    {
        return drawing.append(new DrDbLine(DrGePoint3d(x, 0, 0), DrGePoint3d(x + 1, 0, 0)));
    }
    DrDbDatabase& db() { return *drawing.db; }

    hostexttest::TestDrawing drawing;
};

TEST_F(VexiObjects, OpeningFailuresPrintTheHostsStatus)
{
    const DrDbObjectId erased = line();
    drawing.erase(erased);
    const DrDbObjectId dictionary = db().namedObjectsDictionaryId();
    std::int32_t nullName[2] = {0, 0};
    // The opens run while the array is being filled. A braced list is evaluated from left to
    // right, so the statuses are printed in row order, which the joined expectation below relies
    // on.
    const struct {
        const char* what;
        DrDbObject* opened;
        Drft::ErrorStatus printed;
    } cases[] = {
        {"erased entity", Vexi::openDrDbEntity(erased, DrDb::kForRead), Drft::eWasErased},
        {"dictionary as entity", Vexi::openDrDbEntity(dictionary, DrDb::kForRead), Drft::eWrongObjectType},
        {"null id", Vexi::openDrDbObject(DrDbObjectId(), DrDb::kForRead), Drft::eNullObjectId},
        {"erased object", Vexi::openDrDbObject(erased, DrDb::kForWrite), Drft::eWasErased},
        {"null entity name", Vexi::openDrDbEntity(nullName, DrDb::kForRead), Drft::eNullObjectId},
    };
    std::string printed;
    for (const auto& c : cases) {
        EXPECT_EQ(c.opened, nullptr) << c.what;
        printed += hostError(c.printed);
    }
    EXPECT_EQ(commandLine(), printed);

    hosttest::clearCommandLine();
    // The same functions with a good id: the id becomes an entity name, the name opens the entity
    // and converts back to the same id, all without printing.
    const DrDbObjectId shown = line();
    std::int32_t name[2] = {};
    ASSERT_EQ(Vexi::objIdToEname(shown, name), Drft::eOk);
    DrDbEntity* entity = Vexi::openDrDbEntity(name, DrDb::kForWrite);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->objectId(), shown);
    entity->close();
    DrDbObjectId back;
    EXPECT_EQ(Vexi::enameToObjId(name, back), Drft::eOk);
    EXPECT_EQ(back, shown);
    EXPECT_EQ(commandLine(), "");
    EXPECT_EQ(Vexi::objIdToEname(DrDbObjectId(), name), Drft::eNullObjectId);
    EXPECT_EQ(Vexi::enameToObjId(nullName, back), Drft::eNullObjectId);
    // Both failed conversions above print their status as well as returning it, hence the same
    // text twice.
    EXPECT_EQ(commandLine(), hostError(Drft::eNullObjectId) + hostError(Drft::eNullObjectId));
}

TEST_F(VexiObjects, HandlesAndIdsRoundTrip)
{
    const DrDbObjectId shown = line();
    VexiRmCString handle;
    // The handle string is both returned and stored in the second argument, which the next call
    // then reads.
    ASSERT_STRNE(Vexi::objIdToHandleStr(shown, handle), "");
    DrDbObjectId back;
    EXPECT_EQ(Vexi::handleStrToObjId(handle, back, 1), Drft::eOk);
    EXPECT_EQ(back, shown);
    EXPECT_EQ(commandLine(), "");

    // A handle the drawing lacks: 3, printed only with report.
    EXPECT_EQ(Vexi::handleStrToObjId("FFFFFF", back, 0), Drft::eInvalidInput);
    EXPECT_EQ(commandLine(), "");
    EXPECT_EQ(Vexi::handleStrToObjId("FFFFFF", back, 1), Drft::eInvalidInput);
    // The caller gets eInvalidInput, while the report prints the underlying eKeyNotFound followed
    // by message 14036.
    EXPECT_EQ(commandLine(), hostError(Drft::eKeyNotFound) + expectedMessage(14036));
    EXPECT_EQ(Vexi::handleStrToObjId("not hex", back, 0), Drft::eInvalidInput);

    // An erased object yields an empty string instead of its handle, although the handle was
    // obtained from the same id above.
    drawing.erase(shown);
    EXPECT_STREQ(Vexi::objIdToHandleStr(shown, handle), "");
    // Handles are looked up in the working drawing. With none set, even a well-formed handle is
    // refused as invalid input.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(Vexi::handleStrToObjId("1", back, 1), Drft::eInvalidInput);
}

TEST_F(VexiObjects, OpenInTransBelongsToTheTransaction)
{
    const DrDbObjectId shown = line();
    // Starts as a non-null value that must not be dereferenced, so the check after the failed open
    // proves that the pointer is reset.
    DrDbObject* object = reinterpret_cast<DrDbObject*>(1);
    EXPECT_EQ(Vexi::openInTrans(object, DrDbObjectId(), DrDb::kForRead, false), Drft::eNullObjectId);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Vexi::openInTrans(object, shown, DrDb::kForRead, false), Drft::eInvalidInput) << "no transaction";

    DrDbTransactionManager* transactions = s_pServices->transactionManager();
    transactions->startTransaction();
    ASSERT_EQ(Vexi::openInTrans(object, shown, DrDb::kForWrite, false), Drft::eOk);
    EXPECT_TRUE(object->isTransactionResident());
    // The object is never closed by the test. It stays open until endTransaction closes it, and
    // the two counts of open objects show this.
    EXPECT_EQ(hosttest::openObjects().size(), 1u);
    EXPECT_EQ(transactions->endTransaction(), Drft::eOk);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(VexiObjects, CurrentSpaceIsModelSpaceUntilAnotherLayout)
{
    // A null drawing stands for the working drawing, as the end of this test shows by taking that
    // drawing away.
    EXPECT_TRUE(Vexi::isCurrentSpaceALayout(nullptr));
    DrDbObjectId model, paper;
    DrDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(Vexi::openBlockDef(kDrDbModelSpace, block, DrDb::kForRead, nullptr), Drft::eOk);
    model = block->objectId();
    block->close();
    EXPECT_EQ(db().currentSpaceId(), model);
    ASSERT_EQ(Vexi::openBlockDef(kDrDbPaperSpace, block, DrDb::kForRead, nullptr), Drft::eOk);
    paper = block->objectId();
    block->close();

    DrDbObjectId plain;
    // An ordinary block has no layout, so making it the current space is refused with
    // eWrongObjectType and the current space does not change.
    ASSERT_EQ(Vexi::defineNewBlock("PLAIN", plain, nullptr), Drft::eOk);
    EXPECT_EQ(db().setCurrentSpaceId(plain), Drft::eWrongObjectType);
    EXPECT_EQ(db().setCurrentSpaceId(paper), Drft::eOk);
    EXPECT_EQ(db().currentSpaceId(), paper);
    EXPECT_TRUE(Vexi::isCurrentSpaceALayout(&db()));
    // A space id is accepted only by the drawing it belongs to; the paper space of the first
    // drawing is refused here.
    DrDbDatabase other;
    EXPECT_EQ(other.setCurrentSpaceId(paper), Drft::eWrongDatabase);

    // A current space that cannot be read is no layout.
    drawing.with(paper, DrDb::kForWrite, [&](DrDbObject*) { EXPECT_FALSE(Vexi::isCurrentSpaceALayout(nullptr)); });
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_FALSE(Vexi::isCurrentSpaceALayout(nullptr));
}

TEST_F(VexiObjects, CommonClassIsTheNearestSharedParent)
{
    DrRxClass* const line = DrDbLine::desc();
    DrRxClass* const circle = DrDbCircle::desc();
    // Line and circle first meet at DrDbCurve, and repeats or order change nothing. A line and a
    // dictionary meet at DrDbObject, but a database shares only DrRxObject with a line. An empty
    // list has no common class and gives null.
    const struct {
        std::vector<DrRxClass*> classes;
        DrRxClass* common;
    } cases[] = {
        {{line}, line},
        {{line, line}, line},
        {{line, circle}, DrDbCurve::desc()},
        {{circle, line, circle}, DrDbCurve::desc()},
        {{line, DrDbDictionary::desc()}, DrDbObject::desc()},
        {{line, DrDbDatabase::desc()}, DrRxObject::desc()},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        DrArray<DrRxClass*> classes;
        for (DrRxClass* cls : c.classes)
            classes.append(cls);
        EXPECT_EQ(Vexi::commonClass(classes), c.common) << (c.common ? c.common->name() : "none");
    }

    // The object and id forms answer for the objects' classes; an id that does not open is
    // printed and left out.
    const DrDbObjectId ids[] = {this->line(), drawing.append(new DrDbCircle(DrGePoint3d(), DrGeVector3d::kZAxis, 1))};
    // The local class pointer named line hides the fixture's method, so the method has to be
    // called through this.
    const DrDbObjectId erased = this->line(5);
    drawing.erase(erased);
    DrArray<DrDbObjectId> idList;
    DrArray<DrDbObject*> objects;
    for (DrDbObjectId id : ids) {
        idList.append(id);
        DrDbObject* object = nullptr;
        ASSERT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForRead), Drft::eOk);
        // The objects stay open for read while the object form looks at them. They are closed
        // before the id form opens the same ids itself.
        objects.append(object);
    }
    EXPECT_EQ(Vexi::commonClass(objects), DrDbCurve::desc());
    for (DrDbObject* object : objects)
        object->close();
    EXPECT_EQ(Vexi::commonClass(idList), DrDbCurve::desc());
    DrArray<DrDbObjectId> withErased;
    withErased.append(ids[0]);
    withErased.append(erased);
    // The erased id drops out, so the answer is the class of the remaining line and not null.
    EXPECT_EQ(Vexi::commonClass(withErased), line);
    EXPECT_EQ(commandLine(), hostError(Drft::eWasErased));
}

TEST_F(VexiObjects, ClassTypeOfIds)
{
    const DrDbObjectId shown = line();
    const DrDbObjectId erased = line(2);
    drawing.erase(erased);
    // The check follows inheritance: a line counts as a curve but not as a circle.
    EXPECT_EQ(Vexi::isClassType(shown, DrDbCurve::desc()), 1);
    EXPECT_EQ(Vexi::isClassType(shown, DrDbCircle::desc()), 0);
    EXPECT_EQ(Vexi::isClassType(erased, DrDbLine::desc()), 1) << "erased objects count";
    EXPECT_EQ(Vexi::isClassType(DrDbObjectId(), DrDbLine::desc()), 0);
    // Drawing open for write elsewhere still answers: notify opens are always allowed.
    drawing.with(shown, DrDb::kForWrite, [&](DrDbObject*) { EXPECT_EQ(Vexi::isClassType(shown, DrDbLine::desc()), 1); });
    // An empty class list means any class will do, so even a null id passes, whereas a null id
    // fails against a single class.
    const DrArray<void*> anyClasses;
    EXPECT_EQ(Vexi::isClassType(DrDbObjectId(), anyClasses), 1);
    EXPECT_EQ(commandLine(), "");
}

TEST_F(VexiObjects, ReferenceChecks)
{
    const DrDbObjectId owner = line();
    const DrDbObjectId layer = db().layerZero();
    const DrDbObjectId erased = line(2);
    drawing.erase(erased);
    const DrDbObjectId proxy = drawing.add(new DrDbProxyObject);
    DrDbObjectId block;
    ASSERT_EQ(Vexi::defineNewBlock("OTHER", block, nullptr), Drft::eOk);
    const DrDbObjectId inBlock =
        testdrawing::append(block, new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 0)));
    // The first id outlives its database, which is destroyed at the end of the inner block, so it
    // stands for a deleted object. The second belongs to a drawing that stays alive until the end
    // of the test.
    DrDbObjectId gone, foreign;
    {
        DrDbDatabase other;
        auto* layerOfOther = new DrDbLayerTableRecord;
        layerOfOther->setName("ELSEWHERE");
        DrDbLayerTable* table = nullptr;
        ASSERT_EQ(other.getSymbolTable(table, DrDb::kForWrite), Drft::eOk);
        ASSERT_EQ(table->add(gone, layerOfOther), Drft::eOk);
        layerOfOther->close();
        table->close();
    }
    auto* otherDrawing = new DrDbDatabase;
    foreign = otherDrawing->layerZero();

    DrDbEntity* entity = nullptr;
    // The referring entity is the line in the working drawing. It stays open for read through both
    // tables below, since the checks compare a reference with its drawing and its block.
    ASSERT_EQ(drdbOpenDrDbEntity(entity, owner, DrDb::kForRead), Drft::eOk);
    // Both checks return 0 for a good reference and otherwise a status number. Allowing erased
    // objects does not admit a deleted one, which gives 81. The symbol check accepts a proxy for
    // any class asked here and ignores blocks. The entity check gives 34 for things that are no
    // entities, such as a layer of the right class, and 131 for an entity in another block.
    const struct {
        const char* what;
        DrDbObjectId ref;
        DrRxClass* cls;
        int allowNull, allowErased;
        int symbol, entityRef;
    } cases[] = {
        {"null, allowed", DrDbObjectId(), nullptr, 1, 0, 0, 0},
        {"null", DrDbObjectId(), nullptr, 0, 0, 16, 16},
        {"erased, allowed", erased, nullptr, 0, 1, 0, 0},
        {"erased", erased, nullptr, 0, 0, 80, 80},
        {"deleted", gone, nullptr, 0, 1, 81, 81},
        {"other drawing", foreign, nullptr, 0, 0, 35, 34},
        {"layer of its class", layer, DrDbLayerTableRecord::desc(), 0, 0, 0, 34},
        {"layer as linetype", layer, DrDbLinetypeTableRecord::desc(), 0, 0, 34, 34},
        {"proxy", proxy, DrDbLinetypeTableRecord::desc(), 0, 0, 0, 34},
        {"entity of another block", inBlock, DrDbLine::desc(), 0, 0, 0, 131},
        {"entity of its block", erased, DrDbCircle::desc(), 0, 1, 0, 0},
        {"entity of the wrong class", owner, DrDbCircle::desc(), 0, 0, 34, 34},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vexi::verifySymbolReference(entity, c.ref, c.cls, c.allowNull, c.allowErased), c.symbol) << c.what;
        EXPECT_EQ(Vexi::verifyEntityReference(entity, c.ref, c.cls, c.allowNull, c.allowErased), c.entityRef)
            << c.what;
    }
    // Without a referring entity the result is invalid input, even though null and erased
    // references are allowed in the call.
    EXPECT_EQ(Vexi::verifySymbolReference(nullptr, layer, nullptr, 1, 1), Drft::eInvalidInput);
    EXPECT_EQ(Vexi::verifyClassType(nullptr, DrDbLine::desc()), Drft::eInvalidInput);
    EXPECT_EQ(commandLine(), "");

    // This check answers 1 or 0 instead of a status. Unlike the two above it accepts a deleted
    // object when erased ones are allowed, but another drawing's layer and a null id still fail.
    // The printed field only marks the row that prints; its text is not compared.
    const struct {
        const char* what;
        DrDbObjectId ref;
        int allowErased, valid;
        const char* printed;
    } standard[] = {
        {"layer", layer, 0, 1, nullptr},
        {"line of the same block", owner, 0, 1, nullptr},
        {"line of another block", inBlock, 0, 0, nullptr},
        {"erased, allowed", erased, 1, 1, nullptr},
        {"erased", erased, 0, 0, nullptr},
        {"deleted, allowed", gone, 1, 1, nullptr},
        {"other drawing", foreign, 1, 0, nullptr},
        {"null", DrDbObjectId(), 1, 0, "null"},
    };
    for (const auto& c : standard) {
        hosttest::clearCommandLine();
        EXPECT_EQ(Vexi::isValidStandardReference(entity, c.ref, c.allowErased), c.valid) << c.what;
        EXPECT_EQ(commandLine(), c.printed ? hostError(Drft::eNullObjectId) : "") << c.what;
    }
    // The entity is closed first, and the second drawing is deleted only now because the rows
    // above still used an id from it.
    entity->close();
    delete otherDrawing;
}

TEST_F(VexiObjects, DisplayResolutionFollowsTheLinearUnits)
{
    // Kinds 1 to 3 are decimal, so the result is 10 to the power of minus the precision: kind 2
    // with 3 gives 0.001. Kinds 4 and 5 are fractional and use powers of two: 4 gives 1/16 =
    // 0.0625 and 8 gives 1/256 = 0.00390625.
    const struct {
        std::int16_t kind, precision;
        double fuzz;
    } cases[] = {
        {2, 3, 0.001}, {1, 0, 1.0}, {3, 7, 1e-7}, {2, 8, 1e-8}, {4, 4, 0.0625}, {5, 0, 1.0}, {5, 7, 0.0078125},
        {4, 8, 0.00390625},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(db().setLunits(c.kind), Drft::eOk);
        ASSERT_EQ(db().setLuprec(c.precision), Drft::eOk);
        // The comparison is exact, so a result that differs from the literal by a rounding error
        // fails.
        EXPECT_EQ(Vexi::dwgFuzzyNonZero(), c.fuzz) << c.kind << " " << c.precision;
    }
}

TEST_F(VexiObjects, PolylineSegmentsAndWidths)
{
    // Vertex i lies at (i, i squared), so vertices differ unless coincident is set, which moves
    // vertex 1 onto vertex 0 at the origin. The width serves as both start and end width.
    const auto pline = [](int vertices, bool closed, double width = 0, bool coincident = false) {
        auto* made = new DrDbPolyline;
        for (int i = 0; i < vertices; ++i)
            made->addVertexAt(unsigned(i), i == 1 && coincident ? DrGePoint2d(0, 0) : DrGePoint2d(i, i * i), 0, width,
                              width);
        made->setClosed(closed);
        return made;
    };
    // An open polyline has one segment fewer than vertices, a closed one as many. A single closed
    // vertex therefore has one segment that runs back to itself, and that segment has zero length.
    const struct {
        const char* what;
        DrDbPolyline* pline;
        int segments, hasWidth, zeroLength;
    } cases[] = {
        {"closed 3", pline(3, true), 3, 0, 0},
        {"open 3", pline(3, false), 2, 0, 0},
        {"empty", pline(0, true), 0, 0, 0},
        {"one vertex, open", pline(1, false), 0, 0, 0},
        {"one vertex, closed", pline(1, true), 1, 0, 1},
        {"wide", pline(2, false, 0.5), 1, 1, 0},
        {"coincident", pline(3, false, 0, true), 2, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vexi::numSegments(c.pline), c.segments) << c.what;
        EXPECT_EQ(Vexi::plineHasWidth(c.pline), c.hasWidth) << c.what;
        EXPECT_EQ(Vexi::plineHasZeroLengthSegments(c.pline), c.zeroLength) << c.what;
        // These polylines were never added to a drawing, so the test has to delete them.
        delete c.pline;
    }
    auto* partly = pline(4, false);
    // Only segment 2 gets a width, and only at its end. The range from 0 to 2 finds none, which
    // shows that the upper bound is not included; the range from 2 to 3 finds it.
    partly->setWidthsAt(2, 0, 1);
    EXPECT_EQ(Vexi::plineHasWidth(partly, 0, 2), 0);
    EXPECT_EQ(Vexi::plineHasWidth(partly, 2, 3), 1);
    delete partly;
}

TEST_F(VexiObjects, VerticesOfPolylines)
{
    // A closed 2-D polyline of four vertices and a spline frame vertex, lifted and tilted.
    auto* pline = new DrDb2dPolyline;
    // Elevation and a tilted normal make the polyline's own coordinates differ from world
    // coordinates, so mixing up the two would show.
    pline->setElevation(2);
    pline->setNormal(DrGeVector3d(0, 1, 1));
    const double bulges[] = {0.5, 0, -0.25, 1};
    for (int i = 0; i < 4; ++i) {
        pline->appendVertex(new DrDb2dVertex(DrGePoint3d(i, 2 * i, 2), bulges[i], i == 1 ? 0.5 : 0, 0));
        if (i == 1) {
            // The frame vertex sits in the middle of the list with a conspicuous point and bulge.
            // If it were collected, the points after it would shift by one.
            auto* frame = new DrDb2dVertex(DrGePoint3d(9, 9, 2), 7);
            frame->setVertexType(DrDb::k2dSplineCtlVertex);
            pline->appendVertex(frame);
        }
    }
    pline->makeClosed();
    const DrDbObjectId id = drawing.append(pline);
    drawing.with<DrDb2dPolyline>(id, DrDb::kForRead, [&](DrDb2dPolyline* read) {
        DrArray<DrGePoint3d> own, world;
        DrArray<double> ownBulges, worldBulges;
        // The last argument selects the coordinates: 0 gives the polyline's own, 1 gives world
        // coordinates.
        Vexi::collectVertices(read, own, ownBulges, 0);
        Vexi::collectVertices(read, world, worldBulges, 1);
        // Four real vertices plus the first one repeated, because the polyline is closed; the
        // frame vertex is left out.
        ASSERT_EQ(own.length(), 5);
        ASSERT_EQ(ownBulges.length(), 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(own[i], DrGePoint3d(i, 2 * i, 2));
            EXPECT_EQ(ownBulges[i], bulges[i]);
        }
        EXPECT_EQ(own[4], own[0]);
        // The repeated point starts no segment, so its bulge is 0 and not the 0.5 of the first
        // vertex.
        EXPECT_EQ(ownBulges[4], 0.0);
        DrGeMatrix3d toWorld;
        Vexi::getEcsToWcsMatrix(DrGePoint3d(), read->normal(), toWorld);
        for (int i = 0; i < 5; ++i) {
            // A copy is transformed, because transformBy changes the point it is called on.
            DrGePoint3d expected = own[i];
            EXPECT_TRUE(world[i].isEqualTo(expected.transformBy(toWorld))) << i;
        }

        DrArray<DrGePoint3d> points;
        DrArray<int> types;
        DrArray<double> both, starts, ends;
        // Starts as neither 0 nor 1, so the check shows that the function sets it.
        int hasWidth = 7;
        Vexi::collectVertices(read, points, types, both, starts, ends, hasWidth);
        EXPECT_EQ(hasWidth, 1);
        ASSERT_EQ(starts.length(), 5);
        EXPECT_EQ(types.length(), 5);
        EXPECT_EQ(starts[1], 0.5);
        EXPECT_EQ(starts[4], starts[0]);
        EXPECT_EQ(both[4], 0.0);
        // This form takes no coordinate switch and returns world points.
        EXPECT_EQ(points[2], world[2]);
    });

    auto* pline3d = new DrDb3dPolyline;
    for (int i = 0; i < 3; ++i)
        pline3d->appendVertex(new DrDb3dPolylineVertex(DrGePoint3d(i, 0, i)));
    // The control vertex is skipped as the frame vertex was above, leaving three points plus the
    // repeated first one.
    auto* control = new DrDb3dPolylineVertex(DrGePoint3d(5, 5, 5));
    control->setVertexType(DrDb::k3dControlVertex);
    pline3d->appendVertex(control);
    pline3d->makeClosed();
    drawing.with<DrDb3dPolyline>(drawing.append(pline3d), DrDb::kForRead, [&](DrDb3dPolyline* read) {
        DrArray<DrGePoint3d> points;
        Vexi::collectVertices(read, points);
        ASSERT_EQ(points.length(), 4);
        EXPECT_EQ(points[2], DrGePoint3d(2, 0, 2));
        EXPECT_EQ(points[3], DrGePoint3d(0, 0, 0));
    });
}

TEST_F(VexiObjects, VerticesOfMeshes)
{
    // 3 rows of 4, closed both ways: every row gets its first point again and the first
    // row comes again at the end.
    auto* mesh = new DrDbPolygonMesh(DrDb::kSimpleMesh, 3, 4);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            mesh->appendVertex(new DrDbPolygonMeshVertex(DrGePoint3d(column, row, row * column)));
    mesh->makeMClosed();
    mesh->makeNClosed();
    drawing.with<DrDbPolygonMesh>(drawing.append(mesh), DrDb::kForRead, [&](DrDbPolygonMesh* read) {
        DrArray<DrGePoint3d> points;
        int m = 0, n = 0;
        ASSERT_EQ(Vexi::collectVertices(read, points, m, n), 1);
        EXPECT_EQ(m, 4);
        EXPECT_EQ(n, 5);
        ASSERT_EQ(points.length(), 20);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column) {
                // The modulo maps the added row and column back to the first ones: row 3, column 4
                // is index 19 and must equal the point at row 0, column 0.
                const int r = row % 3, c = column % 4;
                EXPECT_EQ(points[row * 5 + column], DrGePoint3d(c, r, r * c)) << row << " " << column;
            }
    });

    // For a smoothed mesh m and n report the surface densities, 7 and 9, not the 2 by 2 size. The
    // points are still the four appended, so here their number is not m times n.
    auto* smooth = new DrDbPolygonMesh(DrDb::kCubicSurfaceMesh, 2, 2);
    smooth->setMSurfaceDensity(7);
    smooth->setNSurfaceDensity(9);
    for (int i = 0; i < 4; ++i)
        smooth->appendVertex(new DrDbPolygonMeshVertex(DrGePoint3d(i, 0, 0)));
    drawing.with<DrDbPolygonMesh>(drawing.append(smooth), DrDb::kForRead, [&](DrDbPolygonMesh* read) {
        DrArray<DrGePoint3d> points;
        int m = 0, n = 0;
        ASSERT_EQ(Vexi::collectVertices(read, points, m, n), 1);
        EXPECT_EQ(m, 7);
        EXPECT_EQ(n, 9);
        EXPECT_EQ(points.length(), 4);
    });

    auto* faces = new DrDbPolyFaceMesh;
    for (int i = 0; i < 3; ++i)
        faces->appendVertex(new DrDbPolyFaceMeshVertex(DrGePoint3d(i, i, 0)));
    // Face records share the mesh's vertex list but hold no point of their own: their ids come
    // back in one array and the positions of the real vertices in the other.
    faces->appendFaceRecord(new DrDbFaceRecord(1, 2, 3));
    drawing.with<DrDbPolyFaceMesh>(drawing.append(faces), DrDb::kForRead, [&](DrDbPolyFaceMesh* read) {
        DrArray<DrDbObjectId> records;
        DrArray<DrGePoint3d> points;
        Vexi::collectVertices(read, records, points);
        EXPECT_EQ(records.length(), 1);
        ASSERT_EQ(points.length(), 3);
        EXPECT_EQ(points[2], DrGePoint3d(2, 2, 0));
    });
    EXPECT_EQ(commandLine(), "");
}

TEST_F(VexiObjects, AttributeFromItsDefinition)
{
    // The values are chosen to be distinct and unlike those of a plain new attribute where
    // possible, so a property that is not copied shows up below.
    auto* definition = new DrDbAttributeDefinition(DrGePoint3d(1, 2, 0), "value", "TAG", "Prompt?");
    definition->setInvisible(true);
    definition->setFieldLength(12);
    definition->setHeight(2.5);
    definition->setRotation(0.5);
    definition->setWidthFactor(0.75);
    // Centred text has an alignment point apart from its position. Both must arrive unchanged: (3,
    // 2, 0) and (1, 2, 0).
    definition->setHorizontalMode(DrDb::kTextCenter);
    definition->setAlignmentPoint(DrGePoint3d(3, 2, 0));
    definition->setLayer(testdrawing::layer(db(), "ATTRIBUTES", 3));
    const DrDbObjectId id = drawing.append(definition);
    // The attribute is put in the same drawing before copying, so the layer and text style ids
    // taken from the definition are valid for it.
    const DrDbObjectId made = drawing.append(new DrDbAttribute);
    drawing.with<DrDbAttributeDefinition>(id, DrDb::kForRead, [&](DrDbAttributeDefinition* read) {
        // The calls are nested so that both objects are open together: the definition for read and
        // the attribute for write.
        drawing.with<DrDbAttribute>(made, DrDb::kForWrite, [&](DrDbAttribute* attribute) {
            Vexi::copyAttdefToAttribute(read, attribute);
            EXPECT_STREQ(attribute->tagConst(), "TAG");
            EXPECT_STREQ(attribute->textStringConst(), "value");
            EXPECT_TRUE(attribute->isInvisible());
            EXPECT_EQ(attribute->fieldLength(), 12);
            EXPECT_EQ(attribute->height(), 2.5);
            EXPECT_EQ(attribute->rotation(), 0.5);
            EXPECT_EQ(attribute->widthFactor(), 0.75);
            EXPECT_EQ(attribute->horizontalMode(), DrDb::kTextCenter);
            EXPECT_EQ(attribute->position(), DrGePoint3d(1, 2, 0));
            EXPECT_EQ(attribute->alignmentPoint(), DrGePoint3d(3, 2, 0));
            EXPECT_EQ(attribute->layerId(), read->layerId());
            EXPECT_EQ(attribute->textStyle(), read->textStyle());
            EXPECT_EQ(attribute->normal(), DrGeVector3d::kZAxis);
        });
    });
}

}  // namespace
