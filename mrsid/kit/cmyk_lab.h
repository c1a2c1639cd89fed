#pragma once
// CMYK to CIELAB through input curves and a 7x7x7x7 grid, and CIELAB to RGB. The CMYK
// to RGB transformers and the generation 3 colour post-processing both go through these.

#include <cstdint>

namespace Nimbrel {

// Four 8-bit inks to 8-bit L, a and b codes.
void cmykToLab(uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t& L, uint8_t& a, uint8_t& b);

// The index of the increasing table's entry nearest to the value, the lower one on a tie.
// The table runs from index 0 to the highest index.
int32_t nearestCodeIndex(const uint16_t* table, int32_t highestIndex, int32_t value);

// 8-bit L, a, b codes to R, G, B of 0..255.
void labToRgb(uint8_t L, uint8_t a, uint8_t b, int32_t& R, int32_t& G, int32_t& B);

namespace CmykLab {
constexpr int32_t kNodesPerAxis = 7;
constexpr int32_t kNodeCount = kNodesPerAxis * kNodesPerAxis * kNodesPerAxis * kNodesPerAxis;
// Grid coordinates per interval: 65536 / 5 in integers.
constexpr int32_t kInterval = 13107;

// 256 rows of four columns (C, M, Y, K): the grid coordinate of each 8-bit ink value.
const uint16_t* inputCurves();
// kNodeCount nodes of (L, a, b), index ((c * 7 + m) * 7 + y) * 7 + k.
const uint16_t* grid();
// The 16-bit value of each 8-bit code: 257 times the code.
const uint16_t* outputCurve();
}  // namespace CmykLab

}  // namespace Nimbrel
