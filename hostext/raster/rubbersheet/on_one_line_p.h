#pragma once
// Whether three control points lie on one line but for rounding: the one rule the
// triangulation and the triangle planes share, so that a triangle the one keeps the other
// can fit.
#include "host/drge/point2d.h"

#include <algorithm>
#include <cmath>

namespace hostext {

// Rounding moves a point off its line by a few units in the last place of its largest
// coordinate; this share of the larger of that coordinate and the triangle's longest side
// is well past it.
constexpr double kOffTheLineShare = 1e-12;

// The triangle's longest side; infinite when its square is past what a double holds.
inline double longestSide(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c)
{
    const double ux = b.x - a.x, uy = b.y - a.y;
    const double vx = c.x - a.x, vy = c.y - a.y;
    const double wx = c.x - b.x, wy = c.y - b.y;
    return std::sqrt(std::max({ux * ux + uy * uy, vx * vx + vy * vy, wx * wx + wy * wy}));
}

// True when the doubled area of the triangle is within the share of its longest side times
// the larger of that side and the points' largest coordinate. Sides or areas past what a
// double holds count as on a line: no plane is had from them.
inline bool onOneLine(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c)
{
    const double ux = b.x - a.x, uy = b.y - a.y;
    const double vx = c.x - a.x, vy = c.y - a.y;
    const double side = longestSide(a, b, c);
    const double reach = std::max({side, std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y),
                                   std::fabs(c.x), std::fabs(c.y)});
    return !(std::fabs(ux * vy - uy * vx) > kOffTheLineShare * side * reach);
}

}  // namespace hostext
