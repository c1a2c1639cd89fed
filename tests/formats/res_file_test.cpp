// .res files: the scrambled record of bitonal images and the tag directory of deeper
// ones, both written and read back byte for byte.

#include "formats/framework/res_record.h"
#include "formats/framework/resource_correlation.h"
#include "imaging/core/values/exceptions.h"
#include "side_file_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <numbers>

using namespace formats_test;
namespace fs = std::filesystem;

namespace {

// Checks .res side files by writing them, reading them back and editing single bytes. writeRes
// writes a file from given values, readRes reads the one that belongs to an image, and rewrite
// writes what was read once more so that the bytes can be compared. Bitonal files keep a scrambled
// record from offset 56, so the helpers that edit it unscramble it, change it and scramble it
// again. The images named are never created: a correlation works from the path, size and depth it
// is given, and these are set before reading or writing.
constexpr double kPi = std::numbers::pi;

// Writes a .res for an output image with the values given.
std::string writeRes(const std::string& image, int bitsPerPixel, const Pixa::Point3d& at,
                     double resolution, double scale, Pixa::ImagePixel pixel, int rows = 100,
                     int columns = 200)
{
    FormatCodecResourceCorrelation res(pathSpecifier(image));
    res.setInsertionPoint(at);
    res.setResolution(Pixa::Vector2d(resolution, resolution));
    res.setScale(Pixa::Vector2d(scale, scale));
    res.setImageSize(rows, columns);
    res.setImageBitsPerPixel(bitsPerPixel);
    // The depth is set before the pixel, since setPixelValue checks the pixel's model against the
    // depth it finds.
    EXPECT_TRUE(res.setPixelValue(pixel));
    res.writeFile();
    return sideFilePath(res);
}

// Reads with no finder, so the correlation looks for the file beside the image. The default mode 4
// applies a bitonal record's quarter turns and mode 0 leaves them out. Mode and image size go in
// before readFile, because a turn moves the corner by the image's height or width.
FormatCodecResourceCorrelation readRes(const std::string& image, int rows = 100, int columns = 200,
                                       int mode = 4)
{
    FormatCodecResourceCorrelation res(nullptr, pathSpecifier(image), nullptr);
    res.setOrientation(mode);
    res.setImageSize(rows, columns);
    res.readFile();
    return res;
}

// Writes a correlation read from one file again, for the same image.
std::string rewrite(const FormatCodecResourceCorrelation& read, const std::string& image, int bitsPerPixel)
{
    FormatCodecResourceCorrelation out(pathSpecifier(image));
    // The rotation is not carried over and the size below is fixed, so this suits files written
    // unturned and with writeRes's default size.
    const Georeference g = georeferenceOf(read);
    out.setInsertionPoint(g.insertion);
    out.setScale(g.scale);
    out.setResolution(g.resolution);
    out.setImageSize(100, 200);
    out.setImageBitsPerPixel(bitsPerPixel);
    Pixa::ImagePixel pixel;
    read.getPixelValue(pixel);
    out.setPixelValue(pixel);
    out.writeFile();
    return readFile(sideFilePath(out));
}

TEST(ResFile, BitonalRecordRoundTrips)
{
    TemporaryFolder folder;
    const std::string path = writeRes(folder.file("a.cal"), 1, {10, 20, 0}, 0.5, 1,
                                      Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 1));
    EXPECT_EQ(path, folder.file("a.res"));
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 264u);
    EXPECT_EQ(bytes.compare(0, 17, "KDX RESOURCE FILE"), 0);

    const auto res = readRes(folder.file("a.cal"));
    ASSERT_TRUE(res.isValid());
    const Georeference g = georeferenceOf(res);
    EXPECT_DOUBLE_EQ(g.insertion.x, 10);
    EXPECT_DOUBLE_EQ(g.insertion.y, 20);
    EXPECT_DOUBLE_EQ(g.scale.x, 1);
    EXPECT_DOUBLE_EQ(g.resolution.x, 0.5);
    EXPECT_DOUBLE_EQ(g.resolution.y, 0.5);
    EXPECT_DOUBLE_EQ(g.rotation, 0);
    Pixa::ImagePixel pixel;
    EXPECT_TRUE(res.getPixelValue(pixel));
    EXPECT_EQ(pixel, Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 1));

    // The second file belongs to b.cal, so equal bytes also show that the image's name is not part
    // of what is stored.
    EXPECT_EQ(rewrite(res, folder.file("b.cal"), 1), bytes);
}

TEST(ResFile, ColorDirectoryRoundTrips)
{
    TemporaryFolder folder;
    // Both ends of the alpha byte are tried, giving 0xFF332211 and 0x00332211. The 64-bit type
    // keeps the shift by 24 clear of an int's sign bit.
    for (uint64_t alpha : {255u, 0u}) {
        const Pixa::ImagePixel color(Pixa::DataModelAttributes::kRgb, 0x332211 | alpha << 24);
        const std::string path = writeRes(folder.file("c.tif"), 24, {-5.5, 1e6, 0}, 2, 0.75, color);
        const std::string bytes = readFile(path);
        ASSERT_EQ(bytes.size(), 174u);

        const auto res = readRes(folder.file("c.tif"));
        ASSERT_TRUE(res.isValid());
        const Georeference g = georeferenceOf(res);
        EXPECT_DOUBLE_EQ(g.insertion.x, -5.5);
        EXPECT_DOUBLE_EQ(g.insertion.y, 1e6);
        EXPECT_DOUBLE_EQ(g.scale.x, 0.75);
        EXPECT_DOUBLE_EQ(g.scale.y, 0.75);
        Pixa::ImagePixel pixel;
        res.getPixelValue(pixel);
        EXPECT_EQ(pixel, color) << "a colour survives writing and reading";
        EXPECT_EQ(rewrite(res, folder.file("d.tif"), 24), bytes) << "and so do the bytes";
    }
}

// The bitonal record of a.res, turned into a file whose record is stored big-endian.
std::string bigEndianCopy(const std::string& bytes)
{
    std::string out = bytes;
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    unsigned char record[PixaFormats::kResRecordBytes];
    // Fields can only be swapped in the plain record, so it is unscrambled, swapped as its layout
    // says and scrambled back to the same place.
    PixaFormats::unscrambleResRecord(data + 56, record);
    PixaFormats::swapByLayout(record, sizeof record, PixaFormats::kResRecordLayout);
    PixaFormats::scrambleResRecord(record, data + 56);
    // The two bytes at 44 mark the record's byte order. The rest of the header, such as the offset
    // at 48, stays as it was written.
    data[44] = 'M';
    data[45] = 'M';
    return out;
}

TEST(ResFile, BigEndianRecordsReadTheSame)
{
    TemporaryFolder folder;
    const std::string path = writeRes(folder.file("a.cal"), 1, {10.125, -20, 0}, 0.25, 2,
                                      Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 3));
    writeFile(folder.file("big.res"), bigEndianCopy(readFile(path)));
    const Georeference little = georeferenceOf(readRes(folder.file("a.cal")));
    const auto big = readRes(folder.file("big.cal"));
    ASSERT_TRUE(big.isValid());
    const Georeference g = georeferenceOf(big);
    EXPECT_DOUBLE_EQ(g.insertion.x, little.insertion.x);
    EXPECT_DOUBLE_EQ(g.insertion.y, little.insertion.y);
    EXPECT_DOUBLE_EQ(g.scale.x, 2);
    EXPECT_DOUBLE_EQ(g.resolution.x, 0.25);
    Pixa::ImagePixel pixel;
    big.getPixelValue(pixel);
    EXPECT_EQ(pixel.value, 3u);
}

TEST(ResFile, LayoutStringsSwapWhatTheyCover)
{
    unsigned char bytes[16];
    for (unsigned char i = 0; i < 16; ++i)
        bytes[i] = i;
    // s swaps bytes 0 and 1, 2c passes over 2 and 3, and (l) turns 4 5 6 7 into 7 6 5 4. The 8d
    // after x is not reached, so bytes 8 to 15 stay.
    PixaFormats::swapByLayout(bytes, sizeof bytes, "s2c(l)x8d");
    const unsigned char expected[16] = {1, 0, 2, 3, 7, 6, 5, 4, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_TRUE(std::equal(bytes, bytes + 16, expected)) << "x ends the walk";
    PixaFormats::swapByLayout(bytes, 4, "4d");  // nothing beyond the record is touched
    EXPECT_TRUE(std::equal(bytes, bytes + 16, expected));

    unsigned char plain[PixaFormats::kResRecordBytes];
    unsigned char stored[PixaFormats::kResRecordBytes];
    unsigned char back[PixaFormats::kResRecordBytes];
    // 37 is odd, so values repeat only after 256 bytes (11, 48, 85, and for i = 7 the sum 270
    // wraps to 14). A byte put back in the wrong place would therefore show.
    for (size_t i = 0; i < sizeof plain; ++i)
        plain[i] = static_cast<unsigned char>(i * 37 + 11);
    PixaFormats::scrambleResRecord(plain, stored);
    PixaFormats::unscrambleResRecord(stored, back);
    // Without this check a scrambling that changed nothing would pass the round trip below.
    EXPECT_NE(std::memcmp(plain, stored, sizeof plain), 0);
    EXPECT_EQ(std::memcmp(plain, back, sizeof plain), 0);
}

// Sets the quarter turns of the record in a bitonal .res.
void setQuarterTurns(const std::string& path, int16_t turns)
{
    std::string bytes = readFile(path);
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    unsigned char record[PixaFormats::kResRecordBytes];
    PixaFormats::unscrambleResRecord(data + 56, record);
    // Offsets 52 and 53 count within the plain record and hold the turns low byte first, so 3
    // becomes 03 00. The value replaces the earlier one, so repeated calls do not add up.
    record[52] = static_cast<unsigned char>(turns);
    record[53] = static_cast<unsigned char>(turns >> 8);
    PixaFormats::scrambleResRecord(record, data + 56);
    writeFile(path, bytes);
}

TEST(ResFile, QuarterTurnsMoveTheCornerInReadModeOnly)
{
    TemporaryFolder folder;
    const std::string path = writeRes(folder.file("q.cal"), 1, {10, 20, 0}, 1, 1,
                                      Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 0));
    struct Case {
        int16_t turns;
        double rotation, x, y;
    };
    // An image of 100 rows and 200 columns, one unit per pixel.
    const Case cases[] = {{0, 0, 10, 20}, {1, kPi / 2, 110, 20}, {2, kPi, 210, 120}, {3, 3 * kPi / 2, 10, 220}};
    // Turns are counter-clockwise about the insertion point, which moves so that the image still
    // covers the area with its lower left at (10, 20). After one turn the 100 rows reach left of
    // the point, so x is 10 + 100 = 110. After two it is (10 + 200, 20 + 100) = (210, 120). After
    // three the 200 columns reach down, so y is 20 + 200 = 220.
    for (const Case& c : cases) {
        setQuarterTurns(path, c.turns);
        const Georeference g = georeferenceOf(readRes(folder.file("q.cal")));
        EXPECT_DOUBLE_EQ(g.rotation, c.rotation) << c.turns;
        EXPECT_DOUBLE_EQ(g.insertion.x, c.x) << c.turns;
        EXPECT_DOUBLE_EQ(g.insertion.y, c.y) << c.turns;
    }
    // The file still holds the three turns of the last case, so the rotation of 0 comes from mode
    // 0 and not from the record.
    const Georeference ignored = georeferenceOf(readRes(folder.file("q.cal"), 100, 200, 0));
    EXPECT_DOUBLE_EQ(ignored.rotation, 0);
    EXPECT_DOUBLE_EQ(ignored.insertion.x, 10);
}

TEST(ResFile, DamagedFilesGiveNoCorrelation)
{
    TemporaryFolder folder;
    const std::string bitonal = readFile(writeRes(folder.file("a.cal"), 1, {1, 2, 0}, 1, 1,
                                                  Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 1)));
    const std::string color = readFile(writeRes(folder.file("b.tif"), 8, {1, 2, 0}, 1, 1,
                                                Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0)));
    std::vector<std::string> damaged;
    // Both files are cut to every shorter length, from empty to one byte less than whole. In a
    // failure message an index below 264 is therefore the length of the bitonal prefix, and the
    // last five indexes are the edited copies in the order they are added.
    for (const std::string* good : {&bitonal, &color})
        for (size_t size = 0; size < good->size(); ++size)
            damaged.push_back(good->substr(0, size));
    std::string signature = bitonal;
    signature[3] = '_';
    damaged.push_back(signature);
    std::string variant = bitonal;
    variant[28] = 3;
    damaged.push_back(variant);
    std::string tagCount = color;
    tagCount[44] = 7;
    damaged.push_back(tagCount);
    std::string farOffset = bitonal;
    farOffset[48 + 3] = '\x7f';  // the record's offset far beyond the file's end
    damaged.push_back(farOffset);
    std::string manyEntries = bitonal;
    manyEntries[30] = manyEntries[31] = '\xff';
    damaged.push_back(manyEntries);

    for (size_t i = 0; i < damaged.size(); ++i) {
        writeFile(folder.file("x.res"), damaged[i]);
        EXPECT_FALSE(readRes(folder.file("x.png")).isValid()) << i;
    }
}

TEST(ResFile, WritingWithoutADepthFailsAndLeavesNothing)
{
    TemporaryFolder folder;
    FormatCodecResourceCorrelation res(pathSpecifier(folder.file("z.tif")));
    res.setInsertionPoint({1, 2, 0});
    // Depth 0 makes writeFile throw. A writer that created the file before looking at the depth
    // would leave a z.res behind, which the last check rules out.
    res.setImageBitsPerPixel(0);
    const auto error = Pixa::catchPixa([&] { res.writeFile(); });
    ASSERT_NE(error, nullptr);
    EXPECT_NE(dynamic_cast<Pixa::FileIOException*>(error.get()), nullptr);
    EXPECT_EQ(textOf(error->getMessage()), "Write file error");
    EXPECT_EQ(Pixa::errorOf(*error), 5);
    EXPECT_FALSE(fs::exists(folder.file("z.res")));
}

TEST(ResFile, PixelValuesFitTheDepth)
{
    FormatCodecResourceCorrelation res(pathSpecifier("/nowhere/a.tif"));
    res.setImageBitsPerPixel(4);
    // Depth 4 refuses an RGB pixel, depth 8 accepts one but refuses a palette index, and depth 1
    // accepts the index. The answer follows the depth set last.
    EXPECT_FALSE(res.setPixelValue(Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 1)));
    res.setImageBitsPerPixel(8);
    EXPECT_FALSE(res.setPixelValue(Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 1)));
    EXPECT_TRUE(res.setPixelValue(Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 1)));
    res.setImageBitsPerPixel(1);
    EXPECT_TRUE(res.setPixelValue(Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 1)));
    Pixa::ImagePixel pixel;
    EXPECT_FALSE(res.getPixelValue(pixel)) << "a pixel alone does not make it valid";
}

TEST(ResFile, OutputFolderTakesTheImagesBaseName)
{
    TemporaryFolder folder;
    fs::create_directory(folder.file("side"));
    FormatCodecResourceCorrelation res(pathSpecifier(folder.file("img.cal")));
    // The trailing slash names a folder, so the file name comes from the image: img.cal gives
    // side/img.res.
    res.setWriteFile(pathSpecifier(folder.file("side/")));
    res.setInsertionPoint({1, 2, 0});
    res.setImageBitsPerPixel(1);
    res.writeFile();
    EXPECT_EQ(fs::file_size(folder.file("side/img.res")), 264u);
}

TEST(ResFile, FinderDecidesWhenThereIsOne)
{
    TemporaryFolder folder;
    writeRes(folder.file("a.cal"), 1, {1, 2, 0}, 1, 1, Pixa::ImagePixel(Pixa::DataModelAttributes::kPalette, 1));
    TableFinder refusing;
    FormatCodecResourceCorrelation refused(nullptr, pathSpecifier(folder.file("a.cal")), &refusing);
    // The constructor itself asks the finder, once and with the key .res; readFile has not been
    // called yet.
    EXPECT_EQ(refusing.asked, std::vector<std::string>{".res"});
    EXPECT_FALSE(refused.isValid()) << "the finder answered no, though a .res lies beside";

    fs::rename(folder.file("a.res"), folder.file("A.RES"));
    TableFinder finder;
    // The image below is no path in this folder, so only the finder's table leads to the renamed
    // file.
    finder.files[".res"] = folder.file("A.RES");
    FormatCodecResourceCorrelation found(nullptr, pathSpecifier("db://a", 1), &finder);
    found.setImageSize(100, 200);
    found.readFile();
    EXPECT_TRUE(found.isValid());

    fs::rename(folder.file("A.RES"), folder.file("a.RES"));
    EXPECT_TRUE(readRes(folder.file("a.cal")).isValid()) << "upper-case extension beside the image";
}

}  // namespace
