#pragma once
// What the processor offers of its vector instruction sets.

#include "platform/export.h"

#include <cstdint>

namespace platform {

enum CpuFeature : uint32_t {
    kCpuMmx = 1,
    kCpuSse = 2,
    kCpuSse2 = 4,
    kCpu3dNow = 8,
};

struct CpuProbe {
    uint32_t reported = 0;   // features the identification instruction reports
    uint32_t confirmed = 0;  // those whose instructions actually run here
};

// Asks the processor; features forced off by the test hook are reported as absent.
VEXI_PLATFORM_API CpuProbe probeCpu();

// Test hook: features in mask are reported absent from now on (0 restores the truth).
VEXI_PLATFORM_API void forceCpuFeaturesOff(uint32_t mask);

}  // namespace platform
