/*
 * Builds at compile time the tables that turn a coefficient's state word into a coding context,
 * and picks the table for a subband. Neighbour counts fill the 256-entry tables first; the
 * 1024-entry plane tables are then combined from these, so the two loops must keep their order.
 * Both lookup functions return pointers into the one constant object, which callers must not free.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_contexts.h"

#include <algorithm>
#include <bit>

namespace Nimbrel {

namespace {

// Significance with h horizontal, v vertical and d diagonal significant neighbours, for
// bands whose coarse direction is horizontal.
constexpr uint8_t lowPassContext(int h, int v, int d)
{
    // Horizontal neighbours outrank vertical ones, and diagonals count only where they break a
    // tie: h=1, v=0, d=3 gives 6, but h=1, v=1 gives 7 whatever d is.
    if (h == 2)
        return 8;
    if (h == 1)
        return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
    if (v == 2)
        return 4;
    if (v == 1)
        return 3;
    return d >= 2 ? 2 : uint8_t(d);
}

// Diagonals lead here and h and v count only as a sum, so exchanging them changes nothing: d=1,
// h=1, v=1 gives 5.
constexpr uint8_t diagonalContext(int h, int v, int d)
{
    const int hv = h + v;
    if (d >= 3)
        return 8;
    if (d == 2)
        return hv >= 1 ? 7 : 6;
    if (d == 1)
        return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : uint8_t(hv);
}

constexpr int contribution(uint32_t index, uint32_t significant, uint32_t positive)
{
    // A positive bit without its significant bit counts as nothing.
    if (!(index & significant))
        return 0;
    return (index & positive) ? 1 : -1;
}

constexpr Mg3SubblockContexts makeContexts()
{
    Mg3SubblockContexts tables{};
    for (uint32_t index = 0; index < 256; ++index) {
        const int h = int((index >> 4) & 1) + int((index >> 5) & 1);
        const int v = int((index >> 6) & 1) + int((index >> 7) & 1);
        const int d = std::popcount(index & 0xF);
        tables.zeroA[index] = lowPassContext(h, v, d);
        tables.zeroB[index] = lowPassContext(v, h, d);
        tables.zeroC[index] = diagonalContext(h, v, d);
        tables.refinement[index] = index == 0 ? 14 : 15;

        // By mg3SignIndex: significance of right, left, above, below, then their
        // positive signs.
        const int horizontal = std::clamp(contribution(index, 0x1, 0x10) + contribution(index, 0x2, 0x20), -1, 1);
        const int vertical = std::clamp(contribution(index, 0x4, 0x40) + contribution(index, 0x8, 0x80), -1, 1);
        // Opposite neighbours cancel and equal ones clamp to one step. Mirrored patterns share a
        // context, with the flip kept as the predicted sign: a lone negative left neighbour (index
        // 0x2) gives horizontal -1, so context 12 and prediction 1.
        const bool flip = horizontal < 0 || (horizontal == 0 && vertical < 0);
        const int h2 = flip ? -horizontal : horizontal;
        const int v2 = flip ? -vertical : vertical;
        tables.sign[index] = uint8_t(h2 == 0 ? 9 + (v2 != 0) : 12 + v2);
        tables.signPrediction[index] = flip ? 1 : 0;
    }
    for (uint32_t index = 0; index < 1024; ++index) {
        const uint32_t word = index;
        static_assert(mg3PlaneContextIndex(Mg3Neighbour::kSignificant | Mg3Neighbour::kRefined | 0xFF) == 0x3FF);
        const uint32_t neighbours = word & 0xFF;
        const bool significant = (word & Mg3Neighbour::kSignificant) != 0;
        // Refined matters only together with significant: word 0x200 gives 14, 0x201 gives 15,
        // 0x300 gives 16.
        const uint8_t refinement = (word & Mg3Neighbour::kRefined) ? 16 : tables.refinement[neighbours];
        tables.planeA[index] = significant ? refinement : tables.zeroA[neighbours];
        tables.planeB[index] = significant ? refinement : tables.zeroB[neighbours];
        tables.planeC[index] = significant ? refinement : tables.zeroC[neighbours];
    }
    return tables;
}

}  // namespace

constinit const Mg3SubblockContexts kMg3SubblockContexts = makeContexts();

const uint8_t* mg3PlaneContextTable(uint8_t subband)
{
    // Compares addresses, not contents, so the choice by subband stays in mg3ZeroCodingTable
    // alone.
    const uint8_t* zero = mg3ZeroCodingTable(subband);
    if (zero == kMg3SubblockContexts.zeroB)
        return kMg3SubblockContexts.planeB;
    if (zero == kMg3SubblockContexts.zeroC)
        return kMg3SubblockContexts.planeC;
    return kMg3SubblockContexts.planeA;
}

const uint8_t* mg3ZeroCodingTable(uint8_t subband)
{
    if (subband == 0)
        return kMg3SubblockContexts.zeroA;
    // After subband 0 the classes repeat every four: 2 and 6 take B, 4 and 8 take C, 1, 3 and 5
    // take A.
    switch ((subband - 1) % 4) {
    case 1:
        return kMg3SubblockContexts.zeroB;
    case 3:
        return kMg3SubblockContexts.zeroC;
    default:
        return kMg3SubblockContexts.zeroA;
    }
}

}  // namespace Nimbrel
