// The platform services the session stands on: volume files and memory figures.

#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/volume_file.h"
#include "platform_hooks.h"
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

using platform::VolumeFile;

TEST(VolumeFile, UniqueFilesArePrivateAndNameless)
{
    PixaTest::TemporaryFolder folder;
    VolumeFile first, second;
    std::string firstPath, secondPath;
    ASSERT_EQ(VolumeFile::createUnique(folder.path(), "TevImage", first, firstPath), 0);
    ASSERT_EQ(VolumeFile::createUnique(folder.path() + "/", "TevImage", second, secondPath), 0);
    EXPECT_NE(firstPath, secondPath);
    EXPECT_EQ(firstPath.rfind(folder.path() + "/TevImage", 0), 0u) << firstPath;
    EXPECT_EQ(firstPath.size(), folder.path().size() + std::strlen("/TevImage") + 6);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    struct stat status {};
    ASSERT_EQ(fstat(first.descriptor(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_nlink, 0u);

    VolumeFile none;
    std::string path;
    EXPECT_EQ(VolumeFile::createUnique(folder.file("missing"), "TevImage", none, path), ENOENT);
    EXPECT_FALSE(none.isOpen());
}

TEST(VolumeFile, PositionedTransfersRunToTheEnd)
{
    PixaTest::TemporaryFolder folder;
    VolumeFile file;
    ASSERT_EQ(VolumeFile::createExclusive(folder.file("v"), file), 0);
    std::vector<unsigned char> data(300000), back(300000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    ASSERT_EQ(file.writeAt(5000000000, data.data(), data.size()), 0);
    EXPECT_EQ(file.size(), 5000000000 + int64_t(data.size()));
    size_t read = 0;
    ASSERT_EQ(file.readAt(5000000000, back.data(), back.size(), read), 0);
    EXPECT_EQ(read, back.size());
    EXPECT_EQ(back, data);
    ASSERT_EQ(file.readAt(5000000000 + 200000, back.data(), back.size(), read), 0);
    EXPECT_EQ(read, 100000u) << "short only at the end of the file";
    ASSERT_EQ(file.resize(4096), 0);
    EXPECT_EQ(file.size(), 4096);

    VolumeFile again;
    std::ofstream(folder.file("taken")) << "x";
    EXPECT_EQ(VolumeFile::createExclusive(folder.file("taken"), again), EEXIST);
}

TEST(PlatformFigures, HooksOverrideAndRestoreTheTruth)
{
    const platform::MemoryStatus truth = platform::memoryStatus();
    EXPECT_GT(truth.totalPhysical, 0u);
    EXPECT_LE(truth.availablePhysical, truth.totalPhysical);
    {
        MemoryFigures figures(1000, 10);
        EXPECT_EQ(platform::memoryStatus().availablePhysical, 10u);
    }
    EXPECT_GT(platform::memoryStatus().totalPhysical, 1000u);

    PixaTest::TemporaryFolder folder;
    VolumeFile file;
    ASSERT_EQ(VolumeFile::createExclusive(folder.file("v"), file), 0);
    const platform::FileSystemInfo real = platform::fileSystemOf(file.descriptor());
    EXPECT_FALSE(real.name.empty());
    EXPECT_GT(real.freeBytes, 0u);
    {
        FileSystemFigures figures("FAT32", 12345);
        EXPECT_EQ(platform::fileSystemOf(file.descriptor()).name, "FAT32");
        EXPECT_EQ(platform::fileSystemOf(file.descriptor()).freeBytes, 12345u);
    }
    EXPECT_EQ(platform::fileSystemOf(file.descriptor()).name, real.name);

    EXPECT_EQ(platform::allocationGranularity() % 4096, 0u);
    const size_t bytes = 4 * 65536;
    auto* range = static_cast<unsigned char*>(platform::reserveAddressSpace(bytes));
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(platform::commitAddressSpace(range + 65536, 65536));
    std::memset(range + 65536, 0xab, 65536);
    platform::decommitAddressSpace(range + 65536, 65536);
    ASSERT_TRUE(platform::commitAddressSpace(range + 65536, 65536));
    EXPECT_EQ(range[65536 + 100], 0) << "decommitted memory comes back as zeros";
    platform::releaseAddressSpace(range, bytes);
}
