#pragma once
// The bytes the process's heap has handed out and not had back: AddressSanitizer's count
// under the sanitizer, glibc's otherwise. A test compares it before and after a call, to
// see what the call keeps, without timing anything.
#include <cstddef>

#include "tests/support/sanitizer_build.h"

#ifdef VEXI_TEST_ASAN
#define VEXI_HEAP_COUNTED_BY_SANITIZER 1
#endif

#ifdef VEXI_HEAP_COUNTED_BY_SANITIZER
// The sanitizer runtime's own count (GCC ships no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace PixaTest {

inline size_t heapInUse()
{
#ifdef VEXI_HEAP_COUNTED_BY_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}

}  // namespace PixaTest
