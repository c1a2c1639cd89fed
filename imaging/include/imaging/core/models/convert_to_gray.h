#pragma once

#include "imaging/core/models/model_conversion_filter.h"

#include <cstdint>

namespace Pixa {

// RGB, palette or bitonal rows, as sourceType says, as gray levels. Not the filter
// library's ConvertToGray, which has the same short name.
class TEV_IMAGING_API ConvertToGray : public ModelConversionFilter {
public:
    ConvertToGray(RowProviderInterface* input, int sourceType);
    ~ConvertToGray() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;

private:
    uint8_t m_grays[256] = {};
    int32_t m_sourceType;
};

}  // namespace Pixa
