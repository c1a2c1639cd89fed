/*
 * Records which vector instruction sets may be used and offers a memory copy that adapts to them.
 * detectProcessorFeatures settles the flags in g_processorFeatures from the platform's probe.
 * fastMemCopy asks sseUsable and mmxUsable, then takes plain word moves, cached 64-byte blocks or
 * streaming blocks.
 */
#include "imaging/core/kernels/processor_features.h"

#include "platform/cpu.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace Pixa {

ProcessorFeatureFlags g_processorFeatures;

uint32_t probeProcessor(uint32_t& confirmed)
{
    const platform::CpuProbe probe = platform::probeCpu();
    confirmed = probe.confirmed;
    return probe.reported;
}

void detectProcessorFeatures()
{
    struct Entry {
        int32_t* flag;
        uint32_t bit;
    };
    const Entry entries[] = {{&g_processorFeatures.mmx, platform::kCpuMmx},
                             {&g_processorFeatures.sse, platform::kCpuSse},
                             {&g_processorFeatures.sse2, platform::kCpuSse2}};
    for (const Entry& e : entries) {
        // A flag that already holds a decision is left alone, so a value set beforehand survives
        // and a repeated call does not probe for it again.
        if (*e.flag != kFeatureNotProbed)
            continue;
        uint32_t confirmed = 0;
        // The reported mask counts only as zero or not zero; the bit of the feature itself is
        // looked up in confirmed.
        const uint32_t reported = probeProcessor(confirmed);
        *e.flag = reported != 0 && (confirmed & e.bit) ? kFeatureUsable : kFeatureUnusable;
    }
}

namespace {

// Unaligned-safe moves of 4 and 8 bytes.
inline void move4(unsigned char* d, const unsigned char* s) { std::memcpy(d, s, 4); }
inline void move8(unsigned char* d, const unsigned char* s) { std::memcpy(d, s, 8); }

void wordCopy(unsigned char* d, const unsigned char* s, int n)
{
    for (; n >= 4; n -= 4, d += 4, s += 4)
        move4(d, s);
    for (; n > 0; --n)
        *d++ = *s++;
}

#if defined(__SSE2__)
// 64-byte blocks bypassing the cache, with the source fetched ahead.
void streamBlocks(unsigned char*& d, const unsigned char*& s, int blocks)
{
    for (; blocks > 0; --blocks, d += 64, s += 64) {
        // These hints cover the next block, 32 bytes apart. On the last block they point past the
        // source, which a prefetch tolerates without faulting.
        _mm_prefetch(reinterpret_cast<const char*>(s + 64), _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(s + 96), _MM_HINT_NTA);
        for (int i = 0; i < 64; i += 8) {
            long long v;
            std::memcpy(&v, s + i, 8);
            _mm_stream_si64(reinterpret_cast<long long*>(d + i), v);
        }
    }
    // Streaming stores are weakly ordered; the fence completes them before any later store becomes
    // visible.
    _mm_sfence();
}
#endif

void cachedBlocks(unsigned char*& d, const unsigned char*& s, int blocks)
{
    for (; blocks > 0; --blocks, d += 64, s += 64)
        for (int i = 0; i < 64; i += 8)
            move8(d + i, s + i);
}

}  // namespace

void fastMemCopy(void* destination, const void* source, int byteCount)
{
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    if (byteCount <= 0)
        return;
    const bool sse = sseUsable();
    if (byteCount < 76 || !(sse || mmxUsable())) {
        wordCopy(d, s, byteCount);
        return;
    }
    int n = byteCount;
    // Align the destination to 8 bytes; from 76 bytes on at least one block remains.
    while (reinterpret_cast<uintptr_t>(d) & 7) {
        *d++ = *s++;
        --n;
    }
    // For 100 bytes and a destination 5 past a multiple of 8, alignment takes 3 bytes, one block
    // takes 64, and the remaining 33 go as four 8-byte moves and one byte.
    const int blocks = n / 64;
#if defined(__SSE2__)
    if (sse)
        streamBlocks(d, s, blocks);
    else
#endif
        cachedBlocks(d, s, blocks);
    n -= blocks * 64;
    for (; n >= 8; n -= 8, d += 8, s += 8)
        move8(d, s);
    for (; n > 0; --n)
        *d++ = *s++;
}

}  // namespace Pixa
