// The PNG writer: every data model written and read back by pngtopnm and by the codec,
// new files only, nothing left by a failed write, and data streams both ways.

#include "png_test_util.h"

#include "tests/support/data_streams.h"

#include <filesystem>

namespace {

using png_test::Bytes;
using png_test::Rgba;
using png_test::Source;

// Synthetic images run from source() through the codec's writer and come back as RGBA for
// comparison with expected(), which works out the pixels from the same rows without touching the
// codec. noise() and palette() depend on nothing but their arguments, so every run writes the same
// images. The failure and stream tests look at what writeFrame answers and at what is left of the
// file or stream once the writer is released. The tests share the one codec object behind
// png_test::codec(), while files go to the fixture's folder.
constexpr int kWidth = 29;
// An odd width leaves packed rows with a partly used last byte: 29 one-bit pixels take 4 bytes
// with 3 bits spare, 29 four-bit pixels 15 bytes with half a byte spare. Unequal sides make
// swapped dimensions show.
constexpr int kHeight = 11;

uint8_t noise(int x, int y, int salt)
{
    // The arithmetic stays in uint32_t because unsigned overflow wraps by definition; the same
    // products in int would overflow.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return uint8_t(h >> 16);
}

// Rows of pixels bytesPerPixel wide (0: packed bits) from value(x, y).
Source source(int model, int sourceBits, int storedBits, const std::function<uint8_t(int, int, int)>& value)
{
    // The palette stays empty here, so a model 2 source needs one set by the caller before it can
    // be written.
    Source s{model, sourceBits, storedBits, kWidth, {}, {}};
    for (int y = 0; y < kHeight; ++y) {
        Bytes row;
        if (sourceBits == 1) {
            // Starting from zero keeps the 3 padding bits clear, which matters when whole rows are
            // compared after reading back. The leftmost pixel takes the highest bit: x = 10 lands
            // in byte 1, bit 5.
            row.assign((kWidth + 7) / 8, 0);
            for (int x = 0; x < kWidth; ++x)
                row[size_t(x / 8)] |= uint8_t((value(x, y, 0) & 1) << (7 - x % 8));
        } else {
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < sourceBits / 8; ++c)
                    row.push_back(value(x, y, c));
        }
        // With 32 source bits a row has 4 bytes a pixel even if only 24 are stored, so the fourth
        // then holds noise that must not reach the picture.
        s.rows.push_back(row);
    }
    return s;
}

Bytes palette(int entries)
{
    Bytes rgb;
    // The casts wrap modulo 256: entry 7 has red 259 - 256 = 3. As 37 is odd, no two of up to 256
    // entries share a red value, so a wrong index always changes the colour.
    for (int i = 0; i < entries; ++i)
        rgb.insert(rgb.end(), {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * i)});
    return rgb;
}

// What the source shows as RGBA: alpha 255 unless the rows' alpha is kept.
Rgba expected(const Source& s, bool keepAlpha, int levels)
{
    return png_test::makeRgba(s.width, int(s.rows.size()), [&](int x, int y) -> uint32_t {
        const Bytes& row = s.rows[size_t(y)];
        switch (s.model) {
        case 1:
            return uint32_t(row[4 * x]) << 24 | uint32_t(row[4 * x + 1]) << 16 | uint32_t(row[4 * x + 2]) << 8 |
                   (keepAlpha ? row[4 * x + 3] : 0xFF);
        case 2: {
            const size_t i = 3 * size_t(row[size_t(x)]);
            return uint32_t(s.palette[i]) << 24 | uint32_t(s.palette[i + 1]) << 16 | uint32_t(s.palette[i + 2]) << 8 |
                   0xFF;
        }
        case 3:
            // Spreads a level over 0-255 and copies it to the three colours: with 16 levels, 7
            // becomes 7 * 255 / 15 = 119. With 256 levels the value is unchanged. Other models may
            // pass 0 levels, since the division is reached for gray alone.
            return uint32_t(row[size_t(x)] * 255 / (levels - 1)) * 0x01010100u | 0xFF;
        default:
            return (row[size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0x000000FFu : 0xFFFFFFFFu;
        }
    });
}

// GoogleTest builds a new fixture for each test, so each has its own m_folder object.
class PngWriterTest : public ::testing::Test {
protected:
    formats_test::TemporaryFolder m_folder;
};

TEST_F(PngWriterTest, EveryModelReadsBackInPngtopnmAndTheCodec)
{
    // The property list holds plain pointers, so this object has to outlive the writePng calls in
    // the loop.
    const PngTransparency alphaChannel(PNG_COLOR_TYPE_RGB_ALPHA);
    struct Case {
        const char* name;
        Source source;
        int colourType;
        int bitDepth;
        int levels;  // of gray sources
        bool alpha;
    };
    const Case cases[] = {
        {"rgb", source(1, 32, 24, noise), PNG_COLOR_TYPE_RGB, 8, 0, false},
        {"rgba", source(1, 32, 32, noise), PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, true},
        {"gray8", source(3, 8, 8, noise), PNG_COLOR_TYPE_GRAY, 8, 256, false},
        {"gray4", source(3, 8, 4, [](int x, int y, int) { return uint8_t(noise(x, y, 1) % 16); }), PNG_COLOR_TYPE_GRAY,
         4, 16, false},
        {"bitonal", source(4, 1, 1, noise), PNG_COLOR_TYPE_GRAY, 1, 0, false},
        {"palette8", source(2, 8, 8, [](int x, int y, int) { return uint8_t(noise(x, y, 2) % 200); }),
         PNG_COLOR_TYPE_PALETTE, 8, 0, false},
        {"palette4", source(2, 8, 4, [](int x, int y, int) { return uint8_t(noise(x, y, 3) % 16); }),
         PNG_COLOR_TYPE_PALETTE, 4, 0, false},
        {"palette1", source(2, 8, 1, [](int x, int y, int) { return uint8_t(noise(x, y, 4) % 2); }),
         PNG_COLOR_TYPE_PALETTE, 1, 0, false},
    };
    // Each case is copied because its palette is filled in below. The palette sizes of 200, 16 and
    // 2 match the modulus of the case's indexes, which keeps lookups in range.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source.model == 2)
            c.source.palette = palette(c.bitDepth == 8 ? 200 : 1 << c.bitDepth);
        const std::string path = m_folder.file(std::string(c.name) + ".png");
        std::vector<const Pixa::FormatCodecPropertyInterface*> properties;
        if (c.alpha)
            properties.push_back(&alphaChannel);
        ASSERT_EQ(png_test::writePng(path, c.source, properties), 1);
        const png_test::Header header = png_test::header(path);
        EXPECT_EQ(header.colourType, c.colourType);
        EXPECT_EQ(header.bitDepth, c.bitDepth);
        const Rgba want = expected(c.source, c.alpha, c.levels);
        EXPECT_TRUE(png_test::pngtopnm(path, c.alpha) == want);
        // The codec reads back the rows it was given (palette indexes included).
        png_test::Opened opened = png_test::open(path);
        ASSERT_TRUE(opened.frame);
        // Declared after opened, so it is destroyed before the frame and file it came from.
        std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
        const auto back = PixaTest::readIteratorRows(*rows);
        // Raw rows can't match for the rest: 24-bit files drop the noisy fourth byte, and 4-bit
        // gray must come back spread, since rowsAsRgba takes gray bytes as they are (7 has to
        // arrive as 119).
        if (c.source.model == 2 || c.source.model == 4 || (c.source.model == 3 && c.levels == 256))
            EXPECT_EQ(back, c.source.rows);
        else
            EXPECT_TRUE(png_test::rowsAsRgba(*opened.frame) == want);
    }
}

TEST_F(PngWriterTest, NeverOverwritesAndLeavesNothingWhenAWriteFails)
{
    const std::string existing = m_folder.file("taken.png");
    formats_test::writeFile(existing, "keep me");
    EXPECT_EQ(png_test::writePng(existing, source(3, 8, 8, noise)), -1);
    EXPECT_EQ(formats_test::readFile(existing), "keep me");

    // A palette image without a palette, and rows of another size than the frame.
    Source noPalette = source(2, 8, 8, noise);
    EXPECT_EQ(png_test::writePng(m_folder.file("no-palette.png"), noPalette), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("no-palette.png")));
    std::unique_ptr<Pixa::WriteImageFileInterface> file(png_test::codec().openForWrite());
    const std::string path = m_folder.file("mismatch.png");
    ASSERT_TRUE(file->openFile(formats_test::pathSpecifier(path)));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
    const Source gray = source(3, 8, 8, noise);
    png_test::describe(*frame, gray, {});
    // The frame is described with 11 rows but this iterator has 3.
    PixaTest::MemoryRowIterator shortRows(kWidth, {gray.rows.begin(), gray.rows.begin() + 3});
    EXPECT_EQ(file->writeFrame(frame.get(), &shortRows), 0);
    EXPECT_EQ(file->writeFrame(frame.get(), nullptr), 0);
    PixaTest::MemoryRowIterator rows(kWidth, gray.rows);
    // The order matters: the two refused calls must not use up the file's single frame, so this
    // one still succeeds and the next is refused.
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0) << "one frame a file";
    frame.reset();
    // Once the writer is gone the finished file must remain, despite the refused call after it.
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PngWriterTest, StreamsCarryTheSameFile)
{
    const Source rgb = source(1, 32, 24, noise);
    const std::string path = m_folder.file("file.png");
    ASSERT_EQ(png_test::writePng(path, rgb), 1);

    PixaTest::MemoryDataStream out;
    ASSERT_TRUE(out.open(Pixa::DataStreamInterface::kWrite));
    {
        // The stream overloads are called through this interface. The writer gets its destination
        // at once, so no openFile call follows.
        auto& streaming = static_cast<Pixa::ImageFormatCodecStreamingInterface&>(png_test::codec());
        std::unique_ptr<Pixa::WriteImageFileInterface> file(streaming.openForWrite(&out));
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
        png_test::describe(*frame, rgb, {});
        PixaTest::MemoryRowIterator rows(kWidth, rgb.rows);
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    }
    const std::string bytes = formats_test::readFile(path);
    // Both routes must give identical bytes, not merely equal pixels.
    EXPECT_EQ(std::string(out.contents().begin(), out.contents().end()), bytes);
    EXPECT_EQ(out.mode(), 0) << "closed once written";

    PixaTest::MemoryDataStream in(Bytes(bytes.begin(), bytes.end()));
    ASSERT_TRUE(in.open(Pixa::DataStreamInterface::kRead));
    auto& streaming = static_cast<Pixa::ImageFormatCodecStreamingInterface&>(png_test::codec());
    std::unique_ptr<Pixa::ReadImageFileInterface> file(streaming.openForRead(&in));
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    EXPECT_TRUE(png_test::rowsAsRgba(*frame) == png_test::decode(path));
    // rowsAsRgba makes a new iterator each time, so the frame must be able to deliver its rows
    // from the stream more than once.
    EXPECT_TRUE(png_test::rowsAsRgba(*frame) == png_test::decode(path)) << "rows read again";
    // The frame goes before the file that opened it.
    frame.reset();
    file.reset();
    EXPECT_EQ(in.mode(), 0) << "closed with the read file";
}

}  // namespace
