#pragma once
// Whether the vector code paths may run. Each flag is 2 until probed, then 0 when the
// feature is usable and 1 when it is not; the session probes once when it is created.

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

enum ProcessorFeatureState : int32_t {
    kFeatureUsable = 0,
    kFeatureUnusable = 1,
    kFeatureNotProbed = 2,
};

struct ProcessorFeatureFlags {
    int32_t mmx = kFeatureNotProbed;
    int32_t sse = kFeatureNotProbed;
    int32_t sse2 = kFeatureNotProbed;
};

// The process-wide flags; written during session creation, read without locking.
TEV_IMAGING_API extern ProcessorFeatureFlags g_processorFeatures;

// Probes the processor: returns the reported feature mask (bits of platform::CpuFeature)
// and stores the mask of features whose instructions really run in confirmed.
TEV_IMAGING_API uint32_t probeProcessor(uint32_t& confirmed);

// Sets every flag still at 2 from one probe, in the order MMX, SSE, SSE2.
TEV_IMAGING_API void detectProcessorFeatures();

inline bool mmxUsable() { return g_processorFeatures.mmx == kFeatureUsable; }
inline bool sseUsable() { return g_processorFeatures.sse == kFeatureUsable; }
inline bool sse2Usable() { return g_processorFeatures.sse2 == kFeatureUsable; }

// Block copy of the data buffers: non-temporal stores for large blocks when SSE is
// usable, ordinary 8-byte stores with MMX only, a plain word copy otherwise.
TEV_IMAGING_API void fastMemCopy(void* destination, const void* source, int byteCount);

}  // namespace Pixa
