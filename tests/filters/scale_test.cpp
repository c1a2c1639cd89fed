/*
 * Checks nearest-pixel scaling, first through the column table alone and then through the whole
 * filter. In the filter tests a generated source is handed to the filter, which owns it from then
 * on; the target rows are pulled and compared with expected values. The test's own pointer to the
 * source stays usable while the filter is in scope, and the lists of read and skipped rows are
 * checked through it. Strong bitonal reductions are the exception to plain picking, as there one
 * target row combines several source rows.
 */
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/filters/transform/row_pixel.h"
#include "imaging/filters/transform/scale.h"
#include "tests/filters/row_sources.h"

#include <gtest/gtest.h>

#include <set>

using namespace Pixa;
using namespace PixaTest;

namespace {

using PixelType = DataModelAttributes::PixelType;

// What the table holds depends on the mode. In run mode it has one entry per source pixel, the
// number of output pixels it fills; otherwise it has one entry per output pixel, the source column
// to pick.
std::vector<int> tableOf(int sourceWidth, int targetWidth, PixelType type = DataModelAttributes::kEightBit)
{
    const auto picker = makeRowPixel(type);
    picker->setup(sourceWidth, targetWidth);
    return std::vector<int>(picker->table(), picker->table() + picker->tableSize());
}

// A gray input whose row y holds the pixels 10 y + x.
GeneratedRows* numbered(Size size, bool composer = false)
{
    // The width is captured by value because the function object is called long after this
    // function has returned.
    const RowMaker make = [width = size.width](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x)
            row[x] = uint8_t(10 * y + x);
    };
    if (composer)
        return new ComposedRows(RgbGrayModel(), size, make);
    return new GeneratedRows(RgbGrayModel(), size, make);
}

TEST(RowPixel, RunsOfAnEnlargementByTwoAndAHalf)
{
    // With 2.5 output pixels per source pixel, the rounded-down right edges lie at 2, 5, 7, 10 and
    // so on, and their differences are the runs 2, 3, 2, 3.
    const auto picker = makeRowPixel(DataModelAttributes::kEightBit);
    picker->setup(10, 25);
    EXPECT_TRUE(picker->runMode());
    EXPECT_EQ(tableOf(10, 25), (std::vector<int>{2, 3, 2, 3, 2, 3, 2, 3, 2, 3}));
}

TEST(RowPixel, PicksOfAReduction)
{
    // Output column n picks source column n x 2.5 rounded down: 0, 2.5, 5 and 7.5 become 0, 2, 5
    // and 7.
    EXPECT_EQ(tableOf(10, 4), (std::vector<int>{0, 2, 5, 7}));
}

TEST(RowPixel, OneBitRowsEnlargedByLessThanTwoAreWrittenAsRuns)
{
    const auto picker = makeRowPixel(DataModelAttributes::kOneBit);
    picker->setup(10, 15);
    EXPECT_TRUE(picker->runMode());
    EXPECT_EQ(tableOf(10, 15, DataModelAttributes::kOneBit), (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(tableOf(10, 15).size(), 15u);  // wider pixels pick
}

// t / s rounds so that s x (t / s) falls just below t for these widths: the runs must
// still cover every output pixel.
TEST(RowPixel, RunsCoverTheWholeOutputRow)
{
    for (const auto& [s, t] : {std::pair{7, 61}, {11, 30}, {49, 100}, {3, 10}}) {
        const std::vector<int> runs = tableOf(s, t);
        int total = 0;
        for (int run : runs)
            total += run;
        EXPECT_EQ(total, t) << s << " -> " << t;
    }
}

TEST(RowPixel, MakesAPickerForEachBasicPixelType)
{
    for (PixelType type : {DataModelAttributes::kOneBit, DataModelAttributes::kEightBit,
                           DataModelAttributes::kSixteenBit, DataModelAttributes::kThirtyTwoBit,
                           DataModelAttributes::kSixtyFourBit})
        EXPECT_TRUE(makeRowPixel(type)) << type;
    EXPECT_FALSE(makeRowPixel(DataModelAttributes::kRgb));
}

// Each width picks and runs whole pixels: a row of 0x01.., 0x02.., ... scaled 3 -> 7
// (runs 2, 2, 3) and 7 -> 3 (picks 0, 2, 4).
TEST(Scale, PicksWholePixelsOfEveryWidth)
{
    for (PixelType type : {DataModelAttributes::kEightBit, DataModelAttributes::kSixteenBit,
                           DataModelAttributes::kThirtyTwoBit, DataModelAttributes::kSixtyFourBit}) {
        // A value is repeated in each byte of its pixel, so byte order does not matter, while a
        // pick that cut through a pixel would show up as mixed bytes.
        const int bytes = DataModelAttributes::bitsPerPixel(type) / 8;
        const auto pixelRow = [bytes](std::vector<int> values) {
            Bytes row;
            for (int v : values)
                row.insert(row.end(), size_t(bytes), uint8_t(v));
            return row;
        };
        for (const auto& [from, to] : {std::pair{std::vector<int>{1, 2, 3}, std::vector<int>{1, 1, 2, 2, 3, 3, 3}},
                                       {{1, 2, 3, 4, 5, 6, 7}, {1, 3, 5}}}) {
            auto* input = new GeneratedRows(DataModel(type, DataModelAttributes::bitsPerPixel(type)),
                                            Size(int(from.size()), 1), rowsOf({pixelRow(from)}));
            Scale scale(input, Size(int(to.size()), 1));
            EXPECT_EQ(cropped(pullAll(scale), to.size() * bytes)[0], pixelRow(to)) << "type " << type;
        }
    }
}

// The enlarged row is 25 bits long, 11111000 00110001 10001100 0, so the fourth byte compared
// holds one output pixel followed by zero padding.
TEST(Scale, PicksBitsAndRunsOfBits)
{
    // 1011 0100 11: columns 0, 2, 5, 7 hold 1 1 1 0.
    Scale reduced(new GeneratedRows(BitonalModel(), Size(10, 1), rowsOf({{0xB4, 0xC0}})), Size(4, 1));
    EXPECT_EQ(cropped(pullAll(reduced), 1)[0], Bytes{0xE0});
    // 1100 1010 10.
    Scale enlarged(new GeneratedRows(BitonalModel(), Size(10, 1), rowsOf({{0xCA, 0x80}})), Size(25, 1));
    // Runs 2 3 2 3 2 3 2 3 2 3 of 1 1 0 0 1 0 1 0 1 0.
    EXPECT_EQ(cropped(pullAll(enlarged), 4)[0], (Bytes{0xF8, 0x31, 0x8C, 0x00}));
}

TEST(Scale, RepeatsRowsOfAnEnlargementWithoutRereadingThem)
{
    auto* input = numbered(Size(3, 4));
    Scale scale(input, Size(3, 10));
    std::vector<int> sources;
    for (const Bytes& row : pullAll(scale))
        sources.push_back(row[0] / 10);
    // Target row n shows source row n x 0.4 rounded down, so rows 5, 6 and 7 (2.0, 2.4, 2.8) all
    // show row 2. Column 0 of row y holds 10 y, hence the division by 10 above.
    EXPECT_EQ(sources, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3}));
    EXPECT_EQ(input->read.size(), 4u);
}

TEST(Scale, SkipsTheRowsItDoesNotShowWhenTheSourceIsAComposer)
{
    // The downcast holds because numbered makes a ComposedRows when its second argument is true.
    auto* input = static_cast<ComposedRows*>(numbered(Size(4, 20), true));
    Scale scale(input, Size(2, 5));
    const std::vector<Bytes> rows = cropped(pullAll(scale), 2);
    EXPECT_EQ(rows, (std::vector<Bytes>{{0, 2}, {40, 42}, {80, 82}, {120, 122}, {160, 162}}));
    EXPECT_EQ(input->read, (std::vector<int>{0, 4, 8, 12, 16}));
    EXPECT_EQ(input->skipped.size(), 12u);  // rows after the last one shown are never touched
}

TEST(Scale, ReadsEveryRowUpToTheLastShownFromOtherSources)
{
    auto* input = numbered(Size(4, 20));
    Scale scale(input, Size(4, 5));
    EXPECT_EQ(cropped(pullAll(scale), 1), (std::vector<Bytes>{{0}, {40}, {80}, {120}, {160}}));
    // The last row shown is 16, and this source has no way to skip, so rows 0 to 16 are all read.
    EXPECT_EQ(input->read.size(), 17u);
}

// Bitonal row r holds one set bit, at column r % 64; each output row shows the bits of
// the rows it combines.
std::set<int> setBits(const Bytes& row)
{
    // The leftmost pixel is the highest bit of a byte.
    std::set<int> bits;
    for (int i = 0; i < 64; ++i)
        if (row[size_t(i / 8)] & (0x80 >> (i % 8)))
            bits.insert(i);
    return bits;
}

GeneratedRows* oneBitPerRow(int height, bool composer)
{
    // Writing one byte is enough because getNextRow zeroes the row first. Row 70, for example,
    // sets column 6: byte 0, bit 0x02.
    const RowMaker make = [](int y, uint8_t* row) { row[(y % 64) / 8] = uint8_t(0x80 >> (y % 8)); };
    if (composer)
        return new ComposedRows(BitonalModel(), Size(64, height), make);
    return new GeneratedRows(BitonalModel(), Size(64, height), make);
}

// The rows an output row combines besides its own source row m: the first `limit` odd
// rows passed since the previous output row.
std::vector<int> combinedRows(int previous, int m, int limit)
{
    std::vector<int> rows;
    for (int r = previous + 1; r < m && int(rows.size()) < limit; ++r)
        if (r % 2 == 1)
            rows.push_back(r);
    return rows;
}

TEST(Scale, CombinesOddRowsOfStrongBitonalReductions)
{
    // The steps are 100 and 6 source rows per output row. In the first case the limit cuts the 50
    // odd rows between two shown rows down to 20; in the second there are just 3, so the limit of
    // 5 is not reached.
    for (const auto& [height, limit] : {std::pair{1000, 20}, {60, 5}}) {
        for (bool composer : {false, true}) {
            GeneratedRows* input = oneBitPerRow(height, composer);
            Scale scale(input, Size(64, 10));
            const std::vector<Bytes> rows = pullAll(scale);
            ASSERT_EQ(rows.size(), 10u);
            const int step = height / 10;
            size_t reads = 0;
            for (int n = 0; n < 10; ++n) {
                // Output row 0 has nothing before it: with -1 as the previous row and 0 as its
                // own, the range is empty.
                const std::vector<int> combined = combinedRows(n == 0 ? -1 : (n - 1) * step, n * step, limit);
                std::set<int> columns{n * step % 64};
                for (int r : combined)
                    columns.insert(r % 64);
                EXPECT_EQ(setBits(rows[size_t(n)]), columns) << height << " rows, output row " << n;
                reads += 1 + combined.size();
            }
            // The exact count holds for a composer, which can skip the uncombined rows: 1 + 9 x 21
            // = 190 reads for 1000 rows and 1 + 9 x 4 = 37 for 60.
            if (composer) {
                EXPECT_EQ(input->read.size(), reads) << height;
            }
        }
    }
}

TEST(Scale, DoesNotCombineMildBitonalReductions)
{
    // Factor 5 still shows single rows, whereas factor 6 in the test above already combines them.
    Scale scale(oneBitPerRow(50, false), Size(64, 10));  // factor 5
    const std::vector<Bytes> rows = pullAll(scale);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(setBits(rows[size_t(n)]), std::set<int>{5 * n});
}

TEST(Scale, AnEmptyTargetMakesAFilterThatIsNotValidButOwnsItsInput)
{
    for (Size target : {Size(0, 5), Size(5, 0)}) {
        bool deleted = false;
        {
            // The row list is empty, so reading any row here would throw from rows.at. The inner
            // scope ends the filter before the flag is checked.
            Scale scale(new GeneratedRows(RgbGrayModel(), Size(4, 4), rowsOf({}), &deleted), target);
            EXPECT_FALSE(scale.isValid());
            EXPECT_EQ(scale.rowsRemaining(), 0);
        }
        EXPECT_TRUE(deleted);
    }
}

}  // namespace
