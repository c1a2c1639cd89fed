/*
 * Checks that the kit's streams and size queries cope with a file longer than 4 GiB. The fixture
 * builds a sparse file for each test and writes text markers at three offsets through a raw
 * descriptor, which stays open so that pread can supply the expected bytes independently of the
 * streams. The first test drives the streams that carry 64-bit positions, and the second checks
 * that 32-bit answers fail instead of giving a wrapped number.
 */
#include "mrsid/kit/compat_buffered_file_stream.h"
#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/compat_stream_adapter.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/kernel_file_streams.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

constexpr int64_t kFileSize = int64_t(5) << 30;
// Past 2^31 and past 2^32, where 32-bit positions end.
const int64_t kMarkers[] = {(int64_t(1) << 31) + 5, (int64_t(1) << 32) + 11, kFileSize - 64};

// A sparse file of 5 GiB holding a marker at each of the offsets, and its descriptor for
// positioned reads to compare with.
class LargeFile : public kit_test::ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        m_path = path("large.sid");
        m_descriptor = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(m_descriptor, 0);
        // Sets the length without writing data, so everything between the markers reads as zeros
        // and takes little disk space where the file system keeps holes.
        ASSERT_EQ(::ftruncate(m_descriptor, kFileSize), 0);
        for (int64_t offset : kMarkers) {
            const std::string marker = "marker@" + std::to_string(offset);
            ASSERT_EQ(::pwrite(m_descriptor, marker.data(), marker.size(), offset), ssize_t(marker.size()));
        }
    }

    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the descriptor may still be
        // -1.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        ScratchFolder::TearDown();
    }

    std::string preadAt(int64_t offset, std::size_t count) const
    {
        std::string bytes(count, '\0');
        // A short read shortens the string, and a failed one (-1) is raised to 0 and gives an
        // empty string, which the marker check in the test then rejects.
        bytes.resize(std::size_t(std::max<ssize_t>(::pread(m_descriptor, bytes.data(), count, offset), 0)));
        return bytes;
    }

    std::string m_path;
    int m_descriptor = -1;
};

}  // namespace

TEST_F(LargeFile, DescriptorStreamsReachEveryOffset)
{
    CompatWin32FileStream compat;
    ASSERT_TRUE(compat.open(m_path.c_str(), "rb"));
    KernelWin32FileStream kernel;
    kernel.initialize(m_path.c_str(), "rb");
    ASSERT_EQ(kernel.open(), 0);
    auto* wrapped = new CompatWin32FileStream;
    ASSERT_TRUE(wrapped->open(m_path.c_str(), "rb"));
    CompatStreamAdapter adapter(*wrapped, true);

    for (int64_t offset : kMarkers) {
        SCOPED_TRACE(offset);
        // The marker takes 17 of the 24 bytes, as in "marker@2147483653", and the rest are zeros
        // from the hole.
        const std::string expected = preadAt(offset, 24);
        ASSERT_EQ(expected.rfind("marker@", 0), 0u);

        ASSERT_TRUE(compat.seek64(offset, kSeekFromStart));
        std::string bytes(24, '\0');
        ASSERT_TRUE(compat.read(bytes.data(), 24));
        EXPECT_EQ(bytes, expected);
        uint32_t narrow = 0;
        // After the first marker the position is 2147483677, which an unsigned 32-bit number could
        // hold; it is refused all the same, because the limit is the signed range.
        EXPECT_FALSE(compat.tell(narrow)) << "past 2^31 - 1";
        int64_t wide = 0;
        EXPECT_TRUE(compat.tell64(wide));
        EXPECT_EQ(wide, offset + 24);

        ASSERT_EQ(kernel.seek(offset, kSeekFromStart), 0);
        EXPECT_EQ(kernel.read(bytes.data(), 24), 24u);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(kernel.tell(), offset + 24);

        ASSERT_EQ(adapter.seek(offset, kSeekFromStart), 0);
        EXPECT_EQ(adapter.read(bytes.data(), 24), 24u);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(adapter.tell(), offset + 24);
    }
    // With four bytes left, a request for ten yields 4 and sets the end-of-file state.
    ASSERT_EQ(kernel.seek(-4, kSeekFromEnd), 0);
    std::string tail(10, '\0');
    EXPECT_EQ(kernel.read(tail.data(), 10), 4u);
    EXPECT_TRUE(kernel.isEOF());
}

TEST_F(LargeFile, ThirtyTwoBitSizesRefuseRatherThanWrap)
{
    try {
        FileSpecification(m_path).getSize();
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.getKind(), IOException::kOpen);
    }
    CompatBufferedFileStream memory;
    EXPECT_FALSE(memory.open(m_path.c_str(), "rb"));
    EXPECT_FALSE(memory.isOpen());

    CompatFileStream narrow;
    ASSERT_TRUE(narrow.open(m_path.c_str(), "rb"));
    // Neither offset exceeds INT32_MAX, but together they bring the position to 2147483747.
    ASSERT_TRUE(narrow.seek(INT32_MAX, kSeekFromStart));
    ASSERT_TRUE(narrow.seek(100, kSeekFromCurrent));
    uint32_t position = 0;
    EXPECT_FALSE(narrow.tell(position)) << "a position past 2^31 - 1 does not fit its answer";
    CompatStreamAdapter adapter(narrow, false);
    // The offset 2^32 + 11 is beyond the narrow stream, so seek answers 1 instead of the 0 of
    // success, and tell answers -1 instead of a position.
    EXPECT_EQ(adapter.seek(kMarkers[1], kSeekFromStart), 1);
    EXPECT_EQ(adapter.tell(), -1);
}
