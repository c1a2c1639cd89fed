#pragma once
// Pixel positions, extents and rectangles. A box includes both of its corners, so the
// box of a position o and a size s ends at o + s - 1.

#include "imaging/core/export.h"

#include <algorithm>
#include <cstdint>

namespace Pixa {

struct Point2d;

struct Offset {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Offset() = default;
    constexpr Offset(int a, int b) : x(a), y(b) {}
    constexpr bool operator!=(const Offset& o) const { return x != o.x || y != o.y; }
    constexpr bool operator==(const Offset& o) const { return !(*this != o); }
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;

    constexpr Size() = default;
    constexpr Size(int w, int h) : width(w), height(h) {}
    constexpr bool operator!=(const Size& o) const { return width != o.width || height != o.height; }
    constexpr bool operator==(const Size& o) const { return !(*this != o); }
};

// The inclusive lower-right pixel of the region at upperLeft of the given size.
constexpr Offset lowerRight(const Offset& upperLeft, const Size& size)
{
    return Offset(upperLeft.x + size.width - 1, upperLeft.y + size.height - 1);
}

// The size of the region between two inclusive corners; note: lower right first.
constexpr Size regionSize(const Offset& lowerRight, const Offset& upperLeft)
{
    return Size(lowerRight.x - upperLeft.x + 1, lowerRight.y - upperLeft.y + 1);
}

struct TEV_IMAGING_API BoundingBox {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;

    constexpr BoundingBox() = default;
    constexpr BoundingBox(int x0, int y0, int x1, int y1) : minX(x0), minY(y0), maxX(x1), maxY(y1) {}
    BoundingBox(const Offset& upperLeft, const Size& size);
    BoundingBox(const Offset& minCorner, const Offset& maxCorner);

    Offset upperLeft() const { return Offset(minX, minY); }
    Size size() const { return regionSize(Offset(maxX, maxY), Offset(minX, minY)); }

    bool contains(const Offset& p) const;
    bool contains(const BoundingBox& other) const;
    Offset clamp(const Offset& p) const;

    void set(int count, const Offset* points);
    void extend(const Offset& p);
    void extend(int count, const Offset* points);

    bool intersects(const BoundingBox& other) const;
    bool getIntersection(const BoundingBox& other, BoundingBox& result) const;
    void getUnion(const BoundingBox& other, BoundingBox& result) const;
    // Clips the polygon to the box; when at least three vertices remain, result is their
    // bounding box (minima truncated, maxima rounded half up) and the answer true.
    bool getIntersection(int count, const Point2d* polygon, BoundingBox& result) const;

    constexpr bool operator==(const BoundingBox&) const = default;
};

}  // namespace Pixa
