// The engine's colour work: the display adjustment's tone tables on gray, colour and
// palette rows (the worked values of the adjustment), look-up tables of 8 and 32 bits over
// every pixel model, conversions against Pillow, and the colour cube and ramps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using namespace enginetest;
using PixaTest::runCommand;

using EngineColour = EngineTest;

using ColourTable = std::array<int, 256>;

// The 256 levels through the adjustment: gray rows, and colour rows (alpha 7, which must
// pass) per channel.
struct ColourAdjusted {
    ColourTable gray{}, red{}, green{}, blue{};
    bool alphaKept = true;
};

// Runs all 256 input levels through one adjustment in two single-row pictures, so a whole tone
// table comes back from two reads. Without a table it returns early with every level 0. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
ColourAdjusted colourAdjusted(double brightness, double contrast, double fade, CsRgb8 colour)
{
    ColourAdjusted out;
    std::unique_ptr<QrColorAdjustTable> table(newQrColorAdjustTable(brightness, contrast, fade, colour));
    EXPECT_TRUE(table);
    if (!table)
        return out;
    std::uint8_t levels[256], colours[4 * 256];
    for (int i = 0; i < 256; ++i) {
        levels[i] = std::uint8_t(i);
        // Red, green and blue all hold i, so pixel i of the result gives each channel's tone for
        // input i.
        colours[4 * i] = colours[4 * i + 1] = colours[4 * i + 2] = std::uint8_t(i);
        colours[4 * i + 3] = 7;
    }
    std::unique_ptr<QrImg> gray(qrImgRepConstructor6(levels, {256, 1}, qrPixTyp8, csGray));
    std::unique_ptr<QrImg> rgba(qrImgRepConstructor6(colours, {256, 1}, qrPixTypRgba, csRgb));
    const Bytes g = rowsOf(newQrfColorAdjust(gray->reader(), table.get()));
    const Bytes c = rowsOf(newQrfColorAdjust(rgba->reader(), table.get()));
    EXPECT_EQ(g.size(), 256u);
    EXPECT_EQ(c.size(), 1024u);
    // EXPECT does not stop the function, so the sizes are tested again here: a row of the wrong
    // length is never indexed and the tables stay 0.
    for (size_t i = 0; i < 256 && g.size() == 256 && c.size() == 1024; ++i) {
        out.gray[i] = g[i];
        out.red[i] = c[4 * i];
        out.green[i] = c[4 * i + 1];
        out.blue[i] = c[4 * i + 2];
        // Once one pixel loses its alpha of 7, the flag stays false for the rest.
        out.alphaKept = out.alphaKept && c[4 * i + 3] == 7;
    }
    return out;
}

// The table that changes nothing: entry i is i.
ColourTable colourIdentity()
{
    ColourTable t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = i;
    return t;
}

// The table that sends every level to the same value v.
ColourTable colourFilled(int v)
{
    ColourTable t{};
    t.fill(v);
    return t;
}

TEST_F(EngineColour, AdjustmentTablesAtTheWorkedValues)
{
    const CsRgb8 black = csBlack;
    EXPECT_EQ(QrColorAdjustTable::neutralBrightness, 50);
    EXPECT_EQ(QrColorAdjustTable::neutralContrast, 50);
    EXPECT_EQ(QrColorAdjustTable::neutralFade, 0);

    // Full contrast splits the scale in the middle: 127 still goes to 0, 128 already to 255.
    ColourTable step{};
    for (int i = 0; i < 256; ++i)
        step[size_t(i)] = i <= 127 ? 0 : 255;
    // Each row gives the expected table for a brightness and contrast without fade. A brightness
    // of 50.001 is so near neutral that every level must still round to itself, and no contrast at
    // all leaves the middle gray 128 everywhere.
    const struct {
        double brightness, contrast;
        ColourTable want;
    } tones[] = {{50, 50, colourIdentity()},   {50.001, 50, colourIdentity()}, {0, 50, colourFilled(0)},
                 {100, 50, colourFilled(255)}, {50, 0, colourFilled(128)},     {50, 100, step}};
    for (const auto& t : tones) {
        const ColourAdjusted a = colourAdjusted(t.brightness, t.contrast, 0, black);
        EXPECT_EQ(a.gray, t.want) << t.brightness << " " << t.contrast;
        EXPECT_EQ(a.red, t.want);
        EXPECT_EQ(a.blue, t.want);
        EXPECT_TRUE(a.alphaKept);
    }
    // The middle values fit a square root curve: 255 * sqrt(64 / 255) is 127.7, so 128, and 255 *
    // sqrt(128 / 255) is 180.7, so 181. Black is expected at 4, where the bare root would give 0.
    const ColourAdjusted bright = colourAdjusted(75, 50, 0, black);
    EXPECT_EQ(bright.gray[0], 4);
    EXPECT_EQ(bright.gray[64], 128);
    EXPECT_EQ(bright.gray[128], 181);
    EXPECT_EQ(bright.gray[255], 255);

    // Fade alone changes the tones.
    const ColourAdjusted slight = colourAdjusted(50, 50, 0.5, {255, 255, 255, 255});
    EXPECT_NE(slight.red, colourIdentity());
    EXPECT_EQ(slight.red[255], 255);

    // A fade of 25 mixes a quarter of the fade colour into each channel. Red 200 gives 0.75 * 200
    // + 0.25 * 255 = 213.75, so 214, while green and blue give 150. Gray rows take the fade
    // colour's luma, about 76 for pure red: 0 becomes 19, and 200 becomes 150 + 19 = 169.
    const ColourAdjusted red = colourAdjusted(50, 50, 25, {255, 0, 0, 255});
    EXPECT_EQ(red.red[0], 64);
    EXPECT_EQ(red.green[0], 0);
    EXPECT_EQ(red.blue[0], 0);
    EXPECT_EQ(red.red[200], 214);
    EXPECT_EQ(red.green[200], 150);
    EXPECT_EQ(red.blue[200], 150);
    EXPECT_EQ(red.gray[0], 19);
    EXPECT_EQ(red.gray[200], 169);
}

TEST_F(EngineColour, AdjustmentRecoloursPalettesAndPassesBits)
{
    // Entry 3 is the one with alpha 0; the cases below look at what the adjustment makes of it.
    const CsRgb8 entries[4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {128, 64, 32, 255}, {10, 20, 30, 0}};
    std::unique_ptr<CsSpace> palette(csSpaceRepConstructor1(csRgb, 4, 0, entries, 0));
    std::uint8_t indices[4] = {3, 2, 1, 0};
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(indices, {4, 1}, qrPixTyp8, *palette));
    struct Case {
        double brightness, fade;
        // Brightness 0 turns entry 3 black. Without fade it is expected back opaque; with a fade
        // of 10 to white it becomes 0.1 * 255 = 25.5, so 26, and keeps its alpha of 0.
        CsRgb8 fadeColour, entry3;
    } cases[] = {{0, 0, csBlack, {0, 0, 0, 255}}, {0, 10, csWhite, {26, 26, 26, 0}}};
    for (const Case& c : cases) {
        std::unique_ptr<QrColorAdjustTable> table(newQrColorAdjustTable(c.brightness, 50, c.fade, c.fadeColour));
        // The filter is declared after the table it was made with, so it is destroyed first. Its
        // colour space can be asked for before a row is read.
        std::unique_ptr<Qrf> rows(newQrfColorAdjust(image->reader(), table.get()));
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->colorSpace().entry(3), c.entry3);
        EXPECT_EQ(rows->colorSpace().count(), 4);
    }
    // The indices pass as they are.
    std::unique_ptr<QrColorAdjustTable> dark(newQrColorAdjustTable(10, 50, 0, csBlack));
    EXPECT_EQ(rowsOf(newQrfColorAdjust(image->reader(), dark.get())), (Bytes{3, 2, 1, 0}));
    // Three pixels from the top bit down: 0xA0 starts with the bits 1, 0, 1.
    std::uint8_t bits[1] = {0xA0};
    std::unique_ptr<QrImg> bitonal(qrImgRepConstructor6(bits, {3, 1}, qrPixTyp1, csBitonal));
    Qrf* passed = newQrfColorAdjust(bitonal->reader(), dark.get());
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->pixTyp(), qrPixTyp1);
    EXPECT_EQ(rowsOf(passed), (Bytes{0xA0}));
    // Settings that are no numbers, or a fade past the scale, make no table.
    EXPECT_EQ(newQrColorAdjustTable(NAN, 50, 0, csBlack), nullptr);
    EXPECT_EQ(newQrColorAdjustTable(50, 50, 101, csBlack), nullptr);
    // Refused, the input stays the caller's.
    std::unique_ptr<Qrf> held(image->reader());
    EXPECT_EQ(newQrfColorAdjust(held.get(), nullptr), nullptr);
}

TEST_F(EngineColour, Lut8OverEveryModel)
{
    std::uint8_t table[256];
    // The inverse: 100 becomes 155 and 250 becomes 5, so a looked-up byte is easy to tell from one
    // that passed.
    for (int i = 0; i < 256; ++i)
        table[i] = std::uint8_t(255 - i);
    std::uint8_t bits[1] = {0x40};
    std::uint8_t levels[3] = {0, 100, 250};
    // The first pixel's alpha of 9 would become 246 if the table were applied to alpha too.
    std::uint8_t colours[8] = {0, 100, 250, 9, 1, 2, 3, 255};
    std::uint8_t opaque[8] = {0, 100, 250, 255, 1, 2, 3, 255};
    const CsRgb8 entries[3] = {csBlack, csWhite, {1, 2, 3, 255}};
    std::unique_ptr<CsSpace> palette(csSpaceRepConstructor1(csRgb, 3, 0, entries, 0));
    std::unique_ptr<QrImg> bitonal(qrImgRepConstructor6(bits, {2, 1}, qrPixTyp1, csBitonal));
    std::unique_ptr<QrImg> gray(qrImgRepConstructor6(levels, {3, 1}, qrPixTyp8, csGray));
    std::unique_ptr<QrImg> indexed(qrImgRepConstructor6(levels, {3, 1}, qrPixTyp8, *palette));
    std::unique_ptr<QrImg> rgb(qrImgRepConstructor6(opaque, {2, 1}, qrPixTypRgb, csRgb));
    std::unique_ptr<QrImg> rgba(qrImgRepConstructor6(colours, {2, 1}, qrPixTypRgba, csRgb));
    // Bits become bytes: the bitonal renderer's 0 -> 0, 1 -> 1.
    const std::uint8_t identityOfBits[2] = {0, 1};
    Qrf* fromBits = newQrfLut8(bitonal->reader(), identityOfBits, 2);
    ASSERT_TRUE(fromBits);
    EXPECT_EQ(fromBits->pixTyp(), qrPixTyp8);
    EXPECT_EQ(rowsOf(fromBits), (Bytes{0, 1}));
    EXPECT_EQ(rowsOf(newQrfLut8(gray->reader(), table, 256)), (Bytes{255, 155, 5}));
    // A short table leaves the values past it alone; the palette stays.
    Qrf* short8 = newQrfLut8(indexed->reader(), table, 2);
    ASSERT_TRUE(short8);
    EXPECT_TRUE(short8->colorSpace().sameAs(*palette));
    // With two entries only the value 0 is looked up, to 255; 100 and 250 pass.
    EXPECT_EQ(rowsOf(short8), (Bytes{255, 100, 250}));
    // The fourth byte of an RGB pixel stays 255 and is not inverted to 0.
    EXPECT_EQ(rowsOf(newQrfLut8(rgb->reader(), table, 256)), (Bytes{255, 155, 5, 255, 254, 253, 252, 255}));
    EXPECT_EQ(rowsOf(newQrfLut8(rgba->reader(), table, 256)), (Bytes{255, 155, 5, 9, 254, 253, 252, 255}));
    // One reader serves all three refusals, since each must leave it with its owner. The table's
    // length has to be from 1 to 256, so the checks sit just outside both ends.
    std::unique_ptr<Qrf> held(gray->reader());
    EXPECT_EQ(newQrfLut8(held.get(), table, 0), nullptr);
    EXPECT_EQ(newQrfLut8(held.get(), table, 257), nullptr);
    EXPECT_EQ(newQrfLut8(held.get(), nullptr, 2), nullptr);
}

TEST_F(EngineColour, Lut32LooksColoursUpChannelByChannel)
{
    // The opaque grays: every channel finds itself, and alpha becomes opaque.
    CsRgb8 opaque[256];
    for (int i = 0; i < 256; ++i)
        opaque[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255};
    std::uint8_t colours[8] = {200, 10, 60, 0, 1, 2, 3, 128};
    std::unique_ptr<QrImg> rgba(qrImgRepConstructor6(colours, {2, 1}, qrPixTypRgba, csRgb));
    // The alphas 0 and 128 of the source are gone: both pixels end at 255, the alpha of the
    // table's entries.
    EXPECT_EQ(rowsOf(newQrfLut32(rgba->reader(), opaque, 256)), (Bytes{200, 10, 60, 255, 1, 2, 3, 255}));
    // Bits and values take whole entries; a value past the table its own colour.
    const CsRgb8 inks[2] = {{250, 240, 230, 0}, {5, 6, 7, 255}};
    // The pixels are 1 and then 0, so the second ink comes out first, and the first ink brings its
    // alpha of 0 along.
    std::uint8_t bits[1] = {0x80};
    std::unique_ptr<QrImg> bitonal(qrImgRepConstructor6(bits, {2, 1}, qrPixTyp1, csBitonal));
    Qrf* coloured = newQrfLut32(bitonal->reader(), inks, 2);
    ASSERT_TRUE(coloured);
    EXPECT_EQ(coloured->pixTyp(), qrPixTypRgba);
    EXPECT_EQ(rowsOf(coloured), (Bytes{5, 6, 7, 255, 250, 240, 230, 0}));
    std::uint8_t levels[3] = {1, 0, 99};
    std::unique_ptr<QrImg> gray(qrImgRepConstructor6(levels, {3, 1}, qrPixTyp8, csGray));
    EXPECT_EQ(rowsOf(newQrfLut32(gray->reader(), inks, 2)),
              (Bytes{5, 6, 7, 255, 250, 240, 230, 0, 99, 99, 99, 255}));
    std::unique_ptr<Qrf> held(gray->reader());
    EXPECT_EQ(newQrfLut32(held.get(), nullptr, 2), nullptr);
}

// Makes the pictures the conversions are held against. The second command reads the first one's
// output, so it runs only after success. The bitonal picture is made from the same gray pixels
// that are saved, and without dithering, so that each pixel depends on its own level alone and can
// be compared exactly.
PixaTest::SharedFixture g_converted("hostraster-convert", [](const std::string& folder) {
    const std::string src = folder + "/rgb.ppm";
    return runCommand("/usr/bin/convert -size 48x20 gradient:orange-navy -fill lime -draw 'circle 30,10 36,14' "
                      "-depth 8 PPM:'" + src + "'") &&
           runCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + src +
                      "'); g = im.convert('L'); g.save('" + folder + "/gray.pgm'); g.convert('1', "
                      "dither=Image.Dither.NONE).save('" + folder + "/bitonal.pbm')\"");
});

TEST_F(EngineColour, ConversionsEqualPillows)
{
    const Colours rgb = readNetpbm(g_converted.file("rgb.ppm"));
    const Colours gray = readNetpbm(g_converted.file("gray.pgm"));
    const Colours bitonal = readNetpbm(g_converted.file("bitonal.pbm"));
    ASSERT_GT(rgb.width, 0);
    ASSERT_GT(bitonal.width, 0);
    const Picture colour = pictureOf(rgb, Model::rgb);
    // Pillow rounds its luma in sixteenths of a sixteen-bit unit, the engine in
    // thousandths.
    EXPECT_LE(largestDifference(coloursOf(newQrfConvert(colour.image->reader(), csGray, qrPixTyp8, qrPixelNull)), gray),
              1);
    // Starts from Pillow's gray, not the engine's: a luma one level off could otherwise tip a
    // pixel over the threshold, and the bits must match exactly.
    const Picture levels = pictureOf(gray, Model::gray);
    const Colours bits = coloursOf(newQrfConvert(levels.image->reader(), csBitonal, qrPixTyp1, qrPixelNull));
    EXPECT_EQ(largestDifference(bits, bitonal), 0) << firstDifference(bits, bitonal);
    // Every model to colours and back keeps its pixels.
    for (Model m : kModels) {
        const Picture p = pictureOf(rgb, m);
        // The round trip is measured against the picture as its model holds it, since a model such
        // as gray has already lost colours of the original.
        const Colours direct = coloursOf(p.image->reader());
        Qrf* up = newQrfConvert(p.image->reader(), csRgb, qrPixTypRgba, qrPixelNull);
        ASSERT_TRUE(up);
        // The second conversion takes the first as its input, so only the last filter is read.
        Qrf* back = newQrfConvert(up, *p.space, p.type, qrPixelNull);
        EXPECT_EQ(largestDifference(coloursOf(back), direct), 0) << nameOf(m);
    }
}

TEST_F(EngineColour, ColourCubeAndRamps)
{
    // Levels for red, green and blue: 6 * 7 * 6 = 252 entries.
    const std::int32_t cube[3] = {6, 7, 6};
    const CsRgb8 ends[2] = {csBlack, csWhite};
    std::unique_ptr<CsSpace> space(csSpaceRepConstructor2(csRgb, cube, 0, ends, 0));
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->isIndexed());
    ASSERT_EQ(space->count(), 252);
    // Six levels lie 255 / 5 = 51 apart. Seven lie 42.5 apart and halves round up, so 42.5 gives
    // 43 and 127.5 gives 128.
    const int reds[6] = {0, 51, 102, 153, 204, 255};
    const int greens[7] = {0, 43, 85, 128, 170, 213, 255};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) {
                // Blue runs fastest and red slowest: r 1, g 2, b 3 is entry (7 + 2) * 6 + 3 = 57,
                // with the colour 51, 85, 153. Blue shares the red levels, as both have six.
                const CsRgb8 e = space->entry((r * 7 + g) * 6 + b);
                ASSERT_EQ(e, (CsRgb8{std::uint8_t(reds[r]), std::uint8_t(greens[g]), std::uint8_t(reds[b]), 255}))
                    << r << " " << g << " " << b;
            }
    // 7 * 7 * 7 is 343 colours, more than the 256 a byte can index.
    const std::int32_t tooMany[3] = {7, 7, 7};
    EXPECT_EQ(csSpaceRepConstructor2(csRgb, tooMany, 0, ends, 0), nullptr);

    // 256 levels from one colour to another, alpha with them.
    const std::int32_t levels = 256;
    const CsRgb8 from{10, 20, 30, 255}, to{250, 240, 230, 0};
    const CsRgb8 pair[2] = {from, to};
    // A gray base has one component, so a single count is passed where the RGB cube needed three.
    std::unique_ptr<CsSpace> ramp(csSpaceRepConstructor2(csGray, &levels, 0, pair, 0));
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->count(), 256);
    EXPECT_EQ(ramp->entry(0), from);
    EXPECT_EQ(ramp->entry(255), to);
    // Entry 51 lies 51 / 255 = 0.2 of the way: 10 + 0.2 * 240 = 58, 20 + 0.2 * 220 = 64, 30 + 0.2
    // * 200 = 70, and alpha 255 - 51 = 204.
    EXPECT_EQ(ramp->entry(51), (CsRgb8{58, 64, 70, 204}));
    // Pixels stored into a ramp of other colours take its nearest level, not their gray.
    std::uint8_t out[1] = {0};
    std::unique_ptr<QrImg> image(qrImgRepConstructor6(out, {1, 1}, qrPixTyp8, *ramp));
    // The colour is that of level 51, while its luma is about 63, so the index stored shows which
    // of the two was used.
    ASSERT_EQ(image->fill(QrPixel{3, {58, 64, 70, 0}}), 0);
    EXPECT_EQ(image->row(0)[0], 51);
}

}  // namespace
