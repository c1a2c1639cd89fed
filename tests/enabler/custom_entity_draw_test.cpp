// The custom image entity drawn through the recording draw (the values handed to the
// device, worked out here from the entity's placement; the frame; the missing file's name)
// and asked for its pixels as the display asks (refusals, scaled requests, contours, the
// colour map's pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/entity/raster_image_imp.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/hooks.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/testkit/hosttest.h"
#include "host/testkit/recording_draw.h"
#include "tests/enabler/landsat_fixture.h"
#include "tests/enabler/override_fixture.h"

namespace {

using customdeftest::g_files;
using overridetest::Answer;
using Record = VexiDbRasterImageDefImp::COLORMAPRECORD;

// The size in pixels of the picture most tests show. They are doubles so that quotients such as
// u.x / kW and offsets such as kW - 0.5 keep their fractions.
constexpr double kW = 24, kH = 16;  // dense.tif

// Walks the chain of implementation objects hanging from the entity and gives the first that is of
// the custom class, or null when the chain holds none. The caller must hold the entity open while
// it uses the result.
VexiDbImpRasterImage* customOf(const DrDbRasterImage* image)
{
    for (RasterImageImp* imp = image->imageImp(); imp; imp = imp->nextImageImp())
        if (auto* mine = dynamic_cast<VexiDbImpRasterImage*>(imp))
            return mine;
    return nullptr;
}

// The matrices tested count pixels from their centres: pixel 0 reaches from -0.5 to 0.5, so the
// image's outer corners are asked for at -0.5 and at the size less 0.5.
DrGePoint2d apply(const DrGeMatrix2d& m, double x, double y) { return DrGePoint2d(x, y).transformBy(m); }

void expectNear(const DrGePoint2d& a, const DrGePoint2d& b, const std::string& what)
{
    // The tolerance takes up the rounding of sines and products; the text names the corner or
    // vector in the failure message, since the line reported is this one whoever calls.
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

void expectNear(const DrGeVector3d& a, const DrGeVector3d& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

// The length in pixels of an eye vector, through pixel axes e0 (a pixel along x) and e1 (a
// pixel along y).
double pixelsAlong(const DrGeVector2d& eye, const DrGeVector2d& e0, const DrGeVector2d& e1)
{
    // Solves eye = a * e0 + b * e1 by Cramer's rule, so e0 and e1 must not be parallel or det is
    // 0. With e0 = (2, 0), e1 = (0, -2) and eye = (48, 0), det is -4, a is -96 / -4 = 24 and b is
    // 0: 24 pixels.
    const double det = e0.x * e1.y - e1.x * e0.y;
    const double a = (eye.x * e1.y - e1.x * eye.y) / det, b = (e0.x * eye.y - eye.x * e0.y) / det;
    return std::hypot(a, b);
}

// Gives each test a database with one loaded custom definition of dense.tif and one entity showing
// it. Both are kept by id and closed between steps: a test opens the entity, changes it, closes
// it, then either calls draw and reads the recorded calls, or asks the entity for scan lines and
// compares them with those the definition makes directly.
class CustomEntityDraw : public overridetest::EnablerTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the database that addCustom and addDrDbObject
        // use.
        EnablerTest::SetUp();
        ASSERT_FALSE(g_files.folder().empty());
        definitionId = addCustom({g_files.file("dense.tif")}, record);
        auto* image = new VexiDbRasterImage;
        ASSERT_EQ(db->addDrDbObject(entityId, image), Drft::eOk);
        ASSERT_EQ(image->setImageDefId(definitionId), Drft::eOk);
        // The entity must name the same colour map record that the tests later hand to
        // makeScanLinesA, or the two sets of pixels would be made through different maps.
        image->setColormap(record.id);
        image->close();
    }
    void TearDown() override
    {
        // These answers belong to the test host and not to the fixture, so a value set by one test
        // would still hold in the next if it were not put back here.
        hosttest::resetServicesAnswers();
        hosttest::setRealTimeDisplayVariable(1);
        hosttest::hideDredGetVar(false);
        EnablerTest::TearDown();
    }
    // A loaded custom definition of the files, showing band 0 as it is through its record.
    DrDbObjectId addCustom(const std::vector<std::string>& files, Record& shown)
    {
        // Enters a new definition in the image dictionary, which must exist first, then names its
        // files, loads it and sets its colour map. The result of load is not checked, so an empty
        // list can be passed to get a definition without a picture, as the missing-file test does.
        DrDbObjectId dictionaryId, id;
        EXPECT_EQ(DrDbRasterImageDef::createImageDictionary(db.get(), dictionaryId), Drft::eOk);
        auto* dictionary = open<DrDbDictionary>(dictionaryId, DrDb::kForWrite);
        auto* definition = new VexiDbRasterImageDef;
        // The running number keeps the keys apart when a test adds a second definition; under a
        // key already used, setAt would put the new one in the place of the first.
        EXPECT_EQ(dictionary->setAt(("custom" + std::to_string(++made)).c_str(), definition, id), Drft::eOk);
        dictionary->close();
        DrArray<VexiRmCString> names;
        for (const std::string& file : files)
            names.append(VexiRmCString(file.c_str()));
        definition->setFileNames(names);
        definition->load();
        shown = Record();
        definition->setColorMap(shown);
        definition->close();
        return id;
    }
    DrDbRasterImage* image(DrDb::OpenMode mode) { return open<DrDbRasterImage>(entityId, mode); }
    void place(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v)
    {
        // Opened for write and closed again at once, so that the draw that follows finds the
        // entity free to open for read.
        DrDbRasterImage* entity = image(DrDb::kForWrite);
        EXPECT_EQ(entity->setOrientation(origin, u, v), 1);
        entity->close();
    }
    void draw()
    {
        // Clearing first lets a test draw several times and count the calls of the last drawing
        // alone. The view settings (dragging, perspective, model to eye) have to outlast this,
        // since the tests set them before calling draw.
        recording.clear();
        DrDbRasterImage* entity = image(DrDb::kForRead);
        recording.draw(entity);
        entity->close();
    }
    static void setFrame(DrDbRasterVariables::FrameSettings frame)
    {
        DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite);
        ASSERT_NE(variables, nullptr);
        // The setting is kept in the raster variables object and not in the entity, so it holds
        // for later drawings until it is set again.
        variables->setImageFrame(frame);
        variables->close();
    }
    static void setQuality(DrDbRasterVariables::ImageQuality quality)
    {
        DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite);
        ASSERT_NE(variables, nullptr);
        variables->setImageQuality(quality);
        variables->close();
    }
    // The names of the calls drawn, in order.
    std::vector<std::string> drawn() const
    {
        std::vector<std::string> names;
        for (const hosttest::GiCall& call : recording.calls())
            names.push_back(call.call);
        return names;
    }

    // The colour map record of the first definition. Its id is what ties the entity's pixels to
    // the expected ones.
    Record record;
    int made = 0;
    // Ids and not pointers, because the objects are closed between steps and a pointer to a closed
    // object must not be used.
    DrDbObjectId definitionId, entityId;
    hosttest::RecordingDraw recording;
    PixaTest::TemporaryFolder folder;
};

// ---- drawing ----

TEST_F(CustomEntityDraw, AnAlignedImageGoesToTheDeviceWithItsPixelsPlaced)
{
    place({5, 7, 0}, {48, 0, 0}, {0, 32, 0});
    draw();
    // The image comes first and its four edges follow, which is the order of a frame drawn above
    // the image.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"rasterImageDc", "polyline", "polyline", "polyline", "polyline"}));
    const hosttest::GiCall& call = recording.calls()[0];
    const hosttest::GiRasterImage& dc = call.image;
    EXPECT_EQ(call.traits.selectionMarker, 0);
    EXPECT_EQ(dc.origin, DrGePoint3d(5, 7, 0));
    EXPECT_EQ(dc.u, DrGeVector3d(48, 0, 0));
    EXPECT_EQ(dc.v, DrGeVector3d(0, 32, 0));
    // Two drawing units a pixel, the first row at the top.
    expectNear(apply(dc.pixelToDc, -0.5, -0.5), {5, 39}, "top-left corner");
    // Across, 5 + 24 * 2 = 53; down, 39 - 16 * 2 = 7. A slip of half a pixel in the matrix would
    // show here as one drawing unit.
    expectNear(apply(dc.pixelToDc, kW - 0.5, kH - 0.5), {53, 7}, "bottom-right corner");
    EXPECT_EQ(dc.entityId, entityId);
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForRead);
    EXPECT_EQ(dc.organization, definition->organization());
    EXPECT_EQ(dc.colorDepth, definition->colorDepth());
    EXPECT_EQ(dc.originalOrganization, definition->organization());
    definition->close();
    EXPECT_EQ(dc.width, 24u);
    EXPECT_EQ(dc.height, 16u);
    EXPECT_FALSE(dc.transparency);
    EXPECT_EQ(dc.source, kDrGiFromEntity);
    // With u already along x there is nothing to turn back, so the unrotated values must equal the
    // plain ones.
    EXPECT_EQ(dc.unrotatedOrigin, DrGeVector3d(5, 7, 0));
    EXPECT_TRUE(dc.unrotatedPixelToDc.isEqualTo(dc.pixelToDc));
    EXPECT_EQ(dc.unrotatedWidth, 24u);
    EXPECT_EQ(dc.unrotatedHeight, 16u);
}

TEST_F(CustomEntityDraw, ATurnedImageIsSentTransparentWithItsDeviceSizeAndUnturnedValues)
{
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // A turn of 30 degrees that keeps the lengths 48 and 32 and the right angle, so a pixel is
    // still two units square.
    const DrGeVector3d u(48 * c, 48 * s, 0), v(-32 * s, 32 * c, 0);
    place({1, 2, 0}, u, v);
    draw();
    const auto images = recording.callsNamed("rasterImageDc");
    ASSERT_EQ(images.size(), 1u);
    const hosttest::GiRasterImage& dc = images[0].image;
    EXPECT_TRUE(dc.transparency);
    expectNear(apply(dc.pixelToDc, -0.5, -0.5), {1 + v.x, 2 + v.y}, "top-left");
    expectNear(apply(dc.pixelToDc, kW - 0.5, -0.5), {1 + v.x + u.x, 2 + v.y + u.y}, "top-right");
    expectNear(apply(dc.pixelToDc, -0.5, kH - 0.5), {1, 2}, "bottom-left");
    // The outline's extents on the screen, measured in the image's pixels.
    const DrGeVector2d e0(u.x / kW, u.y / kW), e1(-v.x / kH, -v.y / kH);
    // The upright box around the turned outline is 48 * 0.866 + 32 * 0.5 = 57.57 wide and 48 * 0.5
    // + 32 * 0.866 = 51.71 high. At two units a pixel that is 28.78 by 25.86, rounded up to 29 by
    // 26.
    const double across = 48 * c + 32 * s, down = 48 * s + 32 * c;
    EXPECT_EQ(dc.width, std::uint32_t(std::ceil(pixelsAlong({across, 0}, e0, e1))));
    EXPECT_EQ(dc.height, std::uint32_t(std::ceil(pixelsAlong({0, down}, e0, e1))));
    // Makes sure that the size sent is that of the box and not the image's own 24, whatever
    // pixelsAlong computes.
    EXPECT_GT(dc.width, 24u);
    // Turned back: u along x.
    EXPECT_EQ(dc.unrotatedOrigin, DrGeVector3d(1, 2, 0));
    // The origin stays where it was and the sides lie along the axes again: the top is at 2 + 32 =
    // 34 and the right side at 1 + 48 = 49.
    expectNear(apply(dc.unrotatedPixelToDc, -0.5, -0.5), {1, 34}, "unturned top-left");
    expectNear(apply(dc.unrotatedPixelToDc, kW - 0.5, kH - 0.5), {49, 2}, "unturned bottom-right");
}

TEST_F(CustomEntityDraw, AClippedImageShowsTheBoundarysExtents)
{
    place({5, 7, 0}, {48, 0, 0}, {0, 32, 0});
    DrDbRasterImage* entity = image(DrDb::kForWrite);
    DrArray<DrGePoint2d> rectangle;
    // Boundaries are given in image pixels, with y running down from the top, and are closed by
    // repeating the first point.
    for (const DrGePoint2d& p : {DrGePoint2d(2, 3), DrGePoint2d(12, 3), DrGePoint2d(12, 10), DrGePoint2d(2, 10),
                                 DrGePoint2d(2, 3)})
        rectangle.append(p);
    ASSERT_EQ(entity->setClipBoundary(DrDbRasterImage::kRect, rectangle), Drft::eOk);
    entity->close();
    draw();
    const auto images = recording.callsNamed("rasterImageDc");
    ASSERT_EQ(images.size(), 1u);
    const hosttest::GiRasterImage& dc = images[0].image;
    // Pixel (2, 10) lies at 5 + 2.5 * 2 across and 7 + 32 - 10.5 * 2 up.
    expectNear(DrGeVector3d(dc.origin.asVector()), DrGeVector3d(10, 18, 0), "shown origin");
    // The boundary is 12 - 2 = 10 pixels wide and 10 - 3 = 7 high, so at two units a pixel the
    // shown part measures 20 by 14, while the width and height sent stay in pixels.
    expectNear(dc.u, DrGeVector3d(20, 0, 0), "shown width");
    expectNear(dc.v, DrGeVector3d(0, 14, 0), "shown height");
    EXPECT_FALSE(dc.transparency) << "a rectangle clips without transparency";
    EXPECT_EQ(dc.width, 10u);
    EXPECT_EQ(dc.height, 7u);
    EXPECT_EQ(recording.callsNamed("polyline").size(), 4u);

    // A polygon makes the surround transparent.
    entity = image(DrDb::kForWrite);
    DrArray<DrGePoint2d> triangle;
    // Half of the same rectangle: its extents are unchanged, but part of them now lies outside the
    // boundary, and that part has to be left see-through.
    for (const DrGePoint2d& p : {DrGePoint2d(2, 3), DrGePoint2d(12, 3), DrGePoint2d(2, 10), DrGePoint2d(2, 3)})
        triangle.append(p);
    ASSERT_EQ(entity->setClipBoundary(DrDbRasterImage::kPoly, triangle), Drft::eOk);
    entity->close();
    draw();
    ASSERT_EQ(recording.callsNamed("rasterImageDc").size(), 1u);
    EXPECT_TRUE(recording.callsNamed("rasterImageDc")[0].image.transparency);
}

TEST_F(CustomEntityDraw, WhereTheImageCannotShowOnlyItsFrameIsDrawn)
{
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    DrGeMatrix3d edgeOn;
    // A quarter turn about x stands the image's plane upright to the view: v then points along the
    // line of sight and the image shrinks to a line on the screen.
    edgeOn.setToRotation(M_PI / 2, DrGeVector3d::kXAxis);
    struct Case {
        const char* what;
        std::function<void()> set;
        // The number of polyline calls expected, one for each edge of the outline that is drawn.
        std::size_t edges;
    } cases[] = {
        {"edge-on", [&] { recording.setModelToEye(edgeOn); }, 4},
        {"perspective", [&] { recording.setPerspective(true); }, 4},
        {"dragging, the frame drawn whatever the setting",
         [&] {
             // With the frame off an ordinary drawing has no edges, so the four expected here can
             // come only from the dragging.
             setFrame(DrDbRasterVariables::kImageFrameOff);
             recording.setDragging(true);
         },
         4},
        {"three clip points (a line there and back: one edge)",
         [&] {
             DrDbRasterImage* entity = image(DrDb::kForWrite);
             DrArray<DrGePoint2d> points;
             for (const DrGePoint2d& p : {DrGePoint2d(0, 0), DrGePoint2d(10, 10), DrGePoint2d(0, 0)})
                 points.append(p);
             EXPECT_EQ(entity->setClipBoundary(DrDbRasterImage::kPoly, points), Drft::eOk);
             entity->close();
         },
         1},
        {"turned without show-unaligned",
         [&] {
             place({0, 0, 0}, {48 * c, 48 * s, 0}, {-32 * s, 32 * c, 0});
             DrDbRasterImage* entity = image(DrDb::kForWrite);
             // The turned image alone would be drawn, as the test of the turned image shows; it is
             // this option being off that leaves just the frame.
             entity->setDisplayOpt(DrDbRasterImage::kShowUnAligned, 0);
             entity->close();
         },
         4},
        {"not shown",
         [&] {
             DrDbRasterImage* entity = image(DrDb::kForWrite);
             entity->setDisplayOpt(DrDbRasterImage::kShow, 0);
             entity->close();
         },
         4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Everything a case may have changed is put back before the next one runs, so that each
        // refusal has a single cause and the order of the cases does not matter.
        place({0, 0, 0}, {48, 0, 0}, {0, 32, 0});
        recording.setModelToEye(DrGeMatrix3d());
        recording.setPerspective(false);
        recording.setDragging(false);
        setFrame(DrDbRasterVariables::kImageFrameAbove);
        DrDbRasterImage* entity = image(DrDb::kForWrite);
        DrGeVector2d whole;
        // Undoes the clip of the three-point case. Without it the later cases would keep that
        // boundary and draw one edge instead of four.
        entity->setClipBoundaryToWholeImage(whole);
        entity->setDisplayOpt(DrDbRasterImage::kShow, 1);
        entity->setDisplayOpt(DrDbRasterImage::kShowUnAligned, 1);
        entity->close();
        // Runs after the entity has been closed, since several cases open it for write themselves.
        k.set();
        draw();
        EXPECT_TRUE(recording.callsNamed("rasterImageDc").empty());
        EXPECT_EQ(recording.callsNamed("polyline").size(), k.edges);
        // The name is written in place of a missing file only; an image that cannot be shown for
        // another reason must not be taken for one.
        EXPECT_TRUE(recording.callsNamed("text").empty()) << "the file is there";
    }
}

TEST_F(CustomEntityDraw, TheFrameSettingPutsTheEdgesBeforeAfterOrNowhere)
{
    place({0, 0, 0}, {48, 0, 0}, {0, 32, 0});
    // One entry per side, as each edge is sent as a polyline of its own.
    const std::vector<std::string> edges(4, "polyline");
    std::vector<std::string> below = edges, above = {"rasterImageDc"};
    below.push_back("rasterImageDc");
    above.insert(above.end(), edges.begin(), edges.end());
    struct Case {
        DrDbRasterVariables::FrameSettings frame;
        std::vector<std::string> calls;
    } cases[] = {{DrDbRasterVariables::kImageFrameBelow, below},
                 {DrDbRasterVariables::kImageFrameAbove, above},
                 {DrDbRasterVariables::kImageFrameOff, {"rasterImageDc"}}};
    for (const Case& k : cases) {
        setFrame(k.frame);
        draw();
        // Compares the whole sequence and not just the counts, since below and above hold the same
        // calls in a different order.
        EXPECT_EQ(drawn(), k.calls) << k.frame;
        int marker = 0;
        for (const hosttest::GiCall& call : recording.callsNamed("polyline")) {
            // Markers run from 1 to 4 in drawing order, which tells the edges apart when they are
            // picked; the image itself carries 0.
            EXPECT_EQ(call.traits.selectionMarker, ++marker);
            ASSERT_EQ(call.points.size(), 2u);
            EXPECT_EQ(call.values[0], -1.0) << "no normal, base marker -1";
        }
    }
}

TEST_F(CustomEntityDraw, AMissingFileWritesItsNameAcrossTheImage)
{
    Record shown;
    const std::string missing = folder.file("atoll.gif");
    // A definition whose file has gone: its source name stays, no active file is found.
    const DrDbObjectId missingId = addCustom({}, shown);
    auto* gone = open<DrDbRasterImageDef>(missingId, DrDb::kForWrite);
    EXPECT_NE(gone->setSourceFileName(missing.c_str()), Drft::eOk);
    gone->close();
    DrDbRasterImage* entity = image(DrDb::kForWrite);
    ASSERT_EQ(entity->setImageDefId(missingId), Drft::eOk);
    // No file can be read to learn the size, so the entity is told it here, before it is given its
    // orientation.
    customOf(entity)->setCachedImageSize(kW, kH);
    ASSERT_EQ(entity->setOrientation({3, 4, 0}, {60, 0, 0}, {0, 40, 0}), 1);
    entity->close();
    auto* definition = open<DrDbRasterImageDef>(missingId, DrDb::kForRead);
    // Copied into a string because the definition is closed before the name is compared with the
    // text drawn.
    const std::string source = definition->sourceFileName();
    EXPECT_STREQ(definition->activeFileName(), "");
    definition->close();
    ASSERT_FALSE(source.empty());

    draw();
    EXPECT_TRUE(recording.callsNamed("rasterImageDc").empty());
    const auto texts = recording.callsNamed("text");
    ASSERT_EQ(texts.size(), 1u);
    const hosttest::GiCall& text = texts[0];
    EXPECT_EQ(text.text, source);
    // The width shared out over the characters: a name of 20 characters on this width of 60 gets a
    // size of 3.
    const double size = 60.0 / double(source.size());
    EXPECT_NEAR(text.values[6], size, 1e-12) << "the name spans the width";
    EXPECT_NEAR(text.tracking, 0.8, 1e-12) << "tracking 80 %";
    // Centred: the name is 0.6 of its size a character wide, tracked to 80 %.
    const double width = 0.6 * size * 0.8 * double(source.size());
    EXPECT_NEAR(text.points[0].x, 3 + (60 - width) / 2, 1e-9);
    // Centred upwards by the text's size: for a size of 3 the text stands at 4 + 37 / 2 = 22.5.
    EXPECT_NEAR(text.points[0].y, 4 + (40 - size) / 2, 1e-9);
    EXPECT_EQ(DrGeVector3d(text.values[0], text.values[1], text.values[2]), DrGeVector3d(0, 0, 1));
    // The direction is the entity's u as it stands, not brought to unit length.
    EXPECT_EQ(DrGeVector3d(text.values[3], text.values[4], text.values[5]), DrGeVector3d(60, 0, 0));
    EXPECT_EQ(recording.callsNamed("polyline").size(), 4u);

    // While dragging no name is written.
    recording.setDragging(true);
    draw();
    EXPECT_TRUE(recording.callsNamed("text").empty());
}

TEST_F(CustomEntityDraw, AnEntityWithoutDefinitionDrawsNothing)
{
    auto* bare = new VexiDbRasterImage;
    DrDbObjectId bareId;
    ASSERT_EQ(db->addDrDbObject(bareId, bare), Drft::eOk);
    // A newly added object is open for write; it is brought down to read, the mode in which draw
    // opens an entity too.
    bare->downgradeOpen();
    // True says that worldDraw has finished the entity and no viewport drawing is to follow.
    // Without a definition there is nothing to show, not even a frame.
    EXPECT_TRUE(bare->worldDraw(recording.worldDraw()));
    recording.draw(bare);
    bare->close();
    EXPECT_TRUE(recording.calls().empty());

    DrDbRasterImage* entity = image(DrDb::kForRead);
    EXPECT_FALSE(entity->worldDraw(recording.worldDraw())) << "a definition: the viewport draws";
    recording.setRegenAbort(true);
    // A regeneration being aborted is also answered with true, which spares the viewport pass even
    // though the entity has a definition.
    EXPECT_TRUE(entity->worldDraw(recording.worldDraw()));
    entity->close();
}

// ---- the display's pixels ----

// A request for the whole image at the scale over a grid of the image's size at that
// scale; the region is the grid itself, so the transform is taken as it is.
DrGiRequestScanLines wholeImage(double scale = 1)
{
    DrGiRequestScanLines request;
    // The maxima are inclusive: at scale 0.5 the grid is 12 by 8 and they are 11 and 7.
    request.pixelMaxX = int(kW * scale) - 1;
    request.pixelMaxY = int(kH * scale) - 1;
    // Device rows run downwards, so the lower edge of the region has the larger y.
    request.regionLowerLeft = {-0.5, kH * scale - 0.5};
    request.regionUpperRight = {kW * scale - 0.5, -0.5};
    request.organization = kDrGiRGBA;
    request.background = 0xFFFFFF;
    // With the bypass set, the host's word on cancelling is not taken into the answer, so these
    // tests depend on the pixels alone.
    request.engineBypass = 1;
    request.requestTransform.entry[0][0] = request.requestTransform.entry[1][1] = scale;
    // Scales about the pixels' outer corner and not their centres: x goes to scale * (x + 0.5) -
    // 0.5. At scale 0.5 the offset is -0.25, so pixels 0 and 1 land at -0.25 and 0.25, evenly
    // about the centre of device pixel 0.
    request.requestTransform.entry[0][2] = request.requestTransform.entry[1][2] = 0.5 * scale - 0.5;
    return request;
}

bool isEmptyAnswer(const DrGiSentScanLines* lines, DrDbObjectId entity)
{
    // A refusal is not a null pointer but an answer without a buffer, marked as failed and still
    // carrying the entity's image id. A null pointer therefore counts as wrong here.
    return lines && !lines->pixelBuffer && lines->failed == 1 && lines->status == 1 && lines->cancelled == 0 &&
           lines->imageId == VexiDbImpRasterImage::imageIdOf(entity);
}

TEST_F(CustomEntityDraw, ScanLinesAreTheColourMapsPixelsWithTheEntitysSettings)
{
    DrDbRasterImage* entity = image(DrDb::kForWrite);
    // Differs from the 50 that matches an untouched entity in the later tests, so a brightness
    // that was not passed on would change the pixels.
    ASSERT_EQ(entity->setBrightness(70), Drft::eOk);
    entity->downgradeOpen();
    const DrGiRequestScanLines request = wholeImage();
    Answer answer(entity->getScanLines(request));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 0);
    EXPECT_EQ(answer->imageId, VexiDbImpRasterImage::imageIdOf(entityId));
    auto* definition = open<VexiDbRasterImageDef>(definitionId, DrDb::kForRead);
    // The same request put straight to the definition, with the brightness and colour map given by
    // hand; it serves as the measure for the entity's answer.
    Answer expected(
        definition->makeScanLinesA(&request, request.requestTransform, nullptr, 0, 0, 70, 50, 0, record.id));
    definition->close();
    ASSERT_TRUE(expected);
    // The sizes must agree before the bytes are compared, or memcmp would read past the end of the
    // shorter buffer.
    ASSERT_EQ(answer->bufferBytes, expected->bufferBytes);
    EXPECT_EQ(std::memcmp(answer->pixelBuffer, expected->pixelBuffer, std::size_t(expected->bufferBytes)), 0);
    // The answer is released first, so that the entity frees the lines and the Answer does not
    // free them a second time.
    EXPECT_TRUE(entity->freeScanLines(answer.release()));
    entity->close();
    // getScanLines has to open the definition to read it; nothing may be left open once the entity
    // is closed.
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(CustomEntityDraw, TheRequestsGridIsCarriedOntoItsRegionAfterTheTransform)
{
    // The definition is asked with the request's transform followed by the matrix that
    // takes the grid onto the region, worked out here for each region.
    auto matrix = [](double xx, double xt, double yy, double yt) {
        // Sets just the scales and shifts and relies on a new matrix being the identity, so the
        // mixed terms stay 0.
        DrGeMatrix2d m;
        m.entry[0][0] = xx, m.entry[0][2] = xt, m.entry[1][1] = yy, m.entry[1][2] = yt;
        return m;
    };
    struct Case {
        const char* what;
        double scale;  // of the request's own transform and grid
        DrGePoint2d lowerLeft, upperRight;
        DrGeMatrix2d expected;
    } cases[] = {
        {"the grid itself", 1, {-0.5, kH - 0.5}, {kW - 0.5, -0.5}, matrix(1, 0, 1, 0)},
        // Twice the grid's size, its corner 10 and 6 pixels up and left: p -> 2p + 0.5 - (10, 6).
        {"twice the grid, moved", 1, {-10.5, 2 * kH - 6.5}, {2 * kW - 10.5, -6.5}, matrix(2, -9.5, 2, -5.5)},
        // Lower and upper edges swapped: the rows come bottom up, y -> 15 - y.
        {"upside down", 1, {-0.5, -0.5}, {kW - 0.5, kH - 0.5}, matrix(1, 0, -1, kH - 1)},
        // A halved request (y -> y / 2 - 0.25 on a grid of 8 rows) turned upside down
        // afterwards: y -> 7 - (y / 2 - 0.25); before, it would be (7 - y) / 2 - 0.25.
        {"halved, then upside down", 0.5, {-0.5, -0.5}, {kW / 2 - 0.5, kH / 2 - 0.5}, matrix(0.5, -0.25, -0.5, 7.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrGiRequestScanLines request = wholeImage(c.scale);
        // The region replaces the one wholeImage laid exactly on the grid, while the request's own
        // transform stays a plain scale. Any move, stretch or flip in the answer must then come
        // from the region.
        request.regionLowerLeft = c.lowerLeft;
        request.regionUpperRight = c.upperRight;
        auto* definition = open<VexiDbRasterImageDef>(definitionId, DrDb::kForRead);
        Answer expected(definition->makeScanLinesA(&request, c.expected, nullptr, 0, 0, 50, 50, 0, record.id));
        // The same request without the region's part. It shows that the test can tell the
        // difference: in the cases where the region moves the grid, the answer must not equal this
        // one.
        Answer asItIs(
            definition->makeScanLinesA(&request, request.requestTransform, nullptr, 0, 0, 50, 50, 0, record.id));
        definition->close();
        DrDbRasterImage* entity = image(DrDb::kForRead);
        Answer answer(entity->getScanLines(request));
        entity->close();
        ASSERT_TRUE(answer && expected && asItIs);
        ASSERT_EQ(answer->status, 0);
        ASSERT_EQ(answer->bufferBytes, expected->bufferBytes);
        EXPECT_EQ(std::memcmp(answer->pixelBuffer, expected->pixelBuffer, std::size_t(expected->bufferBytes)), 0);
        const bool moved = std::string(c.what) != "the grid itself";
        EXPECT_EQ(std::memcmp(answer->pixelBuffer, asItIs->pixelBuffer, std::size_t(expected->bufferBytes)) != 0,
                  moved);
    }
}

TEST_F(CustomEntityDraw, OnlyATurnOtherThanAQuarterTurnIsClippedToTheImage)
{
    // A grid of 20 x 28 around the image: turned, what lies outside it is the fill, which a
    // clip to the image's rectangle makes transparent.
    DrGiRequestScanLines request = wholeImage();
    // Maxima of 19 and 27 give the 20 by 28 grid, and the region is set to match it, so no further
    // matrix is added to the transform.
    request.pixelMaxX = 19;
    request.pixelMaxY = 27;
    request.regionLowerLeft = {-0.5, 27.5};
    request.regionUpperRight = {19.5, -0.5};
    DrGeMatrix2d quarter;  // (x, y) -> (17 - y, x + 2)
    // Rows 0 to 15 go to columns 17 down to 2, and columns 0 to 23 to rows 2 to 25, which leaves a
    // border of two pixels on each side of the grid.
    quarter.entry[0][0] = 0, quarter.entry[0][1] = -1, quarter.entry[0][2] = kH + 1;
    quarter.entry[1][0] = 1, quarter.entry[1][1] = 0, quarter.entry[1][2] = 2;
    // The right-hand factor acts first: the shift takes the image's centre from (11.5, 7.5) to the
    // grid's own centre, (9.5, 13.5), and the result is then turned half a radian about (12, 8).
    const DrGeMatrix2d turned = DrGeMatrix2d::rotation(0.5, {kW / 2, kH / 2}) * DrGeMatrix2d::translation({-2, 6});
    for (const auto& [matrix, clipped] : {std::pair{quarter, false}, std::pair{turned, true}}) {
        SCOPED_TRACE(clipped ? "half a radian" : "a quarter turn");
        request.requestTransform = matrix;
        // The definition takes the boundary into its buffer where it lies.
        DrArray<DrGePoint2d> rectangle;
        // Filled anew for each matrix, because a boundary already changed by one call could not
        // serve the next. It follows the outer edges of the pixels, so no part of a border pixel
        // is cut off.
        for (const DrGePoint2d& corner : {DrGePoint2d(-0.5, -0.5), DrGePoint2d(kW - 0.5, -0.5),
                                          DrGePoint2d(kW - 0.5, kH - 0.5), DrGePoint2d(-0.5, kH - 0.5),
                                          DrGePoint2d(-0.5, -0.5)})
            rectangle.append(corner);
        auto* definition = open<VexiDbRasterImageDef>(definitionId, DrDb::kForRead);
        Answer plain(definition->makeScanLinesA(&request, matrix, nullptr, 0, 0, 50, 50, 0, record.id));
        Answer cut(definition->makeScanLinesA(&request, matrix, &rectangle, 0, 0, 50, 50, 0, record.id));
        definition->close();
        DrDbRasterImage* entity = image(DrDb::kForRead);
        Answer answer(entity->getScanLines(request));
        entity->close();
        ASSERT_TRUE(answer && plain && cut);
        ASSERT_EQ(answer->bufferBytes, 20 * 28 * 4);
        ASSERT_EQ(plain->bufferBytes, answer->bufferBytes);
        ASSERT_EQ(cut->bufferBytes, answer->bufferBytes);
        const std::size_t bytes = std::size_t(answer->bufferBytes);
        // If clipping made no difference for a matrix, the comparison below would hold whichever
        // way the entity had asked.
        EXPECT_NE(std::memcmp(plain->pixelBuffer, cut->pixelBuffer, bytes), 0);
        EXPECT_EQ(std::memcmp(answer->pixelBuffer, (clipped ? cut : plain)->pixelBuffer, bytes), 0);
    }
}

TEST_F(CustomEntityDraw, RealTimeDisplayDrawsOnlyWhileRtdisplayIsZero)
{
    struct Case {
        const char* what;
        // Whether the host says that the display is in real time; the variable matters only when
        // it does.
        int realTime;
        short rtdisplay;
        // Two ways for the query to fail, and whether pixels are expected. In both failing cases
        // the variable itself is 0, which would allow drawing, so it is the failed query that
        // counts as a no.
        bool refused, hidden, drawn;
    } cases[] = {
        {"not real time", 0, 1, false, false, true},
        {"RTDISPLAY 0", 1, 0, false, false, true},
        {"RTDISPLAY 1", 1, 1, false, false, false},
        {"the query refused", 1, 0, true, false, false},
        {"no query in the host", 1, 0, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The three host answers are set afresh for each case, so none is carried over from the
        // case before.
        hosttest::servicesAnswers().realTimeDisplay = k.realTime;
        hosttest::setRealTimeDisplayVariable(k.rtdisplay, k.refused);
        hosttest::hideDredGetVar(k.hidden);
        DrDbRasterImage* entity = image(DrDb::kForRead);
        Answer answer(entity->getScanLines(wholeImage()));
        entity->close();
        ASSERT_TRUE(answer);
        EXPECT_EQ(isEmptyAnswer(answer.get(), entityId), !k.drawn);
        EXPECT_EQ(answer->pixelBuffer != nullptr, k.drawn);
    }
}

TEST_F(CustomEntityDraw, RefusedRequestsGiveTheEmptyAnswerAndLeaveNothingOpen)
{
    // A standard definition, an unopenable one, an unloaded one, a region without area.
    const DrDbObjectId standard = addDefinition("standard", g_files.file("dense.tif"));
    auto* loaded = open<DrDbRasterImageDef>(standard, DrDb::kForWrite);
    // Loaded, so that its being a standard definition is the one thing left to refuse it for.
    ASSERT_EQ(loaded->load(), Drft::eOk);
    loaded->close();
    // Points the entity at the definition and asks it for the lines; the caller owns what is
    // returned and wraps it in an Answer. The definition stays set on the entity, so each call
    // names its own.
    auto answerFor = [&](DrDbObjectId definition, const DrGiRequestScanLines& request, bool unopenable = false) {
        DrDbRasterImage* entity = image(DrDb::kForWrite);
        EXPECT_EQ(entity->setImageDefId(definition), Drft::eOk);
        entity->downgradeOpen();
        if (unopenable) {
            // Set after the entity is open, or opening the entity itself would fail, and cleared
            // again before anything else is opened. Both ways of opening are made to fail, so the
            // result does not depend on which one the entity uses.
            hosttest::failDatabase(hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere);
            hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eOpenForWriteElsewhere);
        }
        DrGiSentScanLines* lines = entity->getScanLines(request);
        hosttest::clearDatabaseFaults();
        entity->close();
        return lines;
    };
    Answer fromStandard(answerFor(standard, wholeImage()));
    EXPECT_TRUE(isEmptyAnswer(fromStandard.get(), entityId));
    EXPECT_TRUE(hosttest::openObjects().empty()) << "the standard definition is closed again";

    Answer unopened(answerFor(definitionId, wholeImage(), true));
    EXPECT_TRUE(isEmptyAnswer(unopened.get(), entityId));

    DrGiRequestScanLines flat = wholeImage();
    // A height of 1e-11 is not exactly 0 and yet must count as no area: the scale onto the region
    // is refused by a tolerance and not by a test for equality.
    flat.regionUpperRight.y = flat.regionLowerLeft.y + 1e-11;
    Answer noArea(answerFor(definitionId, flat));
    EXPECT_TRUE(isEmptyAnswer(noArea.get(), entityId));

    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
    // Left to the end, as the cases before it need the definition loaded for their refusals to
    // have the cause they are meant to show.
    ASSERT_EQ(definition->unload(), Drft::eOk);
    definition->close();
    Answer unloaded(answerFor(definitionId, wholeImage()));
    EXPECT_TRUE(isEmptyAnswer(unloaded.get(), entityId));
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(CustomEntityDraw, AScaledRequestAsksForTheShrunkGridAndQualitySetsQuickDrawing)
{
    // Scale 2 over 100 x 100 device pixels: 50 x 50 pixels of the image's grid.
    DrGiRequestScanLines request;
    // The transform below maps the 24 by 16 image onto 96 by 64 device pixels, with 1.5 = 0.5 * 4
    // - 0.5 as its shift, so it fits in the 100 by 100 grid.
    request.pixelMaxX = request.pixelMaxY = 99;
    request.regionLowerLeft = {-0.5, 99.5};
    request.regionUpperRight = {99.5, -0.5};
    request.organization = kDrGiRGBA;
    request.engineBypass = 1;
    request.requestScale = 2.0;
    request.requestTransform.entry[0][0] = request.requestTransform.entry[1][1] = 4;
    request.requestTransform.entry[0][2] = request.requestTransform.entry[1][2] = 1.5;
    DrDbRasterImage* entity = image(DrDb::kForRead);
    Answer answer(entity->getScanLines(request));
    entity->close();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 0);
    // Four bytes a pixel on the shrunk grid: 100 / 2 = 50 pixels make 200 bytes a row.
    EXPECT_EQ(answer->rowBytes, 50 * 4);
    EXPECT_EQ(answer->bufferBytes, 50 * 50 * 4);

    // Low quality draws quickly when the engine is bypassed, as a quartered request shows:
    // smoothed, its pixels are not those under their centres. (Halved, both take those.)
    const DrGiRequestScanLines half = wholeImage(0.5), quarter = wholeImage(0.25);
    auto* definition = open<VexiDbRasterImageDef>(definitionId, DrDb::kForRead);
    // Asks the definition directly, with quick drawing switched by hand; it must be used while the
    // definition is still open.
    auto drawn = [&](const DrGiRequestScanLines& request, int quickDraw) {
        return Answer(definition->makeScanLinesA(&request, request.requestTransform, nullptr, quickDraw, 0, 50, 50, 0,
                                                 record.id));
    };
    Answer filtered = drawn(half, 0);
    Answer quick = drawn(quarter, 1), smoothed = drawn(quarter, 0);
    definition->close();
    ASSERT_TRUE(filtered && quick && smoothed);
    ASSERT_EQ(quick->bufferBytes, smoothed->bufferBytes);
    // Quick and smoothed pixels have to differ, or the quality loop below could not tell which of
    // the two was used.
    ASSERT_NE(std::memcmp(quick->pixelBuffer, smoothed->pixelBuffer, std::size_t(quick->bufferBytes)), 0);
    // The image's own grid asked at scale 2: device pixel x is the shrunk grid's x / 2 - 0.25,
    // the halved request's own transform.
    DrGiRequestScanLines own = wholeImage();
    // A 24 by 16 grid at scale 2 comes down to 12 by 8, the grid of the halved request, so the two
    // buffers have the same size.
    own.requestScale = 2.0;
    entity = image(DrDb::kForRead);
    Answer shrunk(entity->getScanLines(own));
    entity->close();
    ASSERT_TRUE(shrunk);
    ASSERT_EQ(shrunk->bufferBytes, filtered->bufferBytes);
    EXPECT_EQ(std::memcmp(shrunk->pixelBuffer, filtered->pixelBuffer, std::size_t(filtered->bufferBytes)), 0);
    for (int quality : {0, 1}) {
        setQuality(DrDbRasterVariables::ImageQuality(quality));
        entity = image(DrDb::kForRead);
        Answer drawnNow(entity->getScanLines(quarter));
        entity->close();
        ASSERT_TRUE(drawnNow);
        // Quality 0 is expected to ask for quick drawing and quality 1 for smoothing, from the
        // same request both times.
        const DrGiSentScanLines* expected = quality == 0 ? quick.get() : smoothed.get();
        ASSERT_EQ(drawnNow->bufferBytes, expected->bufferBytes);
        EXPECT_EQ(std::memcmp(drawnNow->pixelBuffer, expected->pixelBuffer, std::size_t(expected->bufferBytes)), 0)
            << "quality " << quality;
    }
}

TEST_F(CustomEntityDraw, WithoutTheBypassTheHostSaysWhetherTheDrawingWasCancelled)
{
    // The host reports a cancel throughout; with the bypass the answer must still say 0.
    hosttest::servicesAnswers().cancelled = 1;
    for (std::int16_t bypass : {0, 1}) {
        DrGiRequestScanLines request = wholeImage();
        request.engineBypass = bypass;
        DrDbRasterImage* entity = image(DrDb::kForRead);
        Answer answer(entity->getScanLines(request));
        entity->close();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->cancelled, bypass == 0 ? 1 : 0) << bypass;
    }
}

// The contours' vertices taken into the result's grid by the orientation's table, worked
// out here vertex by vertex.
TEST(CustomEntityContours, VerticesFollowTheOrientationsTable)
{
    // Seven vertices as x, y pairs in one flat list; the sizes below split them into a triangle
    // and a contour of four.
    std::int32_t points[] = {3, 4, 20, 4, 20, 30, 7, 7, 9, 7, 9, 12, 8, 15};
    std::int32_t sizes[] = {3, 4};
    for (double scale : {1.0, 2.0}) {
        for (int code = 0; code < 8; ++code) {
            DrGiRequestScanLines request;
            request.pixelMinX = 2;
            request.pixelMinY = 1;
            request.pixelMaxX = 41;
            request.pixelMaxY = 31;
            request.orientation = DrGiImageOrient(code);
            request.contourPoints = points;
            request.contourSizes = sizes;
            request.contourCount = 2;
            // At scale 1, d is 0, the extents are 41 - 2 = 39 and 31 - 1 = 30, and k is 1. At
            // scale 2, d is 0.25, the extents grow to 39.5 and 30.5, and k is 0.5: d shifts the
            // corner so that the shrunk pixels' centres fall between those of the device pixels
            // they cover.
            const double d = (1 - 1 / scale) / 2, w2 = 39 + 2 * d, h2 = 30 + 2 * d, k = 1 / scale;
            // Where P moves and the axes E0, E1 (x, y pairs) for each code.
            const double moves[8][2] = {{0, h2}, {0, 0}, {w2, h2}, {w2, 0}, {0, h2}, {w2, h2}, {0, 0}, {w2, 0}};
            // Codes 0 to 3 keep x along x and differ in direction; codes 4 to 7 exchange x and y.
            const double axes[8][4] = {{k, 0, 0, -k}, {k, 0, 0, k},   {-k, 0, 0, -k}, {-k, 0, 0, k},
                                       {0, -k, k, 0}, {0, -k, -k, 0}, {0, k, k, 0},   {0, k, -k, 0}};
            const double px = 2 - d + moves[code][0], py = 1 - d + moves[code][1];
            std::vector<std::int32_t> expected;
            for (int i = 0; i < 7; ++i) {
                // Takes the vertex relative to P, projects it on E0 and E1, and rounds to the
                // nearest whole number. For code 0 at scale 1, P is (2, 31), so (3, 4) gives a =
                // 1, b = -27 and becomes (1, 27). At scale 2, P is (1.75, 31.25) and the same
                // vertex gives 0.625 and 13.625, rounded to (1, 14).
                const double a = points[2 * i] - px, b = points[2 * i + 1] - py;
                const double* e = axes[code];
                expected.push_back(std::int32_t(std::floor(a * e[0] + b * e[2] + 0.5)));
                expected.push_back(std::int32_t(std::floor(a * e[1] + b * e[3] + 0.5)));
            }
            EXPECT_EQ(VexiDbImpRasterImage::mapContours(request, scale), expected)
                << "orientation " << code << ", scale " << scale;
        }
    }
    // Without contours, or a first contour of two points: nothing.
    DrGiRequestScanLines request;
    EXPECT_TRUE(VexiDbImpRasterImage::mapContours(request, 1).empty());
    request.contourPoints = points;
    request.contourSizes = sizes;
    request.contourCount = 2;
    // The request points at this array, so the change reaches it without setting it again. The
    // second contour still has its four points, yet the short first one is enough for an empty
    // result.
    sizes[0] = 2;
    EXPECT_TRUE(VexiDbImpRasterImage::mapContours(request, 1).empty());
}

}  // namespace
