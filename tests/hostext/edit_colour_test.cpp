// The colour the edits paint what they remove with: white, hidden, in a place of the data
// model that no pixel the image shows takes, whatever the user's transparency colour
// (values worked by hand from the images ImageMagick and Pillow make); made ready, the
// image hides no more than before and shows nothing otherwise.
#include "hostext/raster/objects/color_utils.h"

#include "hostext/raster/edit/deskew.h"
#include "hostext/raster/rubbersheet/rubber_sheet.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/hostext/raster_module_fixture.h"

#include <optional>
#include <string>

namespace {

using hostexttest::RasterModuleTest;
using hostexttest::storedPixels;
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

TEST_F(EditColour, RemovedPixelsAreWhiteInAPlaceNoPixelShownTakes)
{
    const struct {
        const char* label;
        const char* arguments;  // 8 x 8 pixels
        Pixa::ImagePixel expected;
    } cases[] = {
        // RGB hides by the alpha of each pixel: white, whatever the picture shows.
        {"RGB", "xc:red -fill black -draw 'point 0,0' -type TrueColor -depth 8", {Attributes::kRgb, 0xFFFFFF}},
        {"RGB with white", "xc:white -fill black -draw 'point 0,0' -fill red -draw 'point 1,1' -type TrueColor "
                           "-depth 8", {Attributes::kRgb, 0xFFFFFF}},
        // Gray: level 255 where no pixel shows it; else RGB white, which turns the image into
        // RGB with alpha.
        {"gray", "xc:gray50 -fill black -draw 'point 0,0' -fill 'rgb(254,254,254)' -draw 'point 1,1' "
                 "-type Grayscale -depth 8", {Attributes::kGray, 255}},
        {"gray with white", "xc:white -fill black -draw 'point 0,0' -fill gray50 -draw 'point 1,1' "
                            "-type Grayscale -depth 8", {Attributes::kRgb, 0xFFFFFF}},
        {"bitonal", "xc:white -fill black -draw 'point 0,0' -type Bilevel -compress Group4", {Attributes::kBitonal, 0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const DrDbObjectId entity =
            attach(makeTiff("image" + std::to_string(++n) + ".tif", std::string("-size 8x8 ") + c.arguments));
        EXPECT_EQ(editColour(entity), c.expected);
    }
    // The user's colour is the user's: the edits keep to white.
    const DrDbObjectId gray = attach(
        makeTiff("gray.tif", "-size 8x8 xc:gray40 -fill black -draw 'point 0,0' -type Grayscale -depth 8"));
    EXPECT_EQ(editColour(gray, Pixa::ImagePixel(Attributes::kGray, 7)), Pixa::ImagePixel(Attributes::kGray, 255));
    // White the image shows but hides: the removed pixels hide with it.
    const DrDbObjectId hidden = attach(
        makeTiff("hidden.tif", "-size 8x8 xc:white -fill black -draw 'point 0,0' -type Grayscale -depth 8"));
    ASSERT_EQ(VexiColorUtils().applyTransColor(hidden, Pixa::ImagePixel(Attributes::kGray, 255), DrDbObjectId()), eOk);
    EXPECT_EQ(editColour(hidden), Pixa::ImagePixel(Attributes::kGray, 255));
}

TEST_F(EditColour, APaletteTakesAnUnusedEntryElseGrowsByOneAndHidesWhatItHid)
{
    // A PNG whose clear entry is a pixel's and every entry used: one entry more, white and
    // clear, the file's clear entry still clear, the others opaque.
    const std::string png = file("clear.png");
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 8x8 xc:red -fill blue -draw 'rectangle 0,0 3,7' "
                                     "-alpha set -region 2x2+6+6 -alpha transparent +region PNG8:'" + png + "'"));
    const DrDbObjectId entity = attach(png);
    int red = -1;
    const int entries = paletteEntries(entity, Pixa::RgbColor(255, 0, 0), &red);
    ASSERT_GE(red, 0);
    int clear = -1;
    for (int i = 0; i < entries; ++i)
        if (alphas[i] == 0)
            clear = i;
    ASSERT_GE(clear, 0);
    const Pixa::ImagePixel showsRed(Attributes::kPalette, uint64_t(red));
    const Pixa::ImagePixel grown = editColour(entity, showsRed);
    ASSERT_EQ(grown, Pixa::ImagePixel(Attributes::kPalette, uint64_t(entries)));
    ASSERT_EQ(VexiColorUtils().applyEditColor(entity, grown), eOk);
    int white = -1;
    ASSERT_EQ(paletteEntries(entity, Pixa::RgbColor(255, 255, 255), &white), entries + 1);
    for (int i = 0; i <= entries; ++i)
        EXPECT_EQ(alphas[i], i == entries || i == clear ? 0 : 255) << i;
    EXPECT_EQ(editColour(entity, showsRed), grown) << "once applied, the same";
    EXPECT_EQ(clearColour(entity), grown);

    // 256 entries of which two are used, white among them: the first unused entry that is
    // not the user's colour, in the first colour from white down that no opaque entry has.
    const std::string tif = file("entries.tif");
    ASSERT_TRUE(PixaTest::runCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.new('P', (8, 8), 0); "
        "im.putpalette([255, 255, 255, 0, 0, 255] + [10, 20, 30] * 254); im.putpixel((0, 0), 1); "
        "im.save(sys.argv[1])\" '" + tif + "'"));
    const DrDbObjectId wide = attach(tif);
    const Pixa::ImagePixel third(Attributes::kPalette, 3);
    EXPECT_EQ(editColour(wide, Pixa::ImagePixel(Attributes::kPalette, 2)), third);
    ASSERT_EQ(VexiColorUtils().applyEditColor(wide, third), eOk);
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(wide), DrDb::kForRead,
                                                                                  false);
    ASSERT_NE(imp, nullptr);
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(Pixa::Image::rep(*imp->imageA())->dataModel());
    Pixa::RgbColor entry;
    palette->getEntries(3, 1, &entry);
    imp->close();
    // White less one step of red (red in the low byte), clear.
    EXPECT_EQ(entry, Pixa::RgbColor(254, 255, 255, 0));
    EXPECT_EQ(editColour(wide), third);
}

// Made ready, an RGB image carries an alpha of each pixel and pads with white whatever clear
// colour it came with: a 24-bit image whose clear colour is white already still takes the
// alpha, and a warp of an image with alpha of its own pads its margins white and clear, not
// in the clear colour its file gave it.
TEST_F(EditColour, AnRgbImageIsMadeReadyWhateverClearColourItCameWith)
{
    const Pixa::ImagePixel white(Attributes::kRgb, 0xFFFFFF);
    const DrDbObjectId rgb = attach(makeTiff("rgb.tif", "-size 8x8 xc:red -type TrueColor -depth 8"));
    VexiImpRasterImageDef* imp =
        VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(rgb), DrDb::kForWrite, false);
    ASSERT_NE(imp, nullptr);
    ASSERT_NE(imp->imageA(), nullptr);
    Pixa::Image::rep(*imp->imageA())->setClearColor(white);
    imp->close();
    ASSERT_EQ(VexiColorUtils().applyEditColor(rgb, white), eOk);
    imp = VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(rgb), DrDb::kForRead, false);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(Pixa::Image::rep(*imp->imageA())->dataModel()->bitsUsed(), 32);
    imp->close();

    const std::string png = file("clear.png");
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 8x8 xc:red -alpha set -region 2x2+0+0 -alpha transparent "
                                     "+region PNG32:'" + png + "'"));
    const DrDbObjectId rgba = attach(png);
    DrGeMatrix3d toModel;
    drawing->with<DrDbRasterImage>(rgba, DrDb::kForRead,
                                   [&](DrDbRasterImage* image) { ASSERT_EQ(image->getPixelToModelTransform(toModel), Drft::eOk); });
    DrArray<DrGePoint3d> from, to;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {7.0, 0.0}, {0.0, 7.0}}) {
        from.append(DrGePoint3d(x, y, 0).transformBy(toModel));
        to.append(DrGePoint3d(x + 0.4 * y, y, 0).transformBy(toModel));
    }
    VexiRubberSheet sheet;
    ASSERT_EQ(sheet.setImageId(rgba), eOk);
    ASSERT_EQ(sheet.setModel(VexiRubberSheet::kPolynomial), eOk);
    ASSERT_EQ(sheet.setControlPoints(from, to), eOk);
    ASSERT_TRUE(sheet.isMemAvailable());
    ASSERT_EQ(sheet.doEdit(), eOk);
    // The sheared picture's top-right corner lies outside the source: margin.
    imp = VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(rgba), DrDb::kForRead, false);
    ASSERT_NE(imp, nullptr);
    const Pixa::Size size = Pixa::Image::rep(*imp->imageA())->size();
    const std::vector<std::uint8_t> pixels = storedPixels(*imp->imageA());
    imp->close();
    ASSERT_GT(size.width, 8);
    const std::uint8_t* corner = &pixels[4 * size_t(size.width - 1)];
    EXPECT_EQ(corner[0] | corner[1] << 8 | corner[2] << 16 | corner[3] << 24, 0x00FFFFFF);
}

// A turn makes 8-bit RGB with alpha of 16-bit gray, whose edits paint white with alpha 0:
// the next edit paints with RGB white, which the turn made the image ready for, so that
// making it ready changes nothing (the 16-bit levels min-is-white too).
TEST_F(EditColour, TheEditAfterATurnOfSixteenBitGrayPaintsWithTheColourTheTurnApplied)
{
    int n = 0;
    for (const bool minIsWhite : {false, true}) {
        SCOPED_TRACE(minIsWhite);
        const std::string path = makeTiff("levels" + std::to_string(++n) + ".tif",
                                          "-size 12x10 xc:gray40 -fill black -draw 'rectangle 3,3 8,6' "
                                          "-type Grayscale -depth 16");
        if (minIsWhite) {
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
        const Pixa::ImagePixel white(Attributes::kRgb, 0xFFFFFF);
        ASSERT_EQ(clearColour(entity), white);
        const std::vector<std::uint8_t> turned = definitionPixels(definitionOf(entity));
        const Pixa::ImagePixel next = editColour(entity);
        EXPECT_EQ(next, white);
        ASSERT_EQ(VexiColorUtils().applyEditColor(entity, next), eOk);
        EXPECT_EQ(clearColour(entity), white);
        EXPECT_TRUE(definitionPixels(definitionOf(entity)) == turned);
    }
}

}  // namespace
