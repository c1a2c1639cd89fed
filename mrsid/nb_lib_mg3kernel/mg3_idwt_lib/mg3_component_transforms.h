#pragma once
// Colour and component transforms of the generation 3 decode engine, in place on planes
// of 32-bit samples (one plane per component). The row cache finishes every decoded
// subband window with the in-wavelet colour transform; the strip decoder post-processes
// synthesised rows with the others.
//
// Arithmetic is exact (64-bit intermediates), so damaged planes with huge coefficients
// never overflow; a result that does not fit 32 bits is stored wrapped, as the 32-bit
// planes hold it.

#include <cstdint>

namespace Nimbrel {

// Transform codes as the dispatcher knows them: the stored colour transforms and their
// decoding counterparts 4 (YIQ to RGB) and 7 (YIQK to CMYK).
namespace Mg3TransformCode {
constexpr int32_t kIdentity = 1;
constexpr int32_t kYiqToRgb = 4;
constexpr int32_t kYiqkToCmyk = 7;
constexpr int32_t kRgbToYiq = 10;
constexpr int32_t kCmykToYiqk = 13;
constexpr int32_t kCmykToYiqkProcessed = 16;
constexpr int32_t kRgbToYiqOutsideWavelet = 18;
constexpr int32_t kNoRoutine = 254;
}  // namespace Mg3TransformCode

// The division rules of the reversible colour transform.
class Mg3RoundingTables {
public:
    // Mode 1: x / 2 and x / 4 rounded to nearest, halves to the even neighbour.
    // Mode 2: floor(x / 2) and floor((x + 2) / 4).
    Mg3RoundingTables() = default;
    virtual ~Mg3RoundingTables() = default;

    // 1 or 2; any other value keeps the mode.
    void select(int32_t mode);
    int32_t mode() const { return m_mode; }
    int64_t half(int64_t x) const;
    int64_t quarter(int64_t x) const;

private:
    int32_t m_mode = 1;
};

// x / 2 and x / 4 rounded to nearest with ties to even; arithmetic shifts only.
constexpr int64_t halfTiesToEven(int64_t x)
{
    return (x >> 1) + ((x >> 1) & x & 1);
}
constexpr int64_t quarterTiesToEven(int64_t x)
{
    return (x >> 2) + (((x >> 2) | x) & (x >> 1) & 1);
}

// Whether applyColorTransform has a routine for the code (identity included).
bool hasColorTransformRoutine(int32_t code);

// In-wavelet transforms over (step, count): samples 0, step, 2 step ... of components 0
// to 2. 4 inverse YIQ, 7 inverse YIQ on components 0-2, 10 and 18 forward YIQ, 13 and 16
// forward YIQ on components 0-2, 1 nothing; other codes have no routine and change
// nothing. Components beyond 2 are never touched; fewer than three components leave the
// planes as they are.
void applyColorTransform(int32_t code, int32_t* const* planes, int32_t components, int32_t step,
                         int32_t count);
void inverseYiqLifting(int32_t* const* planes, int32_t components, int32_t step, int32_t count);
void forwardYiqLifting(int32_t* const* planes, int32_t components, int32_t step, int32_t count);

// Post-processing steps over (width, height, row stride).
void inverseRct(int32_t* const* planes, int32_t width, int32_t height, int32_t stride,
                const Mg3RoundingTables& tables);
// Black processing of components 0-3 (C, M, Y, K) clamped to minimum..maximum.
void cmykPostProcess(int32_t* const* planes, int32_t width, int32_t height, int32_t stride,
                     int32_t minimum, int32_t maximum, bool black);
// Components 0-3 as 8-bit inks (clamped to 0..255) to R, G, B in components 0-2.
void cmykToRgbViaLab(int32_t* const* planes, int32_t width, int32_t height, int32_t stride);
// Components 0-2 as 8-bit L, a, b codes (clamped to 0..255) to R, G, B.
void labToRgb(int32_t* const* planes, int32_t width, int32_t height, int32_t stride);
// Per pixel (width x height pixels, rows contiguous): output i = trunc(sum + 0.5) of the
// single-precision sum over inputs j of component j x matrix[i][j]; every input is read
// before an output is written. accumulator holds outputCount floats. A sum beyond 32 bits
// (or NaN) becomes the smallest 32-bit integer, as the processor's conversion answers it.
void matrixTransform(int32_t* const* planes, int32_t width, int32_t height, int32_t inputCount,
                     int32_t outputCount, const float* const* matrix, float* accumulator);

}  // namespace Nimbrel
