#pragma once
// Bitonal rows of an image with every pixel cleared where a smaller mask, placed at an
// offset inside it, has a set pixel: image AND NOT mask.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/region.h"
#include "kernel/export.h"

#include <cstdint>

class VEXI_KERNEL_API VexCefBitonalMaskFilter : public Pixa::ImageFilter {
public:
    // Takes both providers over.
    VexCefBitonalMaskFilter(Pixa::RowProviderInterface* image, Pixa::RowProviderInterface* mask,
                            const Pixa::Offset& offset);
    ~VexCefBitonalMaskFilter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    // Whether the offset lies inside the image.
    bool isValid() override;

private:
    static uint8_t getPixel(const unsigned char* row, int x);
    static void setPixel(unsigned char* row, int x, uint8_t value);

    int32_t mFirstMaskRow;
    int32_t mLastMaskRow;
    int32_t mMaskColumn;
    int32_t mMaskWidth;
    int32_t mCurrentRow = 0;
    Pixa::DataBuffer mMaskRow;
    bool mValid;
};
