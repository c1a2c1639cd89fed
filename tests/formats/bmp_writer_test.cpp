// The BMP writer: every depth it writes read back by other programs, the file layout, the
// frame's parameter errors, density and side files, and outputs never overwritten.

#include "formats/framework/world_correlation.h"
#include "formats/raster/bmp/bmp_format_codec.h"
#include "formats/raster/bmp/bmp_properties.h"
#include "imaging/core/values/exceptions.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using raster_test::Bytes;
using raster_test::RgbImage;
using A = Pixa::DataModelAttributes;

namespace {

// What a write frame is given: the data model and depth, the palette, and the rows as
// the library delivers them.
struct Picture {
    int type = A::kRgbModel;
    int bits = 24;
    int width = 0;
    Bytes palette = {};
    // Rows run top to bottom. An RGB row holds four bytes per pixel whatever the file depth, a
    // bitonal row packs eight pixels to a byte, and palette and gray rows hold one byte per pixel
    // even at 2 or 4 bits.
    std::vector<Bytes> rows = {};
};


class BmpWriterTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return m_folder.file(name); }

    // Writes the picture as the library's write descriptor would; extra runs after the
    // frame is set up. Returns writeFrame's answer, or -1 - code when it threw.
    int write(const std::string& path, const Picture& p,
              const std::function<void(Pixa::WriteImageFileFrameInterface&)>& extra = {})
    {
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
        // A refused path answers -100, far from the small codes that -1 - code yields.
        if (!writer->openFile(pathSpecifier(path)))
            return -100;
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        frame->setSize(int(p.rows.size()), p.width);
        // This describes the rows handed over, not the file: a 24-bit picture is still delivered
        // as 32 bits per pixel, and a 4-bit one as 8. The file depth is set by the next call.
        frame->setBitsPerPixel(p.type == A::kRgbModel ? 32 : p.type == A::kBitonalModel ? 1 : 8);
        frame->setBitsUsed(p.bits);
        frame->setDataModelType(p.type);
        if (!p.palette.empty()) {
            // The palette pointer carries no length, so the entry count is given first.
            frame->setNumPaletteEntries(int(p.palette.size() / 3));
            frame->setPalette(p.palette.data());
        }
        if (extra)
            extra(*frame);
        raster_test::MemoryRows rows(p.width, p.rows);
        int answer = 0;
        // Only writeFrame runs inside errorCode; an exception from a setter or from extra leaves
        // this function and fails the test. Code 0 is a real error code, so the check below is >=
        // 0, and code 4, for example, is returned as -5.
        const int code = raster_test::errorCode([&] { answer = writer->writeFrame(frame.get(), &rows); });
        return code >= 0 ? -1 - code : answer;
    }

    TemporaryFolder m_folder;
    BmpFormatCodec m_codec;
};

// A picture of the given model and depth, with a pattern every index or level of the
// depth appears in, and what it looks like in RGB.
std::pair<Picture, RgbImage> pattern(int type, int bits)
{
    // An odd width exercises row endings: 24-bit rows take 87 bytes and are padded to 88, and
    // 4-bit rows end in a half-filled byte.
    const int width = 29;
    const int height = 7;
    Picture p{type, bits, width};
    RgbImage rgb{width, height, {}};
    const int levels = 1 << std::min(bits, 8);
    // The green value 255 - i differs for every entry, so a wrong index always shows as a wrong
    // colour. The other two wrap at 256: entry 7 is (3, 248, 82).
    if (type == A::kPaletteModel)
        for (int i = 0; i < levels; ++i)
            p.palette.insert(p.palette.end(), {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11 + 5)});
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            // Five shares no factor with 4 or 16, so at 2 and 4 bits a single row of 29 pixels
            // already visits every level.
            const int v = (x * 5 + y * 3) % levels;
            uint8_t colour[3];
            if (type == A::kRgbModel) {
                colour[0] = uint8_t(x * 8);
                colour[1] = uint8_t(y * 30);
                colour[2] = uint8_t(x * y);
                // The fourth byte fills the 32-bit pixel and has no counterpart in the expected
                // RGB.
                row.insert(row.end(), {colour[0], colour[1], colour[2], 255});
            } else if (type == A::kBitonalModel) {
                const bool black = (x + y) % 3 == 0;
                if (x % 8 == 0)
                    row.push_back(0);
                // The leftmost pixel is the highest bit, and a set bit means black. At x = 9, y =
                // 0 the pixel is black and sets 0x40 in the second byte.
                row.back() |= uint8_t(black ? 0x80 >> (x % 8) : 0);
                std::fill_n(colour, 3, black ? 0 : 255);
            } else {
                // The row keeps the raw index or level, while the expected colour is looked up or
                // stretched to 0..255: 4-bit level 7 becomes 7 * 255 / 15 = 119.
                row.push_back(uint8_t(v));
                if (type == A::kPaletteModel)
                    std::copy_n(&p.palette[3 * size_t(v)], 3, colour);
                else
                    std::fill_n(colour, 3, uint8_t(v * 255 / (levels - 1)));
            }
            rgb.rgb.insert(rgb.rgb.end(), colour, colour + 3);
        }
        p.rows.push_back(row);
    }
    return {p, rgb};
}

TEST_F(BmpWriterTest, EveryDepthReadsBackInOtherProgramsAndOurReader)
{
    const std::pair<int, int> kinds[] = {
        {A::kRgbModel, 24}, {A::kRgbModel, 32}, {A::kPaletteModel, 8}, {A::kPaletteModel, 4},
        {A::kPaletteModel, 2}, {A::kGrayModel, 8}, {A::kGrayModel, 4}, {A::kGrayModel, 2},
        {A::kBitonalModel, 1},
    };
    for (const auto& [type, bits] : kinds) {
        SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(bits) + " bits");
        const auto [picture, expected] = pattern(type, bits);
        // Each kind needs its own name, because the writer refuses a path that already exists.
        const std::string out = file("out" + std::to_string(type) + "-" + std::to_string(bits) + ".bmp");
        ASSERT_EQ(write(out, picture), 1);
        // ppmtoppm turns whatever PNM type bmptopnm picks into three-channel PPM, so all kinds
        // compare as RGB. For 2-bit files this is the only check of the pixels.
        EXPECT_EQ(raster_test::decodedBy("bmptopnm %s 2>/dev/null | ppmtoppm", out), expected);
        // ImageMagick reads no 2-bit files.
        if (bits != 2) {
            EXPECT_EQ(raster_test::magickPixels(out), expected);
            raster_test::Frame f = raster_test::openFrame(m_codec, out);
            ASSERT_TRUE(f.frame);
            EXPECT_EQ(raster_test::framePixels(*f.frame), expected);
        }
    }
}

TEST_F(BmpWriterTest, RowsAreStoredBottomUpAfterHeadersAndPalette)
{
    Picture rgb{A::kRgbModel, 24, 3, {}, {Bytes(12, 1), Bytes(12, 2)}};
    ASSERT_EQ(write(file("rgb.bmp"), rgb), 1);
    const std::string bytes = formats_test::readFile(file("rgb.bmp"));
    // Three pixels take 9 bytes, padded to 12, so two rows after 54 bytes of headers give 78. The
    // last row comes first, at 54, and the top row at 66.
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes.substr(66, 9), std::string(9, '\1'));
    EXPECT_EQ(bytes.substr(75, 3), std::string(3, '\0'));
    EXPECT_EQ(bytes.substr(54, 9), std::string(9, '\2'));

    Picture bitonal{A::kBitonalModel, 1, 10, {}, {{0xC0, 0x40}}};
    ASSERT_EQ(write(file("bitonal.bmp"), bitonal), 1);
    const std::string b = formats_test::readFile(file("bitonal.bmp"));
    // The 54 header bytes, two palette entries of four bytes and one row padded from 2 to 4 bytes
    // make 66, with the pixel data starting at 62.
    ASSERT_EQ(b.size(), 66u);
    EXPECT_EQ(uint8_t(b[10]), 62);
    // Entry 0 is white and entry 1 black, so the delivered bits, where set means black, go into
    // the file unchanged. The explicit length keeps the zero bytes in the string.
    EXPECT_EQ(b.substr(54, 8), std::string("\xff\xff\xff\0\0\0\0\0", 8));
    EXPECT_EQ(b.substr(62, 4), std::string("\xc0\x40\0\0", 4));
}

TEST_F(BmpWriterTest, ParameterErrorsAreThrownBeforeAnythingIsWritten)
{
    const auto [palette, ignored] = pattern(A::kPaletteModel, 2);
    Picture five = palette;
    // Fifteen bytes are five entries, one more than 2-bit indices can reach.
    five.palette.resize(15);
    EXPECT_EQ(write(file("five.bmp"), five), -1 - 4);
    EXPECT_FALSE(std::filesystem::exists(file("five.bmp")));

    Picture wrongSize = palette;
    // The callback runs after write has set the size, so the frame says 3 by 3 while the rows are
    // still 29 by 7.
    EXPECT_EQ(write(file("size.bmp"), wrongSize, [](auto& frame) { frame.setSize(3, 3); }), -1 - 3);
    EXPECT_EQ(write(file("none.bmp"), Picture{A::kRgbModel, 24, 0, {}, {}}), -1 - 2);
    // A file larger than BMP's 32-bit sizes can say is not begun.
    {
        // The row count matches the frame height without any rows being stored, so a size mismatch
        // cannot be what fails. Even at three bytes per pixel the data would be 14.7 billion
        // bytes, past the 4.29 billion that 32 bits can count.
        struct HugeRows : raster_test::MemoryRows {
            HugeRows() : MemoryRows(70000, {}) {}
            int numRows() override { return 70000; }
        } huge;
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
        ASSERT_TRUE(writer->openFile(pathSpecifier(file("huge.bmp"))));
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        frame->setSize(70000, 70000);
        frame->setDataModelType(A::kRgbModel);
        EXPECT_EQ(raster_test::errorCode([&] { writer->writeFrame(frame.get(), &huge); }), 4);
    }
    EXPECT_FALSE(std::filesystem::exists(file("huge.bmp")));
    // A write the file system refuses fails the frame and leaves no file.
    const auto [gray, pixels] = pattern(A::kGrayModel, 8);
    int answer = 0;
    // With 256 palette entries the headers take 54 + 1024 = 1078 bytes, so the limit falls inside
    // the first 32-byte row of a 1302-byte file.
    raster_test::withFileSizeLimit(1100, [&] { answer = write(file("full.bmp"), gray); });
    EXPECT_EQ(answer, -1 - 10);
    EXPECT_FALSE(std::filesystem::exists(file("full.bmp")));

    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    // This writer serves the rest of the test: the refused calls below must not use up its single
    // frame.
    ASSERT_TRUE(writer->openFile(pathSpecifier(file("frame.bmp"))));
    for (const int type : {0, 1, 2, 3, 4}) {
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        frame->setDataModelType(type);
        EXPECT_EQ(raster_test::errorCode([&] { frame->setBitsUsed(16); }), 7) << type;
    }
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> rgb(writer->createFrame());
    // The depth and model are checked together in whichever order they arrive, so here it is the
    // model call that throws.
    rgb->setBitsUsed(8);
    EXPECT_EQ(raster_test::errorCode([&] { rgb->setDataModelType(A::kRgbModel); }), 7);
    EXPECT_EQ(raster_test::errorCode([&] { writer->writeFrame(nullptr, nullptr); }), 0);
    // A palette frame keeps its entry count when asked for more than 256.
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> pal(writer->createFrame());
    pal->setBitsUsed(8);
    pal->setDataModelType(A::kPaletteModel);
    pal->setNumPaletteEntries(200);
    pal->setNumPaletteEntries(300);
    pal->setSize(1, 1);
    raster_test::MemoryRows row(1, {{0}});
    EXPECT_EQ(writer->writeFrame(pal.get(), &row), 1);
    // Byte 46 is the low byte of the header's colour count. It would read 44 for 300 entries and 0
    // for 256.
    EXPECT_EQ(uint8_t(formats_test::readFile(file("frame.bmp"))[46]), 200);
    // One frame a file; the first stays as it was.
    EXPECT_EQ(raster_test::errorCode([&] { writer->writeFrame(pal.get(), &row); }), 5);
    // Destroying the writer must leave a finished file in place, with 200 entries of four bytes
    // and one pixel padded to four.
    writer.reset();
    EXPECT_EQ(formats_test::readFile(file("frame.bmp")).size(), 54u + 800 + 4);
}

TEST_F(BmpWriterTest, OutputsAreNeverOverwrittenAndUnfinishedOnesRemoved)
{
    formats_test::writeFile(file("exists.bmp"), "keep");
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    EXPECT_FALSE(writer->openFile(pathSpecifier(file("exists.bmp"))));
    EXPECT_EQ(formats_test::readFile(file("exists.bmp")), "keep");
    // A refusal leaves the writer usable for another path. Destroying it before any frame is
    // written must leave no file behind.
    ASSERT_TRUE(writer->openFile(pathSpecifier(file("abandoned.bmp"))));
    writer.reset();
    EXPECT_FALSE(std::filesystem::exists(file("abandoned.bmp")));
}

TEST_F(BmpWriterTest, DensityAndSideFilesAreWritten)
{
    const auto [picture, expected] = pattern(A::kGrayModel, 8);
    const std::string out = file("dense.bmp");
    ASSERT_EQ(write(out, picture,
                    [&](Pixa::WriteImageFileFrameInterface& frame) {
                        // Properties have to be set before writeFrame, which is why this happens
                        // in the callback. The density is per centimetre: the header stores it per
                        // metre, so 39.37 becomes 3937, or 0x0F61, low byte first.
                        EXPECT_TRUE(frame.setProperty(BmpDensityProperty(39.37, 20)));
                        FormatCodecWorldCorrelation world(pathSpecifier(out));
                        world.setInsertionPoint(Pixa::Point3d{100, 200, 0});
                        EXPECT_TRUE(frame.setProperty(world));
                        // Kind 3 is the density property, and the caller owns the object returned.
                        // The reference cast below throws if it is of another type.
                        std::unique_ptr<Pixa::FormatCodecPropertyInterface> density(frame.getPropertyByKind(3));
                        double x = 0;
                        double y = 0;
                        dynamic_cast<BmpDensityProperty&>(*density).getValues(x, y);
                        EXPECT_DOUBLE_EQ(x, 39.37);
                    }),
              1);
    const std::string bytes = formats_test::readFile(out);
    EXPECT_EQ(bytes.substr(38, 8), std::string("\x61\x0f\0\0\xd0\x07\0\0", 8));  // 3937 and 2000
    EXPECT_TRUE(std::filesystem::exists(file("dense.bpw")));
    raster_test::Frame f = raster_test::openFrame(m_codec, out);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> density(f.frame->getPropertyByKind(3));
    double x = 0;
    double y = 0;
    dynamic_cast<BmpDensityProperty&>(*density).getValues(x, y);
    EXPECT_DOUBLE_EQ(x, 39.37);
    EXPECT_DOUBLE_EQ(y, 20);
    // Kind 7 is the world correlation, found again by the reader when it opens the image path.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> world(f.frame->getPropertyByKind(7));
    ASSERT_TRUE(world);
    Pixa::Point3d insertion{};
    dynamic_cast<Pixa::FormatCodecCorrelation&>(*world).getInsertionPoint(insertion);
    EXPECT_DOUBLE_EQ(insertion.x, 100);
}

}  // namespace
