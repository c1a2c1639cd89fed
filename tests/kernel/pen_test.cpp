/*
 * Checks which pixels the rectangular and thin pens write, and which colours the pixel writer
 * takes. A pen is built on a recording writer and told to draw runs of positions, and the recorded
 * pixels are held against a plain union of stamps from stampUnion. A rectangular pen remembers its
 * last stamp between calls, so the order of draws matters: a later draw may write just the columns
 * that are new. The number of writes is checked apart from the set of pixels, because the set
 * hides repeats.
 */
#include "draw_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace drawtest;

// Every full stamp of the positions, clipped to the image.
PixelSet stampUnion(const std::vector<Pixel>& centres, int w, int h, int penW, int penH, int width, int height)
{
    // A stamp starts penW / 2 left of its centre, with the division rounding down: a width of 3 at
    // x 10 covers 9..11, a width of 4 covers 8..11. The set merges overlapping stamps.
    PixelSet out;
    for (const auto& [cx, cy] : centres)
        for (int y = cy - penH / 2; y < cy - penH / 2 + h; ++y)
            for (int x = cx - penW / 2; x < cx - penW / 2 + w; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height)
                    out.insert({x, y});
    return out;
}

TEST(Pens, RectangularRunWritesTheFullStampOnceThenNewColumns)
{
    RecordingWriter writer(Pixa::Size(40, 40));
    VexGmRectangularPen pen(writer, Pixa::Size(3, 3));
    pen.draw(Pixa::Offset(10, 10), 1);
    EXPECT_EQ(writer.count(), 9);
    // A step right uncovers one new column of three pixels; a whole stamp written again would add
    // 9. The last count, 9 + 12 = 21, equals the number of distinct pixels, so none was written
    // twice.
    for (int i = 1; i < 5; ++i) {
        pen.draw(Pixa::Offset(10 + i, 10), 1);
        EXPECT_EQ(writer.count(), 9 + 3 * i);
    }
    EXPECT_EQ(writer.pixels(), stampUnion({{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}, 3, 3, 3, 3, 40, 40));
    EXPECT_EQ(writer.pixels().size(), 21u);  // x 9..15, y 9..11

    RecordingWriter run(Pixa::Size(40, 40));
    VexGmRectangularPen runPen(run, Pixa::Size(3, 3));
    runPen.draw(Pixa::Offset(10, 10), 5);
    EXPECT_EQ(run.count(), 9 + 4 * 3);
    EXPECT_EQ(run.pixels(), writer.pixels());
}

TEST(Pens, StampsAreCentredAndClippedAtTheImageEdge)
{
    RecordingWriter even(Pixa::Size(40, 40));
    VexGmRectangularPen(even, Pixa::Size(4, 4)).draw(Pixa::Offset(10, 10), 1);
    EXPECT_EQ(even.pixels(), stampUnion({{10, 10}}, 4, 4, 4, 4, 40, 40));
    EXPECT_EQ(even.pixels().begin()->first, 8);

    RecordingWriter corner(Pixa::Size(40, 40));
    VexGmRectangularPen pen(corner, Pixa::Size(3, 3));
    // The stamp spans -1..1 both ways, which leaves four pixels in the image. The step right then
    // brings in column 2 with rows 0 and 1, making 6 writes.
    pen.draw(Pixa::Offset(0, 0), 1);
    EXPECT_EQ(corner.pixels(), (PixelSet{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    pen.draw(Pixa::Offset(1, 0), 1);
    EXPECT_EQ(corner.count(), 6);
    EXPECT_EQ(corner.writes.count({2, 0}), 1u);
    EXPECT_EQ(corner.writes.count({2, 1}), 1u);

    // After reset or a new size the next stamp is full again.
    pen.reset();
    // The stamp covers columns 1..3 and rows 0..1. Six writes are due although columns 1 and 2
    // already hold ink.
    pen.draw(Pixa::Offset(2, 0), 1);
    EXPECT_EQ(corner.count(), 6 + 6);
    pen.setWidths(Pixa::Size(1, 3));
    EXPECT_EQ(pen.penSize(), Pixa::Size(1, 3));
    pen.draw(Pixa::Offset(3, 5), 1);
    EXPECT_EQ(corner.count(), 12 + 3);
}

TEST(Pens, RunStartingLeftOfTheImageKeepsItsVisiblePart)
{
    // A stamp wholly off the image skips that position only; the run goes on.
    RecordingWriter writer(Pixa::Size(20, 20));
    VexGmRectangularPen pen(writer, Pixa::Size(3, 3));
    pen.draw(Pixa::Offset(-10, 5), 15);
    std::vector<Pixel> centres;
    for (int x = -10; x <= 4; ++x)
        centres.push_back({x, 5});
    EXPECT_EQ(writer.pixels(), stampUnion(centres, 3, 3, 3, 3, 20, 20));
    // Six columns of three rows are 18 distinct pixels, so 3 of the 21 writes fall on pixels
    // already written.
    EXPECT_EQ(writer.count(), 3 + 6 * 3);  // x 0..5: the first stamp is two columns wide
}

TEST(Pens, StrokesEqualTheUnionOfFullStamps)
{
    std::mt19937 random(46);
    for (int trial = 0; trial < 400; ++trial) {
        const int penW = 1 + int(random() % 6);
        const int penH = 1 + int(random() % 5);
        const int width = 8 + int(random() % 10);
        const int height = 8 + int(random() % 10);
        RecordingWriter writer(Pixa::Size(width, height));
        VexGmRectangularPen pen(writer, Pixa::Size(penW, penH));
        VexGmDraw draw(&pen);
        std::vector<Pixel> centres;
        // Gives -6..extent + 5, so stamps may fall inside, across or wholly beyond an edge.
        const auto coordinate = [&](int extent) { return int(random() % unsigned(extent + 12)) - 6; };
        switch (trial % 3) {
        case 0: {  // a run
            const Pixa::Offset p(coordinate(width), coordinate(height));
            const int n = int(random() % 20);
            pen.draw(p, n);
            // A count of 0 still draws one position, hence the lower bound of 1.
            for (int i = 0; i < std::max(n, 1); ++i)
                centres.push_back({p.x + i, p.y});
            break;
        }
        case 1: {  // points
            // The points share one pen with no reset between them, so jumps in any direction must
            // leave no gap where the pen reuses its last stamp.
            for (int i = 0; i < 5; ++i) {
                const Pixa::Offset p(coordinate(width), coordinate(height));
                draw.point(VexGmPoint(p));
                centres.push_back({p.x, p.y});
            }
            break;
        }
        default: {  // a line, its positions taken from a recording pen
            const VexGmLine l(VexGmPoint(coordinate(width), coordinate(height)),
                              VexGmPoint(coordinate(width), coordinate(height)));
            // Taking the centres from the rasteriser itself keeps this a test of the pen: a change
            // in how lines step alters both sides alike.
            RecordingPen positions;
            VexGmDraw(&positions).line(l);
            centres = positions.positions;
            draw.line(l);
        }
        }
        ASSERT_EQ(writer.pixels(), stampUnion(centres, penW, penH, penW, penH, width, height))
            << "trial " << trial << " pen " << penW << "x" << penH;
    }
}

TEST(Pens, ThinPenClipsEachPositionAndHandlesAtLeastOne)
{
    RecordingWriter writer(Pixa::Size(10, 10));
    VexGmThinPen pen(writer);
    // The count of 0 gives one pixel. The next runs cover x -2..2 and 8..11, cut to 0..2 and 8..9,
    // and row 10 lies just below the image.
    pen.draw(Pixa::Offset(3, 3), 0);
    pen.draw(Pixa::Offset(-2, 4), 5);
    pen.draw(Pixa::Offset(8, 5), 4);
    pen.draw(Pixa::Offset(0, 10), 4);
    EXPECT_EQ(writer.pixels(), (PixelSet{{3, 3}, {0, 4}, {1, 4}, {2, 4}, {8, 5}, {9, 5}}));
    EXPECT_EQ(pen.penKind(), VexGmPen::kThin);
}

TEST(Pens, WriterColourRules)
{
    TestImage gray(Pixa::DataModelAttributes::kGray, 4, 4);
    VexGmSetPixel grayWriter(gray.image.get(), Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 7));
    EXPECT_EQ(grayWriter.getHardExtents(), Pixa::Size(4, 4));
    // An RGB colour on a gray image becomes its luma: 0.299 * 200 + 0.587 * 100 + 0.114 * 50 is
    // about 124.
    EXPECT_EQ(grayWriter.setColor(Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, Pixa::RgbColor(200, 100, 50).word())), eOk);
    EXPECT_EQ(grayWriter.color().value, 124u);

    TestImage rgb(Pixa::DataModelAttributes::kRgb, 4, 4);
    VexGmSetPixel rgbWriter(rgb.image.get(), rgb.ink);
    // The call reports eOk but the colour stays as it was, so the return value does not tell
    // whether a gray colour was taken.
    EXPECT_EQ(rgbWriter.setColor(Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 9)), eOk);
    EXPECT_EQ(rgbWriter.color(), rgb.ink);

    TestImage bitonal(Pixa::DataModelAttributes::kBitonal, 4, 4);
    VexGmSetPixel bitWriter(bitonal.image.get(), Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0));
    // A bitonal writer holds 1 even when given 0, both at construction and through setColor.
    EXPECT_EQ(bitWriter.color().value, 1u);
    bitWriter.setColor(Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0));
    EXPECT_EQ(bitWriter.color().value, 1u);
    bitWriter.set(Pixa::Offset(2, 1));
    bitWriter.flush();
    EXPECT_EQ(bitonal.inked(), (PixelSet{{2, 1}}));

    Pixa::Image empty;
    // An empty or null image gives a usable writer: its extents are zero, and its colour falls
    // back to kOneBit whatever ink was passed.
    EXPECT_EQ(VexGmSetPixel(&empty).getHardExtents(), Pixa::Size(0, 0));
    EXPECT_EQ(VexGmSetPixel(nullptr, rgb.ink).color().type, Pixa::DataModelAttributes::kOneBit);
}

}  // namespace
