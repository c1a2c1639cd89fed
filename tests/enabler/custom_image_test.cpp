// The enabler's own image entity: its class, where its implementation stands in the chain,
// the image data that implementation keeps and files, and the frame geometry built on it,
// checked against the host's own implementation wherever the two must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "enabler/custom/raster_image.h"
#include "enabler/entity/raster_image_imp.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/hooks.h"
#include "host/drpxsobj/pxs_utils.h"
#include "tests/enabler/drawing_class_check.h"
#include "tests/hostraster/raster_fixture.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using rastertest::RasterTest;
using rastertest::Violation;

// The size string serves twice: it names the file and gives its pixel size, which reloadAs reads
// back out of the name. ImageMagick's convert draws each TIFF, and the first command that fails
// ends the setup with false, so no later size is tried.
PixaTest::SharedFixture g_images("enabler-custom-image", [](const std::string& folder) {
    for (const char* size : {"100x50", "64x32", "256x128"})
        if (!PixaTest::runCommand(std::string("/usr/bin/convert -size ") + size + " xc:teal -type TrueColor -depth 8 '" +
                                  folder + "/" + size + ".tif'"))
            return false;
    return true;
});

// Carries the host's abort text out as an exception, so that a test can catch it and read the
// message.
struct Aborted : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// An abort handler that leaves by throwing: the stack unwinds out of the call that aborted, and
// the test process goes on.
[[noreturn]] void throwingAbort(const char* text) { throw Aborted(text); }

// What a record of the custom entity holds after the host entity's common data, in the
// order stored drawings keep it.
struct Record {
    // The defaults from here down describe a new image: brightness and contrast 50, fade 0, colour
    // map -1, no definition. A test therefore sets just the fields it is about. Positional
    // initializers depend on the order of the declarations.
    std::int32_t version = 0;
    DrGePoint3d origin;
    // Both vectors are kept per pixel, not for the whole image. An orientation with u = (200, 0,
    // 0) on an image 100 pixels wide is stored as (2, 0, 0).
    DrGeVector3d u{1, 0, 0}, v{0, 1, 0};
    DrGeVector2d size;
    DrDbObjectId definition;
    // The bits 1, 2 and 4 together, the three display options a new image has on. Turning
    // kTransparent on as well makes the stored value 15.
    std::int16_t options = 7;
    bool clipped = false;
    std::int8_t brightness = 50, contrast = 50, fade = 0;
    DrDbObjectId reactor;
    // In these tests 1 goes with a rectangle and 2 with a polygon.
    std::int32_t clipType = 1;
    std::vector<DrGePoint2d> clip;
    std::int32_t colormap = -1;
};

// Writes by hand the record the entity would write, so a test can file values the entity itself
// would not produce, such as a newer version. The calls must keep the order and the value types of
// readRecord, since each read takes up where the last one stopped.
void writeRecord(DrDbDwgFiler& filer, const Record& r)
{
    // A blank entity lends its common data. The qualified call files the DrDbEntity part alone,
    // with nothing from a derived class.
    DrDbEntity common;
    common.DrDbEntity::dwgOutFields(&filer);
    filer.writeInt32(r.version);
    filer.writePoint3d(r.origin);
    filer.writeVector3d(r.u);
    filer.writeVector3d(r.v);
    filer.writeVector2d(r.size);
    filer.writeHardPointerId(r.definition);
    filer.writeInt16(r.options);
    filer.writeBool(r.clipped);
    filer.writeInt8(r.brightness);
    filer.writeInt8(r.contrast);
    filer.writeInt8(r.fade);
    // The reactor goes out as a hard ownership id while the definition above is a hard pointer:
    // the image owns the one and merely refers to the other.
    filer.writeHardOwnershipId(r.reactor);
    ClipBndy clip;
    DrArray<DrGePoint2d> points;
    for (const DrGePoint2d& p : r.clip)
        points.append(p);
    // With no clip points the boundary is filed as constructed, and clipType is then left out of
    // the record.
    if (!r.clip.empty()) {
        clip.setBoundary(points);
        clip.setType(r.clipType);
    }
    clip.dwgOutFields(&filer);
    filer.writeInt32(r.colormap);
}

// The mirror of writeRecord, used to look at what the entity filed without going through the
// entity's own reader. The checks are EXPECT and not ASSERT because gtest's ASSERT macros need a
// function returning void.
Record readRecord(DrDbDwgFiler& filer)
{
    Record r;
    DrDbEntity common;
    EXPECT_EQ(common.DrDbEntity::dwgInFields(&filer), Drft::eOk);
    EXPECT_EQ(filer.readInt32(&r.version), Drft::eOk);
    filer.readPoint3d(&r.origin);
    filer.readVector3d(&r.u);
    filer.readVector3d(&r.v);
    filer.readVector2d(&r.size);
    filer.readHardPointerId(&r.definition);
    filer.readInt16(&r.options);
    filer.readBool(&r.clipped);
    filer.readInt8(&r.brightness);
    filer.readInt8(&r.contrast);
    filer.readInt8(&r.fade);
    filer.readHardOwnershipId(&r.reactor);
    ClipBndy clip;
    EXPECT_EQ(clip.dwgInFields(&filer), Drft::eOk);
    // ClipBndy files its type and points together, so both are taken from it once it has been
    // read.
    r.clipType = clip.type();
    for (const DrGePoint2d& p : clip.points())
        r.clip.push_back(p);
    EXPECT_EQ(filer.readInt32(&r.colormap), Drft::eOk);
    return r;
}

// Gives a closed outline: the first corner is repeated as the fifth point, which a kRect boundary
// needs. rectangle(1, 1, 9, 7) yields (1,1), (9,1), (9,7), (1,7), (1,1).
std::vector<DrGePoint2d> rectangle(double left, double top, double right, double bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
}

DrArray<DrGePoint2d> array(const std::vector<DrGePoint2d>& points)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : points)
        out.append(p);
    return out;
}

// Compares with an absolute tolerance per coordinate, for results that went through a matrix and
// may differ in their last bits. Values that are merely stored and read back are compared with
// EXPECT_EQ instead.
void expectNear(const DrGePoint3d& a, const DrGePoint3d& b, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

// Searches the image's chain from its head by dynamic type, because the custom implementation may
// stand behind another one. Null means the chain has none.
VexiDbImpRasterImage* customOf(const DrDbRasterImage* image)
{
    for (RasterImageImp* imp = image->imageImp(); imp; imp = imp->nextImageImp())
        if (auto* mine = dynamic_cast<VexiDbImpRasterImage*>(imp))
            return mine;
    return nullptr;
}

class CustomImage : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        // Installed before rxInit, so that a class mismatch during registration throws instead of
        // reaching the previous handler.
        previousAbort = drrxSetAbortHandler(throwingAbort);
        VexiDbRasterImage::rxInit();
        worked = addLoaded("100x50");
    }
    void TearDown() override
    {
        // The base fixture is torn down first, while the throwing handler is still in place; the
        // earlier handler comes back last.
        RasterTest::TearDown();
        drrxSetAbortHandler(previousAbort);
    }
    DrDbObjectId addLoaded(const std::string& size)
    {
        // The counter keeps definition names apart, so a test can have two definitions of the same
        // file, as the one comparing definitions of equal size does. The definition is loaded
        // here, and an image given it can take over its pixel size at once.
        const DrDbObjectId id = addDefinition(size + "-" + std::to_string(++definitions), g_images.file(size + ".tif"));
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        definition->close();
        return id;
    }
    // Points the loaded definition at another file of the fixture: it then reports that
    // file's size.
    void reloadAs(DrDbObjectId id, const std::string& size)
    {
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->unload(), Drft::eOk);
        EXPECT_EQ(definition->setSourceFileName(g_images.file(size + ".tif").c_str()), Drft::eOk);
        EXPECT_EQ(definition->load(), Drft::eOk);
        // stod stops at the x, so "64x32" gives 64: the width alone is compared, which is enough
        // to tell the three files apart.
        EXPECT_EQ(definition->size().x, std::stod(size));
        definition->close();
    }
    // An entity of the drawing showing the definition, left open for write.
    template <typename Entity = VexiDbRasterImage>
    Entity* addImage(DrDbObjectId definition, DrDbObjectId* idOut = nullptr)
    {
        auto* image = new Entity;
        DrDbObjectId id;
        // The image joins the drawing before it gets its definition. From here the drawing owns
        // it, and the caller must close it but not delete it.
        EXPECT_EQ(db->addDrDbObject(id, image), Drft::eOk);
        // A null id leaves the image without definition and size. The tests that read a record
        // start from such an image, so whatever it shows afterwards came from the record.
        if (!definition.isNull()) {
            EXPECT_EQ(image->setImageDefId(definition), Drft::eOk);
        }
        if (idOut)
            *idOut = id;
        return image;
    }

    DrRxAbortHandler previousAbort = nullptr;
    int definitions = 0;
    // A loaded 100 x 50 definition, made in SetUp. The numbers worked out in the tests, such as
    // upper right pixel corner (99.5, 49.5), rest on this size.
    DrDbObjectId worked;
};

// ---- class and chain ----

TEST_F(CustomImage, TheClassRegistersOnceAgainAfterUnloadAndRefusesAnotherUnderItsName)
{
    DrRxClass* mine = VexiDbRasterImage::desc();
    ASSERT_NE(mine, nullptr);
    // SetUp has already registered the class, so this second call must find it and leave the same
    // class object in the dictionary.
    VexiDbRasterImage::rxInit();
    EXPECT_EQ(drrxClassDictionary()->at("VexiDbRasterImage"), mine);
    enablertest::expectEnablerClass(mine, "VexiDbRasterImage", "DrDbRasterImage", "VEXIDBRASTERIMAGE");
    // The class's factory hands the new object to the caller, who deletes it below.
    DrRxObject* made = mine->create();
    ASSERT_NE(dynamic_cast<VexiDbRasterImage*>(made), nullptr);
    EXPECT_EQ(static_cast<VexiDbRasterImage*>(made)->isA(), mine);
    delete made;

    // Removing a class from the dictionary takes away the entry without deleting the class, so it
    // can be put back further down.
    ASSERT_EQ(drrxClassDictionary()->remove("VexiDbRasterImage"), mine);
    // A different class object now holds the name. rxInit compares what the dictionary has with
    // its own class and aborts on the difference.
    DrRxClass* other = newDrRxClass("VexiDbRasterImage", "DrDbRasterImage");
    // EXPECT_THROW looks at the exception's type alone. The inner try checks the message first and
    // then throws on, so both are covered.
    EXPECT_THROW(
        try { VexiDbRasterImage::rxInit(); } catch (const Aborted& aborted) {
            EXPECT_STREQ(aborted.what(), "Class mismatch");
            throw;
        },
        Aborted);
    deleteDrRxClass(other);

    // The module's unload deletes the class; the next load registers it anew.
    drrxClassDictionary()->atPut("VexiDbRasterImage", mine);
    // After this call the pointer in mine is dead, and so is the one the entity class keeps.
    // forgetDesc must drop the latter before rxInit runs again, or desc would go on handing out a
    // deleted class.
    deleteDrRxClass(mine);
    VexiDbRasterImage::forgetDesc();
    EXPECT_EQ(drrxClassDictionary()->at("VexiDbRasterImage"), nullptr);
    VexiDbRasterImage::rxInit();
    EXPECT_NE(drrxClassDictionary()->at("VexiDbRasterImage"), nullptr);
    EXPECT_EQ(VexiDbRasterImage::desc(), drrxClassDictionary()->at("VexiDbRasterImage"));
}

// Stands for the extension module's implementation, which its creator puts in front of the
// host's.
class FrontImage : public RasterImageImp {
public:
    using RasterImageImp::RasterImageImp;
    // The name chainIds collects, by which the cases recognise this implementation in the chain.
    const char* rasterImageImpID() const override { return "VEXIIB"; }
};

// Builds the chain front, then host, and returns its head. The front object has to exist before
// the host's so it can be passed as the host's predecessor; the forward link can be set only once
// the host's exists. Both directions are set, as chainIds checks the back links too.
RasterImageImp* frontCreator(DrDbRasterImage* image, RasterImageImp*, RasterImageImp*)
{
    auto* front = new FrontImage(image, nullptr, nullptr);
    RasterImageImp* host = RasterImageImpCreatorMgr::hostCreateInstance(image, front, nullptr);
    front->setNextImageImp(host);
    host->setPrevImageImp(front);
    return front;
}

// A creator that supplies nothing, which leaves the custom implementation alone in the chain.
RasterImageImp* noChain(DrDbRasterImage*, RasterImageImp*, RasterImageImp*) { return nullptr; }

std::vector<std::string> chainIds(const DrDbRasterImage& image)
{
    std::vector<std::string> ids;
    const RasterImageImp* previous = nullptr;
    // The loop step records the current link before moving on, so each back pointer is compared
    // with the link just visited. The head is compared with null.
    for (const RasterImageImp* imp = image.imageImp(); imp; previous = imp, imp = imp->nextImageImp()) {
        EXPECT_EQ(imp->prevImageImp(), previous) << "back link of " << imp->rasterImageImpID();
        ids.emplace_back(imp->rasterImageImpID());
    }
    return ids;
}

// Each case installs a creator and then constructs an image, since the chain is built from
// whatever creator is set at that moment. The custom implementation goes directly before "PXS" if
// there is one, behind any front implementation, and otherwise stands alone.
TEST_F(CustomImage, TheCustomImplementationStandsJustInFrontOfTheHostsOrHeadsTheChain)
{
    // Kept to put back after each case; the creator is global state that the images of later tests
    // would otherwise be built with.
    const RasterImageImpCreator host = RasterImageImpCreatorMgr::getCreateInstance();
    struct Case {
        RasterImageImpCreator creator;
        std::vector<std::string> chain;
        bool customFirst;
    } cases[] = {
        {frontCreator, {"VEXIIB", "VexiPixaDefImp", "PXS"}, false},
        {host, {"VexiPixaDefImp", "PXS"}, true},
        {noChain, {"VexiPixaDefImp"}, true},
    };
    for (const Case& c : cases) {
        RasterImageImpCreatorMgr::setCreateInstance(c.creator);
        {
            // The inner block ends the image's life before the creator is changed back, so
            // construction and destruction both happen under the case's creator.
            VexiDbRasterImage image;
            EXPECT_EQ(chainIds(image), c.chain);
            EXPECT_EQ(image.ptrImp(), image.imageImp());
            EXPECT_EQ(image.ptrImp() == customOf(&image), c.customFirst);
            // The entity's calls reach the custom implementation whatever stands in front.
            image.setColormap(4);
            EXPECT_EQ(image.colormap(), 4);
            // The custom implementation is asked directly, bypassing the head, to show that the
            // value landed in it and not in the implementation before it.
            EXPECT_EQ(customOf(&image)->colormap(), 4);
            // This also holds where the custom implementation is alone, so the default does not
            // depend on the host's being behind it.
            EXPECT_EQ(image.brightness(), 50);
        }
        RasterImageImpCreatorMgr::setCreateInstance(host);
    }
    VexiDbRasterImage image;
    RasterImageImp* head = image.ptrImp();
    FrontImage other(&image, nullptr, nullptr);
    // setPtrImp exchanges the head and returns the old one. It makes no link between the two: the
    // new head's next stays null, as checked below.
    EXPECT_EQ(image.setPtrImp(&other), head);
    EXPECT_EQ(image.ptrImp(), &other);
    EXPECT_EQ(other.nextImageImp(), nullptr);
    // The other implementation lives on the stack and is destroyed before the image, having been
    // declared after it. Without putting the old head back, the image would be left holding a dead
    // pointer.
    image.setPtrImp(head);
}

// ---- data and accessors ----

TEST_F(CustomImage, ANewImageAndItsSetters)
{
    VexiDbRasterImage image;
    EXPECT_EQ(image.brightness(), 50);
    EXPECT_EQ(image.contrast(), 50);
    EXPECT_EQ(image.fade(), 0);
    EXPECT_EQ(image.isClipped(), 0);
    EXPECT_EQ(image.colormap(), -1);
    EXPECT_STREQ(image.imageImp()->rasterImageImpID(), "VexiPixaDefImp");
    // The options are single bits; 1, 2 and 4 start set and kTransparent starts clear.
    for (int option : {1, 2, 4})
        EXPECT_EQ(image.isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt(option)), 1) << option;
    EXPECT_EQ(image.isSetDisplayOpt(DrDbRasterImage::kTransparent), 0);
    // An argument of 1 asks for the size kept in the image, 0 for the definition's current size.
    // No definition was ever set, so the kept one is zero.
    EXPECT_EQ(image.imageSize(1), DrGeVector2d());

    using Setter = Drft::ErrorStatus (DrDbRasterImage::*)(std::int8_t);
    using Getter = std::int8_t (DrDbRasterImage::*)() const;
    // Brightness, contrast and fade share one rule, so a table of member pointers runs the same
    // checks on all three.
    const std::pair<Setter, Getter> fields[] = {{&DrDbRasterImage::setBrightness, &DrDbRasterImage::brightness},
                                                {&DrDbRasterImage::setContrast, &DrDbRasterImage::contrast},
                                                {&DrDbRasterImage::setFade, &DrDbRasterImage::fade}};
    // The accepted range is 0 to 100 with both ends included. 30 is set first, so that after 101
    // and -1 are refused the getter shows the old value was kept.
    for (auto [set, get] : fields) {
        EXPECT_EQ((image.*set)(30), Drft::eOk);
        EXPECT_EQ((image.*set)(101), Drft::eInvalidInput);
        EXPECT_EQ((image.*set)(-1), Drft::eInvalidInput);
        EXPECT_EQ((image.*get)(), 30);
        EXPECT_EQ((image.*set)(100), Drft::eOk);
        EXPECT_EQ((image.*set)(0), Drft::eOk);
        EXPECT_EQ((image.*get)(), 0);
    }

    image.setDisplayOpt(DrDbRasterImage::kTransparent, 1);
    EXPECT_EQ(image.isSetDisplayOpt(DrDbRasterImage::kTransparent), 1);
    // Clearing one option must leave the other bits alone, which the two checks after it confirm.
    image.setDisplayOpt(DrDbRasterImage::kShow, 0);
    EXPECT_EQ(image.isSetDisplayOpt(DrDbRasterImage::kShow), 0);
    EXPECT_EQ(image.isSetDisplayOpt(DrDbRasterImage::kShowUnAligned), 1);
    EXPECT_EQ(image.isSetDisplayOpt(DrDbRasterImage::kClip), 1);
    // Asked for several options at once, any one set answers 1.
    EXPECT_EQ(image.isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt(DrDbRasterImage::kShow | DrDbRasterImage::kClip)),
              1);
    image.setDisplayOpt(DrDbRasterImage::kShowUnAligned, 0);
    image.setDisplayOpt(DrDbRasterImage::kClip, 0);
    // Both bits asked for are clear by now. kTransparent is still set, so the answer 0 also shows
    // that options outside the question are not counted.
    EXPECT_EQ(image.isSetDisplayOpt(
                  DrDbRasterImage::ImageDisplayOpt(DrDbRasterImage::kShow | DrDbRasterImage::kShowUnAligned)),
              0);
}

TEST_F(CustomImage, QueriesNeedTheEntityOpenAndChangesNeedItOpenForWrite)
{
    DrDbObjectId id;
    // Closed at once and opened again below for read, because a newly added image is still open
    // for write and would allow the changes.
    addImage(worked, &id)->close();
    auto* image = open<VexiDbRasterImage>(id, DrDb::kForRead);
    EXPECT_EQ(image->brightness(), 50);
    EXPECT_EQ(image->colormap(), -1);
    EXPECT_THROW(image->setBrightness(10), Violation);
    EXPECT_THROW(image->setDisplayOpt(DrDbRasterImage::kClip, 0), Violation);
    EXPECT_THROW(image->setColormap(2), Violation);
    // A zero size would be a valid argument, standing for the current size, so the violation below
    // comes from the open mode and not from the input.
    DrGeVector2d whole;
    EXPECT_THROW(image->setClipBoundaryToWholeImage(whole), Violation);
    EXPECT_THROW(image->setOrientation({}, {1, 0, 0}, {0, 1, 0}), Violation);
    image->close();
    // Closed, not even the queries are allowed.
    EXPECT_THROW(image->isClipped(), Violation);
    EXPECT_THROW(image->colormap(), Violation);
}

// ---- filing ----

TEST_F(CustomImage, TheDrawingRecordHoldsEveryFieldInOrderAndReadsBack)
{
    DrDbObjectId reactor;
    {
        auto* holder = new DrDbRasterImage;  // owns the reactor
        DrDbObjectId holderId;
        ASSERT_EQ(db->addDrDbObject(holderId, holder), Drft::eOk);
        holder->close();
        addEntity(worked, {}, &reactor);
    }
    VexiDbRasterImage* image = addImage(worked);
    // Over 100 x 50 pixels these vectors become (2, 0, 0) and (0, 3, 0) per pixel, the values
    // expected in the record.
    ASSERT_EQ(image->setOrientation({1, 2, 3}, {200, 0, 0}, {0, 150, 0}), 1);
    ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kPoly, array({{1, 1}, {50, 2}, {20, 40}, {1, 1}})), Drft::eOk);
    image->setDisplayOpt(DrDbRasterImage::kTransparent, 1);
    image->setBrightness(61);
    image->setContrast(72);
    image->setFade(13);
    image->setReactorId(reactor);
    image->setColormap(5);

    // Values follow the field order of Record. 15 is the starting 7 with kTransparent added, and 2
    // is the stored type of a polygon.
    const Record expected{0, {1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {100, 50}, worked, 15, true, 61, 72, 13, reactor,
                          2, {{1, 1}, {50, 2}, {20, 40}, {1, 1}}, 5};
    // The layout has to be the same for every one of these filers, so a single expected record
    // serves them all.
    for (DrDb::FilerType type : {DrDb::kFileFiler, DrDb::kCopyFiler, DrDb::kUndoFiler, DrDb::kIdXlateFiler}) {
        SCOPED_TRACE(type);
        DrDbDwgMemoryFiler filer(type);
        ASSERT_EQ(image->dwgOutFields(&filer), Drft::eOk);
        filer.rewind();
        const Record written = readRecord(filer);
        EXPECT_EQ(written.version, expected.version);
        EXPECT_EQ(written.origin, expected.origin);
        EXPECT_EQ(written.u, expected.u);
        EXPECT_EQ(written.v, expected.v);
        EXPECT_EQ(written.size, expected.size);
        EXPECT_EQ(written.definition, expected.definition);
        EXPECT_EQ(written.options, expected.options);
        EXPECT_EQ(written.clipped, expected.clipped);
        EXPECT_EQ(written.brightness, expected.brightness);
        EXPECT_EQ(written.contrast, expected.contrast);
        EXPECT_EQ(written.fade, expected.fade);
        EXPECT_EQ(written.reactor, expected.reactor);
        EXPECT_EQ(written.clipType, expected.clipType);
        EXPECT_EQ(written.clip.size(), expected.clip.size());
        EXPECT_EQ(written.colormap, expected.colormap);

        filer.rewind();
        // The copy starts without a definition and reads the same bytes the record was just
        // checked from.
        auto* copy = addImage(DrDbObjectId());
        ASSERT_EQ(copy->dwgInFields(&filer), Drft::eOk);
        DrDbDwgMemoryFiler again(type);
        ASSERT_EQ(copy->dwgOutFields(&again), Drft::eOk);
        // Comparing bytes also covers what the field checks leave out, such as the entity's common
        // data and the coordinates of the clip points, of which only the number was compared.
        EXPECT_EQ(again.bytes(), filer.bytes());
        EXPECT_EQ(copy->colormap(), 5);
        EXPECT_EQ(copy->clipBoundaryType(), DrDbRasterImage::kPoly);
        EXPECT_EQ(copy->brightness(), 61);
        copy->close();
    }
    image->close();
}

TEST_F(CustomImage, ANewerRecordIsRefused)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    Record newer;
    // The version is the first value after the common data, and 1 is already too new. Brightness
    // 10 is a marker: the entity still showing 50 afterwards proves that the read stopped before
    // taking over any such field.
    newer.version = 1;
    newer.brightness = 10;
    writeRecord(filer, newer);
    filer.rewind();
    VexiDbRasterImage* image = addImage(DrDbObjectId());
    EXPECT_EQ(image->dwgInFields(&filer), Drft::eLaterVersion);
    EXPECT_EQ(image->brightness(), 50);
    image->close();
}

// A record stored for a 100 x 50 definition, read after the definition has changed or
// kept its size, by a drawing read, an undo and an id translation.
TEST_F(CustomImage, ReadingFollowsTheDefinitionsSizeExceptForAnUndo)
{
    // This cut fits inside both 100 x 50 and 64 x 32. When it is dropped, the reason is the
    // changed size and not a boundary reaching outside the image.
    const std::vector<DrGePoint2d> cut = rectangle(9.5, 4.5, 29.5, 19.5);
    struct Case {
        // The file the definition shows at the time of reading; the record itself always says 100
        // x 50.
        const char* now;
        bool clipped;
        DrDb::FilerType type;
        // True where the stored cut is expected to give way to the whole image, either because the
        // size differs or because the record was not clipped.
        bool whole;
        // The size the image should have kept after the read, as imageSize(1) reports it.
        DrGeVector2d cached;
    } cases[] = {
        {"100x50", true, DrDb::kFileFiler, false, {100, 50}},
        {"64x32", true, DrDb::kFileFiler, true, {64, 32}},
        {"64x32", true, DrDb::kCopyFiler, true, {64, 32}},
        {"100x50", false, DrDb::kFileFiler, true, {100, 50}},
        // An undo puts back what was, though setting the definition took over its size.
        {"64x32", true, DrDb::kUndoFiler, false, {64, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + (c.clipped ? " clipped " : " unclipped ") + std::to_string(c.type));
        // An earlier case may have left the definition at 64 x 32, so each starts again from the
        // stored size.
        reloadAs(worked, "100x50");
        Record stored;
        stored.size = {100, 50};
        stored.definition = worked;
        stored.clipped = c.clipped;
        stored.clipType = 1;
        stored.clip = cut;
        stored.colormap = 2;
        DrDbDwgMemoryFiler filer(c.type);
        writeRecord(filer, stored);
        filer.rewind();
        reloadAs(worked, c.now);
        VexiDbRasterImage* image = addImage(DrDbObjectId());
        ASSERT_EQ(image->dwgInFields(&filer), Drft::eOk);
        const DrGeVector2d size = image->imageSize(0);
        // Pixel centres lie on whole numbers, so the whole image runs half a pixel beyond them.
        // For 64 x 32 that is (-0.5, -0.5) to (63.5, 31.5).
        const std::vector<DrGePoint2d> expected = c.whole ? rectangle(-0.5, -0.5, size.x - 0.5, size.y - 0.5) : cut;
        const DrArray<DrGePoint2d>& clip = image->clipBoundary();
        ASSERT_EQ(clip.length(), 5);
        // The rectangle's corners in whatever order it stores them.
        for (const DrGePoint2d& p : expected) {
            // Each expected corner is looked for among all five points. The closing point of the
            // expected outline repeats its first, so it finds the same match again.
            bool found = false;
            for (const DrGePoint2d& q : clip)
                found = found || (p.x == q.x && p.y == q.y);
            EXPECT_TRUE(found) << p.x << ", " << p.y;
        }
        EXPECT_EQ(image->isClipped(), c.whole ? 0 : 1);
        EXPECT_EQ(image->imageSize(1), c.cached);
        EXPECT_EQ(image->colormap(), 2);
        image->close();
    }
}

TEST_F(CustomImage, AnIdTranslationPutsTheReactorBackOnTheDefinition)
{
    DrDbObjectId reactor;
    addEntity(worked, {}, &reactor);
    // Reports whether the reactor is on the definition and takes it off if so. Each call therefore
    // leaves the definition without it, ready for the next filer.
    auto hasReactor = [&] {
        auto* definition = open<DrDbRasterImageDef>(worked, DrDb::kForWrite);
        bool found = false;
        // The list mixes kinds of entries, so one is asked whether it is persistent before an
        // object id is taken from it.
        for (void* entry : *definition->reactors())
            found = found || (drdbIsPersistentReactor(entry) && drdbPersistentReactorObjectId(entry) == reactor);
        // Removed after the loop, since changing the list while walking it could upset the
        // iteration.
        if (found)
            definition->removePersistentReactor(reactor);
        definition->close();
        return found;
    };
    // Confirms that the reactor was attached to begin with and, through the removal in the lambda,
    // clears it for the cases below.
    ASSERT_TRUE(hasReactor());
    Record stored;
    stored.size = {100, 50};
    stored.definition = worked;
    stored.reactor = reactor;
    stored.clip = rectangle(-0.5, -0.5, 99.5, 49.5);
    for (DrDb::FilerType type : {DrDb::kCopyFiler, DrDb::kIdXlateFiler}) {
        DrDbDwgMemoryFiler filer(type);
        writeRecord(filer, stored);
        filer.rewind();
        VexiDbRasterImage* image = addImage(DrDbObjectId());
        ASSERT_EQ(image->dwgInFields(&filer), Drft::eOk);
        EXPECT_EQ(image->reactorId(), reactor);
        image->close();
        // Both reads give the image its reactor id, but the id translation alone attaches the
        // reactor to the definition again.
        EXPECT_EQ(hasReactor(), type == DrDb::kIdXlateFiler) << type;
    }
}

TEST_F(CustomImage, TheExchangeTextHoldsEveryFieldTheColourMapIdLast)
{
    VexiDbRasterImage* image = addImage(worked);
    // Per pixel this is 0.1 / 100 = 0.001 and 0.7 / 50 = 0.014. Neither has an exact binary form,
    // which makes the way through the exchange text harder than whole numbers would.
    ASSERT_EQ(image->setOrientation({1, 2, 3}, {0.1, 0, 0}, {0, 0.7, 0}), 1);
    ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, array(rectangle(1.5, 2.5, 20.5, 30.5))), Drft::eOk);
    image->setBrightness(61);
    image->setContrast(72);
    image->setFade(13);
    image->setDisplayOpt(DrDbRasterImage::kShow, 0);
    DrDbObjectId reactor;
    addEntity(worked, {}, &reactor);
    image->setReactorId(reactor);
    image->setColormap(3);

    DrDbDxfMemoryFiler filer;
    ASSERT_EQ(image->dxfOutFields(&filer), Drft::eOk);
    std::vector<int> codes;
    // Collecting starts at the class's own marker, group 100 with its name, and then takes every
    // code that follows. The common entity data before the marker is left out.
    for (const DrDbDxfMemoryFiler::Item& item : filer.items())
        if (!codes.empty() || (item.code == 100 && item.text == "VexiDbRasterImage"))
            codes.push_back(item.code);
    // Guards the iterator arithmetic below: 14 fixed codes from the marker on, and at least the
    // closing one after the clip points.
    ASSERT_GE(codes.size(), 15u);
    // After the marker, the 13 codes line up one for one with Record's fields from version to
    // clipType. 340 is the definition's hard pointer and 360 the owned reactor.
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 14),
              (std::vector<int>{100, 90, 10, 11, 12, 13, 340, 70, 280, 281, 282, 283, 360, 71}));
    // Code 90 occurs for the version and again for the colour map, so it is the position that
    // tells them apart.
    EXPECT_EQ(codes.back(), 90);
    EXPECT_EQ(filer.items().back().integer, 3);

    filer.rewind();
    VexiDbRasterImage* copy = addImage(DrDbObjectId());
    ASSERT_EQ(copy->dxfInFields(&filer), Drft::eOk);
    // Read to its end and no further: a read past it fails the filer, and the drawing the
    // text is read into with it.
    EXPECT_EQ(filer.filerStatus(), Drft::eOk);
    EXPECT_TRUE(filer.atEOF());
    EXPECT_EQ(copy->colormap(), 3);
    EXPECT_EQ(copy->imageDefId(), worked);
    EXPECT_EQ(copy->reactorId(), reactor);
    EXPECT_EQ(copy->brightness(), 61);
    EXPECT_EQ(copy->contrast(), 72);
    EXPECT_EQ(copy->fade(), 13);
    EXPECT_EQ(copy->isSetDisplayOpt(DrDbRasterImage::kShow), 0);
    EXPECT_EQ(copy->isClipped(), 1);
    EXPECT_EQ(copy->clipBoundaryType(), DrDbRasterImage::kRect);
    // Filing both images in binary brings out the values as stored, such as the vectors per pixel
    // and the kept size, and lets readRecord compare them field by field.
    DrDbDwgMemoryFiler a(DrDb::kCopyFiler), b(DrDb::kCopyFiler);
    image->dwgOutFields(&a);
    copy->dwgOutFields(&b);
    a.rewind();
    b.rewind();
    const Record ra = readRecord(a), rb = readRecord(b);
    EXPECT_EQ(ra.origin, rb.origin);
    EXPECT_EQ(ra.u, rb.u);
    EXPECT_EQ(ra.v, rb.v);
    EXPECT_EQ(ra.size, rb.size);
    EXPECT_EQ(ra.options, rb.options);
    EXPECT_EQ(ra.clipped, rb.clipped);
    ASSERT_EQ(ra.clip.size(), rb.clip.size());
    for (size_t i = 0; i < ra.clip.size(); ++i)
        EXPECT_EQ(ra.clip[i], rb.clip[i]);

    // A newer version in the first group 90 is refused.
    DrDbDxfMemoryFiler newer;
    ASSERT_EQ(image->dxfOutFields(&newer), Drft::eOk);
    // Works on a copy of the items, so the edited list has to be put into a new filer before it
    // can be read.
    std::vector<DrDbDxfMemoryFiler::Item> items = newer.items();
    // The item right after the marker holds the version. The search ends there, leaving the colour
    // map in the last group 90 unchanged.
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->code == 100 && it->text == "VexiDbRasterImage") {
            (it + 1)->integer = 1;
            break;
        }
    DrDbDxfMemoryFiler edited;
    for (const DrDbDxfMemoryFiler::Item& item : items)
        edited.appendItem(item);
    edited.rewind();
    EXPECT_EQ(copy->dxfInFields(&edited), Drft::eLaterVersion);
    image->close();
    copy->close();
}

TEST_F(CustomImage, ADrawingFileKeepsTheImageAndWithoutTheClassKeepsItsBytes)
{
    DrDbObjectId id;
    VexiDbRasterImage* image = addImage(worked, &id);
    ASSERT_EQ(image->setOrientation({4, 5, 0}, {30, 0, 0}, {0, 20, 0}), 1);
    image->setColormap(7);
    image->setFade(40);
    image->close();
    std::vector<std::uint8_t> saved, again;
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, saved), Drft::eOk);

    DrDbDatabase* raw = nullptr;
    ASSERT_EQ(drdbReadDrawing(saved.data(), saved.size(), raw), Drft::eOk);
    std::unique_ptr<DrDbDatabase> read(raw);
    DrDbObject* object = nullptr;
    DrDbObjectId readId;
    // Object ids belong to one database, while the handle is kept in the file. The image in the
    // database just read is therefore found through the handle of the original.
    ASSERT_EQ(read->getDrDbObjectId(readId, false, id.handle()), Drft::eOk);
    ASSERT_EQ(drdbOpenDrDbObject(object, readId, DrDb::kForRead), Drft::eOk);
    auto* back = dynamic_cast<VexiDbRasterImage*>(object);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->colormap(), 7);
    EXPECT_EQ(back->fade(), 40);
    DrGePoint3d origin;
    DrGeVector3d u, v;
    back->getOrientation(origin, u, v);
    EXPECT_EQ(origin, DrGePoint3d(4, 5, 0));
    // Closed before its database is destroyed by the reset below.
    back->close();
    read.reset();

    DrRxClass* mine = VexiDbRasterImage::desc();
    // With its class gone from the dictionary, the stored image can no longer be built as itself,
    // and the same bytes are read again to get a proxy in its place. The class object stays alive
    // for the image still in the first drawing.
    ASSERT_EQ(drrxClassDictionary()->remove("VexiDbRasterImage"), mine);
    ASSERT_EQ(drdbReadDrawing(saved.data(), saved.size(), raw), Drft::eOk);
    read.reset(raw);
    ASSERT_EQ(read->getDrDbObjectId(readId, false, id.handle()), Drft::eOk);
    ASSERT_EQ(drdbOpenDrDbObject(object, readId, DrDb::kForRead), Drft::eOk);
    auto* proxy = dynamic_cast<DrDbProxyObject*>(object);
    ASSERT_NE(proxy, nullptr);
    // What the proxy knows of the class comes from the file, since the class is not registered at
    // this point.
    const DrDbProxyObject::ClassRecord& record = proxy->originalClass();
    EXPECT_EQ(record.name, "VexiDbRasterImage");
    EXPECT_EQ(record.dxfName, "VEXIDBRASTERIMAGE");
    EXPECT_EQ(record.appName, "VEXIIB|Kestrova Gridmoor 2005");
    EXPECT_EQ(record.dwgVersion, 25);
    EXPECT_EQ(record.maintenanceVersion, 39);
    EXPECT_EQ(record.proxyFlags, 0x7F);
    proxy->close();
    // EXPECT lets the test continue after a failed write, so the class is put back into the
    // dictionary either way.
    EXPECT_EQ(drdbWriteDrawing(read.get(), 25, again), Drft::eOk);
    drrxClassDictionary()->atPut("VexiDbRasterImage", mine);
    // Equality of the whole file means the proxy wrote back the record it could not interpret
    // without changing a byte.
    EXPECT_EQ(again, saved);
}

TEST_F(CustomImage, SwappedIdsTakeTheirReactorsAlong)
{
    // Each image with a definition reactor it owns.
    auto addWithReactor = [&](DrDbRasterImage* image, DrDbObjectId& imageId, DrDbObjectId& reactorId) {
        EXPECT_EQ(db->addDrDbObject(imageId, image), Drft::eOk);
        DrDbRasterImageDefReactor* reactor = RasterImageDefImp::getCreateReactor()->createReactor();
        EXPECT_EQ(db->addDrDbObject(reactorId, reactor), Drft::eOk);
        // The reactor's owner is the image's id, and an id exchange must keep that true. The
        // reactor does not follow on its own, because it names the id and not the object.
        reactor->setOwnerId(imageId);
        reactor->close();
        image->setReactorId(reactorId);
        image->close();
    };
    // Closes the object again before returning, so that looking at an owner does not stand in the
    // way of a later open for write.
    auto ownerOf = [&](DrDbObjectId id) {
        auto* object = open<DrDbObject>(id, DrDb::kForRead);
        const DrDbObjectId owner = object->ownerId();
        object->close();
        return owner;
    };
    struct Case {
        const char* what;
        bool otherIsCustom;
    } cases[] = {{"two custom images", true}, {"a custom image and the host's", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* mine = new VexiDbRasterImage;
        DrDbRasterImage* theirs = c.otherIsCustom ? new VexiDbRasterImage : new DrDbRasterImage;
        DrDbObjectId mineId, theirsId, mineReactor, theirsReactor;
        addWithReactor(mine, mineId, mineReactor);
        addWithReactor(theirs, theirsId, theirsReactor);

        ASSERT_EQ(open<VexiDbRasterImage>(mineId, DrDb::kForWrite), mine);
        // The two objects trade ids: afterwards mine answers to theirsId, and opening mineId gives
        // the other image.
        ASSERT_EQ(mine->swapIdWith(theirsId), Drft::eOk);
        EXPECT_EQ(mine->objectId(), theirsId);
        mine->close();
        ASSERT_EQ(open<DrDbRasterImage>(mineId, DrDb::kForRead), theirs);
        // The images keep their reactor ids; it is the reactors' owner ids that are exchanged.
        EXPECT_EQ(theirs->reactorId(), theirsReactor);
        theirs->close();
        // Each reactor is owned by its image under the image's new id.
        EXPECT_EQ(ownerOf(mineReactor), theirsId);
        EXPECT_EQ(ownerOf(theirsReactor), mineId);
    }

    // An object that is no image: only the entity's own reactor follows it.
    auto* mine = new VexiDbRasterImage;
    DrDbObjectId mineId, mineReactor, plainId;
    addWithReactor(mine, mineId, mineReactor);
    // A reactor object serves as the partner that is no image and so has no reactor of its own to
    // move along.
    auto* plain = new DrDbRasterImageDefReactor;
    ASSERT_EQ(db->addDrDbObject(plainId, plain), Drft::eOk);
    plain->close();
    open<VexiDbRasterImage>(mineId, DrDb::kForWrite);
    ASSERT_EQ(mine->swapIdWith(plainId), Drft::eOk);
    mine->close();
    // plainId is now the id of the image itself, so its reactor has followed it.
    EXPECT_EQ(ownerOf(mineReactor), plainId);

    // The other open elsewhere: refused, nothing moves.
    auto* busy = open<DrDbObject>(mineId, DrDb::kForRead);
    ASSERT_EQ(busy, plain);
    open<VexiDbRasterImage>(plainId, DrDb::kForWrite);
    EXPECT_NE(mine->swapIdWith(mineId), Drft::eOk);
    EXPECT_EQ(mine->objectId(), plainId);
    mine->close();
    busy->close();
    // The refusal must leave the reactor's owner alone too, not just the image's id.
    EXPECT_EQ(ownerOf(mineReactor), plainId);
}

// ---- frame geometry ----

TEST_F(CustomImage, WithoutASizeTheImageCannotBePlaced)
{
    VexiDbRasterImage* image = addImage(DrDbObjectId());
    // Nines everywhere, so the zeros checked below can only have been written by getOrientation.
    DrGePoint3d origin(9, 9, 9);
    DrGeVector3d u(9, 9, 9), v(9, 9, 9);
    image->getOrientation(origin, u, v);
    EXPECT_EQ(origin, DrGePoint3d());
    EXPECT_TRUE(u.isZeroLength());
    EXPECT_TRUE(v.isZeroLength());
    // setOrientation answers 1 for success and 0 for refusal, not an error status. The vectors are
    // kept per pixel, and without a size there is nothing to divide them by.
    EXPECT_EQ(image->setOrientation({1, 1, 0}, {10, 0, 0}, {0, 5, 0}), 0);
    image->close();
}

// Stands in front of a definition's chain and answers its size.
class SizedHead : public RasterImageDefImp {
public:
    SizedHead(DrDbRasterImageDef* definition, RasterImageDefImp* next) : RasterImageDefImp(definition, nullptr, next)
    {
    }
    DrGeVector2d size() const override { return answer; }
    // Can be changed while the object stands in the chain, which lets one installed head play
    // several definition sizes.
    DrGeVector2d answer;
};

TEST_F(CustomImage, ADefinitionSizeWithASideOfZeroGivesTheSizeLastTakenOver)
{
    DrDbObjectId imageId;
    VexiDbRasterImage* image = addImage(worked, &imageId);
    // Setting the definition made the image take over 100 x 50, the value it falls back on below.
    ASSERT_EQ(image->imageSize(1), DrGeVector2d(100, 50));
    image->close();
    auto* definition = open<DrDbRasterImageDef>(worked, DrDb::kForWrite);
    // Puts the new head before the existing chain. Its forward link was given to the constructor,
    // so what remains is the old head's back link and the definition's pointer to its first
    // implementation.
    RasterImageDefImp* rest = definition->imageImp();
    auto* head = new SizedHead(definition, rest);
    rest->setPrevImageImp(head);
    definition->setImageImp(head);
    definition->close();
    // One zero side is enough to reject the reported size: 80 x 0 and 0 x 40 both give 100 x 50,
    // while 80 x 40 is passed on as reported.
    for (const DrGeVector2d& reported : {DrGeVector2d(80, 0), DrGeVector2d(0, 40), DrGeVector2d(80, 40)}) {
        head->answer = reported;
        image = open<VexiDbRasterImage>(imageId, DrDb::kForRead);
        const bool whole = reported.x != 0 && reported.y != 0;
        EXPECT_EQ(image->imageSize(0), whole ? reported : DrGeVector2d(100, 50))
            << reported.x << " x " << reported.y;
        image->close();
    }
}

TEST_F(CustomImage, OrientationIsKeptPerPixelAndBadVectorsAreRefused)
{
    const DrDbObjectId wide = addLoaded("256x128");
    VexiDbRasterImage* image = addImage(wide);
    // 512 over 256 pixels and 128 over 128 pixels: the record holds u = (2, 0, 0), and
    // getOrientation multiplies back to (512, 0, 0).
    ASSERT_EQ(image->setOrientation({0, 0, 0}, {512, 0, 0}, {0, 128, 0}), 1);
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    image->dwgOutFields(&filer);
    filer.rewind();
    EXPECT_EQ(readRecord(filer).u, DrGeVector3d(2, 0, 0));
    DrGePoint3d origin;
    DrGeVector3d u, v;
    image->getOrientation(origin, u, v);
    EXPECT_EQ(u, DrGeVector3d(512, 0, 0));
    EXPECT_EQ(v, DrGeVector3d(0, 128, 0));
    // A zero u, a zero v, and two vectors on one line, though pointing opposite ways. None of them
    // spans a plane to put the image in.
    const DrGeVector3d refused[][2] = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {-3, 0, 0}}};
    for (const auto& pair : refused)
        EXPECT_EQ(image->setOrientation({7, 7, 7}, pair[0], pair[1]), 0);
    // The refused calls carried origin (7, 7, 7). Finding the old origin and u shows that nothing
    // is changed before the vectors have been checked.
    image->getOrientation(origin, u, v);
    EXPECT_EQ(origin, DrGePoint3d());
    EXPECT_EQ(u, DrGeVector3d(512, 0, 0));
    image->close();
}

TEST_F(CustomImage, ANewDefinitionOfAnotherSizeResetsTheClipBoundary)
{
    const DrDbObjectId small = addLoaded("64x32"), same = addLoaded("100x50");
    VexiDbRasterImage* image = addImage(worked);
    EXPECT_EQ(image->imageSize(1), DrGeVector2d(100, 50));
    const DrArray<DrGePoint2d> cut = array(rectangle(2, 2, 9, 7));
    ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, cut), Drft::eOk);
    // Another definition object of equal size: the size decides, not the id, so the clip stays.
    ASSERT_EQ(image->setImageDefId(same), Drft::eOk);
    EXPECT_EQ(image->isClipped(), 1);
    EXPECT_EQ(image->clipBoundary()[1], cut[1]);
    ASSERT_EQ(image->setImageDefId(small), Drft::eOk);
    EXPECT_EQ(image->isClipped(), 0);
    EXPECT_EQ(image->imageSize(1), DrGeVector2d(64, 32));
    DrGePoint2d lowerLeft, upperRight;
    DrArray<DrGePoint2d> points = image->clipBoundary();
    ClipBndy whole;
    // ClipBndy is used here for its extent, which gives the corners whatever order the points are
    // in.
    whole.setBoundary(points);
    whole.getExtent(lowerLeft, upperRight);
    EXPECT_EQ(lowerLeft, DrGePoint2d(-0.5, -0.5));
    EXPECT_EQ(upperRight, DrGePoint2d(63.5, 31.5));
    image->close();
}

TEST_F(CustomImage, TheWholeImageBoundaryFromTheGivenOrTheCurrentSize)
{
    VexiDbRasterImage* image = addImage(worked);
    struct Case {
        // The first size is taken as given and kept. The other two are turned down, the last for a
        // width of 0.5 although its height is fine, and the boundary then comes from the
        // definition's 100 x 50. They still expect 640 x 480 as the kept size, so the order of the
        // cases matters.
        DrGeVector2d given;
        DrGePoint2d upperRight;
        DrGeVector2d cached;
    } cases[] = {{{640, 480}, {639.5, 479.5}, {640, 480}}, {{0, 0}, {99.5, 49.5}, {640, 480}},
                 {{0.5, 300}, {99.5, 49.5}, {640, 480}}};
    for (const Case& c : cases) {
        // A polygon is set first, so each case has a real clip to undo and a type to turn back
        // into a rectangle.
        ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kPoly, array({{1, 1}, {5, 1}, {3, 4}, {1, 1}})), Drft::eOk);
        DrGeVector2d given = c.given;
        EXPECT_EQ(image->setClipBoundaryToWholeImage(given), Drft::eOk);
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(image->isClipped(), 0);
        EXPECT_EQ(image->clipBoundaryType(), DrDbRasterImage::kRect);
        ClipBndy whole;
        whole.setBoundary(image->clipBoundary());
        DrGePoint2d lowerLeft, upperRight;
        whole.getExtent(lowerLeft, upperRight);
        EXPECT_EQ(lowerLeft, DrGePoint2d(-0.5, -0.5));
        EXPECT_EQ(upperRight, c.upperRight);
        EXPECT_EQ(image->imageSize(1), c.cached);
    }
    image->close();
}

TEST_F(CustomImage, ARectangleNeedsFiveCornersTwoRightAnglesAndNoEmptyEdge)
{
    VexiDbRasterImage* image = addImage(worked);
    // Accepted are five points without an empty edge, with the first edge square to the second and
    // the third square to the fourth. From (4,3) to (9,8) to (9,10) the edges are (5,5) and (0,2),
    // whose product 10 refuses the outline; ending at (4,13) gives (5,5) and (-5,5), product 0.
    // That last outline does not close, and is accepted all the same.
    struct Case {
        std::vector<DrGePoint2d> points;
        Drft::ErrorStatus status;
    } cases[] = {
        {rectangle(1, 1, 9, 7), Drft::eOk},
        {{{1, 1}, {9, 1}, {9, 7}, {1, 7}}, Drft::eInvalidInput},
        {{{1, 1}, {1, 1}, {9, 7}, {1, 7}, {1, 1}}, Drft::eInvalidInput},
        {{{1, 1}, {9, 1}, {10, 7}, {1, 7}, {1, 1}}, Drft::eInvalidInput},
        // Turned in pixel space: only the right angles count.
        {{{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}}, Drft::eOk},
        {{{0, 0}, {4, 0}, {4, 3}, {9, 8}, {9, 10}}, Drft::eInvalidInput},
        // The second and third edges are not compared.
        {{{0, 0}, {4, 0}, {4, 3}, {9, 8}, {4, 13}}, Drft::eOk},
    };
    for (const Case& c : cases) {
        DrGeVector2d whole;
        // Starts each case unclipped, so after a refusal isClipped shows 0 instead of the previous
        // case's boundary.
        image->setClipBoundaryToWholeImage(whole);
        EXPECT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, array(c.points)), c.status) << c.points.size();
        EXPECT_EQ(image->isClipped(), c.status == Drft::eOk ? 1 : 0);
    }
    // A polygon is not checked, but the host's boundary wants three points.
    EXPECT_EQ(image->setClipBoundary(DrDbRasterImage::kPoly, array({{1, 1}, {2, 2}})), Drft::eInvalidInput);
    image->close();
}

TEST_F(CustomImage, TheWorkedImagesTransformVerticesAndExtents)
{
    VexiDbRasterImage* image = addImage(worked);
    ASSERT_EQ(image->setOrientation({0, 0, 0}, {100, 0, 0}, {0, 50, 0}), 1);
    DrGeMatrix3d toModel;
    ASSERT_EQ(image->getPixelToModelTransform(toModel), Drft::eOk);
    // At one unit per pixel x is px + 0.5 and y is 50 - (py + 0.5), because rows count downward
    // while v points up. The first pixel's outer corner therefore lands at the top left, (0, 50).
    expectNear(DrGePoint3d(-0.5, -0.5, 0).transformBy(toModel), {0, 50, 0});
    expectNear(DrGePoint3d(99.5, 49.5, 0).transformBy(toModel), {100, 0, 0});
    expectNear(DrGePoint3d(0, 0, 1).transformBy(toModel), {0.5, 49.5, 1});

    ASSERT_EQ(image->setOrientation({0, 0, 0}, {10, 0, 0}, {0, 5, 0}), 1);
    DrArray<DrGePoint3d> vertices;
    // A point already in the array must survive: getVertices appends its five to whatever is
    // there, which makes six.
    vertices.append({7, 7, 7});
    ASSERT_EQ(image->getVertices(vertices), Drft::eOk);
    // After the seed point, the frame runs origin, v, u + v, u and back to the origin.
    const DrGePoint3d frame[] = {{7, 7, 7}, {0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}, {0, 0, 0}};
    ASSERT_EQ(vertices.length(), 6);
    for (int i = 0; i < 6; ++i)
        expectNear(vertices[i], frame[i]);
    DrDbExtents extents;
    ASSERT_EQ(image->getGeomExtents(extents), Drft::eOk);
    expectNear(extents.minPoint(), {0, 0, 0});
    expectNear(extents.maxPoint(), {10, 5, 0});
    EXPECT_EQ(image->scale(), DrGeVector2d(10, 5));

    // Clipped, the outline is the boundary, unless the clip is not shown.
    ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, array(rectangle(-0.5, -0.5, 49.5, 24.5))), Drft::eOk);
    vertices.setLogicalLength(0);
    ASSERT_EQ(image->getVertices(vertices), Drft::eOk);
    const DrGePoint3d clipped[] = {{0, 5, 0}, {5, 5, 0}, {5, 2.5, 0}, {0, 2.5, 0}, {0, 5, 0}};
    ASSERT_EQ(vertices.length(), 5);
    for (int i = 0; i < 5; ++i)
        expectNear(vertices[i], clipped[i]);
    // The boundary stays set, but with the option off the outline is the full frame again. The i +
    // 1 below skips the seed point.
    image->setDisplayOpt(DrDbRasterImage::kClip, 0);
    vertices.setLogicalLength(0);
    ASSERT_EQ(image->getVertices(vertices), Drft::eOk);
    ASSERT_EQ(vertices.length(), 5);
    for (int i = 0; i < 5; ++i)
        expectNear(vertices[i], frame[i + 1]);
    image->close();
}

// The host's implementation is the independent account of the same geometry.
TEST_F(CustomImage, GeometryAgreesWithTheHostsImplementation)
{
    // Three placements: flat at one unit per pixel, turned within the plane with u and v of length
    // 100 and 50, and tilted out of the plane at half a unit per pixel. They go with no clip, a
    // rectangle and a polygon.
    struct Case {
        DrGePoint3d origin;
        DrGeVector3d u, v;
        std::vector<DrGePoint2d> clip;
    } cases[] = {
        {{0, 0, 0}, {100, 0, 0}, {0, 50, 0}, {}},
        {{3, -2, 1}, {60, 80, 0}, {-40, 30, 0}, rectangle(10, 5, 80, 40)},
        {{-7, 4, 2}, {30, 0, 40}, {0, 25, 0}, {{1, 1}, {90, 3}, {50, 45}, {1, 1}}},
    };
    for (const Case& c : cases) {
        VexiDbRasterImage* mine = addImage(worked);
        DrDbRasterImage* host = addImage<DrDbRasterImage>(worked);
        // Both images get the same placement and clip through the base class. The cast gives the
        // list one element type, without which it could not be deduced.
        for (DrDbRasterImage* image : {static_cast<DrDbRasterImage*>(mine), host}) {
            ASSERT_EQ(image->setOrientation(c.origin, c.u, c.v), 1);
            if (!c.clip.empty()) {
                // Five points mean a rectangle and four the closed triangle, so the number of
                // points picks the boundary type.
                ASSERT_EQ(image->setClipBoundary(c.clip.size() == 5 ? DrDbRasterImage::kRect : DrDbRasterImage::kPoly,
                                                 array(c.clip)),
                          Drft::eOk);
            }
        }
        DrGeMatrix3d a, b;
        ASSERT_EQ(mine->getPixelToModelTransform(a), Drft::eOk);
        ASSERT_EQ(host->getPixelToModelTransform(b), Drft::eOk);
        // The three rows that carry the rotation, the scale and, in the fourth column, the
        // translation.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(a.entry[row][column], b.entry[row][column], 1e-9) << row << column;
        DrArray<DrGePoint3d> va, vb;
        ASSERT_EQ(mine->getVertices(va), Drft::eOk);
        ASSERT_EQ(host->getVertices(vb), Drft::eOk);
        ASSERT_EQ(va.length(), vb.length());
        for (int i = 0; i < va.length(); ++i)
            expectNear(va[i], vb[i], "vertex");
        DrDbExtents ea, eb;
        ASSERT_EQ(mine->getGeomExtents(ea), Drft::eOk);
        ASSERT_EQ(host->getGeomExtents(eb), Drft::eOk);
        expectNear(ea.minPoint(), eb.minPoint(), "min");
        expectNear(ea.maxPoint(), eb.maxPoint(), "max");
        mine->close();
        host->close();
    }
}

TEST_F(CustomImage, ScaleInDrawingUnitsOrInTheUsersUnit)
{
    VexiDbRasterImage* image = addImage(worked);
    ASSERT_EQ(image->setOrientation({0, 0, 0}, {200, 0, 0}, {0, 150, 0}), 1);
    // Without a definition there is no scale.
    VexiDbRasterImage* loose = addImage(DrDbObjectId());
    EXPECT_EQ(loose->scale(), DrGeVector2d());
    loose->close();
    // Unit 0: the image's size in drawing units.
    EXPECT_EQ(image->scale(), DrGeVector2d(200, 150));

    auto* definition = open<DrDbRasterImageDef>(worked, DrDb::kForWrite);
    // A resolution on the definition does not change the scale by itself; the user's unit in the
    // raster variables has to be set as well, which is why the old result is checked once more
    // before that.
    definition->setResolutionUnits(DrDbRasterImageDef::kMillimeter);
    ASSERT_EQ(definition->setResolutionMMPerPixel({0.5, 0.25}), Drft::eOk);
    definition->close();
    // No user scale yet: still the drawing units.
    EXPECT_EQ(image->scale(), DrGeVector2d(200, 150));
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite);
    ASSERT_NE(variables, nullptr);
    ASSERT_EQ(variables->setUserScale(DrDbRasterImageDef::kInch), Drft::eOk);
    variables->close();
    // One pixel is 2 by 3 inches, 50.8 by 76.2 mm, over 0.5 by 0.25 mm per pixel.
    const DrGeVector2d inInches = image->scale();
    // 2 inches x 25.4 / 0.5 gives 101.6 and 3 inches x 25.4 / 0.25 gives 304.8, so the scale is
    // now a ratio to the definition's resolution and no longer a length in drawing units.
    EXPECT_NEAR(inInches.x, 2 * 25.4 / 0.5, 1e-9);
    EXPECT_NEAR(inInches.y, 3 * 25.4 / 0.25, 1e-9);
    image->close();
}

}  // namespace
