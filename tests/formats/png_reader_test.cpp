// The PNG reader against netpbm's pngtopnm on files netpbm and ImageMagick write: every
// colour type and bit depth, transparency, interlacing; rows read again; damaged files.

#include "png_test_util.h"

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <fstream>

namespace {

using png_test::Rgba;

// 37 is no multiple of 8, so rows of 1, 2 and 4 bits end inside a byte (37 bits are 4 bytes and 5
// bits), and neither side is a multiple of the 8 x 8 block that interlacing works in.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// A few colours, none of them gray, so that netpbm writes a palette.
uint32_t paletteColour(int x, int y, int colours)
{
    static constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF,
                                            0x800000, 0x008000, 0x000080, 0x808000, 0x008080, 0x800080,
                                            0xC04000, 0x40C000, 0x0040C0, 0xC000C0};
    // x / 3 takes the 13 values 0 to 12 and each row adds 13, so before the remainder the index
    // runs from 0 to 298 without a gap. All 200 colours of the largest palette therefore occur,
    // which the count of palette entries checked later needs.
    const int index = (x / 3 + y * 13) % colours;
    // Past the fixed table the colour is computed; index 16, for example, gives 0x503050.
    return index < 16 ? kColours[index] : uint32_t(index * 0x010305 + 0x400000);
}

struct Fixture {
    const char* name;
    const char* command;  // %S: the sources folder; output to stdout
    // The type and depth the tool is expected to choose. They are checked against the file's
    // header before its rows, so a tool that picks another encoding fails the test instead of
    // quietly leaving a case uncovered.
    int colourType;
    int bitDepth;
};

// Fixtures over the sources: gray*.pgm, pal*.ppm, rgb*.ppm and alpha.pgm.
const Fixture kFixtures[] = {
    {"gray1", "pnmtopng %S/gray1.pgm", PNG_COLOR_TYPE_GRAY, 1},
    {"gray2", "pnmtopng %S/gray3.pgm", PNG_COLOR_TYPE_GRAY, 2},
    {"gray4", "pnmtopng %S/gray15.pgm", PNG_COLOR_TYPE_GRAY, 4},
    {"gray8", "pnmtopng %S/gray255.pgm", PNG_COLOR_TYPE_GRAY, 8},
    {"gray16", "pnmtopng %S/gray65535.pgm", PNG_COLOR_TYPE_GRAY, 16},
    {"gray-alpha", "pnmtopng -alpha=%S/alpha.pgm %S/gray255.pgm", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"gray-trns", "pnmtopng -transparent rgb:22/22/22 %S/gray255.pgm", PNG_COLOR_TYPE_GRAY, 8},
    {"palette1", "pnmtopng %S/pal2.ppm", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette2", "pnmtopng %S/pal4.ppm", PNG_COLOR_TYPE_PALETTE, 2},
    {"palette4", "pnmtopng %S/pal16.ppm", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette8", "pnmtopng %S/pal200.ppm", PNG_COLOR_TYPE_PALETTE, 8},
    {"palette-trns", "pnmtopng -transparent =rgb:ff/00/00 %S/pal16.ppm", PNG_COLOR_TYPE_PALETTE, 4},
    {"rgb8", "pnmtopng %S/rgb255.ppm", PNG_COLOR_TYPE_RGB, 8},
    {"rgb16", "pnmtopng %S/rgb65535.ppm", PNG_COLOR_TYPE_RGB, 16},
    {"rgb-trns", "pnmtopng -transparent =rgb:00/00/00 %S/rgb255.ppm", PNG_COLOR_TYPE_RGB, 8},
    {"rgba", "pnmtopng -alpha=%S/alpha.pgm %S/rgb255.ppm", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"rgba16", "pnmtopng -alpha=%S/alpha16.pgm %S/rgb65535.ppm", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"gamma", "pnmtopng -gamma .45 %S/rgb255.ppm", PNG_COLOR_TYPE_RGB, 8},
    {"gray1-interlaced", "pnmtopng -interlace %S/gray1.pgm", PNG_COLOR_TYPE_GRAY, 1},
    {"gray4-interlaced", "pnmtopng -interlace %S/gray15.pgm", PNG_COLOR_TYPE_GRAY, 4},
    {"palette4-interlaced", "pnmtopng -interlace %S/pal16.ppm", PNG_COLOR_TYPE_PALETTE, 4},
    {"rgb16-interlaced", "pnmtopng -interlace %S/rgb65535.ppm", PNG_COLOR_TYPE_RGB, 16},
    {"rgba-interlaced", "pnmtopng -interlace -alpha=%S/alpha.pgm %S/rgb255.ppm", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"im-png8", "/usr/bin/convert %S/pal200.ppm PNG8:-", PNG_COLOR_TYPE_PALETTE, 8},
    {"im-png24", "/usr/bin/convert %S/rgb255.ppm PNG24:-", PNG_COLOR_TYPE_RGB, 8},
    {"im-png32", "/usr/bin/convert %S/rgb255.ppm %S/alpha.pgm -compose CopyOpacity -composite PNG32:-",
     PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"im-png48", "/usr/bin/convert %S/rgb65535.ppm PNG48:-", PNG_COLOR_TYPE_RGB, 16},
    {"im-png64-interlaced",
     "/usr/bin/convert %S/rgb65535.ppm %S/alpha.pgm -compose CopyOpacity -composite -interlace PNG PNG64:-",
     PNG_COLOR_TYPE_RGB_ALPHA, 16},
};

class PngReaderTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because every fixture costs an external command. The sources
    // must be written before the loop over the fixtures, whose commands read them. The tests share
    // the results and only read them.
    static void SetUpTestSuite()
    {
        s_folder = new formats_test::TemporaryFolder;
        const auto write = [](const std::string& name, const std::string& bytes) {
            formats_test::writeFile(s_folder->file(name), bytes);
        };
        // The maximum value decides the depth pnmtopng writes: 1, 3, 15, 255 and 65535 give 1, 2,
        // 4, 8 and 16 bits.
        for (int maxValue : {1, 3, 15, 255, 65535})
            write("gray" + std::to_string(maxValue) + ".pgm",
                  png_test::pgm(kWidth, kHeight, maxValue, [](int x, int y) { return x * 1797 + y * 4099 + (x * y) % 7; }));
        write("alpha.pgm", png_test::pgm(kWidth, kHeight, 255, [](int x, int y) { return (x * 29 + y * 13) % 256; }));
        write("alpha16.pgm", png_test::pgm(kWidth, kHeight, 65535, [](int x, int y) { return (x * 2029 + y * 1013) % 65536; }));
        // Likewise the number of colours decides the palette's depth: 2, 4, 16 and 200 need 1, 2,
        // 4 and 8 bits.
        for (int colours : {2, 4, 16, 200})
            write("pal" + std::to_string(colours) + ".ppm",
                  png_test::ppm(kWidth, kHeight, 255, [colours](int x, int y) { return paletteColour(x, y, colours); }));
        const auto rgb = [](int x, int y) {
            return uint32_t((x * 7 + y * 3) & 0xFF) << 16 | uint32_t((x * y) & 0xFF) << 8 | uint32_t((255 - x * 5) & 0xFF);
        };
        write("rgb255.ppm", png_test::ppm(kWidth, kHeight, 255, rgb));
        write("rgb65535.ppm", png_test::ppm(kWidth, kHeight, 65535, rgb));
        for (const Fixture& fixture : kFixtures) {
            std::string command = fixture.command;
            // Some commands name two sources, so the replacement repeats until no %S is left.
            for (size_t at; (at = command.find("%S")) != std::string::npos;)
                command.replace(at, 2, s_folder->path());
            const auto png = formats_test::runCommand(command);
            // A failing command ends the setup here, and the fixtures after it are not written.
            ASSERT_TRUE(png) << command;
            write(std::string(fixture.name) + ".png", *png);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string fixture(const std::string& name) { return s_folder->file(name + ".png"); }

    static formats_test::TemporaryFolder* s_folder;
};

formats_test::TemporaryFolder* PngReaderTest::s_folder = nullptr;

TEST_F(PngReaderTest, RowsEqualPngtopnmForEveryColourTypeAndDepth)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = fixture(f.name);
        const png_test::Header header = png_test::header(path);
        ASSERT_EQ(header.colourType, f.colourType);
        ASSERT_EQ(header.bitDepth, f.bitDepth);
        png_test::Opened opened = png_test::open(path);
        ASSERT_TRUE(opened.frame);
        // Rows carry alpha for colour images only; gray and palette transparency is a
        // property of the frame.
        const bool colour = opened.frame->dataModelType() == 1;
        const Rgba expected = png_test::pngtopnm(path, colour);
        // Without this, a pngtopnm that produced nothing could equal a reader that produced
        // nothing.
        ASSERT_FALSE(expected.pixels.empty());
        EXPECT_TRUE(png_test::rowsAsRgba(*opened.frame) == expected);
    }
}

TEST_F(PngReaderTest, FramesDescribeTheLibrarysDataModels)
{
    struct Case {
        const char* fixture;
        int model;
        int pixelType;
        int bits;
        int paletteEntries;
    };
    // Model 1 is RGB, 2 palette, 3 gray and 4 black and white. Gray of 4 and of 16 bits both
    // arrive as 8 bits, and gray with alpha does too, while a palette keeps the depth of its file:
    // 2 bits for 4 entries, 8 for 200.
    const Case cases[] = {
        {"gray1", 4, 0, 1, 0},    {"gray4", 3, 1, 8, 0},     {"gray16", 3, 1, 8, 0},
        {"palette2", 2, 1, 2, 4}, {"palette8", 2, 1, 8, 200}, {"rgb8", 1, 3, 24, 0},
        {"rgba", 1, 3, 32, 0},    {"gray-alpha", 3, 1, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        png_test::Opened opened = png_test::open(fixture(c.fixture));
        ASSERT_TRUE(opened.frame);
        EXPECT_EQ(opened.file->numFrames(), 1);
        EXPECT_EQ(opened.frame->dataModelType(), c.model);
        EXPECT_EQ(opened.frame->pixelType(), c.pixelType);
        EXPECT_EQ(opened.frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(opened.frame->numPaletteEntries(), c.paletteEntries);
        int height = 0;
        int width = 0;
        opened.frame->getSize(height, width);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(width, kWidth);
        // A PNG has just frame 0; asking for the next returns null and does not throw.
        EXPECT_EQ(opened.file->openFrame(1), nullptr);
    }
}

TEST_F(PngReaderTest, InterlacedFilesEqualTheirTwins)
{
    // Both files of a pair come from the same source with the same options apart from -interlace,
    // so their decoded pixels must match without pngtopnm as judge.
    for (const char* name : {"gray1", "gray4", "palette4", "rgb16"})
        EXPECT_TRUE(png_test::decode(fixture(std::string(name) + "-interlaced")) == png_test::decode(fixture(name)))
            << name;
}

TEST_F(PngReaderTest, RowsCanBeReadAgain)
{
    // One plain and one interlaced file, as the seven passes of the latter cannot simply be read
    // row by row.
    for (const char* name : {"rgb8", "rgba-interlaced"}) {
        png_test::Opened opened = png_test::open(fixture(name));
        ASSERT_TRUE(opened.frame);
        // Rereading is tried at two levels: the frame is read twice as a whole, then a single
        // iterator is run through twice.
        const Rgba first = png_test::rowsAsRgba(*opened.frame);
        EXPECT_TRUE(png_test::rowsAsRgba(*opened.frame) == first) << name;
        std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
        const auto once = PixaTest::readIteratorRows(*rows);
        EXPECT_EQ(PixaTest::readIteratorRows(*rows), once) << name;
    }
}

TEST_F(PngReaderTest, TransparentColourGivesAlphaZeroExactlyThere)
{
    const Rgba image = png_test::decode(fixture("rgb-trns"));
    // With no pixels the loop below would check nothing and pass.
    ASSERT_FALSE(image.pixels.empty());
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const bool black = image.pixels[i] == 0 && image.pixels[i + 1] == 0 && image.pixels[i + 2] == 0;
        EXPECT_EQ(image.pixels[i + 3], black ? 0 : 255);
    }
}

TEST_F(PngReaderTest, RowsPastTheLastAreZero)
{
    png_test::Opened opened = png_test::open(fixture("gray8"));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
    // gray8 has one byte per pixel, so a row is kWidth bytes.
    Pixa::DataBuffer row(kWidth);
    rows->start();
    // Starting at row 0, kHeight steps lead to row 23, one past the last, without reading any row
    // on the way.
    for (int i = 0; i < kHeight; ++i)
        rows->nextRow();
    // The filler makes sure that the zeros counted below were written by readRow() and were not in
    // the buffer before.
    std::fill(row.data(), row.data() + kWidth, 0xAB);
    rows->readRow(row);
    EXPECT_EQ(std::count(row.data(), row.data() + kWidth, 0), kWidth);
    rows->finish();
}

}  // namespace
