/*
 * Carries sizes and rectangles from one resolution level to another in 32-bit integers.
 * mapRectToLevel asks sizeAtLevel, and through it scaleToLevel, for the image's size at the levels
 * involved, and uses those sizes to snap or clip the edges. Nothing is stored between calls.
 */
#include "mrsid/kit/level_geometry.h"

#include "mrsid/kit/integer_arithmetic.h"

#include <algorithm>

namespace Nimbrel {
namespace {

// Arithmetic right shift; counts of 31 and more give what the mathematical floor of
// value / 2^count is (0 or -1), with no shift past the width.
int32_t shiftRight(int32_t value, int32_t count)
{
    // Rounds toward minus infinity: -5 by 1 gives -3, not -2.
    return value >> std::min(count, 31);
}

// The ceiling of value / 2^count, computed wide enough not to overflow.
int32_t shiftRightRoundingUp(int32_t value, int32_t count)
{
    // A cap of 62 keeps both the power of two and the sum inside 64 bits; 5 by 1 is (5 + 2 - 1) >>
    // 1 = 3.
    const int shift = std::min(count, 62);
    return int32_t((int64_t(value) + (int64_t(1) << shift) - 1) >> shift);
}

// Both ends of one axis mapped to a finer level: the image's last index maps to the last
// index there.
void magnifyAxis(int32_t& first, int32_t& last, int32_t shift, int32_t lastAtSource,
                 int32_t lastAtTarget)
{
    first = wrapShiftLeft(first, shift);
    // An image 6 wide is 3 wide one level up: index 2 there becomes 5, where the plain shift would
    // give 4.
    last = last == lastAtSource ? lastAtTarget : wrapShiftLeft(last, shift);
}

}  // namespace

int32_t Mg3Rect::width() const
{
    return wrapAdd(wrapSub(xRight, xLeft), 1);
}

int32_t Mg3Rect::height() const
{
    return wrapAdd(wrapSub(yBottom, yTop), 1);
}

void Mg3Rect::intersect(const Mg3Rect& other)
{
    xLeft = std::max(xLeft, other.xLeft);
    yTop = std::max(yTop, other.yTop);
    xRight = std::min(xRight, other.xRight);
    yBottom = std::min(yBottom, other.yBottom);
    // 0..1 against 3..5 leaves 3..1, width -1, and is reset; 0..2 against 3..5 leaves 3..2, width
    // 0, and stays.
    if (width() < 0) {
        xLeft = 0;
        xRight = -1;
    }
    if (height() < 0) {
        yTop = 0;
        yBottom = -1;
    }
}

Mg3Rect& clampToOrigin(Mg3Rect& rect)
{
    for (int32_t* v : {&rect.xLeft, &rect.yTop, &rect.xRight, &rect.yBottom})
        *v = std::max(*v, 0);
    return rect;
}

int32_t scaleToLevel(int32_t v, int32_t level)
{
    // Zero must leave here, since the magnitude less 1 would wrap below.
    if (v == 0 || level == 0)
        return v;
    if (level < 0)
        return wrapShiftLeft(v, int32_t(uint32_t(-int64_t(level))));
    // The magnitude in unsigned arithmetic, so that the smallest integer has one too.
    const uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    // Subtracting 1 before the shift and adding it after rounds up without overflow: 5 at level 1
    // is (4 >> 1) + 1 = 3, and -5 gives -3.
    const uint32_t scaled = ((magnitude - 1) >> std::min(level, 31)) + 1;
    return v < 0 ? int32_t(0u - scaled) : int32_t(scaled);
}

int32_t sizeAtLevel(const Mg3Size& size, int32_t level, Mg3Size& out)
{
    out = Mg3Size(scaleToLevel(size.width, level), scaleToLevel(size.height, level));
    return 0;
}

int32_t mapRectToLevel(const Mg3Rect& rect, int32_t levelShift, const Mg3Size& fullSize,
                       int32_t level, Mg3Rect& out)
{
    Mg3Size target;
    sizeAtLevel(fullSize, level, target);
    out = rect;
    if (levelShift < 0) {
        Mg3Size source;
        // The rectangle's own level: level 0 with a levelShift of -1 comes from level 1.
        sizeAtLevel(fullSize, wrapSub(level, levelShift), source);
        const int32_t shift = int32_t(uint32_t(-int64_t(levelShift)));
        magnifyAxis(out.xLeft, out.xRight, shift, wrapSub(source.width, 1),
                    wrapSub(target.width, 1));
        magnifyAxis(out.yTop, out.yBottom, shift, wrapSub(source.height, 1),
                    wrapSub(target.height, 1));
    } else if (levelShift > 0) {
        out.xLeft = shiftRight(rect.xLeft, levelShift);
        out.yTop = shiftRight(rect.yTop, levelShift);
        out.xRight = shiftRightRoundingUp(rect.xRight, levelShift);
        out.yBottom = shiftRightRoundingUp(rect.yBottom, levelShift);
        // Rounding up can pass the edge: index 5 of a 6 wide image becomes 3 one level up, where
        // the last index is 2.
        out.intersect(Mg3Rect(target));
    }
    return 0;
}

int32_t centredRectAtLevel(int32_t centreX, int32_t centreY, int32_t width, int32_t height,
                           int32_t level, Mg3Rect& out)
{
    if (width < 1 || height < 1)
        return kStatusInvalidArgument;
    if (level < 0) {
        const int32_t shift = int32_t(uint32_t(-int64_t(level)));
        centreX = wrapShiftLeft(centreX, shift);
        centreY = wrapShiftLeft(centreY, shift);
    } else {
        centreX = shiftRight(centreX, level);
        centreY = shiftRight(centreY, level);
    }
    // The half is rounded down, so centre 10 gives 8..11 for width 4 and 8..12 for width 5.
    out.xLeft = wrapSub(centreX, width / 2);
    out.yTop = wrapSub(centreY, height / 2);
    out.xRight = wrapSub(wrapAdd(out.xLeft, width), 1);
    out.yBottom = wrapSub(wrapAdd(out.yTop, height), 1);
    return 0;
}

}  // namespace Nimbrel
