#pragma once
// Entropy decoding of generation 2 code blocks: a Huffman tree built from a band
// block's table (the code assignment of JPEG's DHT lists) and the run-length symbol
// alphabet that carries quantised coefficients. A region of a code block is decoded on
// its own, and decoding stops after the region's last coefficient with a state from
// which the rows below continue, so that no row is decoded twice.

#include "mrsid/kit/geometry.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Nimbrel {

class Mg2HuffmanDecoder {
public:
    static constexpr uint16_t kEmptyBranch = 666;
    static constexpr uint32_t kMaxNodes = 256;

    // Builds the tree of the 16 counts over the first symbols; a table that needs more
    // symbols than symbolCount, whose codes overfill their lengths or that needs more
    // than 255 inner nodes throws DataFormatException with [4][2013].
    Mg2HuffmanDecoder(const uint8_t* counts, const uint8_t* symbols, uint32_t symbolCount);

    // Entries: the next node (1 to 255), a leaf (symbol + 256) or kEmptyBranch.
    uint16_t zeroBranch(uint32_t node) const { return m_zero[node]; }
    uint16_t oneBranch(uint32_t node) const { return m_one[node]; }

private:
    std::array<uint16_t, kMaxNodes> m_zero;
    std::array<uint16_t, kMaxNodes> m_one;
};

// Where decoding of a code block stopped.
struct Mg2CodeBlockState {
    // The next byte to load, counted from the code block's marker.
    uint32_t offset = 0;
    // The byte whose bits are being consumed, and the next of them (0 the most significant).
    uint8_t currentByte = 0;
    uint32_t nextBit = 0;
    // Raster position within the code block of the next coefficient.
    uint64_t position = 0;
};

// Decodes the coefficients of region (inside codeBlock, both in subband coordinates)
// into out, region width x region height integers zero-filled by the caller. data holds
// size bytes from the code block's marker on. With a state, decoding continues where
// that state stopped. Answers the state after the last coefficient consumed, or null
// when the first coded byte is 0xFF without the 0x00 after it. Throws
// DataFormatException with [4][2011] for a missing marker, [4][2013] for an invalid
// code and [4][2012] when the data ends before the region does.
std::unique_ptr<Mg2CodeBlockState> decodeCodeBlock(const Mg2HuffmanDecoder& huffman, const uint8_t* data,
                                                   uint32_t size, int32_t* out, const Rectangle& codeBlock,
                                                   const Rectangle& region, const Mg2CodeBlockState* state);

}  // namespace Nimbrel
