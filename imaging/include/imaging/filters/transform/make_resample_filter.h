#pragma once
// The builder of resampling chains: nearest-neighbour scaling, a horizontal and a
// vertical pass, chosen by the kernel, the sizes and the pixels.

#include "imaging/core/pipeline/row_provider.h"

namespace Pixa {

// Delivers input at the target size, or is input itself when the size already matches;
// the result owns input. Kernel type 0 and images too small for the kernel get nearest
// neighbour scaling; prescale lets nearest neighbour take over mild scales and shrink
// extreme ones first; grayTransparencyAsRgb resamples gray images with transparent
// levels as RGB so that transparency survives.
TEV_IMAGING_API RowProviderInterface* makeResampleFilter(RowProviderInterface* input, const Size& target,
                                                         int kernelType, bool prescale,
                                                         bool grayTransparencyAsRgb);

}  // namespace Pixa
