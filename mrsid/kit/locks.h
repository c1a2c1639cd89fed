#pragma once
// The kit's locks and shared counters. Mutex and CriticalSection wrap the platform's
// recursive mutex: the owner may take either again, as on the original platform.

#include "platform/sync.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class Mutex {
public:
    // Failure throws Nimbrel::Exception "Could not create mutex".
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits without a time limit; a closed mutex throws "Could not lock mutex".
    void lock();
    // A closed mutex throws "Could not unlock mutex".
    void unlock();
    // Closing a closed mutex does nothing.
    void close();

private:
    std::unique_ptr<platform::RecursiveMutex> m_handle;
};

class CriticalSection {
public:
    void enter() { m_section.lock(); }
    void leave() { m_section.unlock(); }

private:
    platform::RecursiveMutex m_section;
};

// One interlocked step; each answers the new value.
int32_t atomicIncrement(int32_t& counter);
int32_t atomicDecrement(int32_t& counter);

}  // namespace Nimbrel
