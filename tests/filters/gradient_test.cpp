#include "imaging/filters/library/gradient.h"
#include "tests/filters/tone_rows.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Pixa;
using namespace PixaFilters;
using namespace PixaTest;

namespace {

const RgbGrayModel kGray;
const RgbModel kRgb;

std::vector<Bytes> grayPixels(RowProviderInterface& gradient)
{
    return cropped(pullAll(gradient), size_t(gradient.size().width));
}

TEST(Gradient, WithoutStopsRunsFromWhiteToBlackCarryingRemainders)
{
    LinearGradient gradient(Size(5, 3), &kGray, Offset(0, 0), Offset(4, 0), 0, 0, nullptr);
    ASSERT_TRUE(gradient.isValid());
    EXPECT_FALSE(gradient.hasSpans());
    EXPECT_EQ(gradient.numSpans(), 0);
    EXPECT_EQ(gradient.bytesPerRow(), 8);
    // 255 - 254 u with the remainders -0.5, -0.5 and 0 carried along the row.
    const Bytes row = {255, 192, 128, 64, 0};
    EXPECT_EQ(grayPixels(gradient), (std::vector<Bytes>{row, row, row}));
    EXPECT_EQ(gradient.rowsRemaining(), 0);
}

TEST(Gradient, SpacesStopsEvenlyUnlessGivenPositions)
{
    const RgbColor stops[] = {RgbColor(0, 0, 0), RgbColor(100, 0, 0), RgbColor(200, 0, 0)};
    LinearGradient gradient(Size(1, 1), &kGray, Offset(0, 0), Offset(0, 9), 0, 3, stops);
    // The channel rises by (b - a + 1) u, so the middle stop at 0.5 reads 101.
    EXPECT_EQ(gradient.getValue(0, 0.5), 101);
    EXPECT_EQ(gradient.getValue(0, 0.0), 0);
    EXPECT_EQ(gradient.getValue(0, 1.0), 200);
    EXPECT_EQ(gradient.getValue(0, -3.0), 0);
    EXPECT_EQ(gradient.getValue(0, 7.0), 200);

    const double wrongCount[] = {0, 1};
    EXPECT_EQ(gradient.setStopPositions(2, wrongCount), 3);
    EXPECT_EQ(gradient.getValue(0, 0.5), 101);
    const double positions[] = {0.3, 0.8, 0.9};
    EXPECT_EQ(gradient.setStopPositions(3, positions), 0);
    // Now the first segment runs to 0.8 and the last position became 1.
    EXPECT_EQ(gradient.getValue(0, 0.8), 101);
    EXPECT_EQ(gradient.getValue(2, 0.8), 1);
}

TEST(Gradient, HsvModesTurnTheHueDownOrUp)
{
    const RgbColor reds[] = {RgbColor(255, 0, 0, 255), RgbColor(255, 0, 0, 255)};
    RgbColor color;
    LinearGradient down(Size(1, 1), &kRgb, Offset(0, 0), Offset(9, 0), Gradient::kHsvDownward, 2, reds);
    down.getPixel(0.25, color);
    EXPECT_EQ(color, RgbColor(127, 0, 255, 255));       // hue 270
    LinearGradient up(Size(1, 1), &kRgb, Offset(0, 0), Offset(9, 0), Gradient::kHsvUpward, 2, reds);
    up.getPixel(0.25, color);
    EXPECT_EQ(color, RgbColor(127, 255, 0, 255));       // hue 90

    // A gray stop has no hue (500) and no saturation; its colour is its value.
    const RgbColor grays[] = {RgbColor(90, 90, 90, 255), RgbColor(0, 0, 255, 255)};
    LinearGradient fromGray(Size(1, 1), &kRgb, Offset(0, 0), Offset(9, 0), Gradient::kHsvUpward, 2, grays);
    EXPECT_EQ(fromGray.getValue(4, 0.0), uint8_t(500));
    EXPECT_EQ(fromGray.getValue(5, 0.0), 0);
    fromGray.getPixel(0.0, color);
    EXPECT_EQ(color, RgbColor(90, 90, 90, 255));
    // Between the gray and the blue the hue leaves the circle; the colour is still one.
    for (double t = 0.05; t < 1; t += 0.1)
        fromGray.getPixel(t, color);
}

TEST(Gradient, RgbPixelsTakeTheAlphaOfTheirStops)
{
    const RgbColor opaque[] = {RgbColor(0, 0, 0, 255), RgbColor(255, 255, 255, 255)};
    LinearGradient gradient(Size(4, 1), &kRgb, Offset(0, 0), Offset(3, 0), 0, 2, opaque);
    for (const RgbColor& c : colorsOf(nextRow(gradient, 16), 4))
        EXPECT_EQ(c.alpha, 255);
    const RgbColor fading[] = {RgbColor(0, 0, 0, 0), RgbColor(0, 0, 0, 200)};
    LinearGradient down(Size(1, 3), &kRgb, Offset(0, 0), Offset(0, 2), 0, 2, fading);
    std::vector<uint8_t> alphas;
    for (const Bytes& row : pullAll(down))
        alphas.push_back(row[3]);
    EXPECT_EQ(alphas, (std::vector<uint8_t>{0, 100, 200}));
}

TEST(LinearGradient, ColumnsAndSlantsFollowTheProjection)
{
    const RgbColor stops[] = {RgbColor(0, 0, 0), RgbColor(254, 0, 0)};
    // Along y every row is one level, replicated; this segment runs upwards.
    LinearGradient column(Size(3, 3), &kGray, Offset(5, 2), Offset(5, 0), 0, 2, stops);
    EXPECT_EQ(grayPixels(column), (std::vector<Bytes>{{254, 254, 254}, {128, 128, 128}, {0, 0, 0}}));

    // A slanted segment from (0, 0) to (5, 5): the parameter grows along rows and down
    // columns, is 0 at the start and 1 at the end and beyond.
    LinearGradient slant(Size(8, 8), &kGray, Offset(0, 0), Offset(5, 5), 0, 2, stops);
    const std::vector<Bytes> rows = grayPixels(slant);
    EXPECT_EQ(rows[0][0], 0);
    EXPECT_EQ(rows[5][5], 254);
    EXPECT_EQ(rows[7][7], 254);
    for (size_t y = 0; y < 8; ++y)
        for (size_t x = 1; x < 8; ++x) {
            EXPECT_LE(int(rows[y][x - 1]), int(rows[y][x]) + 1) << x << "," << y;
            EXPECT_LE(int(rows[x - 1][y]), int(rows[x][y]) + 1) << y << "," << x;
        }
    // (1, 3) and (3, 1) project onto (2, 2): both at 0.4 of the way.
    EXPECT_NEAR(rows[3][1], 0.4 * 255, 2);
    EXPECT_NEAR(rows[1][3], 0.4 * 255, 2);
}

TEST(LinearGradient, ASegmentWithoutLengthGivesTheFirstStop)
{
    const RgbColor stops[] = {RgbColor(9, 0, 0), RgbColor(200, 0, 0)};
    LinearGradient point(Size(3, 2), &kGray, Offset(1, 1), Offset(1, 1), 0, 2, stops);
    EXPECT_EQ(grayPixels(point), (std::vector<Bytes>{{9, 9, 9}, {9, 9, 9}}));
}

TEST(RectangularGradient, RunsFromTheEdgesToTheCentre)
{
    const RgbColor stops[] = {RgbColor(0, 0, 0), RgbColor(200, 0, 0)};
    // The rectangle from (0, 0) to (6, 4) around (3, 2): rows 0 and 4 are its edges.
    RectangularGradient gradient(Size(7, 5), &kGray, Offset(3, 2), Offset(6, 4), 0, 2, stops);
    const std::vector<Bytes> rows = grayPixels(gradient);
    EXPECT_EQ(rows[0], Bytes(7, 200));
    EXPECT_EQ(rows[4], Bytes(7, 200));
    EXPECT_EQ(rows[2][3], 0);
    EXPECT_EQ(rows[2][0], 200);
    EXPECT_EQ(rows[2][6], 200);
    EXPECT_EQ(rows[1], rows[3]);

    // No extent on one axis: rows take the first stop, pixels nearer an edge the last.
    RectangularGradient flat(Size(3, 1), &kGray, Offset(1, 0), Offset(2, 0), 0, 2, stops);
    EXPECT_EQ(grayPixels(flat), (std::vector<Bytes>{{0, 0, 0}}));
}

TEST(Gradient, RefusesModelsAndRowsItCannotFill)
{
    const RgbPaletteModel palette(4);
    LinearGradient indexed(Size(4, 2), &palette, Offset(0, 0), Offset(3, 0), 0, 0, nullptr);
    EXPECT_FALSE(indexed.isValid());
    LinearGradient none(Size(4, 2), nullptr, Offset(0, 0), Offset(3, 0), 0, 0, nullptr);
    EXPECT_FALSE(none.isValid());
    DataBuffer row(8);
    std::memset(row.data(), 0x42, 8);
    indexed.getNextRow(row);
    EXPECT_EQ(row.data()[0], 0x42);

    RectangularGradient gradient(Size(16, 2), &kRgb, Offset(8, 1), Offset(16, 2), 0, 0, nullptr);
    DataBuffer small(8);
    gradient.getNextRow(small);
    EXPECT_EQ(gradient.rowsRemaining(), 2);
}

}  // namespace
