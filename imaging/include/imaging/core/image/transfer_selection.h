#pragma once
// Which row composer serves a read of an image region in one of the eight read
// orientations (4 unchanged, rows top down; 5 rows mirrored; 6, 7 rows bottom up; 0 to 3
// columns, left to right for 0 and 2, right to left for 1 and 3, 2 and 3 bottom up).
// The caller has checked the region and owns the provider. The matching choice of tile
// decomposer for a paste, pasteDecomposer, lies with the decomposers, which are internal.

#include "imaging/core/export.h"
#include "imaging/core/values/region.h"

namespace Pixa {

class ImageImp;
class RowProviderInterface;

// A tiled image's composer, null for an orientation outside 0..7; a static image's
// composer, which is not valid for such an orientation.
TEV_IMAGING_API RowProviderInterface* readComposer(ImageImp* image, const Size& size, const Offset& offset,
                                                   int orientation);

}  // namespace Pixa
