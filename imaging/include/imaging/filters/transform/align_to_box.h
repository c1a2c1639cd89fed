#pragma once
// Places a row stream inside a box: the box's top-left corner lies at an offset in input
// coordinates, what falls outside the box is cropped and what the input does not cover
// is painted with a fill pixel.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class PixelCopier;

class TEV_IMAGING_API AlignToBox : public ImageFilter {
public:
    // Takes the input over; the rows above the box are read and dropped here.
    AlignToBox(RowProviderInterface* input, const Offset& offset, const Size& box, ImagePixel fill);
    ~AlignToBox() override;

    // Rows beyond the box height are not delivered: the row is left as it is.
    void getNextRow(DataBuffer& out) override;
    int rowsRemaining() override;
    bool getNextSpan(int& start, int& length) override;
    int numSpans() override;

private:
    void planColumns();
    void fill(DataBuffer& out, int first, int count);

    Offset m_offset;
    Size m_box;
    Size m_inputSize;
    int32_t m_rowsProduced = 0;
    int32_t m_boxHeight = 0;
    int32_t m_leftPad = 0;
    int32_t m_destinationStart = 0;
    int32_t m_sourceStart = 0;
    int32_t m_copyCount = 0;
    int32_t m_rightPadStart = 0;
    int32_t m_rightPadCount = 0;
    DataBuffer m_inputRow;
    ImagePixel m_fill;
    std::unique_ptr<PixelCopier> m_copier;
    RowProviderInterface* m_source = nullptr;
};

}  // namespace Pixa
