#pragma once

#include "imaging/core/models/model_conversion_filter.h"

namespace Pixa {

// Gray or bitonal rows, as sourceType says, as palette indexes: a gray level is its own
// index into a gray palette, a bit indexes white (0) or black (1).
class TEV_IMAGING_API ConvertToPalette : public ModelConversionFilter {
public:
    ConvertToPalette(RowProviderInterface* input, int sourceType);
    ~ConvertToPalette() override;

    void convertPixel(ImagePixel& pixel) override;

protected:
    void convertRow(const unsigned char* in, unsigned char* out) override;

private:
    int32_t m_sourceType;
};

}  // namespace Pixa
