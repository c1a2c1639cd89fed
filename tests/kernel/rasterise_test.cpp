/*
 * Checks the positions that VexGmDraw hands to a pen for lines, points and arcs, before a pen's
 * width or an image plays a part. Most tests go through positionsOf, which draws into a recording
 * pen, with or without a clip window, and returns the positions in drawing order. The expected
 * values are short hand-worked lists or geometric properties such as symmetry and distance from
 * the ideal curve. The last test covers the error codes and that refused input sends nothing to
 * the pen.
 */
#include "draw_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

using namespace drawtest;

std::vector<Pixel> positionsOf(const std::function<void(VexGmDraw&)>& call, Pixa::Offset origin = {0, 0},
                               Pixa::Size window = {0, 0})
{
    RecordingPen pen;
    VexGmDraw draw(&pen);
    // A window of width 0, the default, means that no clip is set at all.
    if (window.width)
        draw.setClip(origin, window);
    call(draw);
    return pen.positions;
}

TEST(Rasterise, LinesStepOnePixelPerMajorStep)
{
    // y follows 2/5 of x: 0, 0.4, 0.8, 1.2, 1.6, 2 round to 0, 0, 1, 1, 2, 2.
    EXPECT_EQ(positionsOf([](VexGmDraw& d) { d.line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(5, 2))); }),
              (std::vector<Pixel>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
    const auto down = positionsOf([](VexGmDraw& d) { d.line(VexGmLine(VexGmPoint(3, 9), VexGmPoint(3, 2))); });
    ASSERT_EQ(down.size(), 8u);
    // line may swap its ends: this one is given from y 9 to y 2 but is drawn from 2 to 9.
    // orderedLine, below, keeps the given direction and leaves out the end point, so joined
    // segments do not draw their shared point twice.
    EXPECT_EQ(down.front(), Pixel(3, 2));
    EXPECT_EQ(down.back(), Pixel(3, 9));
    EXPECT_EQ(positionsOf([](VexGmDraw& d) { d.orderedLine(VexGmLine(VexGmPoint(0, 0), VexGmPoint(5, 0))); }),
              (std::vector<Pixel>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    EXPECT_TRUE(positionsOf([](VexGmDraw& d) { d.orderedLine(VexGmLine(VexGmPoint(0, 0), VexGmPoint(0, 0))); }).empty());
    // The x values are 0, -0.5, -1, -1.5, and the halves go away from the start, to -1 and -2. The
    // end (-2, 4) is left out.
    EXPECT_EQ(positionsOf([](VexGmDraw& d) { d.orderedLine(VexGmLine(VexGmPoint(0, 0), VexGmPoint(-2, 4))); }),
              (std::vector<Pixel>{{0, 0}, {-1, 1}, {-1, 2}, {-2, 3}}));

    std::mt19937 random(4602);
    std::uniform_real_distribution<double> coordinate(-40, 40);
    for (int trial = 0; trial < 300; ++trial) {
        const VexGmPoint a(coordinate(random), coordinate(random));
        const VexGmPoint b(coordinate(random), coordinate(random));
        const auto p = positionsOf([&](VexGmDraw& d) { d.line(VexGmLine(a, b)); });
        const Pixa::Offset ra = a.roundToOffset(), rb = b.roundToOffset();
        const int major = std::max(std::abs(ra.x - rb.x), std::abs(ra.y - rb.y));
        ASSERT_EQ(int(p.size()), major + 1);
        const PixelSet ends{{ra.x, ra.y}, {rb.x, rb.y}};
        // Either end may come first because line may swap them.
        EXPECT_TRUE(ends.count(p.front()) && ends.count(p.back()));
        const double dx = rb.x - ra.x, dy = rb.y - ra.y;
        for (size_t i = 0; i < p.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(std::abs(p[i].first - p[i - 1].first) <= 1 && std::abs(p[i].second - p[i - 1].second) <= 1);
            }
            // Within half a pixel of the ideal line between the rounded ends, along the minor axis.
            const bool xMajor = std::abs(dx) >= std::abs(dy);
            // dx is 0 in the x-major case only when both ends round to one pixel; the test for it
            // avoids 0 / 0.
            const double off = xMajor ? (dx == 0 ? 0 : ra.y + (p[i].first - ra.x) * dy / dx - p[i].second)
                                      : ra.x + (p[i].second - ra.y) * dx / dy - p[i].first;
            EXPECT_LE(std::abs(off), 0.5 + 1e-9);
        }
    }
}

TEST(Rasterise, WindowsClipLinesAndPoints)
{
    const auto across = positionsOf([](VexGmDraw& d) { d.line(VexGmLine(VexGmPoint(-5, 5), VexGmPoint(20, 5))); },
                                    {0, 0}, {10, 10});
    // All 26 positions from x -5 to 20 are expected, so the window does not trim this horizontal
    // line in x. The next line stays left of the window and gives nothing.
    EXPECT_EQ(across.size(), 26u);
    EXPECT_TRUE(positionsOf([](VexGmDraw& d) { d.line(VexGmLine(VexGmPoint(-5, -5), VexGmPoint(-1, 20))); }, {0, 0},
                            {10, 10})
                    .empty());
    const auto steep = positionsOf([](VexGmDraw& d) { d.line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(1, 10))); },
                                   {0, 5}, {10, 16});
    // The window starts at row 5, leaving rows 5..10. The line must keep its phase when it enters
    // there: x is 0.5 at row 5, drawn as 0, and 0.6 at row 6, drawn as 1.
    ASSERT_EQ(steep.size(), 6u);
    EXPECT_EQ(steep[0], Pixel(0, 5));
    EXPECT_EQ(steep[1], Pixel(1, 6));
    EXPECT_EQ(steep.back(), Pixel(1, 10));
    // -0.4 would round to 0, which is inside the window, yet nothing may be drawn; checking the
    // rounded pixel alone would fail here.
    EXPECT_TRUE(positionsOf([](VexGmDraw& d) { d.point(VexGmPoint(-0.4, 3.0)); }, {0, 0}, {10, 10}).empty());
    EXPECT_EQ(positionsOf([](VexGmDraw& d) { d.point(VexGmPoint(2.5, 3.4)); }), (std::vector<Pixel>{{3, 3}}));
}

TEST(Rasterise, ClippedSteepLinesOnLargeImagesFollowTheLine)
{
    // The window's right edge times the line's height does not fit 32 bits.
    const VexGmLine l(VexGmPoint(70000, 0), VexGmPoint(0, 100000));
    const auto whole = positionsOf([&](VexGmDraw& d) { d.line(l); });
    const auto clipped = positionsOf([&](VexGmDraw& d) { d.line(l); }, {0, 0}, {60001, 200000});
    ASSERT_FALSE(clipped.empty());
    // The window's last column is 60000, which the line reaches at y = 10000 * 100000 / 70000,
    // about 14286. The product to watch is 60001 * 100000, about 6e9.
    EXPECT_NEAR(clipped.front().first, 60000, 1);
    EXPECT_NEAR(clipped.front().second, 14286, 1);
    const PixelSet onLine(whole.begin(), whole.end());
    for (const auto& p : clipped)
        ASSERT_TRUE(onLine.count(p)) << p.first << "," << p.second;
    EXPECT_EQ(clipped.back(), Pixel(0, 100000));
}

TEST(Rasterise, CirclesAreEightFoldSymmetricAndArcsKeepToTheirSweep)
{
    for (int r = 1; r < 30; ++r) {
        const auto p = positionsOf([&](VexGmDraw& d) { d.arc(VexGmArc(Pixa::Offset(50, 60), double(r))); });
        const PixelSet s(p.begin(), p.end());
        for (const auto& [x, y] : s) {
            const int dx = x - 50, dy = y - 60;
            // These three mirrors, applied to every point of the set, generate the full eightfold
            // symmetry.
            for (const auto& [mx, my] : {Pixel(-dx, dy), Pixel(dx, -dy), Pixel(dy, dx)}) {
                ASSERT_TRUE(s.count({50 + mx, 60 + my})) << r;
            }
            ASSERT_LE(std::abs(std::hypot(dx, dy) - r), 0.75) << r;
        }
    }
    const auto dot = positionsOf([](VexGmDraw& d) { d.arc(VexGmArc(Pixa::Offset(4, 4), 0.4)); });
    // A radius that rounds to nothing still sends the centre eight times, once per octant, while a
    // radius of exactly 0 is refused.
    EXPECT_EQ(dot, std::vector<Pixel>(8, Pixel(4, 4)));
    RecordingPen pen;
    EXPECT_EQ(VexGmDraw(&pen).arc(VexGmArc(Pixa::Offset(4, 4), 0.0)), eUnInitializedData);

    // The quarter from +x round to -y, as the image is seen: the upper right quadrant.
    const auto quarter = positionsOf([](VexGmDraw& d) { d.arc(VexGmArc(VexGmPoint(10, 10), VexGmVector(5, 0), 1.5707963267948966)); });
    ASSERT_FALSE(quarter.empty());
    for (const auto& [x, y] : quarter)
        EXPECT_TRUE(x >= 10 && y <= 10) << x << "," << y;
    const auto windowed = positionsOf([](VexGmDraw& d) { d.arc(VexGmArc(Pixa::Offset(0, 0), 5.0)); }, {0, 0}, {10, 10});
    for (const auto& [x, y] : windowed)
        EXPECT_TRUE(x >= 0 && y >= 0);
}

TEST(Rasterise, BadInputDrawsNothing)
{
    RecordingPen pen;
    VexGmDraw noPen;
    EXPECT_EQ(noPen.line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(3, 3))), eUnInitializedData);
    EXPECT_EQ(noPen.point(VexGmPoint(0, 0)), eUnInitializedData);
    EXPECT_EQ(noPen.arc(VexGmArc(Pixa::Offset(3, 3), 2.0)), eUnInitializedData);
    EXPECT_EQ(noPen.filledCircle(DrGePoint2d(3, 3), 2), eUnInitializedData);
    VexGmDraw draw(&pen);
    const double nan = std::nan("");
    EXPECT_EQ(draw.line(VexGmLine(VexGmPoint(0, 0), VexGmPoint(nan, 3.0))), eInvalidParameter);
    // 3e9 is above 2147483647, the largest 32-bit integer, so it has no pixel position. The same
    // holds for -1e300 and for the single polygon corner at 5e9.
    EXPECT_EQ(draw.point(VexGmPoint(3e9, 0.0)), eInvalidParameter);
    EXPECT_EQ(draw.orderedLine(VexGmLine(VexGmPoint(0.0, -1e300), VexGmPoint(0, 0))), eInvalidParameter);
    EXPECT_EQ(draw.arc(VexGmArc(DrGePoint2d(nan, 0), 3.0)), eInvalidParameter);
    DrArray<DrGePoint2d> polygon;
    polygon.append(DrGePoint2d(0, 0));
    polygon.append(DrGePoint2d(5e9, 0));
    polygon.append(DrGePoint2d(0, 5));
    EXPECT_EQ(draw.filledPolygon(polygon), eInvalidParameter);
    // The one pen served all the refused calls, so this also shows that none of them drew a part
    // before failing.
    EXPECT_TRUE(pen.positions.empty());

    VexGmDraw windowed(&pen);
    // The second argument is a size, not a corner: -5 + 20 = 15 is the first column outside, so 14
    // is drawn and 15 is not.
    windowed.setClip(Pixa::Offset(-5, -5), Pixa::Size(20, 20));
    windowed.point(VexGmPoint(14, 14));
    windowed.point(VexGmPoint(15, 14));
    EXPECT_EQ(pen.positions, (std::vector<Pixel>{{14, 14}}));
}

}  // namespace
