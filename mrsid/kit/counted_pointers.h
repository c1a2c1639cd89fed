#pragma once
// Handles that share one object (RefPtr) or one byte array (SharedArray) through a heap
// counter changed with interlocked steps: handles sharing an object may be copied and
// released on different threads, each thread using handles of its own.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/locks.h"

#include <cstddef>
#include <cstdint>

namespace Nimbrel {

// The counting both handles share; Release frees what is held.
template <typename T, void (*Release)(T*)>
class CountedHandle {
public:
    CountedHandle() = default;
    CountedHandle(const CountedHandle& other) { share(other); }
    CountedHandle& operator=(const CountedHandle& other)
    {
        if (m_pointer != other.m_pointer)
            share(other);
        return *this;
    }
    // Holds the pointer with a new count of 1; the held one is released first.
    CountedHandle& operator=(T* pointer)
    {
        if (pointer == m_pointer)
            return *this;
        release();
        if (pointer) {
            m_count = new int32_t(1);
            m_pointer = pointer;
        }
        return *this;
    }
    ~CountedHandle() { release(); }

    // The last release frees the object and the count; the handle is empty afterwards.
    void release()
    {
        if (m_pointer && atomicDecrement(*m_count) == 0) {
            Release(m_pointer);
            delete m_count;
        }
        m_pointer = nullptr;
        m_count = nullptr;
    }

    T* get() const { return m_pointer; }
    int32_t useCount() const { return m_count ? __atomic_load_n(m_count, __ATOMIC_SEQ_CST) : 0; }

private:
    void share(const CountedHandle& other)
    {
        release();
        if (other.m_pointer) {
            m_pointer = other.m_pointer;
            m_count = other.m_count;
            atomicIncrement(*m_count);
        }
    }

    T* m_pointer = nullptr;
    int32_t* m_count = nullptr;
};

template <typename T>
void deleteObject(T* object)
{
    delete object;
}

inline void deleteBytes(uint8_t* bytes)
{
    delete[] bytes;
}

// An object with a virtual destructor, deleted through it by the last handle.
template <typename T>
class RefPtr : public CountedHandle<T, deleteObject<T>> {
    using Base = CountedHandle<T, deleteObject<T>>;

public:
    RefPtr() = default;
    RefPtr(T* object) { Base::operator=(object); }
    using Base::operator=;

    // Calling through an empty handle throws NullPointerException.
    T* operator->() const { return &**this; }
    T& operator*() const
    {
        if (!this->get())
            throw NullPointerException();
        return *this->get();
    }
    explicit operator bool() const { return this->get() != nullptr; }
};

using SharedArray = CountedHandle<uint8_t, deleteBytes>;

class SharedArrayHolder : public SharedArray {
public:
    using SharedArray::operator=;
    virtual ~SharedArrayHolder() = default;
    // Holds a new array of that many bytes (count 1) in place of the held one.
    virtual uint8_t* allocate(std::size_t bytes)
    {
        SharedArray::operator=(new uint8_t[bytes]);
        return get();
    }
};

}  // namespace Nimbrel
