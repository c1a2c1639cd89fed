#pragma once

#include "imaging/core/models/model_conversion_filter.h"

namespace Pixa {

// RGB rows (any other colour model arrives converted to RGB) as opaque gray levels.
class TEV_IMAGING_API RgbToGray : public ModelConversionFilter {
public:
    explicit RgbToGray(RowProviderInterface* input);
    ~RgbToGray() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;
};

}  // namespace Pixa
