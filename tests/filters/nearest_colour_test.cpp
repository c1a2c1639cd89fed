// Nearest-colour providers and the look-up-table filters.
#include "imaging/filters/library/look_up_tables.h"
#include "imaging/filters/library/nearest_color_providers.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "tests/filters/colour_rows.h"
#include "tests/pipeline/fake_rows.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using Pixa::RgbColor;
using PixaFilters::InverseColormap;
using PixaFilters::NearestNeighborColormap;
using namespace PixaTest;

// Colours on cell corners stand at equal distances from several cell centres, so their
// palettes are full of ties; duplicates tie everywhere.
std::vector<RgbColor> cornerColors()
{
    // Gives 4 x 2 x 4 = 32 colours whose channels are multiples of 8. Cell centres lie at 8k + 4,
    // so a channel value of 64 is as far from 60 as from 68.
    std::vector<RgbColor> colors;
    for (int r = 0; r < 256; r += 64)
        for (int g = 0; g < 256; g += 128)
            for (int b = 0; b < 256; b += 64)
                colors.emplace_back(uint8_t(r), uint8_t(g), uint8_t(b), 255);
    return colors;
}

std::vector<RgbColor> withDuplicates()
{
    std::vector<RgbColor> colors = randomColors(20, 5);
    // Both colours are copied before the insertion, which shifts the entries behind it: the old
    // entry 10 moves to 11. The result has 22 entries.
    const RgbColor twin = colors[10];
    const RgbColor first = colors[0];
    colors.insert(colors.begin() + 3, twin);  // entries 3 and 11 are equal
    colors.push_back(first);                  // and so are entries 0 and 21
    return colors;
}

struct PaletteCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and made of
    // characters GoogleTest accepts there.
    const char* name;
    std::vector<RgbColor> palette;
};

class InverseColormapTest : public testing::TestWithParam<PaletteCase> {};

// A cell number holds five bits each of red, green and blue, red on top. Cell 1057 is 1024 + 32 +
// 1, so its centre is (12, 12, 12), and the second colour tried in it is (8, 15, 8). The answer
// for both must match a brute search from the centre, even where another entry is nearer to the
// second colour itself.
TEST_P(InverseColormapTest, EveryCellHoldsTheEntryNearestToItsCentre)
{
    const std::vector<RgbColor>& palette = GetParam().palette;
    const InverseColormap map(palette.data(), int(palette.size()));
    ASSERT_EQ(map.getNumColors(), int(palette.size()));
    // Bad cells are counted, at most once each, and reported as a single number instead of one
    // failure per cell.
    int wrong = 0;
    for (int cell = 0; cell < InverseColormap::kCells; ++cell) {
        const RgbColor centre(uint8_t((cell >> 10) * 8 + 4), uint8_t((cell >> 5 & 31) * 8 + 4),
                              uint8_t((cell & 31) * 8 + 4));
        // Any colour of the cell gets the answer for its centre.
        const RgbColor corner(uint8_t((cell >> 10) * 8), uint8_t((cell >> 5 & 31) * 8 + 7), uint8_t((cell & 31) * 8));
        const int expected = bruteNearest(palette, centre);
        wrong += map.nearestIndex(centre) != expected || map.nearestIndex(corner) != expected;
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Palettes, InverseColormapTest,
                         testing::Values(PaletteCase{"random2", randomColors(2, 1)},
                                         PaletteCase{"random16", randomColors(16, 2)},
                                         PaletteCase{"random256", randomColors(256, 3)},
                                         PaletteCase{"random256b", randomColors(256, 4)},
                                         PaletteCase{"corners", cornerColors()},
                                         PaletteCase{"duplicates", withDuplicates()},
                                         PaletteCase{"single", {RgbColor(10, 200, 30, 255)}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NearestColourProviders, SearchFindsTheExactNearestEntryAndTheLowestOnTies)
{
    const std::vector<RgbColor> palette = withDuplicates();
    const NearestNeighborColormap map(palette.data(), int(palette.size()));
    // Unlike the table, the search is judged on each colour itself and not on a cell centre.
    for (const RgbColor& color : randomColors(5000, 9))
        ASSERT_EQ(map.nearestIndex(color), bruteNearest(palette, color));
    // Entries 3 and 11 are equal, so both are at distance 0 and the lower index has to win. The
    // same holds for 0 and 21 on the next line.
    EXPECT_EQ(map.nearestIndex(palette[11]), 3);
    EXPECT_EQ(map.nearestIndex(palette[0]), 0);
}

TEST(NearestColourProviders, IndexNearestToNeverAnswersTheEntryItself)
{
    const std::vector<RgbColor> palette = withDuplicates();
    const NearestNeighborColormap search(palette.data(), int(palette.size()));
    const InverseColormap table(palette.data(), int(palette.size()));
    // Both providers are called through their common interface, so the table and the search are
    // held to the same rules.
    for (const PixaFilters::NearestColorProviderInterface* map :
         std::initializer_list<const PixaFilters::NearestColorProviderInterface*>{&search, &table}) {
        // A copy answers for its twin, both ways.
        EXPECT_EQ(map->indexNearestTo(3), 11);
        EXPECT_EQ(map->indexNearestTo(11), 3);
        // Entry 0 was appended again as the last one, which makes index 21 its nearest other entry
        // at distance 0.
        EXPECT_EQ(map->indexNearestTo(0), int(palette.size()) - 1);
        for (int i = 0; i < int(palette.size()); ++i) {
            const int other = map->indexNearestTo(uint8_t(i));
            ASSERT_NE(other, i);
            // Compares distances and not indexes, so any of several equally near entries is
            // accepted, provided that it is not the entry asked about.
            for (int j = 0; j < int(palette.size()); ++j) {
                if (j != i) {
                    ASSERT_LE(squaredDistance(palette[size_t(other)], palette[size_t(i)]),
                              squaredDistance(palette[size_t(j)], palette[size_t(i)]));
                }
            }
        }
    }
    // Two equal entries leave just one permitted answer for each: the other index.
    const RgbColor two[] = {RgbColor(0, 0, 0), RgbColor(0, 0, 0)};
    EXPECT_EQ(NearestNeighborColormap(two, 2).indexNearestTo(0), 1);
    EXPECT_EQ(InverseColormap(two, 2).indexNearestTo(1), 0);
    // A palette of one entry has no other: the answer stays inside it.
    EXPECT_EQ(NearestNeighborColormap(two, 1).indexNearestTo(0), 0);
}

TEST(NearestColourProviders, CountsBeyondThePaletteAreKeptToIt)
{
    const std::vector<RgbColor> many = randomColors(300, 11);
    // Entries from 256 on are ignored, which keeps every index within a byte.
    const InverseColormap table(many.data(), 300);
    EXPECT_EQ(table.getNumColors(), 256);
    const NearestNeighborColormap search(many.data(), 300);
    // The brute search sees the first 256 colours only. If the provider also considered the
    // remaining 44, a colour nearest to one of those would get a different index.
    const std::vector<RgbColor> first(many.begin(), many.begin() + 256);
    for (const RgbColor& color : randomColors(200, 12))
        ASSERT_EQ(search.nearestIndex(color), bruteNearest(first, color));
    // With no palette at all the table still answers, with index 0.
    const InverseColormap none(nullptr, 0);
    EXPECT_EQ(none.nearestIndex(RgbColor(1, 2, 3)), 0);
}

Bytes levelsRow()
{
    // Byte i holds i, so a mapped row shows the whole look-up table in order.
    Bytes row(256);
    std::iota(row.begin(), row.end(), uint8_t(0));
    return row;
}

TEST(LookUpTables, Lut8MapsEveryByteAndCanAnnounceAPalette)
{
    unsigned char table[256];
    // Reversing the levels makes every entry differ from its index, since i = 255 - i has no whole
    // solution. An unmapped byte would thus be noticed.
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(255 - i);
    {
        PixaFilters::LUT8 lut(new MemoryRows(Pixa::RgbGrayModel(), 256, {levelsRow()}), table, 256);
        EXPECT_TRUE(lut.isValid());
        EXPECT_EQ(lut.dataModel()->dataModelType(), Pixa::DataModelAttributes::kGrayModel);
        const Bytes row = nextRow(lut, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(row[size_t(i)], 255 - i);
        EXPECT_EQ(lut.rowsRemaining(), 0);
        Pixa::ImagePixel pixel(Pixa::DataModelAttributes::kGray, 10);
        // A single colour goes through the same table as the rows: 10 becomes 255 - 10 = 245.
        lut.convertColor(pixel);
        EXPECT_EQ(pixel.value, 245u);
    }
    const RgbColor colors[] = {RgbColor(1, 2, 3, 255), RgbColor(4, 5, 6, 255)};
    // Given a model, the filter announces it in place of the input's gray one. The bytes are still
    // only mapped through the table: 0 becomes 255, although the palette has just two entries.
    PixaFilters::LUT8 indexed(new MemoryRows(Pixa::RgbGrayModel(), 4, {Bytes{0, 1, 2, 3}}),
                              Pixa::RgbPaletteModel(2, colors), table, 256);
    EXPECT_TRUE(indexed.isValid());
    EXPECT_EQ(indexed.dataModel()->dataModelType(), Pixa::DataModelAttributes::kPaletteModel);
    EXPECT_EQ(nextRow(indexed, 4), (Bytes{255, 254, 253, 252}));
}

TEST(LookUpTables, ShortTablesLeaveTheOtherBytesAsTheyAre)
{
    const unsigned char table[2] = {9, 8};
    // The count of 2 covers bytes 0 and 1, which become 9 and 8, while 2 and 200 lie beyond the
    // table and pass through.
    PixaFilters::LUT8 lut(new MemoryRows(Pixa::RgbGrayModel(), 4, {Bytes{0, 1, 2, 200}}), table, 2);
    EXPECT_EQ(nextRow(lut, 4), (Bytes{9, 8, 2, 200}));
}

TEST(LookUpTables, UnsuitableInputsReportInvalid)
{
    unsigned char table[256] = {};
    // LUT8 wants one byte per pixel and LUT32 four, so each is given the other's kind of row here.
    PixaFilters::LUT8 wide(new MemoryRows(Pixa::RgbModel(32), 2, {rgbRow({RgbColor(1, 2, 3, 4), RgbColor()})}),
                           table, 256);
    EXPECT_FALSE(wide.isValid());
    PixaFilters::LUT32 narrow(new MemoryRows(Pixa::RgbGrayModel(), 2, {Bytes{1, 2}}), table, table, table, 256);
    EXPECT_FALSE(narrow.isValid());
    PixaFilters::LUT8 none(nullptr, table, 256);
    EXPECT_FALSE(none.isValid());
    // Without an input there are no rows to deliver, so a loop over the remaining rows ends at
    // once.
    EXPECT_EQ(none.rowsRemaining(), 0);
}

TEST(LookUpTables, Lut32MapsEachChannelAndKeepsAlphaWithThreeTables)
{
    // Each channel has a different mapping, so exchanged channels would show in the result. The
    // alpha table is all zero, which tells whether it was applied.
    unsigned char red[256], green[256], blue[256], alpha[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = uint8_t(i / 2);
        green[i] = uint8_t(255 - i);
        blue[i] = uint8_t(i ^ 0x0F);
        alpha[i] = 0;
    }
    const Bytes input = rgbRow({RgbColor(200, 10, 0x30, 77), RgbColor(0, 255, 0xFF, 255)});
    PixaFilters::LUT32 three(new MemoryRows(Pixa::RgbModel(32), 2, {input}), red, green, blue, 256);
    EXPECT_TRUE(three.isValid());
    // In the first pixel 200 / 2 = 100, 255 - 10 = 245 and 0x30 ^ 0x0F = 0x3F. No alpha table was
    // given, so 77 and 255 stay.
    EXPECT_EQ(nextRow(three, 8), rgbRow({RgbColor(100, 245, 0x3F, 77), RgbColor(0, 0, 0xF0, 255)}));
    Pixa::ImagePixel pixel(Pixa::DataModelAttributes::kRgb, RgbColor(200, 10, 0x30, 77).word());
    three.convertColor(pixel);
    EXPECT_EQ(pixel.value, RgbColor(100, 245, 0x3F, 77).word());

    PixaFilters::LUT32 four(new MemoryRows(Pixa::RgbModel(32), 2, {input}), red, green, blue, alpha, 256);
    // The fourth table turns both alphas to 0 and leaves the colour results as they were with
    // three.
    EXPECT_EQ(nextRow(four, 8), rgbRow({RgbColor(100, 245, 0x3F, 0), RgbColor(0, 0, 0xF0, 0)}));
}

}  // namespace
