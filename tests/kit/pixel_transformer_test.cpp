/*
 * Checks the pixel transformers against hand-worked values and against a reference that recomputes
 * pixels in plain arithmetic. A transformer, mostly found through the registry that the fixture
 * fills, is given source, destination, windows and levels before transform() runs. The reference
 * takes the same settings through rangesFor, which derives ranges and scale; refConvert then
 * applies the colour formula and calls refScale where a value has to be scaled. Random buffers
 * vary layout, band map, row padding, tables and bit depth, and the last tests cover long rows and
 * all RGB byte triples. Whole buffers are compared there, so a stray write also fails.
 */
#include "mrsid/kit/cmyk_lab.h"
#include "mrsid/kit/colour_transformers.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/transformer_registry.h"

#include "tests/kit/thrown_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

using KitTest::thrownBy;

// A type other than the two unsigned ones counts as 32-bit float, so a further sample type needs
// its own case here before the helpers below can use it.
template <typename S>
constexpr int32_t dataTypeOf()
{
    return std::is_same_v<S, uint8_t> ? kUint8 : std::is_same_v<S, uint16_t> ? kUint16 : kFloat32;
}

// A bit depth of 0 means that the depth set by the constructor stays in force.
PixelProperties propertiesOf(int32_t code, int32_t dataType, int32_t bits = 0)
{
    PixelProperties p(0, ColorSpace(code), dataType);
    if (bits)
        p.setBitsPerSample(bits);
    return p;
}

class Registered : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so registerDefaults is called repeatedly within one
    // process and has to tolerate that.
    void SetUp() override { TransformerRegistry::registerDefaults(); }
};

struct Windows {
    // These defaults mean "not set": rangesFor skips a window of FLT_MAX and a level of 0. A level
    // of exactly 0 therefore cannot be asked for.
    float sourceWindow = FLT_MAX, sourceLevel = 0, destinationWindow = FLT_MAX, destinationLevel = 0;
};

// One pixel through the registry's transformer; the destination's other samples start 0.
template <typename S>
std::vector<int32_t> convertOne(int32_t from, int32_t to, std::vector<S> source, int32_t sourceBits = 0,
                                Windows w = {})
{
    const PixelProperties sourceProperties = propertiesOf(from, dataTypeOf<S>(), sourceBits);
    const PixelProperties destinationProperties = propertiesOf(to, kUint8);
    std::unique_ptr<PixelTransformer> t(
        TransformerRegistry::findTransformer(destinationProperties, sourceProperties));
    // No byte can equal -1, so a pair without a transformer shows up as a mismatch instead of a
    // null dereference.
    if (!t)
        return {-1};
    std::vector<uint8_t> out(std::size_t(destinationProperties.getNumSamples()), 0);
    t->setSource(source.data(), Dimensions(1, 1), int32_t(source.size() * sizeof(S)), sourceProperties);
    t->setDestination(out.data(), Dimensions(1, 1), int32_t(out.size()), destinationProperties);
    t->setSourceWindow(w.sourceWindow);
    t->setSourceLevel(w.sourceLevel);
    t->setDestinationWindow(w.destinationWindow);
    t->setDestinationLevel(w.destinationLevel);
    t->transform();
    return {out.begin(), out.end()};
}

using V = std::vector<int32_t>;

TEST_F(Registered, WorkedValuesOfTheColourTransformers)
{
    // Each colour is 255 minus half the sum of its ink and K: 255 - (100 + 10) / 2 = 200, then 225
    // and 240. The last sample is the smallest of the three colour inks, 20, and not the source's
    // K.
    EXPECT_EQ(convertOne<uint8_t>(kCMYK, kRGBK, {100, 50, 20, 10}), (V{200, 225, 240, 20}));
    // The inks are 55, 155 and 205. Their minimum, 55, becomes K and is taken off each, which
    // leaves 0, 100 and 150.
    EXPECT_EQ(convertOne<uint8_t>(kRGB, kCMYK, {200, 100, 50}), (V{0, 100, 150, 55}));
    // 0.3 * 201 + 0.6 * 100 + 0.1 * 50 = 125.3, which is truncated to 125.
    EXPECT_EQ(convertOne<uint8_t>(kRGB, kGrayscale, {201, 100, 50}), (V{125}));
    EXPECT_EQ(convertOne<uint8_t>(kGrayscale, kRGB, {77}), (V{77, 77, 77}));
    EXPECT_EQ(convertOne<uint16_t>(kCMYK, kRGB, {0, 0, 0, 0}), (V{255, 255, 255}));
    // Sixteen-bit CMYK averages two formulas. For the first ink these are 255 - 127.5 and 255 -
    // 255, so the result is 63.75, truncated to 63.
    EXPECT_EQ(convertOne<uint16_t>(kCMYK, kRGB, {255, 0, 0, 0}), (V{63, 255, 255}));
    // Eight-bit CMYK goes through Lab instead, so no ink at all gives 253 here and not the 255 of
    // the 16-bit case above.
    EXPECT_EQ(convertOne<uint8_t>(kCMYK, kRGB, {0, 0, 0, 0}), (V{253, 253, 253}));
    EXPECT_EQ(convertOne<uint8_t>(kCMYK, kRGB, {255, 255, 255, 255}), (V{17, 17, 17}));
    EXPECT_EQ(convertOne<uint8_t>(kRGB, kYIQ, {100, 100, 100}), (V{100, 0, 0}));
    EXPECT_EQ(convertOne<uint8_t>(kRGB, kYIQ, {0, 0, 255}), (V{25, 175, 81}));
    EXPECT_EQ(convertOne<uint8_t>(kYIQ, kRGB, {100, 0, 0}), (V{100, 100, 100}));
    EXPECT_EQ(convertOne<uint8_t>(kCMYK, kYIQK, {0, 0, 0, 0}), (V{255, 0, 0, 0}));
    EXPECT_EQ(convertOne<uint8_t>(kYIQK, kCMYK, {255, 0, 0, 0}), (V{0, 0, 0, 0}));
    // All three inks are 255 - 155 = 100, so twice the common ink is 200. Taking off the K sample
    // of 50 leaves 150 as the new K, and each colour becomes 2 * 100 - 150 = 50.
    EXPECT_EQ(convertOne<uint8_t>(kYIQK, kCMYK, {155, 0, 0, 50}), (V{50, 50, 50, 150}));
    // A K sample above twice the common ink is held to it: 255 becomes 200, so the new K is 0 and
    // each colour stays 200.
    EXPECT_EQ(convertOne<uint8_t>(kYIQK, kCMYK, {155, 0, 0, 255}), (V{200, 200, 200, 0}));
    // Sixteen bits to eight scales by 256 / 65536 and truncates, so 300 gives 1.17 and becomes 1.
    EXPECT_EQ(convertOne<uint16_t>(kRGB, kRGB, {65535, 300, 256}, 16), (V{255, 1, 1}));
    EXPECT_EQ(convertOne<uint8_t>(kYIQ, kGrayscale, {100, 30, 200}), (V{100}));
    // Float CMYK holds table indexes: values beyond 0..255 and NaN are held to the ends.
    EXPECT_EQ(convertOne<float>(kCMYK, kRGB, {-5.0f, NAN, -1e30f, 0.9f}), (V{253, 253, 253}));
    EXPECT_EQ(convertOne<float>(kCMYK, kRGB, {300.0f, 1e30f, 255.9f, 256.0f}), (V{17, 17, 17}));
}

TEST_F(Registered, WindowsAndLevelsNarrowTheRanges)
{
    KernelTransformer<uint8_t, AnyToAnyKernel> t8;
    const PixelProperties gray8 = propertiesOf(kGrayscale, kUint8);
    uint8_t in = 0, out = 0;
    t8.setSource(&in, Dimensions(1, 1), 1, gray8);
    t8.setDestination(&out, Dimensions(1, 1), 1, gray8);
    // The window is centred on the full range: 127.5 minus and plus 50 gives 77.5 and 177.5, both
    // truncated.
    t8.setSourceWindow(101);
    t8.transform();
    EXPECT_EQ(t8.getSourceMinimum(), 77);
    EXPECT_EQ(t8.getSourceMaximum(), 177);
    t8.setSourceWindow(FLT_MAX);
    // With no window the level moves the full 256 values: 250 - 127.5 is truncated to 122, and the
    // upper end stops at 255. The scale stays 1 because a level does not recompute it.
    t8.setSourceLevel(250);
    t8.transform();
    EXPECT_EQ(t8.getSourceMinimum(), 122);
    EXPECT_EQ(t8.getSourceMaximum(), 255);
    EXPECT_FLOAT_EQ(t8.getScale(), 1.0f);

    KernelTransformer<float, AnyToAnyKernel> tf;
    const PixelProperties grayFloat = propertiesOf(kGrayscale, kFloat32, 16);
    float value = 50;
    tf.setSource(&value, Dimensions(1, 1), 4, grayFloat);
    tf.setDestination(&out, Dimensions(1, 1), 1, gray8);
    // Together with the level of 50 this makes the source range 0 to 100 and the scale 256 / 100 =
    // 2.56. A value of 50 gives 128 + 0.5, truncated to 128.
    tf.setSourceWindow(100);
    tf.setSourceLevel(50);
    tf.transform();
    EXPECT_EQ(out, 128);
    EXPECT_FLOAT_EQ(tf.getScale(), 2.56f);
    // Values above the range are held to its end first: 100 * 2.56 + 0.5 exceeds 255, so the
    // maximum is written. NaN, tried next, comes out as the destination minimum.
    value = 101;
    tf.transform();
    EXPECT_EQ(out, 255);
    value = NAN;
    tf.transform();
    EXPECT_EQ(out, 0);

    // Elevation: 0 to 1000 spread over 0 to 255.
    const PixelProperties elevation(0, ColorSpace(kElevation, 1), kFloat32);
    PixelProperties elevationOut(0, ColorSpace(kElevation, 1), kUint8);
    PixelProperties elevation16 = elevation;
    elevation16.setBitsPerSample(16);
    // Window 1000 at level 500 spans 0 to 1000, so the scale is 0.256 and 250 gives 64.5,
    // truncated to 64.
    value = 250;
    tf.setSource(&value, Dimensions(1, 1), 4, elevation16);
    tf.setDestination(&out, Dimensions(1, 1), 1, elevationOut);
    tf.setSourceWindow(1000);
    tf.setSourceLevel(500);
    tf.transform();
    EXPECT_EQ(out, 64);

    // A window on YIQK to RGB changes nothing.
    EXPECT_EQ(convertOne<uint8_t>(kYIQK, kRGB, {155, 0, 0, 50}, 0, Windows{30, 100, 40, 10}),
              convertOne<uint8_t>(kYIQK, kRGB, {155, 0, 0, 50}));
}

TEST_F(Registered, ChecksFireBeforeAnyPixelIsWritten)
{
    const PixelProperties rgb = propertiesOf(kRGB, kUint8);
    const PixelProperties cmyk = propertiesOf(kCMYK, kUint8);
    const PixelProperties rgb16 = propertiesOf(kRGB, kUint16);
    std::vector<uint8_t> source(64, 7), destination(64, 0xEE);
    // Rows of 16 bytes hold two pixels of up to four 16-bit samples, which covers the formats used
    // below. The buffers are thus large enough even if a check failed to fire.
    auto run = [&](PixelTransformer& t, const PixelProperties& to, const PixelProperties& from) {
        t.setSource(source.data(), Dimensions(2, 2), 16, from);
        t.setDestination(destination.data(), Dimensions(2, 2), 16, to);
        t.transform();
    };
    const struct {
        std::function<void()> action;
        std::string text;
    } cases[] = {
        {[&] { CmykToRgbTransformer<uint8_t> t; run(t, rgb, rgb); }, "[4][2428]Invalid Colorspace."},
        {[&] { AnyToAnyTransformer<uint8_t> t; run(t, cmyk, rgb); },
         "[4][2429]Incompatible source and destination colorspace."},
        {[&] {
             AnyToAnyTransformer<uint8_t> t;
             run(t, PixelProperties(0, ColorSpace(kMultispectral, 4), kUint8),
                 PixelProperties(0, ColorSpace(kMultispectral, 6), kUint8));
         },
         "[4][2429]Incompatible source and destination colorspace."},
        {[&] { AnyToAnyTransformer<uint8_t> t; run(t, rgb, rgb16); }, "[4][2430]Buffer properties mismatch."},
        {[&] { AnyToAnyTransformer<uint16_t> t; run(t, rgb16, rgb16); },
         "[4][2430]Buffer properties mismatch."},
        {[&] {
             AnyToAnyTransformer<uint8_t> t;
             PixelProperties shifted = rgb;
             // The map names sample 3, but a pixel of three samples ends at index 2.
             const int32_t outside[] = {0, 1, 3};
             shifted.setBandMap(outside);
             run(t, rgb, shifted);
         },
         "[4][2430]Buffer properties mismatch."},
        {[&] {
             AnyToAnyTransformer<uint8_t> t;
             // A source read through a table holds one index per pixel, while this one is given
             // three samples per pixel.
             t.setSourceLookupTable(LookupTable(ColorSpace(kRGB), 4, kUint8, nullptr));
             run(t, rgb, rgb);
         },
         "[4][2334]Invalid argument passed to function: [4][2431]Raster type incompatible with lookup table.."},
        {[&] {
             AnyToAnyTransformer<uint8_t> t;
             // No destination is set here, and the next case has the destination but a null
             // source; both must end in the same error.
             t.setSource(source.data(), Dimensions(2, 2), 16, rgb);
             t.transform();
         },
         "[4][2004]Null pointer exception"},
        {[&] {
             AnyToAnyTransformer<uint8_t> t;
             t.setDestination(destination.data(), Dimensions(2, 2), 16, rgb);
             t.setSource(nullptr, Dimensions(2, 2), 16, rgb);
             t.transform();
         },
         "[4][2004]Null pointer exception"},
        {[&] { RgbToGrayscaleTransformer<uint8_t> t; run(t, rgb, propertiesOf(kGrayscale, kUint8)); },
         "[4][2428]Invalid Colorspace."},
    };
    // All cases share one destination, so its fill has to survive each of them. Bytes written
    // before a throw would fail that case and the ones after it.
    for (const auto& c : cases) {
        EXPECT_EQ(thrownBy(c.action), c.text);
        EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST_F(Registered, ViewsOfDifferentSizesShareTheirOverlap)
{
    const PixelProperties gray = propertiesOf(kGrayscale, kUint8);
    // The overlap is 6 columns by 4 rows. Columns 6 to 9 of the destination lie outside it and
    // must keep their 0.
    std::vector<uint8_t> source(6 * 8, 9), destination(10 * 4, 0);
    std::unique_ptr<PixelTransformer> t(TransformerRegistry::findTransformer(gray, gray));
    t->setSource(source.data(), Dimensions(6, 8), 6, gray);
    t->setDestination(destination.data(), Dimensions(10, 4), 10, gray);
    t->transform();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(destination[std::size_t(y * 10 + x)], x < 6 ? 9 : 0) << x << "," << y;
}

// A run over many samples scales through a table of every value; it gives what one
// pixel at a time (computed directly) gives.
TEST_F(Registered, LargeRunsScaleAsSinglePixels)
{
    std::mt19937 rng(16);
    const PixelProperties gray16 = propertiesOf(kGrayscale, kUint16, 12);
    const PixelProperties gray8 = propertiesOf(kGrayscale, kUint8);
    // 90000 samples are more than the 65536 values a 16-bit sample can take. The draws use all 16
    // bits although the depth is set to 12, so values above 4095 occur too.
    std::vector<uint16_t> source(300 * 300);
    for (auto& v : source)
        v = uint16_t(rng());
    std::vector<uint8_t> whole(source.size());
    std::unique_ptr<PixelTransformer> t(TransformerRegistry::findTransformer(gray8, gray16));
    t->setSourceWindow(3000);
    t->setSourceLevel(1800);
    t->setSource(source.data(), Dimensions(300, 300), 600, gray16);
    t->setDestination(whole.data(), Dimensions(300, 300), 300, gray8);
    t->transform();
    // A step of 7 shares no factor with the row width of 300, so the checked samples spread over
    // all columns. Window and level stay set on the transformer while source and destination are
    // replaced.
    for (std::size_t i = 0; i < source.size(); i += 7) {
        uint8_t one = 0;
        t->setSource(&source[i], Dimensions(1, 1), 2, gray16);
        t->setDestination(&one, Dimensions(1, 1), 1, gray8);
        t->transform();
        ASSERT_EQ(one, whole[i]) << i;
    }
}

// ---- The reference: every pixel by the formulas as written, in plain arithmetic. ----

struct Ranges {
    // Both ends belong to the range. Doubles hold 16-bit values exactly as well as the fractional
    // bounds of a float source.
    double sourceMin, sourceMax;
    int32_t destinationMin, destinationMax;
    float scale;
    bool floatSource;
    // This maximum and the one below follow from the bit depth before any window or level applies.
    // The intermediate step from YIQK to RGB needs them.
    int32_t fullDestinationMax;
    double fullSourceMax;
};

// Turns a window and a level into inclusive integer ends within 0 to top. A window counts values,
// so half of window - 1 goes to each side: 64 at level 100 gives 68.5 and 131.5, truncated to 68
// and 131, which is 64 values. Windows below 1 act as 1.
void intRange(double& low, double& high, double top, double window, double level)
{
    const double half = std::max(window - 1.0, 0.0) * 0.5;
    low = level - half < 0 ? 0 : std::min(std::trunc(level - half), top);
    high = level + half > top ? top : std::max(std::trunc(level + half), 0.0);
}

// Applies source window, source level, destination window and destination level in this order,
// each starting from the range the earlier ones left. A window recomputes the scale, while a level
// moves the range and keeps the scale, so swapping steps would change results.
Ranges rangesFor(const PixelProperties& to, const PixelProperties& from, bool floatSource, double typeTop,
                 const Windows& w)
{
    Ranges r{};
    r.floatSource = floatSource;
    r.sourceMin = 0;
    // A float source is continuous and ends at 2^bits, for example 65536 for 16 bits. An integer
    // source ends at the last value it can hold, 65535.
    r.sourceMax = floatSource ? std::pow(2.0, from.getBitsPerSample())
                              : std::min(std::pow(2.0, from.getBitsPerSample()) - 1, typeTop);
    r.destinationMin = 0;
    r.destinationMax = int32_t(std::min(std::pow(2.0, to.getBitsPerSample()) - 1, 255.0));
    r.fullDestinationMax = r.destinationMax;
    r.fullSourceMax = r.sourceMax;
    auto rescale = [&] {
        // An integer range includes both ends, so its width needs the added 1. Full 16 bits to 8
        // bits then gives 256 / 65536 in both forms.
        r.scale = floatSource ? float(r.destinationMax - r.destinationMin + 1) / float(r.sourceMax - r.sourceMin)
                              : float(r.destinationMax - r.destinationMin + 1) /
                                    float(r.sourceMax - r.sourceMin + 1);
    };
    rescale();
    auto sourceRange = [&](double window, double level) {
        if (floatSource) {
            // Float ranges are not clipped, so a low level with a wide window can start below 0.
            const float half = float(std::max(window, 0.0)) * 0.5f;
            r.sourceMin = float(level) - half;
            r.sourceMax = float(level) + half;
        } else {
            // The limit is the top of the sample type and not of the bit depth: a 12-bit source at
            // level 30000 gets a range far above 4095.
            intRange(r.sourceMin, r.sourceMax, typeTop, window, level);
        }
    };
    if (w.sourceWindow != FLT_MAX) {
        sourceRange(w.sourceWindow, (r.sourceMax + r.sourceMin) * 0.5);
        rescale();
    }
    if (w.sourceLevel != 0)
        sourceRange(r.sourceMax - r.sourceMin + (floatSource ? 0 : 1), w.sourceLevel);
    // Both steps below share these doubles, so the level works on the range the window has just
    // set.
    double low = r.destinationMin, high = r.destinationMax;
    if (w.destinationWindow != FLT_MAX) {
        intRange(low, high, 255, w.destinationWindow, (high + low) * 0.5);
        r.destinationMin = int32_t(low);
        r.destinationMax = int32_t(high);
        rescale();
    }
    if (w.destinationLevel != 0) {
        intRange(low, high, 255, high - low + 1, w.destinationLevel);
        r.destinationMin = int32_t(low);
        r.destinationMax = int32_t(high);
    }
    return r;
}

// The scaling of one value; integer values count by their low bits.
uint8_t refScale(const Ranges& r, double value, double typeTop)
{
    if (r.floatSource) {
        float v = float(value);
        v = v < float(r.sourceMin) ? float(r.sourceMin) : v > float(r.sourceMax) ? float(r.sourceMax) : v;
        // The added 0.5 rounds float sources to the nearest value, whereas the integer path below
        // truncates.
        const float t = (v - float(r.sourceMin)) * r.scale + float(r.destinationMin) + 0.5f;
        if (t > r.destinationMax)
            return uint8_t(r.destinationMax);
        // Written as a negation so that it also holds for NaN, which becomes the destination
        // minimum. A plain "less than" would let NaN through to the cast, whose result is
        // undefined.
        if (!(t >= r.destinationMin))
            return uint8_t(r.destinationMin);
        return uint8_t(t);
    }
    // typeTop has all its bits set, so the mask keeps the low bits of a two's complement number:
    // -81 with 255 gives 175.
    const int64_t wrapped = int64_t(std::trunc(value)) & int64_t(typeTop);
    const double v = std::clamp(double(wrapped), r.sourceMin, r.sourceMax);
    // The sum is cut to a byte before it is clamped, and the order shows. A destination level of
    // 200 on full 8-bit ranges gives 72 to 255 at scale 1, so 255 becomes 327, then 71, and is
    // clamped to 72.
    const int32_t scaled = uint8_t(int32_t(float(v - r.sourceMin) * r.scale + float(r.destinationMin)));
    return uint8_t(std::clamp(scaled, r.destinationMin, r.destinationMax));
}

int32_t inkOf(double v)
{
    // NaN is taken as 0, and the clamp comes before the cast because a value such as 1e30 does not
    // fit an int32_t.
    return std::isnan(v) ? 0 : int32_t(std::clamp(std::trunc(v), 0.0, 255.0));
}

// The destination's colour-space samples from the source's (S is the source type).
template <typename S>
std::vector<uint8_t> refConvert(int32_t from, int32_t to, const std::vector<double>& s, const Ranges& r,
                                int32_t destinationCount)
{
    const double top = std::is_same_v<S, uint8_t> ? 255 : std::is_same_v<S, uint16_t> ? 65535 : 0;
    const bool isFloat = std::is_floating_point_v<S>;
    auto scaled = [&](double v) { return refScale(r, v, top); };
    const int32_t lo = r.destinationMin, hi = r.destinationMax;
    // Limits a value to the destination range without scaling it. RGB to CMYK uses it, so a source
    // window or level has no effect on that pair.
    auto clampOut = [&](double v) {
        if (!(v >= lo))
            return uint8_t(lo);
        return uint8_t(v > hi ? hi : int32_t(v));
    };
    std::vector<uint8_t> d;
    if (from == kCMYK && to == kRGB) {
        if (std::is_same_v<S, uint16_t>) {
            const double f = 1.0 - s[3] / hi;
            for (int32_t n = 0; n < 3; ++n) {
                const double v = ((hi - (s[n] + s[3]) * 0.5) + (hi - (s[n] * f + s[3]))) * 0.5;
                // A negative value keeps its low 16 bits and so ends at the maximum. An ink of 400
                // without K gives (55 - 145) / 2 = -45, which becomes 65491 and is clamped to 255.
                // The finite test covers a maximum of 0, by which K would be divided.
                const uint16_t low16 = uint16_t(int32_t(std::isfinite(v) ? std::trunc(v) : 0));
                d.push_back(uint8_t(std::clamp<int32_t>(low16, lo, hi)));
            }
        } else {
            // Eight-bit and float inks use the kit's own Lab functions. This branch therefore
            // checks how samples are held, clamped and placed, while the colours themselves rest
            // on the worked values near the top.
            uint8_t L, a, b;
            cmykToLab(uint8_t(inkOf(s[0])), uint8_t(inkOf(s[1])), uint8_t(inkOf(s[2])), uint8_t(inkOf(s[3])),
                      L, a, b);
            int32_t rgb[3];
            labToRgb(L, a, b, rgb[0], rgb[1], rgb[2]);
            for (int32_t v : rgb)
                d.push_back(uint8_t(std::clamp(v, lo, hi)));
        }
    } else if (from == kCMYK && to == kRGBK) {
        for (int32_t n = 0; n < 3; ++n)
            d.push_back(isFloat ? scaled(float(hi - (float(s[n]) + float(s[3])) * 0.5f))
                                : scaled(std::trunc(hi - (s[n] + s[3]) * 0.5)));
        d.push_back(scaled(std::min({s[0], s[1], s[2]})));
    } else if (from == kRGB && to == kCMYK) {
        double inks[3];
        // Integer inks wrap within the sample type when the source exceeds the destination
        // maximum: 100 - 200 = -100 becomes 156 for 8 bits. Float inks stay negative.
        for (int32_t n = 0; n < 3; ++n)
            inks[n] = isFloat ? double(float(hi) - float(s[n])) : double((int64_t(hi) - int64_t(s[n])) & int64_t(top));
        const double k = std::min({inks[0], inks[1], inks[2]});
        for (int32_t n = 0; n < 3; ++n)
            d.push_back(clampOut(inks[n] - k));
        d.push_back(clampOut(k));
    } else if (from == kRGB && to == kGrayscale) {
        const double g = 0.3 * s[0] + 0.6 * s[1] + 0.1 * s[2];
        d.push_back(isFloat ? scaled(float(g)) : scaled(std::trunc(g)));
    } else if (from == kGrayscale && to == kRGB) {
        d.assign(3, scaled(s[0]));
    } else if (from == kYIQ && to == kRGB) {
        const float y = float(s[0]), i = float(s[1]), q = float(s[2]);
        for (float v : {0.94521606f * i + 0.63271606f * q + y, -0.28935185f * i + -0.6018519f * q + y,
                        -1.099537f * i + 1.712963f * q + y})
            d.push_back(isFloat ? scaled(v) : scaled(std::trunc(v)));
    } else if (from == kRGB && to == kYIQ) {
        const float R = float(s[0]), G = float(s[1]), B = float(s[2]);
        for (float v : {0.3f * R + 0.6f * G + 0.1f * B, 0.6f * R - 0.28f * G - 0.32f * B,
                        0.21f * R - 0.53f * G + 0.32f * B})
            d.push_back(isFloat ? scaled(v) : scaled(std::trunc(v)));
    } else if (from == kCMYK && to == kYIQK) {
        const float c = float(s[0]), m = float(s[1]), y = float(s[2]), k = float(s[3]);
        for (float v : {255.0f - 0.5f * k - 0.15f * c - 0.3f * m - 0.05f * y, 0.14f * m + 0.16f * y - 0.3f * c,
                        0.265f * m - 0.105f * c - 0.16f * y, std::min({c, m, y})})
            d.push_back(isFloat ? scaled(v) : scaled(std::trunc(v)));
    } else if (from == kYIQK && (to == kCMYK || to == kRGB)) {
        const float yl = float(s[0]), i = float(s[1]), q = float(s[2]);
        const float R = 0.94521606f * i + 0.63271606f * q + yl, G = -0.28935185f * i + -0.6018519f * q + yl,
                    B = -1.099537f * i + 1.712963f * q + yl;
        // Held to 0 to 255 so that the common ink k is not negative, which the limits on K below
        // depend on.
        const float ink[3] = {std::clamp(255.0f - R, 0.0f, 255.0f), std::clamp(255.0f - G, 0.0f, 255.0f),
                              std::clamp(255.0f - B, 0.0f, 255.0f)};
        const float k = std::min({ink[0], ink[1], ink[2]});
        float kq;
        // Holds the source's K between 0 and 2 * k. The new K, u, then lies in the same span, and
        // since no ink is smaller than k, none of the four results falls below 0.
        if (isFloat)
            kq = float(s[3]) >= 2 * k ? 2 * k : (float(s[3]) > 0 ? float(s[3]) : 0.0f);
        else
            kq = float(int64_t(std::trunc(s[3] >= 2 * k ? double(2 * k) : s[3])) & int64_t(top));
        const float u = 2 * k - kq;
        const float cmyk[4] = {2 * ink[0] - u, 2 * ink[1] - u, 2 * ink[2] - u, u};
        if (to == kCMYK) {
            for (float v : cmyk)
                d.push_back(isFloat ? scaled(v) : scaled(std::trunc(v)));
        } else {
            // Through an intermediate pixel of the source's own type at full ranges.
            std::vector<double> inter;
            // Both sides of the intermediate step span the source's full range.
            for (float v : cmyk) {
                // Doubled inks can reach 510, which an intermediate 8-bit sample cannot hold: its
                // low byte, 254, is kept. A float sample is clamped to the full range instead.
                if (isFloat)
                    inter.push_back(std::clamp(v, 0.0f, float(r.fullSourceMax)));
                else
                    inter.push_back(std::min(double(int32_t(std::trunc(v)) & int32_t(top)), r.fullSourceMax));
            }
            // Windows and levels are dropped for this step, so they have no influence on YIQK to
            // RGB. The call below enters the CMYK to RGB branch, which does not recurse again.
            Ranges full = r;
            full.destinationMin = 0;
            full.destinationMax = r.fullDestinationMax;
            return refConvert<S>(kCMYK, kRGB, inter, full, destinationCount);
        }
    } else {
        // The remaining pairs scale the leading samples one to one, so YIQ to gray takes its first
        // sample. The source needs at least destinationCount samples.
        for (int32_t n = 0; n < destinationCount; ++n)
            d.push_back(scaled(s[std::size_t(n)]));
    }
    return d;
}

struct Pair {
    int32_t from, to, fromCount, toCount;
};

// Each round draws a format, data and settings, runs the transformer and rebuilds the expected
// buffer pixel by pixel. All choices come from the caller's generator, so adding or removing a
// draw changes the rounds after it.
template <typename S>
void randomRoundsOf(const Pair& pair, std::mt19937& rng, int32_t rounds)
{
    // Both ends are included, so pick(0, 3) == 0 holds for one draw in four.
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const bool isFloat = std::is_floating_point_v<S>;
    for (int32_t round = 0; round < rounds; ++round) {
        const int32_t width = pick(1, 9), height = pick(1, 6);
        // Float sources are left out because a source table is read by integer index.
        const bool sourceTable = !isFloat && pick(0, 3) == 0;
        const bool destinationTable = pick(0, 3) == 0;
        const ColorSpace fromSpace(pair.from, pair.fromCount), toSpace(pair.to, pair.toCount);

        // A side: layout, samples, band map, row bytes.
        struct Side {
            PixelProperties properties;
            int32_t rowBytes;
            std::vector<int32_t> bandMap;
        };
        auto makeSide = [&](const ColorSpace& space, int32_t dataType, int32_t sampleBytes, bool indexes) {
            Side side{PixelProperties(0, space, dataType), 0, {}};
            const int32_t count = space.getNumSamples();
            // With a table the pixels hold indexes, one sample each, and the band map set by the
            // constructor stays.
            if (indexes) {
                side.properties.setNumSamples(1);
                side.rowBytes = width * sampleBytes + pick(0, 3) * sampleBytes;
                return side;
            }
            if (pick(0, 2) == 0) {
                // Band-sequential rows: each row holds one plane row per band.
                side.properties.setLayout(1);
                // For width 4 and three bands the offsets are 0, 4 and 8 samples; the shuffle
                // below decides which band lies in which plane row.
                for (int32_t i = 0; i < count; ++i)
                    side.bandMap.push_back(i * width);
                std::shuffle(side.bandMap.begin(), side.bandMap.end(), rng);
                // Padding is added in whole samples, here and in the other layouts. Row bytes thus
                // stay a multiple of the sample size, which the divisions further down need to be
                // exact.
                side.rowBytes = (count * width + pick(0, 3)) * sampleBytes;
            } else {
                // A pixel may have one spare sample. The order is shuffled before it is cut to
                // count entries, so any position can be the one left out of the map.
                const int32_t samples = count + pick(0, 1);
                side.properties.setNumSamples(samples);
                std::vector<int32_t> order(static_cast<std::size_t>(samples));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), rng);
                side.bandMap.assign(order.begin(), order.begin() + count);
                side.rowBytes = (samples * width + pick(0, 3)) * sampleBytes;
            }
            side.properties.setBandMap(side.bandMap.data());
            return side;
        };
        Side source = makeSide(fromSpace, dataTypeOf<S>(), int32_t(sizeof(S)), sourceTable);
        Side destination = makeSide(toSpace, kUint8, 1, destinationTable);
        // The data below still fills all 16 bits, so values above 4095 reach the scaling and must
        // be held to the range.
        if (std::is_same_v<S, uint16_t> && pick(0, 1))
            source.properties.setBitsPerSample(12);
        if (isFloat)
            source.properties.setBitsPerSample(pick(0, 1) ? 8 : 16);
        if (pick(0, 3) == 0)
            destination.properties.setBitsPerSample(7);

        const double top = std::is_same_v<S, uint8_t> ? 255 : std::is_same_v<S, uint16_t> ? 65535 : 255;
        // The buffer is counted in samples while rowBytes counts bytes, hence the division.
        std::vector<S> sourceData(std::size_t(source.rowBytes / int32_t(sizeof(S)) * height));
        for (auto& v : sourceData) {
            if constexpr (std::is_floating_point_v<S>)
                v = pick(0, 40) == 0 ? NAN : float(std::uniform_real_distribution<double>(-20, 300)(rng));
            else
                v = S(pick(0, int32_t(top)));
        }
        LookupTable inTable, outTable;
        const int32_t inEntries = pick(1, 40);
        if (sourceTable) {
            std::vector<S> entries(std::size_t(inEntries * fromSpace.getNumSamples()));
            for (auto& v : entries)
                v = S(pick(0, int32_t(top)));
            inTable = LookupTable(fromSpace, inEntries, dataTypeOf<S>(), entries.data());
            // Indexes run up to 5 past the last entry. The reference holds those to the last entry
            // further down.
            for (auto& v : sourceData)
                v = S(pick(0, inEntries + 5));  // some beyond the table
        }
        if (destinationTable) {
            // At most 256 entries, so that an index fits the one-byte destination sample.
            const int32_t entriesCount = pick(1, 256);
            std::vector<uint8_t> entries(std::size_t(entriesCount * toSpace.getNumSamples()));
            for (auto& v : entries)
                v = uint8_t(pick(0, 255));
            outTable = LookupTable(toSpace, entriesCount, kUint8, entries.data());
        }
        Windows w;
        const double sourceTop = isFloat ? std::pow(2.0, source.properties.getBitsPerSample()) : top;
        if (pick(0, 2) == 0)
            w.sourceWindow = float(pick(1, int32_t(sourceTop)));
        if (pick(0, 2) == 0)
            w.sourceLevel = float(pick(1, int32_t(sourceTop)));
        if (pick(0, 3) == 0)
            w.destinationWindow = float(pick(1, 255));
        if (pick(0, 3) == 0)
            w.destinationLevel = float(pick(1, 255));

        // Starts from random bytes, and the expected buffer is copied before the transform runs.
        // Padding and spare samples must come out unchanged in both.
        std::vector<uint8_t> actual(std::size_t(destination.rowBytes * height));
        for (auto& b : actual)
            b = uint8_t(pick(0, 255));
        std::vector<uint8_t> expected = actual;

        std::unique_ptr<PixelTransformer> t(
            TransformerRegistry::findTransformer(destination.properties, source.properties));
        ASSERT_TRUE(t);
        t->setSource(sourceData.data(), Dimensions(width, height), source.rowBytes, source.properties);
        t->setDestination(actual.data(), Dimensions(width, height), destination.rowBytes, destination.properties);
        if (sourceTable)
            t->setSourceLookupTable(inTable);
        if (destinationTable)
            t->setDestinationLookupTable(outTable);
        t->setSourceWindow(w.sourceWindow);
        t->setSourceLevel(w.sourceLevel);
        t->setDestinationWindow(w.destinationWindow);
        t->setDestinationLevel(w.destinationLevel);
        t->transform();

        // With a table, the conversion works on the table's entries and not on the indexes, so the
        // ranges follow the bit depth of the table. A depth drawn for the index pixels has no
        // effect then.
        PixelProperties kernelSource = sourceTable ? inTable.getProperties() : source.properties;
        PixelProperties kernelDestination = destinationTable ? outTable.getProperties() : destination.properties;
        const Ranges r = rangesFor(kernelDestination, kernelSource, isFloat, std::is_same_v<S, uint16_t> ? 65535 : 255, w);
        const int32_t sourceStep = source.properties.getPixelStep();
        const int32_t destinationStep = destination.properties.getPixelStep();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const S* pixel = sourceData.data() + y * source.rowBytes / int32_t(sizeof(S)) + x * sourceStep;
                std::vector<double> samples;
                if (sourceTable) {
                    const int32_t index = std::min<int32_t>(int32_t(pixel[0]), inEntries - 1);
                    const S* entry = reinterpret_cast<const S*>(inTable.getData()) + index * fromSpace.getNumSamples();
                    samples.assign(entry, entry + fromSpace.getNumSamples());
                } else if (pair.from == kGrayscale && pair.to == kRGB) {
                    // Gray to RGB reads the first sample of the pixel whatever the band map says.
                    // RGB to gray likewise writes the first sample below, while YIQ and YIQK to
                    // gray go through the map.
                    samples.push_back(double(pixel[0]));
                } else {
                    for (int32_t i = 0; i < fromSpace.getNumSamples(); ++i)
                        samples.push_back(double(pixel[source.properties.getBandMap()[i]]));
                }
                const std::vector<uint8_t> converted =
                    refConvert<S>(pair.from, pair.to, samples, r, toSpace.getNumSamples());
                uint8_t* out = expected.data() + y * destination.rowBytes + x * destinationStep;
                if (destinationTable) {
                    // A full search in which the first of equally near entries wins. The converted
                    // colour has been scaled and clamped by now, so windows also influence which
                    // index is written.
                    int32_t best = 0;
                    double bestDistance = 1e300;
                    for (int32_t e = 0; e < outTable.getNumEntries(); ++e) {
                        double distance = 0;
                        for (std::size_t k = 0; k < converted.size(); ++k) {
                            const double dk = double(converted[k]) -
                                              outTable.getData()[std::size_t(e) * converted.size() + k];
                            distance += dk * dk;
                        }
                        if (distance < bestDistance) {
                            bestDistance = distance;
                            best = e;
                        }
                    }
                    out[0] = uint8_t(best);
                } else if (pair.to == kGrayscale && pair.from == kRGB) {
                    out[0] = converted[0];
                } else {
                    for (std::size_t k = 0; k < converted.size(); ++k)
                        out[destination.properties.getBandMap()[k]] = converted[k];
                }
            }
        // Compares padding and spare samples along with the pixels. A failure ends the rounds for
        // this pair and type, and the caller goes on to the next.
        ASSERT_EQ(actual, expected) << pair.from << " to " << pair.to << " source type " << dataTypeOf<S>()
                                    << " round " << round;
    }
}

TEST_F(Registered, RandomBuffersEqualThePerPixelReference)
{
    // One generator runs through all 14 pairs and three types, 2520 rounds when none fails, so a
    // failing round is reached again only by replaying the earlier ones.
    std::mt19937 rng(20261214);
    const Pair pairs[] = {
        {kCMYK, kRGB, 4, 3},   {kCMYK, kRGBK, 4, 4}, {kRGB, kCMYK, 3, 4},      {kRGB, kGrayscale, 3, 1},
        {kYIQ, kRGB, 3, 3},    {kRGB, kYIQ, 3, 3},   {kCMYK, kYIQK, 4, 4},     {kYIQK, kCMYK, 4, 4},
        {kYIQK, kRGB, 4, 3},   {kGrayscale, kRGB, 1, 3}, {kRGB, kRGB, 3, 3},    {kYIQ, kGrayscale, 3, 1},
        {kYIQK, kGrayscale, 4, 1}, {kMultispectral, kMultispectral, 5, 5},
    };
    for (const Pair& pair : pairs) {
        randomRoundsOf<uint8_t>(pair, rng, 60);
        randomRoundsOf<uint16_t>(pair, rng, 60);
        randomRoundsOf<float>(pair, rng, 60);
    }
}

}  // namespace

// Long rows take the row loops' own forms of the scaling (a shift for scales of 2^-k, a
// copy for the identity, a table of every value, a band at a time) and of the luma
// (products of bytes from a table): every 8-bit and 16-bit value, and every RGB byte
// triple into gray, gives the reference's result.
template <typename S>
void everyValueOf(int32_t sourceBits, int32_t destinationBits, const Windows& w)
{
    constexpr int32_t top = std::is_same_v<S, uint8_t> ? 255 : 65535;
    // Rounded up to whole pixels: 86 pixels hold 258 samples for 8 bits, and 21846 hold 65538 for
    // 16 bits. The two samples left over repeat values.
    const int32_t width = (top + 3) / 3;  // every value once, in one of R, G and B
    std::vector<S> source(std::size_t(width) * 3);
    // 7 shares no factor with 256 or 65536, so the multiples run through all values before one
    // repeats, while neighbours in the row still differ by more than 1.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = S(i * 7 % std::size_t(top + 1));
    const PixelProperties from = propertiesOf(kRGB, dataTypeOf<S>(), sourceBits);
    // Pixels of exactly three samples make the row one run; a spare fourth sample in the
    // destination makes it go a band at a time. Five runs over the row are each too short
    // for a table of every value.
    for (int32_t pass = 0; pass < 4; ++pass) {
        const int32_t spare = pass % 2, runs = pass < 2 ? 1 : 5;
        PixelProperties to = propertiesOf(kRGB, kUint8, destinationBits);
        to.setNumSamples(3 + spare);
        const int32_t step = 3 + spare;
        std::vector<uint8_t> actual(std::size_t(width) * std::size_t(step), 0xA5);
        std::unique_ptr<PixelTransformer> t(TransformerRegistry::findTransformer(to, from));
        t->setSourceWindow(w.sourceWindow);
        t->setSourceLevel(w.sourceLevel);
        t->setDestinationWindow(w.destinationWindow);
        t->setDestinationLevel(w.destinationLevel);
        for (int32_t run = 0; run < runs; ++run) {
            // Taking the difference of two rounded cuts leaves no gap and no overlap. A width of
            // 86 is cut at 0, 17, 34, 51, 68 and 86, so the last run has 18 columns.
            const int32_t first = width * run / runs, columns = width * (run + 1) / runs - first;
            t->setSource(&source[std::size_t(first * 3)], Dimensions(columns, 1),
                         columns * 3 * int32_t(sizeof(S)), from);
            t->setDestination(&actual[std::size_t(first * step)], Dimensions(columns, 1), columns * step, to);
            t->transform();
        }
        const Ranges r = rangesFor(to, from, false, top, w);
        // Spare samples keep the fill byte in both buffers, so a write to the fourth sample of a
        // pixel is noticed.
        std::vector<uint8_t> expected(actual.size(), 0xA5);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t n = 0; n < 3; ++n)
                expected[std::size_t(x * step + n)] = refScale(r, source[std::size_t(x * 3 + n)], top);
        ASSERT_EQ(actual, expected) << "bits " << sourceBits << " to " << destinationBits << " spare "
                                    << spare << " runs " << runs;
    }
}

TEST_F(Registered, EveryValueInLongRowsScalesAsTheReference)
{
    // A window of 1024 gives the scale 256 / 1024 = 2^-2 for 8-bit output, while 1000 gives 0.256,
    // which is no power of two. The setting called wide shrinks both ranges to a single value:
    // from 8 to 8 bits each sample is held to 127 and comes out as 127.
    const Windows full, window{1024, 0, FLT_MAX, 0}, oddWindow{1000, 30000, FLT_MAX, 0},
        narrow{FLT_MAX, 0, 101, 90}, byteWindow{64, 100, FLT_MAX, 0}, wide{1, 0, 1, 0};
    // The depths reach down to 9 bits in and 1 bit out, where the output can be just 0 or 1 and
    // larger 16-bit samples must be held to 511.
    for (const Windows& w : {full, window, oddWindow, narrow, wide}) {
        everyValueOf<uint16_t>(16, 8, w);
        everyValueOf<uint16_t>(12, 7, w);
        everyValueOf<uint16_t>(9, 1, w);
    }
    for (const Windows& w : {full, byteWindow, narrow, wide}) {
        everyValueOf<uint8_t>(8, 8, w);
        everyValueOf<uint8_t>(6, 8, w);
        everyValueOf<uint8_t>(8, 3, w);
    }

}

// Full ranges: the luma's truncation alone; the scaling after it is the one above.
TEST_F(Registered, EveryRgbByteTripleGivesTheTruncatedLuma)
{
    const PixelProperties rgb = propertiesOf(kRGB, kUint8), gray = propertiesOf(kGrayscale, kUint8);
    std::unique_ptr<PixelTransformer> t(TransformerRegistry::findTransformer(gray, rgb));
    // One red level at a time: 256 rows of green by 256 columns of blue.
    std::vector<uint8_t> source(256 * 256 * 3), actual(256 * 256), expected(256 * 256);
    // 256 passes of 65536 pixels cover all 16777216 triples while the buffers hold one red level
    // at a time.
    for (int32_t red = 0; red < 256; ++red) {
        for (int32_t i = 0; i < 256 * 256; ++i) {
            source[std::size_t(i * 3)] = uint8_t(red);
            source[std::size_t(i * 3 + 1)] = uint8_t(i >> 8);
            source[std::size_t(i * 3 + 2)] = uint8_t(i);
            // The sum is formed in double and then truncated, so a product table that is off by a
            // tiny amount near a whole number gives a different byte. At full 8-bit ranges the
            // scale is 1, which leaves the truncated sum as the final value.
            expected[std::size_t(i)] = uint8_t(int32_t(0.3 * red + 0.6 * (i >> 8) + 0.1 * (i & 255)));
        }
        t->setSource(source.data(), Dimensions(256, 256), 256 * 3, rgb);
        t->setDestination(actual.data(), Dimensions(256, 256), 256, gray);
        t->transform();
        ASSERT_EQ(actual, expected) << "red " << red;
    }
}
