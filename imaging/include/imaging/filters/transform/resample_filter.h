#pragma once
// The common base of the two passes of separable resampling (x_resampler.h and
// y_resampler.h), which makeResampleFilter chains.

#include "imaging/core/pipeline/image_filter.h"

namespace Pixa {

// What both passes share: the input is taken over and converted to the pass's working
// model. When no conversion exists the input is still owned (deleted with the filter,
// never read) and the pass is not valid and delivers nothing.
class TEV_IMAGING_API ResampleFilter : public ImageFilter {
public:
    ~ResampleFilter() override;
    bool isValid() override;

protected:
    ResampleFilter();
    bool connectConverted(RowProviderInterface* input, const DataModel& model);
    bool connected() const { return m_connected; }

private:
    bool m_connected = false;
};

}  // namespace Pixa
