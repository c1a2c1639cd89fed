/*
 * Turns quantiser indexes into entropy-coded bytes, and supplies the quantiser and wavelet lifting
 * that come before that step. In codedBandBlock a record is cut into blocks, each block becomes
 * symbols, the symbol counts of all blocks are pooled into one table, and only then is each block
 * encoded. A table holds just the number of codes per length and the symbols in order; codesOf
 * derives the bit patterns from that order, so reordering the symbols changes the codes. The
 * functions keep no state between calls.
 */
#include "tests/support/mrsid/mg2_forge_coding.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>
#include <queue>
#include <stdexcept>

namespace PixaTest::Mg2Forge {

namespace {

// The largest count that stays positive in a signed byte; 128 would read as -128.
constexpr int kMostCodesPerLength = 127;

// Lengths must lie in 1 to 16, because they index the counts. The stable sort keeps the caller's
// order among equal lengths, and that order decides which code each symbol receives.
HuffmanTable tableOfLengths(std::vector<std::pair<int, uint8_t>> lengthAndSymbol)
{
    std::stable_sort(lengthAndSymbol.begin(), lengthAndSymbol.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    HuffmanTable table;
    for (const auto& [length, symbol] : lengthAndSymbol) {
        ++table.counts[length - 1];
        table.symbols.push_back(symbol);
    }
    return table;
}

}  // namespace

HuffmanTable flatTable(const std::vector<uint8_t>& symbols)
{
    std::vector<std::pair<int, uint8_t>> lengths;
    // Symbols 0 to 126 of the list get 8 bits, 127 to 253 get 9, and the last two of a full 256
    // get 10.
    for (size_t n = 0; n < symbols.size(); ++n)
        lengths.push_back({8 + int(n / kMostCodesPerLength), symbols[n]});
    return tableOfLengths(lengths);
}

// The merge tree serves only to find how many codes each length has. Those counts are then
// adjusted to the limits, and the lengths are handed out afresh by falling frequency. maxLength
// must not exceed 16, the number of counts in a table.
HuffmanTable optimalTable(const std::array<uint64_t, 256>& frequencies, int maxLength)
{
    // Plain Huffman lengths first.
    struct Node {
        uint64_t weight;
        int index;
    };
    // Leaves and joined nodes share one numbering, and -1 marks a node without a parent. In
    // leafOf, -1 marks a symbol that does not occur.
    std::vector<int> parent;
    std::vector<int> leafOf(256, -1);
    // The queue puts its greatest element on top, so the reversed comparison makes the lightest
    // node come out first.
    auto heavier = [](const Node& a, const Node& b) { return a.weight > b.weight; };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
    for (int s = 0; s < 256; ++s)
        if (frequencies[s]) {
            leafOf[s] = int(parent.size());
            parent.push_back(-1);
            queue.push({frequencies[s], leafOf[s]});
        }
    if (parent.empty())
        return {};
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        const int joined = int(parent.size());
        parent.push_back(-1);
        parent[a.index] = parent[b.index] = joined;
        queue.push({a.weight + b.weight, joined});
    }
    // From here on bits[n] is the number of codes that are n bits long.
    std::vector<int> bits(64, 0);
    for (int s = 0; s < 256; ++s)
        if (leafOf[s] >= 0) {
            int depth = 0;
            for (int n = leafOf[s]; parent[n] >= 0; n = parent[n])
                ++depth;
            // A lone symbol is the root of its own tree at depth 0, yet it still needs a code of
            // one bit.
            ++bits[std::max(depth, 1)];
        }
    // Shorten codes past the limit as JPEG does: a pair of the longest codes gives way to
    // one code a level up and two beneath a shorter prefix.
    for (int i = 63; i > maxLength; --i)
        while (bits[i] > 0) {
            // The exchange keeps both the number of codes and the code space in use: two codes of
            // i bits take the room of one of i - 1, and one of j bits takes the room of two of j +
            // 1.
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    // Move codes past 127 per length one bit longer, which only frees code space.
    for (int i = 1; i < maxLength; ++i)
        if (bits[i] > kMostCodesPerLength) {
            // With 130 codes of 8 bits, 127 stay and 3 join the 9-bit ones. Going upwards lets a
            // surplus travel on through several lengths.
            bits[i + 1] += bits[i] - kMostCodesPerLength;
            bits[i] = kMostCodesPerLength;
        }
    // The longest length has nowhere to pass its surplus.
    if (bits[maxLength] > kMostCodesPerLength)
        throw std::logic_error("too many codes for the length limit");

    std::vector<uint8_t> bySymbol;
    for (int s = 0; s < 256; ++s)
        if (frequencies[s])
            bySymbol.push_back(uint8_t(s));
    // Symbols of equal frequency stay in numeric order.
    std::stable_sort(bySymbol.begin(), bySymbol.end(),
                     [&](uint8_t a, uint8_t b) { return frequencies[a] > frequencies[b]; });
    std::vector<std::pair<int, uint8_t>> lengths;
    size_t next = 0;
    // The adjustments above preserve the total number of codes, so this hands out exactly one
    // length per occurring symbol.
    for (int length = 1; length <= maxLength; ++length)
        for (int k = 0; k < bits[length]; ++k)
            lengths.push_back({length, bySymbol[next++]});
    return tableOfLengths(lengths);
}

std::array<Code, 256> codesOf(const HuffmanTable& table)
{
    std::array<Code, 256> codes{};
    uint32_t code = 0;
    size_t entry = 0;
    for (int length = 1; length <= 16; ++length) {
        // Codes of one length count upwards, and the shift below appends a zero bit for the next
        // length. One code of 1 bit and two of 2 bits come out as 0, 10 and 11.
        for (int k = 0; k < table.counts[length - 1]; ++k)
            codes[table.symbols.at(entry++)] = {code++, length};
        code <<= 1;
    }
    return codes;
}

std::vector<CodedSymbol> symbolize(const std::vector<int32_t>& indexes)
{
    std::vector<CodedSymbol> out;
    auto run = [&](size_t zeros) {
        while (zeros > 0) {
            if (zeros <= 100) {
                out.push_back({uint8_t(zeros), 0, 0});
                return;
            }
            // Runs over 100 carry their length in extra bits. A run of 65600 zeros becomes symbol
            // 106 with 65535, then symbol 65 for the remainder.
            const size_t take = std::min<size_t>(zeros, 65535);
            if (take <= 255)
                out.push_back({105, 8, uint32_t(take)});
            else
                out.push_back({106, 16, uint32_t(take)});
            zeros -= take;
        }
    };
    size_t zeros = 0;
    for (int32_t q : indexes) {
        if (q == 0) {
            ++zeros;
            continue;
        }
        run(zeros);
        zeros = 0;
        // Direct values land on symbols 107 to 255, just above the run symbols 1 to 100 and the
        // escapes 101 to 106. The tests go from narrow to wide, so a value takes the shortest form
        // that fits: 300 goes out in 16 bits under 103, while 32768 does not fit a signed 16-bit
        // value and has symbol 104 to itself.
        if (q >= -73 && q <= 75)
            out.push_back({uint8_t(q + 180), 0, 0});
        else if (q > 0 && q <= 255)
            out.push_back({101, 8, uint32_t(q)});
        else if (q < 0 && q >= -255)
            out.push_back({102, 8, uint32_t(-q)});
        else if (q >= -32768 && q <= 32767)
            out.push_back({103, 16, uint32_t(uint16_t(int16_t(q)))});
        else if (q == 32768)
            out.push_back({104, 16, 0x8000});
        else
            throw std::invalid_argument("index out of the coded range");
    }
    // Zeros at the end of a block are written out as a run too, so the symbols account for each
    // index of the block.
    run(zeros);
    return out;
}

std::array<uint64_t, 256> frequenciesOf(const std::vector<CodedSymbol>& symbols)
{
    std::array<uint64_t, 256> frequencies{};
    for (const CodedSymbol& s : symbols)
        ++frequencies[s.symbol];
    return frequencies;
}

Bytes encode(const std::vector<CodedSymbol>& symbols, const HuffmanTable& table)
{
    const std::array<Code, 256> codes = codesOf(table);
    Bytes out;
    uint32_t pending = 0;
    int pendingBits = 0;
    auto put = [&](uint32_t bits, int length) {
        for (int b = length - 1; b >= 0; --b) {
            pending = pending << 1 | ((bits >> b) & 1);
            if (++pendingBits == 8) {
                out.push_back(uint8_t(pending));
                // Markers in the stream begin with 0xFF, so the stuffed zero keeps coded data from
                // looking like one.
                if (pending == 0xFF)
                    out.push_back(0x00);
                pending = 0;
                pendingBits = 0;
            }
        }
    };
    for (const CodedSymbol& s : symbols) {
        // Length 0 means that the table was built without this symbol.
        if (codes[s.symbol].length == 0)
            throw std::invalid_argument("symbol without a code");
        put(codes[s.symbol].bits, codes[s.symbol].length);
        put(s.extra, s.extraLength);
    }
    // Zero bits fill the last byte, so each block ends on a byte boundary and the next marker can
    // follow directly.
    if (pendingBits > 0)
        put(0, 8 - pendingBits);
    return out;
}

BandBlock codedBandBlock(const Record& record, int32_t codeBlockWidth, int32_t codeBlockHeight,
                         const std::vector<int32_t>& indexes, float step)
{
    const int32_t width = record.x1 - record.x0 + 1, height = record.y1 - record.y0 + 1;
    if (indexes.size() != size_t(width) * size_t(height))
        throw std::invalid_argument("one index per coefficient of the record");
    std::vector<std::vector<CodedSymbol>> blocks;
    std::array<uint64_t, 256> frequencies{};
    // Blocks at the right and bottom edges are cut short, not padded, which yields the same number
    // of blocks as codeBlockCount.
    for (int32_t y = 0; y < height; y += codeBlockHeight)
        for (int32_t x = 0; x < width; x += codeBlockWidth) {
            std::vector<int32_t> block;
            for (int32_t r = y; r < std::min(height, y + codeBlockHeight); ++r)
                for (int32_t c = x; c < std::min(width, x + codeBlockWidth); ++c)
                    block.push_back(indexes[size_t(r) * width + c]);
            blocks.push_back(symbolize(block));
            for (const CodedSymbol& symbol : blocks.back())
                ++frequencies[symbol.symbol];
        }
    BandBlock band;
    // The table needs the frequencies of all blocks, so encoding waits until the whole record has
    // been turned into symbols.
    const HuffmanTable table = optimalTable(frequencies);
    band.counts = table.counts;
    band.symbols = table.symbols;
    band.step = step;
    band.codeBlockWidth = codeBlockWidth;
    band.codeBlockHeight = codeBlockHeight;
    for (const auto& symbols : blocks)
        band.codeBlocks.push_back(encode(symbols, table));
    return band;
}

int32_t quantize(double value, double step)
{
    // Truncation towards zero makes the zero interval twice as wide as the others: with step 2,
    // 1.9 gives 0, 3.9 gives 1 and -3.9 gives -1.
    return int32_t(std::trunc(value / step));
}

double rebuild(int32_t index, double step)
{
    // Without this case the formula would turn a zero index into 0.06 x step. Index -3 at step 2
    // rebuilds to -6.12.
    if (index == 0)
        return 0.0;
    return (std::abs(double(index)) + 0.06) * step * (index < 0 ? -1.0 : 1.0);
}

namespace {

// Lifting steps in the given order, each adding factor x (left + right neighbour) to the
// samples of its parity, mirrored about both ends.
void liftingSteps(std::vector<double>& x, std::initializer_list<std::pair<int64_t, double>> steps)
{
    // A single sample has no neighbours, and its mirror period of 0 would be a division by zero.
    const int64_t n = int64_t(x.size());
    if (n < 2)
        return;
    // With 5 samples the period is 8, so index -1 reads sample 1 and index 5 reads sample 3.
    auto at = [&](int64_t i) {
        const int64_t period = 2 * (n - 1);
        i %= period;
        if (i < 0)
            i += period;
        return x[size_t(i > n - 1 ? period - i : i)];
    };
    // A step changes samples of one parity and reads only the other, mirrored ones included, so it
    // can work in place and be undone by the same step with the opposite sign.
    for (const auto& [parity, factor] : steps)
        for (int64_t i = parity; i < n; i += 2)
            x[size_t(i)] += factor * (at(i - 1) + at(i + 1));
}

constexpr double kAlpha = 1.5861344, kBeta = 0.052980117, kGamma = 0.8829111, kDelta = 0.44350684;

}  // namespace

void forwardLifting(std::vector<double>& x)
{
    // The synthesis steps undone in reverse order: alpha on the odd samples, beta on the
    // even ones, then gamma and delta.
    liftingSteps(x, {{1, -kAlpha}, {0, -kBeta}, {1, kGamma}, {0, kDelta}});
}

void inverseLifting(std::vector<double>& x)
{
    // The steps of forwardLifting in reverse order with their signs flipped, which restores the
    // signal up to rounding.
    liftingSteps(x, {{0, -kDelta}, {1, -kGamma}, {0, kBeta}, {1, kAlpha}});
}

}  // namespace PixaTest::Mg2Forge
