/*
 * Checks how KeyColorMapper turns transparency into one reserved pixel value while rows stream
 * through it. Each test builds rows in memory under a given data model, wraps them in a mapper,
 * and compares both the delivered rows and single pixels sent through convertColor. The model
 * alone decides whether anything is mapped, so the same bytes can change under one model and pass
 * through under another. A mapper without a source is covered as well.
 */
#include "imaging/core/models/key_color_mapper.h"

#include "fake_rows.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <gtest/gtest.h>

using namespace Pixa;
using namespace PixaTest;
using DMA = DataModelAttributes;

TEST(KeyColorMapper, GrayLevelsOfNoAlphaBecomeTheFirstOfThem)
{
    RgbGrayModel gray;
    gray.setTransparent(10);
    gray.setTransparent(200);
    // The level 200 shares its meaning with 10, so it is rewritten to 10, while its neighbours 11,
    // 199 and 255 must stay. Reading the key and the model first uses up no row, as the count of 2
    // shows.
    auto* source = new MemoryRows(gray, 6, {Bytes{0, 10, 11, 199, 200, 255}, Bytes{200, 200, 9, 10, 1, 2}});
    KeyColorMapper mapper(source);
    ASSERT_TRUE(mapper.isValid());
    EXPECT_EQ(mapper.getKeyColor(), ImagePixel(DMA::kGray, 10));
    EXPECT_EQ(mapper.dataModel()->pixelType(), DMA::kGray);
    EXPECT_TRUE(dynamic_cast<const RgbGrayModel&>(*mapper.dataModel()).isTransparent(200)) << "model unchanged";
    EXPECT_EQ(mapper.rowsRemaining(), 2);
    EXPECT_EQ(nextRow(mapper, 6), (Bytes{0, 10, 11, 199, 10, 255}));
    EXPECT_EQ(mapper.rowsRemaining(), 1);
    EXPECT_EQ(nextRow(mapper, 6), (Bytes{10, 10, 9, 10, 1, 2}));
    EXPECT_EQ(mapper.rowsRemaining(), 0);

    ImagePixel level(DMA::kGray, 200);
    mapper.convertColor(level);
    EXPECT_EQ(level, ImagePixel(DMA::kGray, 10));
    // The value 200 is a clear gray level here, yet the pixel type is compared too, so a bitonal
    // pixel keeps it.
    ImagePixel bit(DMA::kBitonal, 200);
    mapper.convertColor(bit);
    EXPECT_EQ(bit.value, 200u) << "bitonal values are never mapped";
}

TEST(KeyColorMapper, NoVisibleRgbPixelEqualsTheKey)
{
    auto* source = new MemoryRows(RgbModel(), 3, {rgbRow({{0, 1, 0, 255}, {5, 5, 5, 0}, {7, 7, 7, 128}})});
    KeyColorMapper mapper(source);
    const ImagePixel key = mapper.getKeyColor();
    // 256 is 0x100, the word of (0, 1, 0) with nothing in the other bytes.
    EXPECT_EQ(key, ImagePixel(DMA::kRgb, 256));
    // A visible pixel that happens to equal the key moves to (0, 0, 0), otherwise it would vanish;
    // the clear pixel (5, 5, 5, 0) takes the key. The row path writes 255 for the partial alpha
    // 128, whereas convertColor below keeps 128.
    EXPECT_EQ(nextRow(mapper, 12), rgbRow({{0, 0, 0, 0}, {0, 1, 0, 0}, {7, 7, 7, 255}}));

    struct Case {
        RgbColor in;
        ImagePixel out;
    } cases[] = {
        {{9, 9, 9, 0}, key},
        {{0, 1, 0, 255}, ImagePixel(DMA::kRgb, 0)},
        {{7, 7, 7, 128}, ImagePixel(DMA::kRgb, RgbColor(7, 7, 7, 128).word())},
    };
    for (const Case& c : cases) {
        ImagePixel pixel(DMA::kRgb, c.in.word());
        mapper.convertColor(pixel);
        EXPECT_EQ(pixel, c.out) << int(c.in.red) << " alpha " << int(c.in.alpha);
    }
}

TEST(KeyColorMapper, OpaqueModelsPassUnchanged)
{
    // These are the two pixels that the 32-bit model would change: one with alpha 0 and one with
    // the key's colour.
    auto* source = new MemoryRows(RgbModel(24), 2, {rgbRow({{5, 5, 5, 0}, {0, 1, 0, 255}})});
    KeyColorMapper mapper(source);
    EXPECT_EQ(nextRow(mapper, 8), rgbRow({{5, 5, 5, 0}, {0, 1, 0, 255}}));
    ImagePixel pixel(DMA::kRgb, RgbColor(5, 5, 5, 0).word());
    mapper.convertColor(pixel);
    EXPECT_EQ(pixel.value, RgbColor(5, 5, 5, 0).word());
}

TEST(KeyColorMapper, TransparencyByModel)
{
    RgbGrayModel translucentGray;
    translucentGray.setAlpha(3, 1);
    RgbGrayModel clearGray;
    clearGray.setTransparent(255);
    RgbColor opaque[256];
    for (RgbColor& c : opaque)
        c = RgbColor(1, 2, 3, 255);
    RgbPaletteModel full(256, opaque);
    RgbPaletteModel withHole(256, opaque);
    withHole.setTransparent(77);
    // Only 16 of the 256 entries are given a colour; the others count as clear.
    RgbPaletteModel partial(16, opaque);
    BitonalModel bitonal;
    bitonal.setTransparent(1);
    struct Case {
        const char* name;
        // A reference keeps the derived model from being sliced. The temporaries in the braces
        // live as long as the array, so the loop may use them.
        const DataModel& model;
        bool transparent;
    } cases[] = {
        {"rgba", RgbModel(), true},
        {"rgb", RgbModel(24), false},
        {"gray, alpha 1 is not 0", translucentGray, false},
        {"gray with a clear level", clearGray, true},
        {"full opaque palette", full, false},
        {"palette with a clear entry", withHole, true},
        {"unused entries count: they are clear", partial, true},
        {"bitonal", bitonal, false},
        {"generic", DataModel(DMA::kThirtyTwoBit, 32), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyColorMapper::hasTransparency(c.model), c.transparent) << c.name;
}

TEST(KeyColorMapper, WithoutInputDeliversNothing)
{
    KeyColorMapper mapper(nullptr);
    EXPECT_FALSE(mapper.isValid());
    EXPECT_EQ(mapper.rowsRemaining(), 0);
    DataBuffer row(8);
    // The marker 42 shows that a call without a source leaves the buffer as it was.
    row.data()[0] = 42;
    mapper.getNextRow(row);
    EXPECT_EQ(row.data()[0], 42);
}
