#pragma once

#include "imaging/core/models/model_conversion_filter.h"
#include "imaging/core/values/image_pixel.h"

namespace Pixa {

// Palette, gray or bitonal rows, as sourceType says, as 32-bit RGB with alpha.
class TEV_IMAGING_API ConvertToRgb : public ModelConversionFilter {
public:
    ConvertToRgb(RowProviderInterface* input, int sourceType);
    ~ConvertToRgb() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;

private:
    RgbColor m_colors[256] = {};
    int32_t m_sourceType;
};

}  // namespace Pixa
