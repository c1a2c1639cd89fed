// The raster edits' shapes and their work on pixels: rub, crop to a shape or to a turned
// rectangle, and the deskew turn, against numpy and ImageMagick.
#include "hostext/framework/app/progress_meter.h"
#include "hostext/raster/edit/edit_images.h"
#include "hostext/raster/edit/edit_shapes.h"
#include "imaging/core/session/session.h"
#include "imaging/filters/library/span_provider_interface.h"
#include "tests/hostext/raster_edit_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace edittest;
using namespace VexiEditShapes;
using namespace VexiEditImages;
using rastereditest::psnrRgb;
using rastereditest::shapeMask;
using Attr = Pixa::DataModelAttributes;

namespace {

// Angles in these tests are in radians; tests that think in degrees multiply by kPi / 180.
constexpr double kPi = 3.14159265358979323846;

// Gives each test a folder of its own and a Pixa session, and the two routes the tests compare:
// drawn and imageOf make a picture and the image the edits work on, while mask asks numpy which
// pixels a shape covers. The edit's result is read back as a Picture and checked pixel by pixel
// against the mask or against a file ImageMagick wrote.
class RasterEdit : public testing::Test {
protected:
    void SetUp() override
    {
        // A session may already be open in the process. One is made only if there is none, and
        // ownSession records that, so TearDown does not close a session this fixture did not open.
        if (!Pixa::getSession()) {
            Pixa::createSession(folder.file("TevImage").c_str());
            ownSession = true;
        }
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the session goes while the folder
        // that its path points into still exists.
        if (ownSession)
            Pixa::destroySession();
    }
    // A picture ImageMagick draws (its own syntax after the size), in the type asked.
    Picture drawn(int w, int h, const std::string& picture, Type type)
    {
        // A palette picture takes the last branch and is written as ppm. Its gray levels then
        // arrive as three equal channels, which the index step below relies on.
        const char* ext = type == Attr::kBitonalModel ? "pbm" : type == Attr::kGrayModel ? "pgm" : "ppm";
        const std::string file = folder.file(std::string("drawn.") + ext);
        // The threshold at 50% comes after the picture's own operations, so a bitonal picture is
        // cut to black and white from the finished drawing.
        run("/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) + " " + picture +
            (type == Attr::kBitonalModel ? " -threshold 50%" : "") + " -depth 8 " + file);
        Picture p = readPnm(file);
        if (type == Attr::kPaletteModel) {
            // The low byte is one of the three channels, so it is the gray level only if the
            // drawing is gray. A coloured drawing would lose its other two channels here.
            p.type = Attr::kPaletteModel;  // gray levels as indices into a gray palette
            for (uint32_t& v : p.px)
                v = v & 0xff;
        }
        return p;
    }
    // Makes the image an edit works on. A palette picture also needs a palette to give its indices
    // a colour; the other types are built from the picture alone.
    static std::unique_ptr<Pixa::Image> imageOf(const Picture& p)
    {
        if (p.type != Attr::kPaletteModel)
            return makeImage(p);
        // Entry i is gray level i, so an index and the level it shows are the same number and
        // palette pixels can be compared like gray ones.
        std::vector<Pixa::RgbColor> gray(256);
        for (int i = 0; i < 256; ++i)
            gray[size_t(i)] = Pixa::RgbColor(uint8_t(i), uint8_t(i), uint8_t(i), 255);
        auto model = modelFor(Attr::kPaletteModel, 256, gray.data());
        return makeImage(p, model.get());
    }
    // Returns the pixels the shape covers, nonzero inside, in the coordinates of the whole w x h
    // image. Each call writes mask.pgm again, so the file is read back at once.
    Picture mask(int w, int h, const std::string& shape)
    {
        shapeMask(folder, w, h, shape, folder.file("mask.pgm"));
        return readPnm(folder.file("mask.pgm"));
    }
    // Keeps the three colour bytes and drops the top one, so that a difference in the top byte
    // alone does not count as a wrong pixel.
    static uint32_t rgb(uint32_t v) { return v & 0xffffff; }

    // The session path, the drawings, the masks and ImageMagick's results are all named in here.
    PixaTest::TemporaryFolder folder;
    bool ownSession = false;
};

// Joins the values with a space before each, so the text can follow "disc" or "band" directly.
// std::to_string keeps six decimals: 30.4 becomes " 30.400000", and a full turn becomes 6.283185,
// about 3e-7 short. The mask then leaves out only pixels strictly inside that sliver, far too thin
// to hold a pixel centre at these radii.
std::string args(std::initializer_list<double> values)
{
    std::string s;
    for (double v : values)
        s += " " + std::to_string(v);
    return s;
}

}  // namespace

TEST(RasterEditShapes, NumberRules)
{
    EXPECT_EQ(truncToInt(2.7), 2);
    // The result goes down, not toward zero: -0.5 gives -1, where a plain cast to int would give
    // 0.
    EXPECT_EQ(truncToInt(-0.5), -1);
    // Values outside the int range stop at its ends, and a NaN counts as the lowest. A plain cast
    // of any of these three would be undefined behaviour.
    EXPECT_EQ(truncToInt(-3e9), INT_MIN);
    EXPECT_EQ(truncToInt(3e9), INT_MAX);
    EXPECT_EQ(truncToInt(std::nan("")), INT_MIN);
    // The nearest multiple of one half, with the midpoint going up: 1.25 lies halfway between 1.0
    // and 1.5 and gives 1.5. For -0.3 the nearer one is -0.5, 0.2 away against 0.3 for zero.
    EXPECT_EQ(snapHalf(1.24), 1.0);
    EXPECT_EQ(snapHalf(1.25), 1.5);
    EXPECT_EQ(snapHalf(-0.3), -0.5);
    // An outer radius less than 1.1 beyond the inner one is moved out to inner + 1.1, even if it
    // starts inside it (4.2 against 5). At 6.5 the ring is wide enough already and stays.
    for (auto [inner, outer, widened] : {std::tuple{5.0, 5.0, 6.1}, {5.0, 6.0, 6.1}, {5.0, 4.2, 6.1}, {5.0, 6.5, 6.5}}) {
        // widenRing changes its second argument in place; the copy leaves the given radius for the
        // failure message.
        double o = outer;
        widenRing(inner, o);
        EXPECT_DOUBLE_EQ(o, widened) << inner << " " << outer;
    }
}

TEST(RasterEditShapes, ThreePointArcRunsTheWayOfItsSecondPoint)
{
    // Points on the circle of radius 10 about (20, 20), at screen angles (y down, counter-
    // clockwise on screen); the band runs counter-clockwise from its start to its end.
    const auto at = [](double degrees) {
        // The sine is subtracted because pixel y grows downward: 90 degrees gives (20, 10), above
        // the centre on screen.
        return DrGePoint2d(20 + 10 * std::cos(degrees * kPi / 180), 20 - 10 * std::sin(degrees * kPi / 180));
    };
    // The angles of the three points in the order they are given, then the start and end the band
    // should have, all in degrees.
    struct Case {
        double a0, a1, a2;
        double start, end;
    };
    for (const Case c : {Case{10, 45, 80, 10, 80}, Case{80, 45, 10, 10, 80}, Case{10, 200, 80, 80, 10},
                         Case{300, 350, 30, 300, 30}, Case{300, 100, 30, 30, 300}}) {
        // The second point decides which of the two arcs is meant. From 10 through 200 to 80 the
        // path must run clockwise, since counter-clockwise it would meet 80 before 200, so the
        // band is 80 to 10 with its ends exchanged. From 300 through 350 to 30 it passes zero, and
        // the end stays 30 rather than 390.
        ArcBand band;
        ASSERT_TRUE(threePointArc(at(c.a0), at(c.a1), at(c.a2), 4, band));
        EXPECT_NEAR(band.centre.x, 20, 1e-9);
        EXPECT_NEAR(band.centre.y, 20, 1e-9);
        // The width of 4 is shared equally between the two sides of the arc: radius 10 gives 8 and
        // 12.
        EXPECT_NEAR(band.inner, 8, 1e-9);
        EXPECT_NEAR(band.outer, 12, 1e-9);
        EXPECT_NEAR(band.startAngle, c.start * kPi / 180, 1e-9) << c.a0 << " " << c.a1 << " " << c.a2;
        EXPECT_NEAR(band.endAngle, c.end * kPi / 180, 1e-9) << c.a0 << " " << c.a1 << " " << c.a2;
    }
    ArcBand band;
    // These points lie on the circle of radius 1 about (1, 0). Half the width is 3, which would
    // put the inner radius at -2, so the lower limit of 1 applies.
    ASSERT_TRUE(threePointArc(DrGePoint2d(0, 0), DrGePoint2d(1, 1), DrGePoint2d(2, 0), 6, band));
    EXPECT_EQ(band.inner, 1.0) << "the inner radius stays at least one pixel";
    // Points on one line have no circle through them, and a NaN coordinate gives none either; both
    // are reported by returning false.
    EXPECT_FALSE(threePointArc(DrGePoint2d(0, 0), DrGePoint2d(5, 5), DrGePoint2d(9, 9), 1, band)) << "collinear";
    EXPECT_FALSE(threePointArc(DrGePoint2d(0, std::nan("")), DrGePoint2d(5, 5), DrGePoint2d(9, 0), 1, band));
}

TEST(RasterEditShapes, CornersAreSortedFromAnyOrder)
{
    // A turned rectangle and an axis-aligned one, whose ties are broken within 1e-10.
    const std::vector<DrGePoint3d> turned = {{10, 0, 0}, {14, 3, 0}, {11, 7, 0}, {7, 4, 0}};
    // Corners are listed in the order expected back: a has the least y, b the greatest x, c the
    // greatest y, d the least x. Here each of those is shared by two corners, and the other
    // coordinate decides: a is the one of the two lowest with the smaller x.
    const std::vector<DrGePoint3d> square = {{0, 0, 0}, {5, 1e-11, 0}, {5, 5, 0}, {-1e-11, 5, 0}};
    // Each corner loses to a neighbour by less than the tolerance in its first key and
    // wins on its second.
    const std::vector<DrGePoint3d> close = {{-1e-11, 1e-11, 0}, {5, 0, 0}, {5 + 1e-11, 5, 0}, {0, 5 + 1e-11, 0}};
    for (const auto& shape : {turned, square, close}) {
        // next_permutation goes through all 24 orders only if it starts from the sorted one; it
        // returns false, ending the loop, when it comes back to it.
        std::vector<int> order = {0, 1, 2, 3};
        do {
            DrArray<DrGePoint3d> points;
            for (int i : order)
                points.append(shape[size_t(i)]);
            // The result holds indices into the shuffled array, so the corners are compared by
            // their coordinates and not by index.
            const Corners k = sortCorners(points);
            EXPECT_EQ(points[k.a], shape[0]);
            EXPECT_EQ(points[k.b], shape[1]);
            EXPECT_EQ(points[k.c], shape[2]);
            EXPECT_EQ(points[k.d], shape[3]);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(RasterEditShapes, AxisAlignedRectangleIsRebuiltFromItsExtents)
{
    // The corners start at (9, 3) and run the other way from the expected result, so a function
    // that merely closed the outline would fail.
    DrArray<DrGePoint2d> open;
    for (auto [x, y] : {std::pair{9.0, 3.0}, {2.0, 3.0}, {2.0, 7.0}, {9.0, 7.0}})
        open.append(DrGePoint2d(x, y));
    DrArray<DrGePoint2d> squared = open;
    closeAndSquare(squared);
    // Four corners become five points, the first repeated at the end. The rebuilt outline starts
    // at least x and greatest y, (2, 7), whatever corner came first.
    ASSERT_EQ(squared.length(), 5);
    EXPECT_EQ(squared[0], DrGePoint2d(2, 7));
    EXPECT_EQ(squared[1], DrGePoint2d(9, 7));
    EXPECT_EQ(squared[2], DrGePoint2d(9, 3));
    EXPECT_EQ(squared[3], DrGePoint2d(2, 3));
    EXPECT_EQ(squared[4], DrGePoint2d(2, 7));
    // Turned, it keeps its vertices.
    DrArray<DrGePoint2d> turned;
    // A square standing on its corner: its extents are 0 to 10 both ways, so rebuilding it from
    // them would double its area.
    for (auto [x, y] : {std::pair{5.0, 0.0}, {10.0, 5.0}, {5.0, 10.0}, {0.0, 5.0}})
        turned.append(DrGePoint2d(x, y));
    DrArray<DrGePoint2d> kept = turned;
    closeAndSquare(kept);
    ASSERT_EQ(kept.length(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kept[i], turned[i]);
}

TEST_F(RasterEdit, RubPaintsExactlyTheShapesPixelsOnEveryModel)
{
    const int w = 64, h = 48;
    // Equal inner and outer radii mean a full disc, here and in the choice of mask below;
    // otherwise the shape is a ring or a band from start to end.
    struct Shape {
        const char* name;
        double cx, cy, inner, outer, start, end;
    };
    // The rows reach different rules of the mask. The disc's centre falls in pixel (30, 21) and
    // its radius counts as 13. The band sweeps 1.9 radians, between a quarter and half a turn. The
    // wide band sweeps 0.4 - 2.5 + 2 pi = 4.18, where the mask removes the gap instead of keeping
    // the sector. The last disc passes the top and right edges.
    const Shape shapes[] = {
        {"disc", 30.4, 20.7, 13.6, 13.6, 0, 2 * kPi},
        {"ring", 31, 22, 9.5, 10.6, 0, 2 * kPi},  // widened to 1.1 pixels
        {"band", 20, 30, 7, 12, 0.3, 2.2},
        {"wide band", 40, 10, 5, 9, 2.5, 0.4},  // more than half a turn
        {"partly outside", 58, 5, 11.5, 11.5, 0, 2 * kPi},
    };
    const Type types[] = {Attr::kGrayModel, Attr::kPaletteModel, Attr::kRgbModel, Attr::kBitonalModel};
    for (const Shape& s : shapes)
        for (Type type : types) {
            SCOPED_TRACE(std::string(s.name) + " type " + std::to_string(type));
            // The gradient runs top to bottom, so it is turned to run across. That makes the
            // picture 48 x 64, and the "!" forces it back to 64 x 48 without keeping its
            // proportions.
            const Picture before = drawn(w, h, "gradient:white-black -rotate 90 -resize 64x48!", type);
            auto image = imageOf(before);
            // The value is read by the image's type: a colour word for RGB, otherwise a gray
            // level, a palette index or a bit, each of them 1.
            const Pixa::ImagePixel colour(pixelTypeOf(type), type == Attr::kRgbModel ? 0xff00ffu : 1u);
            std::unique_ptr<PixaFilters::SpanProviderInterface> shape(
                curveShape(DrGePoint2d(s.cx, s.cy), s.inner, s.outer, s.start, s.end));
            Pixa::BoundingBox box;
            ASSERT_EQ(paintShape(*image, *shape, colour, box), eOk);
            // The mask gets the same unrounded numbers as curveShape, so each side applies its own
            // rounding to the centre and the radii.
            const Picture inside = s.inner == s.outer ? mask(w, h, "disc" + args({s.cx, s.cy, s.inner}))
                                                      : mask(w, h, "band" + args({s.cx, s.cy, s.inner, s.outer,
                                                                                  s.start, s.end}));
            const Picture after = readImage(*image);
            int painted = 0, wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Checks both sides of the outline at once: covered pixels must have the
                    // colour, and the rest must still be what they were.
                    const uint32_t want = inside.at(x, y) ? uint32_t(colour.value) : before.at(x, y);
                    painted += inside.at(x, y) != 0;
                    wrong += (type == Attr::kRgbModel ? rgb(after.at(x, y)) != rgb(want) : after.at(x, y) != want);
                }
            // Keeps the comparison from passing on a mask that is empty or nearly so.
            EXPECT_GT(painted, 20);
            EXPECT_EQ(wrong, 0);
        }
}

TEST_F(RasterEdit, RubOfAnAxisAlignedRectangleCoversItsCornerPixels)
{
    // One level everywhere, so any pixel painted outside the rectangle shows.
    Picture before(20, 16, Attr::kGrayModel, 200);
    auto image = makeImage(before);
    DrArray<DrGePoint2d> corners;
    // The corners lie on pixel centres, and the pixels on all four edges are covered: columns 3 to
    // 11 and rows 4 to 12, 81 pixels.
    for (auto [x, y] : {std::pair{3.0, 12.0}, {11.0, 12.0}, {11.0, 4.0}, {3.0, 4.0}})
        corners.append(DrGePoint2d(x, y));
    closeAndSquare(corners);
    std::unique_ptr<PixaFilters::SpanProviderInterface> shape(polygonShape(corners));
    Pixa::BoundingBox box;
    ASSERT_EQ(paintShape(*image, *shape, Pixa::ImagePixel(Attr::kGray, 7), box), eOk);
    Picture expected = before;
    for (int y = 4; y <= 12; ++y)
        for (int x = 3; x <= 11; ++x)
            expected.at(x, y) = 7;
    const Picture after = readImage(*image);
    EXPECT_EQ(after, expected) << firstDifference(after, expected);
}

// Shapes united paint in one go what each paints in turn: overlapping polygons, a ring, and
// shapes that reach past each edge of the image or miss it; the union's box is the box
// of the shapes, and a copy of it paints the same.
TEST_F(RasterEdit, UnitedShapesPaintWhatEachShapePaints)
{
    const int w = 40, h = 30;
    // The corners are passed on as given, without repeating the first one at the end.
    const auto polygon = [](std::initializer_list<std::pair<double, double>> corners) {
        DrArray<DrGePoint2d> points;
        for (auto [x, y] : corners)
            points.append(DrGePoint2d(x, y));
        return std::unique_ptr<PixaFilters::SpanProviderInterface>(polygonShape(points));
    };
    // Builds a new list on each call, so the shapes painted one at a time and those given to the
    // union are separate objects.
    const auto shapes = [&] {
        std::vector<std::unique_ptr<PixaFilters::SpanProviderInterface>> list;
        list.push_back(polygon({{2.3, 3.1}, {30.2, 8.4}, {28.7, 12.6}, {1.4, 7.2}}));
        list.push_back(polygon({{20.5, 2.2}, {26.1, 1.8}, {14.3, 26.5}, {9.2, 25.7}}));
        list.push_back(polygon({{-6.5, 15.5}, {5.5, 14.5}, {4.5, 20.5}}));          // past the left edge
        list.push_back(polygon({{35.2, -4.5}, {45.5, -2.1}, {38.6, 6.4}}));         // past the top and right
        // It paints nothing, yet painting it must return eOk and its box still counts in the
        // union's.
        list.push_back(polygon({{60.5, 10.5}, {70.5, 10.5}, {65.5, 18.5}}));        // beside the image
        list.emplace_back(curveShape(DrGePoint2d(31.5, 26.4), 3.2, 6.1, 0, 2 * kPi));  // past the bottom
        // An empty entry: the loop below skips it, and the union must reach the same box, rows and
        // pixels with it in the list.
        list.push_back(nullptr);
        return list;
    };
    const Picture before = drawn(w, h, "gradient:white-black", Attr::kGrayModel);
    const Pixa::ImagePixel colour(Attr::kGray, 3);
    auto oneByOne = imageOf(before);
    // A maximum below the minimum marks a box that holds nothing yet. The first shape then
    // replaces it outright; a box starting at zero would always take in pixel (0, 0).
    Pixa::BoundingBox expectedBox(0, 0, -1, -1), box;
    int rows = 0;
    for (auto& shape : shapes()) {
        if (!shape)
            continue;
        // The union is expected to report the largest row count among its shapes, not their sum.
        rows = std::max(rows, shape->numRows());
        ASSERT_EQ(paintShape(*oneByOne, *shape, colour, box), eOk);
        const Pixa::BoundingBox& own = shape->boundingBox();
        if (expectedBox.minX > expectedBox.maxX)
            expectedBox = own;
        else
            expectedBox = Pixa::BoundingBox(std::min(expectedBox.minX, own.minX), std::min(expectedBox.minY, own.minY),
                                            std::max(expectedBox.maxX, own.maxX), std::max(expectedBox.maxY, own.maxY));
    }
    std::unique_ptr<PixaFilters::SpanProviderInterface> united(unitedShapes(shapes()));
    EXPECT_EQ(united->boundingBox(), expectedBox);
    EXPECT_EQ(united->numRows(), rows);
    // The original is released before the copy paints, so the copy has to work without anything
    // the original held.
    std::unique_ptr<PixaFilters::SpanProviderInterface> copy(united->clone());
    united.reset();
    auto together = imageOf(before);
    ASSERT_EQ(paintShape(*together, *copy, colour, box), eOk);
    const Picture expected = readImage(*oneByOne), after = readImage(*together);
    // If neither route had painted anything, the two pictures would agree as well; this rules that
    // out.
    EXPECT_NE(expected, before);
    EXPECT_EQ(after, expected) << firstDifference(after, expected);
}

TEST_F(RasterEdit, CropToADiscKeepsItsBoxAndPixels)
{
    const int w = 80, h = 60;
    const Picture before = drawn(w, h, "gradient:red-blue -swirl 120", Attr::kRgbModel);
    writePnm(before, folder.file("before.ppm"));
    auto image = makeImage(before);
    const Pixa::ImagePixel colour(Attr::kRgb, 0x00ff00);
    // Start and end are both 0 here, and the expected result is the whole disc, not an empty
    // sector.
    std::unique_ptr<PixaFilters::SpanProviderInterface> disc(curveShape(DrGePoint2d(40.3, 28.8), 15.2, 15.2, 0, 0));
    Pixa::BoundingBox box;
    ASSERT_EQ(cropToShape(*image, *disc, colour, box), eOk);
    // The disc of radius 15 about the pixel its centre falls in, (40, 29).
    EXPECT_EQ(box, Pixa::BoundingBox(25, 14, 55, 44));
    // The box includes both its ends, so 25 to 55 is 31 columns and 14 to 44 is 31 rows.
    run("/usr/bin/convert " + folder.file("before.ppm") + " -crop 31x31+25+14 +repage " + folder.file("box.ppm"));
    const Picture cut = readPnm(folder.file("box.ppm"));
    const Picture inside = mask(w, h, "disc" + args({40.3, 28.8, 15.2}));
    const Picture after = readImage(*image);
    ASSERT_EQ(after.width, 31);
    ASSERT_EQ(after.height, 31);
    int wrong = 0;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 31; ++x) {
            // The mask is in the coordinates of the whole image and the cut in those of the crop,
            // so the box's corner (25, 14) is added for the mask only. Pixels of the box outside
            // the disc get the fill colour.
            const uint32_t want = inside.at(x + 25, y + 14) ? cut.at(x, y) : uint32_t(colour.value);
            wrong += rgb(after.at(x, y)) != rgb(want);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RasterEdit, CropToAShapeThatMissesTheImageChangesNothing)
{
    const Picture before = drawn(30, 20, "gradient:white-black", Attr::kGrayModel);
    auto image = makeImage(before);
    // The disc covers about 95 to 105 both ways, well beyond the 30 x 20 image.
    std::unique_ptr<PixaFilters::SpanProviderInterface> disc(curveShape(DrGePoint2d(100, 100), 5, 5, 0, 0));
    Pixa::BoundingBox box;
    EXPECT_EQ(cropToShape(*image, *disc, Pixa::ImagePixel(Attr::kGray, 0), box), eNoImagesIntersected);
    EXPECT_EQ(readImage(*image), before);
    const DrGePoint2d far[4] = {{200, 200}, {210, 200}, {210, 210}, {200, 210}};
    RectangleCrop crop;
    EXPECT_EQ(cropToRectangle(*image, far, Pixa::ImagePixel(Attr::kGray, 0), crop), eNoImagesIntersected);
    // All corners have y = 5, so the rectangle has no height. It lies over the image but encloses
    // no pixels, and gets the same answer as one that misses it.
    const DrGePoint2d flat[4] = {{2, 5}, {9, 5}, {9, 5}, {2, 5}};
    EXPECT_EQ(cropToRectangle(*image, flat, Pixa::ImagePixel(Attr::kGray, 0), crop), eNoImagesIntersected);
    // Checked after both rectangle calls, so it covers the distant and the flat one together.
    EXPECT_EQ(readImage(*image), before);
}

TEST_F(RasterEdit, AxisAlignedRectangleCropEqualsImageMagicksCrop)
{
    const Picture before = drawn(50, 40, "gradient:white-black -swirl 90", Attr::kGrayModel);
    writePnm(before, folder.file("before.pgm"));
    // The corners to crop by, then the first column and row and the size expected of the result.
    struct Case {
        DrGePoint2d corners[4];
        int x0, y0, w, h;
    };
    // Corners a, b, c, d counter-clockwise in the model: lower left first, y down in pixels.
    // The box holds the pixels whose centres lie inside the corners snapped to half pixels.
    for (const Case& c : {Case{{{4.5, 30.5}, {20.5, 30.5}, {20.5, 9.5}, {4.5, 9.5}}, 5, 10, 16, 21},
                          Case{{{-5.7, 44.2}, {10.2, 44.2}, {10.2, 30.3}, {-5.7, 30.3}}, -5, 31, 15, 13}}) {
        auto image = makeImage(before);
        RectangleCrop crop;
        ASSERT_EQ(cropToRectangle(*image, c.corners, Pixa::ImagePixel(Attr::kGray, 3), crop), eOk);
        // Exactly zero, with no tolerance: an upright rectangle must not come out with a tiny
        // angle.
        EXPECT_EQ(crop.angle, 0.0);
        // In the second case the corners snap to x from -5.5 to 10 and y from 30.5 to 44. That
        // gives columns -5 to 9 and rows 31 to 43, 15 x 13; column 10 and row 44 lie on the
        // snapped edge and are not counted. The box may start left of the image or end below it,
        // and keeps its full size.
        EXPECT_EQ((std::vector<int>{crop.x0, crop.y0, crop.w, crop.h}), (std::vector<int>{c.x0, c.y0, c.w, c.h}));
        const Picture after = readImage(*image);
        ASSERT_EQ(after.width, c.w);
        ASSERT_EQ(after.height, c.h);
        // ImageMagick pads the outside part itself when asked to extend the crop.
        run("/usr/bin/convert " + folder.file("before.pgm") + " -background 'rgb(3,3,3)' -extent " +
            std::to_string(c.w) + "x" + std::to_string(c.h) + (c.x0 < 0 ? "" : "+") + std::to_string(c.x0) +
            (c.y0 < 0 ? "" : "+") + std::to_string(c.y0) + " " + folder.file("cut.pgm"));
        const Picture cut = readPnm(folder.file("cut.pgm"));
        EXPECT_EQ(after, cut) << firstDifference(after, cut);
    }
}

TEST_F(RasterEdit, TurnedRectangleCropFollowsImageMagicksTurn)
{
    const int w = 200, h = 150;
    const Picture before = drawn(w, h, "gradient:yellow-navy -swirl 200", Attr::kRgbModel);
    writePnm(before, folder.file("before.ppm"));
    // A 90 x 50 rectangle about (100, 75) turned by 20 degrees on screen; on an image whose
    // pixel rows run up the model (a mirrored placement) the corners come in the other
    // turn, the second below the first.
    const double t = 20 * kPi / 180, ct = std::cos(t), st = std::sin(t);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "placed");
        // Takes an offset from the centre (100, 75) and turns it. The two forms differ in the sign
        // of the sine: going right along the rectangle climbs the screen when placed and descends
        // when mirrored.
        const auto corner = [&](double x, double y) {
            return mirrored ? DrGePoint2d(100 + x * ct - y * st, 75 + x * st + y * ct)
                            : DrGePoint2d(100 + x * ct + y * st, 75 - x * st + y * ct);
        };
        // Puts the first two corners on the lower side on screen when placed, and on the upper
        // side when mirrored, where the model's up is the screen's down.
        const double side = mirrored ? -25 : 25;
        const DrGePoint2d corners[4] = {corner(-45, side), corner(45, side), corner(45, -side), corner(-45, -side)};
        // Confirms that the corners built above really have the two opposite turns before the crop
        // is tried on them.
        ASSERT_EQ(corners[1].y > corners[0].y, mirrored);
        auto image = makeImage(before);
        const Pixa::ImagePixel colour(Attr::kRgb, 0x0000ff);
        RectangleCrop crop;
        ASSERT_EQ(cropToRectangle(*image, corners, colour, crop), eOk);
        // The crop works in whole pixels, so its size may differ from 90 x 50 by up to two.
        EXPECT_NEAR(crop.nw, 90, 2);
        EXPECT_NEAR(crop.nh, 50, 2);
        const Picture after = readImage(*image);
        // Output centre coordinates o = r2 (p - (x0, y0)) - (nx0, ny0); ImageMagick counts
        // pixel edges, half a pixel from the centres.
        DrGeMatrix2d m = crop.r2;
        const double sx = m.entry[0][0], rx = m.entry[0][1], ry = m.entry[1][0], sy = m.entry[1][1];
        // With edge coordinates P = p + 0.5 and O = o + 0.5, putting p = P - 0.5 into the formula
        // leaves 0.5 - 0.5 (sx + rx) as an extra shift. Without a turn sx is 1 and rx is 0, and
        // the shift vanishes.
        const double tx = m.entry[0][2] - sx * crop.x0 - rx * crop.y0 - crop.nx0 + 0.5 - 0.5 * (sx + rx);
        const double ty = m.entry[1][2] - ry * crop.x0 - sy * crop.y0 - crop.ny0 + 0.5 - 0.5 * (ry + sy);
        // AffineProjection takes the matrix column by column, hence ry before rx in the list. The
        // viewport fixes the output to the crop's own size, and the blue background matches the
        // fill colour.
        run("/usr/bin/convert " + folder.file("before.ppm") +
            " -virtual-pixel background -background blue -filter Mitchell -define distort:viewport=" +
            std::to_string(after.width) + "x" + std::to_string(after.height) + "+0+0 -distort AffineProjection '" +
            args({sx, ry, rx, sy, tx, ty}).substr(1) + "' +repage " + folder.file("expected.ppm"));
        const Picture expected = readPnm(folder.file("expected.ppm"));
        ASSERT_EQ(expected.width, after.width);
        ASSERT_EQ(expected.height, after.height);
        // A ratio and not equality, since two resamplers need not agree to the last level. 30 dB
        // is a mean squared error of 65, or about 8 levels out of 255.
        EXPECT_GT(psnrRgb(after, expected), 30.0);
    }
}

namespace {

// The host's pixel-to-model transform of a w x h image at origin with square pixels of
// the size: pixel centres at whole numbers, y down.
DrGeMatrix3d pixelToModel(const DrGePoint3d& origin, double pixel, int h)
{
    DrGeMatrix3d m;
    // The transform's origin is the centre of the top left pixel, while the image's origin is its
    // lower left corner. For 40 rows of 0.5 from (10, 20) in the model it is (10.25, 39.75).
    m.setCoordSystem(origin + DrGeVector3d(0.5 * pixel, (h - 0.5) * pixel, 0), DrGeVector3d(pixel, 0, 0),
                     DrGeVector3d(0, -pixel, 0), DrGeVector3d(0, 0, 1));
    return m;
}

// An image's place in the model for the deskew tests. Placed{60, 40} gives only the pixel size;
// the rest keeps its defaults, so the image spans 30 x 20 model units from (10, 20).
struct Placed {
    int w, h;
    double pixel = 0.5;
    DrGePoint3d origin{10, 20, 0};
    DrGeMatrix3d m() const { return pixelToModel(origin, pixel, h); }
    Turn turn(double angle, const DrGePoint3d& base) const
    {
        // The image's full width and height go in as model vectors from its lower left corner, and
        // its size in pixels beside them. All come from the same w, h and pixel, so they cannot
        // disagree.
        return turnAbout(m(), origin, DrGeVector3d(w * pixel, 0, 0), DrGeVector3d(0, h * pixel, 0), base, angle,
                         Pixa::Size(w, h));
    }
    DrGePoint3d centre() const { return origin + DrGeVector3d(w * pixel / 2, h * pixel / 2, 0); }
};

// A progress meter that notes its calls. start lets the work go on; a cancel is given only as the
// answer of end.
class RecordingMeter : public VexiHostApplicationProgressMeter {
public:
    explicit RecordingMeter(bool cancel) : m_cancel(cancel) {}
    bool start(MeterType type, const char*, int steps) override
    {
        starts.push_back({int(type), steps});
        return false;
    }
    bool end() override
    {
        ++ends;
        return m_cancel;
    }
    // Static, so the test can read the notes without keeping a pointer to the meter it has handed
    // over. They outlast a meter and are cleared before use.
    static inline std::vector<std::pair<int, int>> starts;
    static inline int ends = 0;

private:
    bool m_cancel;
};

}  // namespace

TEST_F(RasterEdit, DeskewKeepsEveryDataModel)
{
    const Placed at{60, 40};
    const Turn turn = at.turn(0.3, at.centre());
    for (Type type : {Attr::kBitonalModel, Attr::kGrayModel, Attr::kPaletteModel, Attr::kRgbModel}) {
        SCOPED_TRACE(type);
        auto image = imageOf(drawn(60, 40, "gradient:white-black -swirl 90", type));
        // The palette is copied before the turn, so there is something to compare with whatever
        // the turn does to the image's own model.
        std::unique_ptr<Pixa::DataModel> model(Pixa::Image::rep(*image)->dataModel()->clone());
        const Pixa::ImagePixel fill(pixelTypeOf(type), 0);
        Pixa::Offset kept;
        Pixa::Size size;
        // With the fourth argument false no margins are cut, so the size reported must be the one
        // turnAbout worked out beforehand.
        ASSERT_EQ(turnImage(*image, turn, fill, false, kept, size), eOk);
        EXPECT_EQ(size, turn.size);
        EXPECT_EQ(Pixa::Image::rep(*image)->size(), turn.size);
        const Pixa::DataModel* now = Pixa::Image::rep(*image)->dataModel();
        EXPECT_EQ(now->dataModelType(), type);
        if (type == Attr::kPaletteModel) {
            // The type alone would also match a palette with other colours or another order, so
            // the palettes are compared by content.
            EXPECT_TRUE(*static_cast<const Pixa::RgbPaletteModel*>(now) ==
                        *static_cast<const Pixa::RgbPaletteModel*>(model.get()));
        }
    }
}

// A colour the deskew pads a gray image with is the colour's gray level, and a bitonal
// image's the bit of that level (dark levels are ink): worked by hand, (150, 120, 40) is
// 44.85 + 70.44 + 4.56 + 0.5 = 120.35, level 120; (250, 30, 30) 74.75 + 17.61 + 3.42 +
// 0.5 = 96.28, ink; (40, 250, 250) 11.96 + 146.75 + 28.5 + 0.5 = 187.71, paper.
TEST_F(RasterEdit, DeskewPadsWithTheGrayOfAColourOrItsBit)
{
    const Placed at{40, 30};
    const Turn turn = at.turn(0.3, at.centre());
    struct Case {
        Type type;
        Pixa::RgbColor colour;
        uint32_t pad;
    };
    const Case cases[] = {{Attr::kGrayModel, {150, 120, 40, 255}, 120},
                          {Attr::kBitonalModel, {250, 30, 30, 255}, 1},
                          {Attr::kBitonalModel, {40, 250, 250, 255}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        // The image is filled with a value that differs from the pad: level 60 against 120, or the
        // opposite bit. Padding and picture can then be told apart.
        auto image = makeImage(Picture(40, 30, c.type, c.type == Attr::kGrayModel ? 60 : 1 - c.pad));
        Pixa::Offset kept;
        Pixa::Size size;
        // The fill is handed over as an RGB pixel although the image is gray or bitonal, so
        // turnImage has to convert it.
        ASSERT_EQ(turnImage(*image, turn, Pixa::ImagePixel(Attr::kRgb, c.colour.word()), false, kept, size), eOk);
        const Picture after = readImage(*image);
        ASSERT_EQ(after.type, c.type);
        // A turn by 0.3 moves the picture's corners away from the corners of its box, so these
        // pixels are padding. The middle one stays picture, because the turn is about the image's
        // centre.
        EXPECT_EQ(after.at(0, 0), c.pad);
        EXPECT_EQ(after.at(after.width - 1, after.height - 1), c.pad);
        EXPECT_NE(after.at(after.width / 2, after.height / 2), c.pad) << "the image itself";
    }
}

TEST_F(RasterEdit, DeskewCutsFillMarginsOnlyWhenAsked)
{
    const Placed at{50, 30};
    const Turn turn = at.turn(0.4, at.centre());
    const Pixa::ImagePixel fill(Attr::kGray, 0);
    // The background has the same level as the fill, so only the 10 x 10 block of 200 counts as
    // data.
    Picture source(50, 30, Attr::kGrayModel, 0);
    for (int y = 10; y < 20; ++y)
        for (int x = 20; x < 30; ++x)
            source.at(x, y) = 200;
    for (bool useFill : {false, true}) {
        auto image = makeImage(source);
        Pixa::Offset kept;
        Pixa::Size size;
        ASSERT_EQ(turnImage(*image, turn, fill, useFill, kept, size), eOk);
        const Picture after = readImage(*image);
        if (!useFill) {
            EXPECT_EQ(Pixa::Size(after.width, after.height), turn.size);
            continue;
        }
        // Turned by 0.4, the block's box is 10 (cos 0.4 + sin 0.4), about 13 pixels each way. The
        // whole turned image would be about 57 x 47, so 20 separates the two clearly.
        EXPECT_LT(after.width, 20);
        EXPECT_LT(after.height, 20);
        // Every edge of what is kept carries data.
        bool top = false, bottom = false, left = false, right = false;
        for (int x = 0; x < after.width; ++x) {
            top |= after.at(x, 0) != 0;
            bottom |= after.at(x, after.height - 1) != 0;
        }
        for (int y = 0; y < after.height; ++y) {
            left |= after.at(0, y) != 0;
            right |= after.at(after.width - 1, y) != 0;
        }
        EXPECT_TRUE(top && bottom && left && right);
    }
    // Nothing but fill left: no data.
    auto blank = makeImage(Picture(50, 30, Attr::kGrayModel, 0));
    Pixa::Offset kept;
    Pixa::Size size;
    EXPECT_EQ(turnImage(*blank, turn, fill, true, kept, size), eUnknownError);
    // The failed turn must leave the image at its old size.
    EXPECT_EQ(Pixa::Image::rep(*blank)->size(), Pixa::Size(50, 30));
}

TEST_F(RasterEdit, QuarterTurnSwapsWidthAndHeight)
{
    const Placed at{70, 30};
    for (double angle : {kPi / 2, -kPi / 2}) {
        // The base point lies outside the image; it may move the result but must not change its
        // size.
        const Turn turn = at.turn(angle, DrGePoint3d(3, -4, 0));
        // The cosine of kPi / 2 is tiny but not zero, so a side can fall just beside a whole
        // number and be cut to the one below. Hence the tolerance of one pixel.
        EXPECT_NEAR(turn.size.width, 30, 1);
        EXPECT_NEAR(turn.size.height, 70, 1);
    }
}

// The new image holds the box of the turned picture: w |cos a| + h |sin a| wide and
// w |sin a| + h |cos a| high, cut to whole pixels.
TEST_F(RasterEdit, TheTurnedImageIsTheBoxOfTheTurnedPicture)
{
    const Placed at{70, 30};
    for (double angle : {0.3, -0.3, 2.0, -2.5, 4.0}) {
        const Turn turn = at.turn(angle, DrGePoint3d(3, -4, 0));
        // Absolute values, because the larger angles have a negative sine or cosine while the
        // box's sides are sums of lengths.
        const double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
        // For 0.3 the sides are 66.87 + 8.87 = 75.74 and 20.69 + 28.66 = 49.35, cut to 75 x 49.
        EXPECT_EQ(turn.size, Pixa::Size(int(70 * c + 30 * s), int(70 * s + 30 * c))) << angle;
    }
}

// A turn keeps the area of a bitonal image's ink: stripes four pixels wide put most of
// their pixels on a slanted edge, which the threshold at the middle level gives to ink
// or paper by the larger share.
TEST_F(RasterEdit, ATurnedBitonalImageKeepsTheAreaOfItsInk)
{
    const Placed at{64, 48};
    Picture source(64, 48, Attr::kBitonalModel, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.at(x, y) = uint32_t((x / 4) % 2);
    const auto ink = [](const Picture& p) { return std::count(p.px.begin(), p.px.end(), 1u); };
    const auto before = ink(source);
    for (double angle : {0.3, -0.7, 2.2}) {
        auto image = makeImage(source);
        Pixa::Offset kept;
        Pixa::Size size;
        // The padding is paper, so the corners added around the turned picture bring no ink into
        // the count.
        ASSERT_EQ(turnImage(*image, at.turn(angle, at.centre()), Pixa::ImagePixel(Attr::kBitonal, 0), false, kept,
                            size),
                  eOk);
        const Picture after = readImage(*image);
        ASSERT_EQ(after.type, Attr::kBitonalModel);
        EXPECT_NEAR(double(ink(after)), double(before), 0.04 * double(before)) << angle;
    }
}

TEST_F(RasterEdit, DeskewedRgbFollowsImageMagicksTurnAboutTheSamePoint)
{
    const Placed at{160, 120};
    const Picture before = drawn(160, 120, "gradient:orange-teal -swirl 150", Attr::kRgbModel);
    writePnm(before, folder.file("before.ppm"));
    // Away from the image's centre on purpose, so that a turn about the wrong point shows.
    const DrGePoint3d base = at.origin + DrGeVector3d(30, 25, 0);  // model units
    const double angle = 0.23;
    const Turn turn = at.turn(angle, base);
    auto image = makeImage(before);
    Pixa::Offset kept;
    Pixa::Size size;
    ASSERT_EQ(turnImage(*image, turn, Pixa::ImagePixel(Attr::kRgb, 0xffffff), false, kept, size), eOk);
    const Picture after = readImage(*image);
    // The base point in ImageMagick's pixel-edge coordinates; its angles turn clockwise on
    // screen, the model's counter-clockwise.
    DrGePoint3d b = base;
    // The base is 60 pixels from the left and 50 from the bottom, which gives (59.5, 69.5) in
    // centre coordinates. The half added below makes it (60, 70) in ImageMagick's.
    b.transformBy(at.m().inverse());
    // SRT takes the point to turn about, the scale, the angle in degrees and the place that point
    // moves to. Scale 1 leaves the size alone, the shift is added to the point's new place, and
    // the viewport starts at the turn's offset so that both results show the same window.
    run("/usr/bin/convert " + folder.file("before.ppm") +
        " -virtual-pixel background -background white -filter Mitchell -define distort:viewport=" +
        std::to_string(after.width) + "x" + std::to_string(after.height) + "+" + std::to_string(turn.offset.x) + "+" +
        std::to_string(turn.offset.y) + " -distort SRT '" + std::to_string(b.x + 0.5) + "," +
        std::to_string(b.y + 0.5) + " 1 " + std::to_string(-angle * 180 / kPi) + " " +
        std::to_string(b.x + 0.5 + turn.shift.x) + "," + std::to_string(b.y + 0.5 + turn.shift.y) + "' +repage " +
        folder.file("expected.ppm"));
    const Picture expected = readPnm(folder.file("expected.ppm"));
    ASSERT_EQ(expected.width, after.width);
    ASSERT_EQ(expected.height, after.height);
    // The turn lands within a pixel of ImageMagick's (about 23 dB here; turned the wrong
    // way or about another point it falls to 10 to 15 dB).
    EXPECT_GT(psnrRgb(after, expected), 20.0);
}

TEST_F(RasterEdit, DeskewReportsProgressOnlyToAnInstalledMeterAndStopsOnCancel)
{
    const Placed at{40, 30};
    const Turn turn = at.turn(0.2, at.centre());
    const Pixa::ImagePixel fill(Attr::kGray, 0);
    const Picture source = drawn(40, 30, "gradient:white-black", Attr::kGrayModel);
    Pixa::Offset kept;
    Pixa::Size size;
    // The first turn below tests the case without a meter, so none may be left installed by an
    // earlier test.
    ASSERT_EQ(VexiHostApplicationProgressMeter::service(), nullptr);
    auto image = makeImage(source);
    EXPECT_EQ(turnImage(*image, turn, fill, false, kept, size), eOk) << "no meter installed";

    VexiHostApplicationProgressMeter::setService(new RecordingMeter(true));
    RecordingMeter::starts.clear();
    // The first turn has changed the image, so it is made anew from the source, which the
    // cancelled result is compared with.
    image = makeImage(source);
    // start has let the work run, so this result comes from the answer of end.
    EXPECT_EQ(turnImage(*image, turn, fill, false, kept, size), eUserCanceled);
    EXPECT_EQ(readImage(*image), source) << "a cancelled turn leaves the image";
    // One entry in the list: the turn announces itself once, with its five steps, and does not
    // start the meter again along the way.
    EXPECT_EQ(RecordingMeter::starts, (std::vector<std::pair<int, int>>{{1, 5}}));
    EXPECT_EQ(RecordingMeter::ends, 1);
    // Takes the meter out again, so that later tests in the same process run without one.
    VexiHostApplicationProgressMeter::destroy();
}
