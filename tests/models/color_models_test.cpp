/*
 * Pins down what the RGB, palette, gray and bitonal colour models report about themselves, without
 * any pixel rows being converted. Each model is first asked for its type, pixel type and used
 * bits, directly and through a clone. The palette is then tested for how its constructors fix the
 * entry count, which ranges of entries may be set or read, and what counts as equal. Finally every
 * pair of models is asked whether it can convert to or from the other, with a foreign model as the
 * outsider to be refused.
 */
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include "../pipeline/fake_rows.h"
#include "imaging/core/values/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Pixa;
using namespace PixaTest;
using DMA = DataModelAttributes;

namespace {

// A null exception reads as "(none)", which matches no expected text.
std::string messageOf(const PixaExceptionPtr& e)
{
    return e ? reinterpret_cast<const char*>(e->getMessage().data()) : "(none)";
}

// A colour model that is no data model: the models cannot tell its type.
class Stranger : public ColorModelInterface {
public:
    bool canConvertTo(const ColorModelInterface*) const override { return false; }
    RowProviderInterface* getModelConversionTo(const ColorModelInterface*, RowProviderInterface* in) const override
    {
        return in;
    }
    bool canConvertFrom(const ColorModelInterface*) const override { return false; }
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface*, RowProviderInterface* in) const override
    {
        return in;
    }
};

}  // namespace

TEST(ColorModels, DescribeTheirPixels)
{
    struct Case {
        const char* name;
        std::unique_ptr<DataModel> model;
        DMA::DataModelType type;
        DMA::PixelType basic;
        int bitsUsed;
        DMA::PixelType pixel;
    };
    // RgbModel(24) still stores its pixels in 32 bits; only the number of used bits differs.
    Case cases[] = {
        {"rgb", std::make_unique<RgbModel>(), DMA::kRgbModel, DMA::kThirtyTwoBit, 32, DMA::kRgb},
        {"rgb 24", std::make_unique<RgbModel>(24), DMA::kRgbModel, DMA::kThirtyTwoBit, 24, DMA::kRgb},
        {"palette", std::make_unique<RgbPaletteModel>(16), DMA::kPaletteModel, DMA::kEightBit, 8, DMA::kPalette},
        {"gray", std::make_unique<RgbGrayModel>(), DMA::kGrayModel, DMA::kEightBit, 8, DMA::kGray},
        {"bitonal", std::make_unique<BitonalModel>(), DMA::kBitonalModel, DMA::kOneBit, 1, DMA::kBitonal},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<DataModel> clone(c.model->clone());
        for (const DataModel* m : {c.model.get(), clone.get()}) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(m->dataModelType(), c.type);
            EXPECT_EQ(m->basicPixelType(), c.basic);
            EXPECT_EQ(m->bitsUsed(), c.bitsUsed);
            EXPECT_EQ(m->pixelType(), c.pixel);
            const DataModel& original = *c.model;
            // typeid of a dereferenced pointer looks at the object itself, so this fails if
            // clone() returned a plain DataModel in place of the derived model.
            EXPECT_EQ(typeid(*m), typeid(original));
        }
    }
}

TEST(RgbPaletteModel, SizesFromItsConstructor)
{
    const RgbColor red(255, 0, 0, 255);
    RgbColor many[300];
    for (int i = 0; i < 300; ++i)
        many[i] = RgbColor(uint8_t(i), 0, 0, 255);
    // The entry count is held between 2 and the most the bits can address: 1 becomes 2, and 20
    // colours at 4 bits are cut to 2^4 = 16. It does not pass 256, even at 16 bits. Where no bit
    // count is given, 2 entries use 2 bits, and 16 or 256 entries use 8.
    struct Case {
        const char* name;
        RgbPaletteModel model;
        int entries;
        int bitsUsed;
    } cases[] = {
        {"(1)", RgbPaletteModel(1), 2, 2},
        {"(16)", RgbPaletteModel(16), 16, 8},
        {"(300)", RgbPaletteModel(300), 256, 8},
        {"(1, colours)", RgbPaletteModel(1, &red), 2, 2},
        {"(0, none)", RgbPaletteModel(0, nullptr), 2, 2},
        {"(300, colours)", RgbPaletteModel(300, many), 256, 8},
        {"(4 bits, 20, colours)", RgbPaletteModel(4, 20, many), 16, 4},
        {"(8 bits, 1, colours)", RgbPaletteModel(8, 1, &red), 2, 8},
        {"(16 bits, 300, colours): still 256", RgbPaletteModel(16, 300, many), 256, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.model.numEntries(), c.entries) << c.name;
        EXPECT_EQ(c.model.bitsUsed(), c.bitsUsed) << c.name;
    }

    RgbColor two[2];
    // The indexes into cases follow the order of the table above, so a row put in there shifts
    // what is checked here.
    cases[3].model.getEntries(0, 2, two);
    EXPECT_EQ(two[0], red);
    EXPECT_EQ(two[1], RgbColor(128, 128, 128, 255)) << "opaque middle gray";
    cases[4].model.getEntries(0, 2, two);
    EXPECT_EQ(two[0], RgbColor(0, 0, 0, 0)) << "no colour to read";
    RgbColor last;
    cases[5].model.getEntries(255, 1, &last);
    EXPECT_EQ(last, many[255]);
    // Entry 200 lies beyond the sixteen counted, yet it can be asked about; all bytes zero means
    // alpha 0, which is transparent.
    EXPECT_TRUE(cases[1].model.isTransparent(200)) << "entries start at zero";
}

TEST(RgbPaletteModel, EntryRangesAreChecked)
{
    RgbColor colors[16] = {};
    RgbPaletteModel eightBits(16, colors);
    RgbPaletteModel twoBits(2, 2, colors);
    // Setting is bounded by what the bits can address, 256 or 4 here, and getting by the entry
    // count: 250 + 10 = 260 is too far, while 240 + 16 = 256 just fits although only 16 entries
    // are counted. The request for 17 entries has room for 16 in colors, so it must be refused
    // before anything is copied.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* error;  // null: no error
    } cases[] = {
        {"set 250..259", [&] { eightBits.setEntries(250, 10, colors); }, "Attempt to set invalid palette entries"},
        {"set 240..255", [&] { eightBits.setEntries(240, 16, colors); }, nullptr},
        {"set before 0", [&] { eightBits.setEntries(-1, 2, colors); }, "Attempt to set invalid palette entries"},
        {"set 3 of 2 bits", [&] { twoBits.setEntries(3, 1, colors); }, nullptr},
        {"set 4 of 2 bits", [&] { twoBits.setEntries(4, 1, colors); }, "Attempt to set invalid palette entries"},
        {"get 0..16 of 16", [&] { eightBits.getEntries(0, 17, colors); }, "Attempt to get invalid palette entries"},
        {"get 0..15 of 16", [&] { eightBits.getEntries(0, 16, colors); }, nullptr},
        {"get -1 of 16", [&] { eightBits.getEntries(4, -1, colors); }, "Attempt to get invalid palette entries"},
    };
    for (const Case& c : cases) {
        PixaExceptionPtr e = catchPixa(c.call);
        if (!c.error) {
            EXPECT_EQ(e, nullptr) << c.name;
            continue;
        }
        EXPECT_NE(dynamic_cast<RgbPaletteModelException*>(e.get()), nullptr) << c.name;
        EXPECT_EQ(messageOf(e), c.error) << c.name;
        EXPECT_EQ(errorOf(*e), 0);
    }
    EXPECT_EQ(eightBits.numEntries(), 16) << "setting entries does not change the count";
}

TEST(RgbPaletteModel, ComparesColoursButNotAlpha)
{
    const RgbColor colors[3] = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}};
    RgbPaletteModel a(3, colors);
    RgbPaletteModel b(3, colors);
    // Only the alpha of entry 1 changes, and the palettes still compare equal; code that must tell
    // them apart by transparency has to look at the alphas itself.
    b.setAlpha(1, 17);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    RgbPaletteModel c(3, colors);
    const RgbColor other(4, 5, 7, 255);
    c.setEntries(1, 1, &other);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a != c);
    EXPECT_FALSE(a == RgbPaletteModel(2, colors)) << "entry counts differ";
    EXPECT_FALSE(a == RgbPaletteModel(4, 3, colors)) << "used bits differ";
}

TEST(ColorModels, ClonesKeepAlphas)
{
    BitonalModel bitonal;
    bitonal.setTransparent(1);
    std::unique_ptr<BitonalModel> bitonalClone(bitonal.clone());
    EXPECT_TRUE(bitonalClone->isTransparent(1));
    EXPECT_TRUE(bitonalClone->isOpaque(0));

    RgbGrayModel gray;
    EXPECT_EQ(gray.setAlpha(9, 99), 99);
    std::unique_ptr<RgbGrayModel> grayClone(gray.clone());
    EXPECT_EQ(grayClone->alpha(9), 99);

    const RgbColor colors[4] = {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}};
    RgbPaletteModel palette(4, colors);
    palette.setTransparent(2);
    // Entry 10 can be set but lies beyond the count of 4. A clone that copied only the counted
    // entries would lose it and leave alpha 0, which fails the last check.
    palette.setEntries(10, 1, colors);
    std::unique_ptr<RgbPaletteModel> paletteClone(palette.clone());
    EXPECT_TRUE(*paletteClone == palette);
    EXPECT_TRUE(paletteClone->isTransparent(2));
    EXPECT_TRUE(paletteClone->isOpaque(10)) << "entries beyond the count are kept";
}

TEST(ColorModels, OfferTheirConversions)
{
    const RgbModel rgb;
    const RgbPaletteModel palette(16);
    const RgbGrayModel gray;
    const BitonalModel bitonal;
    const ColorModelInterface* models[4] = {&rgb, &palette, &gray, &bitonal};
    // Rows: the asked model (RGB, palette, gray, bitonal); columns: the other one.
    const bool to[4][4] = {
        {true, false, true, false},
        {true, false, true, false},
        {true, true, false, true},
        {true, true, true, false},
    };
    // This table is the first one with rows and columns swapped: a converts from b exactly where b
    // converts to a. A conversion added to one model has to be offered by its partner too. On the
    // diagonal only RGB says yes.
    const bool from[4][4] = {
        {true, true, true, true},
        {false, false, true, true},
        {true, true, false, true},
        {false, false, true, false},
    };
    const Stranger stranger;
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(models[a]->canConvertTo(models[b]), to[a][b]) << a << " to " << b;
            EXPECT_EQ(models[a]->canConvertFrom(models[b]), from[a][b]) << a << " from " << b;
        }
        EXPECT_FALSE(models[a]->canConvertTo(&stranger));
        EXPECT_FALSE(models[a]->canConvertFrom(&stranger));
        // Getting the same pointer back means that no filter was put around the rows, so they can
        // live on the stack.
        MemoryRows rows(rgb, 1, {});
        EXPECT_EQ(models[a]->getModelConversionTo(&stranger, &rows), &rows);
        EXPECT_EQ(models[a]->getModelConversionFrom(&stranger, &rows), &rows);
    }
    MemoryRows grayRows(gray, 1, {});
    EXPECT_EQ(gray.getModelConversionFrom(&gray, &grayRows), &grayRows) << "gray needs no filter from gray";
}
