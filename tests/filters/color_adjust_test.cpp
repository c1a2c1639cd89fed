/*
 * Checks the brightness and contrast adjusters on their own and then inside a filter that applies
 * one to image rows. An adjuster works on a single pixel value or in place on a row, where the
 * pointer type selects gray bytes or RGB colours. Channels 0 to 2 stand for single colour channels
 * and 3 for the overall setting, which also governs gray. The filter adjusts gray and RGB pixels
 * as rows are pulled, but for palette images it changes the model's entries and leaves the indexes
 * as they are.
 */
#include "imaging/filters/library/color_adjust.h"
#include "tests/filters/tone_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Pixa;
using namespace PixaFilters;
using namespace PixaTest;

namespace {

using DMA = DataModelAttributes;

uint64_t rgbValue(RgbColor c)
{
    return c.word();
}

TEST(BrightnessAdjuster, AddsClampedOffsetsAndLeavesAlphaAndPalettesAlone)
{
    BrightnessAdjuster brightness;
    EXPECT_FALSE(brightness.hasAdjustment());
    brightness.setBrightness(3, 30);
    EXPECT_TRUE(brightness.hasAdjustment());
    EXPECT_EQ(brightness.adjustColor(ImagePixel(DMA::kGray, 240)).value, 255u);
    unsigned char grays[] = {0, 100, 240};
    brightness.adjustRow(3, grays);
    EXPECT_EQ(Bytes(grays, grays + 3), (Bytes{30, 130, 255}));

    // The new overall value replaces the 30 set above, and the red offset adds to it. Red 10 - 20
    // + 5 is below zero and becomes 0. Red 255 gives 240, which shows that there is no clamp
    // between adding 5 and subtracting 20, as that would give 235.
    brightness.setBrightness(3, 5);
    brightness.setBrightness(0, -20);
    const ImagePixel pixel(DMA::kRgb, rgbValue(RgbColor(10, 20, 30, 40)));
    EXPECT_EQ(brightness.adjustColor(pixel).value, rgbValue(RgbColor(0, 25, 35, 40)));
    RgbColor colors[] = {RgbColor(10, 20, 30, 40), RgbColor(255, 250, 0, 1)};
    brightness.adjustRow(2, colors);
    EXPECT_EQ(colors[0], RgbColor(0, 25, 35, 40));
    EXPECT_EQ(colors[1], RgbColor(240, 255, 5, 1));
    EXPECT_EQ(brightness.adjustColor(ImagePixel(DMA::kPalette, 7)).value, 7u);

    // Channels outside 0..3 are ignored; huge offsets saturate instead of overflowing.
    brightness.setBrightness(4, 99);
    EXPECT_EQ(brightness.brightness(4), 0);
    brightness.setBrightness(0, INT32_MAX);
    brightness.setBrightness(3, INT32_MAX);
    // Red is the low byte of the word. Its two offsets sum to twice INT32_MAX, which a 32-bit
    // addition could not hold.
    EXPECT_EQ(brightness.adjustColor(pixel).value & 0xff, 255u);
    std::unique_ptr<ColorAdjustInterface> copy(brightness.clone());
    EXPECT_EQ(dynamic_cast<BrightnessAdjuster&>(*copy).brightness(0), INT32_MAX);
}

TEST(ContrastAdjuster, BuildsItsRampsFromTheContrast)
{
    ContrastAdjuster contrast;
    EXPECT_FALSE(contrast.hasAdjustment());
    unsigned char levels[256];
    for (int i = 0; i < 256; ++i)
        levels[i] = uint8_t(i);
    // Without any contrast set, the ramp is the identity.
    contrast.adjustRow(256, levels);
    EXPECT_EQ(levels[77], 77);

    // The call returns whether the setting changed: 0 is already the value of channel 1, and
    // channel 5 does not exist.
    EXPECT_FALSE(contrast.setContrast(1, 0.0));
    EXPECT_FALSE(contrast.setContrast(5, 50.0));
    EXPECT_EQ(contrast.contrast(5), 0.0);

    EXPECT_TRUE(contrast.setContrast(3, -100.0));
    for (int i : {0, 128, 255})
        EXPECT_EQ(contrast.adjustColor(ImagePixel(DMA::kGray, uint64_t(i))).value, 127u);

    EXPECT_TRUE(contrast.setContrast(3, 100.0));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(contrast.adjustColor(ImagePixel(DMA::kGray, uint64_t(i))).value, i < 128 ? 0u : 255u) << i;

    // Just above -100 the bounds leave the integer range: the ramp stays flat at 127.
    EXPECT_TRUE(contrast.setContrast(3, -99.99999999999));
    for (int i : {0, 255})
        EXPECT_EQ(contrast.adjustColor(ImagePixel(DMA::kGray, uint64_t(i))).value, 127u);

    // Contrast 50: a ramp rising over 127.5 +- 127.5 / tan(67.5 degrees).
    ContrastAdjuster half;
    half.setContrast(3, 50.0);
    // The angle is 45 + 45 * 50 / 100 degrees. The half-width h is about 52.8, so the ramp climbs
    // from 0 near level 74.7 to 255 near 180.3.
    const double h = 127.5 / std::tan(67.5 * 3.141592653589793 / 180);
    for (int i = 0; i < 256; ++i) {
        const double expected = std::clamp((i - (127.5 - h)) / (2 * h) * 255.0, 0.0, 255.0);
        // The adjuster yields whole levels, so a difference of up to one from the exact line is
        // accepted.
        ASSERT_NEAR(double(half.adjustColor(ImagePixel(DMA::kGray, uint64_t(i))).value), expected, 1.0) << i;
    }
}

TEST(ContrastAdjuster, OverallRampReplacesTheChannelRampsAndMapsPaletteIndexes)
{
    ContrastAdjuster contrast;
    // A red contrast of 100 sends red 100, which is below 128, to 0. Gray ignores the red ramp and
    // stays at 100.
    contrast.setContrast(0, 100.0);
    RgbColor colors[] = {RgbColor(100, 100, 200, 9)};
    contrast.adjustRow(1, colors);
    EXPECT_EQ(colors[0], RgbColor(0, 100, 200, 9));
    unsigned char gray = 100;
    contrast.adjustRow(1, &gray);
    EXPECT_EQ(gray, 100);

    contrast.setContrast(3, -100.0);
    EXPECT_EQ(contrast.adjustColor(ImagePixel(DMA::kRgb, rgbValue(RgbColor(0, 1, 255, 9)))).value,
              rgbValue(RgbColor(127, 127, 127, 9)));
    // Unlike the brightness adjuster, this one runs a palette index through the overall ramp as if
    // it were a level.
    EXPECT_EQ(contrast.adjustColor(ImagePixel(DMA::kPalette, 3)).value & 0xff, 127u);
}

TEST(ColorAdjustFilter, AdjustsGrayAndRgbRowsAndPalettesButPassesBitonalRows)
{
    BrightnessAdjuster brightness;
    brightness.setBrightness(3, 10);

    ColorAdjustFilter gray(grayRows({{0, 250}, {5, 6}}), brightness);
    // The two pixels sit in an eight-byte row whose padding is expected to stay 0, so the offset
    // must not reach past the pixel width.
    EXPECT_EQ(pullAll(gray), (std::vector<Bytes>{{10, 255, 0, 0, 0, 0, 0, 0}, {15, 16, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(gray.rowsRemaining(), 0);

    ColorAdjustFilter rgb(rgbRows({{RgbColor(1, 2, 3, 4), RgbColor(250, 0, 0, 0)}}), brightness);
    EXPECT_EQ(colorsOf(nextRow(rgb, 8), 2), (std::vector<RgbColor>{RgbColor(11, 12, 13, 4), RgbColor(255, 10, 10, 0)}));

    auto* paletteInput = paletteRows({RgbColor(0, 0, 0, 255), RgbColor(250, 100, 50, 7)}, {{1, 0, 1}});
    ColorAdjustFilter palette(paletteInput, brightness);
    // The adjusted colours are read from the filter's own data model, since the row bytes of a
    // palette image carry indexes alone.
    const auto* model = dynamic_cast<const RgbPaletteModel*>(palette.dataModel());
    ASSERT_NE(model, nullptr);
    RgbColor entries[2];
    model->getEntries(0, 2, entries);
    EXPECT_EQ(entries[0], RgbColor(10, 10, 10, 255));
    EXPECT_EQ(entries[1], RgbColor(255, 110, 60, 7));
    EXPECT_EQ(nextRow(palette, 3), (Bytes{1, 0, 1}));

    ColorAdjustFilter bitonal(bitonalRows(8, {{0xA5}}), brightness);
    EXPECT_TRUE(bitonal.isValid());
    EXPECT_EQ(nextRow(bitonal, 1), Bytes{0xA5});

    ImagePixel pixel(DMA::kGray, 100);
    // Converts a single colour in place with the same adjustment as the rows, even after all rows
    // have been delivered.
    gray.convertColor(pixel);
    EXPECT_EQ(pixel.value, 110u);

    // A missing input leaves this filter invalid and does not throw.
    ColorAdjustFilter none(nullptr, brightness);
    EXPECT_FALSE(none.isValid());
}

}  // namespace
