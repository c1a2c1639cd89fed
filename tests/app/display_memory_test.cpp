// A block holding an image, referred to thousands of times at a scale that puts each
// reference below a pixel: the display's heap while it draws does not grow with the count
// of references, and the picture is the one drawn with all that was drawn kept. This
// program's operator new counts the bytes live.
#include <gtest/gtest.h>

#include "host/app/display.h"
#include "host/drdb/entity.h"
#include "host/drdb/gi.h"
#include "host/drdb/hooks.h"
#include "host/drdb/symbol_tables.h"
#include "tests/app/gradient.h"
#include "tests/app/pillow_png.h"
#include "tests/support/counting_heap.h"
#include "tests/support/drawing_tables.h"
#include "tests/support/fixture_files.h"

namespace {

// The image's size in pixels, a drawing unit a pixel.
constexpr int kW = 13, kH = 7;

// An image entity whose lower-left corner lies at the origin: its frame, then the image.
class FramedImage : public DrDbEntity {
public:
    bool worldDraw(DrGiWorldDraw*) override { return false; }
    void viewportDraw(DrGiViewportDraw* draw) override
    {
        const DrGeVector3d u(kW, 0, 0), v(0, kH, 0);
        const DrGePoint3d origin;
        const DrGePoint3d frame[5] = {origin, origin + u, origin + u + v, origin + v, origin};
        draw->geometry().polyline(5, frame);
        DrGeMatrix2d pixelToEye;
        pixelToEye.setCoordSystem({0.5, kH - 0.5}, {1, 0}, {0, -1});
        draw->geometry().rasterImageDc(origin, u, v, pixelToEye, objectId(), kDrGiRGBA, kW, kH, 32, false,
                                       kDrGiFromEntity, origin.asVector(), kDrGiRGBA, pixelToEye, kW, kH);
    }
};

// Answers with the gradient, sampled through the request's transform.
class GradientSource : public ScanLineSource {
public:
    DrGiSentScanLines* getScanLines(DrDbObjectId, const DrGiRequestScanLines& request) override
    {
        ++asked;
        return apptest::gradientAnswer(request, request.requestTransform.inverse(), kW, kH);
    }
    void freeScanLines(DrDbObjectId, DrGiSentScanLines* lines) override
    {
        delete[] lines->pixelBuffer;
        delete lines;
    }
    int asked = 0;
};

constexpr int kReferences = 2000;

TEST(DisplayMemory, ManyReferencesBelowAPixelTakeNoMoreHeapThanABand)
{
    DrDbDatabase db;
    const DrDbObjectId block = testdrawing::block(db, "image");
    auto* image = new FramedImage;
    image->setDatabaseDefaults(&db);
    testdrawing::append(block, image);
    const DrDbObjectId space = testdrawing::block(db, kDrDbModelSpace);
    // Two pixels apart along a row, a pixel's phase different each time.
    for (int i = 0; i < kReferences; ++i)
        testdrawing::append(space, new DrDbBlockReference({40.0 * i + 3.7 * (i % 5), 3.1 * (i % 3), 0}, block));
    PixaTest::TemporaryFolder folder;
    DisplayOptions options;
    options.scale = 0.05;
    options.output = folder.file("kept.png");
    GradientSource keeping;
    const DisplayResult kept = display(&db, options, &keeping);
    ASSERT_TRUE(kept.ok) << kept.error;
    ASSERT_GT(kept.width, 3000);
    const apptest::Picture whole = apptest::readWithPillow(options.output);
    ASSERT_EQ(whole.width, kept.width);

    // Bands of one row: every band walks the drawing again.
    options.bandBytes = 3 * std::int64_t(kept.width);
    options.output = folder.file("walked.png");
    for (bool counted : {false, true}) {
        // The first round leaves the drawing's record of events as long as the second
        // needs: only the display's own heap is counted.
        hosttest::clearDbEvents();
        GradientSource walking;
        if (counted)
            CountingHeap::start();
        const DisplayResult walked = display(&db, options, &walking);
        const std::int64_t peak = counted ? CountingHeap::stop() : 0;
        ASSERT_TRUE(walked.ok) << walked.error;
        EXPECT_EQ(walking.asked, keeping.asked);
        if (counted) {
            EXPECT_LE(peak, 256 << 10);
        }
    }
    const apptest::Picture banded = apptest::readWithPillow(options.output);
    EXPECT_EQ(banded.width, whole.width);
    EXPECT_EQ(banded.height, whole.height);
    EXPECT_TRUE(banded.rgb == whole.rgb);
}

}  // namespace
