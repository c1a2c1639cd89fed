// The image builder: settings read from TIFFs as tiffinfo reports them, the files it
// refuses, images created from a file and from memory with their definition, entity and
// reactor, definition matching, and a key the host cannot name.
#include "hostext/raster/objects/image_create.h"

#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/hooks.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/hostext/raster_module_fixture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

namespace {

using hostexttest::RasterModuleTest;

// Size and resolution as tiffinfo reports them; pixels per unit 0 when it reports none.
struct TiffReport {
    int width = 0, height = 0;
    double xResolution = 0, yResolution = 0;
    std::string unit;
};

TiffReport tiffinfo(const std::string& path)
{
    TiffReport report;
    std::string text;
    if (FILE* pipe = popen(("tiffinfo '" + path + "' 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), int(buffer.size()), pipe))
            text += buffer.data();
        pclose(pipe);
    }
    std::smatch match;
    if (std::regex_search(text, match, std::regex(R"(Image Width: (\d+) Image Length: (\d+))"))) {
        report.width = std::stoi(match[1]);
        report.height = std::stoi(match[2]);
    }
    if (std::regex_search(text, match, std::regex(R"(Resolution: ([\d.]+), ([\d.]+) pixels/(\w+))"))) {
        report.xResolution = std::stod(match[1]);
        report.yResolution = std::stod(match[2]);
        report.unit = match[3];
    }
    return report;
}

class ImageCreate : public RasterModuleTest {
protected:
    void SetUp() override
    {
        RasterModuleTest::SetUp();
        // Drawing lengths in millimetres, so the vectors can be checked in one unit.
        ASSERT_EQ(db()->setInsunits(DrDb::kUnitsMillimeters), Drft::eOk);
    }

    int dictionaryEntries()
    {
        DrDbDictionary* dictionary = VexiUtils::instance()->openImageDictionary(DrDb::kForRead, true, db());
        if (!dictionary)
            return -1;
        const int count = int(dictionary->numEntries());
        dictionary->close();
        return count;
    }
};

TEST_F(ImageCreate, SettingsFromATiffFollowItsResolution)
{
    struct Case {
        const char* name;
        const char* density;
    };
    for (const Case& c : {Case{"inch.tif", "-density 300 -units PixelsPerInch"},
                          Case{"centimetre.tif", "-density 100 -units PixelsPerCentimeter"},
                          Case{"plain.tif", ""}}) {
        SCOPED_TRACE(c.name);
        const std::string path = makeTiff(c.name, std::string("-size 37x21 -depth 8 gradient:red-blue ") + c.density);
        const TiffReport report = tiffinfo(path);
        // A file without resolution tags has the TIFF codec's density of one pixel per inch
        // (the unit TIFF implies).
        const double perUnit = report.xResolution > 0 ? report.xResolution : 1;
        const double unitMm = report.unit == "cm" ? 10.0 : 25.4;
        const double mmPerPixel = unitMm / perUnit;

        VexiImageCreate builder(db());
        ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
        EXPECT_EQ(builder.size(), Pixa::Size(report.width, report.height));
        EXPECT_NEAR(builder.resolutionMMPerPixel().x, mmPerPixel, 1e-9);
        EXPECT_NEAR(builder.resolutionMMPerPixel().y, mmPerPixel, 1e-9);
        EXPECT_EQ(builder.resolutionUnits(),
                  report.unit == "cm" ? DrDbRasterImageDef::kCentimeter : DrDbRasterImageDef::kInch);
        EXPECT_NEAR(builder.width().x, report.width * mmPerPixel, 1e-9);
        EXPECT_NEAR(builder.width().y, 0, 1e-12);
        EXPECT_NEAR(builder.height().y, report.height * mmPerPixel, 1e-9);
        EXPECT_NEAR(builder.height().x, 0, 1e-12);
        EXPECT_EQ(builder.pixTyp(), Pixa::DataModelAttributes::kRgb);
    }
}

TEST_F(ImageCreate, FilesNoCodecReadsAreRefused)
{
    VexiImageCreate builder(db());
    EXPECT_EQ(builder.getDataFrom(VexiRmCString("")), eInvalidParameter);
    const std::string text = file("notes.txt");
    std::ofstream(text) << "not an image\n";
    EXPECT_EQ(builder.getDataFrom(VexiRmCString(text.c_str())), VexErrorCode(72));
    EXPECT_EQ(builder.getDataFrom(DrArray<VexiRmCString>()), eInvalidParameter);
    DrArray<VexiRmCString> names;
    names.append(VexiRmCString(text.c_str()));
    EXPECT_EQ(builder.getDataFrom(names), VexErrorCode(72));
    EXPECT_EQ(builder.size(), Pixa::Size(10, 10)) << "settings unchanged";
}

TEST_F(ImageCreate, LandsatBandFilesAreReadAsOneSet)
{
    // Three bands of one scene, named as Landsat 7 names them, georeferenced alike.
    const std::string source = makeTiff("scene.tif", "-size 30x20 -depth 8 gradient:white-black");
    DrArray<VexiRmCString> bands;
    for (int band : {1, 2, 3}) {
        const std::string name = file("L71012034_03420000101_B" + std::to_string(band) + "0.TIF");
        const std::string command = "gdal_translate -q -of GTiff -a_srs EPSG:32618 -a_ullr 500000 4000000 500900 "
                                    "3999400 '" + source + "' '" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        bands.append(VexiRmCString(name.c_str()));
    }
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(bands), eOk);
    EXPECT_TRUE(builder.isMultiFileSet());
    EXPECT_EQ(builder.size(), Pixa::Size(30, 20));
}

TEST_F(ImageCreate, AnImageFromAFileComesWithDefinitionEntityAndReactor)
{
    const std::string path = makeTiff("photo.tif", "-size 16x12 -depth 8 gradient:green-yellow");
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
    builder.setOrigin(DrGePoint3d(5, 6, 0));
    DrDbObjectId entity;
    ASSERT_EQ(builder.create(entity, true), eOk);
    const DrDbObjectId definition = definitionOf(entity);
    ASSERT_FALSE(definition.isNull());
    drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [&](DrDbRasterImage* image) {
        EXPECT_FALSE(image->reactorId().isNull());
        DrGePoint3d origin;
        DrGeVector3d u, v;
        image->getOrientation(origin, u, v);
        EXPECT_EQ(origin, DrGePoint3d(5, 6, 0));
        EXPECT_EQ(image->imageSize(), DrGeVector2d(16, 12));
    });
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForRead, [&](DrDbRasterImageDef* def) {
        EXPECT_TRUE(def->isLoaded());
        EXPECT_EQ(def->entityCount(), 1);
    });
    EXPECT_FALSE(definitionPixels(definition).empty());
    EXPECT_TRUE(builder.fileName().IsEmpty()) << "the next create starts afresh";

    // With matching allowed, the same file gives the first definition again.
    VexiImageCreate again(db());
    ASSERT_EQ(again.getDataFrom(VexiRmCString(path.c_str())), eOk);
    DrDbObjectId matched;
    ASSERT_EQ(again.createDrDbRasterImageDef(matched, nullptr, 1, false), eOk);
    EXPECT_EQ(matched, definition);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(ImageCreate, AnImageFromMemoryIsFilledWithTheHostsBackground)
{
    const std::uint32_t* palette = s_pServices->colorPalette();
    ASSERT_NE(palette, nullptr);
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.setColorType(Vexi::kPalette), eOk);
    EXPECT_EQ(builder.colorType(), Vexi::kPalette);
    ASSERT_EQ(builder.setSize(Pixa::Size(8, 5)), eOk);
    DrDbObjectId entity;
    ASSERT_EQ(builder.create(entity, false), eOk);
    const DrDbObjectId definition = definitionOf(entity);
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
    ASSERT_NE(imp, nullptr);
    Pixa::Image* image = imp->imageA();
    ASSERT_NE(image, nullptr);
    Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    EXPECT_EQ(rep->size(), Pixa::Size(8, 5));
    // The nearest entry of the host's palette to its colour 0 (the palette holds it).
    int expected = -1;
    for (int i = 0; i < 256 && expected < 0; ++i)
        if ((palette[i] & 0xFFFFFF) == (palette[0] & 0xFFFFFF))
            expected = i;
    EXPECT_EQ(rep->clearColor().value, std::uint64_t(expected));
    for (std::uint8_t index : hostexttest::storedPixels(*image))
        ASSERT_EQ(index, expected);
    imp->close();
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(ImageCreate, AKeyTheHostCannotNameLeavesNoDefinition)
{
    const std::string path = makeTiff("badname.tif", "-size 4x4 -depth 8 xc:white");
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
    const int before = dictionaryEntries();
    hosttest::failSuggestName(1);
    DrDbObjectId entity;
    EXPECT_EQ(builder.create(entity, false), eUnableToGetSuggestedName);
    EXPECT_TRUE(entity.isNull());
    EXPECT_EQ(dictionaryEntries(), before);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

TEST_F(ImageCreate, SizeScaleAndOrientationStayConsistent)
{
    VexiImageCreate builder(db());
    EXPECT_EQ(builder.size(), Pixa::Size(10, 10));
    EXPECT_EQ(builder.setSize(Pixa::Size(0, 3)), eNeedPositiveNonZero);
    EXPECT_EQ(builder.setScale(DrGeVector2d(1, -1)), eNeedPositiveNonZero);
    EXPECT_EQ(builder.setWidth(DrGeVector3d(0, 0, 0)), eZeroLengthDimension);
    ASSERT_EQ(builder.setResolutionMMPerPixel(DrGeVector2d(1, 1)), eOk);
    ASSERT_EQ(builder.setSize(Pixa::Size(10, 10)), eOk);
    EXPECT_NEAR(builder.width().length(), 10, 1e-9);
    // Twice as wide a vector: one scale for both directions, so the pixel width doubles.
    ASSERT_EQ(builder.setOrientation(DrGeVector3d(20, 0, 0), DrGeVector3d(0, 10, 0)), eOk);
    EXPECT_EQ(builder.scale(), DrGeVector2d(1, 1));
    EXPECT_EQ(builder.size(), Pixa::Size(20, 10));
    EXPECT_NEAR(builder.width().length(), 20, 1e-9);
    ASSERT_EQ(builder.setColorType(Vexi::kRgb24), eOk);
    EXPECT_EQ(builder.colorType(), Vexi::kRgb32);
    EXPECT_EQ(builder.colorSpace()->bitsUsed(), 24);
}

}  // namespace
