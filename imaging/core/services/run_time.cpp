/*
 * Supplies locks, logging and assertion handling on top of the standard library. The read-write
 * lock keeps its whole state in a few fields guarded by one mutex, and waiting threads sleep on
 * one condition variable until a change of state wakes them to test their own condition again. The
 * run time owns its log stream and closes it on replacement or destruction.
 */
#include "imaging/core/services/run_time.h"

#include "platform/environment.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace Pixa {

MutexLock::~MutexLock() = default;
ReadManyWriteOneLock::~ReadManyWriteOneLock() = default;
RunTimeInterface::~RunTimeInterface() = default;

// ---- WinMutexLock ----------------------------------------------------------------------

WinMutexLock::~WinMutexLock() = default;

void WinMutexLock::lock()
{
    m_mutex.lock();
}

void WinMutexLock::unlock()
{
    m_mutex.unlock();
}

// ---- WinReadWriteLock ------------------------------------------------------------------

WinReadWriteLock::~WinReadWriteLock() = default;

// The caller must hold the guard, which also protects m_waiting. A negative timeout waits without
// limit, otherwise it is in milliseconds. The count covers sleeping threads only, so wake() can
// skip the notification when nobody sleeps.
template <class Pred>
bool WinReadWriteLock::waitFor(std::unique_lock<std::mutex>& guard, int timeout, Pred ready)
{
    if (ready())
        return true;
    ++m_waiting;
    bool ok = true;
    if (timeout < 0)
        m_changed.wait(guard, ready);
    else
        ok = m_changed.wait_for(guard, std::chrono::milliseconds(timeout), ready);
    --m_waiting;
    return ok;
}

void WinReadWriteLock::wake()
{
    if (m_waiting > 0)
        m_changed.notify_all();
}

bool WinReadWriteLock::lockRead(int timeout)
{
    std::unique_lock guard(m_mutex);
    // Readers already inside let newcomers join; otherwise a newcomer waits until no
    // writer holds or waits for the resource.
    const bool ok = waitFor(guard, timeout, [this] {
        // Joining while m_readers is above 0 lets a thread that already reads lock again without
        // deadlocking against a queued writer. The cost is that overlapping readers can hold a
        // writer back.
        return !m_writerActive && (m_readers > 0 || !m_writerQueued);
    });
    if (ok)
        ++m_readers;
    return ok;
}

void WinReadWriteLock::unlockRead()
{
    std::unique_lock guard(m_mutex);
    // A surplus unlock is ignored, and only the last reader out wakes the waiters: of three
    // readers leaving, the first two change nothing a writer waits for.
    if (m_readers > 0 && --m_readers == 0)
        wake();
}

// Each of the two waits gets the full timeout, so a value of 100 can block for about 200
// milliseconds.
bool WinReadWriteLock::lockWrite(int timeout)
{
    std::unique_lock guard(m_mutex);
    // First the writer turn, then the resource once the readers have left.
    if (!waitFor(guard, timeout, [this] { return !m_writerQueued && !m_writerActive; }))
        return false;
    m_writerQueued = true;
    if (!waitFor(guard, timeout, [this] { return m_readers == 0; })) {
        // Giving up must return the writer turn and wake the others, or writers waiting for that
        // turn would sleep on.
        m_writerQueued = false;
        wake();
        return false;
    }
    // No wake is needed on success, since m_writerActive now keeps readers and writers out.
    m_writerQueued = false;
    m_writerActive = true;
    return true;
}

void WinReadWriteLock::unlockWrite()
{
    std::unique_lock guard(m_mutex);
    m_writerActive = false;
    wake();
}

// ---- WindowsRunTime --------------------------------------------------------------------

WindowsRunTime::WindowsRunTime() = default;

WindowsRunTime::~WindowsRunTime()
{
    if (m_logStream)
        std::fclose(m_logStream);
}

double WindowsRunTime::hypot(const double& a, const double& b)
{
    return std::hypot(a, b);
}

ReadManyWriteOneLock* WindowsRunTime::createReadManyWriteOneLock()
{
    // Running out of memory gives null here instead of an exception, so the caller has to test the
    // result.
    return new (std::nothrow) WinReadWriteLock;
}

MutexLock* WindowsRunTime::createMutexLock()
{
    return new (std::nothrow) WinMutexLock;
}

void WindowsRunTime::assertFailed(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    std::abort();
}

void WindowsRunTime::logThreadMessage(const char* text)
{
    // The stream is looked at under the lock: setLogStream may close it meanwhile.
    std::lock_guard guard(m_logLock);
    if (m_logStream)
        std::fprintf(m_logStream, "Thread:: %d -> %s", platform::currentThreadId(), text);
}

int WindowsRunTime::reserved1(int32_t, int32_t)
{
    return 0;
}

int WindowsRunTime::reserved2(int32_t)
{
    return 0;
}

void WindowsRunTime::reserved3(int32_t, int32_t, int32_t, int32_t) {}

bool WindowsRunTime::isLoggingEnabled()
{
    char value[256];
    bool exists = false;
    const size_t length = platform::getEnvironmentVariable("PIXALOGGING", value, sizeof value, &exists);
    // Only the exact value 1 switches logging on; 10, true or an unset variable all count as off.
    return exists && length == 1 && value[0] == '1';
}

void WindowsRunTime::logMessage(const char* text)
{
    if (m_logStream)
        std::fprintf(m_logStream, "%s", text);
}

// Takes over the stream, so the caller must not close it afterwards. Setting the same stream again
// leaves it open, and null closes the current one and ends logging.
void WindowsRunTime::setLogStream(std::FILE* stream)
{
    std::lock_guard guard(m_logLock);
    if (m_logStream && m_logStream != stream)
        std::fclose(m_logStream);
    m_logStream = stream;
}

}  // namespace Pixa
