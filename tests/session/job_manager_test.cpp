#include "imaging/core/paging/job_manager.h"
#include "imaging/core/paging/memory_block_store_p.h"
#include "platform_hooks.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Pixa;
using namespace std::chrono_literals;

namespace {

constexpr int kBlock = WindowsJobManager::kBlockBytes;

class TestJob : public Job {
public:
    TestJob(JobManager& manager, int bytesPerUnit, int unitsWanted)
        : m_bytesPerUnit(bytesPerUnit), m_unitsWanted(unitsWanted)
    {
        setJobManager(&manager);
        manager.addJob(this);
    }
    int bytesPerUnit() override { return m_bytesPerUnit; }
    void getUnitCounts(int counts[2]) override { counts[0] = counts[1] = m_unitsWanted; }
    void getPosition(int& position, int& total) override { position = total = 0; }

private:
    int m_bytesPerUnit;
    int m_unitsWanted;
};

// A job that has taken a unit of this many blocks.
std::unique_ptr<TestJob> holding(JobManager& manager, int blocks)
{
    auto job = std::make_unique<TestJob>(manager, blocks * kBlock, 1);
    job->acquireMemory();
    return job;
}

// A thread whose job takes one unit of this many blocks, waiting as long as it must,
// and leaves at once.
std::thread takingUnit(JobManager& manager, int blocks, std::atomic<bool>& granted)
{
    return std::thread([&manager, blocks, &granted] {
        TestJob job(manager, blocks * kBlock, 1);
        job.acquireMemory();
        granted = true;
    });
}

// Waits until n jobs wait; false when that never happens.
bool waitUntilWaiting(const WindowsJobManager& manager, int n)
{
    return PixaTest::eventually([&] { return manager.waitingJobs() == n; });
}

// A manager on a machine with plenty of memory.
class JobManagerTest : public testing::Test {
protected:
    MemoryFigures m_figures{8 * kGigabyte, 4 * kGigabyte};
    WindowsJobManager manager;
};

}  // namespace

TEST(JobManager, BudgetFromTheLimitAndThePhysicalMemory)
{
    struct Case {
        uint64_t total, available;
        int kilobytes, expected;
    } cases[] = {
        {8 * kGigabyte, 4 * kGigabyte, 0, 10240},   // default: available / 4048, at most 10240
        {8 * kGigabyte, 40 * kMegabyte, 0, 10240},  // 10361 limited to 10240
        {8 * kGigabyte, 65536, 0, 32},              // 16 raised to 24, rounded up to whole blocks
        {8 * kGigabyte, 4 * kGigabyte, 20480, 20480},
        {8 * kGigabyte, 4 * kGigabyte, 10, 32},     // below 24: 24
        {8 * kGigabyte, 4 * kGigabyte, -7, 10240},
        {64 * kMegabyte, 48 * kMegabyte, 80000, 49152},  // more than there is: what is available
    };
    for (const Case& c : cases) {
        MemoryFigures figures(c.total, c.available);
        WindowsJobManager manager;
        manager.setMemoryLimit(c.kilobytes);
        EXPECT_EQ(manager.getMemoryLimit(), c.expected) << c.kilobytes << " KB, " << c.available << " available";
    }
    MemoryFigures figures(8 * kGigabyte, 4 * kGigabyte);
    WindowsJobManager manager;
    EXPECT_EQ(manager.getMemoryLimit(), 10240) << "the default";
    manager.setMemoryLimit(20480);
    EXPECT_EQ(manager.budgetBlocks(), 1280);
    EXPECT_EQ(manager.lowMarkBlocks(), 960);
}

TEST(JobManager, GrantRulesScaleTheRequestDown)
{
    MemoryFigures figures(8 * kGigabyte, 4 * kGigabyte);
    struct Case {
        int inUse, expectedUnits;  // units granted of 8 wanted of 4 blocks each
    } cases[] = {{0, 8}, {900, 8}, {940, 4}, {1270, 1}};
    for (const Case& c : cases) {
        WindowsJobManager manager;
        manager.setMemoryLimit(20480);
        std::unique_ptr<TestJob> filler;
        if (c.inUse > 0)
            filler = holding(manager, c.inUse);
        ASSERT_EQ(manager.blocksInUse(), c.inUse);
        TestJob job(manager, 4 * kBlock, 8);
        const JobGrant& grant = job.acquireMemory();
        EXPECT_EQ(grant.units, c.expectedUnits) << c.inUse << " blocks in use";
        EXPECT_EQ(grant.bytesPerUnit, 4 * kBlock);
        EXPECT_EQ(manager.blocksInUse(), c.inUse + 4 * c.expectedUnits);
        // The memory is there to use, and a second request returns the same grant.
        std::memset(grant.address, 0x5a, size_t(grant.units) * grant.bytesPerUnit);
        const unsigned char* address = grant.address;
        EXPECT_EQ(job.acquireMemory().address, address);
    }

    WindowsJobManager manager;
    manager.setMemoryLimit(20480);
    auto filler = holding(manager, 1277);
    std::atomic<bool> granted{false};
    std::thread waiting = takingUnit(manager, 4, granted);
    EXPECT_TRUE(waitUntilWaiting(manager, 1)) << "with 1277 blocks in use the job waits";
    filler.reset();
    waiting.join();
}

TEST_F(JobManagerTest, UnitsAreWholeBlocks)
{
    manager.setMemoryLimit(20480);
    struct Case {
        int bytesPerUnit, blocks;
    } cases[] = {
        {64 * 64 * 4, 1},        // 64 x 64 tiles of 32 bits
        {512 * 512 / 8, 2},      // 512 x 512 one-bit tiles
        {256 * 256, 4},          // 256 x 256 eight-bit tiles
        {kBlock + 1, 2},         // not a whole number of blocks: never less than asked
    };
    for (const Case& c : cases) {
        TestJob job(manager, c.bytesPerUnit, 1);
        job.acquireMemory();
        EXPECT_EQ(manager.blocksInUse(), c.blocks) << c.bytesPerUnit;
    }
    EXPECT_EQ(manager.blocksInUse(), 0) << "every job gave its memory back";
}

TEST_F(JobManagerTest, WaitingJobsAreWokenInTurnOnePerLeavingJob)
{
    manager.setMemoryLimit(1600);  // 100 blocks
    auto first = holding(manager, 50);
    auto second = holding(manager, 40);

    std::mutex orderMutex;
    std::vector<char> order;
    std::atomic<bool> finish{false};
    auto waiter = [&](char name) {
        TestJob job(manager, 45 * kBlock, 1);
        job.acquireMemory();
        {
            std::lock_guard guard(orderMutex);
            order.push_back(name);
        }
        while (!finish)  // keeps the memory until the test ends
            std::this_thread::sleep_for(1ms);
    };
    auto granted = [&] {
        std::lock_guard guard(orderMutex);
        return order;
    };
    std::thread a(waiter, 'a');
    ASSERT_TRUE(waitUntilWaiting(manager, 1));
    std::thread b(waiter, 'b');
    ASSERT_TRUE(waitUntilWaiting(manager, 2));

    first.reset();
    ASSERT_TRUE(waitUntilWaiting(manager, 1)) << "one leaving job wakes one waiting job";
    ASSERT_TRUE(PixaTest::eventually([&] { return !granted().empty(); }));
    EXPECT_EQ(granted(), std::vector<char>{'a'}) << "b still waits";
    second.reset();
    ASSERT_TRUE(waitUntilWaiting(manager, 0));
    ASSERT_TRUE(PixaTest::eventually([&] { return granted().size() == 2; }));
    EXPECT_EQ(granted(), (std::vector<char>{'a', 'b'}));
    finish = true;
    a.join();
    b.join();
    EXPECT_EQ(manager.blocksInUse(), 0);
}

TEST_F(JobManagerTest, AWokenJobThatCannotUseTheMemoryWakesTheNext)
{
    manager.setMemoryLimit(1600);  // 100 blocks
    auto holder = holding(manager, 60);
    auto leaving = holding(manager, 30);

    std::atomic<bool> bigGranted{false}, smallGranted{false};
    std::thread big = takingUnit(manager, 50, bigGranted);
    ASSERT_TRUE(waitUntilWaiting(manager, 1));
    std::thread small = takingUnit(manager, 20, smallGranted);
    ASSERT_TRUE(waitUntilWaiting(manager, 2));

    leaving.reset();  // 40 blocks free: too few for the first waiter, enough for the second
    small.join();
    EXPECT_TRUE(smallGranted);
    EXPECT_TRUE(waitUntilWaiting(manager, 1)) << "the first waiter waits on";
    EXPECT_FALSE(bigGranted);
    holder.reset();  // the big job's turn
    big.join();
    EXPECT_EQ(manager.blocksInUse(), 0);
}

TEST_F(JobManagerTest, AUnitLargerThanTheBudgetIsGrantedWhenNothingElseIsHeld)
{
    manager.setMemoryLimit(24);  // 2 blocks
    ASSERT_EQ(manager.budgetBlocks(), 2);
    auto first = std::make_unique<TestJob>(manager, 256 * 256 * 4, 4);
    const JobGrant& grant = first->acquireMemory();
    ASSERT_EQ(grant.units, 1);
    std::memset(grant.address, 1, size_t(grant.bytesPerUnit));

    std::atomic<bool> granted{false};
    std::thread second = takingUnit(manager, 2, granted);  // exactly the budget
    ASSERT_TRUE(waitUntilWaiting(manager, 1));
    EXPECT_FALSE(granted);
    first.reset();
    second.join();
    EXPECT_TRUE(granted);
    EXPECT_EQ(manager.blocksInUse(), 0);
}

// Many threads taking and giving back memory under a small budget: nobody hangs, and
// no two grants overlap.
TEST_F(JobManagerTest, ConcurrentJobsNeverShareMemoryAndAllFinish)
{
    manager.setMemoryLimit(512);  // 32 blocks
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int round = 0; round < 60; ++round) {
                TestJob job(manager, int(1 + random() % 6) * kBlock, int(1 + random() % 8));
                const JobGrant grant = job.acquireMemory();
                const size_t bytes = size_t(grant.units) * grant.bytesPerUnit;
                std::memset(grant.address, t + 1, bytes);
                std::this_thread::yield();
                for (size_t i = 0; i < bytes; i += 997)
                    if (grant.address[i] != t + 1)
                        ++corrupted;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(manager.blocksInUse(), 0);
    EXPECT_EQ(manager.waitingJobs(), 0);
}

TEST_F(JobManagerTest, ChangingTheLimitKeepsLiveGrants)
{
    manager.setMemoryLimit(1600);
    auto job = holding(manager, 10);
    const JobGrant grant = job->grant();
    manager.setMemoryLimit(800);
    EXPECT_EQ(manager.getMemoryLimit(), 800);
    std::memset(grant.address, 7, size_t(grant.bytesPerUnit));  // still mapped
    job.reset();
    TestJob next(manager, 4 * kBlock, 10);
    EXPECT_EQ(next.acquireMemory().units, 5) << "the new budget of 50 blocks rules";
}

namespace {

// Pages of the range that are present in memory.
size_t residentPages(const unsigned char* address, size_t bytes)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present((bytes + page - 1) / page);
    if (::mincore(const_cast<unsigned char*>(address), bytes, present.data()) != 0)
        return 0;
    return size_t(std::count_if(present.begin(), present.end(), [](unsigned char p) { return p & 1; }));
}

}  // namespace

// A grant's memory stays committed when its job leaves, up to a bound, so that the next
// job does not map it anew; that job still finds it cleared, as fresh memory is.
TEST_F(JobManagerTest, MemoryComingBackIsKeptUpToABoundAndGrantedAsZeros)
{
    constexpr int64_t kept = MemoryBlockStore::kMostIdleBytes;
    const int blocks = int(kept / kBlock) * 3 / 2;
    manager.setMemoryLimit(int(kept / 1024) * 4);
    unsigned char* first;
    {
        auto job = holding(manager, blocks);
        first = job->grant().address;
        std::memset(first, 0xab, size_t(blocks) * kBlock);
    }
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(residentPages(first, size_t(kept)), size_t(kept) / page);
    EXPECT_EQ(residentPages(first + kept, size_t(blocks) * kBlock - size_t(kept)), 0u) << "given back past the bound";

    auto job = holding(manager, blocks);
    ASSERT_EQ(job->grant().address, first);
    const unsigned char* granted = job->grant().address;
    EXPECT_TRUE(std::all_of(granted, granted + size_t(blocks) * kBlock, [](unsigned char b) { return b == 0; }));
}

namespace {

// Memory outside the jobs: gives back what it is asked for, unless it is stuck.
class FakeSharer : public BudgetSharer {
public:
    explicit FakeSharer(int64_t bytes, bool stuck = false) : m_bytes(bytes), m_stuck(stuck) {}
    int64_t bytesHeld() const override { return m_bytes; }
    void shrinkTo(int64_t bytes) override
    {
        ++shrinks;
        if (!m_stuck)
            m_bytes = std::min<int64_t>(m_bytes, bytes);
    }
    std::atomic<int> shrinks{0};

private:
    std::atomic<int64_t> m_bytes;
    bool m_stuck;
};

}  // namespace

TEST_F(JobManagerTest, SharedMemoryGivesWayToJobsAndNeverStrandsThem)
{
    manager.setMemoryLimit(1600);  // 100 blocks, low mark 75
    FakeSharer sharer(100 * int64_t(kBlock));
    manager.shareBudget(&sharer);
    EXPECT_EQ(manager.bytesLeftToShare(), 100 * int64_t(kBlock));
    {
        // The sharer's memory counts as in use: it gives back what keeps the request below
        // the low mark, and the job gets all it wants.
        TestJob job(manager, 4 * kBlock, 10);
        EXPECT_EQ(job.acquireMemory().units, 10);
        EXPECT_EQ(sharer.shrinks, 1);
        EXPECT_LE(manager.blocksInUse() * int64_t(kBlock) + sharer.bytesHeld(), 75 * int64_t(kBlock));
        EXPECT_EQ(manager.bytesLeftToShare(), 60 * int64_t(kBlock));
    }
    {
        // Memory that is not needed stays where it is.
        TestJob job(manager, 4 * kBlock, 2);
        EXPECT_EQ(job.acquireMemory().units, 2);
        EXPECT_EQ(sharer.shrinks, 1);
    }

    // A sharer that cannot give back holds the whole budget: a lone job still gets a unit.
    FakeSharer stuck(100 * int64_t(kBlock), true);
    manager.shareBudget(&stuck);
    TestJob job(manager, 4 * kBlock, 10);
    EXPECT_EQ(job.acquireMemory().units, 1);
    manager.shareBudget(nullptr);
}
