/*
 * Exercises the kit's locks, atomic steps and process callbacks. The lock tests pass their enter
 * and leave calls to countUnder, which lets several threads add to one unprotected counter, so
 * that a lock that fails to exclude shows up as a wrong total. The callback test goes through the
 * base interface, first with no functions set and then with each one installed.
 */
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/locks.h"
#include "mrsid/kit/process_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Nimbrel;

namespace {

// Threads adding to a plain counter under the lock; exact only when the lock excludes.
template <typename Enter, typename Leave>
int countUnder(Enter enter, Leave leave)
{
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                enter();
                // A lock that did not know its owner would hang here. The two leave calls below
                // match the two enters, since other threads get in only after the last one.
                enter();  // the owner may take it again
                ++counter;
                leave();
                leave();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Reading the counter without the lock is sound because every thread has been joined; 4
    // threads of 5000 steps make 20000.
    return counter;
}

// Runs the action on a mutex that has already been closed and answers the exception's text.
// Passing close as the action therefore tests a second close.
std::string messageOf(void (*action)(Mutex&))
{
    Mutex mutex;
    mutex.close();
    try {
        action(mutex);
    } catch (const Exception& e) {
        return e.getMessage();
    }
    return "nothing thrown";
}

// Lives outside the test so that the progress lambda can store into it without a capture; -1 is a
// value the test never passes.
float g_lastProgress = -1;

}  // namespace

TEST(KitLocks, MutexAndCriticalSectionExcludeOtherThreadsButNotTheirOwner)
{
    Mutex mutex;
    EXPECT_EQ(countUnder([&] { mutex.lock(); }, [&] { mutex.unlock(); }), 20000);
    CriticalSection section;
    EXPECT_EQ(countUnder([&] { section.enter(); }, [&] { section.leave(); }), 20000);
}

TEST(KitLocks, ClosedMutexRefusesAndClosesOnlyOnce)
{
    EXPECT_EQ(messageOf([](Mutex& m) { m.lock(); }), "Could not lock mutex");
    EXPECT_EQ(messageOf([](Mutex& m) { m.unlock(); }), "Could not unlock mutex");
    EXPECT_EQ(messageOf([](Mutex& m) { m.close(); }), "nothing thrown");
}

TEST(KitLocks, AtomicStepsAnswerTheNewValue)
{
    int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each round adds a net 1, so 8 threads of 1000 rounds end at 8000.
            for (int i = 0; i < 1000; ++i) {
                atomicIncrement(counter);
                atomicIncrement(counter);
                atomicDecrement(counter);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(atomicDecrement(counter), 7999);
    EXPECT_EQ(atomicIncrement(counter), 8000);
}

TEST(KitProcessCallbacks, DefaultsReportNothingAndCallWhatIsSet)
{
    NB_DefaultCallbacks callbacks;
    NB_ProcessCallbacks& asInterface = callbacks;
    EXPECT_FALSE(asInterface.isInterrupted());
    EXPECT_EQ(asInterface.progress(0.5f), 0);

    // An answer other than 0 counts as an interruption, not just 1.
    callbacks.setInterruptFunction([] { return int32_t(2); });
    EXPECT_TRUE(asInterface.isInterrupted());
    callbacks.setInterruptFunction([] { return int32_t(0); });
    EXPECT_FALSE(asInterface.isInterrupted());

    callbacks.setProgressFunction([](float fraction) {
        g_lastProgress = fraction;
        return int32_t(7);
    });
    EXPECT_EQ(asInterface.progress(0.25f), 7);
    EXPECT_EQ(g_lastProgress, 0.25f) << "fractions arrive as floats, not truncated integers";
}
