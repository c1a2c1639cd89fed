#include "mrsid/mg2/mg2_dequantize.h"

#include <array>
#include <cmath>

namespace Nimbrel {

namespace {

constexpr uint32_t kDthError = makeStatus(1, 18);  // [4][2019]

// The offset toward zero inside the interval, as the encoder's single-precision value.
constexpr double kOffset = double(0.44f);

float reconstruct(int32_t q, double step, double half)
{
    if (q < 0)
        return float((q + kOffset) * step - half);
    if (q > 0)
        return float((q - kOffset) * step + half);
    return 0.0f;
}

}  // namespace

Array2D<float> dequantize(const Mg2QuantizerParams& params, Array2D<int32_t>&& region, int32_t x, int32_t y)
{
    const float step = params.step;
    if (step == 0.0f)
        return Array2D<float>::fromOther(std::move(region), [](int32_t) { return 0.0f; });
    const float half = step * 0.5f;
    std::array<float, 91> table;
    for (int32_t q = -45; q <= 45; ++q)
        table[q + 45] = reconstruct(q, step, half);
    Array2D<float> values = Array2D<float>::fromOther(std::move(region), [&](int32_t q) {
        return q >= -45 && q <= 45 ? table[q + 45] : reconstruct(q, step, half);
    });
    if (params.dither == 1) {
        for (int32_t k = 0; k < values.getNumPlanes(); ++k) {
            Array2D<float> plane(values, k);
            dth(params.ditherX, params.ditherY, plane, -1, step, x, y);
            values.set_band(plane, k);
        }
    }
    return values;
}

void dth(int32_t ditherX, int32_t ditherY, Array2D<float>& array, int32_t sign, float step, int32_t x, int32_t y)
{
    if (array.getNumPlanes() != 1)
        throw Exception(kDthError);
    float* plane = array.plane(0);
    if (sign == 0 || !plane)
        return;
    const double amplitude = sign == -1 ? -double(step) : double(step);
    // Offsets and positions are never negative here; the mask keeps a wrap in range.
    const int32_t startColumn = int32_t(uint32_t(ditherX + x) & 127);
    int32_t tableRow = int32_t(uint32_t(ditherY + y) & 127);
    const float* table = Mg2DitherTable();
    for (int32_t r = 0; r < array.getHeight(); ++r) {
        float* samples = array.row(0, r);
        int32_t tableColumn = startColumn;
        for (int32_t c = 0; c < array.getWidth(); ++c) {
            samples[c] = float(samples[c] + amplitude * table[tableRow * kMg2DitherSize + tableColumn]);
            tableColumn = (tableColumn + 1) & 127;
        }
        tableRow = (tableRow + 1) & 127;
    }
}

}  // namespace Nimbrel
