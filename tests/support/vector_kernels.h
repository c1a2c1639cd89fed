#pragma once
// Which kernels a test runs: the vector twins where the processor has them, or only the
// plain forms, which are the twins' oracle.

#include "imaging/core/kernels/processor_features.h"

namespace PixaTest {

// Sets the processor flags for the lifetime of the object: vector kernels allowed or not.
class VectorKernels {
public:
    explicit VectorKernels(bool on) : m_saved(Pixa::g_processorFeatures)
    {
        const int32_t state = on ? Pixa::kFeatureUsable : Pixa::kFeatureUnusable;
        Pixa::g_processorFeatures.mmx = state;
        Pixa::g_processorFeatures.sse = state;
        Pixa::g_processorFeatures.sse2 = state;
    }
    VectorKernels(const VectorKernels&) = delete;
    VectorKernels& operator=(const VectorKernels&) = delete;
    ~VectorKernels() { Pixa::g_processorFeatures = m_saved; }

private:
    Pixa::ProcessorFeatureFlags m_saved;
};

}  // namespace PixaTest
