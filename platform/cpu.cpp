#include "platform/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace platform {
namespace {

std::atomic<uint32_t> g_forcedOff{0};

#if defined(__x86_64__) || defined(__i386__)
// The register-state mask the system enables (XCR0), read only once OSXSAVE is known.
__attribute__((target("xsave"))) uint64_t xgetbv0()
{
    return _xgetbv(0);
}
#endif

CpuProbe probeHardware()
{
    CpuProbe probe;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    bool osSavesYmm = false;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return probe;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (edx & (1u << 23))
            probe.reported |= kCpuMmx;
        if (edx & (1u << 25))
            probe.reported |= kCpuSse;
        if (edx & (1u << 26))
            probe.reported |= kCpuSse2;
        if (ecx & (1u << 9))
            probe.reported |= kCpuSsse3;
        if (ecx & (1u << 12))
            probe.reported |= kCpuFma;
        osSavesYmm = (ecx & (1u << 27)) && (ecx & (1u << 28)) && (xgetbv0() & 0x6) == 0x6;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 5)))
        probe.reported |= kCpuAvx2;
    if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) && eax >= 0x80000001u &&
        __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (edx & (1u << 31)))
        probe.reported |= kCpu3dNow;
    // The kernel of every x86-64 system saves the 128-bit vector state, so whatever the
    // processor reports of MMX, SSE, SSE2 and SSSE3 runs; AVX2 and FMA run only where the
    // system also saves the 256-bit registers. 3DNow! is not used by this code.
    probe.confirmed = probe.reported & (kCpuMmx | kCpuSse | kCpuSse2 | kCpuSsse3);
    if (osSavesYmm)
        probe.confirmed |= probe.reported & (kCpuAvx2 | kCpuFma);
#endif
    return probe;
}

}  // namespace

CpuProbe probeCpu()
{
    static const CpuProbe hardware = probeHardware();
    CpuProbe probe = hardware;
    const uint32_t off = g_forcedOff.load();
    probe.reported &= ~off;
    probe.confirmed &= ~off;
    return probe;
}

void forceCpuFeaturesOff(uint32_t mask)
{
    g_forcedOff.store(mask);
}

bool cpuSupports(uint32_t mask)
{
    return (probeCpu().confirmed & mask) == mask;
}

}  // namespace platform
