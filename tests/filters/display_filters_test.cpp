/*
 * Checks filters that prepare images for display: fading towards a colour, clearing the alpha of
 * listed colours, and thresholding gray to bitonal. Each test wraps small hand-made rows in a
 * filter, pulls them with nextRow and compares bytes or colours with values worked out by hand.
 * Some effects show in the data model and not in the rows, so palettes and alphas are read from
 * dataModel(). Inputs a filter cannot use leave it invalid, and reading its properties then throws
 * error 0.
 */
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/display_filters.h"
#include "tests/filters/tone_rows.h"

#include <gtest/gtest.h>

using namespace Pixa;
using namespace PixaFilters;
using namespace PixaTest;

namespace {

using DMA = DataModelAttributes;

TEST(FadeToColor, BlendsChannelsTowardsTheColourByPercent)
{
    EXPECT_EQ(FadeToColor::fade(50, 0, 255 * 50.0), 127);
    EXPECT_EQ(FadeToColor::fade(50, 100, 255 * 50.0), 177);
    EXPECT_EQ(FadeToColor::fade(0, 77, 0), 77);
    EXPECT_EQ(FadeToColor::fade(100, 77, 13 * 100.0), 13);
    // Outside 0..100 the low 8 bits of the blend; beyond any integer, 0.
    EXPECT_EQ(FadeToColor::fade(200, 100, 255 * 200.0), uint8_t(410));
    EXPECT_EQ(FadeToColor::fade(1e300, 100, 1e300), 0);

    const std::vector<RgbColor> pixels = {RgbColor(0, 100, 200, 9), RgbColor(255, 1, 2, 200)};
    FadeToColor none(rgbRows({pixels}), 0, RgbColor(255, 255, 255));
    EXPECT_EQ(colorsOf(nextRow(none, 8), 2), pixels);
    // The target's alpha of 0 is not used: both pixels keep their own, 9 and 200.
    FadeToColor full(rgbRows({pixels}), 100, RgbColor(10, 20, 30, 0));
    EXPECT_EQ(colorsOf(nextRow(full, 8), 2), (std::vector<RgbColor>{RgbColor(10, 20, 30, 9), RgbColor(10, 20, 30, 200)}));
    FadeToColor half(rgbRows({pixels}), 50, RgbColor(255, 255, 255));
    EXPECT_EQ(colorsOf(nextRow(half, 8), 1)[0], RgbColor(127, 177, 227, 9));
    EXPECT_EQ(half.rowsRemaining(), 0);
}

TEST(FadeToColor, FadesGrayAndPaletteImagesThroughTheirPalette)
{
    RgbGrayModel grayModel;
    grayModel.setAlpha(0, 0);
    // The index bytes pass through unchanged, and the fade is in the palette the filter reports.
    // Level 0 keeps the alpha 0 set on the gray model.
    FadeToColor gray(new MemoryRows(grayModel, 2, {{0, 100}}), 50, RgbColor(255, 255, 255));
    const auto* palette = dynamic_cast<const RgbPaletteModel*>(gray.dataModel());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->numEntries(), 256);
    RgbColor entries[256];
    palette->getEntries(0, 256, entries);
    EXPECT_EQ(entries[0], RgbColor(127, 127, 127, 0));
    EXPECT_EQ(entries[100], RgbColor(177, 177, 177, 255));
    EXPECT_EQ(nextRow(gray, 2), (Bytes{0, 100}));

    FadeToColor indexed(paletteRows({RgbColor(0, 0, 0, 255), RgbColor(100, 0, 0, 5)}, {{1, 0}}), 50,
                        RgbColor(255, 255, 255));
    const auto* faded = dynamic_cast<const RgbPaletteModel*>(indexed.dataModel());
    ASSERT_NE(faded, nullptr);
    faded->getEntries(0, 2, entries);
    EXPECT_EQ(entries[1], RgbColor(177, 127, 127, 5));
    EXPECT_EQ(nextRow(indexed, 2), (Bytes{1, 0}));
}

TEST(FadeToColor, ABitonalInputLeavesTheFilterUninitialised)
{
    FadeToColor fade(bitonalRows(8, {{0xFF}}), 50, RgbColor(255, 255, 255));
    EXPECT_FALSE(fade.isValid());
    const PixaExceptionPtr e = catchPixa([&] { fade.size(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 0);
    EXPECT_STREQ(e->getMessage().c_str(), "Init has not been called");
}

TEST(RgbaTransparency, ClearsAlphaOfListedColoursOnly)
{
    const RgbColor key(10, 20, 30, 255);
    RgbaTransparency one(rgbRows({{RgbColor(10, 20, 30, 255), RgbColor(10, 20, 31, 0)}, {key, key}}), 1, &key);
    EXPECT_EQ(one.rowsRemaining(), 2);
    EXPECT_EQ(colorsOf(nextRow(one, 8), 2), (std::vector<RgbColor>{RgbColor(10, 20, 30, 0), RgbColor(10, 20, 31, 255)}));
    EXPECT_EQ(one.rowsRemaining(), 1);
    nextRow(one, 8);
    EXPECT_EQ(one.rowsRemaining(), 0);

    const RgbColor keys[] = {RgbColor(1, 1, 1), RgbColor(2, 2, 2), RgbColor(1, 1, 1)};
    // Alpha plays no part in the match, as pixels with alpha 7 and 255 both hit. A colour listed
    // twice does no harm, and an unlisted pixel becomes opaque even if it came in with alpha 0.
    RgbaTransparency many(rgbRows({{RgbColor(2, 2, 2, 7), RgbColor(3, 3, 3, 0), RgbColor(1, 1, 1, 255)}}), 3, keys);
    EXPECT_EQ(colorsOf(nextRow(many, 12), 3),
              (std::vector<RgbColor>{RgbColor(2, 2, 2, 0), RgbColor(3, 3, 3, 255), RgbColor(1, 1, 1, 0)}));

    // Gray rows are converted to RGBA; with no colour listed every pixel is opaque.
    RgbaTransparency gray(grayRows({{5, 6}}), 0, nullptr);
    EXPECT_EQ(gray.dataModel()->dataModelType(), DMA::kRgbModel);
    EXPECT_EQ(gray.dataModel()->bitsUsed(), 32);
    EXPECT_EQ(colorsOf(nextRow(gray, 8), 2), (std::vector<RgbColor>{RgbColor(5, 5, 5, 255), RgbColor(6, 6, 6, 255)}));
}

TEST(Threshold, InkAtOrBelowTheLevelPaperAbove)
{
    Bytes levels(16);
    for (int i = 0; i < 16; ++i)
        levels[size_t(i)] = uint8_t(120 + i);     // 120..135
    Threshold at128(grayRows({levels}), 128);
    EXPECT_EQ(at128.dataModel()->dataModelType(), DMA::kBitonalModel);
    // 120..128 ink, 129..135 paper.
    EXPECT_EQ(nextRow(at128, 2), (Bytes{0xFF, 0x80}));
    Threshold at255(grayRows({levels}), 255);
    EXPECT_EQ(nextRow(at255, 2), (Bytes{0xFF, 0xFF}));
    Threshold at0(grayRows({{0, 1, 255}}), 0);
    EXPECT_EQ(nextRow(at0, 1), Bytes{0x80});

    // Single colours must follow the same rule as rows: 128 is ink, 129 paper.
    ImagePixel level128(DMA::kGray, 128), level129(DMA::kGray, 129);
    at128.convertColor(level128);
    at128.convertColor(level129);
    EXPECT_EQ(level128, ImagePixel(DMA::kBitonal, 1));
    EXPECT_EQ(level129, ImagePixel(DMA::kBitonal, 0));
    const auto* model = dynamic_cast<const BitonalModel*>(at128.dataModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->alpha(0), 255);
}

TEST(Threshold, TransparentLevelsArePaperAndMakePaperTransparent)
{
    RgbGrayModel grayModel;
    grayModel.setAlpha(100, 0);
    Threshold threshold(new MemoryRows(grayModel, 3, {{100, 99, 200}}), 128);
    // Level 100 would be ink by value but is transparent, so it becomes paper. The pixels read
    // paper, ink, paper: binary 010, or 0x40.
    EXPECT_EQ(nextRow(threshold, 1), Bytes{0x40});
    const auto* model = dynamic_cast<const BitonalModel*>(threshold.dataModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->alpha(0), 0);
}

TEST(Threshold, SetsBitsOnlyInsideTheInputsSpans)
{
    auto* input = grayRows({Bytes(8, 0)});
    input->spans = true;     // two spans, each (2, 3)
    Threshold threshold(input, 128);
    // Every pixel is black, yet bits appear just for pixels 2 to 4: binary 00111000 is 0x38.
    EXPECT_EQ(nextRow(threshold, 1), Bytes{0x38});
}

TEST(Threshold, AnInputWithoutGrayLeavesTheFilterUninitialised)
{
    Threshold threshold(sixteenBitRows(4, 1), 128);
    EXPECT_FALSE(threshold.isValid());
    EXPECT_EQ(threshold.rowsRemaining(), 0);
    const PixaExceptionPtr e = catchPixa([&] { threshold.dataModel(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), 0);
}

TEST(FilterLibrary, ReportsInterfaceVersionTwoZero)
{
    EXPECT_EQ(apiMajorVersion(), 2);
    EXPECT_EQ(apiMinorVersion(), 0);
}

}  // namespace
