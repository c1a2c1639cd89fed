/*
 * Checks integer boxes whose corners are both inclusive, so a size is the difference of the
 * corners plus one. The conversions between corner and size come first, then growing a box from
 * points, then combining two boxes. Sharing a single row or column already counts as meeting.
 */
#include "imaging/core/values/region.h"

#include <gtest/gtest.h>

using namespace Pixa;

TEST(Region, CornerAndSizeConversions)
{
    EXPECT_EQ(lowerRight(Offset(0, 0), Size(1, 1)), Offset(0, 0));
    EXPECT_EQ(regionSize(Offset(0, 0), Offset(0, 0)), Size(1, 1));
    // The far corner is 3 + 10 - 1 = 12 and -4 + 7 - 1 = 2.
    const BoundingBox box(Offset(3, -4), Size(10, 7));
    EXPECT_EQ(box.upperLeft(), Offset(3, -4));
    EXPECT_EQ(box.size(), Size(10, 7));
    EXPECT_EQ(box.maxX, 12);
    EXPECT_EQ(box.maxY, 2);
}

TEST(Region, SetAndExtend)
{
    BoundingBox b;
    const Offset one(5, 6);
    b.set(1, &one);
    EXPECT_EQ(b.size(), Size(1, 1));
    EXPECT_TRUE(b.contains(one));

    const Offset corners[4] = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};
    // Each point supplies one extreme, so the box must not depend on which comes first.
    const Offset reordered[4] = {corners[2], corners[0], corners[3], corners[1]};
    for (const Offset* points : {corners, reordered}) {
        b.set(4, points);
        EXPECT_EQ(b, BoundingBox(0, 0, 20, 20));
    }
    // Extending by no points, or by points already inside, changes nothing.
    b.extend(0, corners);
    b.extend(2, corners);
    EXPECT_EQ(b, BoundingBox(0, 0, 20, 20));
    b.extend(Offset(-1, 25));
    EXPECT_EQ(b, BoundingBox(-1, 0, 20, 25));
}

TEST(Region, IntersectionUnionContainment)
{
    struct Case {
        BoundingBox a, b;
        bool meet;
        BoundingBox shared;
    } cases[] = {
        {{0, 0, 9, 9}, {9, 0, 20, 9}, true, {9, 0, 9, 9}},
        {{0, 0, 9, 9}, {10, 0, 20, 9}, false, {}},
        {{0, 0, 9, 9}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {{2, 3, 4, 5}, {0, 0, 9, 9}, true, {2, 3, 4, 5}},
        {{1, 1, 1, 1}, {1, 1, 1, 1}, true, {1, 1, 1, 1}},
        {{0, 0, 9, 9}, {0, 10, 9, 12}, false, {}},
    };
    for (const Case& c : cases) {
        // The -7 values show that a miss leaves the output untouched.
        BoundingBox result(-7, -7, -7, -7);
        EXPECT_EQ(c.a.getIntersection(c.b, result), c.meet);
        EXPECT_EQ(c.a.intersects(c.b), c.meet);
        EXPECT_EQ(result, c.meet ? c.shared : BoundingBox(-7, -7, -7, -7));
    }
    BoundingBox u;
    BoundingBox(0, 0, 1, 1).getUnion(BoundingBox(5, 5, 6, 6), u);
    EXPECT_EQ(u, BoundingBox(0, 0, 6, 6));
    BoundingBox(0, 0, 9, 9).getUnion(BoundingBox(2, 2, 3, 3), u);
    EXPECT_EQ(u, BoundingBox(0, 0, 9, 9));
    EXPECT_TRUE(BoundingBox(0, 0, 9, 9).contains(BoundingBox(0, 0, 9, 9)));
    EXPECT_FALSE(BoundingBox(0, 0, 9, 9).contains(BoundingBox(0, 0, 10, 9)));
    // Each coordinate is clamped on its own.
    EXPECT_EQ(BoundingBox(0, 0, 9, 9).clamp(Offset(-5, 100)), Offset(0, 9));
}
