#pragma once
// Composes any number of inputs, each at its own offset and optionally with a key pixel
// that lets what lies below show through, over a background pixel, into an output of a
// fixed size and data model. Later inputs cover earlier ones.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {
class PixelCopier;
}

namespace InternalFilters {

class TEV_IMAGING_API MergeFilter : public Pixa::ImageFilter {
public:
    MergeFilter(Pixa::Size size, const Pixa::DataModel* model, Pixa::ImagePixel background);
    ~MergeFilter() override;

    // Places input with its upper-left pixel at (x, y) of the output, converted to the
    // output's model; rows above the output are read and dropped here. The filter takes
    // the input over when it answers true; false (the input lies wholly outside, or has
    // no conversion) leaves it the caller's.
    bool addInput(Pixa::RowProviderInterface* input, int x, int y);
    // The same, copying every pixel but those equal to key.
    bool addInput(Pixa::RowProviderInterface* input, int x, int y, Pixa::ImagePixel key);

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    // True once an input is placed.
    bool isValid() override;

private:
    struct InputLayer {
        int32_t x = 0;
        int32_t y = 0;
        int32_t inputWidth = 0;
        Pixa::RowProviderInterface* input = nullptr;
        Pixa::DataBuffer row;
        std::unique_ptr<Pixa::PixelCopier> copier;
    };

    bool place(Pixa::RowProviderInterface* input, int x, int y, const Pixa::ImagePixel* key);
    void copySpans(InputLayer& layer, unsigned char* out);

    Pixa::ImagePixel m_background;
    int32_t m_pixelType = 0;
    std::vector<InputLayer> m_layers;
    std::unique_ptr<Pixa::PixelCopier> m_backgroundCopier;
    int32_t m_rowIndex = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

}  // namespace InternalFilters
