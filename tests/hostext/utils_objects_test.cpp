// The utilities singleton on drawing objects: its standard grey colour map, layer states,
// block and space checks, persistent reactors, the embedded image's id, and arcs and
// segments between the pixel plane and the model.
#include "hostext/framework/utils/vexi_utils.h"

#include "enabler/custom/colormap.h"
#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/symbol_tables.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"
#include "tests/support/drawing_tables.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture for the tests on drawing objects: each one gets its own drawing, the ids of that
// drawing's model and paper space blocks, and a live utilities singleton that TearDown destroys
// again. Tests build entities with line() and pass their ids to utils, which has to open the
// objects itself. That is why objects opened by hand are closed first, unless a failed open is the
// case under test.
class ObjectUtils : public testing::Test {
protected:
    void SetUp() override
    {
        VexiUtils::create();
        model = testdrawing::block(*drawing.db, "*Model_Space");
        paper = testdrawing::block(*drawing.db, "*Paper_Space");
    }
    void TearDown() override { VexiUtils::destroy(); }

    // Appends a unit line to the drawing and returns its id. A null layer leaves the line on the
    // layer that the database defaults give it. The checks here are EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value.
    DrDbObjectId line(DrDbObjectId layer = DrDbObjectId())
    {
        auto* made = new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0));
        made->setDatabaseDefaults(drawing.db.get());
        if (!layer.isNull()) {
            EXPECT_EQ(made->setLayer(layer), Drft::eOk);
        }
        return drawing.append(made);
    }
    // A failed open is reported but does not stop the test, so the result can still be null. The
    // caller must close the object, since one left open for write blocks later opens, which
    // LayerStates uses on purpose.
    DrDbObject* openForWrite(DrDbObjectId id)
    {
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForWrite), Drft::eOk);
        return object;
    }

    // Declared before utils so that the drawing exists when the singleton is first created.
    // TearDown runs before members are destroyed, so the singleton also goes before the drawing
    // does.
    hostexttest::TestDrawing drawing;
    // A reference member must be bound during construction, which is earlier than SetUp, so the
    // lambda creates the singleton here. The create in SetUp is then a second call, and it has to
    // keep this instance or the reference would dangle.
    VexiUtils& utils = *[] {
        VexiUtils::create();
        return VexiUtils::instance();
    }();
    DrDbObjectId model;
    DrDbObjectId paper;
};

// Kept apart from ObjectUtils, whose member initialiser already creates the singleton: the test
// below has to see the state before the first create.
class UtilsColormap : public hostexttest::HostExtTest {};

TEST_F(UtilsColormap, StandardGreyMapLivesWithTheInstance)
{
    // Holds only if no earlier test in the process left the singleton alive.
    ASSERT_EQ(VexiDbColormap::standardColormap(), nullptr);
    VexiUtils::create();
    const VexiDbColormap* standard = VexiDbColormap::standardColormap();
    ASSERT_NE(standard, nullptr);
    // The first check ties the name to its catalogue entry, the second pins the text itself, so a
    // changed catalogue is noticed too.
    EXPECT_EQ(std::string(standard->name()), hostexttest::catalogueText(14105));
    EXPECT_EQ(std::string(standard->name()), "Standard gray");
    EXPECT_EQ(standard->distribution(), 0);
    EXPECT_EQ(standard->interpretation(), 0);
    EXPECT_EQ(standard->postProcess(), 0);
    EXPECT_EQ(standard->verticalExaggeration(), 1);
    Pixa::RgbColor colors[VexiDbColormap::kMaxColors];
    // An ASSERT, because the loop below reads 256 entries and they are filled only if the call
    // says so.
    ASSERT_EQ(standard->getColors(colors), 256);
    // Entry i is the opaque grey of level i, so entry 128 is (128, 128, 128, 255). ASSERT stops at
    // the first wrong entry instead of reporting up to 256 of them.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(colors[i], Pixa::RgbColor(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255)) << i;

    VexiUtils::create();
    EXPECT_EQ(VexiDbColormap::standardColormap(), standard) << "a second create keeps the map";
    // One destroy ends the instance although create ran twice: the calls are not counted.
    VexiUtils::destroy();
    EXPECT_EQ(VexiDbColormap::standardColormap(), nullptr);
}

TEST_F(ObjectUtils, LayerStates)
{
    const DrDbObjectId plain = testdrawing::layer(*drawing.db, "PLAIN", 1);
    const DrDbObjectId off = testdrawing::layer(*drawing.db, "OFF", 2, true);
    // The two flags after the colour are off and frozen, in that order, as the table of cases
    // below expects them.
    const DrDbObjectId frozen = testdrawing::layer(*drawing.db, "FROZEN", 3, false, true);
    const DrDbObjectId onPlain = line(plain);
    const DrDbObjectId onOff = line(off);
    const DrDbObjectId onFrozen = line(frozen);

    EXPECT_EQ(utils.lockLayer("FROZEN", true), Drft::eOk) << "by name in the working drawing";
    // Locked and unlocked again, so the table's locked = false for this layer shows that unlocking
    // by id took effect.
    EXPECT_EQ(utils.lockLayer(off, true), Drft::eOk);
    EXPECT_EQ(utils.lockLayer(off, false), Drft::eOk);

    const struct {
        DrDbObjectId layer, entity;
        bool locked, frozen, off;
    } cases[] = {
        {plain, onPlain, false, false, false},
        {off, onOff, false, false, true},
        {frozen, onFrozen, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer.serial());
        EXPECT_EQ(utils.isLayerLocked(c.layer), c.locked);
        EXPECT_EQ(utils.isLayerFrozen(c.layer), c.frozen);
        EXPECT_EQ(utils.isLayerOff(c.layer), c.off);
        DrDbObjectId layer;
        EXPECT_EQ(utils.isOnLockedLayer(c.entity, layer), c.locked);
        EXPECT_EQ(layer, c.layer);
        // Cleared between calls so that each query has to write the layer id itself and cannot
        // pass on the previous answer.
        layer = DrDbObjectId();
        EXPECT_EQ(utils.isOnFrozenLayer(c.entity, layer), c.frozen);
        EXPECT_EQ(layer, c.layer);
        layer = DrDbObjectId();
        EXPECT_EQ(utils.isOnOffLayer(c.entity, layer), c.off);
        EXPECT_EQ(layer, c.layer);

        // The same questions through the overloads that take an open entity, which must give the
        // answers of the id overloads.
        DrDbEntity* entity = utils.openDrDbEntity(c.entity, DrDb::kForRead, false);
        ASSERT_NE(entity, nullptr);
        layer = DrDbObjectId();
        EXPECT_EQ(utils.isOnLockedLayer(entity, layer), c.locked);
        EXPECT_EQ(layer, c.layer);
        EXPECT_EQ(utils.isOnFrozenLayer(entity, layer), c.frozen);
        EXPECT_EQ(utils.isOnOffLayer(entity, layer), c.off);
        entity->close();
    }

    // A layer that cannot be checked counts as locked, frozen and off; an entity that does
    // not open is on no layer.
    for (const DrDbObjectId& bad : {DrDbObjectId(), onPlain}) {
        // The two bad ids fail differently: the null id opens nothing, while onPlain opens but is
        // a line and not a layer.
        EXPECT_TRUE(utils.isLayerLocked(bad));
        EXPECT_TRUE(utils.isLayerFrozen(bad));
        EXPECT_TRUE(utils.isLayerOff(bad));
    }
    DrDbObjectId layer;
    EXPECT_FALSE(utils.isOnLockedLayer(DrDbObjectId(), layer));
    EXPECT_FALSE(utils.isOnFrozenLayer(plain, layer)) << "a layer is no entity";
    // The cast selects the entity pointer overload.
    EXPECT_FALSE(utils.isOnOffLayer(static_cast<const DrDbEntity*>(nullptr), layer));
    EXPECT_NE(utils.lockLayer(DrDbObjectId(), true), Drft::eOk);
    // The id is valid and opens, so the error names the wrong type and not a failed open.
    EXPECT_EQ(utils.lockLayer(onPlain, true), Drft::eWrongObjectType);
    EXPECT_NE(utils.lockLayer("NO SUCH LAYER", true), Drft::eOk);

    DrDbObject* busy = openForWrite(plain);
    EXPECT_NE(utils.lockLayer(plain, true), Drft::eOk) << "open for write elsewhere";
    // Closed before the next check, because a layer that cannot be checked counts as locked and
    // would hide whether the refused call changed anything.
    busy->close();
    EXPECT_FALSE(utils.isLayerLocked(plain));
}

TEST_F(ObjectUtils, BlocksAndSpaces)
{
    EXPECT_TRUE(utils.isBlockModelSpace(model, drawing.db.get()));
    EXPECT_TRUE(utils.isBlockModelSpace(model, nullptr)) << "the working drawing";
    EXPECT_FALSE(utils.isBlockModelSpace(paper, nullptr));
    EXPECT_TRUE(utils.isBlockPaperSpace(paper, nullptr));
    EXPECT_FALSE(utils.isBlockPaperSpace(model, nullptr));
    const DrDbObjectId detail = testdrawing::block(*drawing.db, "DETAIL");
    // A null database stands for the working drawing in this check as well.
    EXPECT_TRUE(utils.isBlockAndIdMatch("DETAIL", detail, nullptr));
    // An unknown name has no block id, and that must not count as a match with the null id passed
    // in.
    EXPECT_FALSE(utils.isBlockAndIdMatch("NO SUCH BLOCK", DrDbObjectId(), nullptr));
    EXPECT_FALSE(utils.isBlockAndIdMatch(nullptr, detail, nullptr));

    // Unlike the block checks, isPaperSpace asks about the drawing's current space, so the test
    // switches it and expects the answer to follow.
    ASSERT_EQ(drawing.db->setCurrentSpaceId(model), Drft::eOk);
    EXPECT_FALSE(utils.isPaperSpace(nullptr));
    ASSERT_EQ(drawing.db->setCurrentSpaceId(paper), Drft::eOk);
    EXPECT_TRUE(utils.isPaperSpace(drawing.db.get()));

    DrDbDatabase other;
    EXPECT_FALSE(utils.isBlockModelSpace(model, &other)) << "another drawing's block";

    // Done last, since the null database arguments above rely on a working drawing. The drawing's
    // current space is still paper here, so the false from isPaperSpace comes from the missing
    // working drawing.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_FALSE(utils.isBlockModelSpace(model, nullptr)) << "no working drawing";
    EXPECT_FALSE(utils.isPaperSpace(nullptr));
}

TEST_F(ObjectUtils, PersistentReactorOwnedByTheObject)
{
    const DrDbObjectId owner = line();
    auto* reactor = new DrDbXrecord;
    ASSERT_EQ(utils.addPersistentReactor(owner, reactor, nullptr), Drft::eOk);
    const DrDbObjectId added = reactor->objectId();
    // On success the reactor comes back still open, now with an id, and the caller has to close it
    // before it can be opened again by that id.
    reactor->close();
    ASSERT_FALSE(added.isNull());
    DrDbObject* opened = utils.openDrDbObject(added, DrDb::kForRead, false);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->ownerId(), owner);
    opened->close();
    DrDbObject* ownerOpen = openForWrite(owner);
    // Removal doubles as the check that the reactor was attached: ownership alone would not show
    // that the owner lists it.
    EXPECT_EQ(ownerOpen->removePersistentReactor(added), Drft::eOk) << "it is one of the owner's reactors";
    ownerOpen->close();

    // On failure the reactor stays with the caller. The same object therefore serves both failing
    // calls and is deleted here, which is allowed because it never entered the drawing.
    auto* orphan = new DrDbXrecord;
    EXPECT_EQ(utils.addPersistentReactor(DrDbObjectId(), orphan, nullptr), Drft::eNullObjectPointer);
    EXPECT_TRUE(orphan->objectId().isNull()) << "not added to the drawing";
    // An owner already open for write cannot be opened by the utilities, and this gives the same
    // error as a null owner.
    DrDbObject* busy = openForWrite(owner);
    EXPECT_EQ(utils.addPersistentReactor(owner, orphan, nullptr), Drft::eNullObjectPointer);
    busy->close();
    EXPECT_TRUE(orphan->objectId().isNull());
    delete orphan;
    EXPECT_EQ(utils.addPersistentReactor(owner, nullptr, nullptr), Drft::eNullObjectPointer);
}

TEST_F(ObjectUtils, EmbeddedImageId)
{
    const DrDbObjectId plain = line();
    const DrDbObjectId withEmpty = line();
    const DrDbObjectId withImage = line();
    const DrDbObjectId image = drawing.add(new DrDbRasterImageDef);
    // Both lines get an extension dictionary but only withImage gets the entry, so withEmpty
    // covers a dictionary that lacks the key.
    for (const DrDbObjectId& id : {withEmpty, withImage}) {
        DrDbObject* object = openForWrite(id);
        ASSERT_EQ(object->createExtensionDictionary(), Drft::eOk);
        const DrDbObjectId extension = object->extensionDictionary();
        object->close();
        if (id != withImage)
            continue;
        auto* dictionary = static_cast<DrDbDictionary*>(openForWrite(extension));
        DrDbObjectId entry;
        auto* record = new DrDbXrecord;
        ASSERT_EQ(dictionary->setAt("VEXI_EMBED_IMAGE", record, entry), Drft::eOk);
        // Record and dictionary are closed before the query, which has to open the dictionary
        // itself.
        record->close();
        dictionary->close();
        // The entry's id is what the answer gives, whatever the entry holds.
        DrDbObjectId out = image;
        // The out argument starts as a different, non-null id, so the comparison with entry proves
        // that it was overwritten.
        EXPECT_TRUE(utils.getEmbeddedId(withImage, out));
        EXPECT_EQ(out, entry);
    }
    // Three ways to have no embedded image: no extension dictionary, a dictionary without the
    // entry, and no object at all.
    for (const DrDbObjectId& id : {plain, withEmpty, DrDbObjectId()}) {
        DrDbObjectId out = image;
        EXPECT_FALSE(utils.getEmbeddedId(id, out));
        EXPECT_EQ(out, image) << "untouched";
    }
}

TEST_F(ObjectUtils, ArcsAndSegmentsBetweenPixelPlaneAndModel)
{
    // Pixels of 2 model units, the image turned a quarter and placed at (100, 50).
    DrGeMatrix3d m;
    // The axes send pixel (x, y) to (100 - 2y, 50 + 2x, 0). The centre (3, 4) below thus lands on
    // (92, 56), and radius 5 becomes 10.
    m.setCoordSystem(DrGePoint3d(100, 50, 0), DrGeVector3d(0, 2, 0), DrGeVector3d(-2, 0, 0), DrGeVector3d(0, 0, 2));
    DrGeMatrix3d back = m;
    back.invert();

    const DrGeCircArc2d circle(DrGePoint2d(3, 4), 5);
    EXPECT_TRUE(utils.isCircle(circle));
    DrGeCircArc3d modelCircle;
    EXPECT_EQ(utils.convertDrGe2dToDrGe3d(circle, m, modelCircle), 0);
    EXPECT_TRUE(modelCircle.center().isEqualTo(DrGePoint3d(92, 56, 0)));
    EXPECT_NEAR(modelCircle.radius(), 10, 1e-9);
    // The matrix turns and scales but does not mirror, so the normal keeps pointing along +z.
    EXPECT_TRUE(modelCircle.normal().isEqualTo(DrGeVector3d(0, 0, 1)));
    EXPECT_TRUE(utils.isCircle(modelCircle));
    DrGeCircArc2d again;
    EXPECT_EQ(utils.convertDrGe3dToDrGe2d(modelCircle, back, again), 0);
    EXPECT_TRUE(again.center().isEqualTo(circle.center()));
    EXPECT_NEAR(again.radius(), 5, 1e-9);

    // The quarter arc from (10, 0) to (0, 10) about the origin: its middle is on the
    // chord's perpendicular bisector.
    const DrGeCircArc2d arc(DrGePoint2d(0, 0), 10, 0, M_PI / 2);
    EXPECT_FALSE(utils.isCircle(arc));
    DrGeCircArc3d modelArc;
    EXPECT_EQ(utils.convertDrGe2dToDrGe3d(arc, m, modelArc), 0);
    EXPECT_FALSE(utils.isCircle(modelArc));
    // By the same mapping (10, 0) goes to (100, 70) and (0, 10) to (80, 50), while the radius
    // doubles to 20.
    EXPECT_TRUE(modelArc.startPoint().isEqualTo(DrGePoint3d(100, 70, 0)));
    EXPECT_TRUE(modelArc.endPoint().isEqualTo(DrGePoint3d(80, 50, 0)));
    EXPECT_TRUE(modelArc.center().isEqualTo(DrGePoint3d(100, 50, 0)));
    EXPECT_NEAR(modelArc.radius(), 20, 1e-9);
    // Half the arc's angle is 45 degrees, where the model radius 20 gives offsets of 20 / sqrt(2)
    // = 10 * sqrt(2), about 14.14. The point tells the quarter arc from the three-quarter arc that
    // shares its ends, centre and radius.
    const double half = 10 * std::sqrt(2.0);
    EXPECT_TRUE(modelArc.isOn(DrGePoint3d(100 - half, 50 + half, 0)));
    DrGeCircArc2d flat;
    EXPECT_EQ(utils.convertDrGe3dToDrGe2d(modelArc, back, flat), 0);
    EXPECT_TRUE(flat.startPoint().isEqualTo(arc.startPoint()));
    EXPECT_TRUE(flat.endPoint().isEqualTo(arc.endPoint()));
    EXPECT_TRUE(flat.center().isEqualTo(arc.center()));
    EXPECT_NEAR(flat.radius(), 10, 1e-9);

    DrGeLineSeg3d segment;
    EXPECT_EQ(utils.convertDrGe2dToDrGe3d(DrGeLineSeg2d(DrGePoint2d(0, 0), DrGePoint2d(1, 2)), m, segment), 0);
    EXPECT_TRUE(segment.startPoint().isEqualTo(DrGePoint3d(100, 50, 0)));
    // Pixel (1, 2) maps to (100 - 4, 50 + 2).
    EXPECT_TRUE(segment.endPoint().isEqualTo(DrGePoint3d(96, 52, 0)));
    DrGeLineSeg2d flatSegment;
    EXPECT_EQ(utils.convertDrGe3dToDrGe2d(segment, back, flatSegment), 0);
    EXPECT_TRUE(flatSegment.startPoint().isEqualTo(DrGePoint2d(0, 0)));
    EXPECT_TRUE(flatSegment.endPoint().isEqualTo(DrGePoint2d(1, 2)));
}

TEST_F(ObjectUtils, ImageTransformsAndBoundary)
{
    // A 20 x 10 pixel file shown 10 x 5 units large at (4, 2), turned a quarter.
    PixaTest::TemporaryFolder folder;
    const std::string file = folder.file("gray.tif");
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 20x10 gradient:white-black -depth 8 '" + file + "'"));
    auto* def = new DrDbRasterImageDef;
    ASSERT_EQ(def->setSourceFileName(file.c_str()), Drft::eOk);
    ASSERT_EQ(def->load(), Drft::eOk);
    // The definition enters the drawing first, because the image refers to it by id.
    const DrDbObjectId definition = drawing.add(def);
    auto* made = new DrDbRasterImage;
    ASSERT_EQ(made->setImageDefId(definition), Drft::eOk);
    // The two vectors are the full sides of the image, so it covers x from -1 to 4 and y from 2 to
    // 12, and a pixel is 0.5 units wide.
    ASSERT_EQ(made->setOrientation(DrGePoint3d(4, 2, 0), DrGeVector3d(0, 10, 0), DrGeVector3d(-5, 0, 0)), 1);
    ASSERT_EQ(made->setColorIndex(5), Drft::eOk);
    const DrDbObjectId image = drawing.append(made);
    const DrDbObjectId notImage = line();

    DrDbObjectId found;
    EXPECT_EQ(utils.getRasterImageDefId(image, found), 0);
    EXPECT_EQ(found, definition);
    found = DrDbObjectId();
    EXPECT_NE(utils.getRasterImageDefId(notImage, found), 0);
    EXPECT_NE(utils.getRasterImageDefId(DrDbObjectId(), found), 0);
    // Neither failing call may write to the out id.
    EXPECT_TRUE(found.isNull());

    int colour = 0;
    EXPECT_EQ(utils.getFgColor(image, colour), 0);
    // Compared as unsigned because the top bit is set, which makes the int negative.
    EXPECT_EQ(std::uint32_t(colour), 0xC20000FFu) << "index 5 is blue";
    colour = 0;
    EXPECT_NE(utils.getFgColor(notImage, colour), 0);
    EXPECT_EQ(colour, 0);

    DrGeMatrix3d m;
    ASSERT_EQ(utils.getPixelToModel(image, m), 0);
    // m is used again below, so this failing call must leave the matrix as it was.
    EXPECT_NE(utils.getPixelToModel(notImage, m), 0);
    DrArray<DrGePoint2d> pixels;
    pixels.append(DrGePoint2d(0, 0));
    pixels.append(DrGePoint2d(20, 10));
    DrArray<DrGePoint3d> model;
    // These array conversions return 1 when they converted something and 0 for empty input,
    // whereas the calls above return 0 on success.
    ASSERT_EQ(utils.convertToModel(pixels, m, model), 1);
    // imageToModel works from the image id, so it checks the matrix from getPixelToModel by a
    // second route.
    const DrArray<DrGePoint3d> expected = utils.imageToModel(image, pixels);
    ASSERT_EQ(model.length(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(model[i].isEqualTo(expected[i])) << i;
    DrArray<DrGePoint2d> back;
    ASSERT_EQ(utils.convertToPixel(model, m.inverse(), back), 1);
    ASSERT_EQ(back.length(), 2);
    EXPECT_TRUE(back[1].isEqualTo(DrGePoint2d(20, 10)));
    EXPECT_EQ(utils.convertToPixel(DrArray<DrGePoint3d>(), m, back), 0);
    EXPECT_EQ(utils.convertToModel(DrArray<DrGePoint2d>(), m, model), 0);
    // The two points from before are still there: empty input neither adds to the output nor
    // clears it.
    EXPECT_EQ(back.length(), 2) << "nothing appended";

    // A model vector along the image's first side is one pixel row's width in pixels.
    const DrGeVector3d along = utils.modelToImage(image, DrGeVector3d(0, 10, 0));
    // The side of 10 units at 0.5 units per pixel is 20 pixels. Only the length is checked, so the
    // sign is left open.
    EXPECT_NEAR(std::fabs(along.x), 20, 1e-9);
    EXPECT_NEAR(along.y, 0, 1e-9);
    // With no image to convert by, the answer is the zero vector.
    EXPECT_TRUE(utils.modelToImage(notImage, DrGeVector3d(1, 1, 0)).isEqualTo(DrGeVector3d(0, 0, 0)));

    // The point lies inside the x range -1 to 4 and the y range 2 to 12. The next one, at x = 5,
    // is past the right edge at 4.
    EXPECT_TRUE(utils.pointInImage(DrGePoint3d(2, 7, 0), image));
    EXPECT_FALSE(utils.pointInImage(DrGePoint3d(5, 7, 0), image)) << "right of the image";
    EXPECT_FALSE(utils.pointInImage(DrGePoint3d(2, 7, 0), notImage));
    EXPECT_FALSE(utils.pointInImage(DrGePoint3d(2, 7, 0), DrDbObjectId()));
}

}  // namespace
