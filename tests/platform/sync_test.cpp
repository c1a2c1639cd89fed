/*
 * Checks events, the recursive mutex, interlocked counters and the environment look-up, using
 * extra threads where a rule depends on who is waiting or who owns the lock.
 */
#include "platform/environment.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace platform;

TEST(Event, AutoResetAdmitsOneWaiterPerSignal)
{
    Event e(Event::Reset::Auto, true);
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0)) << "the first waiter reset it";
    std::atomic<int> passed{0};
    std::thread a([&] { e.wait(); ++passed; }), b([&] { e.wait(); ++passed; });
    e.set();
    // Either thread may take the signal. Once one has passed, the timed wait below finds no signal
    // left, and the count stays at 1 until the second set.
    while (passed.load() < 1)
        std::this_thread::yield();
    EXPECT_FALSE(e.wait(20));
    EXPECT_EQ(passed.load(), 1);
    e.set();
    a.join();
    b.join();
    EXPECT_EQ(passed.load(), 2);
}

TEST(Event, ManualResetStaysOpenUntilReset)
{
    Event e(Event::Reset::Manual, false);
    EXPECT_FALSE(e.wait(10));
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.isSet());
}

TEST(RecursiveMutex, TimedTryFromAnotherThread)
{
    RecursiveMutex m;
    m.lock();
    EXPECT_TRUE(m.tryLock(0));
    // Undoes one of two locks, so the mutex is still held when the other thread tries it.
    m.unlock();
    bool got = true;
    std::thread([&] { got = m.tryLock(10); }).join();
    EXPECT_FALSE(got);
    m.unlock();
    // Unlocks in the thread that got the lock, since ownership belongs to a thread.
    std::thread([&] { got = m.tryLock(0); if (got) m.unlock(); }).join();
    EXPECT_TRUE(got);
}

TEST(Interlocked, CountersReturnTheNewValue)
{
    volatile int32_t v = -1;
    EXPECT_EQ(interlockedIncrement(&v), 0);
    EXPECT_EQ(interlockedDecrement(&v), -1);
    // Unlike the two calls above, the exchange returns the old value.
    EXPECT_EQ(interlockedExchange(&v, 7), -1);
    EXPECT_EQ(v, 7);
    EXPECT_GT(currentThreadId(), 0);
}

TEST(Environment, ValueMustFitWithItsTerminator)
{
    setenv("VEXI_TEST_VALUE", "abc", 1);
    char buf[4];
    bool exists = false;
    EXPECT_EQ(getEnvironmentVariable("VEXI_TEST_VALUE", buf, sizeof buf, &exists), 3u);
    EXPECT_TRUE(exists);
    EXPECT_STREQ(buf, "abc");
    // Too small a buffer gives the size needed with the terminator, 4, while success gives the
    // length without it, 3.
    EXPECT_EQ(getEnvironmentVariable("VEXI_TEST_VALUE", buf, 3, &exists), 4u);
    unsetenv("VEXI_TEST_VALUE");
    EXPECT_EQ(getEnvironmentVariable("VEXI_TEST_VALUE", buf, sizeof buf, &exists), 0u);
    EXPECT_FALSE(exists);
}
