// Dequantisation and subtractive dither.

#include "mrsid/kit/exceptions.h"
#include "mrsid/mg2/mg2_dequantize.h"
#include "tests/support/mrsid/mg2_forge_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Nimbrel;
namespace Forge = PixaTest::Mg2Forge;

namespace {

// Checks that quantiser indexes turn back into sample values and that the dither pattern is
// subtracted at the right place. Small helpers wrap a flat list of indexes as a one-plane array
// and flatten the result again, so the tests can compare plain vectors in row order. The array
// height is the list's length divided by the width, so a list has to fill whole rows. Expected
// values come from literals, from the forge's rebuild formula or from the dither table itself.
Array2D<int32_t> indexes(const std::vector<int32_t>& values, int32_t width)
{
    Array2D<int32_t> array(nullptr, width, int32_t(values.size()) / width, 1);
    array.allocate();
    std::copy(values.begin(), values.end(), array.plane(0));
    return array;
}

std::vector<float> samplesOf(const Array2D<float>& array)
{
    return std::vector<float>(array.plane(0), array.plane(0) + size_t(array.getWidth()) * array.getHeight());
}

// The table is stored row by row. Nothing wraps here, so callers reduce both coordinates below
// kMg2DitherSize first.
float dither(int32_t row, int32_t column)
{
    return Mg2DitherTable()[row * kMg2DitherSize + column];
}

TEST(Mg2Dequantize, IndexesRebuildInsideTheirIntervals)
{
    Mg2QuantizerParams params;
    params.step = 2.0f;
    const std::vector<float> values = samplesOf(dequantize(params, indexes({1, -1, 0, 45, -45, 46, -46, 1000}, 8), 0, 0));
    // A magnitude is the index plus 0.06, times the step, with the sign put back: index 45 at step
    // 2 gives 45.06 * 2 = 90.12. Index 0 stays 0.
    const float expected[] = {2.12f, -2.12f, 0.0f, 90.12f, -90.12f, 92.12f, -92.12f, 2000.12f};
    for (int n = 0; n < 8; ++n)
        EXPECT_NEAR(values[n], expected[n], 1e-4) << n;
    // The direct formula continues the table.
    EXPECT_FLOAT_EQ(values[5] - values[3], 2.0f);
    EXPECT_FLOAT_EQ(values[6] - values[4], -2.0f);
    for (int32_t q : {1, -1, 45, -46, 1000})
        EXPECT_NEAR(samplesOf(dequantize(params, indexes({q}, 1), 0, 0))[0], Forge::rebuild(q, 2.0), 1e-4);
}

TEST(Mg2Dequantize, StepZeroGivesZerosWithoutDither)
{
    // The step keeps its default. Dither is on with a nonzero offset, so a pattern that leaked
    // through would show up as nonzero samples.
    Mg2QuantizerParams params;
    params.dither = 1;
    params.ditherX = 3;
    EXPECT_EQ(samplesOf(dequantize(params, indexes({5, -7, 0, 9}, 2), 4, 4)), std::vector<float>(4, 0.0f));
}

TEST(Mg2Dequantize, DitherTableKeepsItsPrintedValues)
{
    const float row0[] = {-0.164586f, 0.124951f, -0.201814f, 0.185233f, 0.038652f, 0.142900f, 0.096097f, -0.065617f};
    const float row1[] = {0.178876f, 0.144467f, 0.039238f, -0.200255f, 0.164084f, 0.123598f, 0.204186f, 0.006071f};
    const float row127[] = {-0.170580f, -0.049587f, 0.011963f, 0.203462f, 0.084265f, -0.155961f, 0.238809f, 0.108635f};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(dither(0, c), row0[c]);
        EXPECT_EQ(dither(1, c), row1[c]);
        EXPECT_EQ(dither(127, c), row127[c]);
    }
    EXPECT_EQ(dither(127, 127), 0.188835f);
    double sum = 0;
    for (int n = 0; n < kMg2DitherSize * kMg2DitherSize; ++n) {
        const float v = Mg2DitherTable()[n];
        ASSERT_LE(std::fabs(v), 0.25f);
        // Rounding to six decimals and narrowing again must return the same float, which holds
        // only for the float nearest to a six-decimal number.
        ASSERT_EQ(v, float(std::round(double(v) * 1e6) / 1e6)) << n;
        sum += v;
    }
    // With a mean this close to zero, subtracting the pattern hardly shifts the overall level.
    EXPECT_LT(std::fabs(sum / (kMg2DitherSize * kMg2DitherSize)), 0.005);
}

TEST(Mg2Dequantize, DitherStartsWhereOffsetsAndPositionPlaceIt)
{
    Mg2QuantizerParams params;
    params.dither = 1;
    params.step = 4.0f;
    params.ditherX = 10;
    params.ditherY = 0;
    // x 120 with ditherX 10: column 2; the next samples wrap on to 3 and 4.
    std::vector<float> values = samplesOf(dequantize(params, indexes({0, 0, 0, 0, 0, 0}, 3), 120, 126));
    // Index 0 rebuilds to 0, which leaves just the subtracted pattern, scaled by the step. The
    // array is three wide, so values[3] starts the second row, at y 127.
    EXPECT_FLOAT_EQ(values[0], -4.0f * dither(126, 2));
    EXPECT_FLOAT_EQ(values[2], -4.0f * dither(126, 4));
    EXPECT_FLOAT_EQ(values[3], -4.0f * dither(127, 2));

    // ditherX read as -1 is 255, which places the pattern as 127 does.
    params.ditherX = uint8_t(int8_t(-1));
    const std::vector<float> wrapped = samplesOf(dequantize(params, indexes({1, 2, 3, 4}, 4), 0, 0));
    params.ditherX = 127;
    EXPECT_EQ(wrapped, samplesOf(dequantize(params, indexes({1, 2, 3, 4}, 4), 0, 0)));
    // Index 1 at step 4 rebuilds to 1.06 * 4 = 4.24; taking that away leaves the pattern alone.
    EXPECT_NEAR(wrapped[0] - 4.24f, -4.0f * dither(0, 127), 1e-5);
}

// Coefficients the forge dithered and quantised come back without the pattern.
TEST(Mg2Dequantize, ForgedDitherCancels)
{
    std::mt19937 random(2019);
    const double step = 3.5;
    const int32_t width = 40, height = 30, x = 100, y = 90;
    // The offsets push both coordinates past the table's edge: the first column is (77 + 100) %
    // 128 = 49 and the first row (200 + 90) % 128 = 34.
    const uint8_t ditherX = 77, ditherY = 200;
    std::vector<int32_t> q(size_t(width) * height);
    std::vector<double> source(q.size());
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) {
            const size_t n = size_t(r) * width + c;
            q[n] = int32_t(random() % 61) - 30;
            // The value whose dithered form the quantiser rebuilds exactly.
            const double pattern = step * dither((ditherY + y + r) % 128, (ditherX + x + c) % 128);
            source[n] = Forge::rebuild(q[n], step) - pattern;
        }
    Mg2QuantizerParams params;
    params.step = float(step);
    params.dither = 1;
    params.ditherX = ditherX;
    params.ditherY = ditherY;
    const std::vector<float> values = samplesOf(dequantize(params, indexes(q, width), x, y));
    // Same indexes without the pattern. The error can now reach 0.25 * 3.5 = 0.875, so exceeding
    // 0.5 proves that the first comparison really depended on the dither.
    params.dither = 0;
    const std::vector<float> plain = samplesOf(dequantize(params, indexes(q, width), x, y));
    double worst = 0, worstPlain = 0;
    for (size_t n = 0; n < q.size(); ++n) {
        worst = std::max(worst, std::fabs(values[n] - source[n]));
        worstPlain = std::max(worstPlain, std::fabs(plain[n] - source[n]));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(worstPlain, 0.5);
}

TEST(Mg2Dequantize, DthNeedsOnePlane)
{
    Array2D<float> two(nullptr, 2, 2, 2);
    two.allocate();
    try {
        dth(0, 0, two, -1, 1.0f, 0, 0);
        // Reached only when dth returns normally, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage(), "[4][2019]Error 1 in dth.");
    }
}

}  // namespace
