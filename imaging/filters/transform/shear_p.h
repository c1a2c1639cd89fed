#pragma once
// What the shears and rotations share inside the transform folder.

#include "imaging/core/pipeline/row_provider.h"

#include <cstddef>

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
// Whether the builders shear rows of the model as gray levels (bits among them), and so
// take the fill as a level.
bool shearsAsGray(const DataModel& model, bool alpha);

// A block of bytes for a vertical shear's window, whose rows a steep shear makes hundreds
// of megabytes: mapped whole, in large pages where they fit, and made present at once, so
// that it is neither cleared nor faulted in a page at a time and a row's pixel costs no
// translation miss. mapped receives the bytes mapped, for platform::releaseAddressSpace.
// Throws std::bad_alloc.
unsigned char* mapWindowBlock(size_t bytes, size_t& mapped);

class ImageImp;
class ImagePixel;
// The tiled vertical shear within image, whose height is the input's plus the growth:
// the input is pasted at the bottom and its columns sheared by s. Takes input over.
void shearImageColumns(ImageImp& image, RowProviderInterface* input, const double& s, ImagePixel fill,
                       bool alpha);

}  // namespace Pixa
