#include "host/base/dr_array.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DrArray, GrowsInsertsAndRemoves)
{
    DrArray<int> a(0, 8);
    EXPECT_TRUE(a.isEmpty());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.append(i), i);
    EXPECT_EQ(a.length(), 20);
    EXPECT_GE(a.physicalLength(), 20);
    a.insertAt(0, -1).insertAt(99, 100);  // past the end appends
    EXPECT_EQ(a.first(), -1);
    EXPECT_EQ(a.last(), 100);
    a.removeAt(1);  // the next element moves into its place
    EXPECT_EQ(a[1], 1);
    EXPECT_TRUE(a.remove(7));
    EXPECT_FALSE(a.contains(7));
    int at = -1;
    EXPECT_TRUE(a.find(8, at));
    EXPECT_EQ(at, 7);
    EXPECT_FALSE(a.find(8, at, 8));
    a.removeFirst().removeLast();
    EXPECT_EQ(a.length(), 18);
    a.reverse();
    EXPECT_EQ(a.first(), 19);
}

TEST(DrArray, LengthsAndRoom)
{
    DrArray<std::string> a(5, 3);
    EXPECT_EQ(a.physicalLength(), 5);
    EXPECT_EQ(a.growLength(), 3);
    a.setLogicalLength(3);
    EXPECT_EQ(a.length(), 3);
    EXPECT_EQ(a[2], "");
    a.setAll("x");
    a.setLogicalLength(1);
    EXPECT_EQ(a.length(), 1);
    // Room never drops below the elements in use; emptied, it can be given back whole.
    a.setPhysicalLength(0);
    EXPECT_EQ(a.physicalLength(), 1);
    a.setLogicalLength(0).setPhysicalLength(0);
    EXPECT_EQ(a.physicalLength(), 0);
    DrArray<std::string> b;
    b.append("y");
    a.append("x");
    a.append(b);
    EXPECT_EQ(a.length(), 2);
    EXPECT_EQ(a[1], "y");
    DrArray<std::string> copy = a;
    EXPECT_EQ(copy, a);
}

// Callers append an array's own elements (a closing point is its first): growing the room
// must not free the element being copied. ASan reports the read otherwise.
TEST(DrArray, OwnElementsAppendAndInsertWhileTheRoomGrows)
{
    DrArray<std::string> a(1, 1);
    a.append(std::string(40, 'a'));
    for (int i = 0; i < 6; ++i)
        a.append(a.first());
    a.insertAt(0, a.last());
    a.append(a);
    EXPECT_EQ(a.length(), 16);
    for (int i = 0; i < a.length(); ++i)
        EXPECT_EQ(a[i], std::string(40, 'a'));
}

}  // namespace
