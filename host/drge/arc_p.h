#pragma once
// Angle and chord rules shared by the circular and elliptical arcs of the plane and of space.

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drge {

constexpr double kTwoPi = 2 * std::numbers::pi;

// In [0, 2pi).
inline double wrapAngle(double a)
{
    a = std::fmod(a, kTwoPi);
    if (a < 0)
        a += kTwoPi;
    return a >= kTwoPi ? 0 : a;
}

// The sweep from a start angle to an end angle: an end below the start goes round through 0.
inline double sweepBetween(double startAngle, double endAngle)
{
    return endAngle >= startAngle ? endAngle - startAngle : wrapAngle(endAngle - startAngle);
}

// How many equal chords of a circle of the radius keep within the deviation over a sweep.
// A deviation as large as the radius lets a single chord stand for any sweep.
inline int chordsFor(double radius, double sweep, double deviation)
{
    constexpr double kMaxChords = 1 << 20;
    if (!(radius > deviation))
        return 1;
    const double step = 2 * std::acos(1 - deviation / radius);
    return int(std::clamp(std::ceil(std::fabs(sweep) / step), 1.0, kMaxChords));
}

}  // namespace drge
