// Median-cut and octree quantisation.
#include "imaging/filters/library/color_quantize.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "tests/filters/colour_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace {

using Pixa::RgbColor;
using PixaFilters::MedianCutQuantize;
using PixaFilters::OctreeQuantize;
using namespace PixaTest;

std::vector<RgbColor> paletteOf(const MedianCutQuantize& q)
{
    // 256 is the largest palette either quantiser makes, so the buffer fits before the count is
    // known. getColors returns the number of entries written, and the vector shrinks to it.
    std::vector<RgbColor> colors(256);
    colors.resize(size_t(q.getColors(colors.data())));
    return colors;
}

std::vector<RgbColor> paletteOf(const OctreeQuantize& q)
{
    std::vector<RgbColor> colors(256);
    colors.resize(size_t(q.getColors(colors.data())));
    return colors;
}

RgbColor opaque(int r, int g, int b)
{
    // The casts keep the low eight bits, so callers must pass channels within 0 to 255. The alpha
    // is fixed at 255 because the palettes are compared as whole colours, alpha included.
    return RgbColor(uint8_t(r), uint8_t(g), uint8_t(b), 255);
}

// Each colour count times, in one row.
std::vector<RgbColor> repeated(std::initializer_list<std::pair<RgbColor, int>> runs)
{
    // A count of 0 is allowed and adds no pixels.
    std::vector<RgbColor> pixels;
    for (const auto& [color, count] : runs)
        pixels.insert(pixels.end(), size_t(count), color);
    return pixels;
}

MedianCutQuantize medianCut(std::vector<RgbColor> pixels, int colors, bool* deleted = nullptr)
{
    // The width must be taken before the vector is moved into the image, as it could be empty
    // afterwards. Using the full pixel count as width makes the image one row high. The released
    // pointer passes to the quantiser, which deletes the image, and the flag lets a test observe
    // that.
    const int width = int(pixels.size());
    return MedianCutQuantize(rgbImage(std::move(pixels), width, deleted).release(), colors);
}

TEST(MedianCut, OneEntryPerCellWhenThereAreFewerCellsThanColours)
{
    // The values of a cell are its five bits times 8, whatever the pixels' low bits.
    bool deleted = false;
    const MedianCutQuantize q = medianCut(
        repeated({{opaque(7, 100, 200), 3}, {opaque(0, 96, 207), 1}, {opaque(40, 40, 40), 2}, {opaque(250, 0, 9), 1}}),
        256, &deleted);
    EXPECT_TRUE(deleted);
    const std::vector<RgbColor> palette = paletteOf(q);
    ASSERT_EQ(q.numColors(), 3);
    // Four colours fall into three cells: (7, 100, 200) and (0, 96, 207) both reduce to (0, 96,
    // 200). The comparison uses sets because the order of the entries is not at issue here.
    const std::set<uint32_t> expected = {opaque(0, 96, 200).word(), opaque(40, 40, 40).word(), opaque(248, 0, 8).word()};
    std::set<uint32_t> got;
    for (const RgbColor& c : palette)
        got.insert(c.word());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(palette[q.paletteIndex(opaque(7, 100, 200))], opaque(0, 96, 200));
    EXPECT_EQ(palette[q.paletteIndex(opaque(250, 0, 9))], opaque(248, 0, 8));
}

TEST(MedianCut, TheWidestChannelIsSplitAndBlueWinsTies)
{
    // Extents of 64 in every channel: blue is split, and ordered blue, red, green the
    // green cell comes first and forms the lower box alone.
    const MedianCutQuantize q =
        medianCut({opaque(0, 0, 64), opaque(64, 0, 0), opaque(0, 64, 0)}, 2);
    // The lower box keeps the first palette place. The upper one averages (64, 0, 0) and (0, 0,
    // 64) to (32, 0, 32).
    EXPECT_EQ(paletteOf(q), (std::vector<RgbColor>{opaque(0, 64, 0), opaque(32, 0, 32)}));
    // Red wider than the others: split on red.
    const MedianCutQuantize red = medianCut({opaque(0, 0, 64), opaque(128, 0, 0), opaque(0, 64, 0)}, 2);
    // Two cells share red 0, and the one with the smaller green comes first, so (0, 0, 64) forms
    // the lower box. The other two average to (64, 32, 0).
    EXPECT_EQ(paletteOf(red), (std::vector<RgbColor>{opaque(0, 0, 64), opaque(64, 32, 0)}));
}

TEST(MedianCut, TheLeastSplitBoxGoesFirstAndTheEarliestOnEqualLevels)
{
    std::vector<RgbColor> ramp;
    for (int r = 0; r < 256; r += 32)
        ramp.push_back(opaque(r, 0, 0));
    // 2: halves of four cells; 3: the first half splits; 4: the second half (level 1)
    // splits before the quarters (level 2), although a quarter comes earlier.
    const std::vector<std::vector<int>> expectedReds = {{112}, {48, 176}, {16, 176, 80}, {16, 144, 80, 208}};
    for (int colors = 1; colors <= 4; ++colors) {
        std::vector<int> reds;
        for (const RgbColor& c : paletteOf(medianCut(ramp, colors)))
            reds.push_back(c.red);
        EXPECT_EQ(reds, expectedReds[size_t(colors - 1)]) << colors << " colours";
    }
}

TEST(MedianCut, TheMedianIsCountedInPixelsAndTheLastCellStaysInTheUpperBox)
{
    // Half of 101 pixels is 50: the first cell alone passes it.
    const MedianCutQuantize heavyFirst = medianCut(
        repeated({{opaque(0, 0, 0), 100}, {opaque(64, 0, 0), 1}}), 2);
    EXPECT_EQ(paletteOf(heavyFirst), (std::vector<RgbColor>{opaque(0, 0, 0), opaque(64, 0, 0)}));
    // The walk stops before the last cell even while below half.
    const MedianCutQuantize heavyLast = medianCut(repeated({{opaque(0, 0, 0), 1}, {opaque(64, 0, 0), 100}}), 2);
    EXPECT_EQ(paletteOf(heavyLast), (std::vector<RgbColor>{opaque(0, 0, 0), opaque(64, 0, 0)}));
    // Three cells 1, 1, 4: half is 3, so the lower box takes the first two.
    const MedianCutQuantize q = medianCut(
        repeated({{opaque(0, 0, 0), 1}, {opaque(32, 0, 0), 1}, {opaque(64, 0, 0), 4}}), 2);
    EXPECT_EQ(paletteOf(q), (std::vector<RgbColor>{opaque(16, 0, 0), opaque(64, 0, 0)}));
}

TEST(MedianCut, MeansAreWeightedByPixelsAndTruncated)
{
    // Cell values are weighted by their pixel counts and the division drops the fraction, so 40 /
    // 3 gives 13. The run of 0 pixels must not affect the mean.
    const MedianCutQuantize q = medianCut(
        repeated({{opaque(8, 0, 16), 1}, {opaque(16, 8, 0), 2}, {opaque(0, 0, 0), 0}}), 1);
    // red (8 + 32) / 3, green 16 / 3, blue 16 / 3.
    EXPECT_EQ(paletteOf(q), (std::vector<RgbColor>{opaque(13, 5, 5)}));
}

TEST(MedianCut, TheTopCellBecomesWhiteForEveryPixelCount)
{
    // A product with a rounded reciprocal puts 41 pixels of 248 at 247.99998.
    for (int count : {1, 41, 47, 1000, 4099}) {
        // All three channels lie in the top cell, whose value is 248. The mean must come out as
        // exactly 248 to be turned into 255, since truncating 247.99998 would give 247.
        const MedianCutQuantize q = medianCut(repeated({{opaque(255, 250, 248), count}}), 256);
        EXPECT_EQ(paletteOf(q), (std::vector<RgbColor>{opaque(255, 255, 255)})) << count;
    }
    // Only all three channels at the top make white.
    const MedianCutQuantize q = medianCut(repeated({{opaque(255, 255, 240), 41}}), 256);
    EXPECT_EQ(paletteOf(q), (std::vector<RgbColor>{opaque(248, 248, 240)}));
}

TEST(MedianCut, ColourCountsOutsideOneTo256AreKeptInside)
{
    const std::vector<RgbColor> pixels = randomColors(3000, 21);
    // Each pair holds the count asked for and the count made. Requests are moved to the nearest
    // bound, so 0 and -5 give one entry and anything above 256 gives 256, provided the image has
    // enough cells.
    for (const auto& [asked, made] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{1, 1}, std::pair{300, 256},
                                      std::pair{100000, 256}}) {
        const MedianCutQuantize q = medianCut(pixels, asked);
        EXPECT_EQ(q.numColors(), made) << asked;
        for (const RgbColor& c : pixels)
            ASSERT_LT(q.paletteIndex(c), q.numColors());
    }
    // One entry is the mean of the whole image, in cell values.
    const MedianCutQuantize one = medianCut(repeated({{opaque(0, 0, 0), 3}, {opaque(64, 128, 255), 1}}), 0);
    // Blue 255 counts as its cell value 248, so one pixel in four contributes 62. Red gives 64 / 4
    // and green 128 / 4.
    EXPECT_EQ(paletteOf(one), (std::vector<RgbColor>{opaque(16, 32, 62)}));
}

TEST(MedianCut, AnImageWithoutPixelsGivesOneBlackEntry)
{
    bool deleted = false;
    const MedianCutQuantize empty(rgbImage({}, 0, &deleted).release(), 256);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(paletteOf(empty), (std::vector<RgbColor>{opaque(0, 0, 0)}));
    // The single black entry keeps index 0 valid for any colour, even though no pixel was read. A
    // null image gives the same palette.
    EXPECT_EQ(empty.paletteIndex(opaque(9, 9, 9)), 0);
    const MedianCutQuantize none(nullptr, 16);
    EXPECT_EQ(paletteOf(none), (std::vector<RgbColor>{opaque(0, 0, 0)}));
}

// A palette image of four colours; its rows reach the quantisers through RGB.
std::unique_ptr<GeneratedRows> paletteImage()
{
    const RgbColor colors[] = {opaque(255, 0, 0), opaque(0, 128, 0), opaque(10, 20, 30), opaque(255, 255, 255)};
    return std::make_unique<GeneratedRows>(Pixa::RgbPaletteModel(4, colors), Pixa::Size(16, 4), [](int y, uint8_t* row) {
        // Every row holds each of the four indexes four times, shifted by one place from row to
        // row.
        for (int x = 0; x < 16; ++x)
            row[x] = uint8_t((x + y) % 4);
    });
}

TEST(Quantisers, PaletteImagesAreReadAsTheirColours)
{
    const OctreeQuantize octree(paletteImage().release(), 256);
    std::vector<RgbColor> got = paletteOf(octree);
    // The order of the octree's entries is not fixed by this test, so both lists are sorted as
    // packed words before they are compared.
    std::vector<uint32_t> words;
    for (const RgbColor& c : got)
        words.push_back(c.word());
    std::sort(words.begin(), words.end());
    std::vector<uint32_t> expected = {opaque(255, 0, 0).word(), opaque(0, 128, 0).word(), opaque(10, 20, 30).word(),
                                      opaque(255, 255, 255).word()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words, expected);

    const MedianCutQuantize median(paletteImage().release(), 256);
    EXPECT_EQ(median.numColors(), 4);
    // The octree keeps (10, 20, 30) exact, while median cut returns its cell value, each channel
    // rounded down to a multiple of 8.
    EXPECT_EQ(paletteOf(median)[median.paletteIndex(opaque(10, 20, 30))], opaque(8, 16, 24));
}

TEST(Octree, AnImageOfAtMostTheMaximumKeepsEveryColourExactly)
{
    // The pairs include images with exactly as many colours as the maximum, where no reduction may
    // start yet.
    for (const auto& [distinct, maximum] : {std::pair{200, 256}, std::pair{16, 16}, std::pair{256, 256}, std::pair{3, 3}}) {
        // The colours must all differ, or the entry count could not equal distinct. Repeating them
        // three times checks that further pixels of a known colour add no entry.
        std::vector<RgbColor> colors = randomColors(distinct, uint32_t(distinct));
        std::vector<RgbColor> pixels;
        for (int repeat = 0; repeat < 3; ++repeat)
            pixels.insert(pixels.end(), colors.begin(), colors.end());
        bool deleted = false;
        const OctreeQuantize q(rgbImage(pixels, distinct, &deleted).release(), maximum);
        EXPECT_TRUE(deleted);
        ASSERT_EQ(q.numColors(), distinct);
        const std::vector<RgbColor> palette = paletteOf(q);
        for (const RgbColor& c : colors)
            ASSERT_EQ(palette[q.paletteIndex(c)], c) << distinct;
    }
}

TEST(Octree, MaximaOutsideThreeTo256Mean256)
{
    const std::vector<RgbColor> colors = randomColors(100, 31);
    for (int maximum : {2, 0, -1, 300}) {
        const OctreeQuantize q(rgbImage(colors, 10).release(), maximum);
        // Keeping all 100 colours shows that 2, 0 and -1 are replaced by 256. Moving them to the
        // nearest bound, as median cut does, would leave far fewer entries.
        EXPECT_EQ(q.numColors(), 100) << maximum;
    }
}

TEST(Octree, ManyColoursAreReducedToTheMaximum)
{
    const std::vector<RgbColor> pixels = randomColors(20000, 41);
    for (int maximum : {3, 16, 256}) {
        const OctreeQuantize q(rgbImage(pixels, 200).release(), maximum);
        // The test checks bounds and not an exact count, because merging the children of an octree
        // node can remove several entries at once and end below the maximum.
        EXPECT_GE(q.numColors(), 1);
        EXPECT_LE(q.numColors(), maximum);
        for (const RgbColor& c : pixels)
            ASSERT_LT(q.paletteIndex(c), q.numColors());
    }
}

TEST(Octree, AColourOffTheTreeGetsAnEntryOfItsDeepestNode)
{
    const OctreeQuantize q(rgbImage({opaque(0, 0, 0), opaque(255, 255, 255), opaque(250, 250, 250)}, 3).release(), 256);
    const std::vector<RgbColor> palette = paletteOf(q);
    ASSERT_EQ(palette.size(), 3u);
    // (252, 252, 252) shares the first five levels with both light colours; its branch
    // ends there and continues into one of theirs.
    const RgbColor light = palette[q.paletteIndex(opaque(252, 252, 252))];
    // Either light entry is acceptable, 250 or 255; the bound just rules out black.
    EXPECT_GE(light.red, 250);
    // The top six bits of 3, 2 and 1 are all zero, so the path follows that of black until the
    // last two levels.
    EXPECT_EQ(palette[q.paletteIndex(opaque(3, 2, 1))], opaque(0, 0, 0));
    // Many of these colours part from all three paths at the first level, for example when red is
    // high and green is low. They still need an index within the palette.
    for (const RgbColor& c : randomColors(2000, 51))
        ASSERT_LT(q.paletteIndex(c), 3);
}

TEST(Octree, AnImageWithoutPixelsHasNoColours)
{
    const OctreeQuantize q(rgbImage({}, 0).release(), 256);
    EXPECT_EQ(q.numColors(), 0);
    // Index 0 is returned although there is no entry behind it. Unlike with median cut, callers
    // must check numColors before using the index on the palette.
    EXPECT_EQ(q.paletteIndex(opaque(1, 2, 3)), 0);
    const OctreeQuantize none(nullptr, 256);
    EXPECT_EQ(none.numColors(), 0);
}

}  // namespace
