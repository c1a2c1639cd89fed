/*
 * Checks how a volume hands out space in one temporary file: the limits it takes from the file
 * system, how the file is made, and how freed blocks are reused or squeezed out. reserve takes a
 * page count and a page size and passes back a VolumeBlock pointer whose offset and size tell
 * where the space lies. Faked file system figures are set up before the volume, so they hold for
 * its whole life.
 */
#include "imaging/core/paging/page_file_volume_p.h"
#include "imaging/core/values/exceptions.h"
#include "platform_hooks.h"
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

using namespace Pixa;

namespace {

// The ext4 row reports more free bytes than a signed offset can express, so the expected limit
// stops here.
constexpr int64_t kMaxLimit = std::numeric_limits<int64_t>::max();

}  // namespace

// The expected limit is the smaller of the free space and the cap for the file system's name. FAT
// with 10 GB free stops at 2147483646, but with 1 GB free it gets 1073741824. The lower-case row
// expects the same cap, so case does not matter.
TEST(PageFileVolume, SizeLimitFollowsTheFileSystem)
{
    PixaTest::TemporaryFolder folder;
    struct Case {
        const char* name;
        uint64_t freeBytes;
        int64_t limit;
    } cases[] = {
        {"NTFS", 10 * kGigabyte, int64_t(10 * kGigabyte)},
        {"FAT32", 10 * kGigabyte, 4294967294},
        {"FAT", 10 * kGigabyte, 2147483646},
        {"FAT", 1 * kGigabyte, int64_t(1 * kGigabyte)},
        {"fat", 3 * kGigabyte, 2147483646},
        {"exFAT", 10 * kGigabyte, int64_t(10 * kGigabyte)},
        {"ext4", std::numeric_limits<uint64_t>::max(), kMaxLimit},
    };
    int n = 0;
    for (const Case& c : cases) {
        FileSystemFigures figures(c.name, c.freeBytes);
        PageFileVolume volume(PixaTest::fileSpecifierOf(folder.file("volume" + std::to_string(n++))));
        EXPECT_EQ(volume.sizeLimit(), c.limit) << c.name << " " << c.freeBytes;
        EXPECT_EQ(volume.ceiling(), c.limit);
    }
}

TEST(PageFileVolume, IsCreatedExclusivelyAndLeavesNoName)
{
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("TevImageVolume");
    {
        PageFileVolume volume(PixaTest::fileSpecifierOf(path));
        EXPECT_FALSE(std::filesystem::exists(path)) << "the name goes as soon as the file is made";
    }
    std::ofstream(path) << "somebody else's file";
    // Code 1 marks a path that is already taken, and 0 a folder that does not exist.
    struct Case {
        std::string path;
        int code;
        std::string message;
    } cases[] = {
        {path, 1, "Unable to create file: " + path + "\n"},  // never taken over
        {folder.file("missing/volume"), 0, "Unable to create file: " + folder.file("missing/volume") + "\n"},
        {"", 0, "Unable to create file."},
    };
    for (const Case& c : cases) {
        PixaExceptionPtr e = catchPixa([&] { PageFileVolume volume(PixaTest::fileSpecifierOf(c.path)); });
        ASSERT_TRUE(dynamic_cast<TemporaryFilePagingSystemException*>(e.get())) << c.path;
        EXPECT_EQ(errorOf(*e), c.code) << c.path;
        EXPECT_STREQ(e->getMessage().c_str(), c.message.c_str());
    }
    std::string content;
    std::getline(std::ifstream(path), content);
    EXPECT_EQ(content, "somebody else's file");
}

TEST(PageFileVolume, FreedBlocksAreReusedOnlyWhenTheyFitAlmostExactly)
{
    PixaTest::TemporaryFolder folder;
    PageFileVolume volume(PixaTest::fileSpecifierOf(folder.file("v")));
    constexpr int kPage = 4096;
    VolumeBlock* loose = nullptr;
    VolumeBlock* snug = nullptr;
    VolumeBlock* block = nullptr;
    ASSERT_TRUE(volume.reserve(10, kPage, loose));
    ASSERT_TRUE(volume.reserve(1, 9 * kPage + 100, snug));
    ASSERT_TRUE(volume.reserve(1, kPage, block));  // keeps the holes from being the end
    // The blocks lie end to end: 40960 bytes, then 36964, then 4096, so the used end is 82020.
    const int64_t end = volume.usedEnd();

    // Ten pages free for nine: one page would go spare, so the file grows instead.
    volume.freeBlock(loose);
    ASSERT_TRUE(volume.reserve(9, kPage, block));
    EXPECT_EQ(block->offset, end);
    // Nine pages and 100 bytes free for nine: the best fit, taken; the 100 bytes stay
    // counted free until compaction.
    volume.freeBlock(snug);
    // The 36864 bytes asked for leave 100 of the hole of 36964 at offset 40960; the ten-page hole
    // at 0 would leave 4096.
    ASSERT_TRUE(volume.reserve(9, kPage, block));
    EXPECT_EQ(block->offset, 10 * kPage);
    EXPECT_EQ(block->size, 9 * kPage);
    EXPECT_EQ(volume.freeBytes(), 10 * kPage + 100);
}

TEST(PageFileVolume, CompactsOnceHolesExceedAQuarterOfTheUsedLength)
{
    PixaTest::TemporaryFolder folder;
    // Both cases fill 4096 KB before freeing: a hole of 1100 KB is about 27 percent of that, one
    // of 600 KB about 15 percent.
    struct Case {
        int64_t hole;
        bool compacts;
    } cases[] = {{1100 * 1024, true}, {600 * 1024, false}};
    for (const Case& c : cases) {
        // Named by appending: GCC 12 at -O3 takes "v" + std::string&& for a memcpy of
        // absurd length (a false -Wrestrict alarm, GCC bug 105329).
        PageFileVolume volume(PixaTest::fileSpecifierOf(folder.file(std::to_string(c.hole) + ".volume")));
        VolumeBlock* hole = nullptr;
        VolumeBlock* kept = nullptr;
        VolumeBlock* next = nullptr;
        ASSERT_TRUE(volume.reserve(1, int(c.hole), hole));
        ASSERT_TRUE(volume.reserve(1, int(4 * kMegabyte - c.hole), kept));
        volume.freeBlock(hole);
        ASSERT_TRUE(volume.reserve(1, 8, next));
        if (c.compacts) {
            // Compaction updates the offset in the caller's block, so an offset copied earlier
            // would be stale.
            EXPECT_EQ(kept->offset, 0) << "moved down into the hole";
            EXPECT_EQ(next->offset, int64_t(4 * kMegabyte) - c.hole);
            EXPECT_EQ(volume.freeBytes(), 0);
        } else {
            EXPECT_EQ(kept->offset, c.hole);
            EXPECT_EQ(next->offset, int64_t(4 * kMegabyte));
        }
    }
}

TEST(PageFileVolume, SizeLimitNeverCutsUsedSpace)
{
    PixaTest::TemporaryFolder folder;
    FileSystemFigures figures("NTFS", 64 * kMegabyte);
    PageFileVolume volume(PixaTest::fileSpecifierOf(folder.file("v")));
    VolumeBlock* block = nullptr;
    ASSERT_TRUE(volume.reserve(16, 65536, block));
    // The 16 pages use exactly 1 MB, so a request for 512 KB returns false yet still lowers the
    // limit from 64 MB to 1 MB.
    EXPECT_FALSE(volume.setSizeLimit(512 * 1024));
    EXPECT_EQ(volume.sizeLimit(), 1024 * 1024) << "the limit stops at the used end";
    EXPECT_FALSE(volume.reserve(1, 8, block));
    EXPECT_FALSE(volume.setSizeLimit(65 * kMegabyte)) << "above the ceiling";
    EXPECT_EQ(volume.sizeLimit(), 1024 * 1024);
    EXPECT_TRUE(volume.setSizeLimit(2 * 1024 * 1024));
    EXPECT_EQ(volume.sizeLimit(), 2 * 1024 * 1024);
    EXPECT_TRUE(volume.reserve(15, 65536, block));
    // The used end is now 31 pages, 2031616 bytes; one more would bring it to exactly 2097152, the
    // limit.
    EXPECT_FALSE(volume.reserve(1, 65536, block)) << "the end may not reach the limit";
}
