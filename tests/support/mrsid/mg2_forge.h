#pragma once
// The G2 forge: a test-side writer of MrSID generation 2 streams, written from the
// format as documented and sharing nothing with the decoder. It lays out the header,
// the subband offset table, the subband blocks with their records, and after each
// record its band blocks, each followed by its code blocks. Code blocks are given as
// the bytes that follow their marker. The layout it reports (where every structure
// went, how long every code block is) is what tests compare the decoder against.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace PixaTest::Mg2Forge {

using Bytes = std::vector<uint8_t>;

struct BandBlock {
    std::array<uint8_t, 16> counts{};
    Bytes symbols;
    float step = 1.0f;
    int32_t codeBlockWidth = 8;
    int32_t codeBlockHeight = 8;
    // Raster order of the record's code blocks; missing ones are written empty.
    std::vector<Bytes> codeBlocks;
};

struct Record {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // One entry per band; an empty entry writes the band offset 0.
    std::vector<std::optional<BandBlock>> bands;
};

struct Subband {
    int8_t ditherX = 0;
    int8_t ditherY = 0;
    std::vector<Record> records;
};

struct Image {
    std::array<uint8_t, 3> version{1, 0, 0};
    uint32_t numBands = 1;
    uint32_t numLevels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // 3 x numLevels + 1 of them, in file order.
    std::vector<Subband> subbands;
    // FF D0 and the end offset after the offset table.
    bool endOfData = true;
    // What follows the last code block.
    std::array<uint8_t, 2> trailer{0, 0};
};

struct CodeBlockPlace {
    uint32_t offset;
    // From the marker to the next structure.
    uint32_t length;
};

struct Layout {
    Bytes bytes;
    std::vector<uint32_t> subbandOffsets;
    // [subband][record]
    std::vector<std::vector<uint32_t>> recordPositions;
    // [subband][record][band]: 0 for a band without data.
    std::vector<std::vector<std::vector<uint32_t>>> bandOffsets;
    // [subband][record][band][code block]
    std::vector<std::vector<std::vector<std::vector<CodeBlockPlace>>>> codeBlocks;
    uint32_t endOffset = 0;
};

// The number of code blocks that tile the record at the band block's code-block size.
uint32_t codeBlockCount(const Record& record, const BandBlock& band);

Layout write(const Image& image);

}  // namespace PixaTest::Mg2Forge
