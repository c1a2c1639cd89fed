// Each source kind converted to the destination's kind on its way into the merge.
#include "edit_fixture.h"

#include "kernel/edit/image_merge.h"

#include <set>

using namespace edittest;

namespace {

constexpr auto kRgb = Pixa::DataModelAttributes::kRgbModel;
constexpr auto kGray = Pixa::DataModelAttributes::kGrayModel;
constexpr auto kPalette = Pixa::DataModelAttributes::kPaletteModel;
constexpr auto kBitonal = Pixa::DataModelAttributes::kBitonalModel;

// An empty polygon stands for no clip.
const DrArray<DrGePoint2d> kNoClip(0, 8);

// One source laid at (0, 0) over a destination of its size; the merged region.
struct OneSource {
    // The merge works on raw pointers to both images. Being declared last it is destroyed first,
    // so the images outlive it; keep this order.
    std::unique_ptr<Pixa::Image> destination;
    std::unique_ptr<Pixa::Image> source;
    std::unique_ptr<VexiImageMerge> merge;

    // The model pointers belong to the caller. The single references value is passed for both of
    // the merge's reference arguments.
    OneSource(const Picture& d, const Pixa::DataModel* dModel, const Picture& s, const Pixa::DataModel* sModel,
              Pixa::ImagePixel background, double references = 0.0)
        : destination(makeImage(d, dModel)), source(makeImage(s, sModel))
    {
        merge = std::make_unique<VexiImageMerge>(destination.get(), background, references, references);
    }
    // Brightness and contrast default to 50, the setting that changes nothing.
    Picture colour(Pixa::ImagePixel key, bool transparent, double brightness = 50.0, double contrast = 50.0)
    {
        EXPECT_EQ(merge->add(source.get(), DrGeMatrix2d(), key, transparent, kNoClip, brightness, contrast), eOk);
        return result();
    }
    // The overload for bitonal sources: set bits take the foreground and clear bits the
    // background, or show the destination when transparent.
    Picture bitonal(Pixa::RgbColor foreground, Pixa::RgbColor background, bool transparent)
    {
        EXPECT_EQ(merge->add(source.get(), DrGeMatrix2d(), foreground, background, transparent, kNoClip), eOk);
        return result();
    }
    Picture result()
    {
        // grown and offset start with values the merge must overwrite. A source of the
        // destination's size laid at (0, 0) neither enlarges the region nor moves it.
        Pixa::RowProviderInterface* rows = nullptr;
        bool grown = true;
        Pixa::Offset offset(-1, -1);
        merge->result(rows, grown, offset);
        EXPECT_FALSE(grown);
        EXPECT_EQ(offset, Pixa::Offset(0, 0));
        return readRows(rows);
    }
    // Reads the palette of the destination image itself, because adding a source may change its
    // entries. Usable with palette destinations only: for another model the cast gives null.
    std::vector<Pixa::RgbColor> destinationPalette()
    {
        const auto* p = dynamic_cast<const Pixa::RgbPaletteModel*>(Pixa::Image::rep(*destination)->dataModel());
        std::vector<Pixa::RgbColor> out(size_t(p->numEntries()));
        p->getEntries(0, p->numEntries(), out.data());
        return out;
    }
};

// Consecutive levels that wrap at 256, so a 16 by 16 picture starting at 0 holds each level
// exactly once.
Picture levels(int w, int h, uint32_t first)
{
    Picture p(w, h, kGray);
    for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = uint32_t(first + i) % 256;
    return p;
}

// Pixels with an odd x + y are set and (0, 0) is clear, so set and clear bits both occur in equal
// number at 8 by 6.
Picture checker(int w, int h)
{
    Picture p(w, h, kBitonal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(x, y) = (x + y) % 2;
    return p;
}

// A set with a single element proves that the whole picture has one value.
std::set<uint32_t> valuesOf(const Picture& p)
{
    return std::set<uint32_t>(p.px.begin(), p.px.end());
}

const Pixa::ImagePixel kGrayBackground(Pixa::DataModelAttributes::kGray, 0);

}  // namespace

TEST(MergeConversionTest, BrightnessAndContrastOfColourSources)
{
    // The source is flat 128 over a destination of flat 9, so a pixel the source failed to cover
    // would show up as 9.
    const Picture gray(4, 4, kGray, 128);
    const auto grayModel = modelFor(kGray);
    struct Case {
        const char* what;
        double reference, brightness, contrast;
        uint32_t expected;
    };
    // Ten steps of brightness away from 50 move a level by 51: 128 + 51 = 179 and 128 - 51 = 77. A
    // gamma g maps v to 255 * (v / 255) ^ (1 / g): 0.5 squares the fraction and gives 64.25, hence
    // 64. A gamma near 0 drives 128 down to 0, a huge one drives it up to 255.
    const Case cases[] = {
        {"neither, whatever the references", 30.0, 50.0, 50.0, 128},
        {"brightness 60 over reference 0: +51", 0.0, 60.0, 50.0, 179},
        {"brightness 40 over reference 0: -51", 0.0, 40.0, 50.0, 77},
        {"contrast 75 over reference 0: gamma 0.5", 0.0, 50.0, 75.0, 64},
        {"contrast 100 over reference 0: gamma 0.001", 0.0, 50.0, 100.0, 0},
        {"contrast 30 over reference 30: gamma 99999", 30.0, 50.0, 30.0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh merge for each case, because sources added to the same merge pile up.
        OneSource one(Picture(4, 4, kGray, 9), grayModel.get(), gray, grayModel.get(), kGrayBackground, c.reference);
        EXPECT_EQ(valuesOf(one.colour(Pixa::ImagePixel(), false, c.brightness, c.contrast)), std::set<uint32_t>{c.expected});
    }
}

TEST(MergeConversionTest, BitonalSourcesIntoGrayGiveTheColoursGrayLevels)
{
    const auto grayModel = modelFor(kGray);
    const auto bitModel = modelFor(kBitonal);
    const Picture bits = checker(8, 6);
    {
        OneSource one(Picture(8, 6, kGray, 77), grayModel.get(), bits, bitModel.get(), kGrayBackground);
        // Not transparent, so the destination's 77 must not show anywhere.
        const Picture out = one.bitonal(Pixa::RgbColor(0, 0, 0), Pixa::RgbColor(255, 255, 255), false);
        for (size_t i = 0; i < out.px.size(); ++i)
            EXPECT_EQ(out.px[i], bits.px[i] ? 0u : 255u);
    }
    {
        // Equal gray levels: the clear bits move off the set bits' level.
        OneSource one(Picture(8, 6, kGray, 77), grayModel.get(), bits, bitModel.get(), kGrayBackground);
        const Picture out = one.bitonal(Pixa::RgbColor(128, 128, 128), Pixa::RgbColor(128, 128, 128), false);
        for (size_t i = 0; i < out.px.size(); ++i)
            EXPECT_EQ(out.px[i], bits.px[i] ? 128u : 0u);
    }
    {
        // Transparent clear bits let the destination show.
        OneSource one(Picture(8, 6, kGray, 77), grayModel.get(), bits, bitModel.get(), kGrayBackground);
        // Only the foreground reaches the picture here; the white background is given but must not
        // appear as 255.
        const Picture out = one.bitonal(Pixa::RgbColor(10, 10, 10), Pixa::RgbColor(255, 255, 255), true);
        for (size_t i = 0; i < out.px.size(); ++i)
            EXPECT_EQ(out.px[i], bits.px[i] ? 10u : 77u);
    }
}

TEST(MergeConversionTest, BitonalSourcesIntoAPaletteFindOrTakeEntries)
{
    const auto bitModel = modelFor(kBitonal);
    const Picture bits = checker(8, 6);
    const Pixa::RgbColor red(255, 0, 0, 255), blue(0, 0, 255, 255), green(0, 255, 0, 255);
    struct Case {
        const char* what;
        std::vector<Pixa::RgbColor> palette;
        std::vector<uint32_t> used;  // indexes the destination's pixels use
        Pixa::RgbColor foreground, background;
        std::vector<Pixa::RgbColor> expectedPalette;  // the first entries afterwards
        // The palette indexes expected for set and for clear source bits.
        uint32_t setIndex, clearIndex;
    };
    // In the first case (255, 1, 0) is one step from entry 0, and blue is one step from entry 1 in
    // red and in blue, so both reuse those entries. In the second no entry is near blue; index 2
    // is used by no pixel, so its colour is replaced, while red is found at 0.
    const Case cases[] = {
        {"both colours within a step: nothing added", {red, Pixa::RgbColor(1, 0, 254, 255), green}, {0, 1, 2},
         Pixa::RgbColor(255, 1, 0), blue, {red, Pixa::RgbColor(1, 0, 254, 255), green}, 0, 1},
        {"a new colour takes the one unused index", {red, green, Pixa::RgbColor(9, 9, 9, 255)}, {0, 1}, blue, red,
         {red, green, blue}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto model = modelFor(kPalette, int(c.palette.size()), c.palette.data());
        Picture d(8, 6, kPalette);
        // Cycling through the list puts every listed index into the 48 pixels; an index left off
        // the list is therefore unused and free to take a new colour.
        for (size_t i = 0; i < d.px.size(); ++i)
            d.px[i] = c.used[i % c.used.size()];
        OneSource one(d, model.get(), bits, bitModel.get(), Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 0));
        const Picture out = one.bitonal(c.foreground, c.background, false);
        const auto after = one.destinationPalette();
        // The top byte is alpha; masking it off compares red, green and blue alone.
        for (size_t i = 0; i < c.expectedPalette.size(); ++i)
            EXPECT_EQ(after[i].word() & 0xffffff, c.expectedPalette[i].word() & 0xffffff) << i;
        for (size_t i = 0; i < out.px.size(); ++i)
            EXPECT_EQ(out.px[i], bits.px[i] ? c.setIndex : c.clearIndex);
    }
}

TEST(MergeConversionTest, TheKeyIndexIsNeverGivenAColour)
{
    // 256 entries, every index but 0 (the key index) in use: no room for a new colour.
    std::vector<Pixa::RgbColor> palette(256);
    // Every entry has blue 0, so neither (0, 0, 255) nor (0, 255, 255) used below is close to any
    // of them.
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = Pixa::RgbColor(uint8_t(i), uint8_t(i), 0, 255);
    const auto model = modelFor(kPalette, 256, palette.data());
    Picture d(16, 16, kPalette);
    // i runs to 255 and 1 + i % 255 covers 1 to 255, with 1 used twice. Index 0 is thus the one
    // unused index, and it is the background key.
    for (size_t i = 0; i < d.px.size(); ++i)
        d.px[i] = uint32_t(1 + i % 255);
    OneSource one(d, model.get(), checker(16, 16), modelFor(kBitonal).get(),
                  Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 0));
    // The merged pixels do not matter here, only what the call does to the palette: both colours
    // want an entry and neither may take index 0.
    one.bitonal(Pixa::RgbColor(0, 0, 255), Pixa::RgbColor(0, 255, 255), false);
    const auto after = one.destinationPalette();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(after[size_t(i)].word() & 0xffffff, palette[size_t(i)].word() & 0xffffff) << i;
}

TEST(MergeConversionTest, PaletteKeysFoldOntoTheFirstTransparentEntry)
{
    std::vector<Pixa::RgbColor> entries(12);
    for (int i = 0; i < 12; ++i)
        entries[size_t(i)] = Pixa::RgbColor(uint8_t(20 * i), 0, 0, 255);
    // Two entries get alpha 0. It is their pixels that should turn transparent, whatever key is
    // passed.
    entries[3].alpha = 0;
    entries[9].alpha = 0;
    const auto model = modelFor(kPalette, 12, entries.data());
    Picture s(12, 4, kPalette);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            s.at(x, y) = uint32_t(x);
    const Picture d(12, 4, kPalette, 5);
    OneSource one(d, model.get(), s, model.get(), Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 0));
    // The key passed is 7, yet column 7 keeps its own index and columns 3 and 9 show the
    // destination's 5. Column 5 proves nothing by itself, as source and destination both hold 5
    // there.
    const Picture out = one.colour(Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 7), true);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(out.at(x, 2), x == 3 || x == 9 ? 5u : uint32_t(x)) << x;
}

TEST(MergeConversionTest, GrayAndRgbSourcesIntoOtherKinds)
{
    // A gray source onto a palette that is the exact gray ramp passes unchanged.
    std::vector<Pixa::RgbColor> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[size_t(i)] = Pixa::RgbColor(uint8_t(i), uint8_t(i), uint8_t(i), 255);
    const auto rampModel = modelFor(kPalette, 256, ramp.data());
    const auto grayModel = modelFor(kGray);
    const Picture gray = levels(16, 16, 0);
    {
        OneSource one(Picture(16, 16, kPalette), rampModel.get(), gray, grayModel.get(),
                      Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 0));
        const Picture out = one.colour(Pixa::ImagePixel(), false);
        // Entry i of the ramp is gray level i, so a correct index equals the source's level and
        // the two pictures can be compared directly.
        EXPECT_EQ(out.px, gray.px);
    }
    // RGB onto bitonal: gray, then ink at 127 and below.
    const auto rgbModel = modelFor(kRgb);
    Picture colours(6, 1, kRgb);
    // 127 and 128 sit on either side of the ink threshold. Red weighs 0.299 * 255 = 76 and becomes
    // ink; green weighs 0.587 * 255 = 150 and stays clear.
    const uint32_t words[6] = {Pixa::RgbColor(0, 0, 0, 255).word(),     Pixa::RgbColor(127, 127, 127, 255).word(),
                               Pixa::RgbColor(128, 128, 128, 255).word(), Pixa::RgbColor(255, 0, 0, 255).word(),
                               Pixa::RgbColor(0, 255, 0, 255).word(),     Pixa::RgbColor(255, 255, 255, 255).word()};
    std::copy(words, words + 6, colours.px.begin());
    {
        OneSource one(Picture(6, 1, kBitonal), modelFor(kBitonal).get(), colours, rgbModel.get(),
                      Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0));
        const Picture out = one.colour(Pixa::ImagePixel(), false);
        // Gray levels 0, 127, 128, 76, 150, 255.
        EXPECT_EQ(out.px, (std::vector<uint32_t>{1, 1, 0, 1, 0, 0}));
    }
    // Gray onto RGB: the levels as gray colours.
    {
        OneSource one(Picture(16, 16, kRgb), rgbModel.get(), gray, grayModel.get(),
                      Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0));
        const Picture out = one.colour(Pixa::ImagePixel(), false);
        // Multiplying by 0x010101 copies the level into the three colour bytes, 5 becoming
        // 0x050505. The mask drops alpha, which the gray source does not define.
        for (size_t i = 0; i < out.px.size(); ++i)
            EXPECT_EQ(out.px[i] & 0xffffff, gray.px[i] * 0x010101u) << i;
    }
}
