/*
 * Tests the paging system that keeps image tiles in temporary volume files. An allocation is a
 * grid of equal pages in one block: allocate gives a handle, pageOf turns row and column into a
 * page number, and releasing the pages lets the block and handle be used again. Page contents come
 * from seeds, so a test can rebuild what it expects without storing it. Small checks on handles,
 * limits and failures stand beside two long runs that move data while the volume compacts, one on
 * a single thread and one on several.
 */
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/paging/page_file_volume_p.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/values/exceptions.h"
#include "platform_hooks.h"
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <map>
#include <numeric>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Pixa;

namespace {

// Fills a page with bytes that tell the allocation, the page and a round apart.
void fillPage(unsigned char* page, int bytes, uint32_t seed)
{
    // The generator gives the same bytes for the same seed, so a seed is enough to check a page
    // later.
    std::mt19937 random(seed);
    for (int i = 0; i < bytes; ++i)
        page[i] = static_cast<unsigned char>(random());
}

// Answers requests for another volume with a fixed yes or no, and records how often it was asked
// and for how many bytes.
class CountingVolumeRequests : public AddPagingVolumeInterface {
public:
    CountingVolumeRequests(bool agree, std::string path, int64_t limit = 0)
        : m_agree(agree), m_path(std::move(path)), m_limit(limit)
    {
    }
    bool requestVolume(int bytesNeeded, FileSpecifier& file, int64_t& maxBytes) override
    {
        ++requests;
        lastBytesNeeded = bytesNeeded;
        // The request number ends the name, giving for example "added1" and then "added2", so
        // repeated requests do not name the same file. The name is filled in even when the answer
        // is no.
        file = PixaTest::fileSpecifierOf(m_path + std::to_string(requests));
        maxBytes = m_limit;
        return m_agree;
    }
    int requests = 0;
    int lastBytesNeeded = 0;

private:
    bool m_agree;
    std::string m_path;
    int64_t m_limit;
};

}  // namespace

TEST(TempPagingSystem, OnlyAllOnesIsTheInvalidHandle)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    EXPECT_TRUE(paging.isInvalidHandle(paging.invalidHandle()));
    EXPECT_TRUE(paging.isInvalidHandle(-1));
    // All ones in one 32-bit half but not in the other: both halves have to be compared before a
    // handle counts as invalid.
    EXPECT_FALSE(paging.isInvalidHandle(PageHandle(int64_t(0xFFFFFFFF00000000ull))));
    EXPECT_FALSE(paging.isInvalidHandle(PageHandle(0x00000000FFFFFFFFll)));
    EXPECT_FALSE(paging.isInvalidHandle(0));
    EXPECT_TRUE(paging.isWritable(0));
}

TEST(TempPagingSystem, ReleasedAllocationsGiveBackBlockAndHandle)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    const PageHandle first = paging.allocate(2, 3, 4096);
    const PageHandle second = paging.allocate(1, 1, 4096);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    std::vector<PageNumber> pages;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            pages.push_back(paging.pageOf(first, row, column));
    // Pages are numbered row by row: row 1, column 2 of three columns is 1 * 3 + 2 = 5.
    EXPECT_EQ(pages, (std::vector<PageNumber>{0, 1, 2, 3, 4, 5}));

    const int64_t end = paging.volume(0)->usedEnd();
    // Stops one page short. The block is given back as a whole with its last page, so five
    // released pages out of six free nothing yet.
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        paging.releasePage(first, pages[i]);
    EXPECT_EQ(paging.volume(0)->freeBytes(), 0) << "one page is still in use";
    paging.releasePage(first, pages.back());
    EXPECT_EQ(paging.volume(0)->freeBytes(), 6 * 4096);
    paging.releasePage(first, 0);  // a handle no longer held: nothing happens

    EXPECT_EQ(paging.allocate(2, 3, 4096), first) << "the handle comes back";
    EXPECT_EQ(paging.volume(0)->usedEnd(), end) << "and so does the block";
    // Handles 0 and 1 are both held again, so the next one is 2.
    EXPECT_EQ(paging.allocate(1, 2, 4096), 2);
}

TEST(TempPagingSystem, RefusesPagesOutsideTheAllocation)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    const PageHandle handle = paging.allocate(2, 2, 64);
    std::vector<unsigned char> buffer(256);
    // The 2 by 2 grid has pages 0 to 3. The first entry is valid and the second is one past the
    // end, so the whole list must be checked and not just its start.
    const PageNumber outside[] = {0, 4};
    const PageNumber negative = -1;
    auto refused = [](auto&& operation) {
        PixaExceptionPtr e = catchPixa(operation);
        return dynamic_cast<TemporaryFilePagingSystemException*>(e.get()) != nullptr;
    };
    EXPECT_TRUE(refused([&] { paging.readPages(handle, 2, outside, buffer.data()); }));
    EXPECT_TRUE(refused([&] { paging.writePage(handle, negative, buffer.data()); }));
    EXPECT_TRUE(refused([&] { paging.readPage(handle + 1, 0, buffer.data()); }));
    EXPECT_TRUE(refused([&] { paging.pageOf(handle, 2, 0); }));
    // Impossible sizes give the invalid handle and do not throw, unlike bad pages above.
    EXPECT_TRUE(paging.isInvalidHandle(paging.allocate(0, 3, 64)));
    EXPECT_TRUE(paging.isInvalidHandle(paging.allocate(3, 3, -64)));
    // 65536 times 65536 is 2^32 pages, which does not fit in an int and would wrap to zero in 32
    // bits.
    EXPECT_TRUE(paging.isInvalidHandle(paging.allocate(65536, 65536, 64)));
}

// Pages of every size come back byte for byte through writes and reads in runs, while
// allocations come and go and the volume compacts under them.
TEST(TempPagingSystem, RandomPagesRoundTrip)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    struct Allocation {
        PageHandle handle;
        int pageCount;
        int pageBytes;
        std::vector<uint32_t> seeds;  // 0: never written
    };
    std::vector<Allocation> live;
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(1234);
    std::vector<unsigned char> buffer, expected;
    bool compacted = false;
    int pagesChecked = 0;

    // The buffer holds pages in the order they were asked for, so the i-th entry of the list
    // starts at i * pageBytes whatever its page number is.
    auto check = [&](const Allocation& a, const std::vector<PageNumber>& pages) {
        buffer.assign(pages.size() * size_t(a.pageBytes), 0);
        paging.readPages(a.handle, int(pages.size()), pages.data(), buffer.data());
        for (size_t i = 0; i < pages.size(); ++i) {
            expected.resize(size_t(a.pageBytes));
            fillPage(expected.data(), a.pageBytes, a.seeds[size_t(pages[i])]);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + long(i) * a.pageBytes))
                << "handle " << a.handle << " page " << pages[i];
            ++pagesChecked;
        }
    };
    // The entry is erased last because a is a reference into live and would not survive the erase.
    auto release = [&](size_t index) {
        const Allocation& a = live[index];
        for (int page = 0; page < a.pageCount; ++page)
            paging.releasePage(a.handle, page);
        live.erase(live.begin() + long(index));
    };

    // Runs until enough pages have been compared, not for a fixed number of steps. step starts at
    // 1, so no seed is 0, the value that stands for unwritten.
    for (uint32_t step = 1; pagesChecked < 10000; ++step) {
        if (live.size() < 3 || random() % 4 == 0) {
            const int rows = int(1 + random() % 6), columns = int(1 + random() % 6);
            // Multiples of 8 from 8 to 8192 bytes.
            const int pageBytes = int(8 * (1 + random() % 1024));
            Allocation a{paging.allocate(rows, columns, pageBytes), rows * columns, pageBytes, {}};
            ASSERT_FALSE(paging.isInvalidHandle(a.handle));
            for (int row = 0; row < rows; ++row)
                for (int column = 0; column < columns; ++column)
                    paging.pageOf(a.handle, row, column);
            // Every page written once, in runs of neighbours and out of order.
            std::vector<PageNumber> pages(size_t(a.pageCount));
            std::iota(pages.begin(), pages.end(), 0);
            // With six pages and a shift of 2 the order becomes 2, 3, 4, 5, 0, 1: two runs of
            // neighbours with a jump between them.
            std::rotate(pages.begin(), pages.begin() + long(random() % pages.size()), pages.end());
            a.seeds.resize(pages.size());
            buffer.resize(pages.size() * size_t(pageBytes));
            for (size_t i = 0; i < pages.size(); ++i) {
                a.seeds[size_t(pages[i])] = step * 1000 + uint32_t(pages[i]);
                fillPage(buffer.data() + i * size_t(pageBytes), pageBytes, a.seeds[size_t(pages[i])]);
            }
            paging.writePages(a.handle, pages.data(), int(pages.size()), buffer.data());
            live.push_back(std::move(a));
        }
        if (live.size() > 12 || random() % 5 == 0) {
            const int64_t before = paging.volume(0)->usedEnd();
            release(random() % live.size());
            paging.allocate(1, 1, 8);  // may compact
            // An end lower than before, even though something new was just allocated, is taken as
            // the sign that blocks were moved together.
            compacted = compacted || paging.volume(0)->usedEnd() < before;
        }
        Allocation& a = live[random() % live.size()];
        const PageNumber page = PageNumber(random() % unsigned(a.pageCount));
        if (random() % 2) {
            // A grid has at most 36 pages, so 999 cannot clash with a seed from the first write in
            // the same step. The new seed must be stored, or later checks would expect the old
            // bytes.
            a.seeds[size_t(page)] = step * 1000 + 999;
            buffer.resize(size_t(a.pageBytes));
            fillPage(buffer.data(), a.pageBytes, a.seeds[size_t(page)]);
            paging.writePage(a.handle, page, buffer.data());
        }
        std::vector<PageNumber> pages(size_t(a.pageCount));
        std::iota(pages.begin(), pages.end(), 0);
        std::shuffle(pages.begin(), pages.end(), random);
        // Keeps between one page and the whole grid. Sorted again, the rest is a rising list with
        // gaps, so one read mixes runs with single pages.
        pages.resize(1 + random() % pages.size());
        std::sort(pages.begin(), pages.end());
        check(a, pages);
        // A failed ASSERT inside the lambda leaves only the lambda, so the test has to stop itself
        // here.
        if (HasFatalFailure())
            return;
    }
    for (const Allocation& a : live) {
        std::vector<PageNumber> pages(size_t(a.pageCount));
        std::iota(pages.begin(), pages.end(), 0);
        check(a, pages);
    }
    EXPECT_TRUE(compacted) << "the test is meant to compact the volume";
}

TEST(TempPagingSystem, PagesBeyondTwoGigabytesUseWholeOffsets)
{
    PixaTest::TemporaryFolder folder;
    // Set before the paging system is made, so the size it sees for the file system does not
    // depend on the machine running the test.
    FileSystemFigures figures("NTFS", 64 * kGigabyte);
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    const PageHandle small = paging.allocate(1, 1, 4096);
    const PageHandle large = paging.allocate(1024, 1024, 4096);  // 4 GiB in one block
    ASSERT_FALSE(paging.isInvalidHandle(large));
    // This is page 1048575. With the small block first, its offset is 4096 + 1048575 * 4096 =
    // 2^32, which cut to 32 bits would be 0, the place of the small page.
    const PageNumber last = paging.pageOf(large, 1023, 1023);
    std::vector<unsigned char> page(4096), back(4096);
    fillPage(page.data(), 4096, 77);
    paging.writePage(large, last, page.data());
    fillPage(back.data(), 4096, 78);
    // Written after the large page on purpose: if offsets were cut short, this write would destroy
    // the bytes checked below.
    paging.writePage(small, paging.pageOf(small, 0, 0), back.data());
    // Cleared so that a read that transfers nothing cannot pass by accident.
    std::fill(back.begin(), back.end(), 0);
    paging.readPage(large, last, back.data());
    EXPECT_EQ(back, page);
    EXPECT_EQ(paging.volume(0)->usedEnd(), 4096 + (int64_t(4096) << 20));
}

TEST(TempPagingSystem, FullVolumesAskTheCallbackForMore)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    // Leaves room for a single 65536-byte page, so the two-page requests that follow cannot fit in
    // volume 0.
    ASSERT_TRUE(paging.setVolumeSizeLimit(0, 65536));
    EXPECT_FALSE(paging.setVolumeSizeLimit(1, 65536)) << "no such volume";
    EXPECT_TRUE(paging.isInvalidHandle(paging.allocate(1, 2, 65536))) << "no callback: no room";

    CountingVolumeRequests declining(false, folder.file("declined"));
    EXPECT_EQ(paging.setAddPagingVolumeCallback(&declining), nullptr);
    EXPECT_TRUE(paging.isInvalidHandle(paging.allocate(1024, 1024, 4096)));
    EXPECT_EQ(declining.lastBytesNeeded, INT_MAX) << "4 GiB needed, as much as an int says";

    CountingVolumeRequests agreeing(true, folder.file("added"), 3 * 65536);
    EXPECT_EQ(paging.setAddPagingVolumeCallback(&agreeing), &declining);
    const PageHandle handle = paging.allocate(1, 2, 65536);
    ASSERT_FALSE(paging.isInvalidHandle(handle));
    EXPECT_EQ(agreeing.requests, 1);
    // The callback is told the size of the whole block, 131072 bytes, since a block is not split
    // between volumes.
    EXPECT_EQ(agreeing.lastBytesNeeded, 2 * 65536);
    EXPECT_EQ(paging.volumeCount(), 2);
    EXPECT_EQ(paging.volume(1)->usedEnd(), 2 * 65536);
    EXPECT_EQ(paging.volume(1)->sizeLimit(), 3 * 65536);

    std::vector<unsigned char> pages(2 * 65536), back(2 * 65536);
    fillPage(pages.data(), int(pages.size()), 5);
    const PageNumber both[] = {paging.pageOf(handle, 0, 0), paging.pageOf(handle, 0, 1)};
    paging.writePages(handle, both, 2, pages.data());
    paging.readPages(handle, 2, both, back.data());
    EXPECT_EQ(back, pages);

    // The folder does not exist, so the file the callback names cannot be created although it
    // agrees.
    CountingVolumeRequests unusable(true, folder.file("missing/volume"));
    paging.setAddPagingVolumeCallback(&unusable);
    // Four pages need 262144 bytes. Volume 0 is capped at 65536 and volume 1 has 65536 of its
    // 196608 left, so the callback is asked, and its unusable file ends in an exception with no
    // volume added.
    PixaExceptionPtr e = catchPixa([&] { paging.allocate(1, 4, 65536); });
    ASSERT_TRUE(dynamic_cast<TemporaryFilePagingSystemException*>(e.get()));
    EXPECT_EQ(errorOf(*e), 0);
    EXPECT_EQ(paging.volumeCount(), 2);
    EXPECT_FALSE(paging.isInvalidHandle(paging.allocate(1, 1, 4096))) << "the lock was let go";

    int count = 0;
    EXPECT_TRUE(paging.addVolume(PixaTest::fileSpecifierOf(folder.file("more")), 131072, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(paging.volume(2)->sizeLimit(), 131072);
    // The callbacks were declared after the paging system and are destroyed before it, so it must
    // not keep a pointer to one.
    paging.setAddPagingVolumeCallback(nullptr);
}

// A volume that cannot take a page (here the process's file-size limit stands in for a
// full disk) reports it instead of losing the tile.
TEST(TempPagingSystem, FailedTransfersAreReported)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    const PageHandle handle = paging.allocate(1, 32, 65536);
    std::vector<unsigned char> pages(4 * 65536), back(4 * 65536);
    fillPage(pages.data(), int(pages.size()), 9);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
    // fails with an error that the paging system can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, as a process without privileges could not raise a lowered
    // hard limit again.
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const PageNumber below[] = {0, 1, 2, 3};
    // One mebibyte is exactly 16 pages of 65536, so with the block at the start of the file pages
    // 14 and 15 still fit and 16 and 17 do not.
    const PageNumber across[] = {14, 15, 16, 17};  // the limit falls inside this run
    paging.writePages(handle, below, 4, pages.data());
    PixaExceptionPtr e = catchPixa([&] { paging.writePages(handle, across, 4, pages.data()); });
    // Put back before any check, because a failed ASSERT would leave the test with the small limit
    // still in force for the rest of the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(dynamic_cast<TemporaryFilePagingSystemException*>(e.get()));
    EXPECT_EQ(errorOf(*e), 3);
    EXPECT_STREQ(e->getMessage().c_str(), "Unable to write to paging file.");
    // The failed run must not have harmed pages written before it.
    paging.readPages(handle, 4, below, back.data());
    EXPECT_EQ(back, pages);
}

// Threads move their own pages while others allocate, release and so compact the volume
// under them: every page reads back as it was written. Run under ThreadSanitizer too.
TEST(TempPagingSystem, TransfersRunWhileAllocationsCompact)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    constexpr int kPageBytes = 16384;
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};

    auto worker = [&](int id) {
        std::vector<unsigned char> pages(8 * kPageBytes), back(8 * kPageBytes);
        const PageNumber all[] = {0, 1, 2, 3, 4, 5, 6, 7};
        // Keeps going until the churn thread is done, but for at least 20 rounds, so a quick churn
        // cannot leave the workers with nothing tested.
        for (uint32_t round = 0; !stop || round < 20; ++round) {
            const PageHandle handle = paging.allocate(2, 4, kPageBytes);
            for (PageNumber page : all)
                paging.pageOf(handle, int(page / 4), int(page % 4));
            // The id is part of the seed, so bytes belonging to another worker would differ and
            // not pass as this worker's own.
            fillPage(pages.data(), int(pages.size()), uint32_t(id) * 100000 + round);
            paging.writePages(handle, all, 8, pages.data());
            // Reading the same pages several times gives compaction a chance to move the block
            // between a write and a later read.
            for (int repeat = 0; repeat < 4; ++repeat) {
                paging.readPages(handle, 8, all, back.data());
                // Mismatches are counted here and checked once after the threads have been joined.
                if (back != pages)
                    ++mismatches;
            }
            for (PageNumber page : all)
                paging.releasePage(handle, page);
        }
    };
    std::atomic<int> compactions{0};
    auto churn = [&] {
        // Big allocations that come and go leave holes worth compacting.
        std::mt19937 random(3);
        std::vector<PageHandle> held;
        for (int i = 0; i < 300; ++i) {
            const int64_t before = paging.volume(0)->usedEnd();
            const PageHandle handle = paging.allocate(1, int(1 + random() % 8), 65536);
            // Other threads allocate and release at the same time, so this counts the drops this
            // thread happens to see, not every compaction.
            if (paging.volume(0)->usedEnd() < before)
                ++compactions;
            // Page 0 is asked for here and released once later, although the allocation may have
            // up to eight pages.
            paging.pageOf(handle, 0, 0);
            held.push_back(handle);
            if (held.size() > 6) {
                // A random victim, not the oldest, so that holes open between blocks still in use.
                const size_t victim = random() % held.size();
                paging.releasePage(held[victim], 0);
                held.erase(held.begin() + long(victim));
            }
        }
        for (PageHandle handle : held)
            paging.releasePage(handle, 0);
        // Set after the last release. The workers finish their current round, and any rounds they
        // still owe, and then end.
        stop = true;
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; ++id)
        threads.emplace_back(worker, id);
    threads.emplace_back(churn);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(compactions.load(), 3) << "the test is meant to compact under the transfers";
}
