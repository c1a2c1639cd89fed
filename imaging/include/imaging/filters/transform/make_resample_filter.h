#pragma once
// The builder of resampling chains: nearest-neighbour scaling, a horizontal and a
// vertical pass, chosen by the kernel, the sizes and the pixels.

#include "imaging/core/pipeline/row_provider.h"
#include "imaging/filters/transform/sample_line.h"

namespace Pixa {

// Delivers input at the target size, or is input itself when the size already matches;
// the result owns input. Kernel type 0 and images too small for the kernel get nearest
// neighbour scaling; prescale lets nearest neighbour take over mild scales and shrink
// extreme ones first; grayTransparencyAsRgb resamples gray images with transparent
// levels as RGB so that transparency survives.
TEV_IMAGING_API RowProviderInterface* makeResampleFilter(RowProviderInterface* input, const Size& target,
                                                         int kernelType, bool prescale,
                                                         bool grayTransparencyAsRgb);
// The same with the output's columns and rows sampling the input along the lines that are
// given (resampler.h): the steps of nearest neighbour and of the kernel passes
// follow them, a first halving or quartering and a last doubling as nearly as their whole
// pixels can. The size is resampled even where it matches.
TEV_IMAGING_API RowProviderInterface* makeResampleFilter(RowProviderInterface* input, const Size& target,
                                                         int kernelType, bool prescale,
                                                         bool grayTransparencyAsRgb, const SampleLine& across,
                                                         const SampleLine& down);

}  // namespace Pixa
