#pragma once
// What the processor offers of its vector instruction sets, and the one rule every
// vector twin follows. A kernel has a plain form, always built and the oracle of its
// twins' tests, and may have twins in files of their own named after the feature
// (<kernel>_sse2.cpp, _ssse3.cpp, _avx2.cpp), whose functions carry the VEXI_TWIN_*
// attribute and the feature's suffix (fooSsse3). A kernel family picks its twin once,
// when it is made, with cpuSupports; the test hook below turns any twin off for the
// families made after it.

#include "platform/export.h"

#include <cstdint>

namespace platform {

enum CpuFeature : uint32_t {
    kCpuMmx = 1,
    kCpuSse = 2,
    kCpuSse2 = 4,
    kCpu3dNow = 8,
    kCpuSsse3 = 16,
    kCpuAvx2 = 32,  // with the operating system saving the 256-bit registers
    kCpuFma = 64,   // likewise
};

struct CpuProbe {
    uint32_t reported = 0;   // features the identification instruction reports
    uint32_t confirmed = 0;  // those whose instructions actually run here
};

// Asks the processor; features forced off by the test hook are reported as absent.
VEXI_PLATFORM_API CpuProbe probeCpu();

// Test hook: features in mask are reported absent from now on (0 restores the truth).
VEXI_PLATFORM_API void forceCpuFeaturesOff(uint32_t mask);

// Whether every feature in mask runs here and is not forced off.
VEXI_PLATFORM_API bool cpuSupports(uint32_t mask);

// The twin of plain that needs the features in mask, when they run here; plain otherwise.
template <class Kernel>
Kernel pickTwin(Kernel plain, Kernel twin, uint32_t mask)
{
    return twin && cpuSupports(mask) ? twin : plain;
}

#if defined(__x86_64__) || defined(__i386__)
#define VEXI_HAS_TWINS 1
#define VEXI_TWIN_SSE2 __attribute__((target("sse2")))
#define VEXI_TWIN_SSSE3 __attribute__((target("ssse3")))
#define VEXI_TWIN_AVX2 __attribute__((target("avx2,fma")))
#else
#define VEXI_HAS_TWINS 0
#endif

}  // namespace platform
