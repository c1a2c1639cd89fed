#include "imaging/core/models/convert_to_gray.h"

#include "imaging/core/models/conversion_tables_p.h"
#include "imaging/core/models/pixel_rows_p.h"

namespace Pixa {

using DMA = DataModelAttributes;

namespace {

// Paper is white, ink black.
constexpr uint8_t kBitLevels[2] = {255, 0};

}  // namespace

ConvertToGray::ConvertToGray(RowProviderInterface* input, int sourceType) : m_sourceType(sourceType)
{
    connect(input);
    const bool known = isOneOf(sourceType, {DMA::kRgbModel, DMA::kPaletteModel, DMA::kBitonalModel});
    if (!known || !inputIs(sourceType)) {
        refuse();
        return;
    }
    if (sourceType == DMA::kPaletteModel) {
        RgbColor colors[256];
        const int count = ConversionTables::paletteColors(static_cast<const RgbPaletteModel&>(inputModel()),
                                                          colors, m_grays);
        begin(ConversionTables::grayModelFor(colors, m_grays, count));
    } else if (sourceType == DMA::kBitonalModel) {
        begin(ConversionTables::grayModelForBitonal(static_cast<const RgbGrayModel&>(inputModel())));
    } else {
        begin(RgbGrayModel());
    }
}

ConvertToGray::~ConvertToGray() = default;

void ConvertToGray::convertRow(const unsigned char* in, unsigned char* out)
{
    if (m_sourceType == DMA::kRgbModel)
        PixelRows::grayOfWords(in, width(), out);
    else if (m_sourceType == DMA::kPaletteModel)
        PixelRows::expandBytes(in, width(), m_grays, out);
    else
        PixelRows::expandBits(in, width(), kBitLevels, out);
}

void ConvertToGray::convertPixel(ImagePixel& pixel)
{
    uint8_t level;
    switch (pixel.type) {
    case DMA::kRgb:
        level = PixelRows::grayOf(RgbColor::fromWord(uint32_t(pixel.value)));
        break;
    case DMA::kPalette:
        level = m_grays[pixel.value & 0xff];
        break;
    case DMA::kBitonal:
        level = kBitLevels[pixel.value & 1];
        break;
    default:
        return;
    }
    pixel = ImagePixel(DMA::kGray, level);
}

}  // namespace Pixa
