#pragma once
// Locks, events and counters with the semantics of the original platform's kernel
// objects: mutexes the owning thread may take again, manual- and auto-reset events,
// waits with a time limit in milliseconds (-1 waits forever).

#include "platform/export.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

constexpr int kInfinite = -1;

// A mutex that its owner may lock again; every lock needs its own unlock.
class VEXI_PLATFORM_API RecursiveMutex {
public:
    void lock() { tryLock(kInfinite); }
    bool tryLock(int timeoutMs);
    void unlock();

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    int m_depth = 0;
};

// The in-process mutex of the original platform is recursive as well.
using CriticalSection = RecursiveMutex;

class VEXI_PLATFORM_API Event {
public:
    enum class Reset { Manual, Auto };

    Event(Reset reset, bool signalled) : m_auto(reset == Reset::Auto), m_signalled(signalled) {}

    void set();
    void reset();
    // True when the event was signalled within the time limit. An auto-reset event
    // admits exactly one waiter per set() and is reset by that waiter.
    bool wait(int timeoutMs = kInfinite);
    bool isSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_auto;
    bool m_signalled;
};

// Atomic counters: each returns the new value.
VEXI_PLATFORM_API int32_t interlockedIncrement(volatile int32_t* value);
VEXI_PLATFORM_API int32_t interlockedDecrement(volatile int32_t* value);
VEXI_PLATFORM_API int32_t interlockedExchange(volatile int32_t* value, int32_t newValue);

// The numeric id of the calling thread, as the kernel knows it.
VEXI_PLATFORM_API int32_t currentThreadId();

}  // namespace platform
