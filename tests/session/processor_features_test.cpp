/*
 * Checks that processor features are probed once into g_processorFeatures and that fastMemCopy
 * matches memcpy whichever of them are hidden. ForcedFeatures carries both tests: it sets the
 * mask, resets the global flags and probes again, in that order, because a probe keeps flags that
 * are already set.
 */
#include "imaging/core/kernels/processor_features.h"
#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Pixa;

namespace {

// Re-probes with the given features hidden; restores the machine's answer afterwards.
struct ForcedFeatures {
    explicit ForcedFeatures(uint32_t off)
    {
        platform::forceCpuFeaturesOff(off);
        g_processorFeatures = ProcessorFeatureFlags();
        detectProcessorFeatures();
    }
    ~ForcedFeatures()
    {
        platform::forceCpuFeaturesOff(0);
        g_processorFeatures = ProcessorFeatureFlags();
        detectProcessorFeatures();
    }
};

}  // namespace

TEST(ProcessorFeatures, ProbeSetsFlagsOnceAndHonoursTheHook)
{
    {
        ForcedFeatures none(0);
        EXPECT_NE(g_processorFeatures.sse2, kFeatureNotProbed);
#if defined(__x86_64__)
        // MMX, SSE and SSE2 belong to every x86-64 processor, so the answer is fixed there alone.
        EXPECT_TRUE(mmxUsable() && sseUsable() && sse2Usable());
#endif
    }
    {
        ForcedFeatures noSse(platform::kCpuSse | platform::kCpuSse2);
        EXPECT_EQ(g_processorFeatures.sse, kFeatureUnusable);
        EXPECT_EQ(g_processorFeatures.sse2, kFeatureUnusable);
        // Flags already probed are kept by a second probe.
        platform::forceCpuFeaturesOff(0);
        // Nothing is hidden any more, yet without a reset the old answer stays.
        detectProcessorFeatures();
        EXPECT_EQ(g_processorFeatures.sse, kFeatureUnusable);
    }
    ForcedFeatures all(platform::kCpuMmx | platform::kCpuSse | platform::kCpuSse2);
    EXPECT_FALSE(mmxUsable() || sseUsable() || sse2Usable());
}

TEST(ProcessorFeatures, FastMemCopyEqualsMemcpy)
{
    // With nothing hidden, with MMX at most, and with none of the three.
    const uint32_t masks[] = {0, platform::kCpuSse | platform::kCpuSse2,
                              platform::kCpuMmx | platform::kCpuSse | platform::kCpuSse2};
    std::vector<unsigned char> source(400), expected(400), actual(400);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 37 + 11);
    for (uint32_t mask : masks) {
        ForcedFeatures forced(mask);
        // The copies end at byte 7 + 300 at the furthest, well inside the 400-byte buffers.
        for (int size = 0; size <= 300; ++size)
            for (int dst = 0; dst < 8; ++dst)
                for (int src = 0; src < 8; src += 3) {
                    // Equal filler on both sides lets the whole-buffer comparison catch writes
                    // before or after the copied bytes.
                    std::fill(expected.begin(), expected.end(), 0xA5);
                    std::fill(actual.begin(), actual.end(), 0xA5);
                    std::memcpy(expected.data() + dst, source.data() + src, size);
                    fastMemCopy(actual.data() + dst, source.data() + src, size);
                    ASSERT_EQ(actual, expected) << "size " << size << " dst " << dst << " src " << src
                                                << " mask " << mask;
                }
    }
}
