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
        ++draws;
        const DrGeVector3d u(kW, 0, 0), v(0, kH, 0);
        const DrGePoint3d origin;
        const DrGePoint3d frame[5] = {origin, origin + u, origin + u + v, origin + v, origin};
        draw->geometry().polyline(5, frame);
        DrGeMatrix2d pixelToEye;
        pixelToEye.setCoordSystem({0.5, kH - 0.5}, {1, 0}, {0, -1});
        draw->geometry().rasterImageDc(origin, u, v, pixelToEye, objectId(), kDrGiRGBA, kW, kH, 32, false,
                                       kDrGiFromEntity, origin.asVector(), kDrGiRGBA, pixelToEye, kW, kH);
    }
    static inline int draws = 0;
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
    // Each display twice, the second counted: what the first makes once for the process
    // is there for the second, so that only the display's own heap is counted; the
    // drawing keeps no record of its events.
    auto twice = [&](GradientSource& source, std::int64_t& peak, int& draws) {
        DisplayResult result;
        for (bool counted : {false, true}) {
            hosttest::recordDbEvents(false);
            source.asked = 0;
            FramedImage::draws = 0;
            if (counted)
                CountingHeap::start();
            result = display(&db, options, &source);
            peak = counted ? CountingHeap::stop() : 0;
        }
        draws = FramedImage::draws;
        return result;
    };
    // Kept whole: the drawing is walked once, and what it drew takes room for itself.
    GradientSource keeping;
    std::int64_t keptPeak = 0;
    int keptDraws = 0;
    const DisplayResult kept = twice(keeping, keptPeak, keptDraws);
    ASSERT_TRUE(kept.ok) << kept.error;
    ASSERT_GT(kept.width, 3000);
    EXPECT_EQ(keptDraws, kReferences);
    EXPECT_LE(keptPeak, 4 << 20);
    const apptest::Picture whole = apptest::readWithPillow(options.output);
    ASSERT_EQ(whole.width, kept.width);

    // Bands of one row, too small to keep what was drawn: every band walks the drawing
    // again, after the walk that fits the picture.
    options.bandBytes = 3 * std::int64_t(kept.width);
    options.output = folder.file("walked.png");
    GradientSource walking;
    std::int64_t walkedPeak = 0;
    int walkedDraws = 0;
    const DisplayResult walked = twice(walking, walkedPeak, walkedDraws);
    ASSERT_TRUE(walked.ok) << walked.error;
    EXPECT_EQ(walking.asked, keeping.asked);
    EXPECT_EQ(walkedDraws, kReferences * (1 + kept.height));
    EXPECT_LE(walkedPeak, 256 << 10);
    const apptest::Picture banded = apptest::readWithPillow(options.output);
    EXPECT_EQ(banded.width, whole.width);
    EXPECT_EQ(banded.height, whole.height);
    EXPECT_TRUE(banded.rgb == whole.rgb);
}

}  // namespace
