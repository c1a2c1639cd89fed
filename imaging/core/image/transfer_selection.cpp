#include "imaging/core/image/transfer_selection.h"

#include "imaging/core/image/tiled_image.h"
#include "imaging/core/image/tiled_row_composers_p.h"
#include "imaging/core/kernels/pixel_kernels.h"

namespace Pixa {

RowProviderInterface* readComposer(ImageImp* image, const Size& size, const Offset& offset, int orientation)
{
    // Static images serve their reads with a composer of their own, over their buffer.
    auto* tiled = dynamic_cast<TiledImage*>(image);
    if (!tiled)
        return nullptr;
    switch (orientation) {
    case 0: return new TiledRowComposerLeftRight(tiled, size, offset, kColumnOrder);
    case 1: return new TiledRowComposerRightLeft(tiled, size, offset, kColumnOrder);
    case 2: return new TiledRowComposerLeftRight(tiled, size, offset, kMirroredColumnOrder);
    case 3: return new TiledRowComposerRightLeft(tiled, size, offset, kMirroredColumnOrder);
    case 4: return new TiledRowComposerTopDown(tiled, size, offset, kRowOrder);
    case 5: return new TiledRowComposerTopDown(tiled, size, offset, kMirroredRowOrder);
    case 6: return new TiledRowComposerBottomUp(tiled, size, offset, kRowOrder);
    case 7: return new TiledRowComposerBottomUp(tiled, size, offset, kMirroredRowOrder);
    default: return nullptr;
    }
}

}  // namespace Pixa
