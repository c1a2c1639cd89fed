/*
 * Keeps an axis-aligned rectangle as two corners that belong to it, and answers containment,
 * overlap and union questions. set starts the box from its first point and extend grows it point
 * by point. intersects runs through getIntersection, so the two can't disagree.
 */
#include "imaging/core/values/region.h"

namespace Pixa {

BoundingBox::BoundingBox(const Offset& upperLeft, const Size& size)
    : BoundingBox(upperLeft, lowerRight(upperLeft, size))
{
}

BoundingBox::BoundingBox(const Offset& minCorner, const Offset& maxCorner)
    : minX(minCorner.x), minY(minCorner.y), maxX(maxCorner.x), maxY(maxCorner.y)
{
}

bool BoundingBox::contains(const Offset& p) const
{
    return minX <= p.x && p.x <= maxX && minY <= p.y && p.y <= maxY;
}

bool BoundingBox::contains(const BoundingBox& other) const
{
    return contains(Offset(other.minX, other.minY)) && contains(Offset(other.maxX, other.maxY));
}

Offset BoundingBox::clamp(const Offset& p) const
{
    // std::clamp needs a low bound not above its high one; std::max keeps that true for an
    // inverted box, which then yields its minimum.
    return Offset(std::clamp(p.x, minX, std::max(minX, maxX)),
                  std::clamp(p.y, minY, std::max(minY, maxY)));
}

void BoundingBox::set(int count, const Offset* points)
{
    // The first point is read unconditionally, so count must be at least 1.
    minX = maxX = points[0].x;
    minY = maxY = points[0].y;
    for (int i = 1; i < count; ++i)
        extend(points[i]);
}

void BoundingBox::extend(const Offset& p)
{
    // One else-if per axis is enough while min <= max holds.
    if (p.x > maxX)
        maxX = p.x;
    else if (p.x < minX)
        minX = p.x;
    if (p.y > maxY)
        maxY = p.y;
    else if (p.y < minY)
        minY = p.y;
}

void BoundingBox::extend(int count, const Offset* points)
{
    for (int i = 0; i < count; ++i)
        extend(points[i]);
}

bool BoundingBox::intersects(const BoundingBox& other) const
{
    BoundingBox ignored;
    return getIntersection(other, ignored);
}

bool BoundingBox::getIntersection(const BoundingBox& other, BoundingBox& result) const
{
    // Strict comparisons let touching boxes overlap: 0..4 and 4..9 share 4..4.
    if (other.minX > maxX || other.minY > maxY || other.maxX < minX || other.maxY < minY)
        return false;
    const BoundingBox shared(std::max(minX, other.minX), std::max(minY, other.minY),
                             std::min(maxX, other.maxX), std::min(maxY, other.maxY));
    // True only when one of the two boxes is itself inverted; result stays untouched, as on the
    // return above.
    if (shared.minX > shared.maxX || shared.minY > shared.maxY)
        return false;
    result = shared;
    return true;
}

void BoundingBox::getUnion(const BoundingBox& other, BoundingBox& result) const
{
    if (contains(other))
        result = *this;
    else if (other.contains(*this))
        result = other;
    else
        result = BoundingBox(std::min(minX, other.minX), std::min(minY, other.minY),
                             std::max(maxX, other.maxX), std::max(maxY, other.maxY));
}

}  // namespace Pixa
