#include "imaging/core/models/convert_gray_to.h"

#include "imaging/core/models/conversion_tables_p.h"
#include "imaging/core/models/pixel_rows_p.h"

#include <cstring>

namespace Pixa {

using DMA = DataModelAttributes;

ConvertGrayTo::ConvertGrayTo(RowProviderInterface* input, int targetType) : m_targetType(targetType)
{
    adopt(input, RgbGrayModel());
    const bool known = isOneOf(targetType, {DMA::kRgbModel, DMA::kPaletteModel, DMA::kBitonalModel});
    if (!known || !inputIs(DMA::kGrayModel)) {
        refuse();
        return;
    }
    const auto& gray = static_cast<const RgbGrayModel&>(inputModel());
    ConversionTables::grayColors(gray, m_colors);
    if (targetType == DMA::kRgbModel)
        begin(ConversionTables::rgbModelFor(m_colors, 256));
    else if (targetType == DMA::kPaletteModel)
        begin(RgbPaletteModel(256, m_colors));
    else
        begin(ConversionTables::bitonalModelForGray(gray));
}

ConvertGrayTo::~ConvertGrayTo() = default;

void ConvertGrayTo::convertRow(const unsigned char* in, unsigned char* out)
{
    if (m_targetType == DMA::kRgbModel)
        PixelRows::expandBytes(in, width(), m_colors, out);
    else if (m_targetType == DMA::kBitonalModel)
        PixelRows::packDarkLevels(in, width(), out);
    else if (in != out)
        std::memcpy(out, in, size_t(width()));
}

void ConvertGrayTo::convertPixel(ImagePixel& pixel)
{
    if (pixel.type != DMA::kGray)
        return;
    const uint8_t level = uint8_t(pixel.value);
    if (m_targetType == DMA::kRgbModel)
        pixel = ImagePixel(DMA::kRgb, m_colors[level].word());
    else if (m_targetType == DMA::kPaletteModel)
        pixel.type = DMA::kPalette;
    else
        pixel = ImagePixel(DMA::kBitonal, level < 128 ? 1 : 0);
}

}  // namespace Pixa
