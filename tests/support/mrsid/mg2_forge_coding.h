#pragma once
// The G2 forge's coding: Huffman tables in the stream's layout (16 counts, then the
// symbols), the run and escape symbols that carry quantised coefficients, the bits most
// significant first with a 0x00 after every 0xFF, the quantiser, and the forward 9/7
// lifting whose inverse the decoder runs. All closed forms of the forge's own.

#include "tests/support/mrsid/mg2_forge.h"

#include <array>
#include <cstdint>
#include <vector>

namespace PixaTest::Mg2Forge {

struct HuffmanTable {
    std::array<uint8_t, 16> counts{};
    Bytes symbols;
};

struct Code {
    uint32_t bits = 0;
    int length = 0;  // 0: the symbol has no code
};

// One symbol of the coded alphabet and the extra bits after it.
struct CodedSymbol {
    uint8_t symbol;
    int extraLength;
    uint32_t extra;
};

// Codes of 8 bits for the symbols; a count byte holds at most 127 codes (the stream sums
// the counts as signed bytes), so symbols past the 127th take 9 and then 10 bits.
HuffmanTable flatTable(const std::vector<uint8_t>& symbols);
// Huffman code lengths for the frequencies, limited to maxLength bits and 127 codes of
// one length, the most frequent symbols first.
HuffmanTable optimalTable(const std::array<uint64_t, 256>& frequencies, int maxLength = 16);
// The canonical codes of the table, by symbol.
std::array<Code, 256> codesOf(const HuffmanTable& table);

// A raster block of quantiser indexes as symbols: runs of zeros (to the end of the
// block), small values directly, larger ones and long runs with extra bits.
std::vector<CodedSymbol> symbolize(const std::vector<int32_t>& indexes);
std::array<uint64_t, 256> frequenciesOf(const std::vector<CodedSymbol>& symbols);
// The coded bytes that follow a code block's marker.
Bytes encode(const std::vector<CodedSymbol>& symbols, const HuffmanTable& table);

// A band block of the record whose code blocks carry the indexes (the record's
// coefficients in raster order), all coded with one length-limited optimal table.
BandBlock codedBandBlock(const Record& record, int32_t codeBlockWidth, int32_t codeBlockHeight,
                         const std::vector<int32_t>& indexes, float step);

// The quantiser whose indexes rebuild to (|q| + 0.06) x step with the sign of q.
int32_t quantize(double value, double step);
double rebuild(int32_t index, double step);

// Forward 9/7 lifting of a signal in place, without the scaling step: low-pass samples at
// the even positions, high-pass at the odd ones, mirrored about both ends.
void forwardLifting(std::vector<double>& signal);
void inverseLifting(std::vector<double>& signal);

}  // namespace PixaTest::Mg2Forge
