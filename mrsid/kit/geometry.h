#pragma once
// Positions and sizes of pixels: Point, the inclusive Rectangle between two points, and
// Dimensions. Rectangles are inclusive at both corners, so the empty one runs x 0..-1,
// y 1..0. Coordinates wrap as 32-bit integers; nothing checks for overflow.

#include "mrsid/kit/byte_order.h"

#include <cstdint>

namespace Nimbrel {

// Points of a rectangle by which it is placed and resized; any other code is the
// upper-left corner.
enum Anchor : int32_t {
    kCenter = 1,
    kLeftCenter = 2,
    kRightCenter = 3,
    kUpperLeft = 4,
    kUpperCenter = 5,
    kUpperRight = 6,
    kLowerLeft = 7,
    kLowerCenter = 8,
    kLowerRight = 9,
};

struct Point {
    Point() = default;
    Point(int32_t px, int32_t py, int32_t pz = 0) : x(px), y(py), z(pz) {}
    // Each truncated toward zero; z is 0.
    Point(double px, double py);

    Point& operator+=(const Point& other);
    Point& operator-=(const Point& other);
    // Formed in double precision and truncated toward zero.
    Point& operator*=(int32_t factor);
    Point& operator/=(int32_t divisor);
    bool operator==(const Point&) const = default;

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

Point operator-(const Point& a, const Point& b);

class StreamSerializable : public StreamWritable, public StreamReadable {
protected:
    ~StreamSerializable() = default;
};

class Dimensions : public StreamSerializable {
public:
    Dimensions() = default;
    // A negative value throws GeometryException.
    Dimensions(int32_t width, int32_t height);
    // The sign is tested before truncation, so -0.5 is refused.
    Dimensions(double width, double height);
    Dimensions(const Dimensions&) = default;
    Dimensions& operator=(const Dimensions&) = default;
    virtual ~Dimensions() = default;

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    bool operator==(const Dimensions& other) const
    {
        return m_width == other.m_width && m_height == other.m_height;
    }

    // Width, then height, as 32-bit integers in the given order.
    std::ostream& write(std::ostream& out, ByteOrder order) const override;
    // Negative values read are refused as the constructor refuses them; the object then
    // keeps its size.
    std::istream& read(std::istream& in, ByteOrder order) override;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class Rectangle {
public:
    // The empty rectangle.
    Rectangle() = default;
    // From the first corner to the second; throws GeometryException unless width and
    // height are at least 0 and both corners lie in one z plane.
    Rectangle(const Point& first, const Point& second);
    // (0, 0, 0) to (width - 1, height - 1, 0).
    explicit Rectangle(const Dimensions& size);
    // The one-pixel rectangle at the point, resized about the anchor.
    Rectangle(const Dimensions& size, const Point& at, int32_t anchor);
    // Copies validate as the corner constructor does.
    Rectangle(const Rectangle& other);
    Rectangle& operator=(const Rectangle& other);

    int32_t getWidth() const;
    int32_t getHeight() const;
    int64_t getArea() const { return int64_t(getWidth()) * getHeight(); }
    Dimensions getSize() const { return Dimensions(getWidth(), getHeight()); }
    Point getAnchorPoint(int32_t anchor) const;
    Point getCenter() const;

    Rectangle& operator+=(const Point& offset);
    Rectangle& operator-=(const Point& offset);
    bool operator==(const Rectangle&) const = default;
    // Moves the rectangle so that its anchor point lands on the point.
    void moveTo(const Point& point, int32_t anchor);
    // New size about the anchor. The right and lower anchors put the new edge one pixel
    // inside the old one (x1 - width, not x1 - width + 1), as callers expect.
    void resize(const Dimensions& size, int32_t anchor);
    // Clipped to the other; an axis without overlap becomes the empty span (0..-1 in x,
    // 1..0 in y), one that merely touches keeps its width of 0.
    void intersect(const Rectangle& other);

    int32_t x0 = 0;
    int32_t y0 = 1;
    int32_t z0 = 0;
    int32_t x1 = -1;
    int32_t y1 = 0;
    int32_t z1 = 0;

private:
    void validate() const;
};

Rectangle operator+(const Rectangle& rect, const Point& offset);
Rectangle operator-(const Rectangle& rect, const Point& offset);
Rectangle intersection(const Rectangle& rect, const Rectangle& clip);

// The floating-point counterparts for georeferenced coordinates.
struct WorldPoint {
    WorldPoint& operator*=(int32_t factor);
    WorldPoint& operator/=(int32_t divisor);

    double x = 0, y = 0, z = 0;
};

struct WorldRectangle {
    double getWidth() const { return x1 - x0; }
    double getHeight() const { return y1 - y0; }
    WorldRectangle& operator*=(int32_t factor);
    WorldRectangle& operator/=(int32_t divisor);

    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
};

}  // namespace Nimbrel
