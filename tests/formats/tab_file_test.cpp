// .tab files: control points pairing world and pixel positions.

#include "formats/framework/tab_correlation.h"
#include "side_file_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace formats_test;
namespace fs = std::filesystem;

namespace {

// Reads small .tab texts and checks the insertion point and pixel size worked out from their
// control points, each a world position followed by a pixel position. readTab writes the text to a
// temporary folder and sets the given resolution and the image size before reading, because the
// size places the lower-left corner and the given resolution remains for an axis whose points do
// not differ. World y grows upwards while pixel rows grow downwards. The last test compares the
// results with GDAL's.
Georeference readTab(const std::string& text, int rows, int columns, bool* valid = nullptr,
                     Pixa::Vector2d given = Pixa::Vector2d(1, 1))
{
    TemporaryFolder folder;
    writeFile(folder.file("a.tab"), text);
    FormatCodecTabCorrelation tab(nullptr, pathSpecifier(folder.file("a.png")), nullptr);
    tab.setResolution(given);
    const Georeference g = readFor(tab, rows, columns);
    if (valid)
        *valid = tab.isValid();
    return g;
}

TEST(TabFile, ControlPointsGiveTheLowerLeftCornerAndPixelSize)
{
    bool valid = false;
    // Ten units over ten pixels give a pixel size of 1. Pixel (0, 0) has its centre at (0, 100),
    // so the left edge is 0 - 0.5, and with ten rows the lower edge is 100 - 10 + 0.5 = 90.5.
    const Georeference g = readTab("(0,100) (0,0)\n(10,90) (10,10)\n", 10, 10, &valid);
    ASSERT_TRUE(valid);
    EXPECT_DOUBLE_EQ(g.insertion.x, -0.5);
    EXPECT_DOUBLE_EQ(g.insertion.y, 90.5);
    EXPECT_DOUBLE_EQ(g.resolution.x, 1);
    EXPECT_DOUBLE_EQ(g.resolution.y, 1);
    EXPECT_DOUBLE_EQ(g.rotation, 0);
    EXPECT_DOUBLE_EQ(g.scale.y, 1);
}

TEST(TabFile, HeaderLinesAreSkippedAndCaseDoesNotMatter)
{
    const char* text =
        "!table\r\n!version 300\r\n\r\nDefinition Table\r\n  File \"a.png\"\r\n"
        "  TYPE \"RASTER\"\r\n  ( 1000 , 2000 ) ( 0 , 0 ) LABEL \"PT 1\",\r\n"
        "  (1040,2000) (20,0) Label \"Pt 2\",\r\n  (1000,1980) (0,10) Label \"Pt 3\"\r\n"
        "  CoordSys NonEarth Units \"m\"\r\n";
    bool valid = false;
    const Georeference g = readTab(text, 10, 20, &valid);
    ASSERT_TRUE(valid);
    // x is (1040 - 1000) / 20 = 2 and y is (2000 - 1980) / 10 = 2, so half a pixel is 1 unit. The
    // corner is 1000 - 1 = 999 and 2000 - 10 * 2 + 1 = 1981.
    EXPECT_DOUBLE_EQ(g.resolution.x, 2);
    EXPECT_DOUBLE_EQ(g.resolution.y, 2);
    EXPECT_DOUBLE_EQ(g.insertion.x, 999);
    EXPECT_DOUBLE_EQ(g.insertion.y, 1981);
}

TEST(TabFile, OnlyTheFirstHundredControlPointsCount)
{
    std::string text = "(0,100) (0,0)\n";
    // Together with the line above this makes exactly 100 points, so the one added after the loop
    // is the 101st.
    for (int i = 1; i < 100; ++i) {
        const std::string x = std::to_string(i);
        text += "(" + x + ",100) (" + x + ",0)\n";
    }
    // Would halve the x pixel size if it counted.
    text += "(1000,50) (2000,50)\n";
    bool valid = false;
    const Georeference g = readTab(text, 10, 10, &valid);
    ASSERT_TRUE(valid);
    EXPECT_DOUBLE_EQ(g.resolution.x, 1);
}

TEST(TabFile, AxisWithoutSpreadKeepsTheGivenResolution)
{
    bool valid = false;
    const Georeference g = readTab("(5,100) (0,0)\n(5,90) (0,10)\n", 10, 10, &valid, Pixa::Vector2d(4, 4));
    ASSERT_TRUE(valid);
    // x pixels per unit start at the 4 given and stay: the resolution is its inverse.
    EXPECT_DOUBLE_EQ(g.resolution.x, 0.25);
    // Half a pixel of 0.25 units is 0.125, so the left edge lies at 4.875.
    EXPECT_DOUBLE_EQ(g.insertion.x, 5 - 0.5 / 4);
    EXPECT_DOUBLE_EQ(g.resolution.y, 1);
}

TEST(TabFile, PixelZeroIsExtrapolatedWhenNoPointLiesOnIt)
{
    bool valid = false;
    const Georeference g = readTab("(20,80) (10,10)\n(30,70) (20,20)\n", 30, 30, &valid);
    ASSERT_TRUE(valid);
    // One unit per pixel leads from (20, 80) at pixel (10, 10) back to (10, 90) at pixel (0, 0).
    // The edges follow from there as for a point that lies on pixel zero.
    EXPECT_DOUBLE_EQ(g.insertion.x, 10 - 0.5);
    EXPECT_DOUBLE_EQ(g.insertion.y, 90 - 30 + 0.5);
}

TEST(TabFile, FilesWithoutControlPointsGiveNoCorrelation)
{
    // The malformed points lack the second pixel number or the closing parenthesis, or have a
    // pixel beyond 2147483647, the largest 32-bit int. The last text is blanks, one byte more than
    // 1 MiB.
    const std::string texts[] = {
        "", "!table\n", "(1,2) (3)\n", "(1,2) (3,4\n", "(1,2) (3000000000,4)\n",
        std::string(1048577, ' '),
    };
    for (const std::string& text : texts) {
        bool valid = true;
        readTab(text, 10, 10, &valid);
        EXPECT_FALSE(valid) << text.substr(0, 30);
    }
}

TEST(TabFile, FoundBesideTheImageOrThroughTheFinder)
{
    TemporaryFolder folder;
    writeFile(folder.file("upper.TAB"), "(0,100) (0,0)\n(10,90) (10,10)\n");
    FormatCodecTabCorrelation beside(nullptr, pathSpecifier(folder.file("upper.png")), nullptr);
    EXPECT_EQ(sideFilePath(beside), folder.file("upper.TAB"));
    readFor(beside, 10, 10);
    EXPECT_TRUE(beside.isValid());

    TableFinder finder;
    FormatCodecTabCorrelation refused(nullptr, pathSpecifier(folder.file("upper.png")), &finder);
    EXPECT_EQ(finder.asked, std::vector<std::string>{".tab"});
    EXPECT_FALSE(refused.isValid());

    EXPECT_FALSE(FormatCodecTabCorrelation(nullptr, pathSpecifier("x", 1), nullptr).isValid());
    // .tab files are never written.
    beside.writeFile();
    // The text written above is 14 + 16 = 30 bytes, so writeFile left the file at its size.
    EXPECT_EQ(fs::file_size(folder.file("upper.TAB")), 30u);
}

TEST(TabFile, GdalReadsTheSameControlPoints)
{
    if (!haveProgram("gdal_create") || !haveProgram("gdalinfo"))
        GTEST_SKIP() << "GDAL's programs are not installed";
    TemporaryFolder folder;
    const std::string image = folder.file("t.tif");
    // The image is created without a georeference of its own, so GDAL has to take the transform
    // from t.tab.
    ASSERT_TRUE(runCommand("gdal_create -q -of GTiff -outsize 20 10 -bands 1 -ot Byte '" + image + "'"));
    writeFile(folder.file("t.tab"),
              "!table\n!version 300\n\nDefinition Table\n  File \"t.tif\"\n  Type \"RASTER\"\n"
              "  (1000,2000) (0,0) Label \"Pt 1\",\n  (1040,2000) (20,0) Label \"Pt 2\",\n"
              "  (1000,1980) (0,10) Label \"Pt 3\",\n  (1040,1980) (20,10) Label \"Pt 4\"\n"
              "  CoordSys Earth Projection 8, 104, \"m\", -117, 0, 0.9996, 500000, 0\n  Units \"m\"\n");
    const std::vector<double> gt = gdalGeoTransform(image);
    ASSERT_EQ(gt.size(), 6u);
    FormatCodecTabCorrelation tab(nullptr, pathSpecifier(image), nullptr);
    const Georeference g = readFor(tab, 10, 20);
    ASSERT_TRUE(tab.isValid());
    EXPECT_DOUBLE_EQ(g.resolution.x, gt[1]);
    // gt[5] is negative because GDAL's rows step down in world y, while the correlation gives a
    // positive pixel size; hence the sign change here and the added gt[5] terms for the lower
    // edge.
    EXPECT_DOUBLE_EQ(g.resolution.y, -gt[5]);
    // GDAL places pixel (0, 0) at the image's corner, this system at the first pixel's
    // centre: the corners differ by half a pixel in each direction.
    EXPECT_DOUBLE_EQ(g.insertion.x, gt[0] - 0.5 * gt[1]);
    EXPECT_DOUBLE_EQ(g.insertion.y, gt[3] + 10 * gt[5] - 0.5 * gt[5]);
}

}  // namespace
