// The host's drawing of image entities through the recording draw: the image handed to
// the device with the values the display needs, in their order, and the frame's edges.
#include <gtest/gtest.h>

#include <cmath>

#include "host/drpxsobj/pxs_utils.h"
#include "host/testkit/recording_draw.h"
#include "tests/hostraster/raster_fixture.h"
#include "tests/support/fixture_files.h"

namespace {

using rastertest::RasterTest;

// Each test begins with a 30x20 teal TIFF loaded into a definition and an image entity that refers
// to it, both closed again. A test calls draw() to orient and draw the entity, then checks the
// calls the recording kept. The recording gathers calls over a whole test, so a second draw adds
// to the first unless it is cleared between them.
class RasterDraw : public RasterTest {
protected:
    void SetUp() override
    {
        // The base creates db, which addDefinition and addDrDbObject below use, so it must run
        // first.
        RasterTest::SetUp();
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 30x20 xc:teal -type TrueColor -depth 8 '" +
                                         folder.file("teal.tif") + "'"));
        definitionId = addDefinition("teal", folder.file("teal.tif"));
        auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
        ASSERT_EQ(definition->load(), Drft::eOk);
        definition->close();
        auto* image = new DrDbRasterImage;
        ASSERT_EQ(db->addDrDbObject(entityId, image), Drft::eOk);
        ASSERT_EQ(image->setImageDefId(definitionId), Drft::eOk);
        // The entity stays open after it is added; left so, the base's TearDown would report it as
        // a failure.
        image->close();
    }
    // Places the image and draws it.
    hosttest::RecordingDraw& draw(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v)
    {
        // Opened for write because the orientation changes, then downgraded before drawing and
        // closed before the return, so no open object is left behind.
        auto* image = open<DrDbRasterImage>(entityId, DrDb::kForWrite);
        EXPECT_EQ(image->setOrientation(origin, u, v), 1);
        image->downgradeOpen();
        recording.draw(image);
        image->close();
        return recording;
    }
    PixaTest::TemporaryFolder folder;
    DrDbObjectId definitionId, entityId;
    hosttest::RecordingDraw recording;
};

DrGePoint2d apply(const DrGeMatrix2d& m, double x, double y)
{
    return DrGePoint2d(x, y).transformBy(m);
}

TEST_F(RasterDraw, AnAlignedImageGoesToTheDeviceThenItsFrameIsDrawn)
{
    draw({5, 7, 0}, {60, 0, 0}, {0, 40, 0});
    const auto& calls = recording.calls();
    // One image call and four frame edges; asserting the count first keeps the indexing below in
    // range.
    ASSERT_EQ(calls.size(), 5u);
    ASSERT_EQ(calls[0].call, "rasterImageDc");
    const hosttest::GiRasterImage& dc = calls[0].image;
    EXPECT_EQ(calls[0].traits.selectionMarker, 0);
    EXPECT_EQ(dc.origin, DrGePoint3d(5, 7, 0));
    EXPECT_EQ(dc.u, DrGeVector3d(60, 0, 0));
    EXPECT_EQ(dc.v, DrGeVector3d(0, 40, 0));
    // Pixel (-0.5, -0.5) at the top-left corner, the last pixel's far corner at the
    // bottom-right one: two drawing units a pixel.
    EXPECT_EQ(apply(dc.pixelToDc, -0.5, -0.5), DrGePoint2d(5, 47));
    // x is 5 + 2 * (29.5 + 0.5) = 65 and y is 47 - 2 * (19.5 + 0.5) = 7: y falls as pixel rows go
    // down.
    EXPECT_EQ(apply(dc.pixelToDc, 29.5, 19.5), DrGePoint2d(65, 7));
    EXPECT_EQ(dc.entityId, entityId);
    EXPECT_EQ(dc.organization, 3);
    EXPECT_EQ(dc.width, 30u);
    EXPECT_EQ(dc.height, 20u);
    EXPECT_EQ(dc.colorDepth, 32);
    EXPECT_FALSE(dc.transparency);
    EXPECT_EQ(dc.source, kDrGiFromEntity);
    EXPECT_EQ(dc.unrotatedOrigin, DrGeVector3d(5, 7, 0));
    EXPECT_EQ(dc.originalOrganization, 3);
    // With no rotation, the unrotated values equal the ones sent.
    EXPECT_TRUE(dc.unrotatedPixelToDc.isEqualTo(dc.pixelToDc));
    EXPECT_EQ(dc.unrotatedWidth, 30u);
    EXPECT_EQ(dc.unrotatedHeight, 20u);
    // The frame after the image, an edge a polyline, markers from 1.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(calls[size_t(i)].call, "polyline");
        EXPECT_EQ(calls[size_t(i)].traits.selectionMarker, i);
        EXPECT_EQ(calls[size_t(i)].points.size(), 2u);
        EXPECT_EQ(calls[size_t(i)].values[0], -1.0);
    }
}

TEST_F(RasterDraw, ATurnedImageIsSentTransparentWithItsUnrotatedValues)
{
    // A turn of 30 degrees with sides still 30 and 20 long, so one drawing unit a pixel;
    // unrotated, the image spans (0, 20) to (30, 0).
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    draw({0, 0, 0}, {30 * c, 30 * s, 0}, {-20 * s, 20 * c, 0});
    const auto images = recording.callsNamed("rasterImageDc");
    ASSERT_EQ(images.size(), 1u);
    const hosttest::GiRasterImage& dc = images[0].image;
    EXPECT_TRUE(dc.transparency);
    EXPECT_EQ(apply(dc.unrotatedPixelToDc, -0.5, -0.5), DrGePoint2d(0, 20));
    EXPECT_EQ(apply(dc.unrotatedPixelToDc, 29.5, 19.5), DrGePoint2d(30, 0));
    // The device size covers the turned outline, in image pixels.
    EXPECT_GT(dc.width, 30u);
    // The turned outline is about 30c + 20s = 36 wide and 30s + 20c = 32.3 high.
    EXPECT_GT(dc.height, 20u);
}

TEST_F(RasterDraw, HiddenDraggedOrAbortedImagesAreNotSent)
{
    auto* image = open<DrDbRasterImage>(entityId, DrDb::kForWrite);
    image->setDisplayOpt(DrDbRasterImage::kShow, 0);
    image->close();
    draw({0, 0, 0}, {30, 0, 0}, {0, 20, 0});
    EXPECT_TRUE(recording.callsNamed("rasterImageDc").empty());
    // Turning kShow off drops the image only; its four frame edges are still drawn.
    EXPECT_EQ(recording.callsNamed("polyline").size(), 4u);

    // Without this the four edges of the first draw would still be recorded and the last check
    // would fail.
    recording.clear();
    // The image is still hidden here, so it is the frame that the abort must hold back.
    recording.setRegenAbort(true);
    draw({0, 0, 0}, {30, 0, 0}, {0, 20, 0});
    EXPECT_TRUE(recording.calls().empty());
}

}  // namespace
