#pragma once

#include "imaging/core/export.h"
#include "imaging/core/values/region.h"

#include <cstdint>

namespace Pixa {

// A frame that can decode reduced sizes directly.
class TEV_IMAGING_API SubSamplingInterface {
public:
    virtual ~SubSamplingInterface();
    virtual bool nearestSubSampling(const Size& fullSize, const Size& wanted, Size& below,
                                    Size& atLeast) = 0;
};

}  // namespace Pixa
