/*
 * Checks the integer Rectangle, Point and Dimensions types and their double-precision world
 * counterparts. Integer corners are inclusive, so a width is x1 - x0 + 1, and an empty rectangle
 * has its right edge one below its left. World rectangles use the plain difference. Two helpers
 * carry most checks: one turns a GeometryException into its text, the other compares four corners.
 * Much of the rest fixes rounding, wrapping and the order in which arguments are validated.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>

using namespace Nimbrel;

namespace {

// Returns a fixed phrase when the action completes, so success and failure are compared in the
// same way. Exceptions of other types pass through and fail the test.
std::string thrownBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const GeometryException& e) {
        return e.getMessage();
    }
    return "nothing thrown";
}

Rectangle rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return Rectangle(Point(x0, y0, 0), Point(x1, y1, 0));
}

// The non-fatal checks report every wrong corner at once. Failures point at these lines, so a loop
// calling this needs a trace to identify its row.
void expectCorners(const Rectangle& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

}  // namespace

TEST(Rectangle, EmptyAndValidation)
{
    const Rectangle empty;
    expectCorners(empty, 0, 1, -1, 0);
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getHeight(), 0);
    EXPECT_EQ(empty.getArea(), 0);
    EXPECT_EQ(Rectangle(empty).getWidth(), 0);

    // Width 4 - 5 + 1 = 0 is still valid. One step further, 3 - 5 + 1 = -1, is refused below.
    EXPECT_EQ(rect(5, 5, 4, 9).getWidth(), 0);
    const std::string invalid =
        "[4][2360]Error constructing rectangle object: [4][2362]Points do not specify a valid "
        "rectangle..";
    EXPECT_EQ(thrownBy([] { rect(5, 5, 3, 9); }), invalid);
    EXPECT_EQ(thrownBy([] { rect(5, 5, 9, 3); }), invalid);
    EXPECT_EQ(thrownBy([] { Rectangle(Point(0, 0, 0), Point(3, 3, 1)); }),
              "[4][2360]Error constructing rectangle object: [4][2363]Points are not in the same "
              "z plane..");
    EXPECT_EQ(thrownBy([] { Rectangle(Point(5, 0, 0), Point(3, 3, 1)); }), invalid)
        << "width is tested before z";

    Rectangle unchecked;
    // The fields are public, so a corner can be set to something invalid, here width -4, without
    // being noticed until the rectangle is copied.
    unchecked.x1 = -5;
    EXPECT_EQ(thrownBy([&] { Rectangle copy(unchecked); }), invalid) << "copies validate";
}

TEST(Rectangle, AnchorPoints)
{
    const Rectangle r = rect(0, 0, 9, 4);
    // The rectangle is 10 by 5, so the middle lies at 10 / 2 = 5 and 5 / 2 = 2, rounded down.
    // Right and lower anchors are the inclusive corners 9 and 4. Codes 0 and 10 fall back to the
    // upper left.
    const Point expected[] = {{0, 0, 0}, {5, 2, 0}, {0, 2, 0}, {9, 2, 0}, {0, 0, 0}, {5, 0, 0},
                              {9, 0, 0}, {0, 4, 0}, {5, 4, 0}, {9, 4, 0}, {0, 0, 0}};
    for (int32_t code = 0; code <= 10; ++code)
        EXPECT_EQ(r.getAnchorPoint(code), expected[code]) << code;
    EXPECT_EQ(rect(0, 0, 9, 4).getCenter(), Point(5, 2, 0));
    EXPECT_EQ(rect(-9, 0, 0, 0).getCenter(), Point(-4, 0, 0));
}

TEST(Rectangle, ResizeAboutEachAnchorWithTheOnePixelRightAndLowerEdge)
{
    struct Row {
        int32_t anchor, x0, y0, x1, y1;
    };
    // Right and lower anchors are measured from the old size, 100: 100 - 1 - 50 = 49 is the new
    // start and 98 the new end, one pixel short of the old edge 99. The codes 0 and 12 act like
    // the upper left, 4.
    const Row rows[] = {
        {1, 25, 25, 74, 74}, {2, 0, 25, 49, 74},  {3, 49, 25, 98, 74}, {4, 0, 0, 49, 49},
        {5, 25, 0, 74, 49},  {6, 49, 0, 98, 49},  {7, 0, 49, 49, 98},  {8, 25, 49, 74, 98},
        {9, 49, 49, 98, 98}, {0, 0, 0, 49, 49},   {12, 0, 0, 49, 49},
    };
    for (const Row& row : rows) {
        Rectangle r = rect(0, 0, 99, 99);
        r.resize(Dimensions(50, 50), row.anchor);
        SCOPED_TRACE(row.anchor);
        expectCorners(r, row.x0, row.y0, row.x1, row.y1);
    }
    Rectangle same = rect(3, 4, 12, 13);
    // An unchanged size must leave the rectangle alone; the right-edge rule above would otherwise
    // shift it to 2, 3, 11, 12.
    same.resize(Dimensions(10, 10), 9);
    expectCorners(same, 3, 4, 12, 13);

    const Rectangle placed(Dimensions(4, 2), Point(10, 10, 0), kCenter);
    expectCorners(placed, 8, 9, 11, 10);
}

TEST(Rectangle, MovesAndIntersections)
{
    Rectangle r(Dimensions(10, 10));
    r.moveTo(Point(100, 200, 0), kUpperLeft);
    expectCorners(r, 100, 200, 109, 209);
    // Unlike resize, moveTo puts the inclusive corner exactly on the point, so x runs from -9 to
    // 0.
    r.moveTo(Point(0, 0, 0), kLowerRight);
    expectCorners(r, -9, -9, 0, 0);
    expectCorners(r + Point(9, 9, 0), 0, 0, 9, 9);
    expectCorners(r - Point(1, 2, 0), -10, -11, -1, -2);

    const Rectangle square = rect(0, 0, 9, 9);
    expectCorners(intersection(square, rect(20, 20, 30, 30)), 0, 1, -1, 0);
    // Adjacent squares give x from 10 to 9, a valid width of 0, and the corners are kept. The
    // distant pair above would give a negative width and yields the standard empty rectangle
    // instead.
    expectCorners(intersection(square, rect(10, 0, 19, 9)), 10, 0, 9, 9);
    expectCorners(intersection(square, rect(-5, 3, 4, 20)), 0, 3, 4, 9);
}

TEST(Rectangle, CoordinatesWrapAsThirtyTwoBitIntegers)
{
    Rectangle r = rect(INT32_MAX - 1, 0, INT32_MAX, 0);
    r += Point(2, 0, 0);
    EXPECT_EQ(r.x0, INT32_MIN);
    EXPECT_EQ(r.x1, INT32_MIN + 1);
    EXPECT_EQ(r.getWidth(), 2);
    Rectangle wide;
    wide.x0 = INT32_MIN;
    wide.x1 = INT32_MAX;
    EXPECT_EQ(wide.getWidth(), 0) << "2^32 wraps to 0";
    Point p(INT32_MAX, INT32_MIN, 0);
    // Addition wraps, but multiplication does not: INT32_MAX * 2 would wrap to -2, and the
    // expected result is INT32_MIN.
    p *= 2;
    EXPECT_EQ(p, Point(INT32_MIN, INT32_MIN, 0)) << "out of range products become the smallest integer";
    Point q(7, -7, 1);
    // Division truncates toward zero, so -7 / 2 gives -3 and 1 / 2 gives 0.
    q /= 2;
    EXPECT_EQ(q, Point(3, -3, 0));
    EXPECT_EQ(Point(2.9, -2.9), Point(2, -2, 0));
}

TEST(Dimensions, RejectNegativeSizesAndSerialise)
{
    const std::string negative =
        "[4][2361]Error constructing an object: Cannot have negative dimensions.";
    EXPECT_EQ(thrownBy([] { Dimensions(-1, 5); }), negative);
    // -0.5 would truncate to 0, so the sign has to be tested before the conversion to integers.
    EXPECT_EQ(thrownBy([] { Dimensions(-0.5, 5.0); }), negative);
    EXPECT_EQ(thrownBy([] { rect(0, 0, 0, 0).getSize(); }), "nothing thrown");
    EXPECT_EQ(Dimensions(0, 0), Dimensions());
    EXPECT_EQ(Dimensions(2.9, 3.1), Dimensions(2, 3));

    std::stringstream stream;
    writeObject(stream, Dimensions(258, 1), BigEndian);
    // 258 is 0x0102, written as four bytes with the highest first. The explicit length is needed
    // because the text contains zero bytes.
    EXPECT_EQ(stream.str(), std::string("\0\0\x01\x02\0\0\0\x01", 8));
    Dimensions read;
    readObject(stream, read, BigEndian);
    EXPECT_EQ(read, Dimensions(258, 1));

    // Four 0xFF bytes read as -1. The refusal must come before the object is changed, so it still
    // holds 258 by 1 afterwards.
    std::stringstream negativeBytes(std::string("\xFF\xFF\xFF\xFF\0\0\0\x01", 8));
    EXPECT_EQ(thrownBy([&] { read.read(negativeBytes, BigEndian); }), negative);
    EXPECT_EQ(read, Dimensions(258, 1));
}

TEST(WorldRectangle, ScalesInDoublePrecision)
{
    WorldRectangle r{0.5, 1.0, 0, 2.5, 4.0, 0};
    r *= 3;
    // There is no extra pixel here: (2.5 - 0.5) * 3 = 6. The height is (4 - 1) * 3 / 4 = 2.25.
    EXPECT_DOUBLE_EQ(r.getWidth(), 6.0);
    r /= 4;
    EXPECT_DOUBLE_EQ(r.getHeight(), 2.25);
    WorldPoint p{1, 2, 3};
    p /= 2;
    EXPECT_DOUBLE_EQ(p.z, 1.5);
}
