#pragma once
// The colour the edits paint what they remove with: white where the image can show it
// without hiding a pixel it shows, and transparent, so that what an edit removes shows
// white with the image drawn opaque and what lies beneath it with the image drawn
// transparent, whatever the image itself hides and whatever order the user's commands
// came in.
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/image_pixel.h"

namespace hostext {

// The colour of a palette's entry for removed pixels: the first colour from white down
// that no opaque entry has, so that no pixel the image shows is taken for a removed one
// where a turn maps colours back to entries, and so that it stays the same once the entry
// holds it. Red in the low byte, alpha 0.
Pixa::RgbColor paletteEditRgb(const Pixa::RgbPaletteModel& palette);

// Whether the image is ready for the edits to paint with the colour: applying it would
// change nothing.
bool editColorApplied(Pixa::Image& image, const Pixa::ImagePixel& colour);

}  // namespace hostext
