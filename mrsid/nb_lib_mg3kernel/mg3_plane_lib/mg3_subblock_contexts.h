#pragma once
// The context tables of subblock plane coding, indexed by a coefficient's state word:
// significance contexts from the neighbours, refinement contexts, and the sign contexts
// with their predicted sign.

#include <cstdint>

namespace Nimbrel {

// State word bits of one coefficient. Refined and significant lie just above the eight
// neighbours, so that the ten bits a plane decision's context depends on are the word's
// lowest.
namespace Mg3Neighbour {
constexpr uint32_t kBelowRight = 0x1;
constexpr uint32_t kBelowLeft = 0x2;
constexpr uint32_t kAboveRight = 0x4;
constexpr uint32_t kAboveLeft = 0x8;
constexpr uint32_t kRight = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kAbove = 0x40;
constexpr uint32_t kBelow = 0x80;
constexpr uint32_t kRefined = 0x100;
constexpr uint32_t kSignificant = 0x200;
constexpr uint32_t kRightPositive = 0x400;
constexpr uint32_t kLeftPositive = 0x800;
constexpr uint32_t kAbovePositive = 0x1000;
constexpr uint32_t kBelowPositive = 0x2000;
// Significant when the last plane pass began: refined from the pass after it on.
constexpr uint32_t kWasSignificant = 0x4000;
}  // namespace Mg3Neighbour

struct Mg3SubblockContexts {
    // Significance contexts 0..8 by the low byte: A for low-pass and vertically
    // high-pass bands, B (horizontal and vertical neighbours exchanged) for horizontally
    // high-pass bands, C for diagonal bands.
    uint8_t zeroA[256];
    uint8_t zeroB[256];
    uint8_t zeroC[256];
    // 14 without significant neighbours, else 15 (16, refined, is not in the table).
    uint8_t refinement[256];
    // By mg3SignIndex: the sign context (9..13) and the predicted sign bit.
    uint8_t sign[256];
    uint8_t signPrediction[256];
    // The context of a coefficient's decision in a plane pass, significance or
    // refinement, by its state word's bits 0..7, refined and significant (see
    // mg3PlaneContextIndex), for tables A, B and C.
    uint8_t planeA[1024];
    uint8_t planeB[1024];
    uint8_t planeC[1024];
};

extern const Mg3SubblockContexts kMg3SubblockContexts;

// The significance table for a subband index.
const uint8_t* mg3ZeroCodingTable(uint8_t subband);
// The plane-pass table for a subband index.
const uint8_t* mg3PlaneContextTable(uint8_t subband);

constexpr uint32_t mg3PlaneContextIndex(uint32_t word)
{
    return word & 0x3FF;
}

// The significance of the right, left, above and below neighbours in bits 0..3, their
// positive signs in bits 4..7.
constexpr uint32_t mg3SignIndex(uint32_t word)
{
    return ((word >> 4) & 0xF) | ((word >> 6) & 0xF0);
}

}  // namespace Nimbrel
