// World files: finding them beside the image, reading the six numbers into a
// correlation of the lower-left corner, and writing them back.

#include "formats/framework/correlation_set.h"
#include "formats/framework/world_correlation.h"
#include "imaging/core/values/exceptions.h"
#include "side_file_test_util.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <memory>
#include <filesystem>
#include <numbers>

using namespace formats_test;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = std::numbers::pi;

// The constructor already looks for the side file, so isValid() right after it tells whether one
// was found. The numbers are read by readFor, after which isValid() tells whether they made sense.
FormatCodecWorldCorrelation readingCorrelation(const std::string& image, Pixa::FindFileInterface* finder = nullptr)
{
    return FormatCodecWorldCorrelation(nullptr, pathSpecifier(image), finder);
}

// The file gives the centre of the upper-left pixel, the correlation the outer corner of the
// lower-left one, so the height of the image enters the calculation.
TEST(WorldFile, SixNumbersGiveTheLowerLeftCornerAndPixelSize)
{
    TemporaryFolder folder;
    // One number a line: pixel width, the two shears, pixel height (negative, as rows run
    // downwards), then x and y of the first pixel's centre.
    writeFile(folder.file("a.tfw"), "1\n0\n0\n-1\n100.5\n199.5\n");
    auto world = readingCorrelation(folder.file("a.tif"));
    ASSERT_TRUE(world.isValid());
    // 10 rows by 20 columns. Half a pixel left of 100.5 is x = 100; half a pixel above 199.5 is
    // the top edge at 200, and 10 rows below it lies y = 190.
    const Georeference g = readFor(world, 10, 20);
    ASSERT_TRUE(world.isValid());
    EXPECT_DOUBLE_EQ(g.insertion.x, 100);
    EXPECT_DOUBLE_EQ(g.insertion.y, 190);
    EXPECT_DOUBLE_EQ(g.resolution.x, 1);
    // The height of -1 in the file comes out as a positive resolution.
    EXPECT_DOUBLE_EQ(g.resolution.y, 1);
    EXPECT_DOUBLE_EQ(g.rotation, 0);
    EXPECT_DOUBLE_EQ(g.scale.x, 1);
    EXPECT_EQ(g.units, Pixa::FormatCodecCorrelation::kNoUnits);
}

TEST(WorldFile, LineEndsAndNumberLayouts)
{
    // The same six values in each layout, so each must give the corner of the test above. Between
    // them they cover the three line endings, blank lines, leading spaces, exponents, signs, text
    // after a number and a last line without an end.
    const char* layouts[] = {
        "1\r\n0\r\n0\r\n-1\r\n100.5\r\n199.5\r\n",
        "1\r0\r0\r-1\r100.5\r199.5",
        "  1.0e0\n\n\n0\n+0\n-1\r\n\r\n1005e-1\n199.5 trailing words\n",
        "1 the rest of a line is ignored\n0\n0\n-1\n100.5\n199.5",
    };
    for (const char* text : layouts) {
        TemporaryFolder folder;
        writeFile(folder.file("a.tfw"), text);
        auto world = readingCorrelation(folder.file("a.tif"));
        const Georeference g = readFor(world, 10, 20);
        ASSERT_TRUE(world.isValid()) << text;
        EXPECT_DOUBLE_EQ(g.insertion.x, 100) << text;
        EXPECT_DOUBLE_EQ(g.insertion.y, 190) << text;
    }
}

TEST(WorldFile, DamagedFilesGiveNoCorrelation)
{
    // Each of these files is found by its name, so the correlation is valid at first and must lose
    // that when the numbers are read.
    const std::string damaged[] = {
        "1\n0\n0\n-1\n100.5\n",       // five numbers
        "1\n0\n0\n-1\n100.5\nabc\n",  // the sixth is no number
        "1 0 0 -1 100.5 199.5",        // one line
        "",
        std::string(1048577, '\n'),    // larger than any world file
    };
    for (const std::string& text : damaged) {
        TemporaryFolder folder;
        writeFile(folder.file("a.tfw"), text);
        auto world = readingCorrelation(folder.file("a.tif"));
        // Called for its effect on world; the values it returns mean nothing here.
        readFor(world, 10, 20);
        EXPECT_FALSE(world.isValid()) << text.substr(0, 40);
    }
}

// Two files that differ only in the sign of the third number must give the same correlation, with
// the sign of the second number deciding.
TEST(WorldFile, OppositeSignsOfTheShearsAreMadeAlike)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.tfw"), "1\n-0.5\n0.5\n-1\n0\n0\n");
    writeFile(folder.file("b.tfw"), "1\n-0.5\n-0.5\n-1\n0\n0\n");
    auto flipped = readingCorrelation(folder.file("a.tif"));
    auto same = readingCorrelation(folder.file("b.tif"));
    // The bottom edge runs along (1, -0.5), an angle of -0.4636, given as 2 pi - 0.4636 = 5.8195
    // because rotations are counted from 0 up to a full turn.
    const Georeference a = readFor(flipped, 10, 20);
    const Georeference b = readFor(same, 10, 20);
    EXPECT_DOUBLE_EQ(a.insertion.x, b.insertion.x);
    EXPECT_DOUBLE_EQ(a.insertion.y, b.insertion.y);
    // The bottom edge points below the x axis: the angle is measured the long way round.
    EXPECT_NEAR(a.rotation, 2 * kPi - std::atan(0.5), 1e-12);
}

// The numbers the file held are kept as they stand, shears of opposite signs too, for a
// file written again of the image; none before a read, nor after a damaged one.
TEST(WorldFile, TheNumbersReadAreKeptAsTheFileHeldThem)
{
    TemporaryFolder folder;
    writeFile(folder.file("a.tfw"), "1\n-0.5\n0.5\n-1\n100.5\n199.5\n");
    writeFile(folder.file("b.tfw"), "1\n-0.5\n0.5\n-1\n100.5\n");
    auto world = readingCorrelation(folder.file("a.tif"));
    std::array<double, 6> numbers{};
    // The file has been found at this point but not yet read.
    EXPECT_FALSE(world.getWorldNumbers(numbers));
    readFor(world, 10, 20);
    ASSERT_TRUE(world.getWorldNumbers(numbers));
    EXPECT_EQ(numbers, (std::array<double, 6>{1, -0.5, 0.5, -1, 100.5, 199.5}));
    // A copy carries the numbers along. clone() returns the base type and leaves ownership to the
    // caller.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> copy(world.clone());
    ASSERT_TRUE(static_cast<FormatCodecWorldCorrelation*>(copy.get())->getWorldNumbers(numbers));
    EXPECT_EQ(numbers[1], -0.5);
    auto damaged = readingCorrelation(folder.file("b.tif"));
    readFor(damaged, 10, 20);
    // Five numbers are not handed out as a partial set.
    EXPECT_FALSE(damaged.getWorldNumbers(numbers));
}

TEST(WorldFile, CandidateNamesFollowTheImagesExtension)
{
    struct Case {
        const char* image;
        const char* world;
    };
    // Extensions of three letters give first and last letter plus w, or the first two plus w;
    // other lengths, none included, take a w at the end. Letter case may vary between image and
    // world file.
    const Case cases[] = {
        {"a.tif", "a.tfw"}, {"a.tif", "a.tiw"}, {"a.jpeg", "a.jpegw"}, {"a", "a.w"},
        {"a.TIF", "a.TFw"}, {"a.TIF", "a.tfw"}, {"a.TIF", "a.TFW"}, {"a.tif", "a.TIW"},
        {"dir.x/a.tif", "dir.x/a.tfw"},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        // Needed for the last case, whose folder has a dot in its name that must not be taken for
        // the start of an extension.
        fs::create_directories(fs::path(folder.file(c.image)).parent_path());
        writeFile(folder.file(c.world), "1\n0\n0\n-1\n100.5\n199.5\n");
        // The image itself is not there in these cases; finding the world file takes nothing but
        // its name.
        auto world = readingCorrelation(folder.file(c.image));
        EXPECT_TRUE(world.isValid()) << c.image << " " << c.world;
        EXPECT_EQ(sideFilePath(world), folder.file(c.world));
    }
    TemporaryFolder folder;
    writeFile(folder.file("a.tiff"), "");
    writeFile(folder.file("a.tfw"), "1\n0\n0\n-1\n100.5\n199.5\n");
    EXPECT_FALSE(readingCorrelation(folder.file("a.tiff")).isValid()) << "four letters: a.tiffw only";
}

TEST(WorldFile, AnImageIsNeverItsOwnWorldFile)
{
    // A three-letter extension ending in w shortens to itself: the image must not be read
    // as its world file, nor a world file written over it.
    TemporaryFolder folder;
    // The images hold valid world file text, so one taken for its own world file would give a
    // valid correlation and fail the test.
    for (const char* image : {"a.ecw", "b.ECW", "c.eww"})
        writeFile(folder.file(image), "1\n0\n0\n-1\n100.5\n199.5\n");
    EXPECT_FALSE(readingCorrelation(folder.file("a.ecw")).isValid());
    EXPECT_FALSE(readingCorrelation(folder.file("b.ECW")).isValid());
    // For ecw the first two letters plus w give ecw again, which is passed over; first and last
    // plus w give eww, a different file and so allowed.
    writeFile(folder.file("a.eww"), "1\n0\n0\n-1\n100.5\n199.5\n");
    EXPECT_EQ(sideFilePath(readingCorrelation(folder.file("a.ecw"))), folder.file("a.eww"));
    // Made for writing. Both short forms of eww are eww itself, which leaves the full extension
    // with a w added: ewww.
    const FormatCodecWorldCorrelation written(pathSpecifier(folder.file("c.eww")));
    EXPECT_EQ(sideFilePath(written), folder.file("c.ewww"));
}

TEST(WorldFile, TheFirstCandidateThatExistsWins)
{
    TemporaryFolder folder;
    // Both candidates exist, and the pixel size of 2 or 1 tells which was read: .tfw is tried
    // before .tiw.
    writeFile(folder.file("a.tfw"), "2\n0\n0\n-2\n0\n0\n");
    writeFile(folder.file("a.tiw"), "1\n0\n0\n-1\n0\n0\n");
    auto world = readingCorrelation(folder.file("a.tif"));
    EXPECT_DOUBLE_EQ(readFor(world, 1, 1).resolution.x, 2);
}

TEST(WorldFile, FinderIsAskedForTheCandidates)
{
    TemporaryFolder folder;
    writeFile(folder.file("elsewhere.txt"), "3\n0\n0\n-3\n0\n0\n");
    writeFile(folder.file("a.tfw"), "1\n0\n0\n-1\n0\n0\n");

    TableFinder finder;
    // The finder knows nothing for .tfw, so it has to be asked again for .tiw.
    finder.files[".tiw"] = folder.file("elsewhere.txt");
    auto world = readingCorrelation(folder.file("a.tif"), &finder);
    // The questions are put by the constructor, before anything is read.
    EXPECT_EQ(finder.asked, (std::vector<std::string>{".tfw", ".tiw"}));
    EXPECT_DOUBLE_EQ(readFor(world, 1, 1).resolution.x, 3) << "the finder's file, not the one beside";

    TableFinder missing;
    // The finder names a file that does not exist. That counts as not found: the next candidate is
    // asked for, and the a.tfw beside the image is still not used.
    missing.files[".tfw"] = folder.file("gone.tfw");
    EXPECT_FALSE(readingCorrelation(folder.file("a.tif"), &missing).isValid());
    EXPECT_EQ(missing.asked.size(), 2u);
}

TEST(WorldFile, ImagesThatAreNoPlainFilesAskForWld)
{
    TemporaryFolder folder;
    writeFile(folder.file("w.txt"), "1\n0\n0\n-1\n0\n0\n");
    TableFinder finder;
    finder.files["WLD"] = folder.file("w.txt");
    // The second argument marks the path as no plain file, so no candidate names can be formed
    // from it and the finder gets one fixed question.
    FormatCodecWorldCorrelation world(nullptr, pathSpecifier("db://image", 1), &finder);
    EXPECT_EQ(finder.asked, std::vector<std::string>{"WLD"});
    EXPECT_TRUE(world.isValid());
    Pixa::StringBuffer name;
    world.getFileName(name);
    // The name is given without its folder.
    EXPECT_EQ(textOf(name), "w.txt");

    // Without a finder there is nobody to ask, and an empty path gives no name to look for.
    EXPECT_FALSE(FormatCodecWorldCorrelation(nullptr, pathSpecifier("db://image", 1), nullptr).isValid());
    EXPECT_FALSE(FormatCodecWorldCorrelation(nullptr, pathSpecifier(""), nullptr).isValid());
}

// Writes a world file for an image of the given rows and 20 columns, then reads it back through a
// new correlation, so nothing is carried over in memory. If bytes is given it receives the file's
// text.
Georeference written(const std::string& image, const Pixa::Point3d& at, double resolution, double rotation,
                     int rows, std::string* bytes = nullptr)
{
    FormatCodecWorldCorrelation world(pathSpecifier(image));
    EXPECT_FALSE(world.isValid());
    world.setInsertionPoint(at);
    EXPECT_TRUE(world.isValid()) << "a value set by hand makes it worth writing";
    world.setResolution(Pixa::Vector2d(resolution, resolution));
    world.setRotation(rotation);
    // The size is set before writing because the file holds the upper-left pixel, which lies a
    // whole image height away from the lower-left corner kept here.
    world.setImageSize(rows, 20);
    world.writeFile();
    if (bytes)
        *bytes = readFile(sideFilePath(world));
    FormatCodecWorldCorrelation back(nullptr, pathSpecifier(image), nullptr);
    return readFor(back, rows, 20);
}

TEST(WorldFile, WrittenFilesReadBackToTheSameCorrelation)
{
    TemporaryFolder folder;
    std::string bytes;
    const Georeference g = written(folder.file("a.tif"), {100, 190, 0}, 1, 0, 10, &bytes);
    // Six lines of 38 bytes: a number set to the right in 37 columns with 14 decimals, and a line
    // feed.
    EXPECT_EQ(bytes.size(), 228u);
    EXPECT_EQ(bytes.substr(0, 38), std::string(21, ' ') + "1.00000000000000\n");
    // The sixth line starts at 5 * 38 = 190 and holds the centre of the top row: 190 + 10 - 0.5 =
    // 199.5.
    EXPECT_EQ(bytes.substr(190, 38), std::string(19, ' ') + "199.50000000000000\n");
    EXPECT_TRUE(fs::exists(folder.file("a.tfw")));
    EXPECT_DOUBLE_EQ(g.insertion.x, 100);
    EXPECT_DOUBLE_EQ(g.insertion.y, 190);

    // Angles from all four quadrants and the quarter turns between them, where a sine or cosine is
    // near zero. The same r.tfw is written over in each round, which world files allow.
    for (double rotation : {0.3, kPi / 2, 2.5, kPi, 4.0, 3 * kPi / 2, 6.0}) {
        const Georeference r = written(folder.file("r.tif"), {-12.25, 7.5, 0}, 0.25, rotation, 30);
        EXPECT_NEAR(r.insertion.x, -12.25, 1e-9) << rotation;
        EXPECT_NEAR(r.insertion.y, 7.5, 1e-9) << rotation;
        EXPECT_NEAR(r.resolution.x, 0.25, 1e-12) << rotation;
        EXPECT_NEAR(r.resolution.y, 0.25, 1e-12) << rotation;
        EXPECT_NEAR(r.rotation, rotation, 1e-9) << rotation;
    }
}

// At 90 degrees the cosines vanish, so the pixel sizes move entirely into the two shear lines.
TEST(WorldFile, QuarterTurnWritesTheShearsOnly)
{
    TemporaryFolder folder;
    FormatCodecWorldCorrelation world(pathSpecifier(folder.file("q.tif")));
    world.setResolution(Pixa::Vector2d(2, 3));
    // Scale multiplies resolution: 2 * 1.5 = 3 across and 3 * 1 = 3 down, so both shears come out
    // as 3.
    world.setScale(Pixa::Vector2d(1.5, 1));
    world.setRotation(kPi / 2);
    world.setImageSize(4, 4);
    world.writeFile();
    // Read in the order of the file, the first four lines being pixel width, the two shears and
    // pixel height.
    std::istringstream lines(readFile(folder.file("q.tfw")));
    double a, d, b, e;
    lines >> a >> d >> b >> e;
    // The cosine of a rounded pi / 2 is not quite zero, hence a tolerance here and for the last
    // value.
    EXPECT_NEAR(a, 0, 1e-12);
    EXPECT_DOUBLE_EQ(d, 3);
    EXPECT_DOUBLE_EQ(b, 3);
    EXPECT_NEAR(e, 0, 1e-12);
}

TEST(WorldFile, WritingGoesIntoTheOutputFolderWhenOneIsSet)
{
    TemporaryFolder folder;
    fs::create_directory(folder.file("side"));
    FormatCodecWorldCorrelation world(pathSpecifier(folder.file("a.png")));
    // A folder is given, not a file; the name a.pgw still comes from the image.
    world.setWriteFile(pathSpecifier(folder.file("side")));
    world.setInsertionPoint({1, 2, 0});
    world.setImageSize(1, 1);
    world.writeFile();
    EXPECT_TRUE(fs::exists(folder.file("side/a.pgw")));
    EXPECT_FALSE(fs::exists(folder.file("a.pgw")));

    // The folder does not exist and is not created, so making the file fails and must be reported
    // as an exception.
    FormatCodecWorldCorrelation nowhere(pathSpecifier(folder.file("no/such/dir/a.png")));
    const auto error = Pixa::catchPixa([&] { nowhere.writeFile(); });
    ASSERT_NE(error, nullptr);
    EXPECT_NE(dynamic_cast<Pixa::FileIOException*>(error.get()), nullptr);
    EXPECT_EQ(textOf(error->getMessage()), "File Create Error");
    EXPECT_EQ(Pixa::errorOf(*error), 5);
}

TEST(WorldFile, FilesWrittenByGdalAreFoundAndRead)
{
    if (!haveProgram("gdal_create") || !haveProgram("gdal_translate"))
        GTEST_SKIP() << "GDAL's programs are not installed";
    TemporaryFolder folder;
    const std::string source = folder.file("source.tif");
    // The corners span 40 by 20 units over 20 by 10 pixels, so pixels are 2 by 2 units, and the
    // quarter and half offsets would show any rounding.
    ASSERT_TRUE(runCommand("gdal_create -q -of GTiff -outsize 20 10 -bands 1 -ot Byte "
                           "-a_ullr 1000.25 2000.5 1040.25 1980.5 '" + source + "'"));
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of GTiff -co TFW=YES '" + source + "' '" +
                           folder.file("tfw.tif") + "'"));
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of PNG -co WORLDFILE=YES '" + source + "' '" +
                           folder.file("wld.png") + "'"));
    // GDAL names the PNG's world file .wld, which no candidate name finds; under its
    // candidate name it is read like any other.
    ASSERT_TRUE(fs::exists(folder.file("wld.wld")));
    fs::rename(folder.file("wld.wld"), folder.file("wld.pgw"));

    for (const char* image : {"tfw.tif", "wld.png"}) {
        // The order is x origin, pixel width, row shear, y origin, column shear, pixel height,
        // with the height negative.
        const std::vector<double> gt = gdalGeoTransform(folder.file(image));
        ASSERT_EQ(gt.size(), 6u) << image;
        FormatCodecWorldCorrelation world(nullptr, pathSpecifier(folder.file(image)), nullptr);
        ASSERT_TRUE(world.isValid()) << image;
        const Georeference g = readFor(world, 10, 20);
        ASSERT_TRUE(world.isValid()) << image;
        // gdalinfo gives the upper-left corner; the correlation holds the lower-left one.
        EXPECT_NEAR(g.insertion.x, gt[0], 1e-9) << image;
        // 2000.5 + 10 * -2 = 1980.5, the lower edge given to gdal_create.
        EXPECT_NEAR(g.insertion.y, gt[3] + 10 * gt[5], 1e-9) << image;
        EXPECT_NEAR(g.resolution.x, gt[1], 1e-12) << image;
        EXPECT_NEAR(g.resolution.y, -gt[5], 1e-12) << image;
        EXPECT_DOUBLE_EQ(g.rotation, 0) << image;
    }
}

TEST(WorldFile, FilesWeWriteAreReadByGdal)
{
    if (!haveProgram("gdal_create") || !haveProgram("gdalinfo"))
        GTEST_SKIP() << "GDAL's programs are not installed";
    TemporaryFolder folder;
    const std::string image = folder.file("ours.png");
    ASSERT_TRUE(runCommand("gdal_create -q -of PNG -outsize 20 10 -bands 1 -ot Byte '" + image + "'"));
    // GDAL may keep georeferencing in this file too; without it the world file is the source of
    // what GDAL reports.
    fs::remove(image + ".aux.xml");

    for (double rotation : {0.0, kPi / 6}) {
        FormatCodecWorldCorrelation world(pathSpecifier(image));
        world.setInsertionPoint({1000, 1980, 0});
        // Unequal pixel sides, so that exchanged width and height terms would show.
        world.setResolution(Pixa::Vector2d(2, 0.5));
        world.setRotation(rotation);
        world.setImageSize(10, 20);
        world.writeFile();
        ASSERT_EQ(readFile(folder.file("ours.pgw")).size(), 228u);

        // The affine map of the pixel edges that the six numbers give.
        const double a = 2 * std::cos(rotation), d = 2 * std::sin(rotation);
        const double b = 0.5 * std::sin(rotation), e = -0.5 * std::cos(rotation);
        // From the lower-left corner to the centre of the upper-left pixel: half a pixel along the
        // row and 9.5 rows up. Without rotation this gives c = 1001 and f = 1980 + 4.75 = 1984.75.
        const double c = 1000 + 0.5 * a - 9.5 * b, f = 1980 + 0.5 * d - 9.5 * e;
        const std::vector<double> gt = gdalGeoTransform(image);
        ASSERT_EQ(gt.size(), 6u);
        // GDAL's origin is the outer corner of that pixel, half a pixel back in both directions:
        // 1000 and 1985 without rotation, which is 1980 plus 10 rows of 0.5.
        const double expected[] = {c - 0.5 * a - 0.5 * b, a, b, f - 0.5 * d - 0.5 * e, d, e};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(gt[static_cast<size_t>(i)], expected[i], 1e-9) << rotation << " " << i;
        // The next rotation starts without a world file, so it cannot pass or fail on this one's
        // numbers.
        fs::remove(folder.file("ours.pgw"));
    }
}

}  // namespace
