/*
 * Checks which pixels filled polygons, discs and ring sectors cover. For polygons, fill draws
 * through a thin pen into a recording writer, and the result is compared with evenOddMask, a slow
 * reference that tests each pixel by itself, and with GDAL as an independent second reference.
 * Discs and sectors are checked by symmetry, distance and chosen pixels. The last tests draw into
 * real images, where written runs may be held back, so the drawing object must end before the
 * pixels are read.
 */
#include "draw_fixture.h"

#include "kernel/draw/image_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace drawtest;
using Polygon = std::vector<std::pair<double, double>>;

DrArray<DrGePoint2d> asArray(const Polygon& polygon)
{
    DrArray<DrGePoint2d> out;
    for (const auto& [x, y] : polygon)
        out.append(DrGePoint2d(x, y));
    return out;
}

// A window of width 0, the default, means no clip. Otherwise the clip starts at (0, 0) and has the
// window's size. Shapes that cover nothing must still return eOk.
PixelSet fill(const Polygon& polygon, int width, int height, Pixa::Size window = {0, 0})
{
    RecordingWriter writer(Pixa::Size(width, height));
    VexGmThinPen pen(writer);
    VexGmDraw draw(&pen);
    if (window.width)
        draw.setClip(Pixa::Offset(0, 0), window);
    EXPECT_EQ(draw.filledPolygon(asArray(polygon)), eOk);
    return writer.pixels();
}

// Even-odd at each pixel's corner point over the rounded polygon: edges cover their rows from
// the top one to the bottom one less; a point on an edge counts as right of it, so left
// edges take it in and right edges leave it out. 1 inside, row by row.
std::vector<uint8_t> evenOddMask(const Polygon& polygon, int width, int height)
{
    std::vector<Pixa::Offset> v;
    // Rounding first puts all edges between whole pixels, so the test below needs integers only.
    for (const auto& [x, y] : polygon)
        v.push_back(VexGmPoint(x, y).roundToOffset());
    std::vector<uint8_t> out(size_t(width) * size_t(height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            int crossings = 0;
            for (size_t i = 0; i < v.size(); ++i) {
                // The remainder joins the last vertex to the first, so the polygon need not repeat
                // its start.
                Pixa::Offset a = v[i], b = v[(i + 1) % v.size()];
                // Level edges cover no row. This also skips the edge of no length between repeated
                // vertices.
                if (a.y == b.y)
                    continue;
                // With a on top, h is positive, and multiplying the comparison below by it keeps
                // its direction.
                if (b.y < a.y)
                    std::swap(a, b);
                // The bottom row is left out, so a vertex where one edge ends and the next goes on
                // downwards is counted once.
                if (r < a.y || r >= b.y)
                    continue;
                const int64_t h = b.y - a.y;
                // The edge meets row r at a.x + (r - a.y) * (b.x - a.x) / h; both sides are
                // multiplied by h to avoid a division. For an edge from (0, 0) to (3, 2), row 1
                // gives 3 <= 2c, so columns from 2 on lie right of it.
                if (int64_t(a.x) * h + int64_t(r - a.y) * (b.x - a.x) <= int64_t(c) * h)
                    ++crossings;
            }
            out[size_t(r) * size_t(width) + size_t(c)] = crossings % 2;
        }
    return out;
}

PixelSet evenOdd(const Polygon& polygon, int width, int height)
{
    const std::vector<uint8_t> mask = evenOddMask(polygon, width, height);
    PixelSet out;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            out.insert({int(i % size_t(width)), int(i / size_t(width))});
    return out;
}

// Where two masks of the width first differ, for failure messages.
std::string firstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected, int width)
{
    const auto [a, b] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    // Only masks that agree to their ends give "none"; if one is merely longer, the position is
    // where the shorter stops.
    if (a == got.end() && b == expected.end())
        return "none";
    const size_t at = size_t(a - got.begin());
    return "first at " + std::to_string(at % size_t(width)) + "," + std::to_string(at / size_t(width));
}

// The generator is passed by reference, so successive calls go on in one repeatable sequence.
Polygon randomPolygon(std::mt19937& random, int vertices, double lo, double hi)
{
    std::uniform_real_distribution<double> coordinate(lo, hi);
    Polygon p;
    for (int i = 0; i < vertices; ++i)
        p.push_back({coordinate(random), coordinate(random)});
    return p;
}

TEST(FilledShapes, SquareLeavesOutItsRightColumnAndBottomRow)
{
    const Polygon square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    PixelSet expected;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            expected.insert({x, y});
    EXPECT_EQ(fill(square, 20, 20), expected);
    // Repeating the first vertex at the end adds an edge of no length and must change nothing.
    Polygon closed = square;
    closed.push_back({0, 0});
    EXPECT_EQ(fill(closed, 20, 20), expected);
    // Two vertices give the same edge there and back, which encloses nothing. In the next case all
    // three vertices round to row 1.
    EXPECT_TRUE(fill({{1, 1}, {5, 5}}, 20, 20).empty());
    EXPECT_TRUE(fill({{1, 1}, {5, 1.2}, {9, 0.8}}, 20, 20).empty());
    // Clipped at the window's far edge: the runs end at column 9.
    const PixelSet wide = fill({{2, 2}, {20, 2}, {20, 6}, {2, 6}}, 30, 30, {10, 10});
    EXPECT_EQ(wide.rbegin()->first, 9);
    // Columns 2 to 9 and rows 2 to 5 remain.
    EXPECT_EQ(wide.size(), 8u * 4u);
}

TEST(FilledShapes, PolygonsFollowTheEvenOddRuleAtPixelCorners)
{
    std::mt19937 random(46);
    // Three of the four ranges can leave the 32 x 32 image on some side, so runs get cut at its
    // borders.
    const struct {
        int vertices;
        double lo, hi;
    } kinds[] = {{3, 2, 30}, {5, -10, 40}, {9, 0, 32}, {14, -20, 50}};
    for (int trial = 0; trial < 200; ++trial) {
        const auto& kind = kinds[trial % 4];
        Polygon p = randomPolygon(random, kind.vertices, kind.lo, kind.hi);
        // Every fifth trial against four kinds in turn: over 200 trials each kind gets the
        // repeated vertex ten times.
        if (trial % 5 == 0)
            p.insert(p.begin() + 1, p[1]);  // a repeated vertex
        ASSERT_EQ(fill(p, 32, 32), evenOdd(p, 32, 32)) << "trial " << trial;
        // With a window nothing lands outside it.
        for (const auto& [x, y] : fill(p, 32, 32, {12, 9}))
            ASSERT_TRUE(x < 12 && y < 9) << "trial " << trial;
    }
    // The diagonals cross at (11, 8), which leaves a left and a right triangle filled and the
    // parts above and below empty.
    const Polygon bowtie{{2, 2}, {20, 14}, {20, 2}, {2, 14}};
    EXPECT_EQ(fill(bowtie, 32, 32), evenOdd(bowtie, 32, 32));
}

// GDAL's rasteriser fills pixels whose centre lies inside; shifting the polygon by just
// under half a pixel turns that into our corner rule on images of a few hundred pixels.
class GdalOracle : public ::testing::Test {
protected:
    // An empty set stands for any failure, such as a missing program, so the caller must check for
    // it before comparing.
    static PixelSet rasterize(const Polygon& polygon, int width, int height)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-kernel-gdal-XXXXXX").string();
        // mkdtemp replaces the X letters in place; the directory's name can be read from pattern
        // only afterwards.
        if (!::mkdtemp(pattern.data()))
            return {};
        const std::filesystem::path dir(pattern);
        std::ostringstream json;
        // The default of 6 digits would print 199.4999999 as 199.5 and lose the small shift in y.
        json.precision(17);
        json << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
             << R"("geometry":{"type":"Polygon","coordinates":[[)";
        Polygon ring;
        for (const auto& [x, y] : polygon) {
            const Pixa::Offset r = VexGmPoint(x, y).roundToOffset();
            // Each vertex lands just left of and just above its pixel's centre, so a corner on a
            // left or top edge counts as inside and one on a right or bottom edge as outside.
            // Edges are at most 320 high, so one that misses a column misses it by at least 1/320,
            // well over 1e-4. The shift in y is far smaller, so that on flat edges it cannot undo
            // the one in x. y is negated because the raster's y axis points up.
            ring.push_back({r.x + 0.5 - 1e-4, -(r.y + 0.5 - 1e-7)});
        }
        // GeoJSON wants a ring to end on its first point.
        ring.push_back(ring.front());
        for (size_t i = 0; i < ring.size(); ++i)
            json << (i ? "," : "") << "[" << ring[i].first << "," << ring[i].second << "]";
        json << "]]}}]}";
        std::ofstream(dir / "shape.geojson") << json.str();
        // The extent makes one unit one pixel, with y from -height to 0. The ENVI data file is
        // bare bytes row by row, so it can be read without a header.
        const std::string command = "gdal_rasterize -q -burn 1 -ot Byte -of ENVI -te 0 " + std::to_string(-height) +
                                    " " + std::to_string(width) + " 0 -ts " + std::to_string(width) + " " +
                                    std::to_string(height) + " '" + (dir / "shape.geojson").string() + "' '" +
                                    (dir / "shape.raw").string() + "' >/dev/null 2>&1";
        PixelSet out;
        if (std::system(command.c_str()) == 0) {
            std::ifstream raw(dir / "shape.raw", std::ios::binary);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (raw.get() == 1)
                        out.insert({x, y});
        }
        std::filesystem::remove_all(dir);
        return out;
    }
};

TEST_F(GdalOracle, PolygonsEqualGdalRasterize)
{
    std::mt19937 random(4646);
    for (int trial = 0; trial < 8; ++trial) {
        // From 4 to 25 vertices, reaching past the 240 x 200 image on each side.
        const Polygon p = randomPolygon(random, 4 + 3 * trial, -40, 280);
        const PixelSet gdal = rasterize(p, 240, 200);
        ASSERT_FALSE(gdal.empty()) << "gdal_rasterize gave nothing";
        EXPECT_EQ(fill(p, 240, 200), gdal) << "trial " << trial;
    }
}

TEST(FilledShapes, DiscsAndRings)
{
    RecordingPen pen;
    VexGmDraw draw(&pen);
    // A radius below 1 is refused, and so is one that is not a number; 1 itself gives a cross of
    // five pixels.
    EXPECT_EQ(draw.filledCircle(DrGePoint2d(5, 5), 0.9), eInvalidParameter);
    EXPECT_EQ(draw.filledCircle(DrGePoint2d(5, 5), std::nan("")), eInvalidParameter);
    EXPECT_EQ(draw.filledCircle(DrGePoint2d(5, 5), 1), eOk);
    EXPECT_EQ(pen.set(), (PixelSet{{5, 4}, {4, 5}, {5, 5}, {6, 5}, {5, 6}}));

    pen.positions.clear();
    draw.filledCircle(DrGePoint2d(-2.3, 5), 3);
    ASSERT_FALSE(pen.positions.empty());
    // Starting from 0 does no harm: the disc is expected around column -2 with radius 3, so column
    // 0 lies within its row.
    int low = 0, high = 0;
    for (const auto& [x, y] : pen.positions)
        if (y == 5) {
            low = std::min(low, x);
            high = std::max(high, x);
        }
    EXPECT_EQ(low + high, -4);  // centred on column -2

    const VexGmArc ring(Pixa::Offset(10, 10), 3.0);
    // 3.5 is too close to the arc's own radius of 3 to be taken as the outer one.
    EXPECT_EQ(draw.filledArc(ring, 3.5), eInvalidParameter);
    pen.positions.clear();
    EXPECT_EQ(draw.filledArc(ring, 6), eOk);
    PixelSet middle;
    for (const auto& [x, y] : pen.positions)
        if (y == 10)
            middle.insert({x, y});
    // Columns 5 and 15 are 5 from the centre, between the radii 3 and 6; the centre itself lies in
    // the hole.
    EXPECT_TRUE(middle.count({5, 10}) && middle.count({15, 10}));
    EXPECT_FALSE(middle.count({10, 10}));
    for (const auto& [x, y] : pen.set())
        EXPECT_LT(std::hypot(x - 10, y - 10), 7) << x << "," << y;

    // A quarter sector keeps to its quadrant, as the image is seen (x right, y up the image).
    pen.positions.clear();
    EXPECT_EQ(draw.filledArc(VexGmArc(VexGmPoint(20, 20), VexGmVector(4, 0), 1.5707963267948966), 9), eOk);
    ASSERT_FALSE(pen.positions.empty());
    for (const auto& [x, y] : pen.set()) {
        // One pixel of play is allowed at the straight sides, and below at the inner radius of 4.
        EXPECT_TRUE(x >= 19 && y <= 21) << x << "," << y;
        EXPECT_GE(std::hypot(x - 20, y - 20), 3);
    }
    // (25, 14) is about 7.8 from the centre, between the radii 4 and 9.
    EXPECT_TRUE(pen.set().count({25, 14}));
}

TEST(FilledShapes, ImagesOfEachModelHoldThePolygon)
{
    // Reaches past the 24 x 20 image on all four sides and has an inward corner at (9, 12).
    const Polygon p{{-6, 3}, {30, -4}, {25, 22}, {9, 12}, {2, 26}};
    for (const auto type : {Pixa::DataModelAttributes::kGray, Pixa::DataModelAttributes::kRgb,
                            Pixa::DataModelAttributes::kBitonal}) {
        TestImage image(type, 24, 20);
        VexGmImageDraw draw(image.image.get(), image.ink, Pixa::Size(1, 1));
        EXPECT_EQ(draw.filledPolygon(asArray(p)), eOk);
        EXPECT_EQ(image.inked(), evenOdd(p, 24, 20)) << type;
    }
}

// Runs are kept and written tile by tile: over many tiles, on tiles never written before
// (which keep the clear colour around the shape) and across a colour change, the image
// holds what a row-by-row write gives.
TEST(FilledShapes, ShapesOverManyTilesKeepTheClearColourAroundThem)
{
    const Polygon p{{-40, 30}, {900, -25}, {610, 700}, {300, 260}, {40, 820}};
    const std::vector<uint8_t> expected = evenOddMask(p, 800, 700);
    for (const auto type : {Pixa::DataModelAttributes::kGray, Pixa::DataModelAttributes::kRgb,
                            Pixa::DataModelAttributes::kBitonal}) {
        // A clear value other than 0 tells an untouched background from zeroed memory. In a
        // bitonal image 1 would be ink, so 0 stays.
        const uint64_t clear = type == Pixa::DataModelAttributes::kBitonal ? 0 : 0x31;
        TestImage image(type, 800, 700, clear);
        {
            VexGmImageDraw draw(image.image.get(), image.ink, Pixa::Size(1, 1));
            EXPECT_EQ(draw.filledPolygon(asArray(p)), eOk);
        }
        const std::vector<uint8_t> got = image.inkedMask(clear);
        // Compared as a bool, so a failure names the first wrong pixel instead of printing masks
        // of 560000 values.
        EXPECT_TRUE(got == expected) << type << ": " << firstDifference(got, expected, 800);
    }
}

TEST(FilledShapes, RunsKeepTheColourTheyWereDrawnWithUntilTheWriterEnds)
{
    TestImage image(Pixa::DataModelAttributes::kGray, 600, 40, 5);
    {
        VexGmSetPixel writer(image.image.get(), Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 100));
        VexGmThinPen pen(writer);
        // Covers columns 10 to 509. It has to keep the value 100 although the colour changes
        // before the writer ends.
        pen.draw(Pixa::Offset(10, 3), 500);
        writer.setColor(Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 200));
        pen.draw(Pixa::Offset(300, 3), 20);
        // Would end at column 619; the image stops at 599, so only ten pixels of the last row are
        // written.
        pen.draw(Pixa::Offset(590, 39), 30);
        // No flush: the writer's end writes what it still keeps.
    }
    EXPECT_EQ(image.at(9, 3), 5u);
    EXPECT_EQ(image.at(10, 3), 100u);
    EXPECT_EQ(image.at(299, 3), 100u);
    EXPECT_EQ(image.at(300, 3), 200u);
    // The later run replaced just columns 300 to 319, so the first colour goes on after it.
    EXPECT_EQ(image.at(320, 3), 100u);
    EXPECT_EQ(image.at(509, 3), 100u);
    EXPECT_EQ(image.at(510, 3), 5u);
    EXPECT_EQ(image.at(599, 39), 200u);
    EXPECT_EQ(image.at(589, 39), 5u);
}

}  // namespace
