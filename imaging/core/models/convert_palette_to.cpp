#include "imaging/core/models/convert_palette_to.h"

#include "imaging/core/models/conversion_tables_p.h"
#include "imaging/core/models/pixel_rows_p.h"

namespace Pixa {

using DMA = DataModelAttributes;

ConvertPaletteTo::ConvertPaletteTo(RowProviderInterface* input, int targetType) : m_targetType(targetType)
{
    connect(input);
    if (!isOneOf(targetType, {DMA::kRgbModel, DMA::kGrayModel}) || !inputIs(DMA::kPaletteModel)) {
        refuse();
        return;
    }
    const auto& palette = static_cast<const RgbPaletteModel&>(inputModel());
    const int count = ConversionTables::paletteColors(palette, m_colors, m_grays);
    if (targetType == DMA::kGrayModel)
        begin(ConversionTables::grayModelFor(m_colors, m_grays, count));
    else
        begin(ConversionTables::rgbModelFor(m_colors, count));
}

ConvertPaletteTo::~ConvertPaletteTo() = default;

void ConvertPaletteTo::convertRow(const unsigned char* in, unsigned char* out)
{
    if (m_targetType == DMA::kGrayModel)
        PixelRows::expandBytes(in, width(), m_grays, out);
    else
        PixelRows::expandBytes(in, width(), m_colors, out);
}

void ConvertPaletteTo::convertPixel(ImagePixel& pixel)
{
    if (pixel.type != DMA::kPalette)
        return;
    const uint8_t index = uint8_t(pixel.value);
    if (m_targetType == DMA::kGrayModel)
        pixel = ImagePixel(DMA::kGray, m_grays[index]);
    else
        pixel = ImagePixel(DMA::kRgb, m_colors[index].word());
}

}  // namespace Pixa
