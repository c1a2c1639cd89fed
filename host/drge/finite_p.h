#pragma once
// Whether every coordinate of a point or vector (of the plane or of space) is a number.

#include <cmath>

namespace drge {

template <class T>
bool isFinite(const T& v)
{
    constexpr int kCoordinates = int(sizeof(T) / sizeof(double));
    for (int i = 0; i < kCoordinates; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

}  // namespace drge
