// The GIF codec: files of netpbm and ImageMagick decoded as giftopnm decodes their first
// image, interlace, the LZW decoder's code widths and clear codes, data that ends early,
// descriptors beyond the screen, and damaged files.

#include "formats/raster/gif/gif_format_codec.h"
#include "formats/raster/gif/gif_read_file.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

using raster_test::Bytes;
using raster_test::RgbImage;
using A = Pixa::DataModelAttributes;
using Codec = Pixa::ImageFormatCodec;

namespace {

// Codes packed least significant bit first into data sub-blocks, each at the width the
// decoder reads it with: the writer follows the decoder's table as it grows.
class CodeWriter {
public:
    explicit CodeWriter(int minimumCodeSize) : m_minimum(minimumCodeSize) { reset(); }

    void clear()
    {
        put(1 << m_minimum);
        reset();
    }
    void end() { put((1 << m_minimum) + 1); }
    // A literal (or any code the table holds), counted like the decoder counts it.
    void code(int value)
    {
        put(value);
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_next < 4096 && ++m_next >= m_limit && m_limit < 4096) {
            m_limit *= 2;
            ++m_width;
        }
    }
    int width() const { return m_width; }
    // The image data: minimum code size, sub-blocks, the empty block.
    Bytes data()
    {
        Bytes bytes = m_bytes;
        if (m_bitCount > 0)
            bytes.push_back(uint8_t(m_bits));
        Bytes out{uint8_t(m_minimum)};
        for (size_t at = 0; at < bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bytes.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
        }
        out.push_back(0);
        return out;
    }

private:
    void reset()
    {
        m_width = m_minimum + 1;
        m_next = (1 << m_minimum) + 2;
        m_limit = 2 << m_minimum;
        m_first = true;
    }
    void put(int value)
    {
        m_bits |= uint32_t(value) << m_bitCount;
        m_bitCount += m_width;
        while (m_bitCount >= 8) {
            m_bytes.push_back(uint8_t(m_bits));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    int m_minimum;
    int m_width = 0;
    int m_next = 0;
    int m_limit = 0;
    bool m_first = true;
    Bytes m_bytes;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
};

// A GIF of one image: screen, global table of `entries` gray levels, an optional
// graphic control extension, the image descriptor at (left, top) and its data.
struct GifFile {
    int screenWidth = 1;
    int screenHeight = 1;
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    int tableBits = 8;
    bool interlaced = false;
    Bytes data;

    std::string bytes() const
    {
        Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
        const auto put = [&](int v) {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        };
        put(screenWidth);
        put(screenHeight);
        out.insert(out.end(), {uint8_t(0x80 | (tableBits - 1)), 0, 0});
        for (int i = 0; i < 1 << tableBits; ++i)
            out.insert(out.end(), 3, uint8_t(i));
        out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, 7, 0});  // transparent index 7
        out.push_back(0x2C);
        put(left);
        put(top);
        put(width);
        put(height);
        out.push_back(interlaced ? 0x40 : 0);
        out.insert(out.end(), data.begin(), data.end());
        out.push_back(0x3B);
        return std::string(out.begin(), out.end());
    }
};

class GifCodecTest : public raster_test::CodecTest<GifFormatCodec> {
protected:
    // The frame's rows of palette indexes.
    std::vector<Bytes> indexes(const GifFile& gif, size_t width)
    {
        return rowsOf(save("test.gif", gif.bytes()), width);
    }
    std::optional<RgbImage> giftopnm(const std::string& path)
    {
        return raster_test::decodedBy("giftopnm %s 2>/dev/null | ppmtoppm", path);
    }
};

TEST_F(GifCodecTest, FilesOfOtherWritersDecodeAsGiftopnmDecodesTheirFirstImage)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 3 -size 301x97 plasma:fractal -colors 250 -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -size 41x13 gradient:red-blue -colors 16 -depth 8 " +
                                  file("small.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -size 64x64 xc:white -fill black -draw 'circle 32,32 20,20' "
                                  "-monochrome -depth 8 " + file("bw.ppm")));
    // Several images with their own tables; the first smaller than the screen, offset and
    // with a transparent colour.
    const std::string frames = "/usr/bin/convert \\( " + file("small.ppm") + " -transparent blue -repage 60x50+7+5 \\) \\( " +
                               rgb + " -crop 60x50+0+0 +repage \\) +map %out";
    const struct {
        std::string command;
        int entries;
        int width;
    } cases[] = {
        {"pamtogif " + rgb + " > %out", 256, 301},
        {"pamtogif -interlace " + rgb + " > %out", 256, 301},
        {"pamtogif " + file("bw.ppm") + " > %out", 2, 64},
        {"pamtogif -interlace " + file("small.ppm") + " > %out", 16, 41},
        {"/usr/bin/convert " + rgb + " -interlace GIF GIF:%out", 256, 301},
        {"/usr/bin/convert " + file("small.ppm") + " GIF87:%out", 16, 41},
        {frames, 0, 41},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string out = file("case" + std::to_string(n++) + ".gif");
        std::string command = c.command;
        command.replace(command.find("%out"), 4, out);
        ASSERT_TRUE(raster_test::make(command));
        ASSERT_EQ(identify(out), Codec::kIdentified);
        raster_test::Frame f = open(out);
        ASSERT_TRUE(f.frame);
        int height = 0;
        int width = 0;
        f.frame->getSize(height, width);
        EXPECT_EQ(width, c.width);
        if (c.entries) {
            EXPECT_EQ(f.frame->numPaletteEntries(), c.entries);
        }
        EXPECT_EQ(f.frame->dataModelType(), A::kPaletteModel);
        EXPECT_EQ(f.frame->bitsPerPixel(), 8);
        const RgbImage ours = raster_test::framePixels(*f.frame);
        EXPECT_EQ(ours, giftopnm(out));
    }
}

TEST_F(GifCodecTest, InterlacedFileDecodesToItsTwin)
{
    const std::string rgb = file("source.ppm");
    for (const char* size : {"1x1", "3x2", "17x9", "23x37"}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(raster_test::make(std::string("/usr/bin/convert -seed 9 -size ") + size +
                                      " plasma:fractal -colors 60 -depth 8 " + rgb));
        ASSERT_TRUE(raster_test::make("pamtogif " + rgb + " > " + file("plain.gif")));
        ASSERT_TRUE(raster_test::make("pamtogif -interlace " + rgb + " > " + file("interlaced.gif")));
        const auto plain = rowsOf(file("plain.gif"), 64);
        const auto interlaced = rowsOf(file("interlaced.gif"), 64);
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(plain, interlaced);
        raster_test::Frame f = open(file("interlaced.gif"));
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(raster_test::framePixels(*f.frame), raster_test::parsePpm(formats_test::readFile(rgb)));
    }
}

TEST_F(GifCodecTest, CodeWidthsGrowToTwelveBitsAndWaitForADeferredClear)
{
    // Literals only: the decoder's table fills behind them, the width reaches 12 bits,
    // stays there past 4096 codes, and a clear code starts again at 9 bits.
    CodeWriter codes(8);
    codes.clear();
    Bytes expected;
    for (int i = 0; i < 5000; ++i) {
        // 256 + 2 + 254 = 512 codes after the 255th literal: the 256th is read at 10 bits.
        EXPECT_EQ(codes.width(), i < 255 ? 9 : i < 767 ? 10 : codes.width());
        const int value = (i * 7 + i / 300) % 256;
        codes.code(value);
        expected.push_back(uint8_t(value));
    }
    EXPECT_EQ(codes.width(), 12);
    codes.clear();
    EXPECT_EQ(codes.width(), 9);
    for (int i = 0; i < 1000; ++i) {
        codes.code(i % 200);
        expected.push_back(uint8_t(i % 200));
    }
    codes.end();
    GifFile gif{.screenWidth = 100, .screenHeight = 60, .width = 100, .height = 60, .data = codes.data()};
    const std::string path = save("codes.gif", gif.bytes());
    Bytes ours;
    for (const Bytes& row : rowsOf(path, 100))
        ours.insert(ours.end(), row.begin(), row.end());
    EXPECT_EQ(ours, expected);
    // giftopnm agrees that the file says so.
    raster_test::Frame f = open(path);
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(raster_test::framePixels(*f.frame), giftopnm(path));
}

TEST_F(GifCodecTest, CodesOfStringsAndTheNextFreeCode)
{
    // Minimum size 2: clear 4, end 5, first free code 6. A code equal to the next free
    // code stands for the previous string and its own first pixel.
    CodeWriter codes(2);
    codes.clear();
    codes.code(1);  // 1
    codes.code(6);  // 1 1, defining 6 as it is read
    codes.code(6);  // 1 1, defining 7 = 1 1 1 (the width grows to 4 bits)
    codes.code(7);  // 1 1 1
    codes.code(2);  // 2, defining 9 = 1 1 1 2
    codes.code(9);  // 1 1 1 2
    codes.end();
    GifFile gif{.width = 13, .height = 1, .tableBits = 2, .data = codes.data()};
    const Bytes expected = {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2};
    EXPECT_EQ(indexes(gif, 13), std::vector<Bytes>{expected});
}

TEST_F(GifCodecTest, DataThatEndsEarlyOrOutrunsTheTableReadsAs255)
{
    const auto image = [](const std::function<void(CodeWriter&)>& write) {
        CodeWriter codes(3);
        codes.clear();
        write(codes);
        return GifFile{.width = 4, .height = 2, .tableBits = 3, .data = codes.data()};
    };
    const struct {
        const char* name;
        GifFile gif;
        Bytes first;
        Bytes second;
    } cases[] = {
        {"data ends", image([](CodeWriter& c) { c.code(1), c.code(2), c.code(3); }), {1, 2, 3, 255}, {255, 255, 255, 255}},
        {"end code", image([](CodeWriter& c) { c.code(1), c.code(2), c.end(), c.code(3); }), {1, 2, 255, 255}, {255, 255, 255, 255}},
        // 10 is the next free code, 12 lies beyond it.
        {"code beyond the table", image([](CodeWriter& c) { c.code(1), c.code(2), c.code(12), c.code(3); }), {1, 2, 255, 255}, {255, 255, 255, 255}},
        {"first code not a literal", image([](CodeWriter& c) { c.code(10), c.code(2); }), {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"string across rows", image([](CodeWriter& c) { c.code(1), c.code(2), c.code(3), c.code(10), c.code(11), c.end(); }), {1, 2, 3, 1}, {2, 2, 3, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indexes(c.gif, 4), (std::vector<Bytes>{c.first, c.second}));
    }
}

TEST_F(GifCodecTest, FramesDescribeTheFirstImageAndItsTable)
{
    // An image beyond its 4 x 4 screen (giftopnm refuses it) is still the image the
    // descriptor gives: the rows are the image's, never the screen's.
    CodeWriter codes(4);
    codes.clear();
    for (int i = 0; i < 30; ++i)
        codes.code(i % 16);
    codes.end();
    GifFile gif{.screenWidth = 4, .screenHeight = 4, .left = 9, .top = 3, .width = 10, .height = 3, .tableBits = 4,
                .data = codes.data()};
    const std::string path = save("beyond.gif", gif.bytes());
    raster_test::Frame f = open(path);
    ASSERT_TRUE(f.frame);
    int height = 0;
    int width = 0;
    f.frame->getSize(height, width);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(f.frame->numPaletteEntries(), 16);
    unsigned char palette[3 * 20];
    std::fill(std::begin(palette), std::end(palette), 0xAA);
    f.frame->getPalette(20, palette);
    EXPECT_EQ(palette[3 * 15], 15);
    EXPECT_EQ(palette[3 * 16], 0xAA);  // only the table's entries are given
    EXPECT_EQ(f.frame->frameNumber(), 1);
    EXPECT_EQ(f.frame->getPropertyByKind(7), nullptr);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(f.frame->createPropertySetIterator());
    ASSERT_TRUE(set);
    std::vector<Bytes> expected(3);
    for (int i = 0; i < 30; ++i)
        expected[size_t(i / 10)].push_back(uint8_t(i % 16));
    EXPECT_EQ(rowsOf(path, 10), expected);

    // No image, no colour table, a code size the decoder cannot use: no frame.
    std::string bytes = gif.bytes();
    bytes[10] = 0;  // no global table: its entries are then read as blocks and bytes
    const std::string noImage = gif.bytes().substr(0, 13 + 48);
    GifFile wideCodes = gif;
    wideCodes.data[0] = 12;
    for (const std::string& contents : {bytes, noImage, wideCodes.bytes()}) {
        const std::string damaged = save("damaged.gif", contents);
        EXPECT_EQ(identify(damaged), Codec::kIdentified);
        EXPECT_FALSE(open(damaged).frame);
    }
}

TEST_F(GifCodecTest, FileTestAnswers)
{
    const struct {
        std::string bytes;
        int answer;
    } cases[] = {
        {GifFile{}.bytes(), Codec::kIdentified},
        {"GIF87a" + GifFile{}.bytes().substr(6), Codec::kIdentified},
        {"GIF90a" + GifFile{}.bytes().substr(6), Codec::kNotThisFormat},
        {"GIF8", Codec::kNotThisFormat},
        {"", Codec::kNotThisFormat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identify(save("probe.gif", c.bytes)), c.answer) << c.bytes.substr(0, 6);
}

TEST_F(GifCodecTest, DamagedCopiesNeverCrashTheReader)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 4 -size 31x19 plasma:fractal -colors 100 -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("pamtogif " + rgb + " > " + file("plain.gif")));
    ASSERT_TRUE(raster_test::make("pamtogif -interlace " + rgb + " > " + file("interlaced.gif")));
    for (const char* name : {"plain.gif", "interlaced.gif"})
        raster_test::forEachDamagedCopy(file(name), file("damaged.gif"), [&](const std::string& path) {
            identify(path);
            raster_test::Frame f = open(path);
            if (f.frame)
                raster_test::framePixels(*f.frame);
        });
    // A copy cut inside its data: the rows before the cut as they were, then 255.
    const std::string whole = formats_test::readFile(file("plain.gif"));
    const auto full = rowsOf(file("plain.gif"), 31);
    const auto cut = rowsOf(save("cut.gif", whole.substr(0, whole.size() / 2)), 31);
    ASSERT_EQ(cut.size(), full.size());
    EXPECT_EQ(cut[0], full[0]);
    EXPECT_EQ(cut.back(), Bytes(31, 255));
}

}  // namespace
