#pragma once

#include "imaging/core/models/model_conversion_filter.h"
#include "imaging/core/values/image_pixel.h"

namespace Pixa {

// Bitonal rows (gray arrives converted to bits) as RGB, palette or gray, as targetType
// says: 1 is black (ink), 0 white (paper), each with the alpha of its level.
class TEV_IMAGING_API ConvertBitonalTo : public ModelConversionFilter {
public:
    ConvertBitonalTo(RowProviderInterface* input, int targetType);
    ~ConvertBitonalTo() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;

private:
    RgbColor m_colors[2] = {};
    int32_t m_targetType;
};

}  // namespace Pixa
