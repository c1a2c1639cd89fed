// The colour the edits paint with: the definition's transparency colour while the image
// shows no pixel of it, else one it does not show (values worked by hand from the images
// ImageMagick makes); and a palette index past the entries in use, applied, grows the
// palette by a clear entry.
#include "hostext/raster/objects/color_utils.h"

#include "hostext/raster/edit/deskew.h"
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

    // The clear colour of the entity's image, the colour applied to it last.
    Pixa::ImagePixel clearColour(const DrDbObjectId& entity)
    {
        VexiImpRasterImageDef* imp =
            VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(entity), DrDb::kForRead, false);
        const Pixa::ImagePixel colour = imp ? imp->transColor(imp->imageA()) : Pixa::ImagePixel();
        if (imp)
            imp->close();
        return colour;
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

// A turn makes 8-bit RGB with alpha of 16-bit gray, whose edits paint with no pixel at
// all, and applies the first colour from white down that the turned picture does not
// show: the next edit paints with that very colour, whether or not the picture shows
// black, so that applying it changes nothing (the 16-bit levels min-is-white, a TIFF
// that shows white and no black).
TEST_F(EditColour, TheEditAfterATurnOfSixteenBitGrayPaintsWithTheColourTheTurnApplied)
{
    const struct {
        const char* label;
        bool minIsWhite;
        Pixa::ImagePixel applied;
    } cases[] = {
        {"black, no white", false, {Attributes::kRgb, 0xFFFFFF}},
        {"white, no black", true, {Attributes::kRgb, 0xFFFFFE}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = makeTiff("levels" + std::to_string(++n) + ".tif",
                                          "-size 12x10 xc:gray40 -fill black -draw 'rectangle 3,3 8,6' "
                                          "-type Grayscale -depth 16");
        if (c.minIsWhite) {
            ASSERT_TRUE(PixaTest::runCommand("/usr/bin/tiffset -s 262 0 '" + path + "'"));
        }
        const DrDbObjectId entity = attach(path);
        DrGePoint3d centre(5.5, 4.5, 0);
        drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [&](DrDbRasterImage* image) {
            DrGeMatrix3d toModel;
            ASSERT_EQ(image->getPixelToModelTransform(toModel), Drft::eOk);
            centre.transformBy(toModel);
        });
        ASSERT_EQ(VexiDeskew(entity, centre, 0, 0.3).doEdit(), eOk);
        ASSERT_EQ(clearColour(entity), c.applied);
        const std::vector<std::uint8_t> turned = definitionPixels(definitionOf(entity));
        const Pixa::ImagePixel next = editColour(entity);
        EXPECT_EQ(next, c.applied);
        ASSERT_EQ(VexiColorUtils().applyEditColor(entity, next), eOk);
        EXPECT_EQ(clearColour(entity), c.applied);
        EXPECT_TRUE(definitionPixels(definitionOf(entity)) == turned);
    }
}

}  // namespace
