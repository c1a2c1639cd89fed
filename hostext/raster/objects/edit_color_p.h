#pragma once
// The colour the edits paint an RGB image with.
#include "imaging/core/image/image.h"
#include "imaging/core/values/image_pixel.h"

namespace hostext {

// The colour, when it is RGB and no pixel shows it; else the first colour from white down
// that no pixel shows (a pixel whose alpha is 0 shows none); the colour as it is when every
// colour shows or the image cannot be read.
Pixa::ImagePixel rgbEditColor(Pixa::Image& image, const Pixa::ImagePixel& colour);

}  // namespace hostext
