// Put before the C library in a planora run (LD_PRELOAD): a limit on the heap the process
// holds, as an address-space limit sets one, that works beside AddressSanitizer too (which
// reserves more address space than any limit leaves, and whose own operator new ends the
// process where it cannot allocate, rather than throw). Unset, the calls are the C
// library's (or the sanitizer's) and nothing is counted.
//   VEXI_TEST_HEAP_LIMIT=n  malloc and its kin answer null, and operator new throws
//                           std::bad_alloc, for a block that would take the bytes held past
//                           n; the bytes held are the sizes of the blocks live, as the
//                           allocator counts them (blocks the sanitizer's own calls make,
//                           strdup's say, are not counted);
//   VEXI_TEST_HEAP_PEAK=path when the process ends, the most bytes it held at once are
//                           written to the file.
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#define SHIM extern "C" __attribute__((visibility("default")))

namespace {

using Malloc = void* (*)(std::size_t);
using Free = void (*)(void*);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using Memalign = void* (*)(std::size_t, std::size_t);
using PosixMemalign = int (*)(void**, std::size_t, std::size_t);

using Owns = int (*)(const volatile void*);

struct Next {
    Malloc malloc = nullptr;
    Free free = nullptr;
    Calloc calloc = nullptr;
    Realloc realloc = nullptr;
    Memalign memalign = nullptr;
    PosixMemalign posixMemalign = nullptr;
    // The sanitizer's: whether its allocator made the block (its start-up serves blocks of
    // its own that no size can be asked of). Null without the sanitizer.
    Owns owns = nullptr;
};

// dlsym may allocate while the calls it finds are being looked up: what it asks for then
// comes from here, and is never given back.
alignas(std::max_align_t) unsigned char g_early[65536];
std::atomic<std::size_t> g_earlyUsed{0};
std::atomic<bool> g_resolving{false};

std::atomic<std::int64_t> g_held{0}, g_peak{0};
// Counting, and the limit, start once the program's libraries have started (the sanitizer's
// among them).
std::atomic<bool> g_counting{false};
std::int64_t g_limit = 0;  // none
char g_peakFile[4096];

bool isEarly(const void* block)
{
    const auto* at = static_cast<const unsigned char*>(block);
    return at >= g_early && at < g_early + sizeof g_early;
}

void* early(std::size_t size)
{
    const std::size_t rounded = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const std::size_t at = g_earlyUsed.fetch_add(rounded);
    return at + rounded <= sizeof g_early ? g_early + at : nullptr;
}

const Next& next()
{
    static Next found = [] {
        g_resolving = true;
        Next calls;
        calls.malloc = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
        calls.free = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "free"));
        calls.calloc = reinterpret_cast<Calloc>(dlsym(RTLD_NEXT, "calloc"));
        calls.realloc = reinterpret_cast<Realloc>(dlsym(RTLD_NEXT, "realloc"));
        calls.memalign = reinterpret_cast<Memalign>(dlsym(RTLD_NEXT, "memalign"));
        calls.posixMemalign = reinterpret_cast<PosixMemalign>(dlsym(RTLD_NEXT, "posix_memalign"));
        calls.owns = reinterpret_cast<Owns>(dlsym(RTLD_DEFAULT, "__sanitizer_get_ownership"));
        g_resolving = false;
        return calls;
    }();
    return found;
}

// A refusal sets errno as the C library's allocator does, which callers that see only a
// failed call (libtiff's decoders, say) read to tell memory from damage.
bool admits(std::size_t size)
{
    const std::int64_t most = g_limit;
    if (most <= 0 || g_held.load(std::memory_order_relaxed) + std::int64_t(size) <= most)
        return true;
    errno = ENOMEM;
    return false;
}

void held(void* block, int sign)
{
    if (!block || !g_counting.load(std::memory_order_relaxed) || (next().owns && !next().owns(block)))
        return;
    const std::int64_t now = g_held += sign * std::int64_t(malloc_usable_size(block));
    std::int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

__attribute__((constructor)) void startCounting()
{
    if (const char* set = std::getenv("VEXI_TEST_HEAP_LIMIT"))
        g_limit = std::strtoll(set, nullptr, 10);
    if (const char* file = std::getenv("VEXI_TEST_HEAP_PEAK"))
        std::snprintf(g_peakFile, sizeof g_peakFile, "%s", file);
    g_counting = true;
}

__attribute__((destructor)) void writePeak()
{
    if (!g_peakFile[0])
        return;
    if (FILE* file = std::fopen(g_peakFile, "w")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(g_peak.load()));
        std::fclose(file);
    }
}

}  // namespace

SHIM void* malloc(std::size_t size)
{
    if (g_resolving)
        return early(size);
    if (!admits(size))
        return nullptr;
    void* block = next().malloc(size);
    held(block, 1);
    return block;
}

SHIM void free(void* block)
{
    if (!block || isEarly(block))
        return;
    held(block, -1);
    next().free(block);
}

SHIM void* calloc(std::size_t count, std::size_t size)
{
    if (g_resolving) {
        void* block = count && size > SIZE_MAX / count ? nullptr : early(count * size);
        if (block)
            std::memset(block, 0, count * size);
        return block;
    }
    if (count && size > SIZE_MAX / count)
        return nullptr;
    if (!admits(count * size))
        return nullptr;
    void* block = next().calloc(count, size);
    held(block, 1);
    return block;
}

SHIM void* realloc(void* block, std::size_t size)
{
    if (isEarly(block)) {
        void* moved = malloc(size);
        if (moved)
            std::memcpy(moved, block, std::min<std::size_t>(size, g_early + sizeof g_early - static_cast<unsigned char*>(block)));
        return moved;
    }
    const std::size_t before = block ? malloc_usable_size(block) : 0;
    if (size > before && !admits(size - before))
        return nullptr;
    held(block, -1);
    void* moved = next().realloc(block, size);
    held(moved ? moved : block, 1);
    return moved;
}

SHIM void* memalign(std::size_t alignment, std::size_t size)
{
    if (!admits(size))
        return nullptr;
    void* block = next().memalign(alignment, size);
    held(block, 1);
    return block;
}

SHIM void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

SHIM int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    if (!admits(size))
        return ENOMEM;
    const int status = next().posixMemalign(out, alignment, size);
    if (status == 0)
        held(*out, 1);
    return status;
}

// operator new throws where its block is refused, as the C++ library's does.
namespace {

void* allocate(std::size_t size)
{
    if (void* block = malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (void* block = memalign(std::size_t(alignment), size ? size : 1))
        return block;
    throw std::bad_alloc();
}

}  // namespace

__attribute__((visibility("default"))) void* operator new(std::size_t size) { return allocate(size); }
__attribute__((visibility("default"))) void* operator new[](std::size_t size) { return allocate(size); }
__attribute__((visibility("default"))) void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size ? size : 1);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size ? size : 1);
}
__attribute__((visibility("default"))) void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
__attribute__((visibility("default"))) void operator delete(void* block) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete[](void* block) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete(void* block, std::size_t) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete[](void* block, std::size_t) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete(void* block, std::align_val_t) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete[](void* block, std::align_val_t) noexcept { free(block); }
__attribute__((visibility("default"))) void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    free(block);
}
__attribute__((visibility("default"))) void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    free(block);
}
__attribute__((visibility("default"))) void operator delete(void* block, const std::nothrow_t&) noexcept
{
    free(block);
}
__attribute__((visibility("default"))) void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    free(block);
}
