#pragma once
// A stencil image as a clip shape: the spans of each row are the runs of stencil pixels
// that differ from a key value. The stencil is read row by row while the provider is
// iterated; nothing is rasterised in advance.
//
// Key pixels: for 1-bit stencils, set bits when the key's low byte is 1 and clear bits
// otherwise; for 8-bit stencils, bytes equal to the key's low byte; for 32-bit stencils,
// pixels equal to the key's low 32 bits (alpha included). 16- and 64-bit stencils have
// no spans.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/filters/library/span_provider_interface.h"

#include <cstdint>
#include <memory>

namespace Pixa {
class Image;
class RowProviderInterface;
}  // namespace Pixa

namespace InternalFilters {

class TEV_IMAGING_API StencilClip : public PixaFilters::SpanProviderInterface {
public:
    // Keeps its own copy of the image handle; the handle's copy may throw (a static
    // image cannot be copied).
    StencilClip(const Pixa::Image& stencil, Pixa::ImagePixel key);
    StencilClip(const StencilClip&) = delete;
    StencilClip& operator=(const StencilClip&) = delete;
    ~StencilClip() override;

    PixaFilters::SpanProviderInterface* clone() const override;
    bool isValidClip() const override;  // true
    // Opens the stencil's rows on row 0; a second begin starts over with a new reader.
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override;
    bool getNextSpan(int& start, int& length) override;
    int numSpans() const override;
    const Pixa::BoundingBox& boundingBox() const override;

private:
    void pullRow();
    // The next span of the row from the cursor on; false when there is none.
    bool scan(int& start, int& length);
    bool isKey(int x) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowIndex = 0;
    Pixa::ImagePixel m_key;
    std::unique_ptr<Pixa::Image> m_image;
    int32_t m_spanCount = 0;
    int32_t m_cursor = 0;
    int32_t m_depth = -1;  // 1, 8 or 32; -1 scans nothing
    Pixa::BoundingBox m_box;
    Pixa::DataBuffer m_row;
    std::unique_ptr<Pixa::RowProviderInterface> m_reader;
};

}  // namespace InternalFilters
