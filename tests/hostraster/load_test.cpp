// The host's own definition and entity at work: loading files, what they report, the
// engine image they hand over, the reactors that may refuse, the entities counted, the
// frame geometry and the scan lines asked of the definition.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/output.h"
#include "tests/hostraster/file_access_recorder.h"
#include "tests/hostraster/raster_fixture.h"
#include "tests/hostraster/tiff_oracle.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using PixaTest::runCommand;
using rastertest::RasterTest;

// Runs the host's image definition and entity against real files made by ImageMagick. A shared set
// of small images is built first; tests then add a definition for a file, open it in the mode they
// need, load it and compare what it reports with known values or with libtiff's own reading. Later
// tests attach reactors that listen or refuse, and put another implementation in front of the
// host's to answer scan lines. Opened objects are closed again before they are opened in another
// mode, and reactors that live on the stack are removed before they go out of scope.
const std::string kConvert = "/usr/bin/convert";

// Builds the files by shell commands joined with &&, so the first failure ends the build and
// reports it. The order matters: the source comes first because the conversions read it, and
// rgb.tif must exist before its head is cut off for the damaged file.
PixaTest::SharedFixture g_images("hostraster-load", [](const std::string& folder) {
    const std::string src = "'" + folder + "/source.ppm'";
    // Quotes the path for the shell, so a folder name with spaces still works.
    auto out = [&](const char* name) { return "'" + folder + "/" + name + "'"; };
    // The blanks at both ends separate this from its neighbours when the command is put together.
    // At 300 pixels an inch a pixel is 25.4 / 300, about 0.0847 mm.
    const std::string density = " -density 300 -units PixelsPerInch ";
    return runCommand(kConvert + " -size 64x40 gradient:white-navy -depth 8 " + src) &&
           runCommand(kConvert + " " + src + density + out("rgb.tif")) &&
           runCommand(kConvert + " " + src + density + "-colorspace Gray " + out("gray.tif")) &&
           runCommand(kConvert + " " + src + density + "-colors 8 -type Palette " + out("palette.tif")) &&
           runCommand(kConvert + " " + src + density + "-threshold 50% -type Bilevel -depth 1 " + out("bilevel.tif")) &&
           runCommand(kConvert + " " + src + density + "-depth 16 " + out("rgb16.tif")) &&
           runCommand(kConvert + " " + src + density + "-colorspace Gray -depth 16 " + out("gray16.tif")) &&
           runCommand(kConvert + " " + src + " -density 40 -units PixelsPerCentimeter " + out("cm.png")) &&
           runCommand(kConvert + " " + src + " " + out("other.png")) &&
           runCommand("head -c 300 " + out("rgb.tif") + " > " + out("damaged.tif"));
});

class Loading : public RasterTest {
protected:
    // Opens for write because loading changes the definition, and closes it before returning so
    // that the caller can open it in its own mode. A failed load is reported but still returns the
    // id.
    DrDbObjectId loaded(const char* file)
    {
        const DrDbObjectId id = addDefinition(file, g_images.file(file));
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk) << file;
        definition->close();
        return id;
    }
};

// The organisation runs from 0 for bilevel through 1 for palette and 2 for gray to 3 for colour.
// Colour depth counts four channels: an 8-bit RGB file reports 4 * 8 = 32 and a 16-bit one 4 * 16
// = 64, although the files hold three.
TEST_F(Loading, ATiffLoadsWithItsSizeOrganisationDepthAndResolution)
{
    struct Case {
        const char* file;
        int organization, depth;
    } cases[] = {{"rgb.tif", 3, 32},    {"gray.tif", 2, 8},    {"palette.tif", 1, 8},
                 {"bilevel.tif", 0, 1}, {"rgb16.tif", 3, 64}, {"gray16.tif", 2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto* definition = open<DrDbRasterImageDef>(loaded(c.file), DrDb::kForRead);
        EXPECT_EQ(definition->isLoaded(), 1);
        EXPECT_EQ(definition->size(), DrGeVector2d(64, 40));
        EXPECT_EQ(definition->organization(), c.organization);
        EXPECT_EQ(definition->colorDepth(), c.depth);
        EXPECT_NEAR(definition->resolutionMMPerPixel().x, 25.4 / 300, 1e-9);
        EXPECT_NEAR(definition->resolutionMMPerPixel().y, 25.4 / 300, 1e-9);
        EXPECT_EQ(definition->resolutionUnits(), DrDbRasterImageDef::kInch);
        EXPECT_STREQ(definition->fileType(), "TIFF");
        EXPECT_STREQ(definition->activeFileName(), g_images.file(c.file).c_str());
        definition->close();
    }
    auto* png = open<DrDbRasterImageDef>(loaded("cm.png"), DrDb::kForRead);
    // PNG stores its resolution as whole pixels per metre. 40 per centimetre is exactly 4000, so
    // 10 / 40 = 0.25 mm survives without rounding and the narrow tolerance holds.
    EXPECT_NEAR(png->resolutionMMPerPixel().x, 10.0 / 40, 1e-9);
    EXPECT_EQ(png->resolutionUnits(), DrDbRasterImageDef::kCentimeter);
    png->close();
}

TEST_F(Loading, ImageCopyHandsOverWhatLibtiffReads)
{
    for (const char* file : {"rgb.tif", "gray.tif", "palette.tif", "bilevel.tif", "rgb16.tif", "gray16.tif"}) {
        SCOPED_TRACE(file);
        auto* definition = open<DrDbRasterImageDef>(loaded(file), DrDb::kForRead);
        // The copy belongs to the caller and is compared after the definition is closed, so it
        // must not depend on the open object.
        std::unique_ptr<QrImg> copy(definition->imageCopy(1));
        definition->close();
        ASSERT_TRUE(copy);
        QrSize size;
        // Reads the same file directly through libtiff, which gives a result independent of the
        // loader, and fills in the size. Both sides are compared as 8-bit RGBA, so the 16-bit
        // files must also be reduced to the same bytes.
        const std::vector<std::uint8_t> expected = rastertest::libtiffRgba(g_images.file(file), size);
        EXPECT_EQ(copy->size(), size);
        EXPECT_TRUE(rastertest::rgbaOf(*copy) == expected);
    }
}

TEST_F(Loading, ACopyNeverSeesALaterChange)
{
    auto* definition = open<DrDbRasterImageDef>(loaded("gray.tif"), DrDb::kForRead);
    std::unique_ptr<QrImg> first(definition->imageCopy(1));
    std::unique_ptr<QrImg> second(definition->imageCopy(1));
    definition->close();
    const std::uint8_t before = first->row(0)[0];
    // Flipping all bits gives a level that differs from the first pixel whatever it was, so a
    // shared buffer could not pass unnoticed.
    ASSERT_EQ(second->fill(QrPixel{2, {before ^ 0xFF, 0, 0, 0}}), 0);
    EXPECT_EQ(first->row(0)[0], before);
}

TEST_F(Loading, MissingForeignAndDamagedFilesLoadNothing)
{
    PixaTest::TemporaryFolder folder;
    // Three ways to fail: no file at all, a whole file in a format the loader does not take, and a
    // TIFF cut to 300 bytes, while 64 * 40 pixels of three bytes need 7680. All of them end in the
    // same status.
    for (const std::string& file : {folder.file("none.tif"), g_images.file("source.ppm"), g_images.file("damaged.tif")}) {
        SCOPED_TRACE(file);
        const DrDbObjectId id = addDefinition("x", file);
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eFileAccessRefused);
        EXPECT_EQ(definition->isLoaded(), 0);
        EXPECT_EQ(definition->imageCopy(0), nullptr);
        // The next round adds a definition under the same name, so this one is erased first.
        definition->erase();
        definition->close();
    }
}

TEST_F(Loading, ACopyOfAnUnloadedDefinitionComesFromItsFile)
{
    const DrDbObjectId id = addDefinition("site", g_images.file("gray.tif"));
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    // With 0 the call hands over just what is already loaded; with 1 it may go to the file. What
    // then happens to the definition depends on the open mode: open for read it must stay as it
    // was, open for write it keeps the loaded image.
    EXPECT_EQ(definition->imageCopy(0), nullptr);
    std::unique_ptr<QrImg> copy(definition->imageCopy(1));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), (QrSize{64, 40}));
    EXPECT_EQ(definition->isLoaded(), 0) << "open for read, the definition stays unloaded";
    definition->close();
    definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    copy.reset(definition->imageCopy(1));
    EXPECT_TRUE(copy);
    EXPECT_EQ(definition->isLoaded(), 1);
    definition->close();
}

TEST_F(Loading, UnloadAndReload)
{
    auto* definition = open<DrDbRasterImageDef>(loaded("rgb.tif"), DrDb::kForWrite);
    // Unloading drops the image but not the source path, so the load below needs nothing set
    // again.
    EXPECT_EQ(definition->unload(1), Drft::eOk);
    EXPECT_EQ(definition->isLoaded(), 0);
    EXPECT_EQ(definition->size(), DrGeVector2d(64, 40)) << "the size recorded at load stays";
    EXPECT_EQ(definition->load(), Drft::eOk);
    EXPECT_EQ(definition->isLoaded(), 1);
    definition->close();
}

// Refuses what it is told when asked to.
class RefusingReactor : public DrDbRasterImageDefReactor {
public:
    // Static, so the test can steer the reactor and read its events without opening the database
    // object. The values outlive a test, which is why the test resets them at its start.
    static inline int answer = 0;
    static inline std::vector<int> events;
    // Notes the event before answering, so refused events are in the list too. The answer counts
    // only when the caller allows a veto; otherwise the result is 0.
    int onDeleteImage(const DrDbRasterImageDef*, const QrImg*, DeleteImageEvent event, int veto) override
    {
        events.push_back(event);
        return veto ? answer : 0;
    }
};

// A transient reactor that just listens: it ignores the veto flag and never refuses. It is
// attached by pointer, so it must be removed before it is destroyed.
class TransReactor : public DrDbRasterImageDefTransReactor {
public:
    std::vector<int> events;
    int onDeleteImage(const DrDbRasterImageDef*, const QrImg*, DrDbRasterImageDefReactor::DeleteImageEvent event,
                      int) override
    {
        events.push_back(event);
        return 0;
    }
};

TEST_F(Loading, DefinitionReactorsMayRefuseUnloadAndErase)
{
    RefusingReactor::answer = 0;
    RefusingReactor::events.clear();
    const DrDbObjectId id = loaded("rgb.tif");
    auto* reactor = new RefusingReactor;
    DrDbObjectId reactorId;
    // Adding hands the reactor to the database, so the test closes it and does not delete it. From
    // here on it is known by its id.
    ASSERT_EQ(db->addDrDbObject(reactorId, reactor), Drft::eOk);
    reactor->close();
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    definition->addPersistentReactor(reactorId);
    TransReactor trans;
    definition->addReactor(&trans);

    RefusingReactor::answer = 5;
    // The persistent reactor is asked first and refuses with 5, so the transient one hears
    // nothing. Event 1 is the unload and 2 the erase; both refusals leave the definition loaded
    // and not erased.
    EXPECT_EQ(definition->unload(1), Drft::eVetoed);
    EXPECT_EQ(definition->isLoaded(), 1);
    EXPECT_EQ(definition->erase(), Drft::eVetoed);
    EXPECT_FALSE(definition->isErased());
    EXPECT_EQ(RefusingReactor::events, (std::vector<int>{1, 2}));
    EXPECT_TRUE(trans.events.empty()) << "a refusal ends the round";

    // Switches vetoes off for all definitions, so the unload succeeds although the answer is still
    // 5. The transient reactor is told all the same. The switch is global and is turned on again
    // at once.
    DrDbRasterImageDefReactor::setEnable(0);
    EXPECT_EQ(definition->unload(1), Drft::eOk);
    DrDbRasterImageDefReactor::setEnable(1);
    EXPECT_EQ(trans.events, (std::vector<int>{1}));
    RefusingReactor::answer = 0;
    EXPECT_EQ(definition->erase(), Drft::eOk);
    EXPECT_EQ(trans.events, (std::vector<int>{1, 2}));
    definition->removeReactor(&trans);
    definition->close();
}

TEST_F(Loading, FileAccessReactorsOnTheImageDictionary)
{
    // Added before the reactor is attached, so the log below holds no attach.
    const DrDbObjectId id = addDefinition("site", g_images.file("rgb.tif"));
    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    FileAccess reactor;
    dictionary->addReactor(&reactor);
    dictionary->close();

    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
    // The refused load is logged as an open without a matching close, since nothing was opened.
    reactor.refuseOpen = 1;
    EXPECT_EQ(definition->load(), Drft::eFileAccessRefused);
    EXPECT_EQ(definition->isLoaded(), 0);
    reactor.refuseOpen = 0;
    reactor.replacement = g_images.file("other.png");
    EXPECT_EQ(definition->load(), Drft::eOk);
    // The definition names rgb.tif, so a PNG type shows that the replacement path was the one
    // read. The active name follows it while the source name stays.
    EXPECT_STREQ(definition->fileType(), "PNG");
    EXPECT_STREQ(definition->activeFileName(), reactor.replacement.c_str());
    EXPECT_EQ(definition->unload(1), Drft::eOk);
    EXPECT_EQ(definition->setSourceFileName(g_images.file("gray.tif").c_str()), Drft::eOk);
    EXPECT_EQ(definition->erase(), Drft::eOk);
    EXPECT_EQ(reactor.heard, (std::vector<std::string>{"open", "open", "close", "pathChange", "detach"}));
    definition->close();

    // The reactor is a local object, so it has to leave the dictionary before the test returns.
    dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    dictionary->removeReactor(&reactor);
    dictionary->close();
}

TEST_F(Loading, EntityCountSkipsWhatIsErasedOrGone)
{
    const DrDbObjectId id = loaded("rgb.tif");
    const DrDbObjectId first = addEntity(id);
    DrDbObjectId secondReactor;
    // Asks for the id of the reactor that ties this entity to the definition, so that the link can
    // be erased without the entity.
    addEntity(id, {}, &secondReactor);
    const DrDbObjectId third = addEntity(id);
    auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    EXPECT_EQ(definition->entityCount(), 3);
    definition->close();

    auto* entity = open<DrDbRasterImage>(first, DrDb::kForWrite);
    entity->erase();
    entity->close();
    auto* reactor = open<DrDbObject>(secondReactor, DrDb::kForWrite);
    reactor->erase();
    reactor->close();
    definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
    int locked = 7;
    // Of the three entities the first is erased and the second has lost its reactor, which leaves
    // one. The locked count starts at 7 so that the 0 must have been written by the call.
    EXPECT_EQ(definition->entityCount(&locked), 1);
    EXPECT_EQ(locked, 0);
    definition->close();
    (void)third;
}

TEST_F(Loading, EntityFrameGeometry)
{
    const DrDbObjectId definitionId = loaded("rgb.tif");
    const DrDbObjectId id = addEntity(definitionId);
    auto* image = open<DrDbRasterImage>(id, DrDb::kForWrite);
    EXPECT_EQ(image->imageSize(1), DrGeVector2d(64, 40));
    // U and V must span an area: a zero U is refused here and parallel vectors on the next line,
    // with 0 as the answer. The third call is accepted.
    EXPECT_EQ(image->setOrientation({0, 0, 0}, {0, 0, 0}, {0, 5, 0}), 0);
    EXPECT_EQ(image->setOrientation({0, 0, 0}, {10, 0, 0}, {20, 0, 0}), 0);
    ASSERT_EQ(image->setOrientation({0, 0, 0}, {10, 0, 0}, {0, 5, 0}), 1);
    DrGePoint3d origin;
    DrGeVector3d u, v;
    image->getOrientation(origin, u, v);
    EXPECT_EQ(u, DrGeVector3d(10, 0, 0));
    EXPECT_EQ(v, DrGeVector3d(0, 5, 0));
    EXPECT_EQ(image->scale(), DrGeVector2d(10, 5));

    DrArray<DrGePoint3d> vertices;
    ASSERT_EQ(image->getVertices(vertices), Drft::eOk);
    // The frame starts at the origin, goes up along V, across and back, and repeats its first
    // point to close, hence five vertices.
    const DrGePoint3d frame[] = {{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}, {0, 0, 0}};
    ASSERT_EQ(vertices.length(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(vertices[i], frame[i]) << i;
    DrDbExtents extents;
    ASSERT_EQ(image->getGeomExtents(extents), Drft::eOk);
    EXPECT_EQ(extents.minPoint(), DrGePoint3d(0, 0, 0));
    EXPECT_EQ(extents.maxPoint(), DrGePoint3d(10, 5, 0));

    // Pixel centres at whole numbers, y down: the outer top-left corner is origin + V.
    DrGeMatrix3d toModel;
    ASSERT_EQ(image->getPixelToModelTransform(toModel), Drft::eOk);
    // U covers 64 pixels and V covers 40, so a pixel is 10 / 64 wide and 5 / 40 high. Pixel
    // corners lie half a pixel from the centres: (-0.5, -0.5) maps to the top left, (63.5, 39.5)
    // to the bottom right.
    EXPECT_EQ(DrGePoint3d(-0.5, -0.5, 0).transformBy(toModel), DrGePoint3d(0, 5, 0));
    EXPECT_EQ(DrGePoint3d(63.5, 39.5, 0).transformBy(toModel), DrGePoint3d(10, 0, 0));

    // The size given decides the boundary, not the 64 by 40 of the image: the far corner is 640 -
    // 0.5 and 480 - 0.5. A size of zero falls back to the image's own, giving 63.5 and 39.5. A
    // boundary round the whole image does not count as clipping.
    DrGeVector2d whole(640, 480);
    ASSERT_EQ(image->setClipBoundaryToWholeImage(whole), Drft::eOk);
    EXPECT_EQ(image->clipBoundary()[2], DrGePoint2d(639.5, 479.5));
    EXPECT_EQ(image->isClipped(), 0);
    DrGeVector2d none(0, 0);
    ASSERT_EQ(image->setClipBoundaryToWholeImage(none), Drft::eOk);
    EXPECT_EQ(image->clipBoundary()[2], DrGePoint2d(63.5, 39.5));

    DrArray<DrGePoint2d> rectangle;
    for (DrGePoint2d p : {DrGePoint2d(-0.5, -0.5), DrGePoint2d(31.5, -0.5), DrGePoint2d(31.5, 19.5), DrGePoint2d(-0.5, 19.5)})
        rectangle.append(p);
    // Four corners are not enough: the rectangle must be closed by repeating its first point.
    EXPECT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, rectangle), Drft::eInvalidInput);
    rectangle.append(DrGePoint2d(-0.5, -0.5));
    ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, rectangle), Drft::eOk);
    EXPECT_EQ(image->isClipped(), 1);
    vertices.removeAll();
    ASSERT_EQ(image->getVertices(vertices), Drft::eOk);
    EXPECT_EQ(vertices[0], DrGePoint3d(0, 5, 0));
    // The corner (31.5, 19.5) lies 32 pixels across and 20 down, so x = 32 * 10 / 64 = 5 and y = 5
    // - 20 * 5 / 40 = 2.5. The vertices now follow the clip boundary and start at the top left
    // instead of at the origin.
    EXPECT_EQ(vertices[2], DrGePoint3d(5, 2.5, 0));
    image->setDisplayOpt(DrDbRasterImage::kClip, 0);
    vertices.removeAll();
    ASSERT_EQ(image->getVertices(vertices), Drft::eOk);
    EXPECT_EQ(vertices[2], DrGePoint3d(10, 5, 0)) << "with the clip option off the frame shows";
    image->close();
}

// Answers scan lines itself, noting whether the definition was open for read.
bool g_openForRead = false;
class ScanLineImp : public RasterImageDefImp {
public:
    using RasterImageDefImp::RasterImageDefImp;
    // Sends back what it was given so that the test can follow it: the image id unchanged and the
    // brightness as the status. The lines and their buffer are allocated here and released later
    // through the entity's freeScanLines.
    DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines* request, const DrGeMatrix2d&, DrArray<DrGePoint2d>*,
                                     int, int, double brightness, double, double) const override
    {
        // The entity has to open the definition for the call; being open for write as well would
        // not count.
        g_openForRead = self()->isReadEnabled() && !self()->isWriteEnabled();
        auto* lines = new DrGiSentScanLines;
        lines->pixelBuffer = new std::uint8_t[16];
        lines->bufferBytes = 16;
        lines->imageId = request->imageId;
        lines->status = int(brightness);
        return lines;
    }
};

RasterImageDefImpCreator g_host = nullptr;
// Puts the scan line implementation in front of the host's. When no next one is given, it has the
// host's creator make one with the new object as its predecessor and links it behind. g_host must
// be set before this can be called.
RasterImageDefImp* scanLineCreator(DrDbRasterImageDef* d, RasterImageDefImp* p, RasterImageDefImp* n)
{
    auto* imp = new ScanLineImp(d, p, n);
    if (!n)
        imp->setNextImageImp(g_host(d, imp, nullptr));
    return imp;
}

TEST_F(Loading, ScanLinesAreMadeByTheDefinitionOpenForRead)
{
    g_host = RasterImageDefImpCreatorMgr::getCreateInstance();
    RasterImageDefImpCreatorMgr::setCreateInstance(scanLineCreator);
    const DrDbObjectId definitionId = loaded("rgb.tif");
    // Restored as soon as the definition exists, so definitions made later get the host's
    // implementation again.
    RasterImageDefImpCreatorMgr::setCreateInstance(g_host);
    const DrDbObjectId id = addEntity(definitionId);
    auto* image = open<DrDbRasterImage>(id, DrDb::kForWrite);
    image->setBrightness(80);
    // Setting the brightness needs the entity open for write; the scan lines are then asked for
    // with it open for read.
    image->downgradeOpen();
    DrGiRequestScanLines request;
    // Serves just for its address, a value nothing else in the test shares.
    int marker = 0;
    request.imageId = &marker;
    DrGiSentScanLines* lines = image->getScanLines(request);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(g_openForRead);
    EXPECT_EQ(lines->imageId, &marker);
    EXPECT_EQ(lines->status, 80);
    EXPECT_TRUE(image->freeScanLines(lines));
    // Null is answered with false, while lines that were released give true.
    EXPECT_FALSE(image->freeScanLines(nullptr));
    image->close();
}

TEST_F(Loading, TheHostsTailDrawsNoPixelsOfItsOwn)
{
    const DrDbObjectId id = addEntity(loaded("rgb.tif"));
    auto* image = open<DrDbRasterImage>(id, DrDb::kForRead);
    // Without the extra implementation in front, the request reaches the host's own, which answers
    // null.
    EXPECT_EQ(image->getScanLines(DrGiRequestScanLines{}), nullptr);
    image->close();
}

}  // namespace
