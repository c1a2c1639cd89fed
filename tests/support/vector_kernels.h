#pragma once
// Which kernels a test runs: the vector twins where the processor has them, or only the
// plain forms, which are the twins' oracle.

#include "imaging/core/kernels/processor_features.h"
#include "platform/cpu.h"

namespace PixaTest {

// For the lifetime of the object, the kernels made allow their vector twins or not:
// the processor's features are forced off or left as they are (the platform's one test
// hook), and the library's flags probed again under the hook.
class VectorKernels {
public:
    explicit VectorKernels(bool on) : m_saved(Pixa::g_processorFeatures)
    {
        platform::forceCpuFeaturesOff(on ? 0 : ~0u);
        Pixa::g_processorFeatures = Pixa::ProcessorFeatureFlags();
        Pixa::detectProcessorFeatures();
    }
    VectorKernels(const VectorKernels&) = delete;
    VectorKernels& operator=(const VectorKernels&) = delete;
    ~VectorKernels()
    {
        platform::forceCpuFeaturesOff(0);
        Pixa::g_processorFeatures = m_saved;
    }

private:
    Pixa::ProcessorFeatureFlags m_saved;
};

}  // namespace PixaTest
