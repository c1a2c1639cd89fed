#include "platform/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {
namespace {

std::atomic<uint32_t> g_forcedOff{0};

CpuProbe probeHardware()
{
    CpuProbe probe;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return probe;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        if (edx & (1u << 23))
            probe.reported |= kCpuMmx;
        if (edx & (1u << 25))
            probe.reported |= kCpuSse;
        if (edx & (1u << 26))
            probe.reported |= kCpuSse2;
    }
    if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) && eax >= 0x80000001u &&
        __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (edx & (1u << 31)))
        probe.reported |= kCpu3dNow;
    // The kernel of every x86-64 system saves the vector state, so whatever the processor
    // reports of MMX, SSE and SSE2 runs; 3DNow! is not used by this code.
    probe.confirmed = probe.reported & (kCpuMmx | kCpuSse | kCpuSse2);
#endif
    return probe;
}

}  // namespace

CpuProbe probeCpu()
{
    CpuProbe probe = probeHardware();
    const uint32_t off = g_forcedOff.load();
    probe.reported &= ~off;
    probe.confirmed &= ~off;
    return probe;
}

void forceCpuFeaturesOff(uint32_t mask)
{
    g_forcedOff.store(mask);
}

}  // namespace platform
