/*
 * Turns rows or single pixels of 32-bit RGB into gray, using the PixelRows helpers for both; input
 * of another model is refused on construction.
 */
#include "imaging/core/models/rgb_to_gray.h"

#include "imaging/core/models/pixel_rows_p.h"
#include "imaging/core/models/rgb_gray_model.h"

namespace Pixa {

using DMA = DataModelAttributes;

RgbToGray::RgbToGray(RowProviderInterface* input)
{
    adopt(input, RgbModel());
    if (inputIs(DMA::kRgbModel))
        begin(RgbGrayModel());
    else
        refuse();
}

RgbToGray::~RgbToGray() = default;

void RgbToGray::convertRow(const unsigned char* in, unsigned char* out)
{
    PixelRows::grayOfWords(in, width(), out);
}

void RgbToGray::convertPixel(ImagePixel& pixel)
{
    // A pixel of another type passes through unchanged; an RGB one is unpacked from its low 32
    // bits.
    if (pixel.type == DMA::kRgb)
        pixel = ImagePixel(DMA::kGray, PixelRows::grayOf(RgbColor::fromWord(uint32_t(pixel.value))));
}

}  // namespace Pixa
