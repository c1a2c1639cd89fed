#pragma once
// Coordinates become pixels by rounding halves away from zero, and values within 1e-10 below
// a half round away from zero too.

#include <cmath>
#include <cstdint>

namespace VexGm {

// Whether v rounds to a pixel that an int32 holds (false for NaN and infinities).
inline bool fitsPixel(double v)
{
    const double r = std::trunc(v + std::copysign(0.5000000001, v));
    return r >= double(INT32_MIN) && r <= double(INT32_MAX);
}

// The pixel of v; values no int32 holds saturate and NaN gives 0, so that no caller meets
// undefined behaviour. Drawing operations refuse such values before they round.
inline int32_t roundToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::trunc(v + std::copysign(0.5000000001, v));
    if (r <= double(INT32_MIN))
        return INT32_MIN;
    if (r >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(r);
}

// Truncation toward zero with the same saturation.
inline int32_t truncToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= double(INT32_MIN))
        return INT32_MIN;
    if (v >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(v);
}

}  // namespace VexGm
