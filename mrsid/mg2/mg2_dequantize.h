#pragma once
// From quantiser indexes to wavelet coefficients: each index is rebuilt inside its
// interval with a fixed offset toward zero ((|q| + 0.06) x step), and the first band of a
// dithered image has the encoder's pseudo-random pattern taken out again.

#include "mrsid/mg2/mg2_array2d.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Nimbrel {

struct Mg2QuantizerParams {
    uint8_t dither = 0;
    float step = 0.0f;
    // The subband's dither offsets, their low bytes.
    uint8_t ditherX = 0;
    uint8_t ditherY = 0;
};

// The 128 x 128 dither pattern, row-major: pseudo-random multiples of 0.000001 spread
// evenly over -0.25 to 0.25.
constexpr int32_t kMg2DitherSize = 128;
const float* Mg2DitherTable();

// Rebuilds the indexes of one band block: the small ones, nearly all of them, from a
// table made once; a step of 0 rebuilds every index as 0.
class Mg2Dequantizer {
public:
    explicit Mg2Dequantizer(float step);
    float operator()(int32_t q) const
    {
        return q >= -kTableReach && q <= kTableReach ? m_table[size_t(q + kTableReach)] : rebuildFar(q);
    }

private:
    static constexpr int32_t kTableReach = 45;
    float rebuildFar(int32_t q) const;

    float m_step;
    float m_half;
    std::array<float, 2 * kTableReach + 1> m_table;
};

// Turns the integers of the one-plane region, whose top-left sample is (x, y) in
// subband coordinates, into floats in the same storage; then, when asked to, subtracts
// the dither pattern.
Array2D<float> dequantize(const Mg2QuantizerParams& params, Array2D<int32_t>&& region, int32_t x, int32_t y);

// The same for width x height indexes, row-major, whose floats go to rows of out
// outStride samples apart.
void dequantizeInto(const Mg2QuantizerParams& params, const int32_t* indexes, int32_t width, int32_t height,
                    float* out, size_t outStride, int32_t x, int32_t y);

// Adds sign x step x the dither pattern, placed by the offsets and (x, y), to the
// one-plane array; another plane count throws [4][2019].
void dth(int32_t ditherX, int32_t ditherY, Array2D<float>& array, int32_t sign, float step, int32_t x, int32_t y);

}  // namespace Nimbrel
