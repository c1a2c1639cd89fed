#pragma once
// Row iterators that also decode a reduced size of the rectangle.

#include "imaging/core/codec/sub_region_row_iterator_interface.h"
#include "imaging/core/export.h"
#include "imaging/core/values/region.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API SubSamplingRowIteratorInterface : public SubRegionRowIteratorInterface {
public:
    ~SubSamplingRowIteratorInterface() override;
    virtual void setSubSampling(const Size& outputSize) = 0;
    virtual void clearSubSampling() = 0;
};

}  // namespace Pixa
