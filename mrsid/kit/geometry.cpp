/*
 * Does the integer arithmetic on points, sizes and rectangles, and scales their world-coordinate
 * counterparts. A rectangle stores both corners inclusively, so its width is x1 - x0 + 1 and an
 * empty one has x1 = x0 - 1. Constructing from two points and copying both run validate(), which
 * throws for a negative extent or corners on different z planes; moving, resizing and clipping
 * change the corners without that check. Anchors name one of nine reference points, with y0 as the
 * upper edge and y1 as the lower.
 */
#include "mrsid/kit/geometry.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/integer_arithmetic.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/string_conversions.h"

namespace Nimbrel {
namespace {

[[noreturn]] void throwNegativeDimensions()
{
    // The text goes through "%s" so that a percent sign in it is not read as a placeholder.
    throw GeometryException(formatText("%s", MessageCatalogue::getText(Status::kNegativeDimensions)));
}

[[noreturn]] void throwInvalidRectangle(uint32_t reason)
{
    throw GeometryException(formatText(MessageCatalogue::getText(Status::kRectangleConstruction),
                                       MessageCatalogue::getText(reason)));
}

int32_t half(int32_t extent)
{
    return truncateToInt(extent * 0.5);
}

// Centred on c over the new extent: trunc(c - extent * 0.5).
int32_t centredStart(int32_t c, int32_t extent)
{
    return truncateToInt(c - extent * 0.5);
}

}  // namespace

Point::Point(double px, double py) : x(truncateToInt(px)), y(truncateToInt(py)) {}

Point& Point::operator+=(const Point& other)
{
    x = wrapAdd(x, other.x);
    y = wrapAdd(y, other.y);
    z = wrapAdd(z, other.z);
    return *this;
}

Point& Point::operator-=(const Point& other)
{
    x = wrapSub(x, other.x);
    y = wrapSub(y, other.y);
    z = wrapSub(z, other.z);
    return *this;
}

Point& Point::operator*=(int32_t factor)
{
    // The product is formed in double because two 32-bit factors can overflow int, which is
    // undefined for signed values.
    x = truncateToInt(double(x) * factor);
    y = truncateToInt(double(y) * factor);
    z = truncateToInt(double(z) * factor);
    return *this;
}

Point& Point::operator/=(int32_t divisor)
{
    // The quotient is cut towards zero: -7 / 2 is -3.5 and becomes -3.
    x = truncateToInt(double(x) / divisor);
    y = truncateToInt(double(y) / divisor);
    z = truncateToInt(double(z) / divisor);
    return *this;
}

Point operator-(const Point& a, const Point& b)
{
    Point difference = a;
    return difference -= b;
}

Dimensions::Dimensions(int32_t width, int32_t height) : m_width(width), m_height(height)
{
    if (width < 0 || height < 0)
        throwNegativeDimensions();
}

Dimensions::Dimensions(double width, double height)
{
    // Tested before truncation, since -0.5 would otherwise turn into 0 and pass.
    if (width < 0 || height < 0)
        throwNegativeDimensions();
    m_width = truncateToInt(width);
    m_height = truncateToInt(height);
}

std::ostream& Dimensions::write(std::ostream& out, ByteOrder order) const
{
    writeValue(m_width, out, order);
    writeValue(m_height, out, order);
    return out;
}

std::istream& Dimensions::read(std::istream& in, ByteOrder order)
{
    // Width then height, the order write() uses. Both are read and checked by the constructor
    // before the assignment, so an exception leaves this object as it was.
    const auto width = readValue<int32_t>(in, "", order);
    const auto height = readValue<int32_t>(in, "", order);
    *this = Dimensions(width, height);
    return in;
}

Rectangle::Rectangle(const Point& first, const Point& second)
    : x0(first.x), y0(first.y), z0(first.z), x1(second.x), y1(second.y), z1(second.z)
{
    // The corners must come in order: x from 5 to 9 is five wide, 5 to 4 is empty and accepted, 5
    // to 3 has width -1 and throws.
    validate();
}

Rectangle::Rectangle(const Dimensions& size)
    : x0(0), y0(0), z0(0), x1(size.getWidth() - 1), y1(size.getHeight() - 1), z1(0)
{
}

// Starts as a single cell at the point and lets resize() grow it. With the centre anchor, x = 10
// and width 4 give 8 to 11.
Rectangle::Rectangle(const Dimensions& size, const Point& at, int32_t anchor)
    : x0(at.x), y0(at.y), z0(at.z), x1(at.x), y1(at.y), z1(at.z)
{
    resize(size, anchor);
}

Rectangle::Rectangle(const Rectangle& other)
{
    *this = other;
}

Rectangle& Rectangle::operator=(const Rectangle& other)
{
    x0 = other.x0;
    y0 = other.y0;
    z0 = other.z0;
    x1 = other.x1;
    y1 = other.y1;
    z1 = other.z1;
    // Runs after the fields are set, so copying an invalid rectangle throws, and the copy
    // constructor and returns by value that copy are checked too.
    validate();
    return *this;
}

void Rectangle::validate() const
{
    if (getWidth() < 0 || getHeight() < 0)
        throwInvalidRectangle(Status::kInvalidRectangle);
    if (z0 != z1)
        throwInvalidRectangle(Status::kNotSameZPlane);
}

int32_t Rectangle::getWidth() const
{
    return wrapAdd(wrapSub(x1, x0), 1);
}

int32_t Rectangle::getHeight() const
{
    return wrapAdd(wrapSub(y1, y0), 1);
}

Point Rectangle::getAnchorPoint(int32_t anchor) const
{
    // For x from 10 to 19 the width is 10 and the middle 10 + 5 = 15, the right-hand one of the
    // two middle cells.
    const int32_t midX = wrapAdd(x0, half(getWidth()));
    const int32_t midY = wrapAdd(y0, half(getHeight()));
    switch (anchor) {
    case kCenter:
        return {midX, midY, z0};
    case kLeftCenter:
        return {x0, midY, z0};
    case kRightCenter:
        return {x1, midY, z0};
    case kUpperCenter:
        return {midX, y0, z0};
    case kUpperRight:
        return {x1, y0, z0};
    case kLowerLeft:
        return {x0, y1, z0};
    case kLowerCenter:
        return {midX, y1, z0};
    case kLowerRight:
        return {x1, y1, z1};
    default:
        return {x0, y0, z0};
    }
}

Point Rectangle::getCenter() const
{
    return {wrapAdd(getWidth() / 2, x0), wrapAdd(getHeight() / 2, y0), z0};
}

Rectangle& Rectangle::operator+=(const Point& offset)
{
    x0 = wrapAdd(x0, offset.x);
    x1 = wrapAdd(x1, offset.x);
    y0 = wrapAdd(y0, offset.y);
    y1 = wrapAdd(y1, offset.y);
    z0 = wrapAdd(z0, offset.z);
    z1 = wrapAdd(z1, offset.z);
    return *this;
}

Rectangle& Rectangle::operator-=(const Point& offset)
{
    Point negated;
    // Assignments group from the right: offset is first subtracted from negated, then the result
    // is added. This relies on a default Point being all zeros.
    return *this += negated -= offset;
}

// Shifts by the distance from the current anchor point to the new one, so the size stays. Centring
// 10 to 19 on 100 adds 85 and gives 95 to 104.
void Rectangle::moveTo(const Point& point, int32_t anchor)
{
    *this += point - getAnchorPoint(anchor);
}

void Rectangle::resize(const Dimensions& size, int32_t anchor)
{
    const int32_t width = size.getWidth();
    const int32_t height = size.getHeight();
    if (getWidth() == width && getHeight() == height)
        return;
    // Taken before x0 and y0 change, because getCenter() reads them. Shrinking 10 to 19 to width 4
    // about its centre 15 gives x0 = 13 and x1 = 16.
    const Point center = getCenter();
    const bool centredX = anchor == kCenter || anchor == kUpperCenter || anchor == kLowerCenter;
    const bool rightX = anchor == kRightCenter || anchor == kUpperRight || anchor == kLowerRight;
    const bool centredY = anchor == kCenter || anchor == kLeftCenter || anchor == kRightCenter;
    const bool lowerY = anchor == kLowerLeft || anchor == kLowerCenter || anchor == kLowerRight;
    if (centredX)
        x0 = centredStart(center.x, width);
    else if (rightX)
        x0 = wrapSub(x1, width);
    if (centredY)
        y0 = centredStart(center.y, height);
    else if (lowerY)
        y0 = wrapSub(y1, height);
    // The far corner follows from the near one for every anchor; the 1 is taken off because
    // corners are inclusive, so width 0 ends at x0 - 1.
    x1 = wrapSub(wrapAdd(x0, width), 1);
    y1 = wrapSub(wrapAdd(y0, height), 1);
}

void Rectangle::intersect(const Rectangle& other)
{
    // The overlap runs from the larger start to the smaller end. Adjacent ranges 0 to 4 and 5 to 9
    // give 5 to 4, already empty with width 0. The other rectangle's z is ignored.
    x0 = std::max(x0, other.x0);
    x1 = std::min(x1, other.x1);
    y0 = std::max(y0, other.y0);
    y1 = std::min(y1, other.y1);
    // Ranges with a gap, such as 0 to 4 and 8 to 9, give 8 to 4 and width -3. They are reset to an
    // empty range, since validate() would throw as soon as the result is copied. The axes are
    // handled separately, so one may be empty while the other keeps its extent.
    if (getWidth() < 0) {
        x0 = 0;
        x1 = -1;
    }
    if (getHeight() < 0) {
        y0 = 1;
        y1 = 0;
    }
}

Rectangle operator+(const Rectangle& rect, const Point& offset)
{
    Rectangle moved = rect;
    return moved += offset;
}

Rectangle operator-(const Rectangle& rect, const Point& offset)
{
    Rectangle moved = rect;
    return moved -= offset;
}

Rectangle intersection(const Rectangle& rect, const Rectangle& clip)
{
    Rectangle clipped = rect;
    clipped.intersect(clip);
    return clipped;
}

WorldPoint& WorldPoint::operator*=(int32_t factor)
{
    x *= factor;
    y *= factor;
    z *= factor;
    return *this;
}

WorldPoint& WorldPoint::operator/=(int32_t divisor)
{
    x /= divisor;
    y /= divisor;
    z /= divisor;
    return *this;
}

WorldRectangle& WorldRectangle::operator*=(int32_t factor)
{
    // Both corners are scaled, so the extents scale along. The values are doubles and are not
    // truncated, and a negative factor reverses the order of the corners.
    for (double* v : {&x0, &y0, &z0, &x1, &y1, &z1})
        *v *= factor;
    return *this;
}

WorldRectangle& WorldRectangle::operator/=(int32_t divisor)
{
    for (double* v : {&x0, &y0, &z0, &x1, &y1, &z1})
        *v /= divisor;
    return *this;
}

}  // namespace Nimbrel
