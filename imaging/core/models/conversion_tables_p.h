#pragma once
// The colour tables and output models that several conversion filters derive alike
// from their input's model.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <cstdint>

namespace Pixa::ConversionTables {

// White (paper) with the alpha of bitonal level 0, black (ink) with that of level 1.
void bitonalColors(const RgbGrayModel& bitonal, RgbColor (&colors)[2]);
// (g, g, g, alpha of level g) for every level g.
void grayColors(const RgbGrayModel& gray, RgbColor (&colors)[256]);
// The entries in use and the gray of each; returns their count.
int paletteColors(const RgbPaletteModel& palette, RgbColor (&colors)[256], uint8_t (&grays)[256]);

// 32 used bits when any of the colours is translucent, else 24.
RgbModel rgbModelFor(const RgbColor* colors, int count);
// Opaque levels, except that the level each colour turns into takes its alpha (later
// colours win).
RgbGrayModel grayModelFor(const RgbColor* colors, const uint8_t* grays, int count);
// White and black carry the alphas of the bitonal levels 0 and 1.
RgbGrayModel grayModelForBitonal(const RgbGrayModel& bitonal);
// Bitonal levels 0 and 1 carry the alphas of gray levels 255 and 0.
BitonalModel bitonalModelForGray(const RgbGrayModel& gray);

}  // namespace Pixa::ConversionTables
