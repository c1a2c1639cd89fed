/*
 * Converts planes of 32-bit samples between colour spaces in place. A transform code picks the
 * inverse or forward YIQ lifting, which runs over strided triples, while the remaining transforms
 * walk a width by height area pixel by pixel. No call leaves state behind for the next; the one
 * setting is the rounding mode in Mg3RoundingTables, which inverseRct reads through quarter.
 * Outputs land on the planes the inputs came from, so each routine reads all it needs of a pixel
 * before writing that pixel.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_component_transforms.h"

#include "mrsid/kit/cmyk_lab.h"
#include "mrsid/kit/integer_arithmetic.h"

#include <algorithm>

namespace Nimbrel {
namespace {

// floor((k x + 8192) / 16384): a product with a 14-bit fixed-point factor, rounded.
constexpr int64_t scaled(int64_t x, int64_t k)
{
    // The right shift floors negative products too. For example, x = 100 and k = 19637 give
    // 1971892 >> 14 = 120.
    return (k * x + 8192) >> 14;
}

struct YiqTriple {
    int64_t c0, c1, c2;
};

// Undoes forwardYiq step by step in reverse order. Each rounded term is recomputed from values
// already recovered, so it cancels exactly: (62, 77, 1) gives e = -29, d = 91, f = -30, h = 50, g
// = 50 and returns (100, 50, 20). Changing a constant or a rounding here without the same change
// in forwardYiq breaks the round trip.
YiqTriple inverseYiq(int64_t a, int64_t b, int64_t c)
{
    const int64_t e = a + c - scaled(b, 19637);
    const int64_t d = a - e;
    const int64_t f = b - scaled(d, 19309);
    const int64_t h = d - ((8192 - 22640 * f) >> 14);
    const int64_t g = e - ((24279 * f - 11469 * h + 8192) >> 14);
    return {h + g, g, f + g};
}

YiqTriple forwardYiq(int64_t c0, int64_t c1, int64_t c2)
{
    // Lifts the differences against c1. For (100, 50, 20), u = 50, v = -30, y = 50 - 79 = -29, w =
    // 50 + 41 = 91 and out1 = -30 + 107 = 77, so the result is (62, 77, 1). Equal inputs such as
    // (100, 100, 100) give (100, 0, 0).
    const int64_t u = c0 - c1;
    const int64_t v = c2 - c1;
    const int64_t y = c1 + ((24279 * v - 11469 * u + 8192) >> 14);
    const int64_t w = u + ((8192 - 22640 * v) >> 14);
    const int64_t out1 = v + scaled(w, 19309);
    return {w + y, out1, scaled(out1, 19637) - w};
}

template <YiqTriple (*Step)(int64_t, int64_t, int64_t)>
void liftTriples(int32_t* const* planes, int32_t components, int32_t step, int32_t count)
{
    // Leaves before planes[1] and planes[2] are read, as they need not exist with fewer
    // components.
    if (components < 3 || count <= 0)
        return;
    int32_t* p0 = planes[0];
    int32_t* p1 = planes[1];
    int32_t* p2 = planes[2];
    const int64_t stride = step;
    for (int64_t k = 0, at = 0; k < count; ++k, at += stride) {
        const int32_t a = p0[at], b = p1[at], c = p2[at];
        // Both steps map a zero triple to zero, because 8192 >> 14 is 0, so skipping it saves work
        // without changing the result.
        if ((a | b | c) == 0)
            continue;
        const YiqTriple t = Step(a, b, c);
        // Planes are 32-bit: a damaged coefficient's result is kept modulo 2^32.
        p0[at] = int32_t(t.c0);
        p1[at] = int32_t(t.c1);
        p2[at] = int32_t(t.c2);
    }
}

int64_t clampTo(int64_t v, int32_t minimum, int32_t maximum)
{
    return v < minimum ? minimum : (v > maximum ? maximum : v);
}

uint8_t eightBit(int32_t v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

template <typename PixelStep>
void forEachPixel(int32_t width, int32_t height, int32_t stride, PixelStep step)
{
    for (int32_t y = 0; y < height; ++y) {
        // The row start is computed in 64 bits, since y * stride can exceed 32. Samples between
        // width and stride are left alone.
        const int64_t row = int64_t(y) * stride;
        for (int32_t x = 0; x < width; ++x)
            step(row + x);
    }
}

}  // namespace

void Mg3RoundingTables::select(int32_t mode)
{
    if (mode == 1 || mode == 2)
        m_mode = mode;
}

int64_t Mg3RoundingTables::half(int64_t x) const
{
    // The modes part at ties: for x = 3, mode 1 gives 2 and mode 2 gives 1.
    return m_mode == 2 ? x >> 1 : halfTiesToEven(x);
}

int64_t Mg3RoundingTables::quarter(int64_t x) const
{
    // For x = 2, mode 1 gives 0 (the even neighbour) and mode 2 gives 1; for x = 6 both give 2.
    return m_mode == 2 ? (x + 2) >> 2 : quarterTiesToEven(x);
}

bool hasColorTransformRoutine(int32_t code)
{
    using namespace Mg3TransformCode;
    // Keep this list in step with the switch in applyColorTransform, which passes over a code it
    // does not know without any report.
    switch (code) {
    case kIdentity:
    case kYiqToRgb:
    case kYiqkToCmyk:
    case kRgbToYiq:
    case kCmykToYiqk:
    case kCmykToYiqkProcessed:
    case kRgbToYiqOutsideWavelet:
        return true;
    default:
        return false;
    }
}

void applyColorTransform(int32_t code, int32_t* const* planes, int32_t components, int32_t step,
                         int32_t count)
{
    using namespace Mg3TransformCode;
    switch (code) {
    case kYiqToRgb:
    case kYiqkToCmyk:
        inverseYiqLifting(planes, components, step, count);
        break;
    case kRgbToYiq:
    case kRgbToYiqOutsideWavelet:
    case kCmykToYiqk:
    case kCmykToYiqkProcessed:
        forwardYiqLifting(planes, components, step, count);
        break;
    default:
        break;
    }
}

void inverseYiqLifting(int32_t* const* planes, int32_t components, int32_t step, int32_t count)
{
    liftTriples<inverseYiq>(planes, components, step, count);
}

void forwardYiqLifting(int32_t* const* planes, int32_t components, int32_t step, int32_t count)
{
    liftTriples<forwardYiq>(planes, components, step, count);
}

void inverseRct(int32_t* const* planes, int32_t width, int32_t height, int32_t stride,
                const Mg3RoundingTables& tables)
{
    forEachPixel(width, height, stride, [&](int64_t at) {
        const int64_t y = planes[0][at], u = planes[1][at], v = planes[2][at];
        // Green comes first because the other two are differences against it. For y = 10, u = 3, v
        // = 4, quarter(7) = 2, so the planes become 12, 8, 11. The rounding mode has to match the
        // forward transform's or green shifts by one at ties.
        const int64_t g = y - tables.quarter(u + v);
        planes[0][at] = int32_t(v + g);
        planes[1][at] = int32_t(g);
        planes[2][at] = int32_t(u + g);
    });
}

void cmykPostProcess(int32_t* const* planes, int32_t width, int32_t height, int32_t stride,
                     int32_t minimum, int32_t maximum, bool black)
{
    forEachPixel(width, height, stride, [&](int64_t at) {
        const int64_t c = planes[0][at], m = planes[1][at], y = planes[2][at], k = planes[3][at];
        if (black) {
            // The common part of the three inks, less the incoming k, becomes the new black and is
            // taken out of each ink. With the range 0..255, (200, 150, 120, 20) gives kept = 100
            // and the result (100, 50, 20, 100).
            const int64_t kept = clampTo(std::min({c, m, y}) - k, minimum, maximum);
            planes[3][at] = int32_t(kept);
            planes[0][at] = int32_t(clampTo(c - kept, minimum, maximum));
            planes[1][at] = int32_t(clampTo(m - kept, minimum, maximum));
            planes[2][at] = int32_t(clampTo(y - kept, minimum, maximum));
        } else {
            planes[0][at] = int32_t(clampTo(c, minimum, maximum));
            planes[1][at] = int32_t(clampTo(m, minimum, maximum));
            planes[2][at] = int32_t(clampTo(y, minimum, maximum));
            planes[3][at] = int32_t(clampTo(k, minimum, maximum));
        }
    });
}

void cmykToRgbViaLab(int32_t* const* planes, int32_t width, int32_t height, int32_t stride)
{
    forEachPixel(width, height, stride, [&](int64_t at) {
        uint8_t L, a, b;
        cmykToLab(eightBit(planes[0][at]), eightBit(planes[1][at]), eightBit(planes[2][at]),
                  eightBit(planes[3][at]), L, a, b);
        // The inks are already folded into L, a and b, so planes 0 to 2 can be overwritten; plane
        // 3 keeps its old value.
        labToRgb(L, a, b, planes[0][at], planes[1][at], planes[2][at]);
    });
}

void labToRgb(int32_t* const* planes, int32_t width, int32_t height, int32_t stride)
{
    forEachPixel(width, height, stride, [&](int64_t at) {
        labToRgb(eightBit(planes[0][at]), eightBit(planes[1][at]), eightBit(planes[2][at]),
                 planes[0][at], planes[1][at], planes[2][at]);
    });
}

void matrixTransform(int32_t* const* planes, int32_t width, int32_t height, int32_t inputCount,
                     int32_t outputCount, const float* const* matrix, float* accumulator)
{
    // A negative size counts as zero pixels. The planes array must reach the larger of inputCount
    // and outputCount.
    const int64_t pixels = int64_t(std::max(width, 0)) * std::max(height, 0);
    for (int64_t p = 0; p < pixels; ++p) {
        for (int32_t i = 0; i < outputCount; ++i) {
            float sum = 0.0f;
            for (int32_t j = 0; j < inputCount; ++j)
                sum += float(planes[j][p]) * matrix[i][j];
            accumulator[i] = sum;
        }
        // Written only after all sums are done, because output planes are also input planes.
        // Adding 0.5 before truncating turns 2.6 into 3 and -2.6 into -2.
        for (int32_t i = 0; i < outputCount; ++i)
            planes[i][p] = truncateToInt(double(accumulator[i]) + 0.5);
    }
}

}  // namespace Nimbrel
