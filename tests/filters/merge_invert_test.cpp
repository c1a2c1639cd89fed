/*
 * Runs the merge, inversion, palette and bitonal expansion filters on tiny in-memory images and
 * compares the bytes they deliver with values worked out by hand. Merge tests build the output
 * first, add layers to it with an offset and an optional key colour, and only then pull rows. The
 * other filters take their input at construction. Each test pulls rows in order, and a pulled row
 * is used up, so checks of the remaining rows depend on where they stand.
 */
#include "imaging/filters/internal/merge_filter.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "tests/filters/tone_rows.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Pixa;
using namespace InternalFilters;
using namespace PixaTest;

namespace {

using DMA = DataModelAttributes;

const RgbGrayModel kGray;

// A gray input of the given size whose pixel (x, y) is 10 (y + 1) + x.
MemoryRows* numbered(int width, int height)
{
    // A 4 by 2 image holds 10, 11, 12, 13 and then 20, 21, 22, 23. Tens give the row and units the
    // column, so an output byte tells which source pixel landed there, as long as the width stays
    // within 10.
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.push_back(uint8_t(10 * (y + 1) + x));
        rows.push_back(row);
    }
    return grayRows(rows);
}

std::vector<Bytes> merged(MergeFilter& merge)
{
    // One gray pixel is one byte, so the width also serves as the byte count to keep. The merge is
    // at its end afterwards.
    return cropped(pullAll(merge), size_t(merge.size().width));
}

TEST(MergeFilter, WithoutLayersDeliversTheBackgroundAndIsInvalid)
{
    MergeFilter merge(Size(3, 2), &kGray, ImagePixel(DMA::kGray, 7));
    // Having no layer makes the merge invalid, yet it still delivers its two background rows.
    EXPECT_FALSE(merge.isValid());
    EXPECT_EQ(merge.rowsRemaining(), 2);
    EXPECT_EQ(merged(merge), (std::vector<Bytes>{{7, 7, 7}, {7, 7, 7}}));
}

TEST(MergeFilter, PlacesLayersCutAtTheEdges)
{
    MergeFilter merge(Size(5, 3), &kGray, ImagePixel(DMA::kGray, 0));
    auto* left = numbered(4, 2);
    // At x = -3 only the last column of the four-pixel layer stays inside, which gives 13 and 23
    // at the left edge.
    ASSERT_TRUE(merge.addInput(left, -3, 0));
    auto* above = numbered(2, 3);
    ASSERT_TRUE(merge.addInput(above, 3, -2));
    // The layer's rows 0 and 1 lie above the output and are consumed inside addInput, so the first
    // output row meets layer row 2, with 30 and 31.
    EXPECT_EQ(above->pulls, 2);
    // Nine pixels starting at x = 2 exceed the width of 5, so just 10, 11 and 12 remain.
    ASSERT_TRUE(merge.addInput(numbered(9, 1), 2, 2));
    EXPECT_TRUE(merge.isValid());
    EXPECT_EQ(merged(merge), (std::vector<Bytes>{{13, 0, 0, 30, 31}, {23, 0, 0, 0, 0}, {0, 0, 10, 11, 12}}));
}

TEST(MergeFilter, KeyedLayersLetLowerOnesShowThrough)
{
    MergeFilter merge(Size(4, 1), &kGray, ImagePixel(DMA::kGray, 1));
    ASSERT_TRUE(merge.addInput(grayRows({{50, 50, 50, 50}}), 0, 0));
    // The layer covers x = 1 to 3. Its two pixels equal to the key 9 leave the 50 below in place,
    // and only 99 at x = 2 replaces it.
    ASSERT_TRUE(merge.addInput(grayRows({{9, 99, 9}}), 1, 0, ImagePixel(DMA::kGray, 9)));
    EXPECT_EQ(merged(merge), (std::vector<Bytes>{{50, 50, 99, 50}}));
}

TEST(MergeFilter, RefusesLayersOutsideOrWithoutConversionAndLeavesThemToTheCaller)
{
    MergeFilter merge(Size(4, 4), &kGray, ImagePixel(DMA::kGray, 0));
    // A refused layer still belongs to the caller, hence the unique_ptr. Accepted layers are
    // passed as plain pointers and not deleted here.
    std::unique_ptr<MemoryRows> input(numbered(2, 2));
    EXPECT_FALSE(merge.addInput(input.get(), 4, 0));
    EXPECT_FALSE(merge.addInput(input.get(), 0, 4));
    EXPECT_FALSE(merge.addInput(input.get(), -3, 0));
    EXPECT_FALSE(merge.addInput(input.get(), 0, -3));
    std::unique_ptr<MemoryRows> sixteen(sixteenBitRows(2, 2));
    EXPECT_FALSE(merge.addInput(sixteen.get(), 0, 0));
    EXPECT_FALSE(merge.addInput(nullptr, 0, 0));
    EXPECT_EQ(merge.numInputs(), 0);
    // Refusal happens before any row is pulled, so the caller could still use the input from its
    // first row.
    EXPECT_EQ(input->pulls, 0);
    // Converted into the output's model: RGB to gray.
    EXPECT_TRUE(merge.addInput(rgbRows({{RgbColor(200, 200, 200, 255)}}), 0, 0));
    EXPECT_EQ(nextRow(merge, 1), Bytes{200});
}

TEST(Invert, ComplementsColoursBitsOrThePalette)
{
    Invert rgb(rgbRows({{RgbColor(0, 100, 255, 9)}}));
    // Each colour channel becomes 255 minus itself, so 100 gives 155, while alpha 9 is kept.
    EXPECT_EQ(colorsOf(nextRow(rgb, 4), 1)[0], RgbColor(255, 155, 0, 9));
    Invert gray(grayRows({{0, 200}}));
    EXPECT_EQ(nextRow(gray, 2), (Bytes{255, 55}));
    Invert bitonal(bitonalRows(8, {{0xA5}}));
    EXPECT_EQ(nextRow(bitonal, 1), Bytes{0x5A});

    Invert palette(paletteRows({RgbColor(0, 0, 0, 255), RgbColor(10, 20, 30, 7)}, {{1, 0}}));
    // Indexes pass unchanged for palette input; the inversion is in the model's entries, where 10
    // becomes 245.
    EXPECT_EQ(nextRow(palette, 2), (Bytes{1, 0}));
    const auto* model = dynamic_cast<const RgbPaletteModel*>(palette.dataModel());
    ASSERT_NE(model, nullptr);
    RgbColor entries[2];
    model->getEntries(0, 2, entries);
    EXPECT_EQ(entries[0], RgbColor(255, 255, 255, 255));
    EXPECT_EQ(entries[1], RgbColor(245, 235, 225, 7));

    // convertColor must treat a single colour as the rows are treated: 200 becomes 55, and ink 1
    // becomes 0.
    ImagePixel level(DMA::kGray, 200), ink(DMA::kBitonal, 1), colour(DMA::kRgb, RgbColor(1, 2, 3, 4).word());
    gray.convertColor(level);
    bitonal.convertColor(ink);
    rgb.convertColor(colour);
    EXPECT_EQ(level.value, 55u);
    EXPECT_EQ(ink.value, 0u);
    EXPECT_EQ(colour.value, RgbColor(254, 253, 252, 4).word());
    EXPECT_EQ(gray.rowsRemaining(), 0);
}

TEST(SetPalette, PassesRowsUnderTheNewModelWhenTheyFit)
{
    const RgbColor colours[] = {RgbColor(1, 1, 1, 255), RgbColor(2, 2, 2, 255)};
    const RgbPaletteModel palette(2, colours);
    // The gray bytes 1 and 0 are not converted, only read as palette indexes from now on.
    SetPalette set(grayRows({{1, 0}}), palette);
    ASSERT_TRUE(set.isValid());
    EXPECT_EQ(*set.dataModel(), palette);
    EXPECT_EQ(set.rowsRemaining(), 1);
    EXPECT_EQ(nextRow(set, 2), (Bytes{1, 0}));
    EXPECT_EQ(set.rowsRemaining(), 0);

    // Wider pixels than the new model's would overrun its rows.
    SetPalette unfit(rgbRows({{RgbColor(1, 2, 3, 4)}}), palette);
    EXPECT_FALSE(unfit.isValid());
    EXPECT_EQ(unfit.rowsRemaining(), 0);
}

TEST(BitonalToRgb, ExpandsBitsToTheirColours)
{
    const RgbColor black(0, 0, 0, 255), white(255, 255, 255, 255);
    // 0x80 sets the leftmost pixel alone. A set bit takes the second colour and a clear bit the
    // first, so one white pixel is followed by seven black ones, at four bytes each.
    BitonalToRgb expand(bitonalRows(8, {{0x80}}), black, white);
    EXPECT_EQ(expand.dataModel()->dataModelType(), DMA::kRgbModel);
    std::vector<RgbColor> expected(8, black);
    expected[0] = white;
    EXPECT_EQ(colorsOf(nextRow(expand, 32), 8), expected);
    EXPECT_EQ(expand.rowsRemaining(), 0);

    ImagePixel bit(DMA::kBitonal, 1);
    expand.convertColor(bit);
    // The pixel's type changes along with its value, from bitonal to RGB.
    EXPECT_EQ(bit, ImagePixel(DMA::kRgb, white.word()));

    // Gray rows are made bitonal first: dark levels are ink.
    BitonalToRgb fromGray(grayRows({{0, 255}}), RgbColor(1, 1, 1, 1), RgbColor(2, 2, 2, 2));
    EXPECT_EQ(colorsOf(nextRow(fromGray, 8), 2), (std::vector<RgbColor>{RgbColor(2, 2, 2, 2), RgbColor(1, 1, 1, 1)}));
    BitonalToRgb refused(sixteenBitRows(2, 1), black, white);
    EXPECT_FALSE(refused.isValid());
}

}  // namespace
