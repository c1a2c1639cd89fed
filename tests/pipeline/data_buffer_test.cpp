/*
 * Pins down who owns the bytes behind a DataBuffer and when its block is replaced. Sizes are
 * checked first, then copying and assignment, which must give each buffer separate storage, and
 * last a view over borrowed memory. The fill helper gives blocks a recognisable pattern, so that a
 * comparison shows the bytes were really carried over.
 */
#include "imaging/core/pipeline/data_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Pixa;

namespace {

// Values wrap at 256: filling 300 bytes from 7 puts 255 at index 248 and 0 at index 249.
void fill(DataBuffer& b, unsigned char first)
{
    for (int i = 0; i < b.numBytes(); ++i)
        b.data()[i] = static_cast<unsigned char>(first + i);
}

// A buffer over memory it does not own, as image and tile views are.
class ViewBuffer : public DataBuffer {
public:
    ViewBuffer(unsigned char* data, int n) { setView(data, n); }
};

}  // namespace

TEST(DataBuffer, BlocksBySize)
{
    DataBuffer none;
    EXPECT_EQ(none.numBytes(), 0);
    EXPECT_EQ(none.data(), nullptr);

    DataBuffer empty(0);
    EXPECT_EQ(empty.numBytes(), 0);
    EXPECT_NE(empty.data(), nullptr) << "a block even for 0 bytes";

    DataBuffer row(24);
    ASSERT_EQ(row.numBytes(), 24);
    EXPECT_TRUE(std::all_of(row.data(), row.data() + 24, [](unsigned char b) { return b == 0; }));
    const DataBuffer& constRow = row;
    EXPECT_EQ(constRow.data(), row.data());

    // Unlike construction with 0, which still gives a block, resizing to 0 leaves a null pointer.
    EXPECT_EQ(row.setSize(0), nullptr);
    EXPECT_EQ(row.data(), nullptr);
    EXPECT_EQ(row.numBytes(), 0);
    unsigned char* grown = row.setSize(100);
    EXPECT_EQ(row.data(), grown);
    EXPECT_EQ(row.numBytes(), 100);
}

TEST(DataBuffer, CopiesOwnTheirBytes)
{
    DataBuffer original(300);
    fill(original, 7);
    DataBuffer copy(original);
    ASSERT_EQ(copy.numBytes(), 300);
    EXPECT_NE(copy.data(), original.data());
    EXPECT_TRUE(std::equal(copy.data(), copy.data() + 300, original.data()));

    // Starts at 5 bytes so that the assignment has to bring the size along; comparing 300 bytes
    // would otherwise run past the block.
    DataBuffer assigned(5);
    assigned = original;
    EXPECT_NE(assigned.data(), original.data());
    EXPECT_TRUE(std::equal(assigned.data(), assigned.data() + 300, original.data()));

    const DataBuffer empty(0);
    DataBuffer fromEmpty(empty);
    EXPECT_EQ(fromEmpty.numBytes(), 0);
    EXPECT_EQ(fromEmpty.data(), nullptr) << "bytes are copied only from a size of 1";
    assigned = empty;
    EXPECT_EQ(assigned.data(), nullptr);
}

TEST(DataBuffer, AssigningItselfChangesNothing)
{
    DataBuffer b(16);
    fill(b, 1);
    unsigned char* block = b.data();
    DataBuffer& same = b;
    b = same;
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.numBytes(), 16);
    // The last byte filled is 1 + 15 = 16.
    EXPECT_EQ(b.data()[15], 16);
}

TEST(DataBuffer, ViewsNeverFreeWhatTheyShow)
{
    std::vector<unsigned char> memory(64, 9);
    {
        ViewBuffer view(memory.data(), 64);
        EXPECT_EQ(view.data(), memory.data());
        DataBuffer copy(view);
        EXPECT_EQ(copy.data()[63], 9);
        view.setSize(8);  // a new block of its own, freed with the view
        EXPECT_NE(view.data(), memory.data());
    }
    {
        ViewBuffer view(memory.data(), 64);
        // The cast selects DataBuffer's assignment, since ViewBuffer's own accepts only another
        // ViewBuffer.
        static_cast<DataBuffer&>(view) = DataBuffer(4);
    }
    // Had the assignment written through the view, the zeros of the new 4-byte buffer would have
    // replaced this 9.
    EXPECT_EQ(memory[0], 9);
}
