// Damaged and hostile PNGs: the file test answers without throwing, decoding errors
// surface as the codec's exception, and a header's promises allocate nothing the file
// cannot back.

#include "png_test_util.h"

#include "imaging/core/values/exceptions.h"

namespace {

using formats_test::TemporaryFolder;

// SetUp() makes one sound gray PNG with pnmtopng, and tests damage copies of its bytes in memory
// before writing them to the fixture's folder. identify() asks only for the file test's answer;
// rowsError() goes on to decode every row and turns the outcome into a number.
class PngDamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The varied pixels keep the compressed data long: later tests overwrite its bytes 2 to
        // 39, which a flat image might not have.
        m_png = png_test::netpbmPng(m_folder, png_test::pgm(61, 47, 255, [](int x, int y) { return x * x * 7 + y * y * 13 + x * y; }),
                                    "pnmtopng %S");
        ASSERT_GT(m_png.size(), 100u);
    }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_folder.file(name);
        formats_test::writeFile(path, bytes);
        return path;
    }

    // The answers expected are 0 for a readable file, 1 for a sound header that names an unknown
    // method, and 2 for everything else tried here. Each call overwrites probe.png.
    int identify(const std::string& bytes)
    {
        return png_test::codec().identifyFile(formats_test::pathSpecifier(write("probe.png", bytes)), nullptr);
    }

    // The error code of the codec's exception out of reading every row; -1 when the rows
    // read without one.
    int rowsError(const std::string& bytes)
    {
        png_test::Opened opened = png_test::open(write("damaged.png", bytes));
        // Distinct from -1, so a header that fails to open cannot pass for rows that read well.
        if (!opened.frame)
            return -2;
        std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { PixaTest::readIteratorRows(*rows); });
        EXPECT_TRUE(!error || dynamic_cast<Pixa::FormatCodecException*>(error.get()));
        return error ? Pixa::errorOf(*error) : -1;
    }

    TemporaryFolder m_folder;
    std::string m_png;
};

TEST_F(PngDamagedFileTest, FileTestAnswersWithoutThrowing)
{
    EXPECT_EQ(identify(m_png), 0);
    // IHDR data: width, height, depth, colour type, compression (10), filter (11).
    std::string filter = m_png;
    png_test::patchChunk(filter, "IHDR", 11, 1);
    EXPECT_EQ(identify(filter), 1);
    std::string compression = m_png;
    png_test::patchChunk(compression, "IHDR", 10, 1);
    EXPECT_EQ(identify(compression), 1);
    std::string badCrc = m_png;
    png_test::patchChunk(badCrc, "IHDR", 0, 0x7F, false);
    EXPECT_EQ(identify(badCrc), 2);
    std::string badDepth = m_png;
    // PNG allows depths 1, 2, 4, 8 and 16, so 3 makes the header invalid although the chunk is
    // otherwise intact.
    png_test::patchChunk(badDepth, "IHDR", 8, 3);
    EXPECT_EQ(identify(badDepth), 2);
    // 8 bytes are the signature alone; 20 end inside IHDR, after the width (8 signature, 4 length,
    // 4 type, 4 width).
    EXPECT_EQ(identify(m_png.substr(0, 8)), 2);
    EXPECT_EQ(identify(m_png.substr(0, 20)), 2);
    EXPECT_EQ(identify("BM not a png at all"), 2);
    EXPECT_EQ(png_test::codec().identifyFile(formats_test::pathSpecifier(m_folder.file("none.png")), nullptr), 2);
    EXPECT_EQ(png_test::codec().identifyFile(formats_test::pathSpecifier(write("a.png", m_png), 1), nullptr), 2);
}

TEST_F(PngDamagedFileTest, FilesWithoutAReadableHeaderHaveNoFrames)
{
    std::string badCrc = m_png;
    png_test::patchChunk(badCrc, "IHDR", 0, 0x7F, false);
    // 30 bytes hold all of IHDR's data, which ends at 29, but just one byte of its CRC.
    for (const std::string& bytes : {badCrc, std::string("not a png"), m_png.substr(0, 30)}) {
        png_test::Opened opened = png_test::open(write("header.png", bytes));
        ASSERT_TRUE(opened.file);
        EXPECT_EQ(opened.file->numFrames(), 0);
        EXPECT_FALSE(opened.frame);
    }
}

TEST_F(PngDamagedFileTest, DamagedImageDataThrowsTheCodecsException)
{
    // The undamaged file must read first, or the errors below would prove nothing.
    ASSERT_EQ(rowsError(m_png), -1);
    const size_t idat = png_test::findChunk(m_png, "IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::string badCrc = m_png;
    badCrc[idat + 8 + 20] ^= 0x55;
    EXPECT_EQ(rowsError(badCrc), 8);
    // The CRC matches, the deflate stream does not decode.
    std::string badData = m_png;
    // Starting at 2 spares the two zlib header bytes. The first deflate byte, 0xFF, then announces
    // block type 3, which is reserved.
    for (size_t i = 2; i < 40; ++i)
        png_test::patchChunk(badData, "IDAT", i, char(0xFF));
    EXPECT_EQ(rowsError(badData), 8);
    EXPECT_EQ(rowsError(m_png.substr(0, idat + 40)), 8);
}

TEST_F(PngDamagedFileTest, HugeHeaderInASmallFileAllocatesNoImage)
{
    for (const char* command : {"pnmtopng %S", "pnmtopng -interlace %S"}) {
        std::string png = png_test::netpbmPng(m_folder, png_test::ppm(40, 30, 255, [](int, int) { return 0x102030u; }),
                                              command);
        ASSERT_LT(png.size(), 1024u);
        const std::string side = png_test::bigEndian(100000);
        // Width is bytes 0 to 3 and height 4 to 7, both big-endian, so i % 4 writes 00 01 86 A0
        // twice: 10,000,000,000 pixels promised by less than 1 KB.
        for (size_t i = 0; i < 8; ++i)
            png_test::patchChunk(png, "IHDR", i, side[i % 4]);
        png_test::Opened opened = png_test::open(write("huge.png", png));
        ASSERT_TRUE(opened.frame) << command;
        int height = 0;
        int width = 0;
        opened.frame->getSize(height, width);
        EXPECT_EQ(height, 100000);
        EXPECT_EQ(width, 100000);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { PixaTest::readIteratorRows(*rows); });
        ASSERT_TRUE(error) << command;
        EXPECT_EQ(Pixa::errorOf(*error), 8);
    }
}

}  // namespace
