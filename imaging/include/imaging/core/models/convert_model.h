#pragma once
// Brings any input to a model that can be interpolated: bitonal becomes gray, palette
// and RGB become 32-bit RGB, gray stays gray unless its transparency is to be kept, any
// other model stays as it is. The rows of the converted input pass unchanged.

#include "imaging/core/models/model_conversion_filter.h"

namespace Pixa {

class TEV_IMAGING_API ConvertModel : public ModelConversionFilter {
public:
    // keepAlpha: a gray input with translucent levels becomes RGB, which can carry them.
    ConvertModel(RowProviderInterface* input, bool keepAlpha);
    ~ConvertModel() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;
};

}  // namespace Pixa
