// Whole decodes through the engine: random images forged into subbands by the forward
// 5-3, coded into planes, and decoded through the row cache, the line-based synthesis and
// the strip decoder, for any rectangle and any band height, come back exactly; decodes
// with skipped levels give the forge's low band of that level.

#include "engine_fixtures.h"

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_strip_decoder.h"
#include "tests/support/mrsid/mg3_counting_plane_store.h"
#include "tests/support/mrsid/mg3_wavelet_forge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace EngineTest;
using PixaTest::Mg3Planes;
using PixaTest::Mg3Subbands;

namespace {

// Turns forged bands into the planes that the store codes. The forge and the image info each work
// out the band sizes, and the store lays samples out by the latter, so any disagreement is
// reported here rather than as wrong samples later. These are EXPECTs because ASSERT needs a
// function returning void.
PixaTest::SubbandPlanes storedBands(const Mg3Subbands& subbands, const Mg3ImageInfo& info)
{
    PixaTest::SubbandPlanes planes;
    EXPECT_EQ(subbands.bands.size(), info.subbands().size());
    for (std::size_t s = 0; s < subbands.bands.size(); ++s) {
        EXPECT_EQ(uint32_t(subbands.bands[s].width), info.subbands()[s].width) << "band " << s;
        EXPECT_EQ(uint32_t(subbands.bands[s].height), info.subbands()[s].height) << "band " << s;
        planes.push_back(subbands.bands[s].components);
    }
    return planes;
}

// One decode request. The rectangle is inclusive and in the coordinates of the reduced image when
// levels are skipped; the type must be kUint8 or a 32-bit integer type, since decodeAll reads any
// other type as four bytes per sample.
struct Decode {
    Mg3Rect rect;
    int32_t skipped = 0;
    int32_t rowsPerRequest = 2;
    Mg3DataType type = Mg3DataType::kUint8;
    int32_t minimum = 0;
    int32_t maximum = 255;
};

// Decodes the rectangle in bands of the given height; samples as 32-bit values,
// interleaved by pixel, or the first failing status.
int32_t decodeAll(const Mg3ImageInfo& info, PixaTest::CountingPlaneStore& store,
                  const Decode& d, std::vector<int32_t>& samples)
{
    // A new engine for each decode, so no rows cached by an earlier rectangle can hide a mistake
    // in this one.
    DecodeBase engine(info, store, nullptr, nullptr);
    // Each skipped level halves the size and rounds up, done here in one step: 13 with 2 skipped
    // is (13 + 3) >> 2 = 4, the same as 13, 7, 4.
    const int32_t width = int32_t((info.width + (1u << d.skipped) - 1) >> d.skipped);
    const int32_t height = int32_t((info.height + (1u << d.skipped) - 1) >> d.skipped);
    // Starts as a failure, so a constructor that never set the status would not pass for a
    // success.
    int32_t status = -1;
    Mg3WaveletStripDecoder strip(d.rect, info.numLevels - d.skipped, height, width,
                                 info.numComponents, d.skipped, Mg3BoundaryCondition::kReflective,
                                 engine, status);
    if (status != 0)
        return status;
    strip.configure(false, false, false, false, false, d.minimum, d.maximum, d.type, nullptr,
                    nullptr, nullptr, false, nullptr, false, false, false, false);
    // The calls are made in a fixed sequence: configure, allocate, set the rows per request,
    // start, then read the strips from top to bottom and release at the end.
    strip.allocate();
    strip.setRowsPerRequest(d.rowsPerRequest);
    if (const int32_t started = strip.start(); started != 0)
        return started;
    const std::size_t rowSamples = std::size_t(d.rect.width()) * info.numComponents;
    samples.clear();
    for (int32_t row = d.rect.yTop; row <= d.rect.yBottom; row += d.rowsPerRequest) {
        // The last band is cut at the rectangle's bottom: rows 0..9 in bands of 4 are read as
        // 0..3, 4..7 and 8..9.
        const int32_t last = std::min(row + d.rowsPerRequest - 1, d.rect.yBottom);
        // The decoder points this at its output, so the samples are copied out before the next
        // strip is read.
        uint8_t* out = nullptr;
        if (const int32_t read = strip.readStrip(Mg3Rect(d.rect.xLeft, row, d.rect.xRight, last), &out);
            read != 0)
            return read;
        for (std::size_t i = 0; i < rowSamples * std::size_t(last - row + 1); ++i) {
            if (d.type == Mg3DataType::kUint8) {
                samples.push_back(out[i]);
            } else {
                int32_t v;
                // The output is a byte pointer; copying the four bytes avoids reading it through a
                // pointer of another type, with its alignment and aliasing rules.
                std::memcpy(&v, out + 4 * i, 4);
                samples.push_back(v);
            }
        }
    }
    // The status of the release counts as well, so a decode that fails only at the end is still
    // reported.
    return strip.release();
}

void expectRectangle(const Mg3Planes& image, const Mg3Rect& rect, const std::vector<int32_t>& samples)
{
    const int32_t components = int32_t(image.components.size());
    // The size is checked first because the loops below index samples without a limit of their
    // own. Their order, rows, then columns, then components, is the interleaving that decodeAll
    // produces.
    ASSERT_EQ(samples.size(), std::size_t(rect.width()) * rect.height() * components);
    std::size_t i = 0;
    for (int32_t y = rect.yTop; y <= rect.yBottom; ++y)
        for (int32_t x = rect.xLeft; x <= rect.xRight; ++x)
            for (int32_t c = 0; c < components; ++c, ++i)
                ASSERT_EQ(samples[i], image.at(c, x, y))
                    << "component " << c << " at " << x << "," << y;
}

// Picks an inclusive rectangle inside the image, which may be a single pixel. As left is below
// width, width - left is at least 1 and the modulus is never zero: with width 10 and left 7, right
// falls in 7..9.
Mg3Rect randomRect(std::mt19937& random, int32_t width, int32_t height)
{
    const int32_t left = int32_t(random() % uint32_t(width));
    const int32_t top = int32_t(random() % uint32_t(height));
    const int32_t right = left + int32_t(random() % uint32_t(width - left));
    const int32_t bottom = top + int32_t(random() % uint32_t(height - top));
    return {left, top, right, bottom};
}

}  // namespace

TEST(Mg3DecodeEngine, ForgedImagesDecodeExactlyInAnyRectangleAndBand)
{
    // The fixed seed makes each run try the same images. Size, pixels and rectangles draw from one
    // generator, so an added or removed draw changes all the trials after it.
    std::mt19937 random(5163);
    struct Transform {
        Mg3ColorTransform code;
        uint16_t components;
    };
    const Transform transforms[] = {{Mg3ColorTransform::kIdentity, 1},
                                    {Mg3ColorTransform::kIdentity, 2},
                                    {Mg3ColorTransform::kRgbToYiq, 3},
                                    {Mg3ColorTransform::kCmykToYiqk, 4},
                                    {Mg3ColorTransform::kDcShift, 3},
                                    {Mg3ColorTransform::kDcShiftNonChrominance, 4}};
    for (int trial = 0; trial < 24; ++trial) {
        const Transform& transform = transforms[trial % 6];
        // The kernel alternates every two trials while the transform cycles through six, so over
        // 24 trials each transform meets both kernels twice.
        const bool vh = trial % 4 >= 2;
        // The first trial takes 3 x 3, the smallest size that is synthesised; the others reach 300
        // x 257. With up to 6 levels, small images also get bands only one sample wide or high.
        const int32_t width = trial == 0 ? 3 : 3 + int32_t(random() % 298);
        const int32_t height = trial == 0 ? 3 : 3 + int32_t(random() % 255);
        const uint8_t levels = uint8_t(1 + random() % 6);
        const uint16_t subblock = uint16_t(4 << (random() % 5));
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << width << " x " << height
                                          << ", " << int(levels) << " levels, subblocks of "
                                          << subblock << ", transform "
                                          << int(transform.code) << (vh ? ", 5-3 VH" : ", 5-3 HV"));
        const Mg3ImageInfo info = engineImage(uint32_t(width), uint32_t(height), levels,
                                              transform.components, subblock, transform.code,
                                              vh ? Mg3KernelType::k53VH : Mg3KernelType::k53HV);
        const Mg3Planes image = PixaTest::randomMg3Planes(random, width, height,
                                                          transform.components, 0, 255);
        Mg3Subbands subbands = PixaTest::forgeMg3Subbands(image, levels, vh, &random, 64);
        // The colour step is applied to the bands after the wavelet, not to the image before it,
        // because the engine undoes it band by band before the synthesis.
        if (transform.code == Mg3ColorTransform::kRgbToYiq ||
            transform.code == Mg3ColorTransform::kCmykToYiqk)
            PixaTest::forgeYiqBands(subbands);
        // 128 is half of 256, matching the range 0..255 that the image info carries by default.
        if (transform.code == Mg3ColorTransform::kDcShift ||
            transform.code == Mg3ColorTransform::kDcShiftNonChrominance)
            PixaTest::forgeDcShift(subbands, 128,
                                   transform.code == Mg3ColorTransform::kDcShiftNonChrominance);
        PixaTest::CountingPlaneStore store(info, storedBands(subbands, info));

        std::vector<int32_t> samples;
        Decode whole;
        whole.rect = Mg3Rect(0, 0, width - 1, height - 1);
        whole.rowsPerRequest = 1 + int32_t(random() % 17);
        ASSERT_EQ(decodeAll(info, store, whole, samples), 0);
        expectRectangle(image, whole.rect, samples);

        for (int part = 0; part < 3; ++part) {
            Decode d;
            d.rect = randomRect(random, width, height);
            d.rowsPerRequest = 1 + int32_t(random() % 9);
            SCOPED_TRACE(::testing::Message() << "rectangle " << d.rect.xLeft << "," << d.rect.yTop
                                              << " - " << d.rect.xRight << "," << d.rect.yBottom
                                              << " in bands of " << d.rowsPerRequest);
            ASSERT_EQ(decodeAll(info, store, d, samples), 0);
            expectRectangle(image, d.rect, samples);
        }
    }
}

TEST(Mg3DecodeEngine, SkippedLevelsGiveTheForgedLowBand)
{
    std::mt19937 random(5162);
    for (int trial = 0; trial < 12; ++trial) {
        const bool vh = trial % 2 == 1;
        const int32_t width = 12 + int32_t(random() % 200);
        const int32_t height = 12 + int32_t(random() % 200);
        const uint8_t levels = uint8_t(1 + random() % 4);
        // May equal the number of levels; then no synthesis is left to do and the result is band 0
        // itself.
        const int32_t skipped = 1 + int32_t(random() % levels);
        SCOPED_TRACE(::testing::Message() << width << " x " << height << ", " << int(levels)
                                          << " levels, " << skipped << " skipped");
        const Mg3ImageInfo info = engineImage(uint32_t(width), uint32_t(height), levels, 2, 16,
                                              Mg3ColorTransform::kIdentity,
                                              vh ? Mg3KernelType::k53VH : Mg3KernelType::k53HV);
        const Mg3Planes image = PixaTest::randomMg3Planes(random, width, height, 2, 0, 255);
        const Mg3Subbands subbands = PixaTest::forgeMg3Subbands(image, levels, vh, &random, 64);
        PixaTest::CountingPlaneStore store(info, storedBands(subbands, info));
        // The expected picture comes from the forge's own inverse, stopped after the levels that
        // are not skipped.
        const Mg3Planes low = PixaTest::referenceMg3Inverse(subbands, levels - skipped, vh);

        Decode d;
        d.skipped = skipped;
        // A low band of the 5-3 can leave 0..255, so it is read as 32-bit values with the full
        // range as limits, and clamping cannot alter it.
        d.type = Mg3DataType::kSint32;
        d.minimum = INT32_MIN;
        d.maximum = INT32_MAX;
        d.rowsPerRequest = 3;
        d.rect = Mg3Rect(0, 0, low.width - 1, low.height - 1);
        std::vector<int32_t> samples;
        const int32_t status = decodeAll(info, store, d, samples);
        // Can happen for the smallest images: 12 wide with 3 levels skipped is (12 + 7) >> 3 = 2.
        // The decode then has to answer 2009, and there are no samples to compare.
        if (low.width < 3 || low.height < 3) {
            EXPECT_EQ(status, 2009) << "below 3 x 3 nothing is synthesised";
            continue;
        }
        ASSERT_EQ(status, 0);
        expectRectangle(low, d.rect, samples);
    }
}
