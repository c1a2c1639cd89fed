// The polygon as a clip shape: the worked polygons, its own list, random and awkward
// polygons against a per-pixel even-odd test, and bad input.

#include "imaging/filters/library/polygonal_clip.h"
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

TEST(PolyListTest, NodesLinkUnlinkAndGoWithTheList)
{
    struct Counted : PolyNode {
        explicit Counted(int* gone) : gone(gone) {}
        ~Counted() override { ++*gone; }
        int* gone;
    };
    int gone = 0;
    {
        PolyList list;
        EXPECT_EQ(list.first(), nullptr);
        EXPECT_EQ(list.popFront(), nullptr);
        auto* a = new Counted(&gone);
        auto* b = new Counted(&gone);
        auto* c = new Counted(&gone);
        list.pushBack(*b);
        list.pushFront(*a);
        c->insertAfter(*b);
        EXPECT_EQ(list.count(), 3);
        EXPECT_EQ(list.first(), a);
        EXPECT_EQ(a->next(), b);
        EXPECT_EQ(c->next(), nullptr);
        EXPECT_EQ(a->prev(), nullptr);
        a->insertAfter(*c);  // moves a to the end
        EXPECT_EQ(list.first(), b);
        EXPECT_EQ(list.count(), 3);
        delete b;  // leaves the list on its own
        EXPECT_EQ(list.count(), 2);
        EXPECT_EQ(list.first(), c);
        PolyNode* back = list.popBack();
        EXPECT_EQ(back, a);
        EXPECT_EQ(back->list(), nullptr);
        delete back;
        EXPECT_EQ(list.count(), 1);
    }
    EXPECT_EQ(gone, 3);  // the list deleted the last one
}

TEST(PolygonalClipTest, TheWorkedSquareFillsItsRowsWithBothEdges)
{
    const Point2d square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    PolygonalClip clip(4, square, 0);
    EXPECT_TRUE(clip.isValidClip());
    EXPECT_EQ(clip.boundingBox(), BoundingBox(10, 10, 20, 20));
    ASSERT_EQ(clip.numRows(), 21);
    const std::vector<Spans> rows = spansOf(clip);
    for (int y = 0; y < 10; ++y)
        EXPECT_TRUE(rows[size_t(y)].empty()) << y;
    for (int y = 10; y <= 20; ++y)
        EXPECT_EQ(rows[size_t(y)], Spans({{10, 11}})) << y;
    EXPECT_EQ(spansOf(clip), rows);  // a second pass sees the same
}

TEST(PolygonalClipTest, ModeOneUnitesAndEveryOtherIntersects)
{
    const Point2d triangle[] = {{0, 0}, {9, 0}, {0, 9}};
    for (const int mode : {-1, 0, 2, 7})
        EXPECT_TRUE(PolygonalClip(3, triangle, mode).isValidClip()) << mode;
    EXPECT_FALSE(PolygonalClip(3, triangle, 1).isValidClip());
}

TEST(PolygonalClipTest, ATrianglePokingAboveTheImageStartsItsEdgesOnRowZero)
{
    const Point2d triangle[] = {{20, -10}, {40, 10}, {0, 10}};
    PolygonalClip clip(3, triangle, 0);
    const std::vector<Spans> rows = spansOf(clip);
    ASSERT_EQ(rows.size(), 11u);
    // Row 0 lies ten rows below the apex: the edges have moved ten pixels out each.
    EXPECT_EQ(rows[0], Spans({{10, 21}}));
    EXPECT_EQ(rows[10], Spans({{0, 41}}));
}

TEST(PolygonalClipTest, AStarDrawnInOneStrokeLeavesItsCentreOpen)
{
    std::vector<Point2d> star;
    for (int i = 0; i < 5; ++i) {
        const double angle = kPi / 2 + i * 4 * kPi / 5;
        star.emplace_back(50 + 40 * std::cos(angle), 50 - 40 * std::sin(angle));
    }
    PolygonalClip clip(5, star.data(), 0);
    const Pixels pixels = pixelsOf(spansOf(clip));
    EXPECT_FALSE(pixels.count({50, 50}));  // the inner pentagon crosses twice
    EXPECT_TRUE(pixels.count({50, 15}));   // the top point
    EXPECT_TRUE(pixels.count({20, 40}));   // a side point
}

TEST(PolygonalClipTest, AFlatPolygonIsInvalidButKeepsItsRows)
{
    const Point2d flat[] = {{1.0, 5.0}, {30.0, 5.9}, {12.0, 5.5}};
    PolygonalClip clip(3, flat, 0);
    EXPECT_EQ(clip.numRows(), 6);
    EXPECT_EQ(clip.boundingBox(), BoundingBox(1, 5, 0, 4));
    for (const Spans& row : spansOf(clip))
        EXPECT_TRUE(row.empty());
}

// The per-pixel test, with the shape's own rule for where an edge stands on a row: on
// its first row half a row below its upper end, later at the row itself, rounded to the
// nearest pixel (halves away from the upper end's x). A pixel is selected when an odd
// number of edge positions lie left of it, or when an edge stands on it.
struct PolygonReference {
    struct Edge {
        int64_t topX, topY, dx, dy;  // dy > 0
    };
    std::vector<Edge> edges;
    int64_t lastRow = 0;

    explicit PolygonReference(const std::vector<Point2d>& points)
    {
        std::vector<Point2d> closed = points;
        closed.push_back(points.front());
        lastRow = INT64_MIN;
        for (const Point2d& p : points)
            lastRow = std::max<int64_t>(lastRow, int64_t(std::floor(p.y)));
        for (size_t i = 0; i + 1 < closed.size(); ++i) {
            int64_t x0 = int64_t(std::floor(closed[i].x)), y0 = int64_t(std::floor(closed[i].y));
            int64_t x1 = int64_t(std::floor(closed[i + 1].x)), y1 = int64_t(std::floor(closed[i + 1].y));
            if (y0 == y1)
                continue;
            if (y1 < y0)
                std::swap(x0, x1), std::swap(y0, y1);
            edges.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    }

    bool selected(int64_t x, int64_t y) const
    {
        int left = 0;
        bool onEdge = false;
        for (const Edge& e : edges) {
            const bool covers = (y >= e.topY && y < e.topY + e.dy) || (y == e.topY + e.dy && y == lastRow);
            if (!covers)
                continue;
            const int64_t n = y - e.topY, adx = std::llabs(e.dx);
            const int64_t moved = n == 0 ? (adx + e.dy) / (2 * e.dy) : (n * adx + e.dy / 2) / e.dy;
            const int64_t at = e.topX + (e.dx < 0 ? -moved : moved);
            left += at < x;
            onEdge = onEdge || at == x;
        }
        return onEdge || left % 2 == 1;
    }
};

void expectPerPixel(const std::vector<Point2d>& points)
{
    PolygonalClip clip(int(points.size()), points.data(), 0);
    const PolygonReference reference(points);
    const BoundingBox box = clip.boundingBox();
    if (box.minX > box.maxX) {  // all on one column or row: nothing
        EXPECT_TRUE(pixelsOf(spansOf(clip)).empty());
        return;
    }
    Pixels expected;
    for (int64_t y = 0; y < clip.numRows(); ++y)
        for (int64_t x = box.minX - 2; x <= box.maxX + 2; ++x)
            if (reference.selected(x, y))
                expected.insert({int(x), int(y)});
    EXPECT_EQ(pixelsOf(spansOf(clip)), expected);
}

TEST(PolygonalClipTest, RandomPolygonsSelectThePixelsOfThePerPixelTest)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<double> coordinate(-40, 140);
    std::uniform_int_distribution<int> corners(3, 14);
    for (int round = 0; round < 150; ++round) {
        std::vector<Point2d> points(size_t(corners(random)));
        for (Point2d& p : points)
            p = Point2d(coordinate(random), coordinate(random));
        if (round % 5 == 0)  // vertical and horizontal runs, shared rows and columns
            for (Point2d& p : points)
                p = Point2d(std::round(p.x / 20) * 20, std::round(p.y / 20) * 20);
        SCOPED_TRACE(round);
        expectPerPixel(points);
    }
}

TEST(PolygonalClipTest, AStarWithAHoleAndSteepAndFlatEdgesMatchesThePerPixelTest)
{
    std::vector<Point2d> shape;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 90 : 35, angle = kPi / 2 + i * kPi / 5;
        shape.emplace_back(100 + radius * std::cos(angle), 80 - radius * std::sin(angle));
    }
    // A square hole reached by a bridge from the last star point and back.
    const Point2d bridge = shape.back();
    for (const Point2d& p : {Point2d(90, 70), Point2d(90, 95), Point2d(112, 95), Point2d(112, 70), Point2d(90, 70)})
        shape.push_back(p);
    shape.push_back(bridge);
    expectPerPixel(shape);
    PolygonalClip clip(int(shape.size()), shape.data(), 0);
    const Pixels pixels = pixelsOf(spansOf(clip));
    EXPECT_FALSE(pixels.count({100, 80}));  // in the hole
    EXPECT_TRUE(pixels.count({80, 80}));    // beside it
    // A sliver: one pixel high and hundreds wide, and a needle the other way.
    expectPerPixel({{-300.5, 10.2}, {400.7, 10.9}, {50.0, 11.5}});
    expectPerPixel({{20.5, -500.0}, {21.2, 600.0}, {22.9, 40.0}});
}

TEST(PolygonalClipTest, AwkwardPlacesAndBadInputAnswerEmptyRows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Above the image: no rows at all, where the row count would go negative.
    const Point2d above[] = {{0, -50}, {30, -40}, {10, -10}};
    EXPECT_EQ(PolygonalClip(3, above, 0).numRows(), 0);
    // Nothing, a null array, a point, NaN, infinity and beyond the coordinate range.
    EXPECT_EQ(PolygonalClip(0, above, 0).numRows(), 0);
    EXPECT_EQ(PolygonalClip(3, nullptr, 0).numRows(), 0);
    EXPECT_EQ(PolygonalClip(-4, above, 0).numRows(), 0);
    const std::vector<std::vector<Point2d>> bad = {
        {{5.0, 5.0}},
        {{0.0, 0.0}, {10.0, nan}, {0.0, 10.0}},
        {{0.0, 0.0}, {std::numeric_limits<double>::infinity(), 3.0}, {0.0, 10.0}},
        {{0.0, 0.0}, {10.0, 3e9}, {0.0, 10.0}},
        {{0.0, 0.0}, {10.0, 2147483647.0}, {0.0, 10.0}},
        {{-1e300, 0.0}, {10.0, 5.0}, {0.0, 10.0}},
    };
    for (const auto& points : bad) {
        PolygonalClip clip(int(points.size()), points.data(), 0);
        const std::vector<Spans> rows = spansOf(clip, 1000);
        for (const Spans& row : rows)
            EXPECT_TRUE(row.empty());
        int start = 0, length = 0;
        clip.begin();
        EXPECT_FALSE(clip.getNextSpan(start, length));
    }
}

// Coordinates near the limit are walked in constant time per row: a flat edge a billion
// pixels long, and a polygon whose rows start a billion rows down.
TEST(PolygonalClipTest, FarCoordinatesCostNothingInProportion)
{
    const Point2d wide[] = {{-1e9, 0.0}, {1e9, 1.0}, {0.0, 3.0}};
    PolygonalClip flat(3, wide, 0);
    const std::vector<Spans> rows = spansOf(flat);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].size(), 1u);
    const Point2d deep[] = {{0.0, 1e9}, {10.0, 1e9}, {10.0, 1e9 + 10.0}};
    PolygonalClip low(3, deep, 0);
    EXPECT_EQ(low.numRows(), 1000000011);
    low.begin();
    EXPECT_EQ(low.numSpans(), 0);
    const Point2d tall[] = {{0.0, -1e9}, {10.0, -1e9}, {10.0, 5.0}};
    const std::vector<Spans> cut = spansOf(*std::unique_ptr<SpanProviderInterface>(PolygonalClip(3, tall, 0).clone()));
    ASSERT_EQ(cut.size(), 6u);
    EXPECT_EQ(cut[5], Spans({{10, 1}}));
    EXPECT_EQ(cut[0], Spans({{10, 1}}));
}

}  // namespace
