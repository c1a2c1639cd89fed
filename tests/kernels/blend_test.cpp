// Blending RGBA pixels through the weight tables of a level.
#include "imaging/core/kernels/pixel_kernels.h"
#include "tests/kernels/kernel_reference.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Pixa;
using namespace kernel_test;

namespace {

// Key handed to the blenders and blend splitters of the tests below. The expected values decide
// transparency by the source's alpha byte, so the key's value of 0 plays no part in them.
const ImagePixel kNoKey(DataModelAttributes::kRgb, 0);

// Blends one source pixel into one destination pixel with a blender of the level.
uint32_t blendOne(int level, uint32_t source, uint32_t destination, bool transparent = false)
{
    // The destination is a by-value parameter, so the blender writes into the local copy and the
    // caller's pixel stays as it was. The two zeros are the start positions in destination and
    // source, the 1 is the pixel count.
    PixelCopier::createBlender(level, transparent, kNoKey)->copy(&destination, 0, &source, 0, 1);
    return destination;
}

uint32_t rgba(int r, int g, int b, int a)
{
    return RgbColor(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)).word();
}

// The weight of v at a level, as the tables define it: in double precision, one short
// where 1/255 rounds down.
int weight(int v, int level)
{
    // The order of the factors is part of the expected result. At level 255 a value of 33 comes to
    // just under 33 and truncates to 32; cancelling c against 255 would give 33 and no longer
    // match the tables.
    const double c = 1.0 / 255.0;
    const double l = std::min(255, std::max(0, level)) * c;
    return int(std::trunc(v * c * l * 255.0));
}

}  // namespace

TEST(RgbaBlend, WorkedValuesOfTheTables)
{
    // Level 255: the source comes through (33 becomes 32), the destination's alpha stays.
    EXPECT_EQ(blendOne(255, rgba(33, 122, 255, 0), rgba(200, 200, 200, 77)), rgba(32, 121, 255, 77));
    // Level 0: the destination alone, and 122 still becomes 121.
    EXPECT_EQ(blendOne(0, rgba(255, 255, 255, 255), rgba(122, 0, 255, 9)), rgba(121, 0, 255, 9));
    // Level 128: 128 + 127 = 255 at the top, 0 + 0 at the bottom.
    EXPECT_EQ(blendOne(128, rgba(255, 1, 0, 255), rgba(255, 1, 0, 5)), rgba(255, 0, 0, 5));
    // Out-of-range levels clamp.
    EXPECT_EQ(blendOne(300, rgba(33, 0, 0, 1), rgba(90, 90, 90, 1)), rgba(32, 0, 0, 1));
    // Level -10 clamps to 0, so the source adds nothing and the destination passes at full weight,
    // where truncation turns 122 into 121 and 90 into 89.
    EXPECT_EQ(blendOne(-10, rgba(33, 0, 0, 1), rgba(122, 90, 90, 1)), rgba(121, 89, 89, 1));
}

TEST(RgbaBlend, AlphaSelectsButDoesNotWeight)
{
    const uint32_t destination = rgba(10, 20, 30, 40);
    // At level 255 an alpha of 0 leaves the destination untouched, while an alpha of 1 replaces
    // the colours in full. A blender that scaled by alpha would fail on the second case.
    EXPECT_EQ(blendOne(255, rgba(200, 100, 50, 0), destination, true), destination);
    EXPECT_EQ(blendOne(255, rgba(200, 100, 50, 1), destination, true), rgba(200, 100, 50, 40));

    // The key's value matches neither source pixel, because an RGB key selects by alpha. Unlike a
    // blend, this copier takes the whole word: the opaque black pixel arrives with its alpha of
    // 255, and the black one with alpha 0 is skipped.
    const ImagePixel rgbKey(DataModelAttributes::kRgb, 0x12345678);
    auto copier = PixelCopier::construct(DataModelAttributes::kThirtyTwoBit, true, &rgbKey);
    uint32_t row[2] = {rgba(1, 1, 1, 1), rgba(1, 1, 1, 1)};
    const uint32_t source[2] = {rgba(0, 0, 0, 255), rgba(0, 0, 0, 0)};
    copier->copy(row, 0, source, 0, 2);
    EXPECT_EQ(row[0], source[0]);
    EXPECT_EQ(row[1], rgba(1, 1, 1, 1));
}

TEST(RgbaBlend, SplittersBlendersAndFillEqualTheReference)
{
    Random r(5);
    for (int trial = 0; trial < 40; ++trial) {
        // Runs from -20 to 279, so that levels beyond both ends test the clamping too.
        const int level = r.below(300) - 20;
        const bool transparent = r.below(2);
        const int order = r.below(2);
        const int width = 1 + r.below(64);
        // The row has 8 spare pixels because d reaches 7 and n reaches width. The spare ones also
        // show writes outside the blended range, since whole rows are compared.
        std::vector<uint32_t> source(width), row(width + 8);
        for (uint32_t& p : source)
            p = r.below(4) == 0 ? uint32_t(r.word() & 0x00FFFFFF) : uint32_t(r.word());
        for (uint32_t& p : row)
            p = uint32_t(r.word());
        std::vector<uint32_t> expected = row;
        const auto blend = [&](uint32_t p, uint32_t& q) {
            if (transparent && p >> 24 == 0)
                return;
            // The result starts from the destination's word and has its three colours replaced,
            // which is how the destination's alpha survives.
            RgbColor c = RgbColor::fromWord(q), s = RgbColor::fromWord(p);
            c.red = uint8_t(std::min(255, weight(s.red, level) + weight(c.red, 255 - level)));
            c.green = uint8_t(std::min(255, weight(s.green, level) + weight(c.green, 255 - level)));
            c.blue = uint8_t(std::min(255, weight(s.blue, level) + weight(c.blue, 255 - level)));
            q = c.word();
        };

        auto splitter = RowSplitter::createBlend(order, level, transparent, kNoKey);
        const int s = r.below(width), n = r.below(width - s + 1), d = r.below(8);
        splitter->setSource(source.data(), width);
        splitter->split(row.data(), d, s, n);
        // Orders other than kRowOrder count s from the far end of the source: with width 10 and s
        // 2, the first pixel read is 7.
        for (int k = 0; k < n; ++k)
            blend(source[order == kRowOrder ? s + k : width - 1 - s - k], expected[d + k]);
        ASSERT_EQ(row, expected) << "split trial " << trial;

        // The blender works on the row the splitter left, and expected carries on likewise, so
        // neither may be reset between the steps.
        auto blender = PixelCopier::createBlender(level, transparent, kNoKey);
        blender->copy(row.data(), d, source.data(), s, n);
        for (int k = 0; k < n; ++k)
            blend(source[s + k], expected[d + k]);
        ASSERT_EQ(row, expected) << "copy trial " << trial;

        // Fill blends one colour into every pixel, whatever its alpha.
        const uint32_t colour = uint32_t(r.word()) & 0x00FFFFFF;
        blender->fill(row.data(), d, ImagePixel(DataModelAttributes::kRgb, colour), n);
        // The colour was passed with alpha 0, yet fill must not skip it. The reference sets the
        // alpha to 255 so that its own transparency test lets the colour through.
        for (int k = 0; k < n; ++k)
            blend(colour | 0xFF000000u, expected[d + k]);
        ASSERT_EQ(row, expected) << "fill trial " << trial;
    }
}
