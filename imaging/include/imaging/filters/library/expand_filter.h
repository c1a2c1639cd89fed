#pragma once
// Places the input inside a larger or shifted frame of one pixel value: output pixel
// (i, j) is input pixel (x + i, y + j) where that exists and fill elsewhere.

#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace Pixa {
class DataBuffer;
class PixelCopier;
}

namespace PixaFilters {

class TEV_IMAGING_API ExpandFilter : public Pixa::ImageFilter {
public:
    // (x, y): where the output's origin lies in the input (negative values put margins
    // left of and above it); width and height: the output's size (below 0 counts as 0).
    // The filter owns input; fill is in the input's pixel type.
    ExpandFilter(Pixa::RowProviderInterface* input, int x, int y, int width, int height, Pixa::ImagePixel fill);
    ~ExpandFilter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool getNextSpan(int& start, int& length) override;
    int numSpans() override;

private:
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
    int32_t m_inputWidth = 0;
    int32_t m_inputHeight = 0;
    int32_t m_currentRow = 0;
    int32_t m_rowsToDeliver = 0;
    int32_t m_leftMarginLength = 0;
    int32_t m_copyStart = 0;
    int32_t m_sourceStart = 0;
    int32_t m_copyLength = 0;
    int32_t m_rightMarginStart = 0;
    int32_t m_rightMarginLength = 0;
    std::unique_ptr<Pixa::DataBuffer> m_rowBuffer;
    Pixa::ImagePixel m_fill;
    std::unique_ptr<Pixa::PixelCopier> m_copier;
};

}  // namespace PixaFilters
