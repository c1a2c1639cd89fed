/*
 * Checks the conversion from CMYK ink to Lab and from Lab to RGB, together with the fixed tables
 * behind it. Neutral colors are followed as grays, with 128 as the zero point of a and b. The
 * tables are tested for shape and for rising or falling order, and the search for the nearest code
 * is compared with a plain scan over every 16-bit value.
 */
#include "mrsid/kit/cmyk_lab.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Nimbrel;

namespace {

TEST(CmykLab, LabToRgbGivesTheWorkedGrays)
{
    const struct {
        uint8_t L;
        int32_t gray;
    } cases[] = {{255, 255}, {0, 17}, {128, 118}, {254, 253}};
    for (const auto& c : cases) {
        // Starting at -1, outside the valid range, shows that all three outputs are really
        // written.
        int32_t r = -1, g = -1, b = -1;
        labToRgb(c.L, 128, 128, r, g, b);
        EXPECT_EQ(r, c.gray) << int(c.L);
        EXPECT_EQ(g, c.gray) << int(c.L);
        EXPECT_EQ(b, c.gray) << int(c.L);
    }
    // Saturated chroma clamps instead of leaving 0..255.
    int32_t r, g, b;
    labToRgb(255, 255, 0, r, g, b);
    for (int32_t v : {r, g, b}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
}

TEST(CmykLab, NearestCodeIndexEqualsBruteForceForEveryValue)
{
    const uint16_t* table = CmykLab::outputCurve();
    for (int32_t value = 0; value < 65536; ++value) {
        int32_t best = 0;
        // The strict comparison keeps the lower index on a tie. The second argument of
        // nearestCodeIndex is the last index, 255, not the number of entries.
        for (int32_t i = 1; i < 256; ++i)
            if (std::abs(int32_t(table[i]) - value) < std::abs(int32_t(table[best]) - value))
                best = i;
        ASSERT_EQ(nearestCodeIndex(table, 255, value), best) << value;
    }
    // A tie goes low: 128.5 * 257 lies halfway between codes 128 and 129.
    const uint16_t pair[] = {100, 200};
    EXPECT_EQ(nearestCodeIndex(pair, 1, 150), 0);
    EXPECT_EQ(nearestCodeIndex(pair, 1, 151), 1);
    EXPECT_EQ(nearestCodeIndex(pair, 0, 151), 0);
}

TEST(CmykLab, TablesHaveTheirFixedShapes)
{
    const uint16_t* curves = CmykLab::inputCurves();
    const uint16_t cyan[] = {0, 194, 390, 584, 780, 974};
    const uint16_t other[] = {0, 170, 340, 512, 682, 856};
    for (int32_t v = 0; v < 6; ++v) {
        EXPECT_EQ(curves[v * 4], cyan[v]);
        for (int32_t column = 1; column < 4; ++column)
            EXPECT_EQ(curves[v * 4 + column], other[v]);
    }
    for (int32_t column = 0; column < 4; ++column) {
        EXPECT_EQ(curves[255 * 4 + column], 65535);
        // The highest input falls in interval 5, so the node above it, 6, still exists on an axis
        // of seven nodes.
        EXPECT_EQ(curves[255 * 4 + column] / CmykLab::kInterval, 5);
        for (int32_t v = 1; v < 256; ++v)
            ASSERT_GT(curves[v * 4 + column], curves[(v - 1) * 4 + column]) << column << " " << v;
    }
    const uint16_t* grid = CmykLab::grid();
    EXPECT_EQ(grid[0], 65280);
    EXPECT_EQ(grid[1], 32768);
    EXPECT_EQ(grid[2], 32768);
    // Full ink sits on node 5 of each axis, which makes node 2000 of the grid.
    const int32_t fullInk = ((5 * 7 + 5) * 7 + 5) * 7 + 5;
    EXPECT_EQ(grid[fullInk * 3], 0);
    EXPECT_EQ(grid[fullInk * 3 + 1], 32768);
    EXPECT_EQ(grid[fullInk * 3 + 2], 32768);
}

TEST(CmykLab, MoreInkNeverRaisesLightness)
{
    const uint16_t* grid = CmykLab::grid();
    // Index distance between neighbors on each axis. Node 2000 has q = 2000 / 49 % 7 = 5 on the
    // second axis. At q = 6 there is no further neighbor.
    const int32_t step[4] = {343, 49, 7, 1};
    for (int32_t node = 0; node < CmykLab::kNodeCount; ++node)
        for (int32_t axis = 0; axis < 4; ++axis) {
            const int32_t q = node / step[axis] % 7;
            if (q < 6) {
                ASSERT_LE(grid[(node + step[axis]) * 3], grid[node * 3]) << node << " " << axis;
            }
        }
}

TEST(CmykLab, NoInkAndFullInkGiveTheirGrays)
{
    const struct {
        uint8_t ink;
        // These are the grays the first test expects for L of 254 and 0.
        int32_t gray;
    } cases[] = {{0, 253}, {255, 17}};
    for (const auto& c : cases) {
        uint8_t L, a, b;
        cmykToLab(c.ink, c.ink, c.ink, c.ink, L, a, b);
        EXPECT_EQ(a, 128);
        EXPECT_EQ(b, 128);
        int32_t r, g, bl;
        labToRgb(L, a, b, r, g, bl);
        EXPECT_EQ(r, c.gray);
        EXPECT_EQ(g, c.gray);
        EXPECT_EQ(bl, c.gray);
    }
}

}  // namespace
