// The entity classes: their properties (colours by method, linetype, scale, lineweight,
// taking another's), what list prints, what each draws through the recording draw, vertex
// kinds, block references nested and self-referencing, and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "host/drdb/curves.h"
#include "host/drdb/host_services.h"
#include "host/drdb/meshes.h"
#include "host/drdb/mline.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/table_records.h"
#include "host/drdb/text.h"
#include "host/drge/linear_ent3d.h"
#include "host/testkit/recording_draw.h"
#include "tests/drdb/db_fixture.h"
#include "tests/support/drawing_tables.h"

namespace {

using dbtest::DbTest;
using hosttest::GiCall;

constexpr double kPi = 3.14159265358979323846;
// For values that pass through sines and cosines: the cosine of kPi / 2 comes out near 6e-17, not
// 0. Values that are merely stored and handed back are compared exactly instead.
constexpr double kTol = 1e-9;

// The default z means that flat cases can leave it out and still have it checked to be 0.
void expectPoint(const DrGePoint3d& p, double x, double y, double z = 0.0)
{
    EXPECT_NEAR(p.x, x, kTol);
    EXPECT_NEAR(p.y, y, kTol);
    EXPECT_NEAR(p.z, z, kTol);
}

// The fixture's usual path is new, set up, append, then work by id. append gives the entity to the
// drawing and closes it, so the pointer must not be used afterwards; drawn and primitives open it
// again from the id and close it themselves.
class Entities : public DbTest {
protected:
    // Appends the entity (it is closed) to the named block, made when it is not there; an
    // entity without a layer goes on layer "0".
    DrDbObjectId append(DrDbEntity* entity, const char* blockName = kDrDbModelSpace)
    {
        // A layer set by the test beforehand is kept, which is how the drawing tests get their
        // entities onto "Walls".
        if (entity->layerId().isNull())
            entity->setLayer(db->layerZero());
        DrDbObjectId block = blockId(blockName);
        // Adding an entity changes the block record, so it is opened for writing and must be
        // closed again before the block can be opened elsewhere.
        auto* record = open<DrDbBlockTableRecord>(block, DrDb::kForWrite);
        DrDbObjectId id;
        EXPECT_EQ(record->appendDrDbEntity(id, entity), Drft::eOk);
        // The entity is still open after it has been appended; left so, the later opens by id
        // would conflict with it.
        entity->close();
        record->close();
        return id;
    }
    DrDbObjectId blockId(const char* name) { return testdrawing::block(*db, name); }
    DrDbObjectId newLayer(const char* name, std::int16_t color) { return testdrawing::layer(*db, name, color); }
    // Draws the entity of the id as the host does and answers what it drew.
    std::vector<GiCall> drawn(DrDbObjectId id)
    {
        hosttest::RecordingDraw draw(db.get());
        DrDbEntity* entity = nullptr;
        // A failed open is reported but does not end the test: entity stays null, the drawing is
        // skipped and an empty list comes back.
        EXPECT_EQ(drdbOpenDrDbEntity(entity, id, DrDb::kForRead), Drft::eOk);
        if (entity) {
            draw.draw(entity);
            entity->close();
        }
        return draw.calls();
    }
    std::vector<GiCall> primitives(DrDbObjectId id)
    {
        std::vector<GiCall> found;
        // Transforms and nested draws are dropped, which leaves the geometry in the order it was
        // drawn. The list returned by drawn is a temporary that the range-for keeps alive until
        // the loop ends.
        for (const GiCall& call : drawn(id))
            if (call.call != "pushModelTransform" && call.call != "popModelTransform" && call.call != "draw")
                found.push_back(call);
        return found;
    }
};

// ---- properties -----------------------------------------------------------------------

TEST_F(Entities, ColourIndexesAndColoursKeepTheirMethodByte)
{
    struct Case {
        std::uint16_t index;
        Drft::ErrorStatus status;
        DrCmEntityColor::ColorMethod method;
    };
    // The order matters, since one line takes all the cases in turn: 258 comes right after 255, so
    // a refusal must leave index 255 and the method kByACI behind.
    const Case cases[] = {{0, Drft::eOk, DrCmEntityColor::kByBlock},   {256, Drft::eOk, DrCmEntityColor::kByLayer},
                          {257, Drft::eOk, DrCmEntityColor::kNone},    {1, Drft::eOk, DrCmEntityColor::kByACI},
                          {255, Drft::eOk, DrCmEntityColor::kByACI},   {258, Drft::eInvalidInput, DrCmEntityColor::kByACI}};
    DrDbLine line;
    line.setColorIndex(255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(line.setColorIndex(c.index), c.status);
        EXPECT_EQ(line.entityColor().colorMethod(), c.method);
        // For the refused index the expected value is the one set by the case before it.
        EXPECT_EQ(line.colorIndex(), c.status == Drft::eOk ? c.index : 255);
    }

    // By value: 0xC2 with red in bits 16-23; its index is the palette's nearest.
    DrCmColor orange;
    orange.setRGB(250, 2, 1);
    // 250 is 0xFA, and 2 and 1 fill the two lower bytes, which with the method byte gives C2 FA 02
    // 01.
    EXPECT_EQ(orange.color(), 0xC2FA0201u);
    EXPECT_EQ(orange.colorIndex(), 1);
    DrCmColor index;
    ASSERT_EQ(index.setColorIndex(5), Drft::eOk);
    // An indexed colour has the method byte 0xC3 and its index in the lowest byte.
    EXPECT_EQ(index.color(), 0xC3000005u);
    const std::uint32_t blue = s_pServices->colorPalette()[5];
    // An indexed colour must answer its red, green and blue from the host's palette. They are
    // packed again as the palette packs them, red highest, to compare one word.
    EXPECT_EQ((std::uint32_t(index.red()) << 16) | (std::uint32_t(index.green()) << 8) | index.blue(), blue);
    // Two words are refused: 0x12 is no method, and 0xC3 with index 0 is no palette colour, as 0
    // means by block. The colour keeps its earlier word both times.
    EXPECT_EQ(index.setColor(0x12000005u), Drft::eInvalidInput);
    EXPECT_EQ(index.setColor(0xC3000000u), Drft::eInvalidInput);
    EXPECT_EQ(index.color(), 0xC3000005u);

    ASSERT_EQ(line.setColor(orange), Drft::eOk);
    EXPECT_EQ(line.entityColor().color(), 0xC2FA0201u);
    // The word goes through the entity's filing whole.
    std::unique_ptr<DrDbLine> copy(static_cast<DrDbLine*>(line.clone()));
    // The copy does not join a drawing, so the unique_ptr is its owner and deletes it.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->entityColor().color(), 0xC2FA0201u);
}

TEST_F(Entities, LinetypeScaleAndLineweightAcceptTheHostsValuesOnly)
{
    DrDbCircle circle;
    EXPECT_EQ(circle.setLinetype(db->byBlockLinetype()), Drft::eOk);
    // The id is a good one but names a layer, so the setter has to look at the kind of object and
    // not just at whether the id is null.
    EXPECT_EQ(circle.setLinetype(db->layerZero()), Drft::eWrongObjectType);
    EXPECT_EQ(circle.linetypeId(), db->byBlockLinetype());
    // A scale of zero would shrink the dashes to nothing.
    EXPECT_EQ(circle.setLinetypeScale(0.0), Drft::eInvalidInput);
    EXPECT_EQ(circle.setLinetypeScale(2.5), Drft::eOk);
    for (DrDb::LineWeight weight : {DrDb::kLnWtByLayer, DrDb::kLnWtByBlock, DrDb::kLnWt035}) {
        EXPECT_EQ(circle.setLineWeight(weight), Drft::eOk);
        EXPECT_EQ(circle.lineWeight(), weight);
    }
    // The cast puts a number into the enum that names no weight. The setter has to catch it at run
    // time, and the last weight from the loop stays.
    EXPECT_EQ(circle.setLineWeight(DrDb::LineWeight(-4)), Drft::eInvalidInput);
    EXPECT_EQ(circle.lineWeight(), DrDb::kLnWt035);
}

TEST_F(Entities, PropertiesComeFromAnotherEntityOfTheSameDrawingOnly)
{
    const DrDbObjectId walls = newLayer("Walls", 3);
    auto* source = new DrDbLine({0, 0, 0}, {1, 0, 0});
    // The layer and the properties below are given values a new circle does not have, so one that
    // is not copied shows up in the checks further down.
    source->setLayer(walls);
    DrCmColor teal;
    teal.setRGB(0, 128, 128);
    source->setColor(teal);
    source->setLinetype(db->continuousLinetype());
    source->setLinetypeScale(2.0);
    source->setLineWeight(DrDb::kLnWt050);
    source->setVisibility(DrDb::kInvisible);
    const DrDbObjectId sourceId = append(source);

    auto* target = new DrDbCircle;
    const DrDbObjectId targetId = append(target);
    // Source and target are open at the same time, the source for reading and the target, which
    // changes, for writing.
    auto* from = open<DrDbEntity>(sourceId, DrDb::kForRead);
    auto* to = open<DrDbEntity>(targetId, DrDb::kForWrite);
    ASSERT_EQ(to->setPropertiesFrom(from, true), Drft::eOk);
    EXPECT_EQ(to->layerId(), walls);
    EXPECT_EQ(to->entityColor().color(), teal.color());
    EXPECT_EQ(to->linetypeId(), db->continuousLinetype());
    EXPECT_EQ(to->linetypeScale(), 2.0);
    EXPECT_EQ(to->lineWeight(), DrDb::kLnWt050);
    EXPECT_EQ(to->visibility(), DrDb::kInvisible);

    // An entity of another drawing brings references the target's drawing cannot hold.
    DrDbDatabase other;
    DrDbLine stranger;
    // The stranger is in no drawing itself; its layer id alone ties it to the other one, and that
    // is enough for a refusal.
    stranger.setLayer(other.layerZero());
    EXPECT_EQ(to->setPropertiesFrom(&stranger, true), Drft::eWrongDatabase);
    // The target still has the layer from the first call, so the refused call did not get as far
    // as changing it.
    EXPECT_EQ(to->layerId(), walls);
    EXPECT_EQ(to->setPropertiesFrom(nullptr, true), Drft::eInvalidInput);
    to->close();
    from->close();
}

// ---- list -----------------------------------------------------------------------------

TEST_F(Entities, ListPrintsTheCommonPropertiesThenEachClasssData)
{
    struct Case {
        std::function<DrDbEntity*()> make;
        std::vector<std::string> lines;
    };
    // The line goes 3 across and 4 up, hence the length 5. The arc's end of kPi / 2 is expected as
    // 90 degrees, so angles are turned from radians for printing.
    const std::vector<Case> cases = {
        {[] { return new DrDbLine({1, 2, 0}, {4, 6, 0}); }, {"LINE", "from point  X=1.0000  Y=2.0000", "Length  5.0000"}},
        {[] { return new DrDbCircle({0, 0, 0}, {0, 0, 1}, 2.5); }, {"CIRCLE", "radius  2.5000"}},
        {[] { return new DrDbArc({0, 0, 0}, 1.0, 0.0, kPi / 2); }, {"ARC", "end angle  90.0000"}},
        {[] { return new DrDbText({1, 1, 0}, "hello"); }, {"TEXT", "text  hello"}},
        {[] {
             auto* reference = new DrDbBlockReference({5, 6, 0}, DrDbObjectId::kNull);
             // Three different factors, so that the Y line cannot be right by printing X or Z.
             reference->setScaleFactors({2, 3, 4});
             return reference;
         },
         {"INSERT", "Y scale factor  3.0000", "at point  X=5.0000  Y=6.0000"}},
    };
    hosttest::captureCommandLine(true);
    for (const Case& c : cases) {
        // Cleared for each case, or text printed by an earlier entity could satisfy the search for
        // a later one.
        hosttest::clearCommandLine();
        const DrDbObjectId id = append(c.make());
        auto* entity = open<DrDbEntity>(id, DrDb::kForRead);
        entity->list();
        entity->close();
        const std::string text = hosttest::commandLineText();
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        // These follow from append and from what the cases leave alone: layer "0" because no layer
        // was set, and by-layer colour and lineweight because neither was touched.
        for (const char* common : {"Layer: \"0\"", "Handle", "Color  BYLAYER", "Lineweight  BYLAYER"})
            EXPECT_NE(text.find(common), std::string::npos) << common << " in\n" << text;
    }
    // Capturing is a setting shared by the whole test program, so it is switched off again for the
    // tests that follow.
    hosttest::captureCommandLine(false);
}

// ---- drawing --------------------------------------------------------------------------

struct DrawCase {
    const char* what;
    // The drawing is passed for the classes that need something from it, such as a text style or a
    // multiline style; the entity returned is not yet in it.
    std::function<DrDbEntity*(DrDbDatabase*)> make;
    std::vector<std::string> calls;  // the primitives, in order
    // May be null when there is nothing to look at, as for the invisible attribute; callers test
    // it before the call.
    std::function<void(const std::vector<GiCall>&)> check;
};

// The table is used twice: once with the entities appended to a drawing, and once near the end
// with the same entities outside any drawing.
std::vector<DrawCase> drawCases()
{
    return {
        {"point", [](DrDbDatabase*) { return new DrDbPoint({1, 2, 3}); }, {"polyline"},
         [](const std::vector<GiCall>& c) {
             // A point is drawn as a polyline of two points, as there is no primitive of its own
             // for it in these calls.
             ASSERT_EQ(c[0].points.size(), 2u);
             expectPoint(c[0].points[1], 1, 2, 3);
         }},
        {"line", [](DrDbDatabase*) { return new DrDbLine({0, 0, 0}, {1, 2, 3}); }, {"polyline"},
         [](const std::vector<GiCall>& c) {
             ASSERT_EQ(c[0].points.size(), 2u);
             expectPoint(c[0].points[0], 0, 0, 0);
             expectPoint(c[0].points[1], 1, 2, 3);
         }},
        {"arc", [](DrDbDatabase*) { return new DrDbArc({1, 1, 0}, 2.0, kPi / 2, kPi); }, {"circularArc"},
         [](const std::vector<GiCall>& c) {
             expectPoint(c[0].points[0], 1, 1);
             // radius, normal, start vector, sweep
             EXPECT_NEAR(c[0].values[0], 2.0, kTol);
             // Values 4 to 6 are the start vector. The arc starts at 90 degrees, so its x is 0 and
             // its y is 1.
             EXPECT_NEAR(c[0].values[4], 0.0, kTol);
             EXPECT_NEAR(c[0].values[5], 1.0, kTol);
             // The sweep is the end angle less the start angle: kPi - kPi / 2.
             EXPECT_NEAR(c[0].values[7], kPi / 2, kTol);
         }},
        {"circle", [](DrDbDatabase*) { return new DrDbCircle({3, 4, 0}, {0, 0, 1}, 1.5); }, {"circle"},
         [](const std::vector<GiCall>& c) {
             expectPoint(c[0].points[0], 3, 4);
             EXPECT_EQ(c[0].values[0], 1.5);
         }},
        {"ellipse",
         [](DrDbDatabase*) {
             auto* e = new DrDbEllipse;
             e->set({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5);
             return e;
         },
         {"polyline"},
         [](const std::vector<GiCall>& c) {
             // The ellipse comes as a row of points on the curve. The long radius is 2 and the
             // ratio 0.5 makes the short one 1, so the points must satisfy x * x / 4 + y * y = 1.
             ASSERT_GT(c[0].points.size(), 16u);
             expectPoint(c[0].points.front(), 2, 0);
             for (const DrGePoint3d& p : c[0].points)
                 EXPECT_NEAR(p.x * p.x / 4 + p.y * p.y, 1.0, 1e-9);
         }},
        {"spline",
         [](DrDbDatabase*) {
             auto* s = new DrDbSpline;
             // Three control points of degree 1 need 3 + 1 + 1 = 5 knots. The doubled knots at
             // both ends make the curve start and end on its first and last control points.
             s->setNurbsData(1, false, false, false, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {0, 0, 1, 2, 2}, {});
             return s;
         },
         {"polyline"},
         [](const std::vector<GiCall>& c) {
             expectPoint(c[0].points.front(), 0, 0);
             expectPoint(c[0].points.back(), 2, 0);
             // A degree-1 spline is its control polygon.
             for (const DrGePoint3d& p : c[0].points)
                 EXPECT_NEAR(p.y, p.x <= 1 ? p.x : 2 - p.x, 1e-9);
         }},
        {"lightweight polyline",
         [](DrDbDatabase*) {
             auto* p = new DrDbPolyline;
             p->addVertexAt(0, {0, 0});
             // The bulge makes the second segment an arc, yet the whole polyline goes out in a
             // single pline call, whereas the 2-D polyline below is split into straight and curved
             // pieces.
             p->addVertexAt(1, {1, 0}, 1.0);
             p->addVertexAt(2, {2, 0});
             return p;
         },
         {"pline"}, [](const std::vector<GiCall>& c) { EXPECT_EQ(c[0].values, (std::vector<double>{0, 0})); }},
        {"2-D polyline",
         [](DrDbDatabase*) {
             auto* p = new DrDb2dPolyline;
             p->appendVertex(new DrDb2dVertex({0, 0, 0}));
             p->appendVertex(new DrDb2dVertex({2, 0, 0}, 1.0));
             auto* control = new DrDb2dVertex({9, 9, 0});
             // A spline control vertex shapes the curve but is not on it. It must be passed over,
             // so that the bulge of the vertex before it leads on to (4, 0) and not to (9, 9).
             control->setVertexType(DrDb::k2dSplineCtlVertex);
             p->appendVertex(control);
             p->appendVertex(new DrDb2dVertex({4, 0, 0}));
             // The vertices have z 0; the points drawn are expected at 5, so the height comes from
             // the polyline.
             p->setElevation(5);
             return p;
         },
         {"polyline", "circularArc"},
         [](const std::vector<GiCall>& c) {
             // The straight run ends where the bulged segment begins: the polyline has the points
             // up to (2, 0), and the arc takes over from there.
             ASSERT_EQ(c[0].points.size(), 2u);
             expectPoint(c[0].points[1], 2, 0, 5);
             // A bulge of 1 is a half circle bowing to the right of its chord.
             expectPoint(c[1].points[0], 2, 0, 5);
             // The bulge times half the chord gives the arc's height: 1 * 1 = 1, measured from the
             // chord's middle (3, 0), which puts the arc's middle point at (3, -1).
             expectPoint(c[1].points[1], 3, -1, 5);
             expectPoint(c[1].points[2], 4, 0, 5);
         }},
        {"3-D polyline",
         [](DrDbDatabase*) {
             auto* p = new DrDb3dPolyline;
             for (DrGePoint3d v : {DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 1), DrGePoint3d(1, 1, 2)})
                 p->appendVertex(new DrDb3dPolylineVertex(v));
             p->makeClosed();
             return p;
         },
         {"polyline"},
         [](const std::vector<GiCall>& c) {
             // Three vertices and the first one again, since closing is drawn by repeating it.
             ASSERT_EQ(c[0].points.size(), 4u);
             expectPoint(c[0].points[2], 1, 1, 2);
             expectPoint(c[0].points[3], 0, 0, 0);
         }},
        {"polyface mesh",
         [](DrDbDatabase*) {
             auto* m = new DrDbPolyFaceMesh;
             for (DrGePoint3d v : {DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0), DrGePoint3d(1, 1, 0), DrGePoint3d(0, 1, 0)})
                 m->appendVertex(new DrDbPolyFaceMeshVertex(v));
             // A minus sign hides an edge but still names the vertex, here the third.
             m->appendFaceRecord(new DrDbFaceRecord(1, 2, -3));
             m->appendFaceRecord(new DrDbFaceRecord(1, 3, 4, 0));
             m->appendFaceRecord(new DrDbFaceRecord(1, 9, 0, 0));  // names no face
             return m;
         },
         {"shell"},
         [](const std::vector<GiCall>& c) {
             EXPECT_EQ(c[0].points.size(), 4u);
             // Each face is its number of corners and then their indexes, turned from counting
             // from 1 to counting from 0: (1, 2, -3) gives 3, 0, 1, 2 and (1, 3, 4, 0) gives 3, 0,
             // 2, 3. The third record adds nothing, as there are four vertices and no ninth.
             EXPECT_EQ(c[0].values, (std::vector<double>{3, 0, 1, 2, 3, 0, 2, 3}));
         }},
        {"polygon mesh",
         [](DrDbDatabase*) {
             auto* m = new DrDbPolygonMesh(DrDb::kSimpleMesh, 2, 3);
             for (int r = 0; r < 2; ++r)
                 for (int col = 0; col < 3; ++col)
                     m->appendVertex(new DrDbPolygonMeshVertex({double(col), double(r), 0}));
             // Closing in N joins the ends of each row, not the rows with one another.
             m->makeNClosed();
             return m;
         },
         {"mesh"},
         [](const std::vector<GiCall>& c) {
             // Two rows of 3 + 1 points, the first of each row repeated at its end. Point 3 is
             // therefore (0, 0) again and point 7 is (0, 1).
             EXPECT_EQ(c[0].values, (std::vector<double>{2, 4}));
             ASSERT_EQ(c[0].points.size(), 8u);
             expectPoint(c[0].points[3], 0, 0);
             expectPoint(c[0].points[7], 0, 1);
         }},
        {"text",
         [](DrDbDatabase* db) { return new DrDbText({1, 2, 0}, "hello", db->textStyleStandard(), 2.5, kPi / 2); },
         {"text"},
         [](const std::vector<GiCall>& c) {
             EXPECT_EQ(c[0].text, "hello");
             expectPoint(c[0].points[0], 1, 2);
             // Values 3 and 4 are the x and y of the text's direction, the cosine and sine of its
             // rotation.
             EXPECT_NEAR(c[0].values[3], 0.0, kTol);  // the direction turned a quarter
             EXPECT_NEAR(c[0].values[4], 1.0, kTol);
             EXPECT_EQ(c[0].values[6], 2.5);  // the style's size is the entity's height
         }},
        {"attribute definition",
         [](DrDbDatabase*) { return new DrDbAttributeDefinition({0, 0, 0}, "default", "TAG", "Value?"); }, {"text"},
         [](const std::vector<GiCall>& c) { EXPECT_EQ(c[0].text, "TAG"); }},
        {"invisible attribute",
         [](DrDbDatabase*) {
             auto* a = new DrDbAttribute({0, 0, 0}, "value", "TAG");
             // Nothing at all may be drawn for it, so its list of calls is empty.
             a->setInvisible(true);
             return a;
         },
         {}, nullptr},
        {"3-D face",
         [](DrDbDatabase*) { return new DrDbFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}); }, {"polygon"},
         [](const std::vector<GiCall>& c) { EXPECT_EQ(c[0].points.size(), 3u); }},
        {"multiline",
         [](DrDbDatabase* db) {
             auto* m = new DrDbMline;
             m->setStyle(db->cmlstyleID());
             m->appendSeg({0, 0, 0});
             m->appendSeg({10, 0, 0});
             m->appendSeg({10, 10, 0});
             return m;
         },
         {"polyline", "polyline"},
         [](const std::vector<GiCall>& c) {
             // Justified at the top: the chain is the first line, the second a unit to the
             // left of travel, mitred at the corner.
             expectPoint(c[0].points[1], 10, 0);
             expectPoint(c[1].points[0], 0, -1);
             // The corner point is one unit from both segments: y = -1 for the one along x, and x
             // = 11 for the one up from (10, 0). Two lines cut off square would not meet there.
             expectPoint(c[1].points[1], 11, -1);
             expectPoint(c[1].points[2], 11, 10);
         }},
    };
}

TEST_F(Entities, EachClassDrawsItsPrimitiveWithItsTraitsSetBefore)
{
    const DrDbObjectId walls = newLayer("Walls", 3);
    for (const DrawCase& c : drawCases()) {
        SCOPED_TRACE(c.what);
        DrDbEntity* entity = c.make(db.get());
        // The properties are set while the pointer is still good; append closes the entity.
        entity->setColorIndex(4);
        entity->setLayer(walls);
        entity->setLineWeight(DrDb::kLnWt030);
        const DrDbObjectId id = append(entity);
        const std::vector<GiCall> calls = primitives(id);
        std::vector<std::string> names;
        for (const GiCall& call : calls)
            names.push_back(call.call);
        // An ASSERT, because the checks take c[0] and c[1] without looking at the size, and a
        // missing call would make them read past the end.
        ASSERT_EQ(names, c.calls);
        for (const GiCall& call : calls) {
            // The recorder keeps the traits in force at each call, so this fails for a primitive
            // drawn before its traits were set.
            EXPECT_EQ(call.traits.color, 4);
            EXPECT_EQ(call.traits.layer, walls);
            EXPECT_EQ(call.traits.lineWeight, DrDb::kLnWt030);
        }
        // The invisible attribute has no check.
        if (c.check)
            c.check(calls);
    }
}

TEST_F(Entities, AMultilineSetsEachLinesColourBeforeIt)
{
    auto* style = open<DrDbMlineStyle>(db->cmlstyleID(), DrDb::kForWrite);
    int index = 0;
    DrCmColor red;
    red.setColorIndex(1);
    // The new element lies at offset 0, between the style's two existing ones, and brings its own
    // colour and linetype.
    style->addElement(index, 0.0, red, db->continuousLinetype());
    // Closed before the multiline is drawn, since drawing has to read the style.
    style->close();
    auto* mline = new DrDbMline;
    mline->setStyle(db->cmlstyleID());
    // With zero justification the offsets count from the chain itself, so the lines run at x =
    // -0.5, 0 and 0.5.
    mline->setJustification(Mline::kZero);
    mline->appendSeg({0, 0, 0});
    mline->appendSeg({0, 4, 0});
    const std::vector<GiCall> calls = primitives(append(mline));
    // The style's two elements and the added one. They are drawn in order of offset, which makes
    // the red one the middle call although it was added last.
    ASSERT_EQ(calls.size(), 3u);
    // 256 means by layer, so the red of the added element has not spread to the line drawn before
    // it.
    EXPECT_EQ(calls[0].traits.color, 256);
    EXPECT_EQ(calls[1].traits.color, 1);
    EXPECT_EQ(calls[1].traits.linetype, db->continuousLinetype());
    expectPoint(calls[0].points[0], -0.5, 0);  // left of travel up the y axis
    expectPoint(calls[2].points[1], 0.5, 4);
}

// ---- vertices -------------------------------------------------------------------------

TEST_F(Entities, SegmentAndVertexKindsAndTheirRanges)
{
    DrDbPolyline pline;
    // The kind depends on how many vertices there are: with none there is no segment, and a single
    // one counts as a point.
    EXPECT_EQ(pline.segType(0), DrDbPolyline::kEmpty);
    pline.addVertexAt(0, {0, 0});
    EXPECT_EQ(pline.segType(0), DrDbPolyline::kPoint);
    // A bulge belongs to the segment that starts at its vertex, so it is segment 1 that becomes
    // the arc, not the one that ends here.
    pline.addVertexAt(1, {1, 0}, 0.5);
    pline.addVertexAt(2, {2, 0});
    // The same place as vertex 2, which makes segment 2 coincident.
    pline.addVertexAt(3, {2, 0});
    const DrDbPolyline::SegType open[] = {DrDbPolyline::kLine, DrDbPolyline::kArc, DrDbPolyline::kCoincident,
                                          DrDbPolyline::kEmpty};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(pline.segType(i), open[i]) << i;
    // In an open polyline the last vertex starts no segment. Closing gives it one, back to the
    // first vertex from (2, 0) to (0, 0), and index 4 is still past the end.
    pline.setClosed(true);
    EXPECT_EQ(pline.segType(3), DrDbPolyline::kLine);
    EXPECT_EQ(pline.segType(4), DrDbPolyline::kEmpty);
    DrGeLineSeg3d segment;
    EXPECT_EQ(pline.getLineSegAt(3, segment), Drft::eOk);
    expectPoint(segment.endPoint(), 0, 0);
    // Segment 1 is the arc, and a line cannot be had from it.
    EXPECT_EQ(pline.getLineSegAt(1, segment), Drft::eInvalidInput);

    DrDb2dVertex v2;
    // The loop goes one past the last kind to find the end of the range; the cast lets that number
    // through to the setter.
    for (int type = 0; type <= 4; ++type)
        EXPECT_EQ(v2.setVertexType(DrDb::Vertex2dType(type)), type <= 3 ? Drft::eOk : Drft::eInvalidInput);
    DrDb3dPolylineVertex v3;
    for (int type = 0; type <= 3; ++type)
        EXPECT_EQ(v3.setVertexType(DrDb::Vertex3dType(type)), type <= 2 ? Drft::eOk : Drft::eInvalidInput);
    // The refused type 3 left the last good one, 2, in place.
    EXPECT_EQ(v3.vertexType(), DrDb::k3dFitVertex);
}

TEST_F(Entities, VerticesJoinTheDrawingWithTheirPolylineAndAreWalkedInOrder)
{
    auto* polyline = new DrDb2dPolyline;
    // The positions (0, 0), (1, 1), (2, 4) and (3, 9) are all different, so a vertex visited out
    // of order is noticed.
    for (int i = 0; i < 4; ++i)
        polyline->appendVertex(new DrDb2dVertex({double(i), double(i * i), 0}));
    polyline->makeClosed();
    // The vertices were added while the polyline was in no drawing. Appending it must bring them
    // in too, with the polyline as their owner.
    const DrDbObjectId id = append(polyline);
    auto* opened = open<DrDb2dPolyline>(id, DrDb::kForRead);
    // The iterator belongs to the caller, hence the unique_ptr.
    std::unique_ptr<DrDbObjectIterator> it(opened->vertexIterator());
    int count = 0;
    for (; !it->done(); it->step(), ++count) {
        DrDb2dVertex* vertex = nullptr;
        ASSERT_EQ(opened->openVertex(vertex, it->objectId(), DrDb::kForRead), Drft::eOk);
        EXPECT_EQ(vertex->ownerId(), id);
        expectPoint(vertex->position(), count, count * count);
        // Closed before the next step, so that one vertex is open at a time.
        vertex->close();
    }
    EXPECT_EQ(count, 4);
    // A vertex of another polyline, or what is no vertex, is not opened as one.
    DrDb2dVertex* vertex = nullptr;
    // The layer's id is valid and can be opened, so the refusal must come from what the object is;
    // the pointer stays null.
    EXPECT_EQ(opened->openVertex(vertex, db->layerZero(), DrDb::kForRead), Drft::eInvalidInput);
    EXPECT_EQ(vertex, nullptr);
    opened->close();

    // A closed polygon mesh of 3 by 4 vertices draws 4 rows of 5 points.
    auto* mesh = new DrDbPolygonMesh(DrDb::kSimpleMesh, 3, 4);
    // Vertex i is in column i % 4 of row i / 4: vertex 6 is in column 2 of row 1. The mesh takes
    // its vertices row by row.
    for (int i = 0; i < 12; ++i)
        mesh->appendVertex(new DrDbPolygonMeshVertex({double(i % 4), double(i / 4), 0}));
    mesh->makeMClosed();
    mesh->makeNClosed();
    const std::vector<GiCall> calls = primitives(append(mesh));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].values, (std::vector<double>{4, 5}));
    EXPECT_EQ(calls[0].points.size(), 20u);
    // Vertices that do not fill the mesh draw nothing.
    auto* partial = new DrDbPolygonMesh(DrDb::kSimpleMesh, 3, 4);
    // One vertex out of the twelve the mesh needs.
    partial->appendVertex(new DrDbPolygonMeshVertex({0, 0, 0}));
    EXPECT_TRUE(primitives(append(partial)).empty());
}

// ---- block references -----------------------------------------------------------------

TEST_F(Entities, TheBlockTransformPlacesTheBlocksOriginAtThePositionScaledAndTurned)
{
    const DrDbObjectId block = blockId("Part");
    auto* record = open<DrDbBlockTableRecord>(block, DrDb::kForWrite);
    // An origin away from (0, 0, 0) shows whether it is taken off before scaling and turning.
    record->setOrigin({1, 0, 0});
    record->close();
    auto* reference = new DrDbBlockReference({10, 0, 0}, block);
    ASSERT_EQ(reference->setScaleFactors({2, 2, 2}), Drft::eOk);
    ASSERT_EQ(reference->setRotation(kPi / 2), Drft::eOk);
    // A factor of 0 would flatten the block into a transform with no inverse. The refusals leave
    // the good values, which the point below then confirms.
    EXPECT_EQ(reference->setScaleFactors({2, 0, 2}), Drft::eInvalidInput);
    EXPECT_EQ(reference->setNormal({0, 0, 0}), Drft::eInvalidInput);
    const DrDbObjectId id = append(reference);
    auto* opened = open<DrDbBlockReference>(id, DrDb::kForRead);
    DrGePoint3d p(2, 0, 0);
    // Step by step: (2, 0) less the origin (1, 0) is (1, 0), doubled (2, 0), turned a quarter (0,
    // 2), and moved by the position (10, 2). Another order of steps would end elsewhere.
    expectPoint(p.transformBy(opened->blockTransform()), 10, 2);
    // Laid in the plane of a normal along x: the block's y axis stays y, its x goes to -z.
    opened->close();
    opened = open<DrDbBlockReference>(id, DrDb::kForWrite);
    opened->setRotation(0);
    opened->setScaleFactors({1, 1, 1});
    opened->setNormal({1, 0, 0});
    DrGePoint3d q(2, 0, 0);
    // The point is (1, 0, 0) away from the block's origin and comes out (0, 1, 0) away from the
    // position.
    expectPoint(q.transformBy(opened->blockTransform()), 10, 1, 0);
    DrGePoint3d r(1, 0, 0);
    // The block's origin lands on the position whatever the normal.
    expectPoint(r.transformBy(opened->blockTransform()), 10, 0, 0);
    opened->close();
}

TEST_F(Entities, NestedReferencesDrawTheirContentsThroughTheGeometryWithTheirOwnTraits)
{
    // Built from the inside out: the line goes into "Inner", a reference to that into "Outer", and
    // a reference to that into model space.
    auto* line = new DrDbLine({0, 0, 0}, {1, 0, 0});
    line->setColorIndex(0);
    append(line, "Inner");
    auto* inner = new DrDbBlockReference({5, 0, 0}, blockId("Inner"));
    inner->setColorIndex(0);
    append(inner, "Outer");
    auto* outer = new DrDbBlockReference({0, 7, 0}, blockId("Outer"));
    outer->setColorIndex(5);
    auto* attribute = new DrDbAttribute({0, 9, 0}, "42", "NUMBER");
    ASSERT_EQ(outer->appendAttribute(attribute), Drft::eOk);
    EXPECT_FALSE(attribute->isDatabaseResident());  // it joins with the reference
    const DrDbObjectId id = append(outer);

    std::vector<std::string> names;
    std::vector<GiCall> calls = drawn(id);
    for (const GiCall& call : calls)
        names.push_back(call.call);
    // The pairs show the nesting: each reference pushes its transform, draws what its block holds
    // and pops it. The attribute comes after the last pop, because its position is already given
    // in the space of the reference and must not be transformed again.
    EXPECT_EQ(names, (std::vector<std::string>{"pushModelTransform", "draw", "pushModelTransform", "draw", "polyline",
                                               "popModelTransform", "popModelTransform", "draw", "text"}));
    EXPECT_EQ(calls[4].traits.color, 0);  // by block: the display resolves it
    // The attribute keeps its own by-layer colour and does not take the 5 of the reference that
    // owns it.
    EXPECT_EQ(calls[8].traits.color, 256);
    EXPECT_EQ(calls[8].text, "42");

    auto* opened = open<DrDbBlockReference>(id, DrDb::kForRead);
    std::unique_ptr<DrDbObjectIterator> it(opened->attributeIterator());
    // An ASSERT, as the next line takes an id from the iterator.
    ASSERT_FALSE(it->done());
    auto* joined = open<DrDbAttribute>(it->objectId(), DrDb::kForRead);
    EXPECT_EQ(joined->ownerId(), id);
    joined->close();
    it->step();
    EXPECT_TRUE(it->done());
    opened->close();
}

TEST_F(Entities, ABlockThatHoldsAReferenceToItselfIsDrawnOnce)
{
    append(new DrDbLine({0, 0, 0}, {1, 1, 0}), "Loop");
    // The block now holds a reference to itself. Drawing without a check for repetition would go
    // on until the stack ran out.
    append(new DrDbBlockReference({2, 0, 0}, blockId("Loop")), "Loop");
    const DrDbObjectId id = append(new DrDbBlockReference({0, 0, 0}, blockId("Loop")));
    const std::vector<GiCall> calls = drawn(id);
    int lines = 0, draws = 0;
    for (const GiCall& call : calls) {
        // A comparison adds 1 when true and 0 when false.
        lines += call.call == "polyline";
        draws += call.call == "draw";
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(draws, 2);  // the line, and the inner reference that stops at the repetition
}

// ---- bad input ------------------------------------------------------------------------

TEST_F(Entities, WhatNoSuchEntityCanBeIsRefusedAndChangesNothing)
{
    // Comparisons with NaN are false, so a check written as radius <= 0 would let it through; the
    // setters are therefore tried with it separately.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DrDbCircle circle({0, 0, 0}, {0, 0, 1}, 2);
    EXPECT_EQ(circle.setRadius(0), Drft::eInvalidInput);
    EXPECT_EQ(circle.setRadius(nan), Drft::eInvalidInput);
    EXPECT_EQ(circle.setNormal({0, 0, 0}), Drft::eInvalidInput);
    EXPECT_EQ(circle.radius(), 2);
    DrDbArc arc;
    EXPECT_EQ(arc.setRadius(-1), Drft::eInvalidInput);
    EXPECT_EQ(arc.radius(), 1);
    DrDbLine line({0, 0, 0}, {0, 0, 0});  // no length: kept, drawn as a dot
    EXPECT_EQ(line.setEndPoint({nan, 0, 0}), Drft::eInvalidInput);
    DrDbEllipse ellipse;
    // Three ways to have no ellipse: a ratio of 0, a major axis along the normal and so out of the
    // plane, and a major axis of no length.
    EXPECT_EQ(ellipse.set({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0), Drft::eInvalidInput);
    EXPECT_EQ(ellipse.set({0, 0, 0}, {0, 0, 1}, {0, 0, 1}, 0.5), Drft::eInvalidInput);
    EXPECT_EQ(ellipse.set({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0.5), Drft::eInvalidInput);
    EXPECT_TRUE(ellipse.isNull());
    DrDbSpline spline;
    // Degree 3 needs at least four control points and has two. The number of knots, 2 + 3 + 1 = 6,
    // does fit, so it is the points that are refused.
    EXPECT_EQ(spline.setNurbsData(3, false, false, false, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0, 0, 1, 1}, {}),
              Drft::eInvalidInput);
    // The number of knots is right, but they go down from 1 to 0, and knots may not decrease.
    EXPECT_EQ(spline.setNurbsData(1, false, false, false, {{0, 0, 0}, {1, 0, 0}}, {0, 1, 0, 1}, {}),
              Drft::eInvalidInput);
    // A rational spline with a weight of 0 for its second point.
    EXPECT_EQ(spline.setNurbsData(1, true, false, false, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 1, 1}, {1, 0}),
              Drft::eInvalidInput);
    // Both fit points are the same, so there is no direction to lead a curve along.
    EXPECT_EQ(spline.setFitData({{0, 0, 0}, {0, 0, 0}}, 3, 0, {}, {}), Drft::eInvalidInput);
    EXPECT_TRUE(spline.isNull());
    DrDbPolyline pline;
    DrGePoint2d point;
    EXPECT_EQ(pline.getPointAt(0, point), Drft::eInvalidInput);
    // On an empty polyline 0 is the one index to insert at; 1 would leave a gap.
    EXPECT_EQ(pline.addVertexAt(1, {0, 0}), Drft::eInvalidInput);
    EXPECT_EQ(pline.addVertexAt(0, {0, 0}, 0, -2, 0), Drft::eInvalidInput);
    EXPECT_EQ(pline.numVerts(), 0u);
    DrDbText text;
    EXPECT_EQ(text.setHeight(0), Drft::eInvalidInput);
    EXPECT_EQ(text.setTextString(nullptr), Drft::eInvalidInput);
    DrDbMline mline;
    EXPECT_EQ(mline.appendSeg({1, 1, 0}), Drft::eOk);
    // A repeat of the last point gives a segment without direction, from which no offset lines
    // could be worked out.
    EXPECT_EQ(mline.appendSeg({1, 1, 0}), Drft::eInvalidInput);
    EXPECT_EQ(mline.numVertices(), 1);

    // Without a draw nothing is drawn; outside any drawing an entity (vertices and all)
    // draws and lists as in one.
    hosttest::captureCommandLine(true);
    for (const DrawCase& c : drawCases()) {
        SCOPED_TRACE(c.what);
        // These entities stay out of the drawing, so the unique_ptr deletes them, whereas append
        // would hand them over.
        std::unique_ptr<DrDbEntity> entity(c.make(db.get()));
        EXPECT_TRUE(entity->worldDraw(nullptr));
        hosttest::RecordingDraw draw(db.get());
        draw.draw(entity.get());
        std::vector<std::string> names;
        // Unlike primitives, this keeps "draw" calls, so a class that passed its parts on to
        // nested draws would show extra names.
        for (const GiCall& call : draw.calls())
            if (call.call != "pushModelTransform" && call.call != "popModelTransform")
                names.push_back(call.call);
        EXPECT_EQ(names, c.calls);
        hosttest::clearCommandLine();
        entity->list();
        // No append has run to supply layer "0", and a null layer is listed as a question mark.
        EXPECT_NE(hosttest::commandLineText().find("Layer: ?"), std::string::npos);
    }
    hosttest::captureCommandLine(false);
    auto* single = new DrDbPolyline;
    // One vertex makes no segment, and neither do the single 2-D vertex and the empty 3-D polyline
    // below.
    single->addVertexAt(0, {0, 0});
    EXPECT_TRUE(primitives(append(single)).empty());
    auto* lonely = new DrDb2dPolyline;
    lonely->appendVertex(new DrDb2dVertex({0, 0, 0}));
    EXPECT_TRUE(primitives(append(lonely)).empty());
    EXPECT_TRUE(primitives(append(new DrDb3dPolyline)).empty());
}

TEST_F(Entities, OpensThatFailWhileDrawingLeaveTheirPieceOutAndNothingOpen)
{
    auto* polyline = new DrDb3dPolyline;
    for (int i = 0; i < 3; ++i)
        polyline->appendVertex(new DrDb3dPolylineVertex({double(i), 0, 0}));
    const DrDbObjectId id = append(polyline);
    hosttest::RecordingDraw draw(db.get());
    // Opened before the fault is armed, so that this open does not use up one of those counted.
    auto* opened = open<DrDbEntity>(id, DrDb::kForRead);
    // One open succeeds and the next fails: the first vertex is read, the second is lost and the
    // third is read again.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eWasErased, 1, 1);
    draw.draw(opened);
    opened->close();
    ASSERT_EQ(draw.callsNamed("polyline").size(), 1u);
    const std::vector<DrGePoint3d> points = draw.callsNamed("polyline")[0].points;
    ASSERT_EQ(points.size(), 2u);
    // The line now runs straight from the first vertex to the third; the fault does not end the
    // drawing or split it in two.
    expectPoint(points[1], 2, 0);
    dbtest::expectNothingOpen();
    // Opening a vertex answers the fault.
    opened = open<DrDbEntity>(id, DrDb::kForRead);
    std::unique_ptr<DrDbObjectIterator> it(static_cast<DrDb3dPolyline*>(opened)->vertexIterator());
    DrDb3dPolylineVertex* vertex = nullptr;
    // With no count of opens to let pass, the very next one fails, which is the vertex's.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eWasErased);
    EXPECT_EQ(static_cast<DrDb3dPolyline*>(opened)->openVertex(vertex, it->objectId(), DrDb::kForRead),
              Drft::eWasErased);
    // The pointer must be null after a failure, so a caller that tests it instead of the status
    // does not use a vertex that is not open.
    EXPECT_EQ(vertex, nullptr);
    opened->close();
    dbtest::expectNothingOpen();

    // A block whose first entity cannot be opened draws the rest.
    append(new DrDbCircle({0, 0, 0}, {0, 0, 1}, 1), "Faulty");
    // The order of appending is the order of drawing: the circle is the entity lost, the line the
    // one that must still appear.
    append(new DrDbLine({0, 0, 0}, {1, 0, 0}), "Faulty");
    const DrDbObjectId reference = append(new DrDbBlockReference({0, 0, 0}, blockId("Faulty")));
    hosttest::RecordingDraw second(db.get());
    auto* entity = open<DrDbEntity>(reference, DrDb::kForRead);
    // The block record opens first, then its first entity fails.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eWasErased, 1, 2);
    // Two opens succeed before the fault strikes, and the reference itself, opened earlier, is not
    // among them.
    second.draw(entity);
    entity->close();
    EXPECT_TRUE(second.callsNamed("circle").empty());
    EXPECT_EQ(second.callsNamed("polyline").size(), 1u);
    // The block record and the line opened during the drawing must have been closed as well, even
    // though an open between them failed.
    dbtest::expectNothingOpen();
}

}  // namespace
