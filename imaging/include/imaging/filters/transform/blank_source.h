/*
 * Starts a row chain without reading from another provider: it implements the provider interface
 * directly, and its constructor takes a size, a pixel and a model but no input.
 */
#pragma once
// Rows of one constant pixel, for a size and a data model.

#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class PixelCopier;

class TEV_IMAGING_API BlankSource : public RowProviderInterface {
public:
    BlankSource(Size size, ImagePixel fill, const DataModel& model);
    BlankSource(const BlankSource&) = delete;
    BlankSource& operator=(const BlankSource&) = delete;
    // Needs its body where PixelCopier is a complete type: this header only forward-declares it,
    // and the unique_ptr member cannot delete an incomplete type, so defaulting it here would
    // break includers.
    ~BlankSource() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    const DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

private:
    int32_t m_width;
    int32_t m_rowsRemaining;
    int32_t m_bytesPerRow;
    Size m_size;
    std::unique_ptr<DataModel> m_dataModel;
    std::unique_ptr<PixelCopier> m_copier;
    ImagePixel m_fill;
};

}  // namespace Pixa
