#pragma once
// Sizes and rectangles across resolution levels: level 0 is full resolution, each level
// above halves width and height rounding up, and negative levels magnify by powers of
// two. Mg3Rect is inclusive at both corners; the empty one is 0, 0, -1, -1.

#include "mrsid/kit/integer_arithmetic.h"

#include <cstdint>

namespace Nimbrel {

// The status of an invalid size given to centredRectAtLevel.
constexpr int32_t kStatusInvalidArgument = 2009;

inline bool isSuccess(int32_t status)
{
    return status == 0;
}

struct Mg3Size {
    Mg3Size() = default;
    Mg3Size(int32_t w, int32_t h) : width(w), height(h) {}

    int32_t width = 0;
    int32_t height = 0;
};

struct Mg3Rect {
    Mg3Rect() = default;
    Mg3Rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : xLeft(left), yTop(top), xRight(right), yBottom(bottom)
    {
    }
    explicit Mg3Rect(const Mg3Size& size)
        : xRight(wrapSub(size.width, 1)), yBottom(wrapSub(size.height, 1))
    {
    }

    int32_t width() const;
    int32_t height() const;
    // Clipped to the other in place; an axis without overlap becomes 0..-1, one that
    // merely touches keeps its width of 0.
    void intersect(const Mg3Rect& other);
    bool operator==(const Mg3Rect&) const = default;

    int32_t xLeft = 0;
    int32_t yTop = 0;
    int32_t xRight = -1;
    int32_t yBottom = -1;
};

// Every negative coordinate becomes 0.
Mg3Rect& clampToOrigin(Mg3Rect& rect);

// v at the level: sign(v) * ceil(|v| / 2^level) above 0, v shifted left by -level (the
// count taken modulo 32, the result wrapping) below 0.
int32_t scaleToLevel(int32_t v, int32_t level);

// Both values scaled to the level; status 0.
int32_t sizeAtLevel(const Mg3Size& size, int32_t level, Mg3Size& out);

// The rectangle of level (level - levelShift) at the level, for an image of the given
// full size: finer levels multiply (the image's last column and row map to the last at
// the target), coarser levels round outward and clip to the image. Status 0.
int32_t mapRectToLevel(const Mg3Rect& rect, int32_t levelShift, const Mg3Size& fullSize,
                       int32_t level, Mg3Rect& out);

// A rectangle of the size centred on the full-resolution point scaled to the level, not
// clipped; kStatusInvalidArgument (out untouched) when width or height is below 1.
int32_t centredRectAtLevel(int32_t centreX, int32_t centreY, int32_t width, int32_t height,
                           int32_t level, Mg3Rect& out);

}  // namespace Nimbrel
