// The strip decoder's sample output: requests in bands of any height over rectangles
// that start or end on odd or even rows, clamping, pixel interleaving, every output type
// with and without byte swapping, and the images it refuses. An image without wavelet
// levels keeps its samples in band 0, so the expected output is the band itself.

#include "engine_fixtures.h"

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_strip_decoder.h"
#include "tests/support/mrsid/mg3_counting_plane_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

using namespace EngineTest;
using PixaTest::CountingPlaneStore;
using PixaTest::SubbandPlanes;

namespace {

// Band 0 of a level-less image, values in -50..300 so that 0..255 clamps both ways.
SubbandPlanes flatImage(const Mg3ImageInfo& info, uint32_t seed)
{
    std::mt19937 random(seed);
    SubbandPlanes planes(1);
    for (uint16_t c = 0; c < info.numComponents; ++c) {
        auto& plane = planes[0].emplace_back(std::size_t(info.width) * info.height);
        for (int32_t& v : plane)
            v = int32_t(random() % 351) - 50;
    }
    return planes;
}

// Members are built in the order they are declared, whatever the initialiser list says: the store
// first, then the engine that reads it, then the strip that uses the engine. Destruction runs
// backwards, so nothing outlives what it refers to.
struct Decoder {
    Decoder(const Mg3ImageInfo& info, const SubbandPlanes& planes, const Mg3Rect& rect,
            int32_t levels = 0)
        : store(info, planes), engine(info, store, nullptr, nullptr),
          strip(rect, levels, int32_t(info.height), int32_t(info.width), info.numComponents, 0,
                Mg3BoundaryCondition::kReflective, engine, status)
    {
    }
    CountingPlaneStore store;
    DecodeBase engine;
    // Must stand before strip, whose constructor writes its result here. Declared after it, this
    // initialiser would run last and put -1 over the result. As -1 is neither 0 nor a refusal
    // code, a constructor that left it alone would fail the checks of status.
    int32_t status = -1;
    Mg3WaveletStripDecoder strip;
};

// Turns every optional step off and hands over no matrix, so that only the range, the output type
// and the byte order shape the samples. Has to be called before start(), which is where an output
// type that cannot be written is refused.
void configure(Mg3StripDecoderBase& strip, int32_t minimum, int32_t maximum, Mg3DataType type,
               bool byteSwap = false)
{
    strip.configure(false, false, false, false, false, minimum, maximum, type, nullptr, nullptr,
                    nullptr, false, nullptr, byteSwap, false, false, false);
}

}  // namespace

TEST(Mg3WaveletStripDecoder, BandsOfAnyHeightGiveTheRectangleInterleaved)
{
    const Mg3ImageInfo info = engineImage(9, 12, 0, 3, 4);
    const SubbandPlanes planes = flatImage(info, 4);
    struct Case {
        Mg3Rect rect;
        std::vector<int32_t> bands;  // request heights, repeated to the last row
    };
    // Rectangles include their last column and row, so the first case is the whole image. The
    // heights are used in turn: 3, 1, 2 over rows 4..9 asks for 4..6, 7 and 8..9, while 5, 4 over
    // rows 0..11 asks for 0..4, 5..8 and a last band cut to 9..11.
    const Case cases[] = {
        {{0, 0, 8, 11}, {12}},
        {{1, 3, 5, 10}, {1}},     // first row odd, last row even
        {{1, 3, 5, 10}, {2}},     // every request ends on an even row
        {{2, 4, 2, 9}, {3, 1, 2}},
        {{0, 5, 8, 5}, {1}},      // one odd row
        {{4, 0, 7, 11}, {5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rect " << c.rect.xLeft << "," << c.rect.yTop << " - "
                                          << c.rect.xRight << "," << c.rect.yBottom);
        Decoder decoder(info, planes, c.rect);
        ASSERT_EQ(decoder.status, 0);
        configure(decoder.strip, 0, 255, Mg3DataType::kUint8);
        // The decoder has to be told the tallest request before start(); a taller one later is
        // refused with 2009.
        const int32_t most = *std::max_element(c.bands.begin(), c.bands.end());
        ASSERT_EQ(decoder.strip.allocate(), 0);
        decoder.strip.setRowsPerRequest(most);
        ASSERT_EQ(decoder.strip.start(), 0);
        int32_t row = c.rect.yTop;
        for (std::size_t n = 0; row <= c.rect.yBottom; ++n) {
            const int32_t last = std::min(row + c.bands[n % c.bands.size()] - 1, c.rect.yBottom);
            uint8_t* out = nullptr;
            ASSERT_EQ(decoder.strip.readStrip(Mg3Rect(c.rect.xLeft, row, c.rect.xRight, last), &out), 0);
            // The index runs on from row to row, as there is no padding between them. For columns
            // 1..5 a row takes 5 × 3 = 15 bytes, so the second row of a band begins at out[15].
            std::size_t i = 0;
            for (int32_t y = row; y <= last; ++y)
                for (int32_t x = c.rect.xLeft; x <= c.rect.xRight; ++x)
                    for (uint16_t k = 0; k < 3; ++k, ++i)
                        ASSERT_EQ(out[i], std::clamp(planes[0][k][std::size_t(y) * 9 + x], 0, 255))
                            << "row " << y << " column " << x << " component " << k;
            row = last + 1;
        }
    }
}

TEST(Mg3WaveletStripDecoder, EveryOutputTypeClampsAndSwaps)
{
    const Mg3ImageInfo info = engineImage(5, 4, 0, 2, 8);
    SubbandPlanes planes(1, std::vector<std::vector<int32_t>>(2, std::vector<int32_t>(20)));
    // The values lie on and around the limits of the output types, so that the narrower ranges
    // below cut some at either end: 65536 becomes 65535 as kUint16 and 32767 as kSint16.
    const int32_t values[] = {-70000, -129, -1, 0, 1, 127, 255, 256, 32767, 40000, 65536, 0x12345678};
    for (std::size_t i = 0; i < 20; ++i) {
        planes[0][0][i] = values[i % 12];
        // Shifting by five makes the two components differ at each pixel (-70000 beside 127 at the
        // first), so components in the wrong order would show.
        planes[0][1][i] = values[(i + 5) % 12];
    }
    struct Case {
        Mg3DataType type;
        int32_t minimum, maximum;
        std::size_t bytes;
    };
    // The last case has a range narrower than its type: 0 must come out as 100 and 32767 as 300,
    // which shows that the configured limits count and not those of the type.
    const Case cases[] = {{Mg3DataType::kUint8, 0, 255, 1},
                          {Mg3DataType::kUint16, 0, 65535, 2},
                          {Mg3DataType::kSint16, -32768, 32767, 2},
                          {Mg3DataType::kUint32, 0, INT32_MAX, 4},
                          {Mg3DataType::kSint32, INT32_MIN, INT32_MAX, 4},
                          {Mg3DataType::kUint16, 100, 300, 2}};
    for (const Case& c : cases) {
        for (bool swap : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " swap " << swap);
            Decoder decoder(info, planes, Mg3Rect(0, 0, 4, 3));
            ASSERT_EQ(decoder.status, 0);
            configure(decoder.strip, c.minimum, c.maximum, c.type, swap);
            decoder.strip.allocate();
            decoder.strip.setRowsPerRequest(4);
            ASSERT_EQ(decoder.strip.start(), 0);
            uint8_t* out = nullptr;
            ASSERT_EQ(decoder.strip.readStrip(Mg3Rect(0, 0, 4, 3), &out), 0);
            for (std::size_t i = 0; i < 40; ++i) {
                const int32_t clamped = std::clamp(planes[0][i % 2][i / 2], c.minimum, c.maximum);
                uint8_t expected[4];
                for (std::size_t b = 0; b < c.bytes; ++b) {
                    // Little-endian as the machine stores it; reversed when swapped.
                    const std::size_t at = swap ? c.bytes - 1 - b : b;
                    // 40000 is 0x9C40, so its bytes are 40 9C in machine order and 9C 40 when
                    // swapped. The cast to unsigned makes negative values shift as plain bits:
                    // -129 as kSint16 gives 7F FF.
                    expected[at] = uint8_t(uint32_t(clamped) >> (8 * b));
                }
                ASSERT_EQ(std::memcmp(out + i * c.bytes, expected, c.bytes), 0) << "sample " << i;
            }
        }
    }
}

TEST(Mg3WaveletStripDecoder, RefusesWhatItCannotDecode)
{
    const Mg3ImageInfo info = engineImage(5, 4, 0, 1, 8);
    SubbandPlanes planes(1, std::vector<std::vector<int32_t>>(1, std::vector<int32_t>(20, 3)));

    // Signed 8-bit output and types beyond 32 bits.
    for (Mg3DataType type : {Mg3DataType::kSint8, Mg3DataType::kSingle, Mg3DataType::kUint64}) {
        // The constructor is never told the output type, so a type that cannot be written is
        // refused only by start().
        Decoder decoder(info, planes, Mg3Rect(0, 0, 4, 3));
        configure(decoder.strip, 0, 255, type);
        decoder.strip.allocate();
        decoder.strip.setRowsPerRequest(4);
        EXPECT_EQ(decoder.strip.start(), 2014) << int(type);
    }

    // Colour transforms without an in-wavelet inverse, and kernels this engine does not
    // synthesise, are refused when the decoder is made.
    struct Case {
        Mg3ColorTransform transform;
        Mg3KernelType kernel;
        int32_t status;
    };
    // Kernel and transform are judged apart: the identity transform fails with a 97 kernel, and an
    // accepted kernel fails with a transform that has no inverse here.
    const Case cases[] = {
        {Mg3ColorTransform::kJpeg2000Reversible, Mg3KernelType::k53HV, 2014},
        {Mg3ColorTransform::kRgbToYiqOutsideWavelet, Mg3KernelType::k53HV, 2014},
        {Mg3ColorTransform::kUnset, Mg3KernelType::k53HV, 2014},
        {Mg3ColorTransform(99), Mg3KernelType::k53HV, 2014},
        {Mg3ColorTransform::kIdentity, Mg3KernelType::k97HV, 2014},
        {Mg3ColorTransform::kIdentity, Mg3KernelType::k97VH, 2014},
        {Mg3ColorTransform::kRgbToYiq, Mg3KernelType::k53VH, 0},
        {Mg3ColorTransform::kCmykToYiqk, Mg3KernelType::k53HV, 0},
        {Mg3ColorTransform::kCmykToYiqkProcessed, Mg3KernelType::k53HV, 0},
        {Mg3ColorTransform::kDcShift, Mg3KernelType::k53HV, 0},
        {Mg3ColorTransform::kDcShiftNonChrominance, Mg3KernelType::k53HV, 0},
    };
    for (const Case& c : cases) {
        // One component is enough even for the CMYK transforms: the constructor does not match the
        // component count to the transform, and only its status is looked at.
        const Mg3ImageInfo image = engineImage(5, 4, 0, 1, 8, c.transform, c.kernel);
        Decoder decoder(image, planes, Mg3Rect(0, 0, 4, 3));
        EXPECT_EQ(decoder.status, c.status) << int(c.transform) << " kernel " << int(c.kernel);
    }

    // Geometry the synthesis refuses, and requests out of order or longer than announced.
    const Mg3ImageInfo small = engineImage(5, 2, 0, 1, 8);
    // Two rows are refused even without wavelet levels; the 3 × 3 images further down are
    // accepted.
    Decoder tooLow(small, SubbandPlanes(1, {std::vector<int32_t>(10)}), Mg3Rect(0, 0, 4, 1));
    EXPECT_EQ(tooLow.status, 2009);
    Decoder outside(info, planes, Mg3Rect(0, 0, 4, 4));
    EXPECT_EQ(outside.status, 2009);

    Decoder decoder(info, planes, Mg3Rect(0, 0, 4, 3));
    configure(decoder.strip, 0, 255, Mg3DataType::kUint8);
    decoder.strip.allocate();
    decoder.strip.setRowsPerRequest(2);
    ASSERT_EQ(decoder.strip.start(), 0);
    uint8_t* out = nullptr;
    // A refused request takes nothing: after two refusals the decoder still waits for row 0, and
    // rows 0..1 are then delivered.
    EXPECT_EQ(decoder.strip.readStrip(Mg3Rect(0, 1, 4, 2), &out), 2009) << "skips row 0";
    EXPECT_EQ(decoder.strip.readStrip(Mg3Rect(0, 0, 4, 2), &out), 2009) << "three rows of two";
    EXPECT_EQ(decoder.strip.readStrip(Mg3Rect(0, 0, 4, 1), &out), 0);
    EXPECT_EQ(decoder.strip.readStrip(Mg3Rect(0, 2, 4, 4), &out), 2009) << "past the rectangle";
    EXPECT_EQ(decoder.strip.readStrip(Mg3Rect(0, 2, 4, 3), &out), 0);
    EXPECT_EQ(out[0], 3);
}

TEST(Mg3WaveletStripDecoder, PostProcessingRunsOnTheSynthesisedRows)
{
    // One pixel value per component over a 3 × 3 image; options as configure takes them.
    struct Case {
        const char* name;
        std::vector<int32_t> pixel;
        bool cmyk, black, rct, inWavelet, none;
        Mg3DataType type;
        int32_t status;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"black generation", {100, 100, 100, 30}, true, true, false, false, false,
         Mg3DataType::kUint8, 0, {30, 30, 30, 70}},
        {"clamp only", {-4, 300, 100, 30}, true, false, false, false, false, Mg3DataType::kUint16,
         0, {0, 255, 100, 30}},
        {"output conversion needs 8 or 16 bits", {100, 100, 100, 30}, true, true, false, false,
         false, Mg3DataType::kUint32, 2014, {}},
        {"output conversion needs four components", {100, 100, 100}, true, true, false, false,
         false, Mg3DataType::kUint8, 2014, {}},
        {"reversible colour transform", {10, 1, 1}, false, false, true, false, false,
         Mg3DataType::kUint8, 0, {10, 9, 10}},
        {"reversible colour transform needs three", {10, 1}, false, false, true, false, false,
         Mg3DataType::kUint8, 2014, {}},
        {"inverse YIQ", {255, 0, 0}, false, false, false, true, false, Mg3DataType::kUint8, 0,
         {255, 255, 255}},
        {"nothing when asked for none", {100, 100, 100, 30}, true, true, true, true, true,
         Mg3DataType::kUint8, 0, {100, 100, 100, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t components = uint16_t(c.pixel.size());
        const Mg3ImageInfo info = engineImage(3, 3, 0, components, 8);
        SubbandPlanes planes(1);
        for (int32_t v : c.pixel)
            planes[0].emplace_back(9, v);
        Decoder decoder(info, planes, Mg3Rect(0, 0, 2, 2));
        ASSERT_EQ(decoder.status, 0);
        // The limits are 0..255 in every case, so kUint16 output also stops at 255: 300 becomes
        // 255.
        decoder.strip.configure(c.cmyk, c.black, false, false, false, 0, 255, c.type, nullptr,
                                nullptr, nullptr, false, nullptr, false, c.rct, c.inWavelet,
                                c.none);
        decoder.strip.allocate();
        decoder.strip.setRowsPerRequest(3);
        // The constructor accepted the image, since it knows nothing of these options; a
        // combination that cannot be carried out shows only here.
        ASSERT_EQ(decoder.strip.start(), c.status);
        if (c.status != 0)
            continue;
        uint8_t* out = nullptr;
        ASSERT_EQ(decoder.strip.readStrip(Mg3Rect(0, 0, 2, 2), &out), 0);
        const std::size_t bytes = c.type == Mg3DataType::kUint8 ? 1 : 2;
        for (std::size_t i = 0; i < 9u * components; ++i) {
            // For two-byte samples this is the low byte; the high one is added above it, as the
            // samples lie in little-endian order.
            int32_t value = out[i * bytes];
            if (bytes == 2)
                value |= out[i * bytes + 1] << 8;
            ASSERT_EQ(value, c.expected[i % components]) << "sample " << i;
        }
    }
}

TEST(Mg3WaveletStripDecoder, MatrixHandedOverIsAppliedAndOwned)
{
    const Mg3ImageInfo info = engineImage(3, 3, 0, 2, 8);
    SubbandPlanes planes(1);
    planes[0].emplace_back(9, 20);
    planes[0].emplace_back(9, 7);
    Decoder decoder(info, planes, Mg3Rect(0, 0, 2, 2));
    ASSERT_EQ(decoder.status, 0);
    // Output 0 = component 1, output 1 = the sum; freed with the decoder.
    float** matrix = new float*[2];
    // Each row weighs the inputs for one output: 0 × 20 + 1 × 7 = 7 for the first, and 1 × 20 + 1
    // × 7 = 27 for the second.
    matrix[0] = new float[2]{0.0f, 1.0f};
    matrix[1] = new float[2]{1.0f, 1.0f};
    const int32_t outputs = 2;
    const int32_t inputs = 2;
    // The fourth flag turns the matrix on, and the true after the matrix hands it over. Nothing
    // here deletes the matrix or its rows; doing so as well would free them twice.
    decoder.strip.configure(false, false, false, true, false, 0, 255, Mg3DataType::kUint8,
                            &outputs, &inputs, matrix, true, new float[2], false, false, false,
                            false);
    decoder.strip.allocate();
    decoder.strip.setRowsPerRequest(3);
    ASSERT_EQ(decoder.strip.start(), 0);
    uint8_t* out = nullptr;
    ASSERT_EQ(decoder.strip.readStrip(Mg3Rect(0, 0, 2, 2), &out), 0);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(out[2 * i], 7);
        EXPECT_EQ(out[2 * i + 1], 27);
    }
}
