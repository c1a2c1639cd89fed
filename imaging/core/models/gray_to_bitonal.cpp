#include "imaging/core/models/gray_to_bitonal.h"

#include "imaging/core/models/conversion_tables_p.h"
#include "imaging/core/models/pixel_rows_p.h"

namespace Pixa {

using DMA = DataModelAttributes;

GrayToBitonal::GrayToBitonal(RowProviderInterface* input)
{
    adopt(input, RgbGrayModel());
    if (inputIs(DMA::kGrayModel))
        begin(ConversionTables::bitonalModelForGray(static_cast<const RgbGrayModel&>(inputModel())));
    else
        refuse();
}

GrayToBitonal::~GrayToBitonal() = default;

void GrayToBitonal::convertRow(const unsigned char* in, unsigned char* out)
{
    PixelRows::packDarkLevels(in, width(), out);
}

void GrayToBitonal::convertPixel(ImagePixel& pixel)
{
    if (pixel.type == DMA::kGray)
        pixel = ImagePixel(DMA::kBitonal, (pixel.value & 0xff) < 128 ? 1 : 0);
}

}  // namespace Pixa
