// The image painter: the default frame, exact quarter turns, flips with scales, frames
// painted pixel by pixel, unturned frames sampled a tile at a time, frames that show
// nothing or only a pixel or two, rotated frames, drawing from rows, reduced reads
// straight from a file, plain samples of file images, bad frames, and the polygon clip that
// finds the visible region.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_row_adapters.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/painter/image_transform.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/transform/align_to_box.h"
#include "imaging/filters/transform/blank_source.h"
#include "imaging/filters/transform/rotate.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/filters/shear_rows.h"
#include "tests/support/fixture_files.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr auto kDefaultTiles = DataModelAttributes::kTileDefault;

using PainterTest = SessionTest;

// Gray levels 1..255 only, so that the fill 0 tells uncovered pixels apart.
Plane inkPlane(int width, int height, uint32_t seed = 1)
{
    Plane p = noisePlane(width, height, 1, seed);
    for (uint8_t& v : p.pixels)
        v = uint8_t(v | 1);
    return p;
}

Image imageOf(const Plane& plane)
{
    return Image(rowsOfPlane(plane), kDefaultTiles);
}

// Whether any stage of the chain is a T.
template <class T>
bool hasStage(RowProviderInterface* rows)
{
    if (!rows)
        return false;
    if (dynamic_cast<T*>(rows))
        return true;
    auto* filter = dynamic_cast<ImageFilter*>(rows);
    if (!filter)
        return false;
    for (int i = 0; i < filter->numInputs(); ++i)
        if (hasStage<T>(filter->input(i)))
            return true;
    return false;
}

// How many pixels of out differ from the source pixel under their centre (back maps
// output pixels to source pixels), or from clear (its low bytes) beyond the source.
int pixelsNotUnderCentres(const Plane& out, const Plane& in, const Matrix2d& back, uint64_t clear)
{
    int wrong = 0;
    for (int j = 0; j < out.height; ++j)
        for (int i = 0; i < out.width; ++i) {
            Point2d p(i, j);
            p.transformBy(back);
            const int x = int(std::trunc(p.x + 0.5));
            const int y = int(std::trunc(p.y + 0.5));
            const bool inside = x >= 0 && y >= 0 && x < in.width && y < in.height;
            const auto* expected = inside ? in.at(x, y) : reinterpret_cast<const uint8_t*>(&clear);
            wrong += std::memcmp(out.at(i, j), expected, size_t(out.pixelBytes)) != 0;
        }
    return wrong;
}

TEST_F(PainterTest, TheDefaultFrameRendersTheImageUnchanged)
{
    const Plane in = inkPlane(37, 23);
    Image image = imageOf(in);
    ImageTransform painter(&image, Size(37, 23));
    EXPECT_EQ(painter.origin(), Point2d(0.0, 0.0));
    EXPECT_TRUE(painter.xAxis().isEqualTo(Vector2d(37, 0)));
    EXPECT_EQ(painter.fillColor(), Image::rep(image)->clearColor());
    const std::unique_ptr<RowProviderInterface> rows(painter.draw(2, false, false));
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(hasStage<AlignToBox>(rows.get()));
    EXPECT_FALSE(hasStage<ShearRotation>(rows.get()));
    EXPECT_EQ(planeOf(*rows, 1), in);
}

TEST_F(PainterTest, QuarterTurnsAreExactAndNeedNoShears)
{
    const Plane in = inkPlane(31, 17);
    Image image = imageOf(in);
    ImageTransform painter(&image, Size(17, 31));
    painter.setRotation(1);
    EXPECT_TRUE(painter.xAxis().isEqualTo(Vector2d(0, 31)));
    EXPECT_TRUE(painter.yAxis().isEqualTo(Vector2d(-17, 0)));
    painter.moveTo(Point2d(17.0, 0.0));
    const std::unique_ptr<RowProviderInterface> rows(painter.draw(2, false, false));
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(hasStage<ShearRotation>(rows.get()));
    const Plane out = planeOf(*rows, 1);
    ASSERT_EQ(out.width, 17);
    for (int j = 0; j < 31; ++j)
        for (int i = 0; i < 17; ++i)
            ASSERT_EQ(out.gray(i, j), in.gray(j, 16 - i)) << i << "," << j;

    // A turn by exactly 90 degrees through the angle setter takes the same road.
    ImageTransform turned(&image, Size(17, 31));
    turned.setRotation(kPi / 2);
    turned.moveTo(Point2d(17.0, 0.0));
    const std::unique_ptr<RowProviderInterface> again(turned.draw(2, false, false));
    EXPECT_FALSE(hasStage<ShearRotation>(again.get()));
    EXPECT_EQ(planeOf(*again, 1), out);

    // -1 leaves the axes; 6 acts as 2.
    ImageTransform counted(&image, Size(31, 17));
    counted.setRotation(-1);
    EXPECT_TRUE(counted.xAxis().isEqualTo(Vector2d(31, 0)));
    counted.setRotation(6);
    EXPECT_TRUE(counted.xAxis().isEqualTo(Vector2d(-31, 0)));
    EXPECT_TRUE(counted.yAxis().isEqualTo(Vector2d(0, -17)));
}

TEST_F(PainterTest, FlippedAndScaledFramesLandOnTheirRectangle)
{
    const Plane in = inkPlane(6, 5);
    Image image = imageOf(in);
    // Flipped both ways, scaled by 2 and 3: the lower-right pixel is the upper-left
    // 2 x 3 block.
    ImageTransform flipped(&image, Size(12, 15));
    flipped.setAxes(Point2d(12.0, 15.0), Vector2d(-12, 0), Vector2d(0, -15));
    const std::unique_ptr<RowProviderInterface> rows(flipped.draw(0, false, false));
    ASSERT_NE(rows, nullptr);
    const Plane out = planeOf(*rows, 1);
    for (int j = 0; j < 15; ++j)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(out.gray(i, j), in.gray(5 - i / 2, 4 - j / 3)) << i << "," << j;

    // Transposed and flipped, unequal scales, inside a larger frame: exactly the
    // rectangle spanned by the origin and the axes is covered.
    struct Case {
        Vector2d x, y;
    };
    const Case cases[] = {{{0, -12}, {15, 0}}, {{0, 12}, {-15, 0}}, {{0, -12}, {-15, 0}}};
    for (const Case& c : cases) {
        const Point2d origin(20.0, 16.0);
        ImageTransform painter(&image, Size(40, 32));
        painter.setAxes(origin, c.x, c.y);
        const std::unique_ptr<RowProviderInterface> drawn(painter.draw(0, false, false));
        ASSERT_NE(drawn, nullptr);
        const Plane frame = planeOf(*drawn, 1);
        const double x0 = std::min({origin.x, origin.x + c.x.x + c.y.x, origin.x + c.y.x, origin.x + c.x.x});
        const double y0 = std::min({origin.y, origin.y + c.x.y + c.y.y, origin.y + c.y.y, origin.y + c.x.y});
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 40; ++i) {
                const bool inside = i >= x0 && i < x0 + 15 && j >= y0 && j < y0 + 12;
                ASSERT_EQ(frame.gray(i, j) != 0, inside) << c.x.x << "," << c.x.y << " at " << i << "," << j;
            }
        // The source's upper-left pixel is at the origin's corner.
        const int ci = c.y.x > 0 ? int(origin.x) : int(origin.x) - 1;
        const int cj = c.x.y > 0 ? int(origin.y) : int(origin.y) - 1;
        EXPECT_EQ(frame.gray(ci, cj), in.gray(0, 0));
    }
}

TEST_F(PainterTest, SmallAndShearedFramesArePaintedPixelByPixel)
{
    const Plane in = inkPlane(10, 10);
    Image image = imageOf(in);
    struct Case {
        Size output;
        Vector2d x, y;
    };
    // Narrow frames are reduced by half: resampled, they would blend what the pixel under
    // each centre shows alone.
    const Case cases[] = {{{2, 1}, {10, 0}, {0, 10}}, {{16, 12}, {10, 0}, {5, 5}}, {{2, 9}, {5, 0}, {0, 5}},
                          {{9, 2}, {5, 0}, {0, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.output.width << " x " << c.output.height);
        ImageTransform painter(&image, c.output);
        painter.setAxes(Point2d(0.0, 0.0), c.x, c.y);
        const std::unique_ptr<RowProviderInterface> rows(painter.draw(2, false, false));
        ASSERT_NE(rows, nullptr);
        const Plane out = planeOf(*rows, 1);
        const Matrix2d back = Matrix2d::alignCoordSys(Point2d(0.0, 0.0), c.x, c.y, Point2d(0.0, 0.0),
                                                      Vector2d(10, 0), Vector2d(0, 10));
        for (int j = 0; j < c.output.height; ++j)
            for (int i = 0; i < c.output.width; ++i) {
                Point2d p(i, j);
                p.transformBy(back);
                const int x = int(std::trunc(p.x + 0.5));
                const int y = int(std::trunc(p.y + 0.5));
                const int expected = x >= 0 && y >= 0 && x < 10 && y < 10 ? in.gray(x, y) : 0;
                EXPECT_EQ(out.gray(i, j), expected) << i << "," << j;
            }
    }
    EXPECT_EQ(ImageTransform::drawPixelwise(nullptr, Size(3, 3), Point2d(), Vector2d(1, 0), Vector2d(0, 1)), nullptr);
    EXPECT_EQ(ImageTransform::drawPixelwise(&image, Size(0, 3), Point2d(), Vector2d(1, 0), Vector2d(0, 1)), nullptr);
    // The failure given back is the call's own: none, where rows were made and where
    // there was nothing to paint.
    PixaExceptionPtr failure(new PIXAException());
    const std::unique_ptr<RowProviderInterface> made(
        ImageTransform::drawPixelwise(&image, Size(3, 3), Point2d(), Vector2d(3, 0), Vector2d(0, 3), failure));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(failure, nullptr);
    failure.reset(new PIXAException());
    EXPECT_EQ(ImageTransform::drawPixelwise(nullptr, Size(3, 3), Point2d(), Vector2d(1, 0), Vector2d(0, 1), failure),
              nullptr);
    EXPECT_EQ(failure, nullptr);

    // Images and outputs of many tiles, painted a tile at a time with the source tiles a
    // row reaches kept: every pixel still takes the source pixel under its centre.
    const Plane large = inkPlane(700, 600, 7);
    Image largeImage = imageOf(large);
    const Case wide[] = {{{900, 700}, {700, -150}, {200, 600}}, {{300, 260}, {280, 0}, {0, 240}},
                         {{640, 520}, {-1400, 0}, {0, 1200}}};
    for (const Case& c : wide) {
        const Point2d origin(c.x.x < 0 ? 639.0 : 10.0, 160.0);
        const std::unique_ptr<RowProviderInterface> rows(
            ImageTransform::drawPixelwise(&largeImage, c.output, origin, c.x, c.y));
        ASSERT_NE(rows, nullptr);
        const Matrix2d back =
            Matrix2d::alignCoordSys(origin, c.x, c.y, Point2d(0.0, 0.0), Vector2d(700, 0), Vector2d(0, 600));
        EXPECT_EQ(pixelsNotUnderCentres(planeOf(*rows, 1), large, back, 0), 0)
            << c.output.width << " x " << c.output.height;
    }
}

// Frames that scale or flip without turning are sampled a tile at a time: at every pixel
// width, from tiled and from static images, reaching past the image on each side, and
// enlarged so that rows and columns repeat, each pixel still takes the source pixel under
// its centre, and the clear colour beyond the image.
TEST_F(PainterTest, UnturnedFramesTakeThePixelUnderEachCentreAtEveryPixelWidth)
{
    struct Frame {
        Size output;
        Point2d origin;
        Vector2d x, y;
    };
    const Frame frames[] = {{{70, 60}, {0.0, 0.0}, {70, 0}, {0, 60}},
                            {{300, 260}, {-20.0, 30.0}, {280, 0}, {0, 240}},
                            {{100, 90}, {10.0, 10.0}, {70, 0}, {0, 60}},
                            {{70, 80}, {0.0, 10.0}, {70, 0}, {0, 60}},
                            {{640, 520}, {639.0, 519.0}, {-1400, 0}, {0, -1200}}};
    const std::pair<int, DataModelAttributes::PixelType> widths[] = {{1, DataModelAttributes::kEightBit},
                                                                    {2, DataModelAttributes::kSixteenBit},
                                                                    {4, DataModelAttributes::kThirtyTwoBit},
                                                                    {8, DataModelAttributes::kSixtyFourBit}};
    const Size side(700, 600);
    for (const auto& [bytes, type] : widths) {
        const Plane in = noisePlane(side.width, side.height, bytes, 3);
        DataModel model(DataModelAttributes::kGeneric, type);
        const size_t stride = size_t(DataModelAttributes::bytesPerRow(side.width, type));
        std::vector<uint8_t> laidOut(stride * size_t(side.height));
        for (int y = 0; y < side.height; ++y)
            std::memcpy(&laidOut[size_t(y) * stride], in.at(0, y), size_t(side.width) * size_t(bytes));
        Image tiled(new MemoryRows(model, side.width, in.rows()), kDefaultTiles);
        Image still(laidOut.data(), side, &model);
        for (Image* image : {&tiled, &still}) {
            const uint64_t clear = Image::rep(*image)->clearColor().value;
            for (const Frame& f : frames) {
                const std::unique_ptr<RowProviderInterface> rows(
                    ImageTransform::drawPixelwise(image, f.output, f.origin, f.x, f.y));
                ASSERT_NE(rows, nullptr);
                const Matrix2d back = Matrix2d::alignCoordSys(f.origin, f.x, f.y, Point2d(0.0, 0.0),
                                                              Vector2d(side.width, 0), Vector2d(0, side.height));
                EXPECT_EQ(pixelsNotUnderCentres(planeOf(*rows, bytes), in, back, clear), 0)
                    << bytes << " bytes, " << (image == &still ? "static" : "tiled") << ", " << f.output.width
                    << " x " << f.output.height;
            }
        }
    }
}

TEST_F(PainterTest, FramesShowingNothingOrAlmostNothing)
{
    const Plane in = inkPlane(20, 20);
    Image image = imageOf(in);
    ImageTransform away(&image, Size(10, 10));
    away.moveTo(Point2d(100.0, 0.0));
    EXPECT_EQ(away.draw(2, false, false), nullptr);
    Offset ul;
    Size region;
    EXPECT_FALSE(away.getImageRegion(ul, region));
    Size extent;
    EXPECT_FALSE(away.imageExtent(extent, ul));

    // Enlarged so that the frame shows at most 2 x 2 source pixels: the colour of the
    // first of them everywhere.
    ImageTransform close(&image, Size(30, 30));
    close.scale(100);
    close.moveTo(Point2d(-505.0, -705.0));
    const std::unique_ptr<RowProviderInterface> rows(close.draw(2, false, false));
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(hasStage<BlankSource>(rows.get()));
    const Plane out = planeOf(*rows, 1);
    for (uint8_t v : out.pixels)
        ASSERT_EQ(v, in.gray(5, 7));
    // Reaching into the next source pixel (5.5 to 5.79 across, rounded out to 5 and 6):
    // still two of them at most, and still the first one's colour.
    ImageTransform straddling(&image, Size(30, 30));
    straddling.scale(100);
    straddling.moveTo(Point2d(-550.0, -705.0));
    ASSERT_TRUE(straddling.getImageRegion(ul, region));
    EXPECT_EQ(region, Size(2, 1));
    const std::unique_ptr<RowProviderInterface> two(straddling.draw(2, false, false));
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(hasStage<BlankSource>(two.get()));
    for (uint8_t v : planeOf(*two, 1).pixels)
        ASSERT_EQ(v, in.gray(5, 7));
}

// Enlarged more than one and a half frames a source pixel, the frame shows parts of three
// pixels at most across; they are drawn at one and a half frames (30 pixels here) a
// source pixel instead of the frame's 32, centred on where the frame's would lie.
// Worked by hand: the frame 20 x 20 at (-62.4, -62.4) over the image enlarged 32 times
// shows source pixels 1 to 3 (1.95 to 2.54, rounded out); drawn 3 x 32 = 96 they would
// start 30 pixels left of the frame, drawn 3 x 30 = 90 they start 30 - (96 - 90) / 2 = 27
// left of it, so source pixel 1 fills frame columns 0 to 2 and pixel 2 those after.
TEST_F(PainterTest, ExtremeEnlargementsDrawAtOneAndAHalfFramesAPixel)
{
    const Plane in = inkPlane(10, 10);
    Image image = imageOf(in);
    ImageTransform painter(&image, Size(20, 20));
    painter.scale(32);
    painter.moveTo(Point2d(-62.4, -62.4));
    Offset ul;
    Size region;
    ASSERT_TRUE(painter.getImageRegion(ul, region));
    EXPECT_EQ(ul, Offset(1, 1));
    EXPECT_EQ(region, Size(3, 3));
    const std::unique_ptr<RowProviderInterface> rows(painter.draw(0, false, false));
    ASSERT_NE(rows, nullptr);
    const Plane out = planeOf(*rows, 1);
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(out.gray(i, j), in.gray(i < 3 ? 1 : 2, j < 3 ? 1 : 2)) << i << "," << j;
}

TEST_F(PainterTest, RotatedFramesTurnAboutTheOrigin)
{
    // A picture whose level grows to the right, turned by 20 degrees and shrunk by half.
    Plane in(80, 60, 1);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            *in.at(x, y) = uint8_t(40 + 2 * x);
    Image image = imageOf(in);
    for (const bool nearest : {false, true}) {
        SCOPED_TRACE(nearest);
        ImageTransform painter(&image, Size(60, 60));
        painter.scale(0.5);
        painter.rotateBy(20 * kPi / 180);
        painter.moveTo(Point2d(15.0, 5.0));
        const std::unique_ptr<RowProviderInterface> rows(painter.draw(1, false, nearest));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(hasStage<ShearRotation>(rows.get()), !nearest);
        EXPECT_EQ(hasStage<NearestNeighborRotate>(rows.get()), nearest);
        const Plane out = planeOf(*rows, 1);
        ASSERT_EQ(out.width, 60);
        // Source points well inside land where the frame's mapping puts them.
        for (const Point2d source : {Point2d(40.0, 30.0), Point2d(20.0, 10.0), Point2d(60.0, 45.0)}) {
            const Point2d at = painter.transform(source);
            // The nearest-neighbour stepping truncates its increments and so lags by up
            // to a pixel, two source pixels here.
            EXPECT_NEAR(out.gray(int(at.x), int(at.y)), 40 + 2 * source.x, nearest ? 12 : 6)
                << source.x << "," << source.y;
        }
        // Corners of the frame outside the turned picture are fill.
        EXPECT_EQ(out.gray(59, 0), 0);
        EXPECT_EQ(out.gray(0, 59), 0);
    }
}

// A frame placed by rounding (the display's) at the image's own scale moves the picture by
// what rounding its place leaves, through the resampling. Where nothing is left, nothing
// resamples it: turned, where the frame's pixel centres fall on the turned picture's, a
// lone bright pixel spreads as the shear rotation alone spreads it (the display's Mitchell
// kernel would make it a 202 where it stands); straight, on whole pixels, every pixel
// passes unchanged.
TEST_F(PainterTest, AFrameRoundedOntoWholePixelsAtItsOwnScaleShowsThePixelsAsTheyAre)
{
    Plane in(21, 15, 1);
    *in.at(10, 7) = 255;
    Image image = imageOf(in);

    const double a = 30 * kPi / 180;
    const Vector2d xAxis(21 * std::cos(a), 21 * std::sin(a)), yAxis(-15 * std::sin(a), 15 * std::cos(a));
    int code = -1;
    double angle = 0;
    frameAxisAngles(xAxis, yAxis, &code, &angle);
    ASSERT_EQ(code, 4);
    // The point p of the picture, pixel centres whole, that the turn takes to the whole
    // position n: the turn is affine, so three points give it.
    const Size size(21, 15);
    Point2d b(0, 0), bx(1, 0), by(0, 1);
    ASSERT_TRUE(Rotate::landing(size, angle, b) && Rotate::landing(size, angle, bx) &&
                Rotate::landing(size, angle, by));
    const double m00 = bx.x - b.x, m01 = by.x - b.x, m10 = bx.y - b.y, m11 = by.y - b.y;
    const Offset n(-3, -2);
    const double det = m00 * m11 - m01 * m10, ex = n.x - b.x, ey = n.y - b.y;
    const Point2d p((m11 * ex - m01 * ey) / det, (m00 * ey - m10 * ex) / det);
    // That point under the frame's pixel (0, 0): the origin lies half a pixel further back,
    // turned with the picture.
    Vector2d back(-(p.x + 0.5), -(p.y + 0.5));
    back.rotate(angle);

    ImageTransform painter(&image, Size(32, 30));
    painter.setAxes(Point2d(0, 0) + back, xAxis, yAxis);
    painter.setRoundedPlacement(true);
    const std::unique_ptr<RowProviderInterface> rows(painter.draw(6, true, false));
    ASSERT_NE(rows, nullptr);
    const Plane out = planeOf(*rows, 1);
    Rotate turn(rowsOfPlane(in), angle, ImagePixel(DataModelAttributes::kGray, 0), false);
    const Plane turned = planeOf(turn, 1);
    for (int j = 0; j < out.height; ++j)
        for (int i = 0; i < out.width; ++i) {
            const int x = i + n.x, y = j + n.y;
            const bool inside = x >= 0 && y >= 0 && x < turned.width && y < turned.height;
            ASSERT_EQ(out.gray(i, j), inside ? turned.gray(x, y) : 0) << i << "," << j;
        }

    const Plane noise = inkPlane(21, 15);
    Image straight = imageOf(noise);
    ImageTransform placed(&straight, Size(30, 20));
    placed.setAxes(Point2d(2.5, 1.5), Vector2d(21, 0), Vector2d(0, 15));
    placed.setRoundedPlacement(true);
    const std::unique_ptr<RowProviderInterface> shifted(placed.draw(6, true, false));
    ASSERT_NE(shifted, nullptr);
    const Plane moved = planeOf(*shifted, 1);
    for (int j = 0; j < moved.height; ++j)
        for (int i = 0; i < moved.width; ++i) {
            const int x = i - 3, y = j - 2;
            const bool inside = x >= 0 && y >= 0 && x < 21 && y < 15;
            ASSERT_EQ(moved.gray(i, j), inside ? noise.gray(x, y) : 0) << i << "," << j;
        }
}

// A 20 x 20 palette image: entry 1 (red) in its upper half, entry 2 (blue) in its lower;
// entry 0 is black.
const RgbColor kBands[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};

Image bandsImage(int count = 3, const RgbColor* colours = kBands)
{
    std::vector<Bytes> rows(20, Bytes(20, 1));
    for (int y = 10; y < 20; ++y)
        std::fill(rows[size_t(y)].begin(), rows[size_t(y)].end(), 2);
    return Image(new MemoryRows(RgbPaletteModel(count, colours), 20, rows), kDefaultTiles);
}

TEST_F(PainterTest, PaletteAndBitonalImages)
{
    // Palette images turned by nearest neighbour keep their indexes; by shears they
    // become RGB, and the fill follows them into RGB.
    const RgbColor* colours = kBands;
    Image image = bandsImage();
    ImageTransform painter(&image, Size(30, 30));
    painter.rotateBy(0.3);
    painter.moveTo(Point2d(8.0, 0.0));
    const std::unique_ptr<RowProviderInterface> indexes(painter.draw(0, false, true));
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(indexes->dataModel()->dataModelType(), DataModelAttributes::kPaletteModel);
    const Plane p = planeOf(*indexes, 1);
    EXPECT_EQ(p.gray(29, 0), 0) << "the fill, index 0";
    EXPECT_EQ(p.gray(8, 2), 1);
    const std::unique_ptr<RowProviderInterface> colour(painter.draw(0, false, false));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
    const Plane c = planeOf(*colour, 4);
    EXPECT_EQ(c.word(29, 0), colours[0].word()) << "palette entry 0 in RGB";
    EXPECT_EQ(c.word(9, 3), colours[1].word());

    // Bits are turned as gray levels: ink black, paper white.
    const BitonalModel bits;
    Image scan(new MemoryRows(bits, 16, std::vector<Bytes>(16, Bytes{0xFF, 0x00})), kDefaultTiles);
    ImageTransform turned(&scan, Size(24, 24));
    turned.rotateBy(0.2);
    turned.moveTo(Point2d(4.0, 0.0));
    const std::unique_ptr<RowProviderInterface> levels(turned.draw(1, false, false));
    ASSERT_NE(levels, nullptr);
    const Plane g = planeOf(*levels, 1);
    EXPECT_EQ(g.gray(6, 6), 0);
    EXPECT_EQ(g.gray(13, 12), 255);
}

// A colour fill over a palette image sampled by nearest neighbour stays that colour where
// the turn leaves corners: the shears turn the indexes into colours, so the fill is not
// made an index again (its low byte, 0 here, would show palette entry 0, black).
TEST_F(PainterTest, AColourFillStaysAColourAroundTurnedPaletteImages)
{
    const RgbColor* colours = kBands;
    Image image = bandsImage();
    const RgbColor green(0, 200, 0, 255);
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        ImageTransform painter(&image, Size(30, 30));
        painter.scale(scale);
        painter.rotateBy(0.3);
        painter.moveTo(Point2d(8.0, 1.0));
        painter.setFillColor(ImagePixel(DataModelAttributes::kRgb, green.word()));
        const std::unique_ptr<RowProviderInterface> drawn(painter.draw(0, false, false));
        ASSERT_NE(drawn, nullptr);
        ASSERT_EQ(drawn->dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
        const Plane out = planeOf(*drawn, 4);
        int fills = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                fills += out.word(x, y) == green.word();
                ASSERT_NE(out.word(x, y), colours[0].word()) << x << "," << y;
            }
        // Left of the image's upper left corner: a corner the turn leaves, inside its box.
        const Point2d corner = painter.transform(Point2d(-3.0, 3.0));
        EXPECT_EQ(out.word(int(corner.x), int(corner.y)), green.word());
        EXPECT_GT(fills, 200);
    }
}

// The rows a provider delivers, and their pixels as values: a bit, a level or an index,
// or an RGB word.
struct Pixels {
    DataModelAttributes::DataModelType model = DataModelAttributes::kGeneric;
    DataModelAttributes::PixelType basic = DataModelAttributes::kEightBit;
    std::vector<Bytes> rows;

    uint32_t at(int x, int y) const
    {
        const Bytes& row = rows[size_t(y)];
        switch (basic) {
        case DataModelAttributes::kOneBit:
            return row[size_t(x / 8)] >> (7 - x % 8) & 1;
        case DataModelAttributes::kThirtyTwoBit: {
            uint32_t word;
            std::memcpy(&word, &row[size_t(x) * 4], 4);
            return word;
        }
        default:
            return row[size_t(x)];
        }
    }
};

Pixels pixelsOf(RowProviderInterface& provider)
{
    Pixels out;
    out.model = provider.dataModel()->dataModelType();
    out.basic = provider.dataModel()->basicPixelType();
    DataBuffer row(provider.bytesPerRow());
    while (provider.rowsRemaining() > 0) {
        provider.getNextRow(row);
        out.rows.emplace_back(row.data(), row.data() + row.numBytes());
    }
    return out;
}

// Frames of 40 x 40 over a 20 x 20 image, each taking one road through the painter; pixel
// (0, 0) of the frame and source point (-3, 3), beside the image's left edge, lie outside
// the image on every road, the latter inside the box the turns leave corners in.
struct Road {
    const char* name;
    int kernel;
    bool nearest;
    double scale;
    double turn;
    int quarterTurns;
    bool keepsBits;
};
const Road kRoads[] = {{"enlarged by nearest neighbour", 0, false, 1.5, 0, 0, true},
                       {"moved only", 2, false, 1, 0, 0, true},
                       {"a quarter turn", 0, false, 1, 0, 1, true},
                       {"turned by nearest neighbour", 0, true, 1.3, 0.3, 0, true},
                       {"turned by shears", 0, false, 1, 0.3, 0, false},
                       {"a quarter turn and more, smoothed", 1, false, 1.3, 0.3, 1, false},
                       {"smoothed", 2, false, 1.5, 0, 0, false}};

std::unique_ptr<RowProviderInterface> drawRoad(ImageTransform& painter, const Road& road, ImagePixel fill)
{
    painter.setRotation(road.quarterTurns);
    painter.rotateBy(road.turn);
    painter.scale(road.scale);
    painter.moveTo(Point2d(road.quarterTurns ? 30.0 : 10.0, 6.0));
    painter.setFillColor(fill);
    return std::unique_ptr<RowProviderInterface>(painter.draw(road.kernel, false, road.nearest));
}

// The fill at the frame's corners and beside the image's left edge.
std::vector<uint32_t> fillsShown(const Pixels& out, const ImageTransform& painter)
{
    const Point2d beside = painter.transform(Point2d(-3.0, 3.0));
    return {out.at(0, 0), out.at(39, 39), out.at(int(beside.x), int(beside.y))};
}

ImagePixel colourFill(uint8_t red, uint8_t green, uint8_t blue)
{
    return ImagePixel(DataModelAttributes::kRgb, RgbColor(red, green, blue, 255).word());
}

// Where the rows stay indexes (sampled by nearest neighbour, or not resampled at all, and
// not turned by the shears), a colour fill becomes the palette entry nearest to it. Worked
// by hand for (150, 120, 40) over black, red, blue and olive: squared distances 38500,
// 27025, 83125 and 2148, so entry 3. Its red byte taken as an index would be 150, past
// the end of the palette.
TEST_F(PainterTest, AColourFillOverRowsThatStayIndexesIsTheNearestEntry)
{
    const RgbColor entries[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {128, 128, 0, 255}};
    Image image = bandsImage(4, entries);
    const ImagePixel fill(DataModelAttributes::kRgb, RgbColor(150, 120, 40, 255).word());
    const Road cases[] = {{"enlarged by nearest neighbour", 0, false, 1.5, 0, 0, true},
                          {"moved only, any kernel", 2, false, 1, 0, 0, true},
                          {"a quarter turn", 0, false, 1, 0, 1, true},
                          {"turned by nearest neighbour", 0, true, 1, 0.3, 0, true},
                          {"enlarged and turned by nearest neighbour", 0, true, 1.3, -0.4, 0, true}};
    for (const Road& c : cases) {
        SCOPED_TRACE(c.name);
        ImageTransform painter(&image, Size(40, 40));
        // Frame pixel (0, 0) lies outside the image in every case.
        const std::unique_ptr<RowProviderInterface> drawn = drawRoad(painter, c, fill);
        ASSERT_NE(drawn, nullptr);
        const auto* model = dynamic_cast<const RgbPaletteModel*>(drawn->dataModel());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->numEntries(), 4);
        const Plane out = planeOf(*drawn, 1);
        EXPECT_EQ(out.gray(0, 0), 3);
        int fills = 0;
        int others = 0;
        for (uint8_t v : out.pixels) {
            fills += v == 3;
            others += v < 1 || v > 3;
        }
        EXPECT_GT(fills, 300);
        EXPECT_EQ(others, 0);
        const Point2d upper = painter.transform(Point2d(10.0, 4.0));
        const Point2d lower = painter.transform(Point2d(10.0, 16.0));
        EXPECT_EQ(out.gray(int(upper.x), int(upper.y)), 1);
        EXPECT_EQ(out.gray(int(lower.x), int(lower.y)), 2);
        EXPECT_EQ(painter.fillColor(), fill);
    }
    // The painter keeps the caller's colour: drawn again through the shears, the rows
    // become colours and the corners are that colour exactly.
    ImageTransform painter(&image, Size(40, 40));
    painter.moveTo(Point2d(10.0, 6.0));
    painter.setFillColor(fill);
    const std::unique_ptr<RowProviderInterface> indexes(painter.draw(0, false, false));
    ASSERT_NE(indexes, nullptr);
    EXPECT_EQ(planeOf(*indexes, 1).gray(0, 0), 3);
    painter.rotateBy(0.3);
    const std::unique_ptr<RowProviderInterface> colours(painter.draw(0, false, false));
    ASSERT_NE(colours, nullptr);
    ASSERT_EQ(colours->dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
    EXPECT_EQ(planeOf(*colours, 4).word(0, 0), uint32_t(fill.value));

    // A fill given as an index is already the rows' own; where smoothing makes the rows
    // colours before the nearest-neighbour turn, it becomes its entry's colour.
    ImageTransform indexed(&image, Size(40, 40));
    indexed.moveTo(Point2d(10.0, 6.0));
    indexed.setFillColor(ImagePixel(DataModelAttributes::kPalette, 2));
    const std::unique_ptr<RowProviderInterface> blue(indexed.draw(0, false, false));
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(planeOf(*blue, 1).gray(0, 0), 2);
    indexed.scale(1.3);
    indexed.rotateBy(0.3);
    const std::unique_ptr<RowProviderInterface> smoothed(indexed.draw(1, false, true));
    ASSERT_NE(smoothed, nullptr);
    ASSERT_EQ(smoothed->dataModel()->dataModelType(), DataModelAttributes::kRgbModel);
    EXPECT_EQ(planeOf(*smoothed, 4).word(0, 0), entries[2].word());
}

// Over rows that stay levels or bits, or that become levels (bits smoothed, or turned by
// the shears), the fill is what converting it gives: a colour its gray level by the
// library's rule trunc(0.299 R + 0.587 G + 0.114 B + 0.5), worked by hand below, and over
// bits the bit of that level, a level below 128 being ink; a level over bits its bit
// alike; a bit over levels 255 for paper and 0 for ink. The third and fourth colours are
// light and dark with red bytes of the other kind.
TEST_F(PainterTest, FillsOverLevelsAndBitsAreTheirGrayLevelAndItsBit)
{
    struct Fill {
        const char* name;
        ImagePixel pixel;
        uint32_t level;
        uint32_t bit;
    };
    const Fill fills[] = {
        {"(150, 120, 40): 44.85 + 70.44 + 4.56 + 0.5", colourFill(150, 120, 40), 120, 1},
        {"(40, 90, 200): 11.96 + 52.83 + 22.8 + 0.5", colourFill(40, 90, 200), 88, 1},
        {"(40, 250, 250): 11.96 + 146.75 + 28.5 + 0.5", colourFill(40, 250, 250), 187, 0},
        {"(250, 30, 30): 74.75 + 17.61 + 3.42 + 0.5", colourFill(250, 30, 30), 96, 1},
        {"the last dark gray", colourFill(127, 127, 127), 127, 1},
        {"the first light gray", colourFill(128, 128, 128), 128, 0},
        {"level 31", ImagePixel(DataModelAttributes::kGray, 31), 31, 1},
        {"level 200", ImagePixel(DataModelAttributes::kGray, 200), 200, 0},
        {"paper", ImagePixel(DataModelAttributes::kBitonal, 0), 255, 0},
        {"ink", ImagePixel(DataModelAttributes::kBitonal, 1), 0, 1},
    };
    // Levels 5 above and 250 below; ink above and paper below.
    std::vector<Bytes> levels(20, Bytes(20, 5));
    std::vector<Bytes> bits(20, Bytes{0xFF, 0xFF, 0xF0});
    for (int y = 10; y < 20; ++y) {
        levels[size_t(y)].assign(20, 250);
        bits[size_t(y)].assign(3, 0);
    }
    Image gray(new MemoryRows(RgbGrayModel(), 20, levels), kDefaultTiles);
    Image scan(new MemoryRows(BitonalModel(), 20, bits), kDefaultTiles);
    for (Image* image : {&gray, &scan}) {
        for (const Road& road : kRoads) {
            for (const Fill& fill : fills) {
                SCOPED_TRACE(::testing::Message() << (image == &gray ? "gray, " : "bitonal, ") << road.name << ", "
                                                  << fill.name);
                ImageTransform painter(image, Size(40, 40));
                const auto drawn = drawRoad(painter, road, fill.pixel);
                ASSERT_NE(drawn, nullptr);
                const Pixels out = pixelsOf(*drawn);
                const bool keepsBits = image == &scan && road.keepsBits;
                ASSERT_EQ(out.model, keepsBits ? DataModelAttributes::kBitonalModel : DataModelAttributes::kGrayModel);
                const uint32_t expected = keepsBits ? fill.bit : fill.level;
                std::vector<uint32_t> shown = fillsShown(out, painter);
                // The nearest-neighbour turn leaves the corners of turned bits paper,
                // whatever the fill.
                if (keepsBits && road.nearest)
                    shown.pop_back();
                EXPECT_EQ(shown, std::vector<uint32_t>(shown.size(), expected));
            }
        }
    }
}

// Over colours, and over indexes that stay indexes, a level or a bit is the colour it
// shows. Gray levels that keep their transparency are turned as colours: a colour fill
// stays that colour, alpha and all, and a level the colour of that level, clear for a
// clear level. Worked by hand, level 128 over black, red, blue and olive:
// squared distances 49152, 48897, 48897 and 16384, so olive, entry 3.
TEST_F(PainterTest, LevelsAndBitsOverColoursAreTheColourTheyShow)
{
    const RgbColor entries[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {128, 128, 0, 255}};
    Image palette = bandsImage(4, entries);
    Image colours = imageOf(noisePlane(20, 20, 4, 5));
    RgbGrayModel keyed;
    keyed.setTransparent(250);
    Image transparent(new MemoryRows(keyed, 20, std::vector<Bytes>(20, Bytes(20, 250))), kDefaultTiles);
    const RgbColor clear(30, 60, 90, 0);
    struct Case {
        const char* name;
        Image* image;
        const Road& road;
        ImagePixel fill;
        bool transparent;
        uint32_t shown;
    };
    const Road& moved = kRoads[1];
    const Road& turned = kRoads[4];
    const Case cases[] = {
        {"level over colours", &colours, moved, ImagePixel(DataModelAttributes::kGray, 200), false,
         RgbColor(200, 200, 200, 255).word()},
        {"ink over colours, turned", &colours, turned, ImagePixel(DataModelAttributes::kBitonal, 1), false,
         RgbColor(0, 0, 0, 255).word()},
        {"level over indexes", &palette, kRoads[0], ImagePixel(DataModelAttributes::kGray, 128), false, 3},
        {"paper over indexes turned into colours", &palette, turned, ImagePixel(DataModelAttributes::kBitonal, 0),
         false, RgbColor(255, 255, 255, 255).word()},
        {"a clear colour over levels turned with their transparency", &transparent, turned,
         ImagePixel(DataModelAttributes::kRgb, clear.word()), true, clear.word()},
        {"their clear level", &transparent, turned, ImagePixel(DataModelAttributes::kGray, 250), true,
         RgbColor(250, 250, 250, 0).word()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageTransform painter(c.image, Size(40, 40));
        painter.setTransparent(c.transparent);
        const auto drawn = drawRoad(painter, c.road, c.fill);
        ASSERT_NE(drawn, nullptr);
        const Pixels out = pixelsOf(*drawn);
        EXPECT_EQ(fillsShown(out, painter), std::vector<uint32_t>(3, c.shown));
    }
}

TEST_F(PainterTest, DrawingFromRowsMatchesDrawingTheImage)
{
    // A smooth picture: orienting before or after scaling samples at phases that differ
    // by a fraction of a pixel when the frame is mirrored, which a ramp of three levels
    // a pixel turns into a level or two.
    Plane in(50, 40, 1);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            *in.at(x, y) = uint8_t(1 + 3 * x + 2 * y);
    Image image = imageOf(in);
    struct Case {
        Point2d origin;
        Vector2d x, y;
    };
    const Case cases[] = {
        {{-10.0, -5.0}, {50, 0}, {0, 40}},
        {{60.0, 10.0}, {0, 80}, {-60, 0}},
        {{5.0, 20.0}, {45, -8}, {7.1111, 40}},
    };
    for (const Case& c : cases) {
        ImageTransform painter(&image, Size(48, 44));
        painter.setAxes(c.origin, c.x, c.y);
        painter.setSize(c.x.length(), c.y.length());
        // The triangle kernel does not overshoot, so neither order clamps.
        const std::unique_ptr<RowProviderInterface> drawn(painter.draw(1, false, false));
        const std::unique_ptr<RowProviderInterface> fromRows(painter.drawRows(rowsOfPlane(in), 1, false));
        ASSERT_NE(drawn, nullptr);
        ASSERT_NE(fromRows, nullptr);
        const Plane a = planeOf(*fromRows, 1);
        const Plane b = planeOf(*drawn, 1);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        int worst = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
        EXPECT_LE(worst, 3) << c.origin.x;
    }
}

TEST_F(PainterTest, BadFramesGiveNothing)
{
    const Plane in = inkPlane(20, 20);
    Image image = imageOf(in);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double angle : {nan, inf}) {
        ImageTransform painter(&image, Size(20, 20));
        painter.setRotation(angle);
        EXPECT_EQ(painter.draw(2, false, false), nullptr);
        EXPECT_EQ(painter.draw(2, false, true), nullptr);
        EXPECT_EQ(painter.drawRows(rowsOfPlane(in), 2, false), nullptr);
    }
    ImageTransform flat(&image, Size(20, 20));
    flat.scale(0);
    EXPECT_EQ(flat.draw(2, false, false), nullptr);
    // A negative scale turns the frame by half a turn about the origin.
    ImageTransform negative(&image, Size(20, 20));
    negative.scale(-1);
    negative.moveTo(Point2d(20.0, 20.0));
    const std::unique_ptr<RowProviderInterface> rows(negative.draw(0, false, false));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(planeOf(*rows, 1).gray(0, 0), in.gray(19, 19));
    // Painters without an image carry a frame only.
    ImageTransform frameOnly(Size(20, 20), ImagePixel(DataModelAttributes::kGray, 0), Size(20, 20));
    EXPECT_EQ(frameOnly.draw(2, false, false), nullptr);
    // An enormous enlargement is placed, not allocated.
    ImageTransform huge(&image, Size(20, 20));
    huge.scale(1e12);
    const std::unique_ptr<RowProviderInterface> tiny(huge.draw(2, false, false));
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->size(), Size(20, 20));
}

TEST_F(PainterTest, RegionsAndExtents)
{
    Image image = imageOf(inkPlane(100, 80));
    ImageTransform painter(&image, Size(30, 20));
    painter.moveTo(Point2d(-40.0, -10.0));
    Offset ul;
    Size region;
    ASSERT_TRUE(painter.getImageRegion(ul, region));
    EXPECT_EQ(ul, Offset(40, 10));
    EXPECT_EQ(region, Size(30, 20));
    Size extent;
    ASSERT_TRUE(painter.imageExtent(extent, ul));
    EXPECT_EQ(ul, Offset(40, 10));
    EXPECT_EQ(extent, Size(30, 20));
    ImageTransform small(&image, Size(2, 20));
    EXPECT_FALSE(small.imageExtent(extent, ul));
}

TEST_F(PainterTest, PolygonClipGivesTheVisibleBox)
{
    const BoundingBox window(0, 0, 99, 49);
    BoundingBox result(7, 7, 7, 7);
    const Point2d inside[] = {{10.2, 5.7}, {30.5, 5.7}, {30.5, 20.4}, {10.2, 20.4}};
    ASSERT_TRUE(window.getIntersection(4, inside, result));
    EXPECT_EQ(result, BoundingBox(10, 5, 31, 20)) << "minima truncated, maxima rounded half up";
    const Point2d closed[] = {{10.2, 5.7}, {30.5, 5.7}, {30.5, 20.4}, {10.2, 20.4}, {10.2, 5.7}};
    BoundingBox again;
    ASSERT_TRUE(window.getIntersection(5, closed, again));
    EXPECT_EQ(again, result);
    // A diamond around the whole window keeps the window's corners.
    const Point2d around[] = {{50.0, -100.0}, {250.0, 25.0}, {50.0, 150.0}, {-150.0, 25.0}};
    ASSERT_TRUE(window.getIntersection(4, around, again));
    EXPECT_EQ(again, window);
    // Beside the window: nothing, and the result stays.
    const Point2d beside[] = {{200.0, 0.0}, {300.0, 0.0}, {300.0, 40.0}};
    BoundingBox untouched(1, 2, 3, 4);
    EXPECT_FALSE(window.getIntersection(3, beside, untouched));
    EXPECT_EQ(untouched, BoundingBox(1, 2, 3, 4));
    // A triangle cutting a corner.
    const Point2d corner[] = {{-10.0, 30.0}, {20.0, 60.0}, {-10.0, 60.0}};
    ASSERT_TRUE(window.getIntersection(3, corner, again));
    EXPECT_EQ(again, BoundingBox(0, 40, 9, 49));
}

// ---- reduced reads straight from the file -------------------------------------------

class PainterFileTest : public ::testing::Test {
protected:
    // A gray file of the plane's pixels.
    std::string writeGray(const Plane& in, const std::string& name)
    {
        const std::string header = "P5\n" + std::to_string(in.width) + " " + std::to_string(in.height) + "\n255\n";
        // Sized once and filled: appending to the header makes GCC 12 at -O3 warn of a
        // copy past it that never happens.
        Bytes bytes(header.size() + in.pixels.size());
        std::memcpy(bytes.data(), header.data(), header.size());
        std::memcpy(bytes.data() + header.size(), in.pixels.data(), in.pixels.size());
        const std::string file = m_folder.file(name);
        EXPECT_TRUE(writeFileBytes(file, bytes));
        return file;
    }

    // A PGM of a gray plane, or a PPM of an RGB one (its fourth bytes left out), named.pnm.
    std::string writePnm(const Plane& in, const std::string& name)
    {
        if (in.pixelBytes == 1)
            return writeGray(in, name + ".pnm");
        const std::string header = "P6\n" + std::to_string(in.width) + " " + std::to_string(in.height) + "\n255\n";
        Bytes bytes(header.begin(), header.end());
        for (size_t i = 0; i < in.pixels.size(); i += 4)
            bytes.insert(bytes.end(), in.pixels.begin() + std::ptrdiff_t(i), in.pixels.begin() + std::ptrdiff_t(i + 3));
        const std::string file = m_folder.file(name + ".pnm");
        EXPECT_TRUE(writeFileBytes(file, bytes));
        return file;
    }

    PnmTestCodec m_pnm;
    CodecSession m_session{&m_pnm};
    TemporaryFolder m_folder;
};

TEST_F(PainterFileTest, ReducedDrawsOfFileImagesDecodeReducedRegions)
{
    // A gray file of more pixels than are read whole, so its tiles stay in the file.
    const Plane in = inkPlane(1100, 1000, 9);
    const std::string file = writeGray(in, "large.pgm");
    m_pnm.setFrameSubSampling(true);
    FileReadDescriptor descriptor(fileSpecifierOf(file));
    Image image(descriptor, kDefaultTiles);
    m_pnm.resetCounts();

    ImageTransform painter(&image, Size(110, 100));
    painter.scale(0.1);
    const std::unique_ptr<RowProviderInterface> rows(painter.draw(2, false, false));
    ASSERT_NE(rows, nullptr);
    const Plane out = planeOf(*rows, 1);
    EXPECT_LE(m_pnm.rowsRead(), 110) << "a tenth of the rows, decoded reduced";
    EXPECT_GE(m_pnm.rowsRead(), 90);
    // Each drawn pixel is one of the ten by ten source pixels it stands for.
    for (const Offset p : {Offset(0, 0), Offset(55, 40), Offset(109, 99)}) {
        bool found = false;
        for (int y = 10 * p.y; y < 10 * p.y + 10 && !found; ++y)
            for (int x = 10 * p.x; x < 10 * p.x + 10 && !found; ++x)
                found = in.gray(x, y) == out.gray(p.x, p.y);
        EXPECT_TRUE(found) << p.x << "," << p.y;
    }

    // Once written to, the image is read through its tiles.
    Image::rep(image)->paste(rowsOfPlane(inkPlane(4, 4)), Offset(0, 0), false);
    m_pnm.resetCounts();
    const std::unique_ptr<RowProviderInterface> again(painter.draw(2, false, false));
    ASSERT_NE(again, nullptr);
    planeOf(*again, 1);
    EXPECT_GT(m_pnm.rowsRead(), 900);
}

// A frame that decodes only halvings of its size offers the halving below the drawn size
// and the one above; equally near, the one above is read. 1200 x 1000 drawn whole at
// 0.1875 is 225 x 188: the halvings 150 x 125 and 300 x 250 lie 75 pixels either side.
TEST_F(PainterFileTest, EquallyNearHalvingsReadTheLarger)
{
    const std::string file = writeGray(inkPlane(1200, 1000, 4), "halvings.pgm");
    m_pnm.setFrameSubSampling(true);
    m_pnm.setHalvingsOnly(true);
    FileReadDescriptor descriptor(fileSpecifierOf(file));
    Image image(descriptor, kDefaultTiles);
    m_pnm.resetCounts();
    ImageTransform painter(&image, Size(230, 192));
    painter.scale(0.1875);
    Offset ul;
    Size region;
    ASSERT_TRUE(painter.getImageRegion(ul, region));
    ASSERT_EQ(region, Size(1200, 1000));
    const std::unique_ptr<RowProviderInterface> rows(painter.draw(2, false, false));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), Size(230, 192));
    planeOf(*rows, 1);
    EXPECT_NEAR(double(m_pnm.rowsRead()), 250, 2);
}

// A region of an image over its file, as a crop keeps it, draws as an image over a file of
// just its pixels: reduced straight from the file at the region's place where the frame
// decodes reduced sizes, from its rows otherwise; gray, and RGB shown opaque; below, at and
// above its size. Both files are over the pixels read whole, so both images read them.
TEST_F(PainterFileTest, ARegionOfAFileImageDrawsAsAFileOfItsPixels)
{
    const Offset at(37, 50);
    const Size size(1100, 1000);
    for (const int bytes : {1, 4}) {
        SCOPED_TRACE(bytes);
        const Plane all = bytes == 1 ? inkPlane(1200, 1100, 3) : noisePlane(1200, 1100, 4, 3);
        Plane part(size.width, size.height, bytes);
        for (int y = 0; y < size.height; ++y)
            std::memcpy(part.at(0, y), all.at(at.x, at.y + y), size_t(size.width) * size_t(bytes));
        const std::string whole = writePnm(all, "whole"), alone = writePnm(part, "alone");
        for (const bool reduces : {false, true}) {
            SCOPED_TRACE(reduces);
            m_pnm.setFrameSubSampling(reduces);
            FileReadDescriptor wholeFile(fileSpecifierOf(whole)), aloneFile(fileSpecifierOf(alone));
            Image image(wholeFile, kDefaultTiles), expected(aloneFile, kDefaultTiles);
            Image region = Image::fileRegion(image, at, size, bytes == 4);
            ASSERT_NE(Image::rep(region), nullptr);
            for (const double scale : {0.25, 1.0, 1.5}) {
                SCOPED_TRACE(scale);
                const Size output(int(size.width * scale), int(size.height * scale));
                const auto draw = [&](Image& of) {
                    ImageTransform painter(&of, output);
                    painter.scale(scale);
                    const std::unique_ptr<RowProviderInterface> rows(painter.draw(2, false, false));
                    return rows ? planeOf(*rows, bytes) : Plane();
                };
                m_pnm.resetCounts();
                const Plane drawn = draw(region);
                ASSERT_EQ(drawn.width, output.width);
                if (reduces && scale < 1) {
                    EXPECT_LE(m_pnm.rowsRead(), output.height + 2) << "decoded reduced";
                }
                EXPECT_TRUE(drawn == draw(expected));
            }
        }
    }
}

}  // namespace

// Plain samples of an image that still reads its file, in every pixel width the files
// hold, for frames that shrink, flip, turn a quarter, turn by 30 degrees past the image's
// edges and enlarge a corner: each row of the file is decoded once (a strip file read a
// tile at a time decodes its rows again for every tile), and each output pixel is the
// file's pixel under its centre, or the clear colour beyond the image.
TEST_F(PainterFileTest, PlainSamplesOfAFileImageDecodeEachRowOnce)
{
    struct Model {
        const char* name;
        int bits;  // a pixel in the library's rows
    };
    const Model models[] = {{"bitonal", 1}, {"gray", 8}, {"gray16", 16}, {"rgb", 32}};
    struct Frame {
        Size output;
        Point2d origin;
        Vector2d x, y;
    };
    const Frame frames[] = {{{367, 333}, {0.0, 0.0}, {367, 0}, {0, 333}},
                            {{300, 280}, {299.0, 279.0}, {-300, 0}, {0, -280}},
                            {{250, 275}, {0.0, 275.0}, {0, -275}, {250, 0}},
                            {{400, 400}, {50.0, 150.0}, {285.8, 165}, {-150, 259.8}},
                            {{200, 150}, {-10.0, -20.0}, {3300, 0}, {0, 3000}}};
    const Size side(1100, 1000);
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        // The file, and the same pixels as the library lays them out: bits from the left,
        // set for black as in PBM; 16-bit samples as native words; RGB then 255.
        const int pixelBytes = m.bits / 8;
        const size_t stride = m.bits == 1 ? size_t(side.width + 7) / 8 : size_t(side.width) * size_t(pixelBytes);
        Bytes laidOut(stride * size_t(side.height));
        const std::string magic = m.bits == 1 ? "P4" : m.bits == 32 ? "P6" : "P5";
        const std::string maximum = m.bits == 1 ? "" : m.bits == 16 ? "65535\n" : "255\n";
        Bytes file;
        const std::string header = magic + "\n" + std::to_string(side.width) + " " + std::to_string(side.height) +
                                   "\n" + maximum;
        file.assign(header.begin(), header.end());
        for (int y = 0; y < side.height; ++y) {
            uint8_t* row = &laidOut[size_t(y) * stride];
            if (m.bits == 1) {
                for (size_t b = 0; b < stride; ++b)
                    row[b] = uint8_t(next() >> 24);
                row[stride - 1] &= uint8_t(0xFF << (8 - side.width % 8) % 8);
                file.insert(file.end(), row, row + stride);
                continue;
            }
            for (int x = 0; x < side.width; ++x) {
                const uint32_t v = next() >> 8;
                if (m.bits == 8) {
                    row[x] = uint8_t(v);
                    file.push_back(uint8_t(v));
                } else if (m.bits == 16) {
                    const auto word = uint16_t(v);
                    std::memcpy(row + 2 * x, &word, 2);
                    file.insert(file.end(), {uint8_t(word >> 8), uint8_t(word)});
                } else {
                    const uint8_t rgb[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255};
                    std::memcpy(row + 4 * x, rgb, 4);
                    file.insert(file.end(), rgb, rgb + 3);
                }
            }
        }
        const std::string path = m_folder.file(std::string(m.name) + ".pnm");
        ASSERT_TRUE(writeFileBytes(path, file));
        FileReadDescriptor descriptor(fileSpecifierOf(path));
        Image image(descriptor, kDefaultTiles);
        const auto* tiled = dynamic_cast<const TiledImage*>(Image::rep(image));
        ASSERT_TRUE(tiled && tiled->readsFromFile());
        const uint64_t clear = Image::rep(image)->clearColor().value;
        auto pixelOf = [&](const uint8_t* row, int x) -> uint64_t {
            if (m.bits == 1)
                return (row[x / 8] >> (7 - x % 8)) & 1;
            uint64_t v = 0;
            std::memcpy(&v, row + size_t(x) * size_t(pixelBytes), size_t(pixelBytes));
            return v;
        };
        const uint64_t clearPixel = m.bits == 1 ? uint64_t((clear & 0xFF) != 0)
                                                : clear & (~uint64_t(0) >> (64 - m.bits));
        for (const Frame& f : frames) {
            SCOPED_TRACE(::testing::Message() << f.output.width << " x " << f.output.height);
            m_pnm.resetCounts();
            const std::unique_ptr<RowProviderInterface> rows(
                ImageTransform::drawPixelwise(&image, f.output, f.origin, f.x, f.y));
            ASSERT_NE(rows, nullptr);
            const Matrix2d back = Matrix2d::alignCoordSys(f.origin, f.x, f.y, Point2d(0.0, 0.0),
                                                          Vector2d(side.width, 0), Vector2d(0, side.height));
            DataBuffer out(rows->bytesPerRow());
            int wrong = 0;
            for (int j = 0; j < f.output.height; ++j) {
                rows->getNextRow(out);
                for (int i = 0; i < f.output.width; ++i) {
                    Point2d p(i, j);
                    p.transformBy(back);
                    const int x = int(std::trunc(p.x + 0.5)), y = int(std::trunc(p.y + 0.5));
                    const bool inside = x >= 0 && y >= 0 && x < side.width && y < side.height;
                    const uint64_t expected = inside ? pixelOf(&laidOut[size_t(y) * stride], x) : clearPixel;
                    wrong += pixelOf(out.data(), i) != expected;
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_LE(m_pnm.rowsRead(), side.height);
        }
    }
}
