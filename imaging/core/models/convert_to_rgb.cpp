#include "imaging/core/models/convert_to_rgb.h"

#include "imaging/core/models/conversion_tables_p.h"
#include "imaging/core/models/pixel_rows_p.h"

namespace Pixa {

using DMA = DataModelAttributes;

ConvertToRgb::ConvertToRgb(RowProviderInterface* input, int sourceType) : m_sourceType(sourceType)
{
    connect(input);
    const bool known = isOneOf(sourceType, {DMA::kBitonalModel, DMA::kGrayModel, DMA::kPaletteModel});
    if (!known || !inputIs(sourceType)) {
        refuse();
        return;
    }
    if (sourceType == DMA::kPaletteModel) {
        uint8_t grays[256];
        ConversionTables::paletteColors(static_cast<const RgbPaletteModel&>(inputModel()), m_colors, grays);
    } else if (sourceType == DMA::kGrayModel) {
        ConversionTables::grayColors(static_cast<const RgbGrayModel&>(inputModel()), m_colors);
    } else {
        RgbColor pair[2];
        ConversionTables::bitonalColors(static_cast<const RgbGrayModel&>(inputModel()), pair);
        m_colors[0] = pair[0];
        m_colors[1] = pair[1];
    }
    begin(RgbModel());
}

ConvertToRgb::~ConvertToRgb() = default;

void ConvertToRgb::convertRow(const unsigned char* in, unsigned char* out)
{
    if (m_sourceType == DMA::kBitonalModel)
        PixelRows::expandBits(in, width(), {m_colors[0], m_colors[1]}, out);
    else
        PixelRows::expandBytes(in, width(), m_colors, out);
}

void ConvertToRgb::convertPixel(ImagePixel& pixel)
{
    if (pixel.type == DMA::kRgb)
        return;
    pixel = ImagePixel(DMA::kRgb, m_colors[pixel.value & 0xff].word());
}

}  // namespace Pixa
