// Definitions loaded through the module's implementation: the transparency the file carries
// (files written by Pillow, netpbm and ImageMagick, read back by Pillow), the cached colour
// depth, and entity geometry over a loaded image.
#include "tests/hostext/image_chain_fixture.h"

#include "enabler/components/bit_remap.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>

namespace {

using hostexttest::ImageChainTest;
using PixaTest::runCommand;

// Builds the input files once for the tests below. The steps are joined by &&, so the first that
// fails skips the rest and makes the builder return false. The script has to be written before
// python3 is given its path.
PixaTest::SharedFixture g_files("hostext-image-load", [](const std::string& folder) {
    // Palette entry i is (i, 255 - i, 7i mod 256), so a test can work out a colour from its index.
    // The first 48 numbers make 16 entries. In palette200.png pixel (x, y) holds 10x + y, so each
    // index from 0 to 199 occurs exactly once. The .level and .key files keep the values Pillow
    // chose as transparent, and each .rgba file holds the pixels as Pillow reads them back, four
    // bytes apiece.
    const std::string script =
        "from PIL import Image\n"
        "import sys\n"
        "d = sys.argv[1]\n"
        "pal = []\n"
        "for i in range(200): pal += [i, 255 - i, (i * 7) % 256]\n"
        "p = Image.new('P', (20, 10))\n"
        "p.putpalette(pal[:48])\n"
        "p.putdata([(x + y) % 16 for y in range(10) for x in range(20)])\n"
        "p.save(d + '/palette5.png', transparency=5)\n"
        "p.save(d + '/index3.gif', transparency=3)\n"
        "q = Image.new('P', (20, 10))\n"
        "q.putpalette(pal)\n"
        "q.putdata([(x * 10 + y) % 200 for y in range(10) for x in range(20)])\n"
        "q.save(d + '/palette200.png')\n"
        "g = Image.linear_gradient('L').resize((20, 10))\n"
        "g.save(d + '/gray.png', transparency=g.getpixel((7, 3)))\n"
        "open(d + '/gray.level', 'w').write(str(g.getpixel((7, 3))))\n"
        "c = Image.merge('RGB', (g, g.transpose(Image.FLIP_LEFT_RIGHT), g.transpose(Image.FLIP_TOP_BOTTOM)))\n"
        "c.save(d + '/rgb.png', transparency=c.getpixel((4, 6)))\n"
        "r, gg, b = c.getpixel((4, 6))\n"
        "open(d + '/rgb.key', 'w').write(str(r | gg << 8 | b << 16))\n"
        "a = c.convert('RGBA')\n"
        "a.putpixel((13, 2), (9, 8, 7, 0))\n"
        "a.putpixel((2, 5), (1, 2, 3, 0))\n"
        "a.save(d + '/rgba.tif', compression='tiff_deflate')\n"
        "w = Image.new('RGBA', (150, 3), (5, 5, 5, 255))\n"
        "w.putpixel((100, 1), (1, 2, 3, 0))\n"
        "w.putpixel((10, 2), (7, 7, 7, 0))\n"
        "w.save(d + '/wide.tif')\n"
        "for name in ('palette5.png', 'index3.gif', 'palette200.png', 'gray.png', 'rgb.png', 'rgba.tif', 'wide.tif'):\n"
        "    im = Image.open(d + '/' + name).convert('RGBA')\n"
        "    open(d + '/' + name + '.rgba', 'wb').write(im.tobytes())\n";
    return PixaTest::writeFileBytes(folder + "/make.py", PixaTest::Bytes(script.begin(), script.end())) &&
           runCommand("/usr/bin/python3 '" + folder + "/make.py' '" + folder + "'") &&
           runCommand("/usr/bin/pgmramp -lr 30 20 | /usr/bin/pnmtotiff > '" + folder + "/gray24.tif' 2>/dev/null") &&
           runCommand("/usr/bin/convert -size 30x20 gradient:red-blue -depth 8 -density 300 -units PixelsPerInch '" +
                      folder + "/dpi300.tif'");
});

// Reads the decimal number the script stored. Text without a leading number gives 0, and the
// largest key, 0xFFFFFF, fits an int.
int numberIn(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    return std::atoi(std::string(bytes.begin(), bytes.end()).c_str());
}

// The helpers here return or examine an implementation that is still open, so a test that takes
// one from loaded() closes it when it is done.
class Load : public ImageChainTest {
protected:
    // The definition of the fixture file loaded, its implementation opened for write.
    VexiImpRasterImageDef* loaded(const std::string& name, Drft::ErrorStatus* status = nullptr)
    {
        const DrDbObjectId id = addDefinition(name, g_files.file(name));
        VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForWrite, false);
        EXPECT_NE(imp, nullptr);
        // EXPECT_NE does not leave the function, and a fatal ASSERT cannot be used where a value
        // is returned. The null goes back to the caller, which asserts on it before use.
        if (!imp)
            return nullptr;
        // The load goes through the host's object, as the host itself would call it. A caller that
        // passes status judges the result itself; otherwise anything but eOk fails under the
        // file's name.
        const Drft::ErrorStatus result = imp->self()->load();
        if (status)
            *status = result;
        else
            EXPECT_EQ(result, Drft::eOk) << name;
        return imp;
    }

    // Alphas of the image the definition holds now, one per pixel, and the same as Pillow
    // reads them from the file.
    static std::vector<uint8_t> alphas(VexiImpRasterImageDef* imp)
    {
        // The copy belongs to the caller, hence the unique_ptr. Without an image the result is an
        // empty vector, which cannot equal the non-empty list from Pillow.
        std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(1));
        std::vector<uint8_t> out;
        Pixa::ImageRep* rep = copy ? Pixa::Image::rep(*copy) : nullptr;
        if (!rep)
            return out;
        // Declared after the copy, so it is destroyed before the image it reads from.
        std::unique_ptr<Pixa::ImageContext> context(copy->createContext(Pixa::AccessMode(0), Pixa::ThreadingHint(4)));
        const Pixa::DataModel* model = rep->dataModel();
        // Rows outside, columns inside: the order in which Pillow's tobytes lays out its pixels,
        // so that the two vectors compare element by element.
        for (int y = 0; y < rep->size().height; ++y)
            for (int x = 0; x < rep->size().width; ++x) {
                const Pixa::ImagePixel pixel = context->getPixel(x, y);
                // What the pixel's value means depends on the data model. With a palette it is an
                // index and with gray a level, and the model holds the alpha for it. Otherwise the
                // alpha is the top byte of the 32-bit value, so 0xFF070809 gives 255.
                if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model))
                    out.push_back(palette->alpha(uint8_t(pixel.value)));
                else if (const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model))
                    out.push_back(gray->alpha(uint8_t(pixel.value)));
                else
                    out.push_back(uint8_t(pixel.value >> 24));
            }
        return out;
    }
    static std::vector<uint8_t> pillowAlphas(const std::string& name)
    {
        const PixaTest::Bytes rgba = PixaTest::readFileBytes(g_files.file(name + ".rgba"));
        std::vector<uint8_t> out;
        // Alpha is the fourth byte of each RGBA pixel, so a 20 by 10 image of 800 bytes yields 200
        // alphas, from offsets 3, 7, 11 and so on.
        for (size_t i = 3; i < rgba.size(); i += 4)
            out.push_back(rgba[i]);
        return out;
    }
};

TEST_F(Load, TheTransparencyTheFileCarriesBecomesTheDefinitionsColour)
{
    // The value is an index, a level or a colour according to the type. Colours have red in the
    // lowest byte.
    struct Case {
        const char* file;
        Pixa::DataModelAttributes::PixelType type;
        uint64_t value;
    };
    // Both TIFF files hold two transparent pixels, placed so that the search order shows. In
    // rgba.tif (13, 2) comes before (2, 5) by rows but after it by columns, and in wide.tif (100,
    // 1) stands likewise to (10, 2). The expected colour for rgba.tif is 9 + 8 * 256 + 7 * 65536 =
    // 0x070809.
    const Case cases[] = {
        {"palette5.png", Pixa::DataModelAttributes::kPalette, 5},
        {"gray.png", Pixa::DataModelAttributes::kGray, uint64_t(numberIn(g_files.file("gray.level")))},
        {"rgb.png", Pixa::DataModelAttributes::kRgb, uint64_t(numberIn(g_files.file("rgb.key")))},
        // The first transparent pixel in row order, alpha 0 included.
        {"rgba.tif", Pixa::DataModelAttributes::kRgb, 9u | 8u << 8 | 7u << 16},
        // Rows wide enough to be searched a block of pixels at a time.
        {"wide.tif", Pixa::DataModelAttributes::kRgb, 1u | 2u << 8 | 3u << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VexiImpRasterImageDef* imp = loaded(c.file);
        // A fatal failure here ends the whole test, so the files after this one are not tried.
        ASSERT_NE(imp, nullptr);
        EXPECT_TRUE(imp->isSetTransColor());
        const Pixa::ImagePixel colour = imp->transColor();
        EXPECT_EQ(colour.type, c.type);
        // The mask drops the top byte, which can hold an alpha that the expected values leave out.
        // Palette indexes and gray levels lie below it and are not affected.
        EXPECT_EQ(colour.value & 0xFFFFFFu, c.value);
        EXPECT_EQ(alphas(imp), pillowAlphas(c.file));
        std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(1));
        ASSERT_NE(copy, nullptr);
        // Compared without the mask: the image has to hold the very pixel the definition reports.
        EXPECT_EQ(Pixa::Image::rep(*copy)->clearColor(), colour) << "the image's clear colour is the colour";
        imp->close();
    }
}

// The GIF codec delivers a graphic control extension's index like any other (it offers no
// transparency property), so a GIF is a palette without transparency.
TEST_F(Load, AGifsPaletteGainsTheTransparentEntry)
{
    // The file has 16 colours, with indexes 0 to 15, and index 3 was saved as transparent. The
    // codec does not report that, so the added entry gets the next free index, 16.
    VexiImpRasterImageDef* imp = loaded("index3.gif");
    ASSERT_NE(imp, nullptr);
    EXPECT_TRUE(imp->isSetTransColor());
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 16));
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(imp->imageDataModelA());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->numEntries(), 17);
    // Index 3 stays opaque in the loaded palette, although the file marks it transparent.
    EXPECT_EQ(palette->alpha(3), 255);
    imp->close();
}

TEST_F(Load, APaletteWithRoomAndNoTransparencyGainsATransparentBlackEntry)
{
    VexiImpRasterImageDef* imp = loaded("palette200.png");
    ASSERT_NE(imp, nullptr);
    // The 200 colours of the file take indexes 0 to 199, so the new entry lands at 200 and the
    // count becomes 201.
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 200));
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(imp->imageDataModelA());
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->numEntries(), 201);
    Pixa::RgbColor added;
    // Reads one entry, starting at index 200, into the colour given.
    palette->getEntries(200, 1, &added);
    EXPECT_EQ(added, Pixa::RgbColor(0, 0, 0, 0));
    Pixa::RgbColor kept;
    palette->getEntries(199, 1, &kept);
    // The last colour of the file is unchanged: 255 - 199 = 56, and 199 * 7 = 1393, which leaves
    // 113 modulo 256.
    EXPECT_EQ(kept, Pixa::RgbColor(199, 56, 1393 % 256, 255));
    // The pixels use indexes 0 to 199 only, so adding entry 200 must leave each of them opaque, as
    // Pillow reads them.
    EXPECT_EQ(alphas(imp), pillowAlphas("palette200.png")) << "no pixel uses the new entry";
    imp->close();
}

TEST_F(Load, ColourDepthIsCachedAndAStoredGrayConvertsToTheImagesRgb)
{
    VexiImpRasterImageDef* imp = loaded("dpi300.tif");
    ASSERT_NE(imp, nullptr);
    // The file stores three 8-bit channels, yet the loaded image counts 32 bits per pixel.
    EXPECT_EQ(imp->colorDepthCache(), 32);
    EXPECT_FALSE(imp->isSetTransColor()) << "an RGB file without alpha carries no transparency";
    // Level 128 is 0x80, and a gray becomes RGB by repeating the level in the three channels:
    // 0x808080. The definition reports the converted colour, not the one it was handed.
    imp->setTransColor(DrDbObjectId(), Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 128));
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0x808080));
    imp->unsetTransColor();
    EXPECT_FALSE(imp->isSetTransColor());
    imp->close();

    imp = loaded("gray24.tif");
    ASSERT_NE(imp, nullptr);
    // A gray image stays at 8 bits, so a colour set on it below is turned into a level.
    EXPECT_EQ(imp->colorDepthCache(), 8);
    // Yellow on a gray image: 0.299 * 255 + 0.587 * 255 + 0.5 = 226.4.
    imp->setTransColor(DrDbObjectId(), Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0x00FFFF));
    // The sum with its 0.5 is cut to a whole number, 226. The type changes to gray along with the
    // value.
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kGray, 226));
    imp->close();
}

// No pixel at all, the colour edits of 16-bit gray hide, in an image without that alpha
// (a turn made RGB of the levels): the colour applied to the image last, its clear colour,
// as it stands. A clear colour of a type the image no longer has (a palette taken for its
// levels) is none of its colours, and neither is a colour of a type nothing converts: the
// host's colour 0 stands for them, black.
TEST_F(Load, NoPixelConvertsToTheImagesClearColour)
{
    using Attributes = Pixa::DataModelAttributes;
    VexiImpRasterImageDef* imp = loaded("dpi300.tif");
    ASSERT_NE(imp, nullptr);
    ASSERT_NE(imp->imageA(), nullptr);
    // Set on the live image, not on a copy, and past the definition. The definition can only learn
    // of this colour by asking the image.
    Pixa::Image::rep(*imp->imageA())->setClearColor(Pixa::ImagePixel(Attributes::kRgb, 0x123456));
    imp->setTransColor(DrDbObjectId(), hiddenGrayPixel());
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Attributes::kRgb, 0x123456));
    // Nothing converts this type, so the value 5 is dropped and the result is black, not the clear
    // colour set above.
    imp->setTransColor(DrDbObjectId(), Pixa::ImagePixel(Attributes::kThirtyTwoBit, 5));
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Attributes::kRgb, 0));
    imp->close();

    imp = loaded("gray24.tif");
    ASSERT_NE(imp, nullptr);
    ASSERT_NE(imp->imageA(), nullptr);
    Pixa::ImageRep* rep = Pixa::Image::rep(*imp->imageA());
    // The clear colour has to be set while the image is still gray. The palette that follows then
    // leaves it with a type the image no longer has.
    rep->setClearColor(Pixa::ImagePixel(Attributes::kGray, 7));
    // White comes first so that black is index 1. A result of 1 shows that black was looked up in
    // the palette; a plain 0 would have meant white.
    const Pixa::RgbColor whiteBlack[] = {Pixa::RgbColor(255, 255, 255), Pixa::RgbColor(0, 0, 0)};
    rep->setDataModel(Pixa::RgbPaletteModel(2, whiteBlack));
    imp->setTransColor(DrDbObjectId(), hiddenGrayPixel());
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Attributes::kPalette, 1));
    // Now the clear colour is of the image's own type, so it is taken as it stands: index 0,
    // although that entry is white.
    rep->setClearColor(Pixa::ImagePixel(Attributes::kPalette, 0));
    imp->setTransColor(DrDbObjectId(), hiddenGrayPixel());
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Attributes::kPalette, 0));
    imp->close();
}

TEST_F(Load, ADefinitionMadeBeforeTheModuleTakesTheUndoLimitAndTheImagesColour)
{
    VexiImpRasterImageDef* imp = loaded("palette5.png");
    ASSERT_NE(imp, nullptr);
    // Puts the definition in the state of one the module has not prepared; init() must then bring
    // the undo limit to 40.
    imp->self()->setUndoStoreSize(10);
    imp->init();
    EXPECT_EQ(imp->self()->undoStoreSize(), 40u);
    EXPECT_EQ(imp->colorDepthCache(), 8);
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 5));
    imp->close();
    // A definition made by the module has the limit from the start, with no call to init() in the
    // test. The pointer returned is owned here.
    std::unique_ptr<DrDbRasterImageDef> made(VexiImpRasterImageDef::pseudoConstructor());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->undoStoreSize(), 40u);
}

TEST_F(Load, ADamagedFileLeavesTheChainsStatusAndNoColour)
{
    // Both named while they were whole, then cut or removed.
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(g_files.file("palette5.png"));
    // The definition is added while its file is whole, and the file is spoiled only afterwards, so
    // the failure arises in the load and not in adding the definition.
    for (const std::string name : {"damaged.png", "missing.png"}) {
        SCOPED_TRACE(name);
        const std::string path = file(name);
        ASSERT_TRUE(PixaTest::writeFileBytes(path, bytes));
        const DrDbObjectId id = addDefinition(name, path);
        // One file is deleted, the other cut to 60 bytes. A PNG spends 33 bytes on its signature
        // and IHDR chunk, and the palette chunk needs 60 more, so the cut comes before any image
        // data.
        if (name == "missing.png")
            std::remove(path.c_str());
        else
            ASSERT_TRUE(PixaTest::writeFileBytes(path, PixaTest::Bytes(bytes.begin(), bytes.begin() + 60)));
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        // The implementation behind the module's is loaded directly to learn what status the chain
        // gives for this file. It is unloaded again so that the load through the definition starts
        // afresh, and that load must return the same status.
        RasterImageDefImp* behind = definition->imageImp()->nextImageImp();
        const Drft::ErrorStatus chain = behind->load();
        behind->unload(0);
        EXPECT_NE(chain, Drft::eOk);
        EXPECT_EQ(definition->load(), chain);
        auto* imp = static_cast<VexiImpRasterImageDef*>(definition->imageImp());
        EXPECT_FALSE(imp->isSetTransColor());
        // With no colour set, transColor() still answers: RGB black. Only isSetTransColor() tells
        // this apart from a black that was set.
        EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0));
        definition->close();
    }
}

TEST_F(Load, EntityGeometry)
{
    // The drawing's unit decides how setScale() turns inches into lengths, so it is set before the
    // scale is tried and changed again for the last part.
    db()->setInsunits(DrDb::kUnitsMillimeters);
    const DrDbObjectId definitionId = addDefinition("dpi300", g_files.file("dpi300.tif"));
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
    ASSERT_EQ(definition->load(), Drft::eOk);
    definition->close();
    const DrDbObjectId imageId = addEntity(definitionId);
    VexiImpRasterImage* imp = VexiUtils::instance()->openVexiImpRasterImage(imageId, DrDb::kForWrite, false);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->isLoaded(), 1);
    // u along -y, v along +x: a quarter turn clockwise.
    ASSERT_EQ(imp->self()->setOrientation(DrGePoint3d(1, 2, 0), DrGeVector3d(0, -30, 0), DrGeVector3d(20, 0, 0)), 1);
    // The rotation is the angle of u from the x axis. u points down, which is reported as 270
    // degrees and not as -90. Width and height are the lengths of u and v, and u cross v points
    // along +z, which gives the normal.
    EXPECT_NEAR(imp->rotation(), 3 * std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(imp->width(), 30, 1e-12);
    EXPECT_NEAR(imp->height(), 20, 1e-12);
    EXPECT_TRUE(imp->normal().isEqualTo(DrGeVector3d(0, 0, 1)));
    EXPECT_EQ(imp->setRotation(0), eOk);
    EXPECT_NEAR(imp->rotation(), 0, 1e-9);
    EXPECT_NEAR(imp->width(), 30, 1e-9);
    EXPECT_EQ(imp->setOrigin(DrGePoint3d(5, 6, 0)), eOk);
    EXPECT_TRUE(imp->origin().isEqualTo(DrGePoint3d(5, 6, 0)));
    EXPECT_EQ(imp->setHeight(0), eUnknownError) << "the host refuses a zero height";

    // With units on both sides: the image's own size at 300 pixels per inch, scaled.
    EXPECT_EQ(imp->resolutionUnits(), DrDbRasterImageDef::kInch);
    EXPECT_EQ(imp->setScale(DrGeVector2d(2, 1)), eOk);
    // 30 pixels at 300 per inch are 0.1 inch or 2.54 mm, and the scale of 2 makes 5.08. The height
    // is 20 * 25.4 / 300, about 1.693. The size of 30 by 20 set earlier plays no part.
    EXPECT_NEAR(imp->width(), 2 * 30 * 25.4 / 300, 1e-9);
    EXPECT_NEAR(imp->height(), 20 * 25.4 / 300, 1e-9);

    // Without drawing units: the width becomes the scale and the aspect is kept.
    db()->setInsunits(DrDb::kUnitsUndefined);
    ASSERT_EQ(imp->self()->setOrientation(DrGePoint3d(0, 0, 0), DrGeVector3d(6, 0, 0), DrGeVector3d(0, 3, 0)), 1);
    EXPECT_EQ(imp->setScale(DrGeVector2d(2, 2)), eOk);
    // The entity was 6 by 3, so a scale of 2 gives a width of 2 and a height of 2 * 3 / 6 = 1.
    EXPECT_NEAR(imp->width(), 2, 1e-12);
    EXPECT_NEAR(imp->height(), 1, 1e-12);
    imp->close();
}

TEST_F(Load, ThePixelUnderAPointAndItsColour)
{
    const DrDbObjectId definitionId = addDefinition("palette5", g_files.file("palette5.png"));
    auto* definition = open<DrDbRasterImageDef>(definitionId, DrDb::kForWrite);
    ASSERT_EQ(definition->load(), Drft::eOk);
    definition->close();
    const DrDbObjectId imageId = addEntity(definitionId);
    auto* image = open<DrDbRasterImage>(imageId, DrDb::kForWrite);
    // 20 by 10 pixels over 40 by 20 units make each pixel 2 units wide and high. The image covers
    // x from 10 to 50 and y from 20 to 40.
    ASSERT_EQ(image->setOrientation(DrGePoint3d(10, 20, 0), DrGeVector3d(40, 0, 0), DrGeVector3d(0, 20, 0)), 1);
    DrGeMatrix3d pixelToModel;
    // Lets the points below be written in pixel coordinates and carried into the model, whichever
    // way the rows run.
    image->getPixelToModelTransform(pixelToModel);
    image->close();
    VexiUtils* utils = VexiUtils::instance();

    // Pixel (3, 2) holds index (3 + 2) % 16, whose palette colour Pillow was given.
    Pixa::ImagePixel pixel(Pixa::DataModelAttributes::kPalette, 0);
    // The point is taken to the nearest pixel, (3, 2). Cutting 1.9 down to 1 would give (3, 1),
    // which holds index 4.
    EXPECT_TRUE(utils->getPixelAt(imageId, DrGePoint3d(3.2, 1.9, 0).transformBy(pixelToModel), pixel));
    EXPECT_EQ(pixel, Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 5));
    Pixa::RgbColor colour;
    EXPECT_TRUE(utils->pixelColor(imageId, pixel, colour));
    // Entry 5 is (5, 255 - 5, 5 * 7), and its alpha is 0 because the file was saved with index 5
    // transparent.
    EXPECT_EQ(colour, Pixa::RgbColor(5, 250, 35, 0)) << "entry 5, transparent";
    pixel.value = 12;
    EXPECT_TRUE(utils->getPixelAt(imageId, DrGePoint3d(19, 9, 0).transformBy(pixelToModel), pixel));
    EXPECT_EQ(pixel.value, (19u + 9u) % 16);

    // The model's origin lies left of and below the image, which starts at (10, 20). A null id is
    // refused in the same way, with false.
    EXPECT_FALSE(utils->getPixelAt(imageId, DrGePoint3d(0, 0, 0), pixel)) << "outside the boundary";
    EXPECT_FALSE(utils->getPixelAt(DrDbObjectId(), DrGePoint3d(0, 0, 0), pixel));
    EXPECT_FALSE(utils->pixelColor(DrDbObjectId(), pixel, colour));
    // The pixel passed in brings its own type. With a bitonal one on this palette image the call
    // still succeeds, and the 1 put in is replaced by 0.
    Pixa::ImagePixel bitonal(Pixa::DataModelAttributes::kBitonal, 1);
    EXPECT_TRUE(utils->getPixelAt(imageId, DrGePoint3d(3, 2, 0).transformBy(pixelToModel), bitonal));
    EXPECT_EQ(bitonal.value, 0u);
}

TEST_F(Load, TheEndOfACorrelationLoadsAGifOrPngAndSetsItsColour)
{
    // Neither definition is loaded here, so a loaded state found afterwards is the reactor's
    // doing.
    const DrDbObjectId gifId = addDefinition("gif", g_files.file("index3.gif"));
    const DrDbObjectId tiffId = addDefinition("tiff", g_files.file("dpi300.tif"));
    const DrDbObjectId gifImage = addEntity(gifId);
    const DrDbObjectId tiffImage = addEntity(tiffId);
    VexiBaseReactor reactor;
    // The reactor is handed the entity's id and reaches the definition through it. The null id has
    // to pass without effect.
    reactor.endCorrelation(gifImage);
    reactor.endCorrelation(tiffImage);
    reactor.endCorrelation(DrDbObjectId());
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(gifId, DrDb::kForRead, false);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->isLoaded(), 1);
    EXPECT_TRUE(imp->isSetTransColor());
    // The same colour as after a direct load of this GIF: the entry added behind its 16 colours.
    EXPECT_EQ(imp->transColor(), Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 16));
    imp->close();
    imp = VexiUtils::instance()->openVexiImpRasterImageDef(tiffId, DrDb::kForRead, false);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->isLoaded(), 0) << "only GIF and PNG files";
    imp->close();
}

}  // namespace
