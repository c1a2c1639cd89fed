// The image builder: settings read from TIFFs as tiffinfo reports them, the files it
// refuses, images created from a file and from memory with their definition, entity and
// reactor, definition matching, and a key the host cannot name.
#include "hostext/raster/objects/image_create.h"

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/hooks.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "tests/hostext/raster_module_fixture.h"
#include "tests/support/python_oracle.h"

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
    // Both stay 0 when tiffinfo cannot be run or prints no size, so a comparison with a real image
    // then fails instead of passing by chance.
    int width = 0, height = 0;
    double xResolution = 0, yResolution = 0;
    // The word printed after "pixels/", such as "inch" or "cm"; empty when no resolution line
    // matched.
    std::string unit;
};

// Takes the figures from the text of the command line tool, so the expected values do not come
// from the builder under test. The path becomes one single-quoted shell word and must therefore
// hold no single quote itself.
TiffReport tiffinfo(const std::string& path)
{
    TiffReport report;
    std::string text;
    if (FILE* pipe = popen(("tiffinfo '" + path + "' 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> buffer{};
        // A line longer than 255 characters arrives in several pieces; joining them all before
        // searching keeps the patterns from missing a figure split between two reads.
        while (fgets(buffer.data(), int(buffer.size()), pipe))
            text += buffer.data();
        pclose(pipe);
    }
    std::smatch match;
    if (std::regex_search(text, match, std::regex(R"(Image Width: (\d+) Image Length: (\d+))"))) {
        report.width = std::stoi(match[1]);
        report.height = std::stoi(match[2]);
    }
    // Matches only when a unit follows: "Resolution: 300, 300 pixels/inch" gives 300, 300 and
    // "inch", while a resolution printed without "pixels/" leaves both numbers 0 and the unit
    // empty.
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
        // The base set-up comes first because the next statement already works on the drawing.
        RasterModuleTest::SetUp();
        // Drawing lengths in millimetres, so the vectors can be checked in one unit.
        ASSERT_EQ(db()->setInsunits(DrDb::kUnitsMillimeters), Drft::eOk);
    }

    // Counts the entries of the drawing's image dictionary, so that a test can compare the number
    // before and after a call. A missing dictionary gives -1, which keeps it apart from an empty
    // one with 0.
    int dictionaryEntries()
    {
        DrDbDictionary* dictionary = VexiUtils::instance()->openImageDictionary(DrDb::kForRead, true, db());
        if (!dictionary)
            return -1;
        // The count is taken while the dictionary is open; it is closed before returning because
        // tests also check that no object stays open.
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
        // Width and height differ, so a builder that swapped them would be noticed.
        const std::string path = makeTiff(c.name, std::string("-size 37x21 -depth 8 gradient:red-blue ") + c.density);
        const TiffReport report = tiffinfo(path);
        // A file without resolution tags has the TIFF codec's density of one pixel per inch
        // (the unit TIFF implies).
        const double perUnit = report.xResolution > 0 ? report.xResolution : 1;
        // Everything but "cm" counts as inches, including the empty unit of a file for which no
        // resolution was reported: its pixels are 25.4 mm wide.
        const double unitMm = report.unit == "cm" ? 10.0 : 25.4;
        // The horizontal resolution serves for both axes, since a single -density value sets the
        // two alike.
        const double mmPerPixel = unitMm / perUnit;

        // A new builder for each file, so no setting of the previous case can make this one pass.
        VexiImageCreate builder(db());
        ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
        EXPECT_EQ(builder.size(), Pixa::Size(report.width, report.height));
        EXPECT_NEAR(builder.resolutionMMPerPixel().x, mmPerPixel, 1e-9);
        EXPECT_NEAR(builder.resolutionMMPerPixel().y, mmPerPixel, 1e-9);
        EXPECT_EQ(builder.resolutionUnits(),
                  report.unit == "cm" ? DrDbRasterImageDef::kCentimeter : DrDbRasterImageDef::kInch);
        // The width vector runs along x and the height vector along y, each as long as pixels
        // times millimetres per pixel. No further conversion is needed because the fixture sets
        // the drawing to millimetres.
        EXPECT_NEAR(builder.width().x, report.width * mmPerPixel, 1e-9);
        EXPECT_NEAR(builder.width().y, 0, 1e-12);
        EXPECT_NEAR(builder.height().y, report.height * mmPerPixel, 1e-9);
        EXPECT_NEAR(builder.height().x, 0, 1e-12);
        EXPECT_EQ(builder.pixTyp(), Pixa::DataModelAttributes::kRgb);
    }
}

// An empty name and an empty list count as bad parameters, while an existing file that is no image
// gives a different code, the same one whether it comes alone or in a list. One builder takes all
// four calls, so the last check shows that none of them altered its starting size.
TEST_F(ImageCreate, FilesNoCodecReadsAreRefused)
{
    VexiImageCreate builder(db());
    EXPECT_EQ(builder.getDataFrom(VexiRmCString("")), eInvalidParameter);
    const std::string text = file("notes.txt");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the builder opens the file.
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
        // Band 1 ends in "_B10.TIF", band 2 in "_B20.TIF" and band 3 in "_B30.TIF"; apart from
        // that the names are equal.
        const std::string name = file("L71012034_03420000101_B" + std::to_string(band) + "0.TIF");
        // The corners span 900 by 600 metres, which over 30 by 20 pixels makes square pixels of 30
        // metres. All the bands are copies of one source with the same corners.
        const std::string command = "gdal_translate -q -of GTiff -a_srs EPSG:32618 -a_ullr 500000 4000000 500900 "
                                    "3999400 '" + source + "' '" + name + "'";
        ASSERT_TRUE(PixaTest::runGdal(command));
        bands.append(VexiRmCString(name.c_str()));
    }
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(bands), eOk);
    EXPECT_TRUE(builder.isMultiFileSet());
    // The set has the size of a single band: the three files lie over each other and are not
    // placed side by side.
    EXPECT_EQ(builder.size(), Pixa::Size(30, 20));
}

// Follows one file from the builder into the drawing: the entity leads to its definition, the
// definition to loaded pixels. A second builder then asks for a definition of the same file and
// has to get the existing one.
TEST_F(ImageCreate, AnImageFromAFileComesWithDefinitionEntityAndReactor)
{
    const std::string path = makeTiff("photo.tif", "-size 16x12 -depth 8 gradient:green-yellow");
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
    // Set after the file is read; the entity has to report exactly this point below.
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
        // The size is in pixels, 16 by 12 as the TIFF was made, whatever the length of the
        // orientation vectors.
        EXPECT_EQ(image->imageSize(), DrGeVector2d(16, 12));
    });
    drawing->with<DrDbRasterImageDef>(definition, DrDb::kForRead, [&](DrDbRasterImageDef* def) {
        EXPECT_TRUE(def->isLoaded());
        // Only the one entity refers to the definition, so the count must not include the builder
        // or its reactor.
        EXPECT_EQ(def->entityCount(), 1);
    });
    EXPECT_FALSE(definitionPixels(definition).empty());
    EXPECT_TRUE(builder.fileName().IsEmpty()) << "the next create starts afresh";

    // With matching allowed, the same file gives the first definition again.
    VexiImageCreate again(db());
    // A new builder reads the file again because a successful create clears the file name of the
    // one that ran it.
    ASSERT_EQ(again.getDataFrom(VexiRmCString(path.c_str())), eOk);
    DrDbObjectId matched;
    ASSERT_EQ(again.createDrDbRasterImageDef(matched, nullptr, 1, false), eOk);
    EXPECT_EQ(matched, definition);
    // Whatever the builders and the callbacks opened must be closed by now; an object left open
    // would show up here.
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// No file is read: the colour type and the size alone describe the image, and create has to make
// the pixels itself. The test then looks at the stored image through the definition's
// implementation.
TEST_F(ImageCreate, AnImageFromMemoryIsFilledWithTheHostsBackground)
{
    const std::uint32_t* palette = s_pServices->colorPalette();
    // The comparison below reads the table directly, so a null pointer has to end the test here.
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
    // The image and its representation are reached through the open implementation, which is why
    // it is closed only after the last pixel is checked.
    Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    EXPECT_EQ(rep->size(), Pixa::Size(8, 5));
    // The nearest entry of the host's palette to its colour 0 (the palette holds it).
    int expected = -1;
    // The mask drops the top byte, so only the lower 24 bits decide, and the lowest matching index
    // wins. Entry 0 matches itself, which ends the search at once with 0 as the expected index.
    for (int i = 0; i < 256 && expected < 0; ++i)
        if ((palette[i] & 0xFFFFFF) == (palette[0] & 0xFFFFFF))
            expected = i;
    EXPECT_EQ(rep->clearColor().value, std::uint64_t(expected));
    // ASSERT stops at the first wrong pixel, so a badly filled image does not report a failure for
    // each of its pixels.
    for (std::uint8_t index : hostexttest::storedPixels(*image))
        ASSERT_EQ(index, expected);
    imp->close();
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// A create that fails halfway must leave nothing behind: no entity id, no new dictionary entry and
// no open object.
TEST_F(ImageCreate, AKeyTheHostCannotNameLeavesNoDefinition)
{
    const std::string path = makeTiff("badname.tif", "-size 4x4 -depth 8 xc:white");
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(VexiRmCString(path.c_str())), eOk);
    const int before = dictionaryEntries();
    // Armed only after the file is read and the entries are counted, so the failure falls into
    // create and not into the preparation.
    hosttest::failSuggestName(1);
    DrDbObjectId entity;
    EXPECT_EQ(builder.create(entity, false), eUnableToGetSuggestedName);
    EXPECT_TRUE(entity.isNull());
    EXPECT_EQ(dictionaryEntries(), before);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// Size, resolution, scale and vectors depend on each other, so each setter has to bring the others
// along. The test first tries refused values, then one traced case, then rounding.
TEST_F(ImageCreate, SizeScaleAndOrientationStayConsistent)
{
    VexiImageCreate builder(db());
    EXPECT_EQ(builder.size(), Pixa::Size(10, 10));
    // One bad component is enough for a refusal: a zero width beside a valid height, or a negative
    // scale beside a positive one. A vector without length has its own code.
    EXPECT_EQ(builder.setSize(Pixa::Size(0, 3)), eNeedPositiveNonZero);
    EXPECT_EQ(builder.setScale(DrGeVector2d(1, -1)), eNeedPositiveNonZero);
    EXPECT_EQ(builder.setWidth(DrGeVector3d(0, 0, 0)), eZeroLengthDimension);
    // With one millimetre per pixel, scale 1 and a drawing in millimetres, lengths and pixel
    // counts are the same numbers.
    ASSERT_EQ(builder.setResolutionMMPerPixel(DrGeVector2d(1, 1)), eOk);
    ASSERT_EQ(builder.setSize(Pixa::Size(10, 10)), eOk);
    EXPECT_NEAR(builder.width().length(), 10, 1e-9);
    // Twice as wide a vector: one scale for both directions, so the pixel width doubles.
    ASSERT_EQ(builder.setOrientation(DrGeVector3d(20, 0, 0), DrGeVector3d(0, 10, 0)), eOk);
    EXPECT_EQ(builder.scale(), DrGeVector2d(1, 1));
    EXPECT_EQ(builder.size(), Pixa::Size(20, 10));
    EXPECT_NEAR(builder.width().length(), 20, 1e-9);
    // The longer vector's pixels, rounded to the nearest whole pixel.
    struct Case {
        DrGeVector3d u, v;
        Pixa::Size size;
    };
    // The shorter vector keeps its 10 pixels and the longer gets pixels in proportion: 20.6 / 10 *
    // 10 = 20.6 becomes 21, and 25.4 becomes 25. In the last case u is the shorter one, so v gets
    // 10 / 7.45 * 10 = 13.4, rounded to 13; the quarter turn does not matter, only the lengths do.
    for (const Case& c : {Case{{20.6, 0, 0}, {0, 10, 0}, {21, 10}}, Case{{10, 0, 0}, {0, 25.4, 0}, {10, 25}},
                          Case{{0, 7.45, 0}, {-10, 0, 0}, {10, 13}}}) {
        VexiImageCreate fresh(db());
        ASSERT_EQ(fresh.setResolutionMMPerPixel(DrGeVector2d(1, 1)), eOk);
        ASSERT_EQ(fresh.setSize(Pixa::Size(10, 10)), eOk);
        ASSERT_EQ(fresh.setOrientation(c.u, c.v), eOk);
        EXPECT_EQ(fresh.size(), c.size) << c.u.x << " " << c.v.y;
        // Compared exactly, not within a tolerance: both directions must carry the very same scale
        // even after rounding.
        EXPECT_EQ(fresh.scale().x, fresh.scale().y);
    }
    // A request for 24-bit colour is reported back as the 32-bit type, while the colour space
    // still counts 24 bits in use.
    ASSERT_EQ(builder.setColorType(Vexi::kRgb24), eOk);
    EXPECT_EQ(builder.colorType(), Vexi::kRgb32);
    EXPECT_EQ(builder.colorSpace()->bitsUsed(), 24);
}

// Drawing lengths as large as georeferenced millimetres come out of two unit conversions
// equal to a relative 1e-12.
bool near(const DrGeVector3d& a, const DrGeVector3d& b)
{
    // The tolerance grows with the length of b but never falls below 1e-12: a length of 1.5e8
    // allows 1.5e-4, a length of 0.5 still 1e-12. The floor also lets b be the zero vector.
    return (a - b).length() <= 1e-12 * std::max(1.0, b.length());
}

class CustomCreate : public ImageCreate {
protected:
    // Writes the given number of georeferenced copies of one gradient and returns their names in
    // band order, which the band index checks rely on.
    DrArray<VexiRmCString> bands(int count)
    {
        const std::string source = makeTiff("scene.tif", "-size 30x20 -depth 8 gradient:white-black");
        DrArray<VexiRmCString> names;
        for (int band = 1; band <= count; ++band) {
            const std::string name = file("L71012034_03420000101_B" + std::to_string(band) + "0.TIF");
            const std::string command = "gdal_translate -q -of GTiff -a_srs EPSG:32618 -a_ullr 500000 4000000 "
                                        "500900 3999400 '" + source + "' '" + name + "'";
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
            // function that returns one.
            EXPECT_TRUE(PixaTest::runGdal(command));
            names.append(VexiRmCString(name.c_str()));
        }
        return names;
    }

    // The definition's colour-map record under the entity's index.
    VexiDbRasterImageDef::COLORMAPRECORD recordOf(const DrDbObjectId& entity, int* index = nullptr)
    {
        VexiDbRasterImageDef::COLORMAPRECORD record;
        // Marks a record that could not be read. The tests expect types 0, 1 and 2, so a failed
        // open shows up as a wrong type; the index is then left untouched.
        record.type = -1;
        auto* image = VexiUtils::instance()->openVexiDbRasterImage(entity, DrDb::kForRead, false);
        if (!image)
            return record;
        const int id = image->colormap();
        // The definition's id has to be fetched while the entity is still open. The entity is
        // closed before the result is tested, so the early return leaves nothing open either.
        auto* def = VexiUtils::instance()->openVexiDbRasterImageDef(image->imageDefId(), DrDb::kForRead, false);
        image->close();
        if (!def)
            return record;
        record = def->colorMap(id);
        def->close();
        if (index)
            *index = id;
        return record;
    }
};

// A band set becomes one custom definition whose bands show as red, green and blue; one
// gray file shows as stored. Either way the entity, of the custom class, keeps the new
// colour map's index and the builder's place.
TEST_F(CustomCreate, CustomImagesComeWithTheColourMapTheirBandsAskFor)
{
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(bands(3)), eOk);
    builder.setOrigin(DrGePoint3d(7, 8, 0));
    DrDbObjectId entity;
    ASSERT_EQ(builder.createCustom(entity, true), eOk);
    int index = -1;
    const VexiDbRasterImageDef::COLORMAPRECORD rgb = recordOf(entity, &index);
    EXPECT_EQ(rgb.type, 2);
    EXPECT_EQ(rgb.bandCount, 3);
    // Band numbers start at 0, so red, green and blue take the first, second and third file in the
    // order of the list.
    EXPECT_EQ(std::vector<int>(rgb.bandIndex, rgb.bandIndex + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(rgb.channelFlags, rgb.channelFlags + 3), (std::vector<int>{1, 1, 1}));
    // The entity stores only a number; it must be the id of the record in the definition, or the
    // entity would show with another map.
    EXPECT_EQ(rgb.id, index);
    auto* def = VexiUtils::instance()->openVexiDbRasterImageDef(definitionOf(entity), DrDb::kForRead, false);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->numBands(), 3);
    std::string expected;
    // The separators belong to the labels, so the expected name reads "Red: ", first band, ",
    // green: ", second band, ", blue: ", third band.
    const char* labels[] = {"Red: ", ", green: ", ", blue: "};
    for (int band = 0; band < 3; ++band) {
        VexiRmCString name, fileName;
        def->getBandName(band, name, fileName);
        EXPECT_FALSE(name.IsEmpty());
        expected += labels[band] + std::string(static_cast<const char*>(name));
    }
    def->close();
    EXPECT_EQ(std::string(rgb.name), expected);
    drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [&](DrDbRasterImage* image) {
        EXPECT_FALSE(image->reactorId().isNull());
        DrGePoint3d origin;
        DrGeVector3d u, v;
        image->getOrientation(origin, u, v);
        EXPECT_EQ(origin, DrGePoint3d(7, 8, 0));
        // The builder's width is read after the creation, so it must still hold the vector that
        // the entity was given.
        EXPECT_TRUE(u.isEqualTo(builder.width()));
    });

    VexiImageCreate gray(db());
    ASSERT_EQ(gray.getDataFrom(VexiRmCString(makeTiff("gray.tif", "-size 12x9 -depth 8 gradient:").c_str())), eOk);
    DrDbObjectId grayEntity;
    ASSERT_EQ(gray.createCustom(grayEntity, true), eOk);
    const VexiDbRasterImageDef::COLORMAPRECORD shown = recordOf(grayEntity);
    // A single gray file gets a map of another type than the band set, with one band and a name
    // made of its display settings.
    EXPECT_EQ(shown.type, 0);
    EXPECT_EQ(shown.bandCount, 1);
    EXPECT_EQ(shown.channelFlags[0], 1);
    EXPECT_EQ(std::string(shown.name), "Display: brightness 50, contrast 50, fade 0");
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// One band: red, green and blue all take it, only the red channel is marked; two bands
// leave blue to the first band. The standard
// grey map goes by its name. Objects of the host's classes are refused.
TEST_F(CustomCreate, ColourMapsOfOneBandAndOfTheWrongObjects)
{
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(VexiRmCString(makeTiff("one.tif", "-size 12x9 -depth 8 gradient:").c_str())), eOk);
    DrDbObjectId entity;
    ASSERT_EQ(builder.createCustom(entity, true), eOk);
    const DrDbObjectId definition = definitionOf(entity);
    // Called on an entity that already has a map: afterwards the record under its index must be
    // the band assignment of type 2.
    ASSERT_EQ(builder.createBandAssignmentColormap(definition, entity), eOk);
    const VexiDbRasterImageDef::COLORMAPRECORD single = recordOf(entity);
    EXPECT_EQ(single.type, 2);
    EXPECT_EQ(std::vector<int>(single.bandIndex, single.bandIndex + 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(std::vector<int>(single.channelFlags, single.channelFlags + 3), (std::vector<int>{1, 0, 0}));
    // Two bands: the blue channel takes the first band again, unmarked.
    VexiImageCreate pair(db());
    ASSERT_EQ(pair.getDataFrom(bands(2)), eOk);
    DrDbObjectId pairEntity;
    ASSERT_EQ(pair.createCustom(pairEntity, true), eOk);
    const VexiDbRasterImageDef::COLORMAPRECORD two = recordOf(pairEntity);
    EXPECT_EQ(two.type, 2);
    EXPECT_EQ(std::vector<int>(two.bandIndex, two.bandIndex + 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(std::vector<int>(two.channelFlags, two.channelFlags + 3), (std::vector<int>{1, 1, 0}));

    DrDbObjectId unused;
    // The second argument is only needed to make the call; the result is checked through the
    // entity's record, which now has type 1.
    ASSERT_EQ(builder.createVexiDbColormap(definition, unused, entity), eOk);
    const VexiDbRasterImageDef::COLORMAPRECORD standard = recordOf(entity);
    EXPECT_EQ(standard.type, 1);
    EXPECT_EQ(std::string(standard.name), std::string(VexiDbColormap::standardColormap()->name()));

    // This entity and its definition are of the host's own classes and stand in for the wrong
    // object, once as definition and once as entity.
    const DrDbObjectId hostEntity = attach(makeTiff("host.tif", "-size 8x8 -depth 8 gradient:"));
    DrDbObjectId hostDefinition = definitionOf(hostEntity);
    EXPECT_EQ(builder.createDisplayableColormap(hostDefinition, entity), eInvalidObject);
    EXPECT_EQ(builder.createDisplayableColormap(definition, hostEntity), eInvalidObject);
    // The codes differ by method: the band assignment reports a bad parameter where the
    // displayable map reports a bad object. For a null id the test asks only that the call fails.
    EXPECT_EQ(builder.createBandAssignmentColormap(hostDefinition, entity), eInvalidParameter);
    EXPECT_NE(builder.createVexiDbColormap(DrDbObjectId(), unused, entity), eOk);
    DrDbObjectId refused;
    EXPECT_EQ(builder.createCustomFromDef(refused, hostDefinition), eInvalidObject);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// A definition with a default orientation places a new entity where its colour map lies,
// millimetres turned into the drawing's inches; without one the builder's place stands.
TEST_F(CustomCreate, EntitiesOfAnExistingDefinitionLieWhereItsColourMapDoes)
{
    // Replaces the millimetres set by the fixture, so a length left unconverted would be wrong by
    // a factor of 25.4.
    ASSERT_EQ(db()->setInsunits(DrDb::kUnitsInches), Drft::eOk);
    VexiImageCreate builder(db());
    ASSERT_EQ(builder.getDataFrom(bands(3)), eOk);
    DrDbObjectId first;
    ASSERT_EQ(builder.createCustom(first, true), eOk);
    DrDbObjectId definition = definitionOf(first);
    int index = -1;
    recordOf(first, &index);

    Pixa::Point3d corner;
    Pixa::Vector2d x, y;
    {
        auto* def = VexiUtils::instance()->openVexiDbRasterImageDef(definition, DrDb::kForWrite, false);
        ASSERT_NE(def, nullptr);
        EXPECT_FALSE(def->hasDefaultOrientation());
        const ColorMapImp* map = def->colorMapImp(index);
        ASSERT_NE(map, nullptr);
        // The corner and the two edge vectors go into local variables, since the map belongs to
        // the definition that is closed next. The cast is there because the map is handed out as
        // const.
        ASSERT_TRUE(const_cast<ColorMapImp*>(map)->location(corner, x, y));
        def->close();
    }
    VexiImageCreate unplaced(db());
    unplaced.setOrigin(DrGePoint3d(1, 2, 0));
    unplaced.setColormapId(index);
    DrDbObjectId second;
    ASSERT_EQ(unplaced.createCustomFromDef(second, definition), eOk);
    EXPECT_EQ(unplaced.origin(), DrGePoint3d(1, 2, 0));

    {
        auto* def = VexiUtils::instance()->openVexiDbRasterImageDef(definition, DrDb::kForWrite, false);
        ASSERT_NE(def, nullptr);
        // These values differ from the place expected below, which is that of the colour map: what
        // counts here is that a default orientation exists at all.
        def->setDefaultOrientation(DrGePoint3d(0, 0, 0), DrGeVector3d(1, 0, 0), DrGeVector3d(0, 1, 0));
        def->close();
    }
    VexiImageCreate placed(db());
    placed.setColormapId(index);
    DrDbObjectId third;
    ASSERT_EQ(placed.createCustomFromDef(third, definition), eOk);
    // The map's location is in millimetres and the drawing in inches, so each coordinate is
    // divided by 25.4; 254 mm would become 10.
    const DrGePoint3d origin(corner.x / 25.4, corner.y / 25.4, 0);
    const DrGeVector3d u(x.x / 25.4, x.y / 25.4, 0), v(y.x / 25.4, y.y / 25.4, 0);
    EXPECT_TRUE(near(placed.origin().asVector(), origin.asVector()));
    drawing->with<DrDbRasterImage>(third, DrDb::kForRead, [&](DrDbRasterImage* image) {
        DrGePoint3d o;
        DrGeVector3d a, b;
        image->getOrientation(o, a, b);
        EXPECT_TRUE(near(o.asVector(), origin.asVector()));
        EXPECT_TRUE(near(a, u));
        EXPECT_TRUE(near(b, v));
    });

    // The static form moves an entity there and clips it to the whole image.
    auto* moved = VexiUtils::instance()->openVexiDbRasterImage(second, DrDb::kForWrite, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(VexiImageCreate::setImageOrientation(moved));
    DrGePoint3d o;
    DrGeVector3d a, b;
    moved->getOrientation(o, a, b);
    EXPECT_TRUE(near(o.asVector(), origin.asVector()));
    EXPECT_EQ(moved->clipBoundaryType(), DrDbRasterImage::kRect);
    moved->close();
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
