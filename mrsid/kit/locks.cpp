/*
 * Wraps the platform's recursive mutex and interlocked steps; close() destroys the mutex, and the
 * null handle it leaves is what lock() and unlock() test.
 */
#include "mrsid/kit/locks.h"

#include "mrsid/kit/exceptions.h"

#include <new>

namespace Nimbrel {

Mutex::Mutex()
{
    // A failed allocation gives a null handle here, not std::bad_alloc, and so becomes the kit's
    // exception.
    m_handle.reset(new (std::nothrow) platform::RecursiveMutex);
    if (!m_handle)
        throw Exception("Could not create mutex");
}

Mutex::~Mutex() = default;

void Mutex::lock()
{
    if (!m_handle)
        throw Exception("Could not lock mutex");
    m_handle->lock();
}

void Mutex::unlock()
{
    if (!m_handle)
        throw Exception("Could not unlock mutex");
    m_handle->unlock();
}

void Mutex::close()
{
    m_handle.reset();
}

int32_t atomicIncrement(int32_t& counter)
{
    return platform::interlockedIncrement(&counter);
}

int32_t atomicDecrement(int32_t& counter)
{
    return platform::interlockedDecrement(&counter);
}

}  // namespace Nimbrel
