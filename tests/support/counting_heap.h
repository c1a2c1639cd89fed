#pragma once
// The heap as a test program's own operator new counts it: the bytes live while counting
// runs, and their peak, so that a test compares the memory a job takes without timing it.
// Include from one source file of a program only: it replaces the program's operator new.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace CountingHeap {

inline std::atomic<bool> g_counting{false};
inline std::atomic<int64_t> g_live{0};
inline std::atomic<int64_t> g_peak{0};
// While counting, a block that would take the live bytes past this is refused (bad_alloc),
// as a heap that has run out refuses it.
inline std::atomic<int64_t> g_limit{INT64_MAX};

// Every block carries its size in front, so that deletes can be counted too.
constexpr std::size_t kHeader = alignof(std::max_align_t);

inline void* allocate(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed) && g_live.load() > g_limit.load() - int64_t(size))
        throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    if (g_counting.load(std::memory_order_relaxed)) {
        const int64_t live = g_live += int64_t(size);
        int64_t peak = g_peak.load();
        while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
        }
    }
    return block + kHeader;
}

inline void release(void* pointer)
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    if (g_counting.load(std::memory_order_relaxed))
        g_live -= int64_t(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

// Counting from zero bytes live, with no more than limit of them at once.
inline void start(int64_t limit = INT64_MAX)
{
    g_live = 0;
    g_peak = 0;
    g_limit = limit;
    g_counting = true;
}

// The peak since start; the bytes still live are g_live.
inline int64_t stop()
{
    g_counting = false;
    return g_peak.load();
}

}  // namespace CountingHeap

void* operator new(std::size_t size) { return CountingHeap::allocate(size); }
void* operator new[](std::size_t size) { return CountingHeap::allocate(size); }
void operator delete(void* pointer) noexcept { CountingHeap::release(pointer); }
void operator delete[](void* pointer) noexcept { CountingHeap::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { CountingHeap::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { CountingHeap::release(pointer); }
// The forms that answer null, so that what they allocate is freed by the deletes above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return CountingHeap::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { CountingHeap::release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { CountingHeap::release(pointer); }
