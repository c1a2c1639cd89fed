// The GeoTIFF correlation of TIFF frames, against GDAL's reading of the same keys.

#include "formats/framework/geotiff_correlation.h"
#include "formats/framework/geotiff_module_p.h"
#include "side_file_test_util.h"
#include "test_paths.h"
#include "tiff_test_util.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <sstream>

using formats_test::TemporaryFolder;
using tiff_test::corpus;
using tiff_test::make;

namespace {

// Builds small TIFF files, reads each back as a frame and checks where its GeoTIFF correlation
// places the image. SetUp writes an untagged image, geoTiff() stamps tags and keys on a copy of
// it, and correlationOf() opens the result and hands over the correlation, or null. Expected
// values come from gdalinfo in the first test and from arithmetic on the tags in the later ones.
// The module path changed in the last test is state outside the fixture, so that test has to put
// it back.
class TiffGeoTiffTest : public ::testing::Test {
protected:
    // Null means either that the frame did not open or that it has no correlation. The frame is a
    // local, so the tests use the correlation after it is gone.
    std::unique_ptr<GeoTiffCorrelation> correlationOf(const std::string& path)
    {
        const tiff_test::Frame f = tiff_test::openFrame(path);
        if (!f.frame)
            return nullptr;
        // The pointer owns whatever comes back, so a property of another type is still deleted
        // when the cast below fails.
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(f.frame->getPropertyByKind(7));
        auto* geoTiff = dynamic_cast<GeoTiffCorrelation*>(property.get());
        // Ownership moves to the returned pointer only when the cast worked; without the release
        // both pointers would delete the same object.
        if (geoTiff)
            property.release();
        return std::unique_ptr<GeoTiffCorrelation>(geoTiff);
    }

    // A copy of an image with the GeoTIFF tags and keys of a listgeo text.
    bool geoTiff(const std::string& out, const std::string& tags, const std::string& keys)
    {
        const std::string text = m_folder.file("keys.txt");
        // Both arguments go in as they stand, so each must consist of whole lines ending in a
        // newline. An empty string leaves its section empty, which is how a file with keys but no
        // placement is made.
        formats_test::writeFile(text, "Geotiff_Information:\n Version: 1\n Key_Revision: 1.0\n Tagged_Information:\n" + tags +
                                          " End_Of_Tags.\n Keyed_Information:\n" + keys +
                                          " End_Of_Keys.\n End_Of_Geotiff.\n");
        return make("geotifcp -g " + text + " " + m_folder.file("plain.tif") + " " + out);
    }

    // The sides differ, so a mix-up of width and height shows in the corners. A failed assertion
    // here keeps the test body from running.
    void SetUp() override
    {
        // 50 columns, 100 rows.
        ASSERT_TRUE(tiff_test::writeTiff(
            m_folder.file("plain.tif"), 50, 100, 8, 1, PHOTOMETRIC_MINISBLACK,
            [](uint32_t x, uint32_t y, uint16_t) { return x + y; }, [](TIFF*) {}));
    }

    // GoogleTest builds a new fixture for each test, so tests can reuse file names such as
    // tie.tif.
    TemporaryFolder m_folder;
};

TEST_F(TiffGeoTiffTest, CornersAndNameMatchGdal)
{
    const std::string file = m_folder.file("utm.tif");
    // The extent is 314 by 302 metres; at the 2 metres per pixel expected below, that is 157 by
    // 151 pixels.
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -a_srs EPSG:26917 -a_ullr 500000 4000000 500314 3999698 " +
                     corpus("minisblack-1c-8b.tiff") + " " + file));
    const auto correlation = correlationOf(file);
    ASSERT_NE(correlation, nullptr);
    ASSERT_TRUE(correlation->isValid());

    const auto json = formats_test::runCommand("gdalinfo -json " + file);
    ASSERT_TRUE(json);
    // Takes the first bracket pair after the quoted key and turns commas into spaces, so that
    // stream extraction can read the two numbers: "[500000.0, 4000000.0]" gives x 500000 and y
    // 4000000.
    auto corner = [&](const std::string& key) {
        const size_t at = json->find('[', json->find("\"" + key + "\""));
        std::string numbers = json->substr(at + 1, json->find(']', at) - at - 1);
        std::replace(numbers.begin(), numbers.end(), ',', ' ');
        std::istringstream in(numbers);
        Pixa::Point2d p;
        in >> p.x >> p.y;
        return p;
    };
    const struct {
        Pixa::Point2d ours;
        const char* key;
    } corners[] = {
        {correlation->getUpperLeft(), "upperLeft"},
        {correlation->getUpperRight(), "upperRight"},
        {correlation->getLowerLeft(), "lowerLeft"},
        {correlation->getLowerRight(), "lowerRight"},
    };
    for (const auto& c : corners) {
        const Pixa::Point2d gdal = corner(c.key);
        // GDAL's numbers come through decimal text, hence a tolerance and not an exact comparison.
        EXPECT_NEAR(c.ours.x, gdal.x, 1e-6) << c.key;
        EXPECT_NEAR(c.ours.y, gdal.y, 1e-6) << c.key;
    }

    Pixa::StringBuffer text;
    EXPECT_TRUE(correlation->hasCoordinateText());
    correlation->getCoordinateText(text);
    EXPECT_EQ(tiff_test::text(text), "NAD83 UTM zone 17N");
    const formats_test::Georeference g = formats_test::georeferenceOf(*correlation);
    EXPECT_DOUBLE_EQ(g.resolution.x, 2.0);
    EXPECT_DOUBLE_EQ(g.resolution.y, 2.0);
    EXPECT_EQ(g.units, Pixa::FormatCodecCorrelation::kMeters);
    EXPECT_EQ(tiff_test::text(correlation->getName()), tiff_test::catalogueText(14177));
}

TEST_F(TiffGeoTiffTest, TiePointAndPixelScalePlaceTheImage)
{
    const std::string file = m_folder.file("tie.tif");
    // Pixel (0, 0) is tied to (1000, 2000) and a pixel is 2 units wide and high.
    ASSERT_TRUE(geoTiff(file,
                        "  ModelTiepointTag (2,3):\n   0 0 0\n   1000 2000 0\n"
                        "  ModelPixelScaleTag (1,3):\n   2 2 0\n",
                        "  GTModelTypeGeoKey (Short,1): ModelTypeGeographic\n"
                        "  GTRasterTypeGeoKey (Short,1): RasterPixelIsArea\n"));
    const auto correlation = correlationOf(file);
    ASSERT_NE(correlation, nullptr);
    const formats_test::Georeference g = formats_test::georeferenceOf(*correlation);
    // The insertion point is the lower left corner: 100 rows of 2 units below 2000 give 1800.
    EXPECT_EQ(g.insertion.x, 1000);
    EXPECT_EQ(g.insertion.y, 1800);
    EXPECT_EQ(g.resolution.x, 2);
    EXPECT_EQ(g.scale.x, 1);
    EXPECT_EQ(g.rotation, 0);
    EXPECT_EQ(g.units, Pixa::FormatCodecCorrelation::kNoUnits);  // not a projected model
    // 50 columns of 2 units to the right of 1000 give 1100, on the top edge at 2000.
    EXPECT_EQ(correlation->getUpperRight().x, 1100);
    EXPECT_EQ(correlation->getUpperRight().y, 2000);
}

TEST_F(TiffGeoTiffTest, TransformationWithoutPixelScaleAndAnUnknownSystem)
{
    const std::string file = m_folder.file("sheared.tif");
    ASSERT_TRUE(geoTiff(file,
                        "  ModelTransformationTag (4,4):\n   2 0.5 0 1000\n   0.5 -2 0 2000\n   0 0 0 0\n   0 0 0 1\n",
                        "  GTModelTypeGeoKey (Short,1): ModelTypeProjected\n"
                        "  ProjectedCSTypeGeoKey (Short,1): Unknown-30000\n"));
    const auto correlation = correlationOf(file);
    ASSERT_NE(correlation, nullptr);
    const formats_test::Georeference g = formats_test::georeferenceOf(*correlation);
    // The resolution stays 1 without a pixel scale tag, even though the matrix has 2 and -2 on its
    // diagonal.
    EXPECT_EQ(g.resolution.x, 1);
    EXPECT_EQ(g.resolution.y, 1);
    // Image (50, 100) lands at 1000 + 2 * 50 + 0.5 * 100, 2000 + 0.5 * 50 - 2 * 100.
    EXPECT_EQ(correlation->getLowerRight().x, 1150);
    EXPECT_EQ(correlation->getLowerRight().y, 1825);
    Pixa::StringBuffer text;
    correlation->getCoordinateText(text);
    // A system number that cannot be resolved yields a catalogue message as the coordinate text.
    EXPECT_EQ(tiff_test::text(text), tiff_test::catalogueText(14179));
}

TEST_F(TiffGeoTiffTest, FilesWithoutTransformationHaveNoCorrelation)
{
    const std::string file = m_folder.file("keysonly.tif");
    ASSERT_TRUE(geoTiff(file, "", "  GTModelTypeGeoKey (Short,1): ModelTypeProjected\n"));
    EXPECT_EQ(correlationOf(file), nullptr);
    EXPECT_EQ(correlationOf(m_folder.file("plain.tif")), nullptr);
    TIFF* tif = tiff_test::openQuietly(m_folder.file("keysonly.tif"));
    // A correlation built straight on the handle exists but reports itself invalid. The temporary
    // ends with this statement, before the handle is closed.
    EXPECT_FALSE(GeoTiffCorrelation(tif).isValid());
    TIFFClose(tif);
}

// libgeotiff, and PROJ behind it, come with a module of their own, loaded the first time a
// file carries tie points or a transformation; a module that cannot be loaded is told on
// the standard error stream, and the file reads without its georeference.
TEST_F(TiffGeoTiffTest, TheGeoTiffModuleIsLoadedForGeoreferencedFilesAlone)
{
    // Lists the libraries an ELF file names in its dynamic section. A failed command gives an
    // empty string, which the two "not found" checks would accept; the check on the module itself
    // fails then.
    const auto needed = [](const char* library) {
        return formats_test::runCommand(std::string("readelf -d ") + library).value_or("");
    };
    EXPECT_EQ(needed(FORMATS_LIBRARY).find("libgeotiff"), std::string::npos);
    EXPECT_EQ(needed(FORMATS_LIBRARY).find("libproj"), std::string::npos);
    EXPECT_NE(needed(GEOTIFF_MODULE).find("libgeotiff"), std::string::npos);

    const std::string placed = m_folder.file("tie.tif");
    ASSERT_TRUE(geoTiff(placed, "  ModelTiepointTag (2,3):\n   0 0 0\n   1000 2000 0\n"
                                "  ModelPixelScaleTag (1,3):\n   2 2 0\n", ""));
    const std::string keysOnly = m_folder.file("keysonly.tif");
    ASSERT_TRUE(geoTiff(keysOnly, "", "  GTModelTypeGeoKey (Short,1): ModelTypeProjected\n"));
    // Goes back to the default module when the test leaves early on a failed assertion, so later
    // tests do not inherit the missing path.
    struct ModuleInUse {
        ~ModuleInUse() { PixaFormats::useGeoTiffModule(nullptr); }
    } restore;
    const std::string missing = m_folder.file("libmissing.so");
    PixaFormats::useGeoTiffModule(missing.c_str());
    // The order matters: the second read of the placed file is silent only because the first has
    // already reported the failure.
    const struct {
        std::string file;
        bool told;
    } reads[] = {
        {m_folder.file("plain.tif"), false},  // nothing to read: the module is not looked for
        {keysOnly, false},                     // keys that place nothing
        {placed, true},
        {placed, false},                       // told once
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.file);
        // Each read gets a capture of its own, so a message is counted for the read that caused
        // it.
        testing::internal::CaptureStderr();
        EXPECT_EQ(correlationOf(read.file), nullptr);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(told.find("GeoTIFF module " + missing) != std::string::npos, read.told) << told;
    }

    // Setting the path again also ends the failed state: the file that just read without a
    // correlation now has one.
    PixaFormats::useGeoTiffModule(nullptr);
    const auto correlation = correlationOf(placed);
    ASSERT_NE(correlation, nullptr);
    EXPECT_EQ(correlation->getUpperRight().x, 1100);
}

}  // namespace
