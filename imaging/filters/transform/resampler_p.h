#pragma once
// The tap rule that both resampling passes apply to one output position.

#include "imaging/filters/transform/resampler.h"

#include <cstdint>

namespace Pixa {

// How the taps of one line are found: the half width around each centre, the stretch of
// the kernel when reducing (0 when not), and the magnitude a weight must exceed to count.
struct TapRule {
    int sourceSize = 0;
    double halfWidth = 0;
    double stretch = 0;
    double threshold = 0;
};

// The first and last source positions, before mirroring, that a centre may draw from.
struct TapWindow {
    int64_t left = 0;
    int64_t right = -1;

    int64_t span() const { return right >= left ? right - left + 1 : 0; }
};

// The kernel's support, narrowed to the line when the line is shorter.
double effectiveSupport(const Resampler& kernel, int sourceSize);

// Where output pixel `position` samples the source, for `step` source pixels an output
// pixel: pixel centres meet pixel centres, so the outer edges of both lines coincide.
double sourceCentre(int position, double step);
TapWindow tapWindow(const TapRule& rule, double centre);

// Writes the taps of the output position at centre into taps and returns their count,
// at most max(1, tapWindow(rule, centre).span()). A position whose every weight is
// dropped takes the nearest source pixel alone, so that no output pixel is left without
// a source.
int buildTaps(const Resampler& kernel, const TapRule& rule, double centre, Contribution* taps);

}  // namespace Pixa
