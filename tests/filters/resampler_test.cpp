#include "imaging/filters/transform/resampler.h"
#include "tests/filters/resample_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Pixa;
namespace Reference = PixaTest::Reference;

namespace {

using Taps = std::vector<Reference::Tap>;

// The table of a line through the library.
std::vector<Taps> table(int kernel, double scale, int sourceSize, int count)
{
    const auto resampler = Resampler::create(kernel);
    std::vector<Contribution> pool(size_t(resampler->poolSize(scale, sourceSize, count)));
    std::vector<ContributionList> lists{size_t(count)};
    resampler->buildContributions(scale, sourceSize, count, lists.data(), pool.data());
    std::vector<Taps> result;
    for (const ContributionList& list : lists) {
        Taps taps;
        for (int k = 0; k < list.count; ++k)
            taps.push_back({list.entries[k].weight, list.entries[k].pixel});
        result.push_back(taps);
    }
    return result;
}

struct KernelValue {
    int kernel;
    double x;
    double value;
};

TEST(Resampler, KernelsFollowTheirFormulas)
{
    const double pi = 3.141592653589793;
    const KernelValue values[] = {
        {1, 0, 1},       {1, -0.25, 0.75},     {1, 1, 0},
        {2, 0.5, 0.5},   {2, 0, 1},            {2, 1, 0},
        {3, 0.25, 0.6875}, {3, 0.5, 0.5},      {3, 1, 0.125},  {3, 1.5, 0},
        {4, 0, 2.0 / 3}, {4, 1, 1.0 / 6},      {4, -1.5, 0.125 / 6}, {4, 2, 0},
        {5, 0, 1},       {5, 0.5, (2 / pi) * (std::sin(pi / 6) / (pi / 6))}, {5, 3, 0},
        {6, 0, 8.0 / 9}, {6, 1, 1.0 / 18},     {6, 2, 0},
    };
    for (const KernelValue& v : values)
        EXPECT_NEAR(Resampler::create(v.kernel)->weight(v.x), v.value, 1e-15) << v.kernel << " at " << v.x;
    EXPECT_NEAR(Resampler::create(5)->weight(1), 0, 1e-15);
    for (int kernel = 1; kernel <= 6; ++kernel)
        EXPECT_EQ(Resampler::create(kernel)->support(), Reference::support(kernel));
    EXPECT_EQ(Resampler::create(9)->support(), 3.0);  // unknown codes get Lanczos3
}

TEST(Resampler, TapCountBoundsTheTaps)
{
    EXPECT_EQ(resamplerTapCount(100, 50, 5), 13);
    EXPECT_EQ(resamplerTapCount(100, 25, 1), 9);
    EXPECT_EQ(resamplerTapCount(10, 20, 3), 3);
    EXPECT_EQ(resamplerTapCount(10, 10, 4), 5);
    EXPECT_EQ(resamplerTapCount(10, 40, 7), 7);
    EXPECT_EQ(resamplerTapCount(100, 0, 1), INT32_MAX);
}

TEST(Resampler, TriangleAtScaleOneTakesEachPixelAlone)
{
    const std::vector<Taps> lists = table(1, 1.0, 5, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lists[size_t(i)], (Taps{{1.0f, i}}));
}

TEST(Resampler, BSplineAtScaleOneBlurs)
{
    EXPECT_EQ(table(4, 1.0, 5, 5)[2], (Taps{{float(1.0 / 6), 1}, {float(2.0 / 3), 2}, {float(1.0 / 6), 3}}));
}

// Output pixel i samples the source at (i + 0.5) / 2 - 0.5: -0.25, 0.25, 0.75, 1.25.
TEST(Resampler, EnlargementMirrorsAtBothEdges)
{
    const std::vector<Taps> lists = table(1, 2.0, 2, 4);
    EXPECT_EQ(lists[0], (Taps{{0.25f, 0}, {0.75f, 0}}));  // position -1 mirrors to 0
    EXPECT_EQ(lists[1], (Taps{{0.75f, 0}, {0.25f, 1}}));
    EXPECT_EQ(lists[3], (Taps{{0.75f, 1}, {0.25f, 1}}));  // position 2 mirrors to 1
}

TEST(Resampler, ReductionMirrorsAtBothEdges)
{
    const std::vector<Taps> lists = table(4, 0.5, 8, 4);
    std::vector<int> first, last;
    for (const Reference::Tap& tap : lists.front())
        first.push_back(tap.pixel);
    for (const Reference::Tap& tap : lists.back())
        last.push_back(tap.pixel);
    // Centres at 0.5 and 6.5, reaching 4 pixels either way.
    EXPECT_EQ(first, (std::vector<int>{2, 1, 0, 0, 1, 2, 3, 4}));  // positions -3 .. 4
    EXPECT_EQ(last, (std::vector<int>{3, 4, 5, 6, 7, 7, 6, 5}));   // positions 3 .. 10
}

// A support far wider than the line mirrors positions past its far end: they stay on
// the line.
TEST(Resampler, MirroredPositionsStayOnTheLine)
{
    for (int kernel = 1; kernel <= 6; ++kernel)
        for (const Taps& taps : table(kernel, 0.1, 10, 1))
            for (const Reference::Tap& tap : taps) {
                EXPECT_GE(tap.pixel, 0);
                EXPECT_LE(tap.pixel, 9);
            }
}

// At 1 / 20000 every triangle weight is below the drop threshold: the output pixel takes
// the nearest source pixel instead of nothing.
TEST(Resampler, APixelWhoseTapsAreAllDroppedTakesTheNearestPixel)
{
    // The one output pixel's centre lies at 9999.5 of the source.
    EXPECT_EQ(table(1, 1.0 / 20000, 20000, 1)[0], (Taps{{1.0f, 10000}}));
}

// The whole table equals the independent model, tap for tap, over kernels and scales.
TEST(Resampler, TablesMatchTheReferenceModel)
{
    for (int kernel = 1; kernel <= 6; ++kernel)
        for (int target : {5, 13, 37, 64, 100, 130}) {
            const int source = 37;
            const double scale = double(target) / source;
            const std::vector<Taps> lists = table(kernel, scale, source, target);
            for (int i = 0; i < target; ++i)
                ASSERT_EQ(lists[size_t(i)], Reference::taps(kernel, scale, source, i, false))
                    << "kernel " << kernel << ", " << source << " -> " << target << ", pixel " << i;
        }
}

}  // namespace
