/*
 * Checks the in-place component transforms against worked values, round trips and the separate
 * step functions in transform_steps. Triples lays pixels out in one buffer and hands a transform
 * four plane pointers into it, either interleaved with a step of 4 or planar with a step of 1. The
 * transforms overwrite their input, so the tests keep the source values apart and compare with
 * those, or with results computed from them. The YIQ calls take a component count, a step and a
 * pixel count, while the area calls take a width, a height and a stride.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_component_transforms.h"

#include "mrsid/kit/cmyk_lab.h"
#include "tests/support/mrsid/component_transform_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

using namespace Nimbrel;

namespace {

// Four-component pixels, stored pixel-interleaved (planes with a step of 4, so that a
// transform that ignores the step shows) or as planes of one row.
struct Triples {
    // Inside the constructor planar names the parameter, but index() reads the member, so n and
    // planar must be initialised before the body makes its first call to index().
    Triples(std::vector<std::array<int32_t, 4>> pixels, bool planar = false)
        : samples(pixels.size() * 4), n(pixels.size()), planar(planar)
    {
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t c = 0; c < 4; ++c)
                samples[index(p, c)] = pixels[p][c];
        // For three pixels the planes start at offsets 0, 3, 6 and 9 when planar and at 0, 1, 2
        // and 3 when interleaved. The pointers lead into this object's own buffer: samples must
        // not grow afterwards, and a copied Triples would still point into the buffer of its
        // source.
        for (std::size_t c = 0; c < 4; ++c)
            planes[c] = samples.data() + index(0, c);
    }
    std::size_t index(std::size_t p, std::size_t c) const { return planar ? c * n + p : p * 4 + c; }
    // Gathers one pixel through index(), so a test reads results the same way for both layouts.
    std::array<int32_t, 4> at(std::size_t p) const
    {
        return {samples[index(p, 0)], samples[index(p, 1)], samples[index(p, 2)], samples[index(p, 3)]};
    }
    int32_t count() const { return int32_t(n); }

    std::vector<int32_t> samples;
    std::size_t n;
    bool planar;
    std::array<int32_t*, 4> planes{};
};

TEST(Mg3ComponentTransforms, ForwardYiqGivesTheWorkedValues)
{
    // Equal components give a first output of the same value and two zeros, as 255 and 0 show. The
    // 7 in the fourth place belongs to no transformed component and must come back as it was,
    // which also catches a wrong step.
    Triples t({{255, 255, 255, 7}, {100, 50, 20, 7}, {0, 0, 0, 7}});
    forwardYiqLifting(t.planes.data(), 3, 4, t.count());
    // The parentheses around the array keep the preprocessor from taking the commas inside the
    // braces as separators of macro arguments.
    EXPECT_EQ(t.at(0), (std::array<int32_t, 4>{255, 0, 0, 7}));
    EXPECT_EQ(t.at(1), (std::array<int32_t, 4>{62, 77, 1, 7}));
    EXPECT_EQ(t.at(2), (std::array<int32_t, 4>{0, 0, 0, 7}));
}

TEST(Mg3ComponentTransforms, InverseYiqUndoesForwardOnRandomTriples)
{
    std::mt19937 random(58);
    std::uniform_int_distribution<int32_t> value(-(1 << 20), 1 << 20);
    std::vector<std::array<int32_t, 4>> pixels(20000);
    for (auto& p : pixels)
        p = {value(random), value(random), value(random), value(random)};
    // One pixel with the extremes of the range in alternation, which gives the largest differences
    // between neighbouring components that the random range allows.
    pixels.push_back({1 << 20, -(1 << 20), 1 << 20, 0});
    Triples t(pixels);
    // Four components are announced here, and the fourth holds random values too. The comparison
    // below covers the whole pixel, so the fourth component must survive both calls along with the
    // three lifted ones.
    forwardYiqLifting(t.planes.data(), 4, 4, t.count());
    inverseYiqLifting(t.planes.data(), 4, 4, t.count());
    for (std::size_t p = 0; p < pixels.size(); ++p)
        ASSERT_EQ(t.at(p), pixels[p]) << p;
}

TEST(Mg3ComponentTransforms, DamagedCoefficientsNeverOverflow)
{
    // Coefficients of 2^30 from damaged planes: undefined behaviour would show under UBSan.
    const int32_t big = 1 << 30;
    // The third pixel goes to the very limits of int32_t, where even one plain signed addition
    // could overflow.
    Triples t({{big, -big, big, 0}, {-big, big, -big, 0}, {INT32_MAX, INT32_MIN, INT32_MAX, 0}}, true);
    inverseYiqLifting(t.planes.data(), 3, 1, t.count());
    forwardYiqLifting(t.planes.data(), 3, 1, t.count());
    // Each call works on what the one before it left in the planes, so the values met here are no
    // longer the ones listed above. The planar layout with three pixels fits the arguments: width
    // 3, height 1, stride 3.
    inverseRct(t.planes.data(), 3, 1, 3, Mg3RoundingTables());
    cmykPostProcess(t.planes.data(), 3, 1, 3, 0, 255, true);
    // The last call clamps to 0 and 255, so whatever the earlier steps produced, the fourth plane
    // included, has to end within that range.
    for (int32_t v : t.samples)
        EXPECT_TRUE(v >= 0 && v <= 255);
}

TEST(Mg3ComponentTransforms, DispatchByCode)
{
    const std::vector<std::array<int32_t, 4>> source{{100, 50, 20, 33}, {1, 2, 3, 4}};
    // Holds the forward result, which serves both as the expected output of the forward codes and
    // as the input of the inverse ones.
    Triples forward(source);
    forwardYiqLifting(forward.planes.data(), 4, 4, forward.count());

    struct Case {
        int32_t code;
        bool changes;
        bool inverse;
    };
    // Codes 4 and 7 run the inverse lifting, while 10, 13, 16 and 18 run the forward one. Code 1
    // leaves the samples alone and still counts as having a routine, whereas 17 and 254 leave them
    // alone and have none.
    for (const Case& c : {Case{1, false, false}, Case{4, true, true}, Case{7, true, true},
                          Case{10, true, false}, Case{13, true, false}, Case{16, true, false},
                          Case{18, true, false}, Case{17, false, false}, Case{254, false, false}}) {
        // For an inverse code the pixel {100, 50, 20, 33} goes in as {62, 77, 1, 33} and must come
        // out as the source again.
        Triples t(c.inverse ? std::vector<std::array<int32_t, 4>>{forward.at(0), forward.at(1)}
                            : source);
        applyColorTransform(c.code, t.planes.data(), 4, 4, t.count());
        for (std::size_t p = 0; p < source.size(); ++p) {
            const auto expected = !c.changes ? (c.inverse ? forward.at(p) : source[p])
                                             : (c.inverse ? source[p] : forward.at(p));
            EXPECT_EQ(t.at(p), expected) << "code " << c.code << " pixel " << p;
            EXPECT_EQ(t.at(p)[3], source[p][3]) << "code " << c.code;
        }
        EXPECT_EQ(hasColorTransformRoutine(c.code), c.code != 17 && c.code != 254) << c.code;
    }
    // Fewer than three components have no colour to transform.
    Triples two(source);
    applyColorTransform(10, two.planes.data(), 2, 4, two.count());
    EXPECT_EQ(two.at(0), source[0]);
}

TEST(Mg3ComponentTransforms, RoundingRulesOfBothModes)
{
    Mg3RoundingTables tables;
    EXPECT_EQ(tables.mode(), 1);
    struct Case {
        int64_t x, half1, quarter1, half2, quarter2;
    };
    // Mode 1 rounds ties to even in both functions: half(3) is 1.5 and gives 2, half(5) is 2.5 and
    // gives 2, quarter(10) is 2.5 and gives 2. Mode 2 rounds half() down, so 3 gives 1 and -1
    // gives -1, but rounds quarter() to nearest with ties upwards, so 10 gives 3 and -6, which is
    // -1.5, gives -1.
    for (const Case& c : {Case{2, 1, 0, 1, 1}, Case{6, 3, 2, 3, 2}, Case{3, 2, 1, 1, 1},
                          Case{5, 2, 1, 2, 1}, Case{-1, 0, 0, -1, 0}, Case{-2, -1, 0, -1, 0},
                          Case{-6, -3, -2, -3, -1}, Case{10, 5, 2, 5, 3}}) {
        tables.select(1);
        EXPECT_EQ(tables.half(c.x), c.half1) << c.x;
        EXPECT_EQ(tables.quarter(c.x), c.quarter1) << c.x;
        tables.select(2);
        EXPECT_EQ(tables.half(c.x), c.half2) << c.x;
        EXPECT_EQ(tables.quarter(c.x), c.quarter2) << c.x;
    }
    // The loop left mode 2 selected, and after asking for 3 the mode still reads 2.
    tables.select(3);
    EXPECT_EQ(tables.mode(), 2);
}

TEST(Mg3ComponentTransforms, InverseRctInBothModes)
{
    for (int32_t mode : {2, 1}) {
        // Two pixels in a row of stride 3: the third sample is outside the area.
        std::vector<int32_t> y{10, 10, -5}, u{1, 1, -5}, v{1, 1, -5};
        int32_t* planes[3] = {y.data(), u.data(), v.data()};
        Mg3RoundingTables tables;
        tables.select(mode);
        inverseRct(planes, 2, 1, 3, tables);
        // The middle value is y less quarter(u + v), here 10 - quarter(2). Mode 2 rounds that 0.5
        // up to 1 and gives 9, mode 1 rounds it to the even 0 and gives 10. The other two outputs
        // add their difference of 1 to it.
        const int32_t g = mode == 2 ? 9 : 10;
        EXPECT_EQ(y, (std::vector<int32_t>{1 + g, 1 + g, -5})) << mode;
        EXPECT_EQ(u, (std::vector<int32_t>{g, g, -5})) << mode;
        EXPECT_EQ(v, (std::vector<int32_t>{1 + g, 1 + g, -5})) << mode;
    }
}

TEST(Mg3ComponentTransforms, CmykPostProcessWithAndWithoutBlack)
{
    Triples black({{100, 100, 100, 30}, {300, -4, 50, 0}}, true);
    cmykPostProcess(black.planes.data(), 2, 1, 2, 0, 255, true);
    // The amount moved to black is the smallest ink less the stored fourth value: 100 - 30 = 70.
    // Each ink drops by 70 to 30, and the fourth plane receives the 70.
    EXPECT_EQ(black.at(0), (std::array<int32_t, 4>{30, 30, 30, 70}));
    // min(300, -4, 50) - 0 clamps to 0: nothing moves to black, the inks are clamped.
    EXPECT_EQ(black.at(1), (std::array<int32_t, 4>{255, 0, 50, 0}));

    Triples plain({{100, 100, 100, 30}, {300, -4, 50, 999}}, true);
    cmykPostProcess(plain.planes.data(), 2, 1, 2, 0, 255, false);
    EXPECT_EQ(plain.at(0), (std::array<int32_t, 4>{100, 100, 100, 30}));
    // Without the black step the planes are still clamped, the fourth one too: 999 becomes 255.
    EXPECT_EQ(plain.at(1), (std::array<int32_t, 4>{255, 0, 50, 255}));
}

TEST(Mg3ComponentTransforms, LabAndCmykToRgbGoThroughTheKitRoutines)
{
    // With a and b both at 128 the colour is neutral, so the three outputs are equal whatever L
    // is. The 9 in the fourth plane must stay.
    Triples lab({{255, 128, 128, 9}, {0, 128, 128, 9}, {128, 128, 128, 9}}, true);
    labToRgb(lab.planes.data(), 3, 1, 3);
    EXPECT_EQ(lab.at(0), (std::array<int32_t, 4>{255, 255, 255, 9}));
    EXPECT_EQ(lab.at(1), (std::array<int32_t, 4>{17, 17, 17, 9}));
    EXPECT_EQ(lab.at(2), (std::array<int32_t, 4>{118, 118, 118, 9}));

    const std::vector<std::array<int32_t, 4>> inks{{0, 0, 0, 0}, {200, 10, 90, 40}, {255, 255, 255, 255}};
    Triples cmyk(inks, true);
    cmykToRgbViaLab(cmyk.planes.data(), 3, 1, 3);
    for (std::size_t p = 0; p < inks.size(); ++p) {
        uint8_t L, a, b;
        cmykToLab(uint8_t(inks[p][0]), uint8_t(inks[p][1]), uint8_t(inks[p][2]), uint8_t(inks[p][3]), L, a, b);
        // The fourth plane is not an output of the conversion, so the black ink is expected back
        // unchanged behind the three colours.
        std::array<int32_t, 4> expected{0, 0, 0, inks[p][3]};
        labToRgb(L, a, b, expected[0], expected[1], expected[2]);
        EXPECT_EQ(cmyk.at(p), expected) << p;
    }
}

TEST(Mg3ComponentTransforms, MatrixTransformRoundsHalfUpThroughTruncation)
{
    // Two inputs, three pixels in contiguous planes; the second output reads the first
    // input after the first output would have overwritten it.
    std::vector<int32_t> c0{5, -3, 0}, c1{7, 0, 2};
    int32_t* planes[2] = {c0.data(), c1.data()};
    const float identity0[2] = {1.0f, 0.0f}, identity1[2] = {0.0f, 1.0f};
    const float* identity[2] = {identity0, identity1};
    float acc[2];
    matrixTransform(planes, 3, 1, 2, 2, identity, acc);
    EXPECT_EQ(c0, (std::vector<int32_t>{5, -2, 0}));  // trunc(-2.5)
    EXPECT_EQ(c1, (std::vector<int32_t>{7, 0, 2}));

    // planes still holds the pointers taken above, so the new values have to fit in the three
    // samples already allocated.
    c0 = {10, 0, 0};
    c1 = {4, 0, 0};
    const float mix0[2] = {0.0f, 1.0f}, mix1[2] = {-0.17f, 0.0f};
    const float* mix[2] = {mix0, mix1};
    matrixTransform(planes, 1, 1, 2, 2, mix, acc);
    EXPECT_EQ(c0[0], 4);
    // The second output is -0.17 * 10 = -1.7. Had it read the 4 already stored by the first
    // output, it would be -0.68 + 0.5, which truncates to 0.
    EXPECT_EQ(c1[0], -1);  // -1.7 + 0.5 truncates to -1
}

}  // namespace

namespace {

namespace steps = PixaTest::transform_steps;

// Random 32-bit samples: whole range, 16-bit range and small values, each a third.
int32_t randomSample(std::mt19937& random)
{
    switch (random() % 3) {
    case 0:
        return int32_t(random());
    case 1:
        // The cast comes before the subtraction because the generator returns an unsigned type, in
        // which a result below zero would wrap. The range is -32768 to 32767.
        return int32_t(random() % 65536) - 32768;
    default:
        return int32_t(random() % 512) - 256;
    }
}

}  // namespace

// Both YIQ liftings beside the steps transcribed apart, on random triples over the whole
// sample range (results kept modulo 2^32 as planes keep them), pixel-interleaved and planar.
TEST(Mg3ComponentTransforms, YiqLiftingsFollowTheTranscribedSteps)
{
    std::mt19937 random(181);
    for (bool planar : {false, true}) {
        std::vector<std::array<int32_t, 4>> pixels(30000);
        for (auto& p : pixels)
            p = {randomSample(random), randomSample(random), randomSample(random), 77};
        pixels[0] = {0, 0, 0, 77};
        for (bool inverse : {false, true}) {
            // Both directions start from the same untouched pixels, so the inverse also meets
            // triples that no forward call produced.
            Triples t(pixels, planar);
            if (inverse)
                inverseYiqLifting(t.planes.data(), 4, planar ? 1 : 4, t.count());
            else
                forwardYiqLifting(t.planes.data(), 4, planar ? 1 : 4, t.count());
            for (std::size_t p = 0; p < pixels.size(); ++p) {
                const auto& in = pixels[p];
                const steps::Triple expected =
                    inverse ? steps::inverseYiq(in[0], in[1], in[2]) : steps::forwardYiq(in[0], in[1], in[2]);
                const auto out = t.at(p);
                ASSERT_EQ((steps::Triple{out[0], out[1], out[2]}), expected)
                    << (inverse ? "inverse " : "forward ") << in[0] << ", " << in[1] << ", " << in[2];
                ASSERT_EQ(out[3], 77);
            }
        }
    }
    // The worked value through the transcription, so that it is checked too.
    EXPECT_EQ(steps::forwardYiq(100, 50, 20), (steps::Triple{62, 77, 1}));
}

TEST(Mg3ComponentTransforms, RctPostProcessAndLabFollowTheTranscribedSteps)
{
    std::mt19937 random(5181);
    for (int mode : {1, 2}) {
        std::vector<int32_t> y(20000), u(20000), v(20000);
        for (std::size_t i = 0; i < y.size(); ++i) {
            // Dividing by 4 keeps magnitudes within 2^29. The sum u + v then stays within 2^30 and
            // its quarter within 2^28, so adding a difference to the middle value cannot leave 32
            // bits.
            y[i] = randomSample(random) / 4;
            u[i] = randomSample(random) / 4;
            v[i] = randomSample(random) / 4;
        }
        // Copies the three vectors before the call overwrites them, since the expected values are
        // computed from the inputs.
        const auto in = std::array{y, u, v};
        int32_t* planes[3] = {y.data(), u.data(), v.data()};
        Mg3RoundingTables tables;
        tables.select(mode);
        inverseRct(planes, 100, 200, 100, tables);
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ((steps::Triple{y[i], u[i], v[i]}), steps::inverseRct(in[0][i], in[1][i], in[2][i], mode))
                << "mode " << mode << ": " << in[0][i] << ", " << in[1][i] << ", " << in[2][i];
    }
    for (bool black : {false, true}) {
        std::vector<std::array<int32_t, 4>> inks(5000);
        // Values run from -70 to 329, so both ends of the 0 to 255 clamp are met.
        for (auto& p : inks)
            p = {int32_t(random() % 400) - 70, int32_t(random() % 400) - 70, int32_t(random() % 400) - 70,
                 int32_t(random() % 400) - 70};
        Triples t(inks, true);
        // The 5000 pixels are treated as 100 rows of 50 with no gap between rows, so a wrong row
        // advance shows up as well.
        cmykPostProcess(t.planes.data(), 50, 100, 50, 0, 255, black);
        for (std::size_t p = 0; p < inks.size(); ++p) {
            const steps::Cmyk expected = steps::cmykPostProcess({inks[p][0], inks[p][1], inks[p][2], inks[p][3]}, 0, 255, black);
            const auto out = t.at(p);
            ASSERT_EQ((steps::Cmyk{out[0], out[1], out[2], out[3]}), expected) << p << " black " << black;
        }
    }
    std::vector<std::array<int32_t, 4>> lab(8000);
    for (auto& p : lab)
        p = {int32_t(random() % 256), int32_t(random() % 256), int32_t(random() % 256), 5};
    Triples t(lab, true);
    labToRgb(t.planes.data(), 80, 100, 80);
    for (std::size_t p = 0; p < lab.size(); ++p) {
        const auto out = t.at(p);
        ASSERT_EQ((steps::Triple{out[0], out[1], out[2]}), steps::labToRgb(lab[p][0], lab[p][1], lab[p][2])) << p;
    }
}
