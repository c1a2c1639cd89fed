// Pages the temporary paging system keeps in memory: whatever mix of single pages and
// bands is read and written, and whenever pages leave memory, every read gives what was
// written last, and the volume holds it once the pages have left.
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/fixture_files.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <numeric>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace Pixa;

namespace {

constexpr int kPageBytes = 16384;

void fillPage(unsigned char* page, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int i = 0; i < kPageBytes; ++i)
        page[i] = static_cast<unsigned char>(random());
}

// Every page of the allocation marked in use, as the tiled images do.
PageHandle allocateInUse(WindowsTempPagingSystem& paging, int pages)
{
    const PageHandle handle = paging.allocate(1, pages, kPageBytes);
    for (int page = 0; page < pages; ++page)
        paging.pageOf(handle, 0, page);
    return handle;
}

void releaseAll(WindowsTempPagingSystem& paging, PageHandle handle, int pages)
{
    for (PageNumber page = 0; page < pages; ++page)
        paging.releasePage(handle, page);
}

}  // namespace

// Random single pages, bands and in-place changes over two allocations, with room for a
// few pages in memory, or for hundreds (many pages held, leaving and coming back): reads
// agree with what was written, before and after every page left memory.
TEST(ResidentPages, ReadsGiveTheLastWriteWhateverLeftMemory)
{
    struct Case {
        int pages;     // per allocation
        int resident;  // pages memory holds
        uint32_t steps;
    };
    for (const Case c : {Case{16, 4, 2000}, Case{300, 120, 5000}}) {
        SCOPED_TRACE(c.pages);
        PixaTest::TemporaryFolder folder;
        WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
        paging.setResidentLimit(int64_t(c.resident) * kPageBytes);
        const int kPages = c.pages;
        const PageHandle handles[] = {allocateInUse(paging, kPages), allocateInUse(paging, kPages)};
        std::vector<unsigned char> model[2] = {std::vector<unsigned char>(size_t(kPages) * kPageBytes),
                                               std::vector<unsigned char>(size_t(kPages) * kPageBytes)};
        std::mt19937 random(18);
        std::vector<unsigned char> buffer(size_t(kPages) * kPageBytes);
        for (uint32_t step = 0; step < c.steps; ++step) {
            const int which = int(random() % 2);
            const PageHandle handle = handles[which];
            const int count = random() % 3 == 0 ? 1 + int(random() % 5) : 1;
            std::vector<PageNumber> pages(static_cast<size_t>(count));
            if (random() % 2) {
                std::iota(pages.begin(), pages.end(), PageNumber(random() % (kPages - count + 1)));
            } else {
                for (PageNumber& page : pages)  // a list with gaps and repeats
                    page = PageNumber(random() % kPages);
            }
            const uint32_t action = random() % 3;
            if (action == 0) {
                for (int i = 0; i < count; ++i) {
                    fillPage(buffer.data() + size_t(i) * kPageBytes, step * 8 + uint32_t(i));
                    std::copy_n(buffer.data() + size_t(i) * kPageBytes, kPageBytes,
                                model[which].data() + size_t(pages[size_t(i)]) * kPageBytes);
                }
                paging.writePages(handle, pages.data(), count, buffer.data());
            } else if (action == 1) {
                // Changed where it is kept: the old bytes in, a few of them altered.
                unsigned char* expected = model[which].data() + size_t(pages[0]) * kPageBytes;
                const size_t at = random() % kPageBytes;
                paging.changePage(handle, pages[0], kPageBytes, true, [&](unsigned char* bytes) {
                    ASSERT_TRUE(std::equal(bytes, bytes + kPageBytes, expected)) << "step " << step;
                    bytes[at] = uint8_t(bytes[at] + 1);
                });
                expected[at] = uint8_t(expected[at] + 1);
            } else {
                paging.readPages(handle, count, pages.data(), buffer.data());
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE(std::equal(buffer.data() + size_t(i) * kPageBytes,
                                           buffer.data() + size_t(i + 1) * kPageBytes,
                                           model[which].data() + size_t(pages[size_t(i)]) * kPageBytes))
                        << "step " << step << " page " << pages[size_t(i)];
            }
        }
        EXPECT_LE(paging.bytesHeld(), int64_t(c.resident) * kPageBytes);
        // Without room in memory every page is read from the volume.
        paging.setResidentLimit(0);
        EXPECT_EQ(paging.bytesHeld(), 0);
        std::vector<PageNumber> all(static_cast<size_t>(kPages));
        std::iota(all.begin(), all.end(), 0);
        for (int which = 0; which < 2; ++which) {
            paging.readPages(handles[which], kPages, all.data(), buffer.data());
            EXPECT_EQ(buffer, model[which]);
        }
    }
}

// A band of pages stays in memory while memory has room for it beside what is held, so an
// image that fits the budget never reaches the volume; a band beyond that room goes to
// the volume and pushes out nothing. Either way it reads back as written, also once every
// page has left memory.
TEST(ResidentPages, BandsStayInMemoryWhileTheyFitBesideWhatIsHeld)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    paging.setResidentLimit(8 * kPageBytes);
    const PageHandle handle = allocateInUse(paging, 16);
    std::vector<unsigned char> band(16 * size_t(kPageBytes)), back(band.size());
    for (int i = 0; i < 16; ++i)
        fillPage(band.data() + size_t(i) * kPageBytes, 40 + uint32_t(i));
    const PageNumber pages[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

    paging.writePages(handle, pages, 6, band.data());
    EXPECT_EQ(paging.bytesHeld(), 6 * kPageBytes);
    paging.writePages(handle, pages + 6, 2, band.data() + 6 * size_t(kPageBytes));  // fills the room exactly
    EXPECT_EQ(paging.bytesHeld(), 8 * kPageBytes);
    paging.writePages(handle, pages + 8, 2, band.data() + 8 * size_t(kPageBytes));  // no room: the volume
    EXPECT_EQ(paging.bytesHeld(), 8 * kPageBytes);
    paging.setResidentLimit(0);
    paging.setResidentLimit(8 * kPageBytes);
    paging.writePages(handle, pages + 10, 6, band.data() + 10 * size_t(kPageBytes));
    EXPECT_EQ(paging.bytesHeld(), 6 * kPageBytes);
    paging.writePages(handle, pages + 8, 3, band.data() + 8 * size_t(kPageBytes));  // one more than the room
    EXPECT_EQ(paging.bytesHeld(), 6 * kPageBytes - kPageBytes) << "page 10, held, is now the volume's";

    paging.readPages(handle, 16, pages, back.data());
    EXPECT_EQ(back, band);
    paging.setResidentLimit(0);
    std::fill(back.begin(), back.end(), 0);
    paging.readPages(handle, 16, pages, back.data());
    EXPECT_EQ(back, band);
}

// A released allocation's pages leave memory unwritten: its block and handle go to the
// next allocation, which must not find them written over its own pages later.
TEST(ResidentPages, PagesOfAReleasedAllocationNeverReachItsBlock)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    paging.setResidentLimit(8 * kPageBytes);
    std::vector<unsigned char> page(kPageBytes), band(4 * size_t(kPageBytes)), back(band.size());
    const PageHandle first = allocateInUse(paging, 4);
    for (PageNumber p = 0; p < 4; ++p) {
        fillPage(page.data(), uint32_t(p));
        paging.writePage(first, p, page.data());
    }
    releaseAll(paging, first, 4);

    const PageHandle second = allocateInUse(paging, 4);
    ASSERT_EQ(second, first);  // the same handle and block
    for (int i = 0; i < 4; ++i)
        fillPage(band.data() + size_t(i) * kPageBytes, 100 + uint32_t(i));
    const PageNumber all[] = {0, 1, 2, 3};
    paging.writePages(second, all, 4, band.data());
    // Plenty of other single pages push everything out of memory.
    const PageHandle other = allocateInUse(paging, 32);
    for (PageNumber p = 0; p < 32; ++p) {
        fillPage(page.data(), 200 + uint32_t(p));
        paging.writePage(other, p, page.data());
    }
    paging.setResidentLimit(0);
    paging.readPages(second, 4, all, back.data());
    EXPECT_EQ(back, band);
}

// A volume that refuses the write-back keeps the pages in memory: nothing is lost, and
// once the volume takes writes again they reach it.
TEST(ResidentPages, AFailedWriteBackLosesNoPage)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    paging.setResidentLimit(64 * kPageBytes);
    const PageHandle handle = allocateInUse(paging, 128);  // 2 MB
    std::vector<unsigned char> pages(4 * size_t(kPageBytes)), back(pages.size());
    const PageNumber high[] = {100, 101, 102, 103};  // beyond the 1 MB limit below
    for (int i = 0; i < 4; ++i) {
        fillPage(pages.data() + size_t(i) * kPageBytes, 7 + uint32_t(i));
        paging.writePage(handle, high[i], pages.data() + size_t(i) * kPageBytes);
    }

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    PixaExceptionPtr e = catchPixa([&] { paging.setResidentLimit(0); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(dynamic_cast<TemporaryFilePagingSystemException*>(e.get()));

    paging.readPages(handle, 4, high, back.data());
    EXPECT_EQ(back, pages);
    paging.setResidentLimit(0);
    std::fill(back.begin(), back.end(), 0);
    paging.readPages(handle, 4, high, back.data());
    EXPECT_EQ(back, pages);
}

// Threads fetch and store their own pages one at a time through a memory too small for
// all of them, so each evicts the others' pages, while allocations come and go and so
// compact the volume: every page reads back as it was written.
TEST(ResidentPages, ThreadsEvictEachOthersPagesSafely)
{
    PixaTest::TemporaryFolder folder;
    WindowsTempPagingSystem paging(PixaTest::fileSpecifierOf(folder.file("v")));
    paging.setResidentLimit(6 * kPageBytes);
    std::atomic<int> mismatches{0};
    auto worker = [&](uint32_t id) {
        std::vector<unsigned char> page(kPageBytes), back(kPageBytes);
        for (uint32_t round = 0; round < 30; ++round) {
            const PageHandle handle = allocateInUse(paging, 8);
            for (PageNumber p = 0; p < 8; ++p) {
                fillPage(page.data(), id * 100000 + round * 10 + uint32_t(p));
                paging.writePage(handle, p, page.data());
            }
            for (PageNumber p = 0; p < 8; ++p) {
                fillPage(page.data(), id * 100000 + round * 10 + uint32_t(p));
                paging.readPage(handle, p, back.data());
                if (back != page)
                    ++mismatches;
            }
            releaseAll(paging, handle, 8);
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t id = 0; id < 4; ++id)
        threads.emplace_back(worker, id);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
