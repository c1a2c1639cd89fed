#pragma once
// Coordinate arithmetic as the kit's 32-bit original performed it: sums and differences
// wrap around, and a double turned into an integer truncates toward zero, with values
// that do not fit (and NaN) becoming the smallest integer, as the processor's
// conversion answers them. Nothing here is undefined behaviour.

#include <cmath>
#include <cstdint>

namespace Nimbrel {

constexpr int32_t wrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

constexpr int32_t wrapSub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// a shifted left by count bits, the count taken modulo 32 and the bits beyond 32 lost.
constexpr int32_t wrapShiftLeft(int32_t a, int32_t count)
{
    return int32_t(uint32_t(a) << (uint32_t(count) & 31));
}

inline int32_t truncateToInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return int32_t(value);
}

}  // namespace Nimbrel
