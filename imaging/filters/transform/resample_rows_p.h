#pragma once
// The inner loops of the two resampling passes. Every output sample is
//     trunc(0.5 + sum over the taps, in order, of sample x weight), clamped to 0..255,
// accumulated in double precision. The product of an 8-bit sample and a float weight is
// exact in double, so a fused multiply-add rounds exactly as the separate multiply and
// add do: the AVX2 twins give the same bytes as the plain forms, which are their oracle.
// A resampler picks them when it is made (pickResample*Kernel).

#include "imaging/filters/transform/resampler.h"

#include <cstdint>
#include <vector>

namespace Pixa {

// One output sample from its accumulator.
inline uint8_t sampleOf(double accumulator)
{
    if (!(accumulator > 0))
        return 0;
    return accumulator >= 255 ? 255 : uint8_t(accumulator);
}

namespace plain {
// Horizontal pass, one byte per pixel: out[i] from the bytes of in named by lists[i].
void resampleGrayRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out);
// Horizontal pass, 32-bit pixels whose four bytes are resampled independently; runs
// unused.
void resampleRgbRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out,
                    const uint8_t* runs);
// Vertical pass: bytes begin..end-1 of out, each from the same byte of the rows, one
// row per tap.
void resampleColumns(const uint8_t* const* rows, const Contribution* taps, int count, int begin,
                     int end, uint8_t* out);
}  // namespace plain

namespace avx2 {
void resampleRgbRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out,
                    const uint8_t* runs);
void resampleColumns(const uint8_t* const* rows, const Contribution* taps, int count, int begin,
                     int end, uint8_t* out);
}  // namespace avx2

// Picked when a resampler is made: the AVX2 twins where the processor runs AVX2 and
// FMA and vector kernels are allowed, the plain forms otherwise.
ResampleRowKernel pickResampleRowKernel();

// For each four lists from the first (width / 4 of them): 1 when, over the taps all four
// have, they carry the same weights bit for bit and each list's taps are consecutive
// pixels, as a reduction by a whole factor makes them away from the edges; else 0. The
// vector horizontal pass then reads one list's weights and each list's first pixel.
std::vector<uint8_t> sharedTapRuns(const ContributionList* lists, int width);
ResampleColumnsKernel pickResampleColumnsKernel();

// RGB pixels whose alpha byte takes part: transparent pixels (alpha 0) lend no colour of
// their own, they pull the alpha down and borrow the colour of the nearest opaque tap,
// and the alpha comes out 0 or 255. Pixels without a transparent tap follow the plain
// rule.
void resampleRgbAlphaRow(const uint8_t* in, const ContributionList* lists, int width, uint8_t* out);
void resampleRgbAlphaColumns(const uint8_t* const* rows, const Contribution* taps, int count,
                             int width, uint8_t* out);

// Whether any of the width RGB pixels of row is transparent.
bool hasTransparentPixel(const uint8_t* row, int width);

}  // namespace Pixa
