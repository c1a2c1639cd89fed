/*
 * Checks two filters that merge a pair of images into one: BitwiseCombine, which applies a logical
 * operation to the row bytes, and BlendedCombine, which adds weighted levels. Each test builds
 * small images in memory, hands them to a filter as raw pointers and compares the pulled rows with
 * values worked out beside them. The filter takes over its inputs, so a test that watches them
 * keeps a pointer or a deletion flag and looks at it while the filter is in scope. Where a pull
 * must write nothing, the row is filled with a marker byte first and must still hold it
 * afterwards.
 */
#include "imaging/filters/library/combine_filters.h"
#include "tests/filters/tone_rows.h"

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <memory>

using namespace Pixa;
using namespace PixaFilters;
using namespace PixaTest;

namespace {

// Read in pairs, the bytes cover equal values (0x55 and 0x55), exact complements (0xAA and 0x55,
// 0x3C and 0xC3) and partial overlaps, so the seven operations give different rows.
const Bytes kA = {0x00, 0xFF, 0xF0, 0x0F, 0xAA, 0x55, 0x3C, 0x81};
const Bytes kB = {0x00, 0x0F, 0xFF, 0x00, 0x55, 0x55, 0xC3, 0x18};

struct OperationCase {
    int code;
    std::function<uint8_t(uint8_t, uint8_t)> op;
};

TEST(BitwiseCombine, AppliesEachOperationWordByWordAndIgnoresUnknownCodes)
{
    // The casts matter because ~ promotes its operand to int. Code 3 on the second pair, for
    // instance, gives 0xFF & ~0x0F = 0xF0.
    const OperationCase cases[] = {
        {0, [](uint8_t a, uint8_t b) { return uint8_t(a | b); }},
        {1, [](uint8_t a, uint8_t b) { return uint8_t(a | ~b); }},
        {2, [](uint8_t a, uint8_t b) { return uint8_t(a & b); }},
        {3, [](uint8_t a, uint8_t b) { return uint8_t(a & ~b); }},
        {4, [](uint8_t a, uint8_t b) { return uint8_t(~(a | b)); }},
        {5, [](uint8_t a, uint8_t b) { return uint8_t(a ^ b); }},
        {6, [](uint8_t a, uint8_t b) { return uint8_t(~(a ^ b)); }},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.code);
        BitwiseCombine combine(grayRows({kA, kA}), grayRows({kB, kB}), c.code);
        ASSERT_TRUE(combine.isValid());
        Bytes expected(8);
        for (size_t i = 0; i < 8; ++i)
            expected[i] = c.op(kA[i], kB[i]);
        EXPECT_EQ(pullAll(combine), (std::vector<Bytes>{expected, expected}));
    }
    // Code 7 still pulls and counts rows but leaves the caller's row as it was.
    BitwiseCombine unknown(grayRows({kA, kA}), grayRows({kB, kB}), 7);
    DataBuffer row(8);
    std::memset(row.data(), 0x5A, 8);
    unknown.getNextRow(row);
    EXPECT_EQ(Bytes(row.data(), row.data() + 8), Bytes(8, 0x5A));
    EXPECT_EQ(unknown.rowsRemaining(), 1);
}

// Worked by byte: 0xFF & ~0x3C = 0xC3 and 0xF0 & ~0x30 = 0xC0.
TEST(BitwiseCombine, AndNotOfBitonalRowsClearsTheBitsSetInTheSecond)
{
    BitwiseCombine combine(bitonalRows(16, {{0xFF, 0xF0}}), bitonalRows(16, {{0x3C, 0x30}}), BitwiseCombine::kAndNot);
    EXPECT_EQ(nextRow(combine, 2), (Bytes{0xC3, 0xC0}));
}

// Inputs of 100 x 50 and 80 x 60 give 80 x 50, the smaller value being taken for each dimension
// separately. The last ten rows of the second input are never pulled.
TEST(BitwiseCombine, CoversTheSmallerExtentWhileEachInputKeepsItsRowLength)
{
    auto* first = grayRows(std::vector<Bytes>(50, Bytes(100, 0x0F)));
    auto* second = grayRows(std::vector<Bytes>(60, Bytes(80, 0xF0)));
    BitwiseCombine combine(first, second, BitwiseCombine::kOr);
    EXPECT_EQ(combine.size(), Size(80, 50));
    EXPECT_EQ(combine.bytesPerRow(), 80);
    EXPECT_FALSE(combine.hasSpans());
    const std::vector<Bytes> rows = pullAll(combine);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[49], Bytes(80, 0xFF));
    EXPECT_EQ(first->pulls, 50);
    EXPECT_EQ(second->pulls, 50);
}

// The colour has equal channels, so its gray level is 0xF0 and the result is 0x0F | 0xF0 = 0xFF.
TEST(BitwiseCombine, ConvertsTheSecondInputToTheFirstsModel)
{
    BitwiseCombine combine(grayRows({{0x0F}}), rgbRows({{RgbColor(0xF0, 0xF0, 0xF0, 255)}}), BitwiseCombine::kOr);
    ASSERT_TRUE(combine.isValid());
    EXPECT_EQ(combine.dataModel()->dataModelType(), DataModelAttributes::kGrayModel);
    EXPECT_EQ(nextRow(combine, 1), Bytes{0xFF});
}

TEST(BitwiseCombine, AMissingOrUnconvertibleInputMakesAnInvalidFilterThatPullsNothing)
{
    // The flag is checked while the filter still exists: the constructor itself must dispose of
    // the input it was given when the other is null.
    bool deleted = false;
    BitwiseCombine missing(grayRows({kA}, &deleted), nullptr, 0);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.rowsRemaining(), 0);

    // Here both inputs exist but the second cannot take the gray model. The pull count is read
    // through this pointer at the end, so the input must still be alive then.
    auto* gray = grayRows({kA, kA});
    BitwiseCombine unconvertible(gray, sixteenBitRows(4, 2), 0);
    EXPECT_FALSE(unconvertible.isValid());
    EXPECT_EQ(unconvertible.rowsRemaining(), 0);
    DataBuffer row(8);
    std::memset(row.data(), 0x77, 8);
    unconvertible.getNextRow(row);
    EXPECT_EQ(Bytes(row.data(), row.data() + 8), Bytes(8, 0x77));
    EXPECT_EQ(gray->pulls, 0);
}

// The table can fall one below the integer quotient: 17 * 45 = 765 is exactly 3 * 255, yet the
// entry is 2. Truncating a double just under a whole number loses that level.
TEST(BlendedCombine, ProductTableFollowsTheDoubleArithmetic)
{
    EXPECT_EQ(BlendedCombine::product(17, 45), 2);
    EXPECT_EQ(BlendedCombine::product(33, 255), 32);
    EXPECT_EQ(BlendedCombine::product(255, 255), 255);
    int lower = 0;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const int exact = a * b / 255;
            const int entry = BlendedCombine::product(uint8_t(a), uint8_t(b));
            ASSERT_TRUE(entry == exact || entry == exact - 1) << a << " " << b;
            lower += entry != exact;
        }
    // The exact count pins the rounding, so rearranging the arithmetic in the table shows up here
    // even if each entry stays within one level.
    EXPECT_EQ(lower, 280);
}

// At weight 255 the second input is multiplied by 0, and at weight 0 the first is, so the output
// is product(level, 255) either way.
TEST(BlendedCombine, FullWeightReproducesOneInputBut24LevelsComeOutOneLower)
{
    Bytes levels(256);
    for (int i = 0; i < 256; ++i)
        levels[size_t(i)] = uint8_t(i);
    for (const int weight : {255, 0}) {
        SCOPED_TRACE(weight);
        const Bytes other(256, 200);
        // The ramp goes to whichever input has the full weight; the constant 200 on the other side
        // would show up if any of it leaked through.
        BlendedCombine blend(grayRows({weight ? levels : other}), grayRows({weight ? other : levels}), uint8_t(weight));
        const Bytes row = nextRow(blend, 256);
        int lower = 0;
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(row[size_t(i)] == i || row[size_t(i)] == i - 1) << i;
            lower += row[size_t(i)] != i;
        }
        EXPECT_EQ(lower, 24);
        EXPECT_EQ(row[33], 32);
        EXPECT_EQ(row[37], 36);
    }
}

// The inputs are given as functions because each filter takes over the images it gets, so every
// case needs fresh ones.
struct ModelChoice {
    const char* name;
    std::function<RowProviderInterface*()> first;
    std::function<RowProviderInterface*()> second;
    int outputType;     // -1: invalid
};

RowProviderInterface* oneGray() { return grayRows({{100}}); }
RowProviderInterface* oneRgb() { return rgbRows({{RgbColor(10, 20, 30, 77)}}); }
// The pixel has index 1 and so the same colour as oneRgb; entry 0 differs, which would expose a
// wrong lookup.
RowProviderInterface* onePalette() { return paletteRows({RgbColor(1, 2, 3, 255), RgbColor(10, 20, 30, 255)}, {{1}}); }
RowProviderInterface* oneBitonal() { return bitonalRows(1, {{0x80}}); }
RowProviderInterface* oneSixteen() { return sixteenBitRows(1, 1); }

// A colour or palette image on either side gives RGB, gray and bitonal images alone give gray, and
// a sixteen-bit input makes the filter invalid.
TEST(BlendedCombine, ChoosesTheOutputModelFromBothInputs)
{
    constexpr int rgb = DataModelAttributes::kRgbModel, gray = DataModelAttributes::kGrayModel;
    const ModelChoice cases[] = {
        {"rgb+gray", oneRgb, oneGray, rgb},           {"palette+gray", onePalette, oneGray, rgb},
        {"gray+rgb", oneGray, oneRgb, rgb},           {"gray+palette", oneGray, onePalette, rgb},
        {"gray+gray", oneGray, oneGray, gray},        {"gray+bitonal", oneGray, oneBitonal, gray},
        {"bitonal+rgb", oneBitonal, oneRgb, rgb},     {"bitonal+palette", oneBitonal, onePalette, rgb},
        {"bitonal+gray", oneBitonal, oneGray, gray},  {"bitonal+bitonal", oneBitonal, oneBitonal, gray},
        {"bitonal+sixteen", oneBitonal, oneSixteen, -1}, {"sixteen+sixteen", oneSixteen, oneSixteen, -1},
        {"rgb+sixteen", oneRgb, oneSixteen, -1},
    };
    for (const ModelChoice& c : cases) {
        SCOPED_TRACE(c.name);
        BlendedCombine blend(c.first(), c.second(), 128);
        EXPECT_EQ(blend.isValid(), c.outputType >= 0);
        if (c.outputType >= 0) {
            EXPECT_EQ(blend.dataModel()->dataModelType(), c.outputType);
            // One pixel needs 1 byte in gray and 4 in RGB, but the row length is padded to 8 in
            // both.
            EXPECT_EQ(blend.bytesPerRow(), 8);
            EXPECT_EQ(blend.rowsRemaining(), 1);
        } else {
            EXPECT_EQ(blend.rowsRemaining(), 0);
        }
    }
}

TEST(BlendedCombine, MixesColoursAndKeepsTheFirstInputsAlpha)
{
    // The weights 128 and 127 add up to 255, but each product is truncated by itself. Mixing 100
    // with 100 therefore gives 50 + 49 = 99, the literal expected for blue below.
    auto mix = [](int a, int b) {
        return uint8_t(BlendedCombine::product(uint8_t(a), 128) + BlendedCombine::product(uint8_t(b), 127));
    };
    // A colour with a palette entry: the palette becomes RGB, and the first alpha stands.
    BlendedCombine blend(oneRgb(), onePalette(), 128);
    EXPECT_EQ(colorsOf(nextRow(blend, 4), 1)[0], RgbColor(mix(10, 10), mix(20, 20), mix(30, 30), 77));

    // The alphas 9 and 200 differ so that a blended or swapped alpha would be noticed; red comes
    // out as 100 + 49 = 149.
    BlendedCombine mixed(rgbRows({{RgbColor(200, 0, 100, 9)}}), rgbRows({{RgbColor(100, 255, 100, 200)}}), 128);
    EXPECT_EQ(colorsOf(nextRow(mixed, 4), 1)[0], RgbColor(mix(200, 100), mix(0, 255), 99, 9));

    // A gray level with a palette colour gives RGB rows.
    BlendedCombine grayPalette(oneGray(), onePalette(), 128);
    EXPECT_EQ(colorsOf(nextRow(grayPalette, 4), 1)[0], RgbColor(mix(100, 10), mix(100, 20), mix(100, 30), 255));

    BlendedCombine grayMix(oneGray(), oneBitonal(), 200);
    // The bitonal pixel is ink: black, level 0.
    EXPECT_EQ(nextRow(grayMix, 1), Bytes{BlendedCombine::product(100, 200)});
    // The only row has been pulled by now, so a further call must leave the buffer alone.
    DataBuffer row(8);
    std::memset(row.data(), 0x33, 8);
    grayMix.getNextRow(row);
    EXPECT_EQ(row.data()[0], 0x33);
}

}  // namespace
