// The outside engine's colour adjustment and the enabler's own give the same pixels, so
// that an image looks the same whichever way it is drawn: gray levels, colours and
// palettes under random brightness, contrast, fade and fade colours.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "enabler/render/color_adjustment.h"
#include "host/qr80/qr_factories.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/pipeline/fake_rows.h"

namespace {

using PixaTest::Bytes;
using PixaTest::MemoryRows;

// The first row of the enabler's adjustment of the rows; empty when it appends nothing.
Bytes ownAdjustment(MemoryRows* rows, double brightness, double contrast, double fade, Pixa::RgbColor colour,
                    int bytes)
{
    // The appending call can move p on to a new head of the chain, so ownership is taken only
    // after it returns. Whatever p then holds is deleted here on both paths, which is why callers
    // pass a plain new.
    Pixa::RowProviderInterface* p = rows;
    const bool appended = appendColorAdjustment(brightness, contrast, fade, colour, p);
    std::unique_ptr<Pixa::RowProviderInterface> owned(p);
    if (!appended)
        return {};
    // The buffer is sized by the provider's own row length, while the caller says how many bytes
    // to compare, so bytes must not exceed bytesPerRow.
    Pixa::DataBuffer row(p->bytesPerRow());
    p->getNextRow(row);
    return Bytes(row.data(), row.data() + bytes);
}

// The engine's adjustment of the image's one row.
Bytes engineAdjustment(const QrImg& image, const QrColorAdjustTable& table)
{
    // The filter is built on a fresh reader for each call, so one image serves all the trials.
    std::unique_ptr<Qrf> rows(newQrfColorAdjust(image.reader(), &table));
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value; a null filter falls through to an empty result.
    EXPECT_TRUE(rows);
    const std::uint8_t* row = rows ? rows->getNextRow() : nullptr;
    return row ? Bytes(row, row + rows->bytesPerRow()) : Bytes{};
}

TEST(EngineAdjustment, AgreesWithTheEnablersOwnUnderRandomSettings)
{
    std::mt19937 random(221);
    std::uniform_real_distribution<double> setting(0, 100);
    std::uniform_int_distribution<int> level(0, 255);
    // One pixel for each level, so a single row covers the whole 0 to 255 range. The products wrap
    // modulo 256: at i = 37 the blue is 259 - 256 = 3. As 7 and 3 are odd, blue and alpha still
    // take each value once, in a different order from red.
    Bytes gray(256), colours(4 * 256);
    for (int i = 0; i < 256; ++i) {
        gray[size_t(i)] = std::uint8_t(i);
        colours[4 * size_t(i)] = std::uint8_t(i);
        colours[4 * size_t(i) + 1] = std::uint8_t(255 - i);
        colours[4 * size_t(i) + 2] = std::uint8_t(i * 7);
        colours[4 * size_t(i) + 3] = std::uint8_t(i * 3);
    }
    std::unique_ptr<QrImg> grayImage(qrImgRepConstructor6(gray.data(), {256, 1}, qrPixTyp8, csGray));
    std::unique_ptr<QrImg> colourImage(qrImgRepConstructor6(colours.data(), {256, 1}, qrPixTypRgba, csRgb));
    for (int trial = 0; trial < 300; ++trial) {
        // Now and then a setting at an end of its scale, or a fade of none.
        auto pick = [&](double end) { return trial % 10 == 0 ? end : setting(random); };
        // Every tenth trial uses the ends: trial 10 gives brightness 0, contrast 100 and fade 100,
        // trial 20 gives 100, 100 and 100, and trial 60 gives 100, 0 and 0, its fade being none
        // because 60 divides by 3.
        const double brightness = pick(trial % 20 ? 0 : 100), contrast = pick(trial % 30 ? 100 : 0);
        const double fade = trial % 3 == 0 ? 0 : pick(100);
        // Braces fix the order of the draws as red, green, blue; as arguments in parentheses they
        // could be drawn in any order.
        const CsRgb8 colour{std::uint8_t(level(random)), std::uint8_t(level(random)), std::uint8_t(level(random)), 255};
        const Pixa::RgbColor own(colour.r, colour.g, colour.b, 255);
        std::unique_ptr<QrColorAdjustTable> table(newQrColorAdjustTable(brightness, contrast, fade, colour));
        ASSERT_TRUE(table);
        const Bytes ownGray =
            ownAdjustment(new MemoryRows(Pixa::RgbGrayModel(), 256, {gray}), brightness, contrast, fade, own, 256);
        // Both helpers return empty bytes when they have no row, so without this check two empty
        // results would pass as equal.
        ASSERT_EQ(ownGray.size(), 256u);
        EXPECT_EQ(engineAdjustment(*grayImage, *table), ownGray) << brightness << " " << contrast << " " << fade;
        const Bytes ownColours = ownAdjustment(new MemoryRows(Pixa::RgbModel(32), 256, {colours}), brightness,
                                               contrast, fade, own, 1024);
        EXPECT_EQ(engineAdjustment(*colourImage, *table), ownColours) << brightness << " " << contrast << " " << fade;

        // A palette of random entries, some transparent.
        Pixa::RgbColor entries[16];
        CsRgb8 engineEntries[16];
        for (int i = 0; i < 16; ++i) {
            // Entries 0, 4, 8 and 12 are the transparent ones.
            const auto alpha = std::uint8_t(i % 4 ? 255 : 0);
            engineEntries[i] = {std::uint8_t(level(random)), std::uint8_t(level(random)), std::uint8_t(level(random)),
                                alpha};
            entries[i] = Pixa::RgbColor(engineEntries[i].r, engineEntries[i].g, engineEntries[i].b, alpha);
        }
        Pixa::RowProviderInterface* p = new MemoryRows(Pixa::RgbPaletteModel(16, entries), 4, {Bytes{0, 1, 2, 3}});
        ASSERT_TRUE(appendColorAdjustment(brightness, contrast, fade, own, p));
        std::unique_ptr<Pixa::RowProviderInterface> owned(p);
        // For indexed rows the adjustment is read from the data model's palette, so no row is
        // pulled; the cast gives null if the model is no longer a palette.
        const auto* recoloured = dynamic_cast<const Pixa::RgbPaletteModel*>(p->dataModel());
        ASSERT_TRUE(recoloured);
        Pixa::RgbColor want[16];
        recoloured->getEntries(0, 16, want);
        std::unique_ptr<CsSpace> palette(csSpaceRepConstructor1(csRgb, 16, 0, engineEntries, 0));
        // Four indices are enough, since the loop below compares all 16 palette entries and not
        // the pixels.
        std::uint8_t indices[4] = {0, 1, 2, 3};
        std::unique_ptr<QrImg> indexed(qrImgRepConstructor6(indices, {4, 1}, qrPixTyp8, *palette));
        std::unique_ptr<Qrf> rows(newQrfColorAdjust(indexed->reader(), table.get()));
        ASSERT_TRUE(rows);
        for (int i = 0; i < 16; ++i) {
            const CsRgb8 got = rows->colorSpace().entry(i);
            // Alpha is compared too, so both sides must also treat the transparent entries alike.
            ASSERT_EQ(got, (CsRgb8{want[i].red, want[i].green, want[i].blue, want[i].alpha}))
                << "entry " << i << " at " << brightness << " " << contrast << " " << fade;
        }
    }
}

}  // namespace
