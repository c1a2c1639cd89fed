#pragma once

#include "imaging/core/models/model_conversion_filter.h"
#include "imaging/core/values/image_pixel.h"

namespace Pixa {

// Palette rows as RGB or gray, as targetType says, through the palette's entries.
class TEV_IMAGING_API ConvertPaletteTo : public ModelConversionFilter {
public:
    ConvertPaletteTo(RowProviderInterface* input, int targetType);
    ~ConvertPaletteTo() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;

private:
    RgbColor m_colors[256] = {};
    uint8_t m_grays[256] = {};
    int32_t m_targetType;
};

}  // namespace Pixa
