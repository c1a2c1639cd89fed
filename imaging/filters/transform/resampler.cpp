/*
 * Computes the weighted source pixels, or taps, from which the resampling loops sum each output
 * pixel. A kernel class supplies its support and weight curve, tableRule turns those and the scale
 * into a half width, stretch and threshold, and buildTaps walks the window around one centre and
 * mirrors what falls outside the line. Callers size the pool first with poolSize or linePoolSize,
 * then pass the same arguments to the matching build method, which packs the lists into that pool.
 * Weights are not normalised afterwards, so their sum is whatever the kernel gives.
 */
#include "imaging/filters/transform/resampler.h"

#include "imaging/filters/transform/resampler_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Pixa {
namespace {

// Taps whose weight is no larger than this are left out of the horizontal table.
constexpr double kTableThreshold = 0.0001;

// Conversion toward zero that cannot overflow: positions far outside any line only
// need to stay far outside it.
int64_t truncated(double value)
{
    // The limit lies below 2^63, about 9.22e18, so the cast stays defined even for infinities.
    constexpr double kLimit = 4.0e18;
    // NaN alone differs from itself; clamp would pass it through to an undefined cast.
    if (!(value == value))
        return 0;
    return int64_t(std::clamp(value, -kLimit, kLimit));
}

// Positions before the line read it backwards from its first pixel, positions after it
// backwards from its last pixel: the line is mirrored about its outer edges, where pixel
// centres put them. A support wider than the line can still reach past the far end, where
// the end pixel stands in.
int32_t mirrored(int64_t j, int size)
{
    // With size 10, position -1 reads pixel 0 and -2 reads pixel 1, while 10 reads pixel 9 and 11
    // reads pixel 8, so the end pixels are repeated.
    if (j < 0)
        j = -j - 1;
    else if (j >= size)
        j = 2 * int64_t(size) - j - 1;
    // With size 4, position -6 mirrors to 5, still outside, and is held at 3.
    return int32_t(std::clamp<int64_t>(j, 0, size - 1));
}

double sinc(double u)
{
    // At zero the quotient below would be 0 / 0; 1 is its limit.
    if (u == 0)
        return 1;
    const double a = std::numbers::pi * u;
    return std::sin(a) / a;
}

// Gives resamplerTapCount the support without making a kernel object. The values must stay equal
// to those of the support() methods, and the default case must match the kernel that create falls
// back to.
double supportOf(int kernelType)
{
    switch (kernelType) {
    case kTriangleKernel:
    case kCubicKernel:
        return 1.0;
    case kBellKernel:
        return 1.5;
    case kBSplineKernel:
    case kMitchellKernel:
        return 2.0;
    default:
        return 3.0;
    }
}

}  // namespace

// Lanczos on a line of two pixels gets 2 instead of 3. This narrows the window alone: weight()
// keeps its full curve, so a tap at the new edge can still weigh more than zero.
double effectiveSupport(const Resampler& kernel, int sourceSize)
{
    const double support = kernel.support();
    return support >= sourceSize ? double(sourceSize) : support;
}

double sourceCentre(int position, double step)
{
    // At half scale the step is 2, and position 0 samples at 0.5, midway between pixels 0 and 1.
    return (position + 0.5) * step - 0.5;
}

// The left end is open and the right end closed: centre 0.5 with half width 2 gives -1 to 2, four
// positions.
TapWindow tapWindow(const TapRule& rule, double centre)
{
    // Centres near the first pixel reach before it: those taps mirror back inside.
    return TapWindow{truncated(std::floor(centre - rule.halfWidth + 1)), truncated(std::floor(centre + rule.halfWidth))};
}

int buildTaps(const Resampler& kernel, const TapRule& rule, double centre, Contribution* taps)
{
    // Mirroring can name one pixel twice, as -1 and 0 both read pixel 0. Such taps stay separate
    // entries and their weights add up in the sum.
    const TapWindow window = tapWindow(rule, centre);
    int count = 0;
    for (int64_t j = window.left; j <= window.right; ++j) {
        const double distance = centre - double(j);
        // The distance is brought into kernel units, and the weight shrinks by the same factor to
        // keep the sum near 1. A triangle at half scale, centre 0.5, gives 0.125, 0.375, 0.375 and
        // 0.125.
        const double w = rule.stretch > 0 ? kernel.weight(distance * rule.stretch) * rule.stretch
                                          : kernel.weight(distance);
        // The negated test drops NaN weights along with the small ones.
        if (!(std::fabs(w) > rule.threshold))
            continue;
        taps[count++] = Contribution{float(w), mirrored(j, rule.sourceSize)};
    }
    if (count == 0 && rule.sourceSize > 0)
        taps[count++] = Contribution{1.0f, mirrored(truncated(std::floor(centre + 0.5)), rule.sourceSize)};
    return count;
}

Resampler::~Resampler() = default;

namespace {

// The horizontal table's rule: reductions stretch the kernel over 1 / scale pixels.
TapRule tableRule(const Resampler& kernel, double scale, int sourceSize)
{
    TapRule rule;
    rule.sourceSize = sourceSize;
    rule.threshold = kTableThreshold;
    const double f = effectiveSupport(kernel, sourceSize);
    if (scale < 1) {
        rule.halfWidth = f / scale;
        // The double reciprocal can differ from scale in the last bit, so replacing it with scale
        // could change weights.
        rule.stretch = 1 / (1 / scale);
    } else {
        rule.halfWidth = f;
    }
    return rule;
}

}  // namespace

// The lists point into pool, which must hold poolSize entries for the same arguments and outlive
// them.
void Resampler::buildContributions(const double& scale, int sourceSize, int count,
                                   ContributionList* lists, Contribution* pool) const
{
    const TapRule rule = tableRule(*this, scale, sourceSize);
    const double step = 1 / scale;
    Contribution* next = pool;
    for (int i = 0; i < count; ++i) {
        lists[i].entries = next;
        lists[i].count = buildTaps(*this, rule, sourceCentre(i, step), next);
        next += lists[i].count;
    }
}

int64_t Resampler::poolSize(const double& scale, int sourceSize, int count) const
{
    const TapRule rule = tableRule(*this, scale, sourceSize);
    const double step = 1 / scale;
    // An upper bound, since buildTaps may drop light taps. Each position counts at least one entry
    // because buildTaps falls back to a single pixel when every weight is dropped.
    int64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += std::max<int64_t>(1, tapWindow(rule, sourceCentre(i, step)).span());
    return total;
}

void Resampler::buildLineContributions(const SampleLine& line, int sourceSize, int count,
                                       ContributionList* lists, Contribution* pool) const
{
    // The line gives a step in source pixels, so its reciprocal is the scale; centres come from
    // the line instead of sourceCentre, and a shifted line works too.
    const TapRule rule = tableRule(*this, 1 / line.step, sourceSize);
    Contribution* next = pool;
    for (int i = 0; i < count; ++i) {
        lists[i].entries = next;
        lists[i].count = buildTaps(*this, rule, line.at(i), next);
        next += lists[i].count;
    }
}

int64_t Resampler::linePoolSize(const SampleLine& line, int sourceSize, int count) const
{
    const TapRule rule = tableRule(*this, 1 / line.step, sourceSize);
    int64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += std::max<int64_t>(1, tapWindow(rule, line.at(i)).span());
    return total;
}

std::unique_ptr<Resampler> Resampler::create(int kernelType)
{
    switch (kernelType) {
    case kTriangleKernel:
        return std::make_unique<TriangleResampler>();
    case kCubicKernel:
        return std::make_unique<CubicResampler>();
    case kBellKernel:
        return std::make_unique<BellResampler>();
    case kBSplineKernel:
        return std::make_unique<BSplineResampler>();
    case kMitchellKernel:
        return std::make_unique<MitchellResampler>();
    default:
        return std::make_unique<Lanczos3Resampler>();
    }
}

double TriangleResampler::support() const
{
    return 1.0;
}

double TriangleResampler::weight(double x) const
{
    const double t = std::fabs(x);
    return t < 1 ? 1 - t : 0;
}

double CubicResampler::support() const
{
    return 1.0;
}

double CubicResampler::weight(double x) const
{
    const double t = std::fabs(x);
    // Weights at t and 1 - t add up to 1: 0.84375 at 0.25 and 0.15625 at 0.75.
    return t < 1 ? (2 * t - 3) * (t * t) + 1 : 0;
}

double BellResampler::support() const
{
    return 1.5;
}

double BellResampler::weight(double x) const
{
    const double t = std::fabs(x);
    // Both pieces give 0.5 at t = 0.5, so the curve has no jump there.
    if (t < 0.5)
        return 0.75 - t * t;
    if (t < 1.5) {
        const double u = t - 1.5;
        return 0.5 * (u * u);
    }
    return 0;
}

double BSplineResampler::support() const
{
    return 2.0;
}

double BSplineResampler::weight(double x) const
{
    const double t = std::fabs(x);
    // The centre weighs 2/3 and each neighbour 1/6, so this kernel softens even at scale 1.
    if (t < 1)
        return 0.5 * (t * t * t) - t * t + 2.0 / 3.0;
    if (t < 2) {
        const double u = 2 - t;
        return u * u * u / 6;
    }
    return 0;
}

double Lanczos3Resampler::support() const
{
    return 3.0;
}

double Lanczos3Resampler::weight(double x) const
{
    const double t = std::fabs(x);
    // Between 1 and 2 the weight is negative, so sums can leave 0..255 and need the clamp in the
    // row loops.
    return t < 3 ? sinc(t) * sinc(t / 3) : 0;
}

double MitchellResampler::support() const
{
    return 2.0;
}

// B = C = 1/3.
double MitchellResampler::weight(double x) const
{
    const double t = std::fabs(x);
    // Both pieces meet at 1/18 for t = 1, and the second reaches zero at t = 2.
    if (t < 1)
        return (7 * (t * t * t) - 12 * (t * t) + 16.0 / 3.0) / 6;
    if (t < 2)
        return (-7.0 / 3.0 * (t * t * t) + 12 * (t * t) - 20 * t + 32.0 / 3.0) / 6;
    return 0;
}

int resamplerTapCount(int sourceSize, int targetSize, int kernelType)
{
    const double scale = double(targetSize) / double(sourceSize);
    const double support = supportOf(kernelType);
    // Uses the full support, not one narrowed to the line. Lanczos takes 7 taps when enlarging and
    // 25 at scale 0.25; a target size of zero makes the quotient infinite, which ends as
    // INT32_MAX.
    const int64_t taps = scale >= 1 ? 2 * truncated(support) + 1 : truncated(2 * support / scale + 1);
    return int(std::min<int64_t>(taps, INT32_MAX));
}

}  // namespace Pixa
