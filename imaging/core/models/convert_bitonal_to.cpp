#include "imaging/core/models/convert_bitonal_to.h"

#include "imaging/core/models/conversion_tables_p.h"
#include "imaging/core/models/pixel_rows_p.h"

namespace Pixa {

using DMA = DataModelAttributes;

namespace {

constexpr uint8_t kIndexes[2] = {0, 1};
// Paper is white, ink black.
constexpr uint8_t kBitonalLevels[2] = {255, 0};

}  // namespace

ConvertBitonalTo::ConvertBitonalTo(RowProviderInterface* input, int targetType) : m_targetType(targetType)
{
    adopt(input, BitonalModel());
    const bool known = isOneOf(targetType, {DMA::kRgbModel, DMA::kPaletteModel, DMA::kGrayModel});
    if (!known || !inputIs(DMA::kBitonalModel)) {
        refuse();
        return;
    }
    const auto& bitonal = static_cast<const RgbGrayModel&>(inputModel());
    ConversionTables::bitonalColors(bitonal, m_colors);
    if (targetType == DMA::kRgbModel)
        begin(RgbModel());
    else if (targetType == DMA::kPaletteModel)
        begin(RgbPaletteModel(2, m_colors));
    else
        begin(ConversionTables::grayModelForBitonal(bitonal));
}

ConvertBitonalTo::~ConvertBitonalTo() = default;

void ConvertBitonalTo::convertRow(const unsigned char* in, unsigned char* out)
{
    if (m_targetType == DMA::kRgbModel)
        PixelRows::expandBits(in, width(), m_colors, out);
    else if (m_targetType == DMA::kPaletteModel)
        PixelRows::expandBits(in, width(), kIndexes, out);
    else
        PixelRows::expandBits(in, width(), kBitonalLevels, out);
}

void ConvertBitonalTo::convertPixel(ImagePixel& pixel)
{
    if (pixel.type != DMA::kBitonal)
        return;
    const int bit = int(pixel.value & 1);
    if (m_targetType == DMA::kRgbModel)
        pixel = ImagePixel(DMA::kRgb, m_colors[bit].word());
    else if (m_targetType == DMA::kPaletteModel)
        pixel.type = DMA::kPalette;
    else
        pixel = ImagePixel(DMA::kGray, kBitonalLevels[bit]);
}

}  // namespace Pixa
