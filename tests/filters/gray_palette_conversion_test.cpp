// Gray ramps, RGB onto a palette, gray conversion and model promotion.
#include "imaging/filters/library/gray_palette_conversion.h"
#include "imaging/filters/library/nearest_color_providers.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "tests/filters/colour_rows.h"
#include "tests/pipeline/fake_rows.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Pixa::DataModelAttributes;
using Pixa::RgbColor;
using namespace PixaTest;
using PixaFilters::ConvertGrayToPaletted;
using PixaFilters::ConvertRgbToPaletted;
using PixaFilters::ConvertToGray;
using PixaFilters::PromoteDataModel;

// Checks the filters that move rows between gray, palette and RGB models, and the one that chains
// such steps to reach a richer model. Most tests feed one row from memory, pull it through a
// filter and compare bytes with hand-computed values. The gray tests share a row holding the 256
// levels in order, so a byte's position in the output is the level it came from. Palettes are read
// back from the model a filter announces, since the indexes have meaning only against that model.
Bytes allLevels()
{
    Bytes row(256);
    std::iota(row.begin(), row.end(), uint8_t(0));
    return row;
}

Bytes mappedLevels(ConvertGrayToPaletted& filter)
{
    return nextRow(filter, 256);
}

// Returns an empty list when the filter announces something other than a palette, so callers check
// the size or compare the whole list before indexing.
std::vector<RgbColor> paletteOf(Pixa::RowProviderInterface& filter)
{
    const auto* model = dynamic_cast<const Pixa::RgbPaletteModel*>(filter.dataModel());
    std::vector<RgbColor> colors(size_t(model ? model->numEntries() : 0));
    if (model)
        model->getEntries(0, int(colors.size()), colors.data());
    return colors;
}

TEST(ConvertGrayToPaletted, TheRangeSpreadsEvenlyOverTheRamp)
{
    ConvertGrayToPaletted filter(new MemoryRows(Pixa::RgbGrayModel(), 256, {allLevels()}), 25, 255,
                                 RgbColor(0, 0, 0), RgbColor(255, 255, 255, 255), 8);
    EXPECT_TRUE(filter.isValid());
    const Bytes row = mappedLevels(filter);
    // The range has 255 - 25 + 1 = 231 levels, so a band is 28.875 wide. Band 1 starts at 53.875,
    // hence level 54, and band 4 at 140.5, hence 141. Levels below 25 fall into band 0, and 256
    // only closes the last band.
    const int bandStarts[] = {0, 54, 83, 112, 141, 170, 199, 228, 256};
    for (int band = 0; band < 8; ++band)
        for (int level = bandStarts[band]; level < bandStarts[band + 1]; ++level)
            ASSERT_EQ(row[size_t(level)], band) << "level " << level;
}

TEST(ConvertGrayToPaletted, TwoEntriesSplitAtTheMiddleAndTheLastEntryIsTakenExactly)
{
    ConvertGrayToPaletted filter(new MemoryRows(Pixa::RgbGrayModel(), 256, {allLevels()}), 0, 255,
                                 RgbColor(0, 0, 0), RgbColor(255, 255, 255, 7), 2);
    // The alpha of 7 shows that the last entry is copied from the given colour and not computed.
    EXPECT_EQ(paletteOf(filter), (std::vector<RgbColor>{RgbColor(0, 0, 0, 255), RgbColor(255, 255, 255, 7)}));
    const Bytes row = mappedLevels(filter);
    // 256 levels over two entries give 128 each, so level 127 is the last to take entry 0.
    EXPECT_EQ(std::count(row.begin(), row.begin() + 128, 0), 128);
    EXPECT_EQ(std::count(row.begin() + 128, row.end(), 1), 128);
    Pixa::ImagePixel pixel(DataModelAttributes::kGray, 200);
    filter.convertColor(pixel);
    EXPECT_EQ(pixel, Pixa::ImagePixel(DataModelAttributes::kPalette, 1));
}

TEST(ConvertGrayToPaletted, TheStepIsRoundedOnceBeforeTheProducts)
{
    ConvertGrayToPaletted filter(new MemoryRows(Pixa::RgbGrayModel(), 256, {allLevels()}), 0, 21,
                                 RgbColor(0, 0, 0), RgbColor(255, 0, 0, 255), 30);
    const Bytes row = mappedLevels(filter);
    // Thirty entries cover 22 levels. Exactly computed, level 11 reaches 11 * 30 / 22 = 15, but
    // the rounded step leaves it just short, at 14. Replacing the step by an exact quotient would
    // change this byte.
    EXPECT_EQ(row[11], 14);
    EXPECT_EQ(row[21], 28);
    // Level 22 lies above the range and takes the last entry; level 21 comes to 28.6 and stops at
    // 28.
    EXPECT_EQ(row[22], 29);
    // The ramp: trunc(first + i * (last - first + 1) / count), the last entry exact.
    const std::vector<RgbColor> palette = paletteOf(filter);
    ASSERT_EQ(palette.size(), 30u);
    // Entry 1 is 256 / 30 = 8.53, cut to 8, and entry 10 is 85.33, cut to 85. The formula would
    // give entry 29 only 247, which is why the last one is set exactly.
    EXPECT_EQ(palette[1], RgbColor(8, 0, 0, 255));
    EXPECT_EQ(palette[10], RgbColor(85, 0, 0, 255));
    EXPECT_EQ(palette[29], RgbColor(255, 0, 0, 255));
}

TEST(ConvertGrayToPaletted, CountsAndRangesOutsideTheLimitsStayInsideThePalette)
{
    struct Case {
        int low, high, count, entries;
    };
    // A count is kept to 1..256; a range upside down maps every level to an end.
    for (const Case& c : {Case{0, 255, 0, 1}, Case{0, 255, 300, 256}, Case{200, 100, 16, 16}}) {
        ConvertGrayToPaletted filter(new MemoryRows(Pixa::RgbGrayModel(), 256, {allLevels()}), uint8_t(c.low),
                                     uint8_t(c.high), RgbColor(0, 0, 0), RgbColor(255, 255, 255, 255), c.count);
        const Bytes row = mappedLevels(filter);
        // Callers index the palette with these bytes, so none may reach the entry count, whatever
        // count or range was asked for.
        for (int level = 0; level < 256; ++level)
            ASSERT_LT(row[size_t(level)], c.entries) << c.count << " level " << level;
        EXPECT_EQ(row[255], c.entries - 1);
    }
}

TEST(ConvertGrayToPaletted, TheKeyTakesTheLevelsBelowTheRange)
{
    ConvertGrayToPaletted filter(new MemoryRows(Pixa::RgbGrayModel(), 256, {allLevels()}), 25, 255,
                                 RgbColor(0, 0, 0), RgbColor(255, 255, 255, 255), 8);
    filter.setKeyIndex(0, 1);
    const Bytes row = mappedLevels(filter);
    for (int level = 0; level < 25; ++level)
        ASSERT_EQ(row[size_t(level)], 0);
    // Levels 25 to 53 would take entry 0, but that is now the key, so they move to the substitute
    // 1. Levels 54 to 82 belong to entry 1 anyway, and from 83 on the bands are as before.
    for (int level = 25; level < 83; ++level)
        ASSERT_EQ(row[size_t(level)], 1) << level;
    EXPECT_EQ(row[83], 2);
}

TEST(ConvertGrayToPaletted, BytesOutsideTheSpansHoldTheKey)
{
    auto* input = new MemoryRows(Pixa::RgbGrayModel(), 8, {Bytes{0, 10, 100, 200, 250, 30, 40, 50}});
    input->spans = true;  // pixels 2..4
    ConvertGrayToPaletted filter(input, 0, 255, RgbColor(0, 0, 0), RgbColor(255, 255, 255, 255), 4);
    // Key 9 lies outside the four-entry palette, so a 9 in the output can only be filler and not a
    // mapped level.
    filter.setKeyIndex(9, 1);
    Pixa::DataBuffer row(filter.bytesPerRow());
    filter.getNextRow(row);
    // Four entries are 64 levels wide: inside the spans 100 gives 1, while 200 and 250 both give
    // 3.
    EXPECT_EQ(Bytes(row.data(), row.data() + 8), (Bytes{9, 9, 1, 3, 3, 9, 9, 9}));
    // The filler has to reach the last byte of the row, whatever length the filter reports for it.
    EXPECT_EQ(row.data()[filter.bytesPerRow() - 1], 9);
    EXPECT_GE(input->resets, 1);
}

// Entries 0 black, 1 red, 2 white; red lies nearest to (200, 0, 0).
const RgbColor kThree[] = {RgbColor(0, 0, 0, 255), RgbColor(255, 0, 0, 255), RgbColor(255, 255, 255, 255)};

TEST(ConvertRgbToPaletted, ColoursTakeTheNearestEntry)
{
    // The provider is a local passed by address, so it is declared before the filter and outlives
    // it.
    PixaFilters::NearestNeighborColormap provider(kThree, 3);
    ConvertRgbToPaletted filter(
        new MemoryRows(Pixa::RgbModel(32), 3,
                       {rgbRow({RgbColor(200, 0, 0, 255), RgbColor(10, 10, 10, 0), RgbColor(240, 230, 250, 255)})}),
        kThree, 3, &provider);
    EXPECT_TRUE(filter.isValid());
    // Without a key, alpha plays no part: the second pixel has alpha 0 and is still matched by
    // colour, to black.
    EXPECT_EQ(nextRow(filter, 3), (Bytes{1, 0, 2}));
    EXPECT_EQ(paletteOf(filter), std::vector<RgbColor>(std::begin(kThree), std::end(kThree)));
}

TEST(ConvertRgbToPaletted, KeyModeMarksTransparentPixelsAndMovesTheKeyEntry)
{
    PixaFilters::NearestNeighborColormap provider(kThree, 3);
    auto* input = new MemoryRows(Pixa::RgbModel(32), 3,
                                 {rgbRow({RgbColor(250, 250, 250, 0), RgbColor(200, 0, 0, 255), RgbColor(5, 5, 5, 255)})});
    ConvertRgbToPaletted filter(input, kThree, 3, &provider);
    filter.setKeyIndex(1, 0);
    // Pixel 0 is nearly white but transparent, so it gets the key. Pixel 1 is nearest to red,
    // which is the key entry, and moves to 0. Pixel 2 is nearest to black and is 0 in its own
    // right.
    EXPECT_EQ(nextRow(filter, 3), (Bytes{1, 0, 0}));
    const std::vector<RgbColor> palette = paletteOf(filter);
    EXPECT_EQ(palette[1].alpha, 0);
    EXPECT_EQ(palette[0].alpha, 255);
    // Single colours are mapped without the key.
    Pixa::ImagePixel pixel(DataModelAttributes::kRgb, RgbColor(200, 0, 0, 255).word());
    filter.convertColor(pixel);
    EXPECT_EQ(pixel, Pixa::ImagePixel(DataModelAttributes::kPalette, 1));
}

TEST(ConvertRgbToPaletted, BytesOutsideTheSpansHoldTheKey)
{
    PixaFilters::InverseColormap provider(kThree, 3);
    std::vector<RgbColor> white(6, RgbColor(255, 255, 255, 255));
    auto* input = new MemoryRows(Pixa::RgbModel(32), 6, {rgbRow({white[0], white[1], white[2], white[3], white[4], white[5]})});
    input->spans = true;  // pixels 2..4
    ConvertRgbToPaletted filter(input, kThree, 3, &provider);
    filter.setKeyIndex(1, 0);
    // White maps to entry 2 inside the spans; the key fills the other three positions, although
    // their pixels are white too.
    EXPECT_EQ(nextRow(filter, 6), (Bytes{1, 1, 2, 2, 2, 1}));
}

TEST(ConvertToGray, RowsUseSinglePrecisionTablesAndPixelsTheDoubleFormula)
{
    ConvertToGray filter(new MemoryRows(Pixa::RgbModel(32), 3,
                                        {rgbRow({RgbColor(255, 255, 255), RgbColor(0, 22, 49), RgbColor(0, 0, 0)})}));
    EXPECT_EQ(filter.dataModel()->dataModelType(), DataModelAttributes::kGrayModel);
    // With weights 0.299, 0.587 and 0.114 the colour (0, 22, 49) comes to 12.914 + 5.586 = 18.5,
    // exactly a half. The single-precision row tables fall just under it and give 18, while the
    // double formula used for pixels rounds up to 19.
    EXPECT_EQ(nextRow(filter, 3), (Bytes{255, 18, 0}));
    Pixa::ImagePixel pixel(DataModelAttributes::kRgb, RgbColor(0, 22, 49).word());
    filter.convertColor(pixel);
    EXPECT_EQ(pixel, Pixa::ImagePixel(DataModelAttributes::kGray, 19));
    EXPECT_EQ(ConvertToGray::grayOf(RgbColor(255, 255, 255)), 255);
}

TEST(ConvertToGray, TheRowTablesDifferFromTheFormulaOnlyNearHalves)
{
    // Every colour once: 4096 rows of 4096.
    auto colours = std::make_unique<GeneratedRows>(Pixa::RgbModel(32), Pixa::Size(4096, 4096), [](int y, uint8_t* row) {
        for (int x = 0; x < 4096; ++x) {
            // Row and column together form a 24-bit number whose bytes are red, green and blue, so
            // the 4096 * 4096 pixels cover each colour once. The checking loop rebuilds the same
            // number to know which colour it is looking at.
            const uint32_t c = uint32_t(y) * 4096 + uint32_t(x);
            row[4 * x] = uint8_t(c >> 16);
            row[4 * x + 1] = uint8_t(c >> 8);
            row[4 * x + 2] = uint8_t(c);
        }
    });
    ConvertToGray filter(colours.release());
    Pixa::DataBuffer row(filter.bytesPerRow());
    int lower = 0;
    int higher = 0;
    for (int y = 0; y < 4096; ++y) {
        filter.getNextRow(row);
        for (int x = 0; x < 4096; ++x) {
            const uint32_t c = uint32_t(y) * 4096 + uint32_t(x);
            const int exact = ConvertToGray::grayOf(RgbColor(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
            lower += row.data()[x] < exact;
            higher += row.data()[x] > exact;
            ASSERT_LE(std::abs(row.data()[x] - exact), 1);
        }
    }
    // These counts pin the rounding of the tables: 6810 of 16777216 colours differ from the
    // formula, each by one level. A change in precision or in the order of the sums can show up
    // here while the limit of one level still holds.
    EXPECT_EQ(lower, 5799);
    EXPECT_EQ(higher, 1011);
}

TEST(ConvertToGray, PaletteRowsMapThroughTheirEntries)
{
    const RgbColor colors[] = {RgbColor(0, 22, 49, 255), RgbColor(255, 0, 0, 255), RgbColor(10, 200, 30, 255)};
    ConvertToGray filter(new MemoryRows(Pixa::RgbPaletteModel(3, colors), 3, {Bytes{0, 1, 2}}));
    // Palette entries go through the double formula: the first gives 19 here, where an RGB row
    // gives 18. Red gives 76.245, so 76, and the third entry 123.81, so 124.
    EXPECT_EQ(nextRow(filter, 3), (Bytes{19, 76, 124}));
    Pixa::ImagePixel pixel(DataModelAttributes::kPalette, 2);
    filter.convertColor(pixel);
    EXPECT_EQ(pixel, Pixa::ImagePixel(DataModelAttributes::kGray, 124));
}

TEST(ConvertToGray, OtherModelsGoThroughRgb)
{
    Pixa::BitonalModel bitonal;
    for (bool secondForm : {false, true}) {
        // 0xA0 is 1010 in its high four bits, so the pixels alternate between ink, which becomes
        // 0, and paper, which becomes 255. Both constructors must agree on this.
        auto* bits = new MemoryRows(bitonal, 4, {Bytes{0xA0}});  // ink, paper, ink, paper
        std::unique_ptr<ConvertToGray> filter(secondForm ? new ConvertToGray(bits, 1, 2, 3) : new ConvertToGray(bits));
        EXPECT_EQ(nextRow(*filter, 4), (Bytes{0, 255, 0, 255}));
    }
    ConvertToGray gray(new MemoryRows(Pixa::RgbGrayModel(), 3, {Bytes{7, 128, 250}}), 0, 0, 0);
    // Gray input has equal channels after the detour, so its levels come back unchanged.
    EXPECT_EQ(nextRow(gray, 3), (Bytes{7, 128, 250}));
}

struct Promotion {
    int source;
    int target;
    bool allowed;
};

TEST(PromoteDataModel, OnlyRicherModelsAreAllowed)
{
    // The allowed pairs are those where the source number is higher than the target. Equal
    // numbers, a higher target and a source of 0 are refused.
    const Promotion cases[] = {
        {2, 1, true},  {3, 1, true},  {3, 2, true},  {4, 1, true},  {4, 2, true},  {4, 3, true},
        {1, 3, false}, {1, 2, false}, {2, 3, false}, {3, 4, false}, {1, 1, false}, {3, 3, false},
        {0, 1, false},
    };
    for (const Promotion& c : cases)
        EXPECT_EQ(PromoteDataModel::isPromotion(c.source, c.target), c.allowed) << c.source << " to " << c.target;
}

TEST(PromoteDataModel, GrayBecomesAPaletteAndRgbDoesNotBecomeGray)
{
    const RgbColor ramp[] = {RgbColor(0, 0, 0, 255), RgbColor(255, 255, 255, 255)};
    const Pixa::RgbPaletteModel palette(2, ramp);
    PromoteDataModel up(new MemoryRows(Pixa::RgbGrayModel(), 2, {Bytes{0, 255}}), &palette);
    EXPECT_TRUE(up.isValid());
    EXPECT_EQ(up.rowsRemaining(), 1);
    // The chain makes a palette of its own: the filter announces that one, so that the
    // indexes it delivers name the colours they stand for.
    const std::vector<RgbColor> entries = paletteOf(up);
    const Bytes row = nextRow(up, 2);
    ASSERT_LT(row[1], entries.size());
    EXPECT_EQ(entries[row[0]], RgbColor(0, 0, 0, 255));
    EXPECT_EQ(entries[row[1]], RgbColor(255, 255, 255, 255));

    // Set by the input's destructor, so it tells whether the filter deleted the input it was
    // given.
    bool deleted = false;
    const Pixa::RgbGrayModel gray;
    {
        // The inner block ends the filter's life before the flag is read. A refused promotion
        // still takes ownership of its input, announces no gray model and offers no rows.
        PromoteDataModel down(new MemoryRows(Pixa::RgbModel(32), 2, {rgbRow({RgbColor(), RgbColor()})}, &deleted), &gray);
        EXPECT_FALSE(down.isValid());
        EXPECT_EQ(down.rowsRemaining(), 0);
        EXPECT_NE(down.dataModel()->dataModelType(), DataModelAttributes::kGrayModel);
    }
    EXPECT_TRUE(deleted);

    const Pixa::RgbModel rgb(32);
    PromoteDataModel bits(new MemoryRows(Pixa::BitonalModel(), 2, {Bytes{0x80}}), &rgb);
    EXPECT_TRUE(bits.isValid());
    // 0x80 is ink followed by paper, so the two pixels become opaque black and opaque white, at
    // four bytes each.
    EXPECT_EQ(nextRow(bits, 8), rgbRow({RgbColor(0, 0, 0, 255), RgbColor(255, 255, 255, 255)}));
}

}  // namespace
