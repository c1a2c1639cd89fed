// Code-block entropy decoding against tables and blocks the forge codes.

#include "mg2_failure_text.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/mg2/mg2_entropy_decoder.h"
#include "tests/support/mrsid/mg2_forge_coding.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace Nimbrel;
using Mg2Test::failureOf;
namespace Forge = PixaTest::Mg2Forge;

namespace {

// Tests the path from code lengths to a Huffman tree and from coded bytes to coefficients. The
// forge supplies tables and encoded symbols, the helpers frame them as a code block, and the
// decoder's output is compared with the values that went in. Decoding can cover a whole block or
// an inclusive region of it, and can continue from the state an earlier call returned. Damaged
// tables and data are checked by their exact failure texts, which share the prefix defined here.
const std::string kInvalid = "[4][2205]Invalid data format. ";
const std::string kBadCode = kInvalid + "[4][2013]Error decompressing MrSID file. Possible file corruption.";
const std::string kEnded = kInvalid + "[4][2012]Unexpected end of compressed data.  Possible file corruption.";
const std::string kNoMarker =
    kInvalid + "[4][2011]Unexpected marker byte encountered during decompression.  Possible file corruption.";

// The code block's bytes as the data decoder hands them out: marker, coded bytes and
// the next structure's first two bytes.
Forge::Bytes codeBlockData(const Forge::Bytes& coded)
{
    // Appended byte by byte: GCC 12 at -O3 takes an insert into the two-byte start for
    // an overflowing copy.
    Forge::Bytes data;
    // Two marker bytes in front and two behind make up the extra four.
    data.reserve(coded.size() + 4);
    data.push_back(0xFF);
    data.push_back(0xA3);
    for (uint8_t byte : coded)
        data.push_back(byte);
    data.push_back(0xFF);
    data.push_back(0xAC);
    return data;
}

// The symbol count goes along with the table because the decoder checks the code counts against
// it; one case below passes fewer symbols than the counts claim.
Mg2HuffmanDecoder decoderOf(const Forge::HuffmanTable& table)
{
    return Mg2HuffmanDecoder(table.counts.data(), table.symbols.data(), uint32_t(table.symbols.size()));
}

Rectangle rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return Rectangle(Point(x0, y0), Point(x1, y1));
}

// The state argument works both ways: the state it holds is where decoding starts, and the
// returned state replaces it. An empty pointer starts at the beginning of the block, and passing
// no pointer discards the new state. The output has one value per region sample, row by row.
std::vector<int32_t> decode(const Mg2HuffmanDecoder& huffman, const Forge::Bytes& data, const Rectangle& block,
                            const Rectangle& region, std::unique_ptr<Mg2CodeBlockState>* state = nullptr)
{
    std::vector<int32_t> out(size_t(region.getArea()), 0);
    auto next = decodeCodeBlock(huffman, data.data(), uint32_t(data.size()), out.data(), block, region,
                                state ? state->get() : nullptr);
    // The old state is replaced only after the call, since the decoder reads from it while it
    // runs.
    if (state)
        *state = std::move(next);
    return out;
}

// Follows a code given as text through the tree; the leaf's symbol, or -1.
int symbolOf(const Mg2HuffmanDecoder& huffman, const std::string& code)
{
    uint32_t node = 0;
    for (size_t n = 0; n < code.size(); ++n) {
        const uint16_t entry = code[n] == '1' ? huffman.oneBranch(node) : huffman.zeroBranch(node);
        // Entries below 256 are inner nodes, 256 to 511 are leaves holding symbol + 256, and
        // larger ones lead nowhere. A leaf counts only on the last bit, so a code with bits left
        // over gives -1.
        if (entry >= 256)
            return n + 1 == code.size() && entry < 512 ? entry - 256 : -1;
        node = entry;
    }
    // The text ended on an inner node, so it is just a prefix of longer codes.
    return -1;
}

TEST(Mg2HuffmanDecoder, TreeOfTheJpegLuminanceDcTable)
{
    Forge::HuffmanTable table;
    // counts[0] belongs to length 1, so this is one code of two bits, five of three bits and one
    // each of four to nine bits: 12 codes for 12 symbols.
    table.counts = {0, 1, 5, 1, 1, 1, 1, 1, 1};
    for (uint8_t s = 0; s < 12; ++s)
        table.symbols.push_back(s);
    const Mg2HuffmanDecoder huffman = decoderOf(table);
    const char* codes[] = {"00",     "010",     "011",      "100",       "101",        "110",
                           "1110",   "11110",   "111110",   "1111110",   "11111110",   "111111110"};
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(symbolOf(huffman, codes[s]), s) << codes[s];
    // Nine ones is the single pattern left unassigned, so its last branch has to be empty.
    EXPECT_EQ(symbolOf(huffman, "111111111"), -1);
}

TEST(Mg2HuffmanDecoder, OneCodeOfLengthOne)
{
    Forge::HuffmanTable table;
    table.counts[0] = 1;
    table.symbols = {180};
    const Mg2HuffmanDecoder huffman = decoderOf(table);
    EXPECT_EQ(huffman.zeroBranch(0), 180 + 256);
    EXPECT_EQ(huffman.oneBranch(0), Mg2HuffmanDecoder::kEmptyBranch);
    // Every 0 bit is symbol 180, a stored 0; a 1 bit is an invalid code.
    std::unique_ptr<Mg2CodeBlockState> state;
    EXPECT_EQ(decode(huffman, codeBlockData({0x00}), rect(0, 0, 7, 0), rect(0, 0, 7, 0), &state),
              std::vector<int32_t>(8, 0));
    EXPECT_EQ(state->position, 8u);
    // 0x10 is 00010000: three valid codes, then a 1 bit that runs into the empty branch.
    EXPECT_EQ(failureOf([&] { decode(huffman, codeBlockData({0x10}), rect(0, 0, 7, 0), rect(0, 0, 7, 0)); }),
              kBadCode);
}

// Tables whose codes cannot all be told apart, or that need more than the tree holds.
TEST(Mg2HuffmanDecoder, OverfullTablesAreInvalidData)
{
    // Length 1 has room for two codes and length 2 for four. In the third case 0 and 10 are taken,
    // which leaves 110 and 111 for three codes. The last case does not run out of codes: its 127
    // codes of 15 bits and 127 of 16 bits need 263 inner nodes.
    const struct {
        const char* what;
        std::array<uint8_t, 16> counts;
        uint32_t symbols;
    } cases[] = {
        {"three codes of one bit", {3}, 3},
        {"five codes of two bits", {0, 5}, 5},
        {"a full length and one more", {1, 1, 3}, 5},
        {"more symbols than given", {0, 3}, 2},
        {"over 255 inner nodes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 127}, 254},
    };
    // Long enough for each case, so the "more symbols than given" failure comes from the count
    // passed in and not from the array's real size.
    const std::vector<uint8_t> symbols(256, 7);
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { Mg2HuffmanDecoder(c.counts.data(), symbols.data(), c.symbols); }), kBadCode)
            << c.what;
}

// Symbols spelled out bit by bit through a table of eight-bit codes for symbols 0 to 255.
class Mg2SymbolBits : public testing::Test {
protected:
    Mg2SymbolBits()
    {
        // Every symbol the test spells, eight bits each.
        table = Forge::flatTable({2, 101, 102, 103, 104, 105, 106, 107, 179, 180, 181, 255});
    }
    // Decodes a single row of the given width. Decoding stops once the row is full, so symbols
    // beyond it are never read.
    std::vector<int32_t> decodeSymbols(const std::vector<Forge::CodedSymbol>& symbols, int32_t width)
    {
        const Mg2HuffmanDecoder huffman = decoderOf(table);
        return decode(huffman, codeBlockData(Forge::encode(symbols, table)), rect(0, 0, width - 1, 0),
                      rect(0, 0, width - 1, 0));
    }
    Forge::HuffmanTable table;
};

TEST_F(Mg2SymbolBits, EscapesRunsAndSmallValues)
{
    // Symbols 107 to 255 stand for the value symbol - 180, so 107 is -73 and 255 is 75. 101 and
    // 102 take an eight-bit magnitude, positive and negative. 103 takes a signed 16-bit value and
    // 104 negates one, which is how 0x8000 becomes 32768. 2, 105 and 106 produce runs of zeros,
    // the last two with the length in the extra bits. The sixteen samples are complete before the
    // final 181, so no 1 appears.
    EXPECT_EQ(decodeSymbols({{103, 16, 0x8000}, {104, 16, 0x8000}, {180, 0, 0}, {101, 8, 200}, {102, 8, 255},
                             {103, 16, 0x7FFF}, {2, 0, 0}, {107, 0, 0}, {255, 0, 0}, {105, 8, 3}, {179, 0, 0},
                             {106, 16, 2}, {181, 0, 0}},
                            16),
              (std::vector<int32_t>{-32768, 32768, 0, 200, -255, 32767, 0, 0, -73, 75, 0, 0, 0, -1, 0, 0}));
}

TEST(Mg2CodeBlock, StuffedBytesAndTheFirstByte)
{
    // Codes 0, 10, 110 and so on: symbol 181 has the eight-bit code of all ones, so every
    // coded 0xFF is followed by a 0x00 that is not data.
    Forge::HuffmanTable table;
    table.counts = {1, 1, 1, 1, 1, 1, 1, 2};
    table.symbols = {1, 2, 3, 4, 5, 6, 7, 8, 181};
    const Mg2HuffmanDecoder huffman = decoderOf(table);
    const Forge::Bytes coded = Forge::encode({{181, 0, 0}, {181, 0, 0}, {181, 0, 0}}, table);
    EXPECT_EQ(coded, (Forge::Bytes{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(decode(huffman, codeBlockData(coded), rect(0, 0, 2, 0), rect(0, 0, 2, 0)),
              (std::vector<int32_t>{1, 1, 1}));

    // 0xFF first without 0x00: no state and nothing decoded.
    std::vector<int32_t> out(3, 9);
    const Forge::Bytes bad{0xFF, 0xA3, 0xFF, 0x12, 0x00};
    EXPECT_EQ(decodeCodeBlock(huffman, bad.data(), uint32_t(bad.size()), out.data(), rect(0, 0, 2, 0),
                              rect(0, 0, 2, 0), nullptr),
              nullptr);
    EXPECT_EQ(out, (std::vector<int32_t>{9, 9, 9}));

    // The second byte is 0xA4 instead of 0xA3. Unlike the bad first data byte, this throws.
    const Forge::Bytes noMarker{0xFF, 0xA4, 0x00, 0x00};
    EXPECT_EQ(failureOf([&] { decode(huffman, noMarker, rect(0, 0, 2, 0), rect(0, 0, 2, 0)); }), kNoMarker);
}

// Random blocks: long runs, escapes of both widths, the extremes, through a length-limited
// optimal table and through a flat one.
std::vector<int32_t> randomBlock(std::mt19937& random, size_t count)
{
    std::vector<int32_t> values(count, 0);
    for (size_t n = 0; n < count;) {
        switch (random() % 6) {
        case 0:
            // The run may be empty or may pass the end of the block; the loop condition then ends
            // the filling, and the skipped values stay 0.
            n += random() % 400;  // a run, often past 100 and past 255
            break;
        case 1:
            // From -75 to 75, just past the -73 that a single symbol can hold, so both sides of
            // that limit occur.
            values[n++] = int32_t(random() % 151) - 75;
            break;
        case 2:
            values[n++] = int32_t(random() % 511) - 255;
            break;
        case 3:
            values[n++] = int32_t(random() % 65535) - 32767;
            break;
        case 4:
            // 32768 does not fit a signed 16-bit value, so it needs the negating escape.
            values[n++] = random() % 2 ? 32768 : -32768;
            break;
        default:
            ++n;
        }
    }
    return values;
}

// The expected result for a region: coordinates are relative to the block, and both corners are
// included.
std::vector<int32_t> cut(const std::vector<int32_t>& block, int32_t width, const Rectangle& region)
{
    std::vector<int32_t> out;
    for (int32_t y = region.y0; y <= region.y1; ++y)
        for (int32_t x = region.x0; x <= region.x1; ++x)
            out.push_back(block[size_t(y) * width + x]);
    return out;
}

TEST(Mg2CodeBlock, RandomBlocksDecodeWholeInEveryRegionAndResumed)
{
    std::mt19937 random(53);
    for (int round = 0; round < 12; ++round) {
        const int32_t width = 1 + int32_t(random() % 40), height = 1 + int32_t(random() % 30);
        const std::vector<int32_t> block = randomBlock(random, size_t(width) * height);
        const auto symbols = Forge::symbolize(block);
        // Odd rounds use the optimal table, even rounds a flat one that holds only the symbols
        // occurring in this block.
        const Forge::HuffmanTable table = round % 2 ? Forge::optimalTable(Forge::frequenciesOf(symbols))
                                                    : Forge::flatTable([&] {
                                                          std::vector<uint8_t> used;
                                                          const auto f = Forge::frequenciesOf(symbols);
                                                          for (int s = 0; s < 256; ++s)
                                                              if (f[s])
                                                                  used.push_back(uint8_t(s));
                                                          return used;
                                                      }());
        const Mg2HuffmanDecoder huffman = decoderOf(table);
        const Forge::Bytes data = codeBlockData(Forge::encode(symbols, table));
        // Placed away from the origin, as code blocks of a record are.
        const int32_t cx = 24, cy = 40;
        const Rectangle whole = rect(cx, cy, cx + width - 1, cy + height - 1);
        ASSERT_EQ(decode(huffman, data, whole, whole), block) << "round " << round;

        for (int query = 0; query < 40; ++query) {
            const int32_t xa = int32_t(random() % width), xb = int32_t(random() % width);
            const int32_t ya = int32_t(random() % height), yb = int32_t(random() % height);
            const Rectangle region = rect(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
            // The decoder gets the region in the same coordinates as the block, while cut takes it
            // relative to the block's corner.
            const Rectangle placed = region + Point(cx, cy);
            ASSERT_EQ(decode(huffman, data, whole, placed), cut(block, width, region)) << "round " << round;

            // The rows below, continued from the state of the region above.
            if (region.y1 + 1 >= height)
                continue;
            // Empty at first, so the upper region decodes from the start and leaves its state
            // behind.
            std::unique_ptr<Mg2CodeBlockState> state;
            decode(huffman, data, whole, placed, &state);
            ASSERT_NE(state, nullptr);
            // Same columns, starting on the row right after the region. Codes vary in length, so
            // this row's first bit can be found only by continuing from the state or by decoding
            // everything before it.
            const Rectangle below = rect(region.x0, region.y1 + 1, region.x1, height - 1);
            EXPECT_EQ(decode(huffman, data, whole, below + Point(cx, cy), &state), cut(block, width, below));
        }
    }
}

TEST(Mg2CodeBlock, DataEndingBeforeTheRegionIsTheEndOfDataFailure)
{
    std::mt19937 random(12);
    const std::vector<int32_t> block = randomBlock(random, 400);
    const auto symbols = Forge::symbolize(block);
    const Forge::HuffmanTable table = Forge::optimalTable(Forge::frequenciesOf(symbols));
    const Mg2HuffmanDecoder huffman = decoderOf(table);
    Forge::Bytes data = codeBlockData(Forge::encode(symbols, table));
    // Removes the closing marker together with the second half, while the region still asks for
    // all 20 * 20 values.
    data.resize(data.size() / 2);
    EXPECT_EQ(failureOf([&] { decode(huffman, data, rect(0, 0, 19, 19), rect(0, 0, 19, 19)); }), kEnded);
    // The marker alone.
    EXPECT_EQ(failureOf([&] { decode(huffman, {0xFF, 0xA3}, rect(0, 0, 1, 1), rect(0, 0, 1, 1)); }), kEnded);
}

}  // namespace

namespace {

TEST(Mg2HuffmanDecoder, LengthLimitedTableOfSkewedFrequencies)
{
    // Fibonacci weights would make codes of 29 bits without the limit.
    std::array<uint64_t, 256> frequencies{};
    uint64_t a = 1, b = 1;
    for (int s = 0; s < 30; ++s) {
        frequencies[s] = a;
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    const Forge::HuffmanTable table = Forge::optimalTable(frequencies);
    const auto codes = Forge::codesOf(table);
    const Mg2HuffmanDecoder huffman = decoderOf(table);
    for (int s = 0; s < 30; ++s) {
        ASSERT_GT(codes[s].length, 0);
        // A table has sixteen counts, one per length, so a longer code could not be written down.
        ASSERT_LE(codes[s].length, 16);
        std::string text;
        // The code's first bit is its highest one, so the text is built from the top down, in the
        // order the tree is walked.
        for (int bit = codes[s].length - 1; bit >= 0; --bit)
            text += (codes[s].bits >> bit) & 1 ? '1' : '0';
        EXPECT_EQ(symbolOf(huffman, text), s) << text;
    }
}

}  // namespace
