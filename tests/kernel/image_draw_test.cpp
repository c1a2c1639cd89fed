/*
 * Draws small shapes into real images and compares the set of inked pixels with shapes worked out
 * by hand, for gray, RGB and bitonal images. It also pins down how the pen follows the requested
 * size, and what drawing returns without a pen or without pixels to draw on. A missing pen is
 * reported as an error, whereas an empty or null image is accepted and drawing on it succeeds.
 */
#include "draw_fixture.h"

#include "kernel/draw/image_draw.h"

#include <gtest/gtest.h>

namespace {

using namespace drawtest;
using Type = Pixa::DataModelAttributes::PixelType;

class ImageDrawTest : public ::testing::TestWithParam<Type> {};

TEST_P(ImageDrawTest, WorkedShapesReadBackFromTheImage)
{
    TestImage image(GetParam(), 30, 24);
    VexGmImageDraw draw(image.image.get(), image.ink, Pixa::Size(1, 1));
    // The slope is 0.4, so y runs 0, 0.4, 0.8, 1.2, 1.6, 2 over the six columns and rounds to 0,
    // 0, 1, 1, 2, 2.
    EXPECT_EQ(draw.line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(5, 2))), eOk);
    EXPECT_EQ(image.inked(), (PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));

    // A 3 by 3 pen on a run of 5 positions from (10, 10): the block x 9..15, y 9..11.
    TestImage block(GetParam(), 30, 24);
    VexGmImageDraw pen(block.image.get(), block.ink, Pixa::Size(3, 3));
    EXPECT_EQ(pen.line(VexGmLine(VexGmPoint(10, 10), VexGmPoint(14, 10))), eOk);
    PixelSet expected;
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 15; ++x)
            expected.insert({x, y});
    // Comparing whole sets catches stray pixels as well as missing ones among the 3 rows of 7.
    EXPECT_EQ(block.inked(), expected);

    // The colour itself lands in the image.
    std::unique_ptr<Pixa::ImageContext> c(block.image->createContext(Pixa::kReadOnlyAccess, 4));
    // A bitonal image stores ink as 1, so the ink's own value can be expected back from the other
    // two types only.
    EXPECT_EQ(c->getPixel(12, 10).value, GetParam() == Pixa::DataModelAttributes::kBitonal ? 1u : block.ink.value);
}

INSTANTIATE_TEST_SUITE_P(Models, ImageDrawTest,
                         ::testing::Values(Pixa::DataModelAttributes::kGray, Pixa::DataModelAttributes::kRgb,
                                           Pixa::DataModelAttributes::kBitonal));

TEST(ImageDraw, PenKindFollowsTheSize)
{
    TestImage image(Pixa::DataModelAttributes::kGray, 16, 16);
    // Built without a colour and size, the draw has no pen until the first setPen().
    VexGmImageDraw draw(image.image.get());
    EXPECT_EQ(draw.line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(3, 3))), eUnInitializedData);
    EXPECT_TRUE(image.inked().empty());

    RecordingPen probe;
    const auto kindAfter = [&](Pixa::Size size) {
        draw.setPen(image.ink, size);
        // VexGmDraw's setPen() takes a pen and returns the one it replaces. The probe must come
        // out again at once, so that the next resize finds the draw's own pen in place.
        VexGmDraw& base = draw;  // a peek at the owned pen, put straight back
        VexGmPen* pen = base.setPen(&probe);
        base.setPen(pen);
        return pen;
    };
    EXPECT_EQ(kindAfter({1, 1})->penKind(), VexGmPen::kThin);
    EXPECT_EQ(kindAfter({0, 0})->penKind(), VexGmPen::kThin);
    EXPECT_EQ(kindAfter({2, 1})->penKind(), VexGmPen::kRectangular);
    VexGmPen* five = kindAfter({5, 5});
    EXPECT_EQ(kindAfter({3, 3}), five);  // resized in place
    // Reading through the older pointer relies on the check above: had the pen been replaced
    // instead of resized, five would no longer point at the current one.
    EXPECT_EQ(static_cast<VexGmRectangularPen*>(five)->penSize(), Pixa::Size(3, 3));
    EXPECT_EQ(kindAfter({1, 2})->penKind(), VexGmPen::kRectangular);
    EXPECT_EQ(kindAfter({1, 1})->penKind(), VexGmPen::kThin);

    // Freeing differs from never having had a pen: afterwards setPen() with a colour and size
    // fails instead of making a new one. The second freePen() below runs with no pen left.
    draw.freePen();
    EXPECT_EQ(draw.setPen(image.ink, Pixa::Size(1, 1)), eUnInitializedData);
    EXPECT_EQ(draw.point(VexGmPoint(2, 2)), eUnInitializedData);
    draw.freePen();
}

TEST(ImageDraw, EmptyOrMissingImagesDrawNothing)
{
    Pixa::Image empty;
    VexGmImageDraw onEmpty(&empty, Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 9), Pixa::Size(3, 3));
    EXPECT_EQ(onEmpty.line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(5, 5))), eOk);
    VexGmImageDraw onNull(nullptr, Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 9), Pixa::Size(1, 1));
    EXPECT_EQ(onNull.filledCircle(DrGePoint2d(2, 2), 2), eOk);
    VexGmImageDraw plain(&empty);
    // setPen() does not depend on the image having pixels, so it succeeds here too.
    EXPECT_EQ(plain.setPen(Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 9), Pixa::Size(1, 1)), eOk);
    EXPECT_EQ(plain.point(VexGmPoint(0, 0)), eOk);
}

}  // namespace
