// Variable-coefficient error diffusion to bitonal and to a palette.
#include "imaging/filters/library/error_diffusion.h"
#include "imaging/filters/library/nearest_color_providers.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "tests/filters/colour_rows.h"
#include "tests/pipeline/fake_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Pixa::DataModelAttributes;
using Pixa::RgbColor;
using namespace PixaTest;
using PixaFilters::DiffuseGrayToBitonal;
using PixaFilters::DiffuseRgbToPalette;
using PixaFilters::diffusionWeights;

// Checks the error-diffusion weights and the two filters that spread quantisation error, one to
// bits and one to palette indexes. The table tests come first because later expectations are
// computed from its rows. The filter tests build a small in-memory image, hand its raw pointer to
// a filter, pull rows and compare the bits or indexes with values worked out by hand or with
// averages over a flat area. A scripted provider stands in for the colour search where a test must
// see exactly which sums the filter looks up.
TEST(DiffusionWeights, QuotedRowsAreTheTable)
{
    struct Row {
        int level, forward, behind, below, sum;
    };
    const Row quoted[] = {
        {0, 13, 0, 5, 18},        {1, 13, 0, 5, 18},       {2, 21, 0, 10, 31},      {3, 7, 0, 4, 11},
        {4, 8, 0, 5, 13},         {5, 47, 3, 28, 78},      {10, 7, 3, 3, 13},       {11, 501, 224, 211, 936},
        {120, 365, 128, 107, 600}, {126, 395, 104, 101, 600}, {127, 4, 1, 1, 6},
    };
    for (const Row& r : quoted) {
        // Each quoted row is also read at its mirrored level, so the row for 10 is checked again
        // at 245 and the one for 127 at 128.
        for (int level : {r.level, 255 - r.level}) {
            const auto& w = diffusionWeights(level);
            EXPECT_EQ(w.forward, r.forward) << level;
            EXPECT_EQ(w.behindBelow, r.behind) << level;
            EXPECT_EQ(w.below, r.below) << level;
            EXPECT_EQ(w.sum, r.sum) << level;
        }
    }
}

TEST(DiffusionWeights, EveryRowSumsToItsDivisorAndTheTableIsSymmetric)
{
    for (int level = 0; level < 256; ++level) {
        const auto& w = diffusionWeights(level);
        EXPECT_EQ(w.forward + w.behindBelow + w.below, w.sum) << level;
        // A positive forward weight with no negative neighbours keeps the sum above zero, so it
        // can serve as a divisor, and some error always reaches the next pixel of the run.
        EXPECT_GT(w.forward, 0) << level;
        EXPECT_GE(w.behindBelow, 0) << level;
        EXPECT_GE(w.below, 0) << level;
        const auto& mirror = diffusionWeights(255 - level);
        EXPECT_EQ(std::tie(w.forward, w.behindBelow, w.below, w.sum),
                  std::tie(mirror.forward, mirror.behindBelow, mirror.below, mirror.sum));
    }
}

// Every bit of width pixels of the bitonal row, 1 for ink.
std::vector<int> bitsOf(const Bytes& row, int width)
{
    std::vector<int> bits;
    // Pixels are packed from the high bit down: pixel 0 is bit 7 of byte 0, and pixel 9 is bit 6
    // of byte 1.
    for (int x = 0; x < width; ++x)
        bits.push_back(row[size_t(x / 8)] >> (7 - x % 8) & 1);
    return bits;
}

TEST(DiffuseGrayToBitonal, BlackIsAllInkAndWhiteAllPaper)
{
    for (const auto& [level, bit] : {std::pair{0, 1}, std::pair{255, 0}}) {
        // A width of 13 is not a multiple of eight, so the second byte of a row has five used bits
        // and three spare ones.
        DiffuseGrayToBitonal filter(grayImage(Bytes(13 * 5, uint8_t(level)), 13).release());
        EXPECT_TRUE(filter.isValid());
        EXPECT_EQ(filter.dataModel()->dataModelType(), DataModelAttributes::kBitonalModel);
        const std::vector<Bytes> rows = pullAll(filter);
        ASSERT_EQ(rows.size(), 5u);
        for (const Bytes& row : rows) {
            EXPECT_EQ(bitsOf(row, 13), std::vector<int>(13, bit));
            EXPECT_EQ(row[1] & 0x07, 0);  // the bits past the row stay clear
        }
    }
}

TEST(DiffuseGrayToBitonal, EvenRowsRunLeftToRightAndOddRowsBack)
{
    // Level 128 is just above the threshold: the first pixel of a run is paper, and the
    // error it passes on makes the next one ink. A white first row leaves no error.
    Bytes levels(2 * 9, 128);
    std::fill(levels.begin(), levels.begin() + 9, uint8_t(255));
    DiffuseGrayToBitonal serpentine(grayImage(levels, 9).release());
    const std::vector<Bytes> rows = pullAll(serpentine);
    const std::vector<int> second = bitsOf(rows[1], 9);
    // The second row starts at its right end. Pixel 8 holds 128 and becomes paper, an error of 128
    // - 255 = -127. Four sixths of that, about -85, goes to pixel 7, which drops to about 43 and
    // becomes ink.
    EXPECT_EQ(second[8], 0);
    EXPECT_EQ(second[7], 1);

    // A single row has index 0 and runs from the left, so the same paper and ink pair now appears
    // at pixels 0 and 1.
    DiffuseGrayToBitonal forward(grayImage(Bytes(9, 128), 9).release());
    const std::vector<int> first = bitsOf(pullAll(forward)[0], 9);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 1);
}

TEST(DiffuseGrayToBitonal, TheInkCoverMatchesTheLevel)
{
    for (int level : {1, 32, 64, 100, 128, 191, 230, 254}) {
        DiffuseGrayToBitonal filter(grayImage(Bytes(64 * 64, uint8_t(level)), 64).release());
        int ink = 0;
        for (const Bytes& row : pullAll(filter))
            for (int bit : bitsOf(row, 64))
                ink += bit;
        // Ink is the dark share of the area: level 64 should cover 1 - 64 / 255, about 0.749, or
        // some 3068 of the 4096 pixels. The tolerance of 0.01 allows about 41 pixels either way.
        EXPECT_NEAR(ink / 4096.0, 1.0 - level / 255.0, 0.01) << level;
    }
}

TEST(DiffuseGrayToBitonal, TransparentLevelsComeOutAsTransparentPaper)
{
    Pixa::RgbGrayModel gray;
    gray.setTransparent(50);
    Bytes levels(16, 0);
    // Index 3 is column 3 of the first row and index 12 is column 4 of the second. As an ordinary
    // level 50 would fall below the threshold and turn to ink, so paper there can only come from
    // the transparency.
    levels[3] = levels[12] = 50;
    DiffuseGrayToBitonal filter(grayImage(levels, 8, gray).release());
    const auto* model = dynamic_cast<const Pixa::BitonalModel*>(filter.dataModel());
    ASSERT_NE(model, nullptr);
    // Bit 0 is paper and carries the transparency, while ink stays opaque.
    EXPECT_TRUE(model->isTransparent(0));
    EXPECT_TRUE(model->isOpaque(1));
    const std::vector<Bytes> rows = pullAll(filter);
    EXPECT_EQ(bitsOf(rows[0], 8), (std::vector<int>{1, 1, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(bitsOf(rows[1], 8), (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 1}));

    // The same levels under a gray model without a transparent level must leave paper opaque.
    DiffuseGrayToBitonal opaque(grayImage(levels, 8).release());
    EXPECT_TRUE(dynamic_cast<const Pixa::BitonalModel*>(opaque.dataModel())->isOpaque(0));
}

TEST(DiffuseGrayToBitonal, SingleLevelsSplitAtTheMiddle)
{
    // The one-pixel image only serves to construct the filter. convertColor works on a single
    // pixel without diffused error and rewrites both its model and its value in place.
    DiffuseGrayToBitonal filter(grayImage(Bytes(1, 0), 1).release());
    for (const auto& [level, bit] : {std::pair{127, 1}, std::pair{128, 0}, std::pair{0, 1}, std::pair{255, 0}}) {
        Pixa::ImagePixel pixel(DataModelAttributes::kGray, uint64_t(level));
        filter.convertColor(pixel);
        EXPECT_EQ(pixel, Pixa::ImagePixel(DataModelAttributes::kBitonal, uint64_t(bit))) << level;
    }
}

// A provider that answers from a script and records what it was asked.
class ScriptedProvider : public PixaFilters::NearestColorProviderInterface {
public:
    explicit ScriptedProvider(std::vector<uint8_t> answers) : m_answers(std::move(answers)) {}
    unsigned char nearestIndex(RgbColor color) const override
    {
        // The colour is recorded before the answer is chosen, so the first call sees a size of 1
        // and takes answer 0. Calls beyond the script repeat its last answer. The script must hold
        // at least one answer, or the index would wrap below zero.
        asked.push_back(color);
        return m_answers[std::min(asked.size(), m_answers.size()) - 1];
    }
    unsigned char indexNearestTo(unsigned char) const override { return 0; }
    // Mutable because nearestIndex is const in the interface but has to log its calls.
    mutable std::vector<RgbColor> asked;

private:
    std::vector<uint8_t> m_answers;
};

// Index 0 is black and index 1 is white, which is how the expected rows of the tests below are to
// be read.
const RgbColor kBlackWhite[] = {RgbColor(0, 0, 0, 255), RgbColor(255, 255, 255, 255)};

TEST(DiffuseRgbToPalette, SumsAreClampedForTheSearchAndTheirErrorLimited)
{
    // Pixel 0 is answered black: 255 goes on, 13/18 of it forward. Pixel 1 sums to 439,
    // is looked up as 255 and answered white: its error is 255 - 255, not 439 - 255, so
    // pixel 2 (level 0) receives nothing and is looked up as black.
    ScriptedProvider provider({0, 1, 0});
    const RgbColor white(255, 255, 255, 255);
    DiffuseRgbToPalette filter(rgbImage({white, white, RgbColor(0, 0, 0, 255)}, 3).release(), kBlackWhite, 2,
                               &provider);
    EXPECT_EQ(nextRow(filter, 3), (Bytes{0, 1, 0}));
    // One lookup per pixel is expected, even though the first two pixels have the same colour. The
    // assertion also guards the indexed reads that follow.
    ASSERT_EQ(provider.asked.size(), 3u);
    EXPECT_EQ(provider.asked[1], RgbColor(255, 255, 255));
    EXPECT_EQ(provider.asked[2], RgbColor(0, 0, 0));
}

TEST(DiffuseRgbToPalette, TheMeanColourIsKept)
{
    // The corners of the colour cube hold every colour in their hull; colours near its
    // faces can still drift, as the search sees their sums clamped to the cube.
    std::vector<RgbColor> palette = randomColors(8, 61);
    // The three bits of the corner number select red, green and blue: corner 5 gives (255, 0,
    // 255). With the eight random colours this makes the 16 entries passed to the filter.
    for (int corner = 0; corner < 8; ++corner)
        palette.emplace_back(uint8_t(corner & 4 ? 255 : 0), uint8_t(corner & 2 ? 255 : 0), uint8_t(corner & 1 ? 255 : 0), 255);
    for (const RgbColor& colour : {RgbColor(100, 150, 200, 255), RgbColor(30, 30, 30, 255), RgbColor(128, 160, 96, 255)}) {
        // No provider is passed, so the filter has to find the nearest entries by itself and still
        // be valid.
        DiffuseRgbToPalette filter(rgbImage(std::vector<RgbColor>(96 * 96, colour), 96).release(), palette.data(), 16,
                                   nullptr);
        EXPECT_TRUE(filter.isValid());
        double sums[3] = {};
        for (const Bytes& row : pullAll(filter))
            for (int x = 0; x < 96; ++x) {
                // The row holds palette indexes, so they are turned back into colours before
                // averaging.
                const RgbColor c = palette[row[size_t(x)]];
                sums[0] += c.red;
                sums[1] += c.green;
                sums[2] += c.blue;
            }
        EXPECT_NEAR(sums[0] / (96 * 96), colour.red, 6);
        EXPECT_NEAR(sums[1] / (96 * 96), colour.green, 6);
        EXPECT_NEAR(sums[2] / (96 * 96), colour.blue, 6);
    }
}

TEST(DiffuseRgbToPalette, TheKeyMarksTransparentPixelsAndTakesItsEntryOutOfUse)
{
    const RgbColor three[] = {RgbColor(0, 0, 0, 255), RgbColor(255, 0, 0, 255), RgbColor(255, 255, 255, 255)};
    DiffuseRgbToPalette filter(rgbImage({RgbColor(255, 255, 255, 0), RgbColor(255, 0, 0, 255), RgbColor(0, 0, 0, 255)}, 3)
                                   .release(),
                               three, 3, nullptr);
    // Entry 1 becomes the key and entry 0 the substitute for opaque pixels whose nearest entry is
    // the key. Without the substitute, opaque red would be indistinguishable from a transparent
    // pixel.
    filter.setKeyIndex(1, 0);
    const Bytes row = nextRow(filter, 3);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 0);  // nearest to red, moved off the key
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(filter.dataModel());
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->isTransparent(1));
    EXPECT_TRUE(palette->isOpaque(0));
    // Single colours bypass the key: this near-red still maps to entry 1, although the row above
    // moved red to entry 0.
    Pixa::ImagePixel pixel(DataModelAttributes::kRgb, RgbColor(250, 5, 5, 255).word());
    filter.convertColor(pixel);
    EXPECT_EQ(pixel, Pixa::ImagePixel(DataModelAttributes::kPalette, 1));
}

TEST(DiffuseRgbToPalette, PixelsOutsideTheSpansGetTheKey)
{
    // The raw pointer is kept so that the test can switch spans on and read the reset count after
    // the filter has been given the input.
    auto* input = new MemoryRows(Pixa::RgbModel(32), 6, {rgbRow(std::initializer_list<RgbColor>{
                                                            RgbColor(255, 255, 255, 255), RgbColor(255, 255, 255, 255),
                                                            RgbColor(255, 255, 255, 255), RgbColor(255, 255, 255, 255),
                                                            RgbColor(255, 255, 255, 255), RgbColor(255, 255, 255, 255)})});
    input->spans = true;  // pixels 2..4
    DiffuseRgbToPalette before(input, kBlackWhite, 2, nullptr);
    // All six pixels are white and would map to 1, so the zeros come from the spans alone. No key
    // was set, and 0 is what the filter writes there.
    EXPECT_EQ(nextRow(before, 6), (Bytes{0, 0, 1, 1, 1, 0}));
    EXPECT_GE(input->resets, 1);
}

TEST(DiffuseRgbToPalette, InputsOfOtherModelsAreBroughtToRgb)
{
    DiffuseRgbToPalette filter(grayImage(Bytes{0, 255, 0, 255}, 4).release(), kBlackWhite, 2, nullptr);
    EXPECT_TRUE(filter.isValid());
    // Black and white match their entries exactly and leave no error, so the result does not
    // depend on the weights.
    EXPECT_EQ(nextRow(filter, 4), (Bytes{0, 1, 0, 1}));
    // A null input must give an invalid filter with no rows instead of a crash.
    DiffuseRgbToPalette none(nullptr, kBlackWhite, 2, nullptr);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.rowsRemaining(), 0);
}

}  // namespace
