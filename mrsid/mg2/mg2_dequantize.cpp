/*
 * Rebuilds wavelet coefficients from quantiser indexes and takes the encoder's dither pattern out
 * of them. Both entry points rebuild through one Mg2Dequantizer made for the step and share the
 * row helper for the pattern. dequantize converts a whole array and calls dth plane by plane,
 * while dequantizeInto finishes each row of a strided buffer before the next. Dither comes out
 * after the rebuild, and only if the flag is 1 and the step is not 0.
 */
#include "mrsid/mg2/mg2_dequantize.h"

#include <array>
#include <cmath>

namespace Nimbrel {

namespace {

constexpr uint32_t kDthError = makeStatus(1, 18);  // [4][2019]

// The offset toward zero inside the interval, as the encoder's single-precision value.
constexpr double kOffset = double(0.44f);

// The two signs mirror each other. With step 2 and half 1, q = 3 gives 2.56 x 2 + 1 = 6.12, which
// is 3.06 steps, and q = -3 gives -6.12.
float reconstruct(int32_t q, double step, double half)
{
    if (q < 0)
        return float((q + kOffset) * step - half);
    if (q > 0)
        return float((q - kOffset) * step + half);
    return 0.0f;
}

// Adds amplitude x the pattern to one row of samples, the pattern's row and first column
// given; the column wraps with the samples.
void ditherRow(float* samples, int32_t width, const float* tableRow, int32_t startColumn, double amplitude)
{
    // Must already lie in 0 to 127, because the mask is applied only after the first read.
    int32_t tableColumn = startColumn;
    for (int32_t c = 0; c < width; ++c) {
        samples[c] = float(samples[c] + amplitude * tableRow[tableColumn]);
        tableColumn = (tableColumn + 1) & 127;
    }
}

// Offsets and positions are never negative here; the mask keeps a wrap in range.
int32_t ditherStart(int32_t offset, int32_t position)
{
    // The mask is a remainder by 128: offset 100 and position 50 give 150, which becomes 22.
    return int32_t(uint32_t(offset + position) & 127);
}

}  // namespace

Mg2Dequantizer::Mg2Dequantizer(float step) : m_step(step), m_half(step * 0.5f)
{
    // The table has 91 entries: -45 is in slot 0, 0 in slot 45 and 45 in slot 90.
    for (int32_t q = -kTableReach; q <= kTableReach; ++q)
        m_table[size_t(q + kTableReach)] = step == 0.0f ? 0.0f : reconstruct(q, step, m_half);
}

float Mg2Dequantizer::rebuildFar(int32_t q) const
{
    return m_step == 0.0f ? 0.0f : reconstruct(q, m_step, m_half);
}

Array2D<float> dequantize(const Mg2QuantizerParams& params, Array2D<int32_t>&& region, int32_t x, int32_t y)
{
    const Mg2Dequantizer rebuild(params.step);
    Array2D<float> values = Array2D<float>::fromOther(std::move(region), rebuild);
    if (params.dither == 1 && params.step != 0.0f) {
        for (int32_t k = 0; k < values.getNumPlanes(); ++k) {
            // dth accepts one plane only, so each plane goes through it separately and is then put
            // back.
            Array2D<float> plane(values, k);
            dth(params.ditherX, params.ditherY, plane, -1, params.step, x, y);
            values.set_band(plane, k);
        }
    }
    return values;
}

void dequantizeInto(const Mg2QuantizerParams& params, const int32_t* indexes, int32_t width, int32_t height,
                    float* out, size_t outStride, int32_t x, int32_t y)
{
    const Mg2Dequantizer rebuild(params.step);
    const bool dither = params.dither == 1 && params.step != 0.0f;
    const float* table = Mg2DitherTable();
    const int32_t startColumn = ditherStart(params.ditherX, x);
    int32_t tableRow = ditherStart(params.ditherY, y);
    for (int32_t r = 0; r < height; ++r) {
        const int32_t* from = indexes + size_t(r) * size_t(width);
        float* to = out + size_t(r) * outStride;
        for (int32_t c = 0; c < width; ++c)
            to[c] = rebuild(from[c]);
        if (dither) {
            ditherRow(to, width, table + tableRow * kMg2DitherSize, startColumn, -double(params.step));
            tableRow = (tableRow + 1) & 127;
        }
    }
}

void dth(int32_t ditherX, int32_t ditherY, Array2D<float>& array, int32_t sign, float step, int32_t x, int32_t y)
{
    // Checked before the sign, so a wrong plane count throws even when nothing would be added.
    if (array.getNumPlanes() != 1)
        throw Exception(kDthError);
    float* plane = array.plane(0);
    if (sign == 0 || !plane)
        return;
    const double amplitude = sign == -1 ? -double(step) : double(step);
    const int32_t startColumn = ditherStart(ditherX, x);
    int32_t tableRow = ditherStart(ditherY, y);
    const float* table = Mg2DitherTable();
    for (int32_t r = 0; r < array.getHeight(); ++r) {
        ditherRow(array.row(0, r), array.getWidth(), table + tableRow * kMg2DitherSize, startColumn, amplitude);
        tableRow = (tableRow + 1) & 127;
    }
}

}  // namespace Nimbrel
