/*
 * Splits a frame given by two axis vectors into an orientation code from 0 to 7 and a signed
 * residual angle, each stored only if its pointer is non-null.
 */
#include "imaging/filters/transform/rotate.h"

#include <cmath>

namespace Pixa {

void frameAxisAngles(const Vector2d& xAxis, const Vector2d& yAxis, int* orientation, double* angle)
{
    const Vector2d u = xAxis.getOrthoVector();
    double residual = u.angleTo(xAxis);
    Vector2d r = u.perpVector().normal() * yAxis.length();
    if (yAxis.dotProduct(r) < 0)
        r.negate();
    // Trying the turn settles its sign: if it misses xAxis, the residual is negated.
    Vector2d turned(u);
    turned.rotate(residual);
    if (!turned.isCodirectionalTo(xAxis))
        residual = -residual;
    int code;
    if (std::abs(u.x) > std::abs(u.y))
        code = u.x > 0 ? (r.y > 0 ? 4 : 6) : (r.y > 0 ? 5 : 7);
    else
        code = u.y > 0 ? (r.x > 0 ? 0 : 2) : (r.x > 0 ? 1 : 3);
    if (orientation)
        *orientation = code;
    if (angle)
        *angle = residual;
}

}  // namespace Pixa
