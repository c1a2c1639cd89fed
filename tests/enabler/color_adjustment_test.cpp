// Brightness, contrast and fade: the exponents, the tone tables at the ends and in the
// middle of the scales, the tolerance around neutral, and the stage appended to gray,
// RGB, palette and bitonal pipelines.

#include "enabler/render/color_adjustment.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/pipeline/fake_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace PixaTest;

namespace {

using Table = std::array<unsigned char, 256>;

// Turns each setting into its exponent first, brightness then contrast, since ToneCurve takes
// exponents and not the 0 to 100 settings. The table holds one output byte for each input tone.
Table toneTable(double brightness, double contrast)
{
    Table t{};
    ToneCurve{toneExponent(brightness), toneExponent(contrast)}.table(t.data());
    return t;
}

Table identity()
{
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = static_cast<unsigned char>(i);
    return t;
}

// The first row of a pipeline after the adjustment; the pipeline is deleted.
Bytes adjustedRow(Pixa::RowProviderInterface* rows, double brightness, double contrast, double fade,
                  Pixa::RgbColor fadeColor, bool* appended = nullptr)
{
    // The append may replace the pointer it is given with a new head stage, so ownership is taken
    // only after the call; owning rows beforehand would leave the new head unowned.
    Pixa::RowProviderInterface* p = rows;
    const bool added = appendColorAdjustment(brightness, contrast, fade, fadeColor, p);
    if (appended)
        *appended = added;
    std::unique_ptr<Pixa::RowProviderInterface> owned(p);
    // Sized from the adjusted head, not the source. A row may be longer than its pixels, so
    // callers compare only the leading bytes.
    Pixa::DataBuffer row(p->bytesPerRow());
    p->getNextRow(row);
    return Bytes(row.data(), row.data() + row.numBytes());
}

}  // namespace

TEST(ColorAdjustment, ExponentsOfTheSettings)
{
    // Neutral must be exactly 1, and a setting within 1e-11 of 50 snaps to it.
    EXPECT_EQ(toneExponent(50), 1.0);
    EXPECT_EQ(toneExponent(50 + 1e-11), 1.0);
    // The expected values fit ln 0.5 / ln(1 - setting/100): 75 gives 0.5 and 25 gives 2.409. At 0
    // the divisor is 0, so -1 marks that end in place of an infinite exponent.
    EXPECT_EQ(toneExponent(0), -1.0);
    EXPECT_EQ(toneExponent(100), 0.0);
    EXPECT_DOUBLE_EQ(toneExponent(75), 0.5);
    EXPECT_NEAR(toneExponent(25), 2.409, 1e-3);
}

TEST(ColorAdjustment, ToneTablesAtTheEndsAndInTheMiddle)
{
    EXPECT_EQ(toneTable(50, 50), identity());
    // A setting just outside the tolerance still rounds to the identity table, yet a stage is
    // appended for it: neutrality is judged on the settings, not on the resulting bytes.
    EXPECT_EQ(toneTable(50.001, 50), identity());

    Table zeros{}, full{}, middle{}, step{};
    zeros.fill(0);
    full.fill(255);
    middle.fill(128);
    for (int i = 0; i < 256; ++i)
        step[size_t(i)] = i <= 127 ? 0 : 255;
    EXPECT_EQ(toneTable(0, 50), zeros);
    EXPECT_EQ(toneTable(100, 50), full);
    // No contrast flattens every tone to 128; full contrast becomes a threshold between 127 and
    // 128.
    EXPECT_EQ(toneTable(50, 0), middle);
    EXPECT_EQ(toneTable(50, 100), step);

    // Exponent 0.5 is a square root on the unit scale: 255 * sqrt(64/255) = 127.7, stored as 128,
    // and tone 128 gives 180.7, stored as 181.
    const Table bright = toneTable(75, 50);
    EXPECT_EQ(bright[0], 4);
    EXPECT_EQ(bright[64], 128);
    EXPECT_EQ(bright[128], 181);
    EXPECT_EQ(bright[255], 255);

    // Any mix of settings keeps the curve inside the byte range.
    for (double b : {0.0, 10.0, 33.3, 90.0, 99.9999})
        for (double c : {0.0, 0.5, 20.0, 80.0, 100.0})
            for (int i = 0; i < 256; ++i) {
                // map gives the tone before rounding, hence the half unit of slack at either end.
                const double v = ToneCurve{toneExponent(b), toneExponent(c)}.map(static_cast<unsigned char>(i));
                ASSERT_TRUE(v >= -0.5 && v <= 255.5) << b << " " << c << " " << i;
            }
}

TEST(ColorAdjustment, NeutralSettingsAndBitonalPipelinesAreLeftAlone)
{
    struct Case {
        double brightness, contrast, fade;
        bool appends;
    };
    const Case cases[] = {
        {50, 50, 0, false},
        {50.00000000001, 50, 0, false},
        {50.001, 50, 0, true},
        {50, 50, 0.5, true},
    };
    for (const Case& c : cases) {
        const Bytes row = {1, 2, 3, 4, 5, 6, 7, 8};
        Pixa::RowProviderInterface* gray = new MemoryRows(Pixa::RgbGrayModel(), 8, {row});
        Pixa::RowProviderInterface* before = gray;
        EXPECT_EQ(appendColorAdjustment(c.brightness, c.contrast, c.fade, Pixa::RgbColor(), gray), c.appends)
            << c.brightness << " " << c.fade;
        // The pointer must change exactly when the call reports a stage, so callers can rely on
        // either sign.
        EXPECT_EQ(gray == before, !c.appends);
        delete gray;
    }
    Pixa::RowProviderInterface* bitonal = new MemoryRows(Pixa::BitonalModel(), 8, {Bytes{0xF0}});
    Pixa::RowProviderInterface* before = bitonal;
    // Settings far from neutral, so only the bitonal model can be the reason for the refusal.
    EXPECT_FALSE(appendColorAdjustment(0, 100, 40, Pixa::RgbColor(255, 0, 0), bitonal));
    EXPECT_EQ(bitonal, before);
    delete bitonal;
}

TEST(ColorAdjustment, FadeBlendsTowardsTheFadeColour)
{
    const Pixa::RgbColor red(255, 0, 0, 255);
    const Bytes rgb = adjustedRow(new MemoryRows(Pixa::RgbModel(32), 2, {Bytes{0, 0, 0, 255, 200, 200, 200, 7}}),
                                  50, 50, 25, red);
    // Fade is a percentage: 0 + 0.25 * 255 = 63.75 gives 64, 200 + 0.25 * 55 gives 214 and 200 *
    // 0.75 gives 150. Alpha, 255 and 7, passes through.
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 8), (Bytes{64, 0, 0, 255, 214, 150, 150, 7}));

    const Bytes gray = adjustedRow(new MemoryRows(Pixa::RgbGrayModel(), 2, {Bytes{0, 200}}), 50, 50, 25, red);
    // On gray rows the fade colour counts by its luminance, about 76 for red: a quarter of it is
    // 19, and 200 * 0.75 + 19 = 169.
    EXPECT_EQ(gray[0], 19);
    EXPECT_EQ(gray[1], 169);
    // Only the fade changes tones when brightness and contrast are neutral.
    const Bytes light = adjustedRow(new MemoryRows(Pixa::RgbGrayModel(), 2, {Bytes{0, 200}}), 50, 50, 0.5,
                                    Pixa::RgbColor(0, 0, 0, 255));
    // Half a percent towards black: 200 * 0.995 = 199.
    EXPECT_EQ(light[1], 199);
}

TEST(ColorAdjustment, PalettePipelinesGetANewPaletteOverTheSameIndexes)
{
    // Entry 3 is the one checked, as its alpha of 0 shows whether transparency survives.
    Pixa::RgbColor entries[4] = {{0, 0, 0, 255}, {50, 60, 70, 255}, {255, 255, 255, 255}, {10, 20, 30, 0}};
    const Pixa::RgbPaletteModel model(4, entries);
    struct Case {
        double fade;
        Pixa::RgbColor fadeColor;
        Pixa::RgbColor entry3;
    };
    // Brightness 0 darkens every tone; fade keeps the entry's alpha, no fade makes it opaque.
    const Case cases[] = {
        {0, Pixa::RgbColor(), {0, 0, 0, 255}},
        {10, Pixa::RgbColor(255, 255, 255, 255), {26, 26, 26, 0}},
    };
    for (const Case& c : cases) {
        Pixa::RowProviderInterface* p = new MemoryRows(model, 4, {Bytes{3, 2, 1, 0}});
        ASSERT_TRUE(appendColorAdjustment(0, 50, c.fade, c.fadeColor, p));
        std::unique_ptr<Pixa::RowProviderInterface> owned(p);
        // The model is borrowed from the pipeline, so it is read while owned is alive.
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(p->dataModel());
        ASSERT_NE(palette, nullptr);
        ASSERT_EQ(palette->numEntries(), 4);
        Pixa::RgbColor out[4];
        palette->getEntries(0, 4, out);
        EXPECT_EQ(out[3], c.entry3) << c.fade;
        Pixa::DataBuffer row(p->bytesPerRow());
        p->getNextRow(row);
        // The indexes must come through unchanged, since only the palette carries the adjustment.
        EXPECT_EQ(Bytes(row.data(), row.data() + 4), (Bytes{3, 2, 1, 0}));
    }
}
