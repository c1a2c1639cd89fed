// The colour the edits paint with: the definition's transparency colour while the image
// shows no pixel of it, else one it does not show (values worked by hand from the images
// ImageMagick makes); and a palette index past the entries in use, applied, grows the
// palette by a clear entry.
#include "hostext/raster/objects/color_utils.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "tests/hostext/raster_module_fixture.h"

#include <optional>
#include <string>

namespace {

using hostexttest::RasterModuleTest;
using Attributes = Pixa::DataModelAttributes;

class EditColour : public RasterModuleTest {
protected:
    // The edit colour of the entity's definition, its transparency colour first set (not
    // applied) to preset when given.
    Pixa::ImagePixel editColour(const DrDbObjectId& entity, std::optional<Pixa::ImagePixel> preset = {})
    {
        VexiImpRasterImageDef* imp =
            VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(entity), DrDb::kForWrite, false);
        if (!imp)
            return Pixa::ImagePixel();
        if (preset)
            imp->setTransColor(DrDbObjectId(), *preset);
        const Pixa::ImagePixel colour = imp->editColor();
        imp->close();
        return colour;
    }

    // The palette of the entity's image: its entries in use, and the index of a colour.
    int paletteEntries(const DrDbObjectId& entity, Pixa::RgbColor find = {}, int* found = nullptr)
    {
        VexiImpRasterImageDef* imp =
            VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(entity), DrDb::kForRead, false);
        const auto* palette = imp && imp->imageA() ? dynamic_cast<const Pixa::RgbPaletteModel*>(
                                                         Pixa::Image::rep(*imp->imageA())->dataModel())
                                                   : nullptr;
        int count = 0;
        if (palette) {
            count = palette->numEntries();
            Pixa::RgbColor colors[256];
            palette->getEntries(0, count, colors);
            for (int i = 0; found && i < count; ++i)
                if (colors[i].red == find.red && colors[i].green == find.green && colors[i].blue == find.blue &&
                    colors[i].alpha == 255)
                    *found = i;
            for (int i = 0; found && i < count; ++i)
                alphas[size_t(i)] = palette->alpha(uint8_t(i));
        }
        if (imp)
            imp->close();
        return count;
    }

    uint8_t alphas[256] = {};
};

TEST_F(EditColour, AColourTheImageShowsGivesWayToOneItDoesNot)
{
    const struct {
        const char* label;
        const char* arguments;  // 8 x 8 pixels, black at the top left
        Pixa::ImagePixel expected;
    } cases[] = {
        // Black, the default, shows: the first colour from white down that no pixel has.
        {"RGB", "xc:red -fill black -draw 'point 0,0' -type TrueColor -depth 8", {Attributes::kRgb, 0xFFFFFF}},
        {"RGB with white", "xc:white -fill black -draw 'point 0,0' -fill red -draw 'point 1,1' -type TrueColor "
                           "-depth 8", {Attributes::kRgb, 0xFFFFFE}},
        // Gray: white, or black, where the image has none; neither free: an RGB colour
        // that is no gray.
        {"gray", "xc:gray50 -fill black -draw 'point 0,0' -fill 'rgb(254,254,254)' -draw 'point 1,1' "
                 "-type Grayscale -depth 8", {Attributes::kGray, 255}},
        {"gray with white", "xc:white -fill black -draw 'point 0,0' -fill gray50 -draw 'point 1,1' "
                            "-type Grayscale -depth 8", {Attributes::kRgb, 0xFFFFFE}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const DrDbObjectId entity =
            attach(makeTiff("image" + std::to_string(++n) + ".tif", std::string("-size 8x8 ") + c.arguments));
        EXPECT_EQ(editColour(entity), c.expected);
    }
    SCOPED_TRACE("gray without black");
    const DrDbObjectId gray =
        attach(makeTiff("white.tif", "-size 8x8 xc:white -fill gray40 -draw 'point 0,0' -type Grayscale -depth 8"));
    EXPECT_EQ(editColour(gray, Pixa::ImagePixel(Attributes::kGray, 255)), Pixa::ImagePixel(Attributes::kGray, 0));
    // A colour no pixel shows stays.
    EXPECT_EQ(editColour(gray, Pixa::ImagePixel(Attributes::kGray, 7)), Pixa::ImagePixel(Attributes::kGray, 7));
}

TEST_F(EditColour, APaletteGrowsByAClearEntryElseTakesAnUnusedOne)
{
    // A PNG whose clear entry is a pixel's and every entry used: one entry more, clear,
    // the others opaque.
    const std::string png = file("clear.png");
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 8x8 xc:red -fill blue -draw 'rectangle 0,0 3,7' "
                                     "-alpha set -region 2x2+6+6 -alpha transparent +region PNG8:'" + png + "'"));
    const DrDbObjectId entity = attach(png);
    int red = -1;
    const int entries = paletteEntries(entity, Pixa::RgbColor(255, 0, 0), &red);
    ASSERT_GE(red, 0);
    const Pixa::ImagePixel showsRed(Attributes::kPalette, uint64_t(red));
    const Pixa::ImagePixel grown = editColour(entity, showsRed);
    ASSERT_EQ(grown, Pixa::ImagePixel(Attributes::kPalette, uint64_t(entries)));
    ASSERT_EQ(VexiColorUtils().applyTransColor(entity, grown, DrDbObjectId()), eOk);
    ASSERT_EQ(paletteEntries(entity, Pixa::RgbColor(255, 0, 0), &red), entries + 1);
    for (int i = 0; i <= entries; ++i)
        EXPECT_EQ(alphas[i], i == entries ? 0 : 255) << i;
    // Red shows again: the new entry, which no pixel has, is taken.
    EXPECT_EQ(editColour(entity, showsRed), grown);
}

}  // namespace
