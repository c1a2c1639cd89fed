#pragma once
// Conversions of computed levels to stored ones that stay defined for any double the
// arithmetic of a curve can give (infinities and NaN included).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace PixaFilters {

// Sums of levels and offsets are formed in 64 bits, where no offset can overflow them.
inline int clampToByte(int64_t value)
{
    return int(std::clamp<int64_t>(value, 0, 255));
}

// The integer part of value, clamped to 0..255; NaN gives 0.
inline unsigned char truncateToByte(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : static_cast<unsigned char>(value);
}

// The integer part of value, clamped to the 32-bit range; NaN gives 0.
inline int32_t truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace PixaFilters
