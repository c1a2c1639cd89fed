// The disc and the ring sector as clip shapes: the worked rows, the midpoint circle
// against its incremental form, random shapes against a per-pixel test, and bad input.

#include "imaging/filters/library/circular_clip.h"
#include "imaging/filters/library/wide_arc_clip.h"
#include "tests/filters/span_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace Pixa;
using namespace PixaFilters;
using namespace PixaTest;

namespace {

constexpr double kPi = 3.141592653589793;

// The classic incremental midpoint walk of the first octant, mirrored into half-widths
// for the rows 0 .. r from the top of the disc.
std::vector<int> midpointHalfWidths(int r)
{
    std::vector<int> half(size_t(r) + 2, -1);
    int x = r, y = 0, d = 1 - r, dE = 3, dSE = 5 - 2 * r;
    while (x > y) {
        half[size_t(r - y)] = x;
        if (d < 0) {
            d += dE;
        } else {
            half[size_t(r - x)] = y;
            d += dSE;
            dSE += 2;
            x -= 1;
        }
        dE += 2;
        dSE += 2;
        y += 1;
    }
    half[size_t(r - x)] = y;
    half.resize(size_t(r) + 1);
    return half;
}

// The midpoint circle's rule for one pixel, dx and dy from the centre pixel: the larger
// offset less half a pixel, with the smaller, lies inside the radius.
bool inDisc(int64_t dx, int64_t dy, int64_t r)
{
    if (r == 0)
        return dx == 0 && dy == 0;
    const int64_t a = std::max(std::llabs(dx), std::llabs(dy)), b = std::min(std::llabs(dx), std::llabs(dy));
    return (2 * a - 1) * (2 * a - 1) + 4 * b * b < 4 * r * r;
}

TEST(CircularClipTest, TheWorkedDiscHasItsRowsAndBox)
{
    CircularClip disc(Point2d(10.7, 20.2), 1.9);
    EXPECT_TRUE(disc.isValidClip());
    EXPECT_EQ(disc.boundingBox(), BoundingBox(9, 19, 11, 21));
    ASSERT_EQ(disc.numRows(), 22);
    const std::vector<Spans> rows = spansOf(disc);
    ASSERT_EQ(rows.size(), 22u);
    for (int y = 0; y <= 18; ++y)
        EXPECT_TRUE(rows[size_t(y)].empty()) << y;
    EXPECT_EQ(rows[19], Spans({{10, 1}}));
    EXPECT_EQ(rows[20], Spans({{9, 3}}));
    EXPECT_EQ(rows[21], Spans({{10, 1}}));

    disc.begin();
    for (int y = 0; y < 20; ++y)
        disc.nextRow();
    int start = 0, length = 0;
    ASSERT_TRUE(disc.getNextSpan(start, length));
    ASSERT_TRUE(disc.getNextSpan(start, length));  // the same span again
    EXPECT_EQ(std::make_pair(start, length), std::make_pair(9, 3));
}

TEST(CircularClipTest, HalfWidthsFollowTheIncrementalMidpointWalk)
{
    const std::vector<std::pair<int, std::vector<int>>> worked = {
        {1, {0, 1}}, {2, {1, 2, 2}}, {4, {1, 3, 3, 4, 4}}, {5, {2, 3, 4, 5, 5, 5}}};
    for (const auto& [r, half] : worked)
        EXPECT_EQ(midpointHalfWidths(r), half) << r;
    std::vector<int> radii;
    for (int r = 1; r <= 700; ++r)
        radii.push_back(r);
    for (int r : {4093, 65537, 1000003})
        radii.push_back(r);
    for (const int r : radii) {
        const std::vector<int> half = midpointHalfWidths(r);
        CircularClip disc(Point2d(r + 0.25, r + 0.75), r + 0.5);
        ASSERT_EQ(disc.numRows(), 2 * r + 1) << r;
        disc.begin();
        for (int row = 0; row <= 2 * r; ++row) {
            if (row > 0)
                disc.nextRow();
            const int k = row <= r ? row : 2 * r - row;
            int start = 0, length = 0;
            ASSERT_TRUE(disc.getNextSpan(start, length));
            ASSERT_EQ(start, r - half[size_t(k)]) << "radius " << r << " row " << row;
            ASSERT_EQ(length, 2 * half[size_t(k)] + 1) << "radius " << r << " row " << row;
        }
    }
}

TEST(CircularClipTest, RandomDiscsSelectThePixelsOfTheMidpointRule)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> position(-30, 130), radius(0.5, 45);
    for (int round = 0; round < 150; ++round) {
        const Point2d centre(position(random), position(random));
        const double r = radius(random);
        SCOPED_TRACE(testing::Message() << "centre " << centre.x << "," << centre.y << " radius " << r);
        CircularClip disc(centre, r);
        const int64_t fx = int64_t(std::floor(centre.x)), fy = int64_t(std::floor(centre.y)), ir = int64_t(r);
        Pixels expected;
        if (ir >= 1)
            for (int64_t y = 0; y <= fy + ir; ++y)
                for (int64_t x = fx - ir - 2; x <= fx + ir + 2; ++x)
                    if (inDisc(x - fx, y - fy, ir))
                        expected.insert({int(x), int(y)});
        EXPECT_EQ(pixelsOf(spansOf(disc)), expected);
    }
}

TEST(CircularClipTest, BadDiscsHaveNoRows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<Point2d, double> cases[] = {
        {{5.0, 5.0}, 0.99}, {{5.0, 5.0}, 0.0}, {{5.0, 5.0}, -3.0}, {{5.0, 5.0}, nan}, {{nan, 5.0}, 3.0}, {{5.0, 5.0}, 2147483647.0},
        {{5.0, 5.0}, 1e300}, {{-2e9, 5.0}, 3.0}, {{5.0, 3e9}, 3.0}, {{5.0, 5.0}, std::numeric_limits<double>::infinity()},
    };
    for (const auto& [centre, radius] : cases) {
        CircularClip disc(centre, radius);
        EXPECT_EQ(disc.numRows(), 0) << radius;
        EXPECT_EQ(disc.boundingBox(), BoundingBox());
        disc.begin();
        int start = 0, length = 0;
        EXPECT_FALSE(disc.getNextSpan(start, length));
        EXPECT_EQ(disc.numSpans(), 0);
    }
}

// A radius of half a billion pixels holds no table of its size: the first rows come at once.
TEST(CircularClipTest, AHugeDiscIsWalkedWithoutATableOfItsSize)
{
    CircularClip disc(Point2d(0.0, 5e8), 5e8);
    ASSERT_EQ(disc.numRows(), 1000000001);
    disc.begin();
    int start = 0, length = 0;
    ASSERT_TRUE(disc.getNextSpan(start, length));
    EXPECT_EQ(length, 2 * 22360 + 1);  // the top row: the square root of r - 1, each side
    disc.nextRow();
    ASSERT_TRUE(disc.getNextSpan(start, length));
    EXPECT_EQ(start, -(length / 2));
    // Above the disc nothing.
    CircularClip below(Point2d(0.5, 500.5), 10);
    below.begin();
    EXPECT_EQ(below.numSpans(), 0);
    EXPECT_FALSE(below.getNextSpan(start, length));
}

// ---- wide arcs -----------------------------------------------------------------------

TEST(WideArcClipTest, AFullRingKeepsTheInnerOutlineInBothSpans)
{
    WideArcClip ring(Point2d(40.5, 30.5), VectorUL(10, 0), 2 * kPi, 2.5);
    EXPECT_EQ(ring.boundingBox(), BoundingBox(28, 18, 52, 42));
    ASSERT_EQ(ring.numRows(), 43);
    const std::vector<Spans> rows = spansOf(ring);
    EXPECT_EQ(rows[30], Spans({{28, 3}, {50, 3}}));  // R 12, r 10 through the centre
    EXPECT_EQ(rows[18], Spans({{40 - midpointHalfWidths(12)[0], 2 * midpointHalfWidths(12)[0] + 1}}));
    EXPECT_TRUE(rows[17].empty());
}

TEST(WideArcClipTest, ARingNarrowerThanAPixelGrowsInward)
{
    // Start length 5.2 and width 0.3 floor to R = r = 5: the inner circle becomes 4.
    WideArcClip ring(Point2d(20, 20), VectorUL(0, 5.2), 7, 0.3);
    const std::vector<Spans> rows = spansOf(ring);
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(rows[20], Spans({{15, 2}, {24, 2}}));
}

TEST(WideArcClipTest, AQuarterFromTheRightHasNothingBelowItsCentre)
{
    WideArcClip arc(Point2d(50, 50), VectorUL(10, 0), kPi / 2, 5);
    const std::vector<Spans> rows = spansOf(arc);
    ASSERT_EQ(int(rows.size()), arc.numRows());
    EXPECT_EQ(arc.numRows(), 51);  // the centre row is the arc's lowest
    EXPECT_EQ(arc.boundingBox(), BoundingBox(50, 35, 65, 50));
    EXPECT_EQ(rows[50], Spans({{60, 6}}));  // the start ray, right of the centre
    for (int y = 35; y < 50; ++y)
        for (const auto& [start, length] : rows[size_t(y)])
            EXPECT_GE(start, 50) << y;
}

// The per-pixel test: inside the outer disc, outside the inner disc's row interior, and
// at an angle from the start within the sweep. Pixels on a boundary ray to within
// rounding may go either way and are left out of the comparison.
struct ArcReference {
    int64_t fx, fy, R, r;
    double startAngle, sweep;

    // 1 in, 0 out, -1 on a boundary.
    int classify(int64_t x, int64_t y) const
    {
        const int64_t dx = x - fx, dy = y - fy;
        if (!inDisc(dx, dy, R))
            return 0;
        if (inDisc(dx, dy, r) && inDisc(dx - 1, dy, r) && inDisc(dx + 1, dy, r))
            return 0;
        if (sweep >= 2 * kPi || (dx == 0 && dy == 0))
            return 1;
        double relative = std::atan2(double(-dy), double(dx)) - startAngle;
        relative = std::fmod(relative + 4 * kPi, 2 * kPi);
        const double slack = 1e-9;
        if (std::fabs(relative - sweep) < slack || relative < slack || relative > 2 * kPi - slack)
            return -1;
        return relative <= sweep ? 1 : 0;
    }
};

TEST(WideArcClipTest, RandomArcsSelectThePixelsOfThePerPixelTest)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> position(-20, 120), length(1, 30), width(0, 14), angle(0, 2 * kPi),
        sweep(0, 2.3 * kPi);
    int boxes = 0;
    for (int round = 0; round < 400; ++round) {
        const Point2d centre(position(random), position(random));
        const double startAngle = round % 7 == 0 ? (round % 4) * kPi / 2 : angle(random);
        const double L = length(random), w = width(random);
        const double s = round % 11 == 0 ? (round % 3 + 1) * kPi / 2 : sweep(random);
        const VectorUL start(L * std::cos(startAngle), -L * std::sin(startAngle));
        SCOPED_TRACE(testing::Message() << "centre " << centre.x << "," << centre.y << " length " << L << " width " << w
                                        << " start " << startAngle << " sweep " << s);
        WideArcClip arc(centre, start, s, w);
        ArcReference ref{int64_t(std::floor(centre.x)), int64_t(std::floor(centre.y)), int64_t(std::floor(L + w)),
                         int64_t(std::floor(L)), std::atan2(-start.y, start.x), s};
        if (ref.R == ref.r)
            ref.r = ref.R - 1;
        const Pixels selected = pixelsOf(spansOf(arc));
        Pixels expected;
        int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        for (int64_t y = ref.fy - ref.R - 1; y <= ref.fy + ref.R + 1; ++y)
            for (int64_t x = ref.fx - ref.R - 1; x <= ref.fx + ref.R + 1; ++x) {
                const int in = ref.classify(x, y);
                const bool chosen = y >= 0 && selected.count({int(x), int(y)});
                if (in == 1 || (in == -1 && chosen)) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
                if (y >= 0 && (in == 1 || (in == -1 && chosen)))
                    expected.insert({int(x), int(y)});
            }
        ASSERT_EQ(selected, expected);
        // The box is the arc's own where the whole arc lies in the rows visited.
        if (minY >= 0 && minY <= maxY && ref.fy - ref.R >= 2) {
            EXPECT_EQ(arc.boundingBox(), BoundingBox(int(minX), int(minY), int(maxX), int(maxY)));
            EXPECT_EQ(arc.numRows(), maxY + 1);
            ++boxes;
        }
    }
    EXPECT_GT(boxes, 50);
}

TEST(WideArcClipTest, AnArcAcrossItsGapKeepsTheGapOpen)
{
    // Nine tenths of a turn with the gap straight up: the top rows hold two runs each,
    // and the gap's middle column stays clear all the way out.
    const double gap = 0.2 * kPi;
    const double startAngle = kPi / 2 + gap / 2;
    WideArcClip arc(Point2d(100.5, 100.5), VectorUL(80 * std::cos(startAngle), -80 * std::sin(startAngle)),
                    2 * kPi - gap, 20);
    const Pixels selected = pixelsOf(spansOf(arc));
    for (int y = 0; y < 100; ++y)
        EXPECT_FALSE(selected.count({100, y})) << y;
    EXPECT_TRUE(selected.count({100, 195}));
}

TEST(WideArcClipTest, BadArcsHaveNoRows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Point2d centre;
        VectorUL start;
        double sweep, width;
    };
    const Case cases[] = {
        {{10.0, 10.0}, {0.9, 0.0}, kPi, 3.0},  {{10.0, 10.0}, {5.0, 0.0}, kPi, -1.0},  {{10.0, 10.0}, {5.0, 0.0}, -1.0, 3.0},
        {{10.0, 10.0}, {5.0, 0.0}, nan, 3.0},    {{10.0, 10.0}, {nan, 0.0}, kPi, 3.0}, {{10.0, 10.0}, {5.0, 0.0}, kPi, nan},
        {{nan, 10.0}, {5.0, 0.0}, kPi, 3.0},   {{10.0, 10.0}, {2e9, 0.0}, kPi, 3.0}, {{10.0, 10.0}, {5.0, 0.0}, kPi, 3e9},
        {{1.5e9, 10.0}, {5.0, 0.0}, kPi, 3.0},
    };
    for (const Case& c : cases) {
        WideArcClip arc(c.centre, c.start, c.sweep, c.width);
        EXPECT_EQ(arc.numRows(), 0);
        arc.begin();
        EXPECT_EQ(arc.numSpans(), 0);
        int start = 0, length = 0;
        EXPECT_FALSE(arc.getNextSpan(start, length));
        EXPECT_FALSE(arc.nextRow());
    }
}

TEST(WideArcClipTest, ACloneWalksTheSameRows)
{
    WideArcClip arc(Point2d(30.3, 40.8), VectorUL(3, -9), 4.1, 6.5);
    const std::unique_ptr<SpanProviderInterface> copy(arc.clone());
    EXPECT_EQ(spansOf(*copy), spansOf(arc));
    EXPECT_EQ(spansOf(arc), spansOf(arc));  // and again from begin
    EXPECT_EQ(copy->boundingBox(), arc.boundingBox());
}

}  // namespace
