#pragma once
// Angle and chord rules shared by the circular and elliptical arcs of the plane and of space.

#include "host/base/dr_array.h"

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

// The end angle an arc keeps when set from two angles: an end below the start goes round
// through 0, and more than a whole turn is the whole turn.
inline double arcEndAngle(double startAngle, double endAngle)
{
    if (endAngle < startAngle)
        return startAngle + sweepBetween(startAngle, endAngle);
    return endAngle - startAngle > kTwoPi ? startAngle + kTwoPi : endAngle;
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

// The point center + cos t * x + sin t * y of a circle or ellipse given by two radius
// vectors, and its first numDeriv derivatives: each turns the pair a further quarter.
template <class Pt, class Vec>
Pt conicPoint(const Pt& center, const Vec& x, const Vec& y, double t, int numDeriv, DrArray<Vec>* derivatives)
{
    const double c = std::cos(t), s = std::sin(t);
    if (derivatives) {
        derivatives->setLogicalLength(std::max(numDeriv, 0));
        const double ck[4] = {c, -s, -c, s}, sk[4] = {s, c, -s, -c};
        for (int k = 1; k <= numDeriv; ++k)
            (*derivatives)[k - 1] = x * ck[k % 4] + y * sk[k % 4];
    }
    return center + x * c + y * s;
}

// Closed forms of a circular arc's lengths: the parameter is the angle.
inline double arcLength(double radius, double from, double to)
{
    return std::isfinite(from) && std::isfinite(to) ? std::fabs(to - from) * radius : 0;
}

inline double arcParamAtLength(double radius, double start, double end, double datum, double length, bool forward)
{
    if (!(radius > 0) || !std::isfinite(length) || !std::isfinite(datum))
        return datum;
    return std::clamp(datum + (forward ? length : -length) / radius, start, end);
}

// Equal steps of the angle, as many as the deviation needs.
template <class Arc, class Pt>
void arcSamples(const Arc& arc, double from, double to, double deviation, DrArray<Pt>& points, DrArray<double>& params)
{
    points.removeAll();
    params.removeAll();
    if (!(deviation > 0) || !std::isfinite(deviation) || !std::isfinite(from) || !std::isfinite(to))
        return;
    const int chords = chordsFor(arc.radius(), to - from, deviation);
    for (int i = 0; i <= chords; ++i) {
        const double t = i == chords ? to : from + (to - from) * i / chords;
        params.append(t);
        points.append(arc.evalPoint(t));
    }
}

}  // namespace drge
