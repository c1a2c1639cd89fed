#pragma once
// What the shears and rotations share inside the transform folder.

#include "imaging/core/pipeline/row_provider.h"

namespace Pixa {

// Whether a shear by s that moves count lines of length pixels (of pixelBytes bytes)
// gives rows whose bytes fit an int: false for a factor that is not finite.
bool shearFits(int length, int count, double s, int pixelBytes);

// An input of a generic model that is also a colour model, brought to the first of the
// bitonal, gray, 256-entry palette and RGB models it converts to; other inputs as they
// are. The result owns the input.
RowProviderInterface* toStandardColorModel(RowProviderInterface* input);

// Whether the builders make a shear for rows of the model.
bool isShearable(const DataModel& model, bool alpha);

class ImageImp;
class ImagePixel;
// The tiled vertical shear within image, whose height is the input's plus the growth:
// the input is pasted at the bottom and its columns sheared by s. Takes input over.
void shearImageColumns(ImageImp& image, RowProviderInterface* input, const double& s, ImagePixel fill,
                       bool alpha);

}  // namespace Pixa
