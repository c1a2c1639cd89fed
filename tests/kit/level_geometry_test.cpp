/*
 * Pins the integer arithmetic that carries sizes, points and rectangles between levels, where a
 * positive level divides by a power of two and a negative one multiplies. Single numbers are
 * checked against fixed values and against a long double model. Rectangles have inclusive corners,
 * so the width is right - left + 1, and the later tests cover how they are intersected, clipped to
 * the image and centred.
 */
#include "mrsid/kit/level_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

using namespace Nimbrel;

namespace {

void expectRect(const Mg3Rect& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    EXPECT_EQ(r, Mg3Rect(left, top, right, bottom))
        << r.xLeft << ',' << r.yTop << ',' << r.xRight << ',' << r.yBottom;
}

// sign(v) * ceil(|v| / 2^level), in long double.
int64_t expectedScale(int64_t v, int level)
{
    // Dividing by a power of two is exact here, so ceil sees the true quotient: 5 at level 1 gives
    // 2.5 and then 3. The sign goes back on afterwards, so -5 gives -3.
    const long double magnitude = std::ceil(std::fabs((long double)v) / std::ldexp(1.0L, level));
    return v < 0 ? -int64_t(magnitude) : int64_t(magnitude);
}

}  // namespace

TEST(LevelGeometry, ScaleToLevel)
{
    EXPECT_EQ(scaleToLevel(5, 1), 3);
    EXPECT_EQ(scaleToLevel(4, 1), 2);
    EXPECT_EQ(scaleToLevel(1, 10), 1);
    EXPECT_EQ(scaleToLevel(0, 7), 0);
    EXPECT_EQ(scaleToLevel(0, -7), 0);
    EXPECT_EQ(scaleToLevel(-5, 1), -3);
    EXPECT_EQ(scaleToLevel(5, -2), 20);
    EXPECT_EQ(scaleToLevel(5, 2), 2);
    EXPECT_EQ(scaleToLevel(5, -1), 10);
    // The magnitude 2^31 does not fit in an int32_t, so it must not be formed by plain negation.
    EXPECT_EQ(scaleToLevel(INT32_MIN, 1), -(1 << 30));
    EXPECT_EQ(scaleToLevel(INT32_MIN, 40), -1);
    EXPECT_EQ(scaleToLevel(1 << 30, -2), 0) << "magnification wraps";
    EXPECT_EQ(scaleToLevel(3, -33), 6) << "the shift count is taken modulo 32";
}

TEST(LevelGeometry, ScaleToLevelEqualsTheCeilingOfTheQuotient)
{
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937 random(99);
    for (int level = 0; level <= 40; ++level) {
        for (int64_t v : {int64_t(1), int64_t(-1), int64_t(1000000), int64_t(-1000000), int64_t(999999)})
            ASSERT_EQ(scaleToLevel(int32_t(v), level), expectedScale(v, level)) << v << " @ " << level;
        for (int i = 0; i < 200; ++i) {
            const int32_t v = int32_t(random() % 2000001) - 1000000;
            ASSERT_EQ(scaleToLevel(v, level), expectedScale(v, level)) << v << " @ " << level;
        }
    }
}

TEST(LevelGeometry, SizesAndIntersections)
{
    Mg3Size size;
    // 1001 / 8 = 125.125 and 500 / 8 = 62.5, both rounded up.
    EXPECT_TRUE(isSuccess(sizeAtLevel(Mg3Size(1001, 500), 3, size)));
    EXPECT_EQ(size.width, 126);
    EXPECT_EQ(size.height, 63);
    EXPECT_FALSE(isSuccess(2009));

    expectRect(Mg3Rect(), 0, 0, -1, -1);
    expectRect(Mg3Rect(Mg3Size(4, 3)), 0, 0, 3, 2);
    EXPECT_EQ(Mg3Rect(Mg3Size(4, 3)).width(), 4);

    Mg3Rect a(0, 0, 9, 9);
    // Across, the overlap would run from 20 to 9, a width of -10, and is replaced by 0 to -1;
    // down, the real overlap 5 to 7 is kept.
    a.intersect(Mg3Rect(20, 5, 30, 7));
    expectRect(a, 0, 5, -1, 7);
    Mg3Rect b(0, 0, 9, 9);
    // Rectangles that merely touch give 10 to 9, a width of exactly 0, and that is left as it is.
    b.intersect(Mg3Rect(10, 0, 20, 9));
    expectRect(b, 10, 0, 9, 9);
    Mg3Rect c(0, 0, 9, 9);
    c.intersect(Mg3Rect(0, 20, 9, 30));
    expectRect(c, 0, 0, 9, -1);

    Mg3Rect negative(-3, 4, -1, -2);
    // Each negative coordinate is raised to 0 by itself, so the bottom may end up above the top.
    expectRect(clampToOrigin(negative), 0, 4, 0, 0);
}

TEST(LevelGeometry, MapRectBetweenLevels)
{
    Mg3Rect out;
    // Left and top round down while right and bottom round up, so the result covers the source: 5
    // / 2 becomes 3 here, and 10 / 4 becomes 2 further down.
    EXPECT_EQ(mapRectToLevel(Mg3Rect(2, 0, 5, 0), 1, Mg3Size(1000, 1000), 2, out), 0);
    expectRect(out, 1, 0, 3, 0);
    // At the source level the image is 10 by 4, so 9 and 3 are its last column and row and map to
    // the last ones of the target, 19 and 7, not to 18 and 6. The next case stops short of the
    // edge and is simply doubled.
    mapRectToLevel(Mg3Rect(0, 0, 9, 3), -1, Mg3Size(20, 8), 0, out);
    expectRect(out, 0, 0, 19, 7);
    mapRectToLevel(Mg3Rect(0, 0, 8, 2), -1, Mg3Size(20, 8), 0, out);
    expectRect(out, 0, 0, 16, 4);
    mapRectToLevel(Mg3Rect(10, 10, 40, 40), 2, Mg3Size(40, 40), 2, out);
    expectRect(out, 2, 2, 9, 9);  // clipped to the 10 by 10 image at the level
    mapRectToLevel(Mg3Rect(-3, 1, 2, 1), 1, Mg3Size(100, 100), 1, out);
    expectRect(out, 0, 0, 1, 1);
    mapRectToLevel(Mg3Rect(1, 2, 3, 4), 0, Mg3Size(5, 5), 0, out);
    expectRect(out, 1, 2, 3, 4);
    mapRectToLevel(Mg3Rect(0, 0, INT32_MAX, INT32_MAX), 40, Mg3Size(INT32_MAX, 5), 40, out);
    expectRect(out, 0, 0, 0, 0);
}

TEST(LevelGeometry, CentredRectangles)
{
    Mg3Rect out(7, 7, 7, 7);
    EXPECT_EQ(centredRectAtLevel(100, 60, 10, 5, 1, out), 0);
    // The centre is (50, 30) at level 1; ten columns start at 50 - 5 and five rows at 30 - 2.
    expectRect(out, 45, 28, 54, 32);
    // A width of 0 is refused, and the output keeps its earlier corners.
    EXPECT_EQ(centredRectAtLevel(100, 60, 0, 5, 1, out), 2009);
    expectRect(out, 45, 28, 54, 32);
    centredRectAtLevel(10, 10, 4, 4, -1, out);
    expectRect(out, 18, 18, 21, 21);
    centredRectAtLevel(-7, 0, 1, 1, 40, out);
    expectRect(out, -1, 0, -1, 0);
}
