#pragma once

#include "imaging/core/models/model_conversion_filter.h"

namespace Pixa {

// Gray rows (any other colour model arrives converted to gray) as bits, set (ink) for
// the dark levels below 128.
class TEV_IMAGING_API GrayToBitonal : public ModelConversionFilter {
public:
    explicit GrayToBitonal(RowProviderInterface* input);
    ~GrayToBitonal() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;
};

}  // namespace Pixa
