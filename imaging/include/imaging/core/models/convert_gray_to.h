#pragma once

#include "imaging/core/models/model_conversion_filter.h"
#include "imaging/core/values/image_pixel.h"

namespace Pixa {

// Gray rows (any other colour model arrives converted to gray) as RGB, palette or
// bitonal, as targetType says. Bits are set (ink) for the dark levels below 128.
class TEV_IMAGING_API ConvertGrayTo : public ModelConversionFilter {
public:
    ConvertGrayTo(RowProviderInterface* input, int targetType);
    ~ConvertGrayTo() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;

private:
    RgbColor m_colors[256] = {};
    int32_t m_targetType;
};

}  // namespace Pixa
