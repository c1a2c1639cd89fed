#include "imaging/core/models/convert_to_palette.h"

#include "imaging/core/models/conversion_tables_p.h"
#include "imaging/core/models/pixel_rows_p.h"

#include <cstring>

namespace Pixa {

using DMA = DataModelAttributes;

ConvertToPalette::ConvertToPalette(RowProviderInterface* input, int sourceType) : m_sourceType(sourceType)
{
    connect(input);
    if (!isOneOf(sourceType, {DMA::kBitonalModel, DMA::kGrayModel}) || !inputIs(sourceType)) {
        refuse();
        return;
    }
    if (sourceType == DMA::kBitonalModel) {
        RgbColor pair[2];
        ConversionTables::bitonalColors(static_cast<const RgbGrayModel&>(inputModel()), pair);
        begin(RgbPaletteModel(2, pair));
    } else {
        RgbColor ramp[256];
        for (int g = 0; g < 256; ++g)
            ramp[g] = RgbColor(uint8_t(g), uint8_t(g), uint8_t(g), 255);
        begin(RgbPaletteModel(256, ramp));
    }
}

ConvertToPalette::~ConvertToPalette() = default;

void ConvertToPalette::convertRow(const unsigned char* in, unsigned char* out)
{
    static constexpr uint8_t kIndexes[2] = {0, 1};
    if (m_sourceType == DMA::kBitonalModel)
        PixelRows::expandBits(in, width(), kIndexes, out);
    else if (in != out)
        std::memcpy(out, in, size_t(width()));
}

void ConvertToPalette::convertPixel(ImagePixel& pixel)
{
    pixel.type = DMA::kPalette;
}

}  // namespace Pixa
