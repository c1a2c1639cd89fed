/*
 * Provides a recursive mutex and an event, each built on a mutex with a condition variable, plus
 * atomic counters and the thread id. For both waits a negative timeout means no limit, and zero
 * just tests the state.
 */
#include "platform/sync.h"

#include <chrono>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool RecursiveMutex::tryLock(int timeoutMs)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(m_mutex);
    // The owner gets in again at once; each successful tryLock() needs its own unlock().
    auto available = [&] { return m_depth == 0 || m_owner == self; };
    if (timeoutMs < 0)
        m_released.wait(guard, available);
    else if (!m_released.wait_for(guard, std::chrono::milliseconds(timeoutMs), available))
        return false;
    m_owner = self;
    ++m_depth;
    return true;
}

void RecursiveMutex::unlock()
{
    std::unique_lock guard(m_mutex);
    // A call from a thread that does not own the lock changes nothing.
    if (m_depth == 0 || m_owner != std::this_thread::get_id())
        return;
    if (--m_depth == 0) {
        m_owner = {};
        // Unlocked first, so the woken thread does not run straight into m_guarded state still
        // being held.
        guard.unlock();
        m_released.notify_one();
    }
}

void Event::set()
{
    {
        std::lock_guard guard(m_mutex);
        m_signalled = true;
    }
    if (m_auto)
        m_changed.notify_one();
    else
        m_changed.notify_all();
}

void Event::reset()
{
    std::lock_guard guard(m_mutex);
    m_signalled = false;
}

bool Event::wait(int timeoutMs)
{
    std::unique_lock guard(m_mutex);
    auto signalled = [this] { return m_signalled; };
    if (timeoutMs < 0)
        m_changed.wait(guard, signalled);
    else if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), signalled))
        return false;
    // Cleared under the same lock that saw it set, so one set() lets one waiter through.
    if (m_auto)
        m_signalled = false;
    return true;
}

bool Event::isSet() const
{
    std::lock_guard guard(m_mutex);
    return m_signalled;
}

int32_t interlockedIncrement(volatile int32_t* value)
{
    // Answers the new value, whereas interlockedExchange() answers the old one.
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t interlockedDecrement(volatile int32_t* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t interlockedExchange(volatile int32_t* value, int32_t newValue)
{
    return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}

int32_t currentThreadId()
{
    return static_cast<int32_t>(::syscall(SYS_gettid));
}

}  // namespace platform
