/*
 * Checks WindowsRunTime and the locks it makes. The log tests read back what went through a memory
 * stream and swap streams while other threads are writing. The lock tests share one pattern: the
 * holder lowers an atomic count just before it releases, and the waiting thread copies that count
 * as its first act inside the lock. A thread that was let in too early would therefore record a
 * holder still present. The final test gives up on scripted order and counts broken rules under
 * load.
 */
#include "imaging/core/services/run_time.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Pixa;

TEST(RunTime, LoggingSwitchIsTheSingleCharacterOne)
{
    WindowsRunTime rt;
    // Begins with the accepted character but is 300 long, so a check that looks at the first
    // character, or reads into a short buffer and ignores the overflow, would wrongly enable
    // logging.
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
    // open_memstream allocates the buffer and fills in these two variables on a flush or close, so
    // they must not be read before the stream has been replaced. The test then frees the buffer
    // itself.
    char* text = nullptr;
    size_t size = 0;
    rt.setLogStream(open_memstream(&text, &size));
    rt.logThreadMessage("hello");
    rt.logMessage("|plain");
    rt.setLogStream(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strncmp(text, "Thread:: ", 9), 0);
    // The joined text shows that logThreadMessage adds no line end of its own and that logMessage
    // writes without a prefix.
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
    // Sized once and not resized afterwards: the memory streams hold the addresses of these
    // elements until they are closed.
    std::vector<char*> texts(200, nullptr);
    std::vector<size_t> sizes(texts.size());
    // Even rounds install a new stream and odd rounds take it away, so the loggers meet both a
    // change of stream and no stream at all. The odd entries in texts stay null, which free
    // accepts.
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
    // Two takes on one thread. A mutex that did not know its owner would block for good on the
    // second.
    m->lock();
    m->lock();
    // The other thread notes, once in, how many of the owner's takes were still held.
    std::atomic<int> held{2};
    std::atomic<bool> asking{false};
    int heldWhenEntered = -1;
    std::thread other([&] {
        asking = true;
        m->lock();
        heldWhenEntered = held;
        m->unlock();
    });
    ASSERT_TRUE(PixaTest::eventually([&] { return asking.load(); }));
    // Lowered before the release, not after. If one unlock were enough to let the other thread in,
    // it would read 1 here instead of 0.
    held = 1;
    m->unlock();
    held = 0;
    m->unlock();
    other.join();
    EXPECT_EQ(heldWhenEntered, 0) << "one release per take";
}

TEST(ReadManyWriteOneLock, ReadersShareAndWritersWait)
{
    WindowsRunTime rt;
    std::unique_ptr<ReadManyWriteOneLock> lock(rt.createReadManyWriteOneLock());
    ASSERT_TRUE(lock->lockRead(-1));
    std::atomic<bool> secondReaderIn{false};
    // This thread ends while still holding its read lock. The main thread gives it back later with
    // the second unlockRead, so a read lock must not be tied to the thread that took it.
    std::thread reader([&] {
        ASSERT_TRUE(lock->lockRead(-1));
        secondReaderIn = true;
    });
    reader.join();
    EXPECT_TRUE(secondReaderIn);

    // Threads note, once in, who still held the lock then.
    std::atomic<int> readersHeld{2};
    std::atomic<bool> writerHeld{false};
    std::atomic<bool> writerAsking{false};
    int readersWhenWriterEntered = -1;
    // The writer also ends without unlocking. The main thread tests against the held write lock
    // and then releases it on the writer's behalf.
    std::thread writer([&] {
        writerAsking = true;
        ASSERT_TRUE(lock->lockWrite(-1));
        readersWhenWriterEntered = readersHeld;
        writerHeld = true;
    });
    ASSERT_TRUE(PixaTest::eventually([&] { return writerAsking.load(); }));
    readersHeld = 1;
    lock->unlockRead();
    readersHeld = 0;
    lock->unlockRead();
    writer.join();
    EXPECT_EQ(readersWhenWriterEntered, 0) << "a writer waits for the last reader";

    // Under a writer a reader with no time to wait gives up (at once, or the test would
    // not end).
    EXPECT_FALSE(lock->lockRead(0));
    EXPECT_FALSE(lock->lockWrite(10));

    std::atomic<bool> readerAsking{false};
    bool writerWhenReaderEntered = true;
    std::thread waitingReader([&] {
        readerAsking = true;
        ASSERT_TRUE(lock->lockRead(-1));
        writerWhenReaderEntered = writerHeld;
        lock->unlockRead();
    });
    ASSERT_TRUE(PixaTest::eventually([&] { return readerAsking.load(); }));
    // Cleared before the unlock, so a reader let in while the writer still held the lock would
    // have copied true.
    writerHeld = false;
    lock->unlockWrite();
    waitingReader.join();
    EXPECT_FALSE(writerWhenReaderEntered) << "a reader waits for the writer";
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
    // Odd ids wait without a limit, while even ids give up after a short wait or none, which mixes
    // timed-out attempts with successful ones. A failed attempt skips the round and must not
    // unlock.
    auto work = [&](int id) {
        for (int i = 0; i < 2000; ++i) {
            // One round in five writes, shifted by the id: thread 2 writes at i = 3, 8, 13 and so
            // on.
            if ((i + id) % 5 == 0) {
                if (!lock->lockWrite(id % 2 ? -1 : 1))
                    continue;
                if (writers.fetch_add(1) != 0 || readers.load() != 0)
                    ++violations;
                // A plain long on purpose. The lock is its sole protection, so a lock that let a
                // writer overlap another thread would also show up as a data race.
                ++shared;
                // The count goes down while the lock is still held. Done after the unlock, the
                // next thread could see a stale writer and report a false violation.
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
    // A zero wait succeeds only if every successful take above was matched by its release.
    EXPECT_TRUE(lock->lockWrite(0));
    lock->unlockWrite();
}
