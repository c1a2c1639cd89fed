// The fax coder against libtiff: files coded by libtiff's tools decode to libtiff's own
// decoding, what we code decodes in libtiff to the input, and damaged data stays inside
// the rows with the coder's diagnostics.
#include "test_paths.h"
#include "ccitt_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <tuple>

namespace {

using namespace ccitt_test;

constexpr int32_t kHeight = 40;
constexpr int32_t kWidths[] = {1, 7, 8, 1728, 2480};
constexpr Pattern kPatterns[] = {Pattern::kText, Pattern::kNoise, Pattern::kWhite, Pattern::kBlack,
                                 Pattern::kDithered};

std::string patternName(Pattern pattern)
{
    static const char* names[] = {"text", "noise", "white", "black", "dithered"};
    return names[int(pattern)];
}

// Decoding a block into rows, with what the decoder printed on standard error and on
// standard output.
struct Decoded {
    Bytes rows;
    std::string messages;
    std::string output;
    bool complete = false;
};

Decoded decodeStream(const Bytes& data, int32_t mode, int32_t fillOrder, int32_t width, int32_t rows)
{
    Decoded result;
    result.rows.assign(size_t((width + 7) / 8) * size_t(rows), 0);
    std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
    decoder->init(mode, fillOrder, width);
    DecodeBlockStream stream(data.data(), int32_t(data.size()));
    stream.open(Pixa::DataStreamInterface::kRead);
    decoder->attachStream(&stream);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.complete = decoder->decodeRows(result.rows.data(), int32_t(result.rows.size()));
    result.messages = testing::internal::GetCapturedStderr();
    result.output = testing::internal::GetCapturedStdout();
    return result;
}

Bytes encodeBlock(Image image, int32_t mode, int32_t fillOrder = 1, uint32_t options = 0)
{
    const auto strips = encodeStrips(std::move(image), std::max(image.height, 1), mode, fillOrder, options);
    return strips.empty() ? Bytes{} : strips[0];
}

TEST(CcittCoder, OneWhiteGroup4RowIsOneBitAndTheEndOfBlock)
{
    const Bytes block = encodeBlock(makeImage(Pattern::kWhite, 8, 1), 2);
    EXPECT_EQ(block, (Bytes{0x80, 0x08, 0x00, 0x80}));
    const Decoded decoded = decodeStream({0x80}, 2, 1, 8, 1);
    EXPECT_EQ(decoded.rows, Bytes{0x00});
    EXPECT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.messages, "");
}

TEST(CcittCoder, FillOrdersDecodeAlike)
{
    const Image image = makeImage(Pattern::kText, 300, 30);
    Bytes block = encodeBlock(image, 2);
    Bytes reversed = block;
    TIFFReverseBits(reversed.data(), tmsize_t(reversed.size()));
    EXPECT_EQ(encodeBlock(image, 2, 0), reversed);
    EXPECT_EQ(decodeStream(block, 2, 1, 300, 30).rows, withoutPadding(image));
    EXPECT_EQ(decodeStream(reversed, 2, 0, 300, 30).rows, withoutPadding(image));
}

TEST(CcittCoder, EndOfBlockEndsTheImage)
{
    // Past the last row the end-of-block: the next row is white and decoding stops.
    Image image = makeImage(Pattern::kText, 64, 3);
    const Bytes block = encodeBlock(image, 2);
    const Decoded decoded = decodeStream(block, 2, 1, 64, 4);
    EXPECT_FALSE(decoded.complete);
    EXPECT_EQ(Bytes(decoded.rows.begin(), decoded.rows.begin() + 24), image.bits);
    EXPECT_EQ(Bytes(decoded.rows.begin() + 24, decoded.rows.end()), Bytes(8, 0));
    EXPECT_EQ(decoded.messages, "BadLength: (x 0) : 64\n");
}

TEST(CcittCoder, TooLongRowIsCutBackAndServesAsReference)
{
    // Horizontal mode: white 10, black 10 on an 8-pixel row, then V0 on the next row.
    // 001 00111 0000100 | 1
    const Bytes block = {0b00100111, 0b00001001, 0x00};
    const Decoded decoded = decodeStream(block, 2, 1, 8, 2);
    EXPECT_EQ(decoded.rows[0], 0x00);
    EXPECT_EQ(decoded.rows[1], 0x00);
    EXPECT_NE(decoded.messages.find("BadLength: (x 20) : 8"), std::string::npos);
}

TEST(CcittCoder, ZeroRunsInAOneDimensionalRowLeaveNoTrace)
{
    // EOL, white 3, black 2, white 0, black 0, white 3: the row 000 11 000.
    // 000000000001 1000 11 00110101 0000110111 1000
    const Bytes block = {0x00, 0x18, 0xCD, 0x43, 0x78};
    const Decoded decoded = decodeStream(block, 0, 1, 8, 1);
    EXPECT_EQ(decoded.rows, Bytes{0b00011000});
    EXPECT_EQ(decoded.messages, "");
}

// Every variant libtiff's tiffcp writes, each image in strips of 16 rows.
struct ToolVariant {
    const char* name;
    const char* options;
};
constexpr ToolVariant kToolVariants[] = {
    {"g4", "-c g4"},
    {"g3-1d", "-c g3:1d"},
    {"g3-2d", "-c g3:2d"},
    {"g3-1d-fill", "-c g3:1d:fill"},
    {"g3-2d-fill", "-c g3:2d:fill"},
    {"g4-lsb", "-c g4 -f lsb2msb"},
    {"g3-2d-lsb", "-c g3:2d -f lsb2msb"},
};

class CcittToolFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new formats_test::TemporaryFolder;
        for (Pattern pattern : kPatterns)
            for (int32_t width : kWidths) {
                const std::string base = patternName(pattern) + "-" + std::to_string(width);
                const std::string source = s_folder->file(base + ".tif");
                ASSERT_TRUE(writeUncompressed(source, makeImage(pattern, width, kHeight), 16));
                for (const ToolVariant& variant : kToolVariants) {
                    const std::string target = s_folder->file(base + "-" + variant.name + ".tif");
                    ASSERT_TRUE(formats_test::runCommand("tiffcp " + std::string(variant.options) + " " +
                                                         source + " " + target))
                        << variant.options;
                }
            }
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    static formats_test::TemporaryFolder* s_folder;
};
formats_test::TemporaryFolder* CcittToolFiles::s_folder = nullptr;

TEST_F(CcittToolFiles, EveryStripDecodesAsLibtiffDecodesIt)
{
    for (Pattern pattern : kPatterns)
        for (int32_t width : kWidths)
            for (const ToolVariant& variant : kToolVariants) {
                const std::string path =
                    s_folder->file(patternName(pattern) + "-" + std::to_string(width) + "-" + variant.name + ".tif");
                const StripFile file = rawStrips(path);
                ASSERT_EQ(file.strips.size(), 3u) << path;
                testing::internal::CaptureStderr();
                const Bytes ours = decodeStrips(file);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
                EXPECT_EQ(ours, libtiffDecode(path)) << path;
                EXPECT_EQ(ours, withoutPadding(makeImage(pattern, width, kHeight))) << path;
            }
}

TEST(CcittCoder, WhatWeEncodeLibtiffDecodes)
{
    formats_test::TemporaryFolder folder;
    struct Variant {
        int32_t mode;
        int32_t fillOrder;
        uint32_t options;       // ours
        uint32_t tiffOptions;   // the file's Group 3 options
    };
    const Variant variants[] = {
        {2, 1, 0, 0},
        {2, 2, 0, 0},
        {1, 1, 0, 0},
        {0, 1, 0, 0},
        {0, 2, CCITTEncoder::kAlignedEol, GROUP3OPT_FILLBITS},
        {1, 1, CCITTEncoder::kAlignedEol, GROUP3OPT_FILLBITS},
    };
    for (Pattern pattern : kPatterns)
        for (int32_t width : kWidths)
            for (const Variant& v : variants) {
                const Image image = makeImage(pattern, width, kHeight);
                const auto strips = encodeStrips(image, 16, v.mode, v.fillOrder, v.options);
                const std::string path = folder.file("ours.tif");
                std::filesystem::remove(path);
                ASSERT_TRUE(wrapStrips(path, width, kHeight, 16, v.mode, v.fillOrder, v.tiffOptions, strips));
                EXPECT_EQ(libtiffDecode(path), withoutPadding(image))
                    << patternName(pattern) << " " << width << " mode " << v.mode << " fill " << v.fillOrder;
            }
}

TEST(CcittCoder, RowsComeOneAtATimeFromAStream)
{
    const Image image = makeImage(Pattern::kText, 1000, 50);
    for (int32_t mode : {0, 1, 2}) {
        const Bytes block = encodeBlock(image, mode);
        std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
        decoder->init(mode, 1, 1000);
        DecodeBlockStream stream(block.data(), int32_t(block.size()));
        stream.open(Pixa::DataStreamInterface::kRead);
        decoder->attachStream(&stream);
        Bytes rows(image.bits.size());
        for (int32_t y = 0; y < 50; ++y)
            ASSERT_TRUE(decoder->decodeRows(rows.data() + 125 * y, 125)) << mode;
        EXPECT_EQ(rows, image.bits) << mode;
    }
}

// A page dithered to half gray (every pixel a run of its own) codes to several times its
// raw bits: a buffer sized by the worst case takes it whole, where twice the page and
// 64 KB did not, and it decodes back.
TEST(CcittCoder, DitheredPagesCodeBeyondTheirRawSize)
{
    Image image = makeImage(Pattern::kWhite, 4000, 400);
    for (int32_t y = 0; y < image.height; ++y)
        std::fill_n(image.bits.begin() + ptrdiff_t(y) * image.rowBytes(), image.rowBytes(), y % 2 ? 0x55 : 0xAA);
    for (int32_t mode : {0, 2}) {
        const Bytes block = encodeBlock(image, mode);
        ASSERT_FALSE(block.empty()) << mode;
        EXPECT_GT(block.size(), 2 * image.bits.size() + 65536) << mode;
        std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
        decoder->init(mode, 1, image.width);
        Bytes rows(image.bits.size());
        decoder->decodeBlock(block.data(), int32_t(block.size()), rows.data(), int32_t(rows.size()));
        EXPECT_EQ(rows, image.bits) << mode;
    }
}

TEST(CcittCoder, EncoderReportsAFullBuffer)
{
    const Image image = makeImage(Pattern::kNoise, 500, 20);
    std::unique_ptr<CCITTEncoder> encoder(newCCITTEncoder());
    encoder->init(2, 1, 0, 500);
    Bytes out(100);
    int32_t written = -1;
    EXPECT_FALSE(encoder->encodeBlock(image.bits.data(), int32_t(image.bits.size()), out.data(), 100, written));
    EXPECT_EQ(written, 0);
    EXPECT_FALSE(encoder->encodeBlock(image.bits.data(), int32_t(image.bits.size()), nullptr, 0, written));
}

// The corpus's fax files: a Group 4 TIFF through its raw strips, and a raw Group 3 page
// against fax2tiff's reading of it.
TEST(CcittCoder, CorpusFaxFilesDecodeAsLibtiff)
{
    const std::string corpus = std::string(VEXI_CORPUS_DIR) + "/tiff/";
    const StripFile file = rawStrips(corpus + "testfax4.tiff");
    ASSERT_FALSE(file.strips.empty());
    EXPECT_EQ(decodeStrips(file), libtiffDecode(corpus + "testfax4.tiff"));

    formats_test::TemporaryFolder folder;
    const std::string page = folder.file("page.tif");
    ASSERT_TRUE(formats_test::runCommand("fax2tiff -M -o " + page + " " + corpus + "miniswhite-1c-1b.g3"));
    const Bytes expected = libtiffDecode(page);
    ASSERT_EQ(expected.size() % 216, 0u);
    const std::string fax = formats_test::readFile(corpus + "miniswhite-1c-1b.g3");
    const Decoded decoded = decodeStream(Bytes(fax.begin(), fax.end()), 0, 1, 1728, int32_t(expected.size() / 216));
    EXPECT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.rows, expected);
}

// Files libtiff refuses (a one-dimensional page without EOLs, a row longer than its
// strip): their strips decode to rows of the width, nothing past them.
TEST(CcittCoder, FaxFilesLibtiffRefusesStayInsideTheRows)
{
    for (const char* name : {"testfax3_bug54_1dnoEOL.tif", "testfax3_bug_513.tiff"}) {
        const StripFile file = rawStrips(std::string(VEXI_CORPUS_DIR) + "/tiff/" + name);
        ASSERT_FALSE(file.strips.empty()) << name;
        testing::internal::CaptureStderr();
        const Bytes ours = decodeStrips(file);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ours.size(), size_t((file.width + 7) / 8) * size_t(file.height)) << name;
    }
}

// Damaged streams: every row stays inside its slot (the sanitizers watch), the decoder
// says what it met, and truncated data ends the decoding with a false answer.
TEST(CcittCoder, DamagedStreamsStayInsideTheRows)
{
    std::mt19937 random(40);
    const Image image = makeImage(Pattern::kText, 777, 60);
    for (int32_t mode : {0, 1, 2}) {
        const Bytes block = encodeBlock(image, mode);
        for (int trial = 0; trial < 40; ++trial) {
            Bytes damaged = block;
            for (int flip = 0; flip < 1 + trial % 5; ++flip)
                damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
            const Decoded decoded = decodeStream(damaged, mode, 1, 777, 60);
            EXPECT_EQ(decoded.rows.size(), image.bits.size());
        }
        for (size_t cut : {size_t(0), size_t(1), block.size() / 3, block.size() / 2}) {
            const Decoded decoded = decodeStream(Bytes(block.begin(), block.begin() + std::ptrdiff_t(cut)), mode, 1,
                                                 777, 60);
            EXPECT_FALSE(decoded.complete) << mode << " " << cut;
        }
    }
    // Garbage of every kind: long runs of make-up codes, vertical codes going back.
    for (int trial = 0; trial < 200; ++trial) {
        Bytes noise(1 + random() % 400);
        for (auto& byte : noise)
            byte = uint8_t(random());
        for (int32_t mode : {0, 1, 2})
            decodeStream(noise, mode, trial & 1, 1 + int32_t(random() % 100), 1 + int32_t(random() % 20));
    }
}

// Packed bits from a text of '0' and '1' in transmission order, the first bit in the most
// significant bit, zeros after the last.
Bytes bitsOf(const std::string& text)
{
    Bytes out((text.size() + 7) / 8, 0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '1')
            out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}

// Codes of rows of 8 pixels as bits: the EOL, and one black row (horizontal mode's white
// run 0 and black run 8, or a one-dimensional row of them).
constexpr const char* kEndOfLineBits = "000000000001";
constexpr const char* kBlackRowBits = "00110101" "000101";

// The diagnostics are the caller's to see but not in its output: each goes to standard
// error as a line of its own, whatever damage the data has.
TEST(CcittCoder, DiagnosticsAreLinesOfTheirOwnOnStandardError)
{
    const std::string eol = kEndOfLineBits;
    const std::string black8 = kBlackRowBits;
    const struct {
        int32_t mode;
        std::string bits;
        int32_t rows;
        std::string messages;
    } cases[] = {
        // Past the last row the end of block: the row finds nothing of its own.
        {2, "001" + black8 + eol + eol, 2, "BadLength: (x 0) : 8\n"},
        // Eight zeros and a one are no white code: the row ends where it was.
        {0, eol + "000000001", 1, "Bad code word in WhiteTable at scanline (x 0)\nBadLength: (x 0) : 8\n"},
        {2, "0000001", 1, "Unsupported extentsion (x 0)\nBadLength: (x 0) : 8\n"},
        // The data ends before the row's first code.
        {2, "", 1, "PrematureEOF:: 0\nBadLength: (x 0) : 8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages);
        const Decoded decoded = decodeStream(bitsOf(c.bits), c.mode, 1, 8, c.rows);
        EXPECT_FALSE(decoded.complete);
        EXPECT_EQ(decoded.messages, c.messages);
        EXPECT_EQ(decoded.output, "");
    }
}

// Three rows of 8 pixels coded by hand: black, then a bad code word, then black again.
// After the bad code nothing can be trusted (no EOL marks where a Group 4 row starts),
// so the rows after it are paper and the decoding says so, however it is asked for.
TEST(CcittCoder, RowsAfterABadCodeWordArePaperAndReported)
{
    const std::string eol = kEndOfLineBits;
    const std::string black8 = kBlackRowBits;
    const struct {
        int32_t mode;
        std::string bits;
        const char* message;
    } cases[] = {
        // Horizontal mode rows; the extension code of the middle row is not supported.
        {2, "001" + black8 + "0000001" + "001" + black8, "Unsupported extentsion"},
        // One-dimensional rows; eight zeros and a one are no white code.
        {0, eol + black8 + eol + "000000001" + eol + black8, "Bad code word in WhiteTable"},
        // A one-dimensional row, then a two-dimensional one with the extension code.
        {1, eol + "1" + black8 + eol + "0" + "0000001" + eol + "1" + black8, "Unsupported extentsion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const Bytes block = bitsOf(c.bits);
        const Decoded whole = decodeStream(block, c.mode, 1, 8, 3);
        EXPECT_FALSE(whole.complete);
        EXPECT_EQ(whole.rows, (Bytes{0xFF, 0x00, 0x00}));
        EXPECT_NE(whole.messages.find(c.message), std::string::npos) << whole.messages;

        // Row by row: every call from the damaged row on reports it.
        std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
        decoder->init(c.mode, 1, 8);
        DecodeBlockStream stream(block.data(), int32_t(block.size()));
        stream.open(Pixa::DataStreamInterface::kRead);
        decoder->attachStream(&stream);
        testing::internal::CaptureStderr();
        std::vector<std::pair<bool, uint8_t>> rows;
        for (int i = 0; i < 3; ++i) {
            uint8_t row = 0xA5;
            const bool decoded = decoder->decodeRows(&row, 1);
            rows.emplace_back(decoded, row);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rows, (std::vector<std::pair<bool, uint8_t>>{{true, 0xFF}, {false, 0x00}, {false, 0x00}}));

        // A block fills its rows past the damage with paper too.
        Bytes filled(3, 0xA5);
        testing::internal::CaptureStderr();
        decoder->decodeBlock(block.data(), int32_t(block.size()), filled.data(), 3);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(filled, (Bytes{0xFF, 0x00, 0x00}));
    }
}

}  // namespace
