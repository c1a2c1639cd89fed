#pragma once
// Plain sampling of a frame that scales or flips the image but does not turn it: each
// output column takes one source column and each output row one source row, so the
// output is gathered tile by tile, each source tile read once, instead of pixel by pixel.

#include "imaging/core/values/geometry.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

namespace Pixa {

class Image;
class RowProviderInterface;

// A double truncated toward zero into the int range.
int truncatedInt(double v);

// Null when the frame turns or shears the image (back maps output pixels to source
// pixels), when its pixels are narrower than a byte, or when the rows would take more
// than 64 MB or cannot be allocated: the caller then paints pixel by pixel. Otherwise the output rows, in
// the image's model, holding for each output pixel the source pixel nearest the point
// back maps it to, and clear where that point falls outside the image. Library
// exceptions of reading the image pass through.
RowProviderInterface* sampleAxisAligned(Image& image, const Size& outputSize, const Matrix2d& back,
                                        const ImagePixel& clear);

}  // namespace Pixa
