// The platform services the session stands on: volume files and memory figures.

#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/volume_file.h"
#include "platform_hooks.h"
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::VolumeFile;

// createUnique returns 0 or an errno value and passes back the path it made up, even though that
// name is already gone from the folder when it returns.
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
    // No directory entry is left, so the file lives only as long as something holds it open.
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
    // The offset is above 4294967295, so one cut to 32 bits would land elsewhere and the size
    // check would fail.
    ASSERT_EQ(file.writeAt(5000000000, data.data(), data.size()), 0);
    EXPECT_EQ(file.size(), 5000000000 + int64_t(data.size()));
    size_t read = 0;
    ASSERT_EQ(file.readAt(5000000000, back.data(), back.size(), read), 0);
    EXPECT_EQ(read, back.size());
    EXPECT_EQ(back, data);
    // Starting 200000 bytes into the 300000 written leaves 100000 to read; the short count comes
    // with a return of 0, not an error.
    ASSERT_EQ(file.readAt(5000000000 + 200000, back.data(), back.size(), read), 0);
    EXPECT_EQ(read, 100000u) << "short only at the end of the file";
    ASSERT_EQ(file.resize(4096), 0);
    EXPECT_EQ(file.size(), 4096);

    VolumeFile again;
    std::ofstream(folder.file("taken")) << "x";
    EXPECT_EQ(VolumeFile::createExclusive(folder.file("taken"), again), EEXIST);
}

// Batches of reads give what readAt gives read by read: more reads than one call takes,
// empty ones, reads across and past the end of the file, from several threads at once
// (whose rings go with them), and in a forked child, which must not share its parent's
// ring.
TEST(VolumeFile, BatchesReadAsReadAtDoes)
{
    PixaTest::TemporaryFolder folder;
    VolumeFile file;
    ASSERT_EQ(VolumeFile::createExclusive(folder.file("v"), file), 0);
    constexpr int64_t kFileBytes = 1 << 20;
    std::vector<unsigned char> data(kFileBytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 13 + i / 509);
    ASSERT_EQ(file.writeAt(0, data.data(), data.size()), 0);

    // Gives a bool instead of asserting, so that threads can count failures and the forked child
    // can turn the result into its exit status.
    const auto check = [&](unsigned seed) {
        constexpr size_t kReads = 300;
        std::vector<platform::VolumeRead> reads(kReads);
        std::vector<std::vector<unsigned char>> buffers(kReads);
        for (size_t i = 0; i < kReads; ++i) {
            // Unsigned arithmetic wraps, so each seed gives a fixed, repeatable spread of lengths
            // and offsets.
            const unsigned mix = unsigned(i) * 2654435761u + seed;
            const size_t bytes = i % 7 == 0 ? 0 : mix % 70000;
            // Every eleventh read starts between 100 bytes before the end of the file and 199
            // bytes after it.
            const int64_t offset = i % 11 == 0 ? kFileBytes - 100 + int64_t(mix % 300) : int64_t(mix % kFileBytes);
            // The extra byte must still be 0xEE afterwards, which shows that the read did not run
            // beyond its length; it also gives empty reads a real buffer.
            buffers[i].assign(bytes + 1, 0xEE);
            // The count starts at 12345, so an empty read whose count is never set is noticed.
            reads[i] = {offset, buffers[i].data(), bytes, 12345};
        }
        if (file.readBatch(reads.data(), reads.size()) != 0)
            return false;
        for (size_t i = 0; i < kReads; ++i) {
            const platform::VolumeRead& read = reads[i];
            // What is left of the file from the offset, held between 0 and the length asked for:
            // 5000 bytes asked 100 before the end give 100, and a read starting past the end gives
            // 0.
            const size_t expected =
                size_t(std::clamp<int64_t>(kFileBytes - read.offset, 0, int64_t(read.bytes)));
            if (read.read != expected || buffers[i][read.bytes] != 0xEE ||
                !std::equal(buffers[i].begin(), buffers[i].begin() + std::ptrdiff_t(expected),
                            data.begin() + read.offset))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(check(1));
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    // Counted after the first check, so whatever this thread keeps open for its batches is already
    // included; the descriptor that the listing itself uses is in both counts.
    const auto filesBefore = openFiles();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (unsigned round = 0; round < 5; ++round)
                failures += check(t * 100 + round) ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(openFiles(), filesBefore) << "a thread's ring goes with the thread";

    // Forked only after the threads are joined and after this thread has run a batch, so the child
    // inherits a state already in use.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors or exit handlers, so its copy of the
    // temporary folder object is never destroyed under the parent.
    if (child == 0)
        _exit(check(7) && check(8) ? 0 : 1);
    EXPECT_TRUE(check(9));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(check(10));

    VolumeFile closed;
    unsigned char byte = 0;
    platform::VolumeRead reads[2] = {{0, &byte, 1, 0}, {1, &byte, 1, 0}};
    EXPECT_EQ(closed.readBatch(reads, 2), EBADF);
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
    // Free space may have changed in the meantime, so only the name is compared.
    EXPECT_EQ(platform::fileSystemOf(file.descriptor()).name, real.name);

    EXPECT_EQ(platform::allocationGranularity() % 4096, 0u);
    const size_t bytes = 4 * 65536;
    auto* range = static_cast<unsigned char*>(platform::reserveAddressSpace(bytes));
    ASSERT_NE(range, nullptr);
    // Only the second 65536 bytes of the reserved range are committed; the rest must not be
    // touched.
    ASSERT_TRUE(platform::commitAddressSpace(range + 65536, 65536));
    std::memset(range + 65536, 0xab, 65536);
    // Decommitting drops the contents but keeps the reservation, so the same addresses can be
    // committed again.
    platform::decommitAddressSpace(range + 65536, 65536);
    ASSERT_TRUE(platform::commitAddressSpace(range + 65536, 65536));
    EXPECT_EQ(range[65536 + 100], 0) << "decommitted memory comes back as zeros";
    platform::releaseAddressSpace(range, bytes);
}
