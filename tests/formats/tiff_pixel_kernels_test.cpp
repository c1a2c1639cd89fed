// The SSSE3 twins of the TIFF pixel loops against their plain forms, which are the
// oracle: every length around the sixteen-pixel step, at every alignment.

#include "formats/raster/tiff/tiff_pixel_kernels_p.h"
#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace PixaFormats;

// Runs the plain and SSSE3 forms of the RGB widening and RGBA narrowing loops on equal random
// bytes and requires equal output buffers, then checks how a form is picked. The seed is derived
// from the length and offset, so a failing case repeats exactly. The comparison tests are compiled
// only where twins exist and are skipped on a processor without SSSE3, while the pick test runs
// everywhere.
std::vector<uint8_t> randomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

class TiffPixelTwins : public ::testing::Test {
protected:
    void SetUp() override
    {
#if VEXI_HAS_TWINS
        if (!platform::cpuSupports(platform::kCpuSsse3))
            GTEST_SKIP() << "the processor has no SSSE3";
#else
        GTEST_SKIP() << "no vector twins on this target";
#endif
    }
};

#if VEXI_HAS_TWINS

TEST_F(TiffPixelTwins, WideningMatchesThePlainForm)
{
    for (size_t pixels = 0; pixels <= 70; ++pixels)
        for (size_t offset = 0; offset < 4; ++offset) {
            const std::vector<uint8_t> rgb = randomBytes(offset + 3 * pixels, unsigned(pixels * 4 + offset));
            // The filler before the offset and in the 8 bytes after the output is compared too, so
            // a twin that writes outside its pixels fails.
            std::vector<uint8_t> plain(offset + 4 * pixels + 8, 0xA5);
            std::vector<uint8_t> vector = plain;
            widenRgbToRgbaPlain(rgb.data() + offset, pixels, plain.data() + offset);
            widenRgbToRgbaSsse3(rgb.data() + offset, pixels, vector.data() + offset);
            ASSERT_EQ(vector, plain) << pixels << " pixels at offset " << offset;
        }
}

TEST_F(TiffPixelTwins, NarrowingMatchesThePlainFormApartAndInPlace)
{
    for (size_t pixels = 0; pixels <= 70; ++pixels)
        for (size_t offset = 0; offset < 4; ++offset) {
            // The source ends with its last pixel, leaving no slack for a wide load to read.
            const std::vector<uint8_t> rgba = randomBytes(offset + 4 * pixels, unsigned(pixels * 4 + offset + 1000));
            std::vector<uint8_t> plain(offset + 3 * pixels + 8, 0x5A);
            std::vector<uint8_t> vector = plain;
            narrowRgbaToRgbPlain(rgba.data() + offset, pixels, plain.data() + offset);
            narrowRgbaToRgbSsse3(rgba.data() + offset, pixels, vector.data() + offset);
            ASSERT_EQ(vector, plain) << pixels << " pixels at offset " << offset;

            // The writer packs its rows where they stand.
            std::vector<uint8_t> plainInPlace = rgba;
            // Each form needs its own copy, since narrowing in place destroys its input. Output
            // pixel i starts at byte 3i and its source at 4i, so a wide store must not reach
            // pixels still to be read.
            std::vector<uint8_t> vectorInPlace = rgba;
            narrowRgbaToRgbPlain(plainInPlace.data() + offset, pixels, plainInPlace.data() + offset);
            narrowRgbaToRgbSsse3(vectorInPlace.data() + offset, pixels, vectorInPlace.data() + offset);
            ASSERT_EQ(vectorInPlace, plainInPlace) << pixels << " pixels in place at offset " << offset;
        }
}

#endif

// The hook turns the twin off for whatever is picked while it holds.
TEST(TiffPixelKernelPick, TheTestHookLeavesThePlainForm)
{
    using Kernel = void (*)(const uint8_t*, size_t, uint8_t*);
    // Never called; only its address matters, as something distinct from the plain form.
    const Kernel twin = [](const uint8_t*, size_t, uint8_t*) {};
    platform::forceCpuFeaturesOff(platform::kCpuSsse3);
    EXPECT_EQ(platform::pickTwin<Kernel>(widenRgbToRgbaPlain, twin, platform::kCpuSsse3), &widenRgbToRgbaPlain);
    // Clears the hook first, as the query below must see the real processor and later tests must
    // not run with the feature off.
    platform::forceCpuFeaturesOff(0);
    if (platform::cpuSupports(platform::kCpuSsse3)) {
        EXPECT_EQ(platform::pickTwin<Kernel>(widenRgbToRgbaPlain, twin, platform::kCpuSsse3), twin);
    }
}

}  // namespace
