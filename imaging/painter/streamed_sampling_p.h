#pragma once
// Plain sampling of an image that still reads its pixels from a file stored in strips:
// the rows the frame reaches are decoded once, top to bottom, and each output pixel takes
// its source pixel as its row goes by. Reading such a file tile by tile would decode a
// strip again from its top for every tile below its first.

#include "imaging/core/values/geometry.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

namespace Pixa {

class Image;
class RowProviderInterface;

// Null unless the image reads its rows from its file in order (it keeps reading the file,
// nothing was written into it, and the file's tiles are not read one by one): the caller
// then samples the image's tiles. Otherwise the output rows, in the image's model, each
// pixel the source pixel nearest the point back maps it to (the pixel under
// truncatedInt(x + 0.5), truncatedInt(y + 0.5)), and clear where that point falls
// outside the image; for any affine back, turned or not. Outputs larger than a band of
// 64 MB are made band by band, one pass over the file each. Library exceptions of
// reading the file pass through, from here or from the rows.
RowProviderInterface* sampleFileRows(Image& image, const Size& outputSize, const Matrix2d& back,
                                     const ImagePixel& clear);

}  // namespace Pixa
