#include "imaging/core/models/conversion_tables_p.h"

#include "imaging/core/models/pixel_rows_p.h"

#include <algorithm>

namespace Pixa::ConversionTables {

void bitonalColors(const RgbGrayModel& bitonal, RgbColor (&colors)[2])
{
    colors[0] = RgbColor(255, 255, 255, bitonal.alpha(0));
    colors[1] = RgbColor(0, 0, 0, bitonal.alpha(1));
}

void grayColors(const RgbGrayModel& gray, RgbColor (&colors)[256])
{
    for (int g = 0; g < 256; ++g)
        colors[g] = RgbColor(uint8_t(g), uint8_t(g), uint8_t(g), gray.alpha(uint8_t(g)));
}

int paletteColors(const RgbPaletteModel& palette, RgbColor (&colors)[256], uint8_t (&grays)[256])
{
    const int count = std::clamp(palette.numEntries(), 0, 256);
    palette.getEntries(0, count, colors);
    for (int i = 0; i < count; ++i)
        grays[i] = PixelRows::grayOf(colors[i]);
    return count;
}

RgbModel rgbModelFor(const RgbColor* colors, int count)
{
    const bool translucent = std::any_of(colors, colors + count, [](RgbColor c) { return c.alpha < 255; });
    return RgbModel(translucent ? 32 : 24);
}

RgbGrayModel grayModelFor(const RgbColor* colors, const uint8_t* grays, int count)
{
    RgbGrayModel gray;
    for (int i = 0; i < count; ++i)
        gray.setAlpha(grays[i], colors[i].alpha);
    return gray;
}

RgbGrayModel grayModelForBitonal(const RgbGrayModel& bitonal)
{
    RgbGrayModel gray;
    gray.setAlpha(255, bitonal.alpha(0));
    gray.setAlpha(0, bitonal.alpha(1));
    return gray;
}

BitonalModel bitonalModelForGray(const RgbGrayModel& gray)
{
    BitonalModel bitonal;
    bitonal.setAlpha(0, gray.alpha(255));
    bitonal.setAlpha(1, gray.alpha(0));
    return bitonal;
}

}  // namespace Pixa::ConversionTables
