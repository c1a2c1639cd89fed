#include "imaging/core/session/run_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Pixa;
using namespace std::chrono_literals;

TEST(RunTime, LoggingSwitchIsTheSingleCharacterOne)
{
    WindowsRunTime rt;
    const std::string tooLong(300, '1');
    struct Case {
        const char* value;  // null: unset
        bool enabled;
    } cases[] = {{"1", true}, {"0", false}, {"11", false}, {"", false}, {nullptr, false}, {tooLong.c_str(), false}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("PIXALOGGING", c.value, 1);
        else
            unsetenv("PIXALOGGING");
        EXPECT_EQ(rt.isLoggingEnabled(), c.enabled) << (c.value ? c.value : "(unset)");
    }
    unsetenv("PIXALOGGING");
}

TEST(RunTime, ThreadMessagesCarryTheThreadId)
{
    WindowsRunTime rt;
    rt.logThreadMessage("dropped without a stream");
    char* text = nullptr;
    size_t size = 0;
    rt.setLogStream(open_memstream(&text, &size));
    rt.logThreadMessage("hello");
    rt.logMessage("|plain");
    rt.setLogStream(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strncmp(text, "Thread:: ", 9), 0);
    EXPECT_NE(std::strstr(text, " -> hello|plain"), nullptr) << text;
    std::free(text);
    EXPECT_DOUBLE_EQ(rt.hypot(3, 4), 5.0);
}

TEST(RunTime, StreamsMayChangeWhileThreadsLog)
{
    WindowsRunTime rt;
    std::atomic<bool> done{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; ++t)
        loggers.emplace_back([&] {
            while (!done)
                rt.logThreadMessage("busy\n");
        });
    std::vector<char*> texts(200, nullptr);
    std::vector<size_t> sizes(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        rt.setLogStream(i % 2 ? nullptr : open_memstream(&texts[i], &sizes[i]));
    rt.setLogStream(nullptr);
    done = true;
    for (std::thread& logger : loggers)
        logger.join();
    for (char* text : texts)
        std::free(text);
}

TEST(RunTime, MutexMayBeTakenAgainByItsOwner)
{
    WindowsRunTime rt;
    std::unique_ptr<MutexLock> m(rt.createMutexLock());
    m->lock();
    m->lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        m->lock();
        entered = true;
        m->unlock();
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered);
    m->unlock();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered) << "one release per take";
    m->unlock();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(ReadManyWriteOneLock, ReadersShareAndWritersWait)
{
    WindowsRunTime rt;
    std::unique_ptr<ReadManyWriteOneLock> lock(rt.createReadManyWriteOneLock());
    ASSERT_TRUE(lock->lockRead(-1));
    std::atomic<bool> secondReaderIn{false}, writerIn{false};
    std::thread reader([&] {
        ASSERT_TRUE(lock->lockRead(-1));
        secondReaderIn = true;
    });
    reader.join();
    EXPECT_TRUE(secondReaderIn);

    std::thread writer([&] {
        ASSERT_TRUE(lock->lockWrite(-1));
        writerIn = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(writerIn);
    lock->unlockRead();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(writerIn) << "one reader still holds the lock";
    lock->unlockRead();
    writer.join();
    EXPECT_TRUE(writerIn);

    // Under a writer a reader with no time to wait gives up at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock->lockRead(0));
    EXPECT_FALSE(lock->lockWrite(10));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    std::atomic<bool> waitingReaderIn{false};
    std::thread waitingReader([&] {
        ASSERT_TRUE(lock->lockRead(-1));
        waitingReaderIn = true;
        lock->unlockRead();
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(waitingReaderIn);
    lock->unlockWrite();
    waitingReader.join();
    EXPECT_TRUE(waitingReaderIn);
    // Nothing is left behind: the lock is free for a writer again.
    EXPECT_TRUE(lock->lockWrite(0));
    lock->unlockWrite();
}

TEST(ReadManyWriteOneLock, ManyThreadsKeepTheInvariant)
{
    WindowsRunTime rt;
    std::unique_ptr<ReadManyWriteOneLock> lock(rt.createReadManyWriteOneLock());
    std::atomic<int> readers{0}, writers{0}, violations{0};
    long shared = 0;
    auto work = [&](int id) {
        for (int i = 0; i < 2000; ++i) {
            if ((i + id) % 5 == 0) {
                if (!lock->lockWrite(id % 2 ? -1 : 1))
                    continue;
                if (writers.fetch_add(1) != 0 || readers.load() != 0)
                    ++violations;
                ++shared;
                writers.fetch_sub(1);
                lock->unlockWrite();
            } else {
                if (!lock->lockRead(id % 2 ? -1 : 0))
                    continue;
                readers.fetch_add(1);
                if (writers.load() != 0)
                    ++violations;
                volatile long seen = shared;
                (void)seen;
                readers.fetch_sub(1);
                lock->unlockRead();
            }
        }
    };
    std::thread threads[6];
    for (int i = 0; i < 6; ++i)
        threads[i] = std::thread(work, i);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(violations, 0);
    EXPECT_TRUE(lock->lockWrite(0));
    lock->unlockWrite();
}
