#include "imaging/core/image/transfer_selection.h"

#include "imaging/core/image/static_image.h"
#include "imaging/core/image/static_image_row_composer.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/image/tiled_image_decomposers_p.h"
#include "imaging/core/image/tiled_row_composers_p.h"
#include "imaging/core/kernels/pixel_kernels.h"

namespace Pixa {

RowProviderInterface* readComposer(ImageImp* image, const Size& size, const Offset& offset, int orientation)
{
    auto* tiled = dynamic_cast<TiledImage*>(image);
    if (!tiled) {
        auto* pixels = dynamic_cast<StaticImage*>(image);
        return pixels ? new StaticImageRowComposer(pixels, size, offset, orientation) : nullptr;
    }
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

std::unique_ptr<TiledImageDecomposer> pasteDecomposer(ImageImp* image, RowProviderInterface* source,
                                                      const Offset& offset, int orientation, bool transparent,
                                                      ImagePixel key)
{
    auto* tiled = dynamic_cast<TiledImage*>(image);
    if (!tiled)
        return nullptr;
    using LeftRight = TiledImageLeftRightColumnDecomposer;
    using RightLeft = TiledImageRightLeftColumnDecomposer;
    using TopDown = TiledImageTopDownRowDecomposer;
    using BottomUp = TiledImageBottomUpRowDecomposer;
    switch (orientation) {
    case 0: return std::make_unique<LeftRight>(tiled, source, offset, kColumnOrder, transparent, key);
    case 1: return std::make_unique<RightLeft>(tiled, source, offset, kColumnOrder, transparent, key);
    case 2: return std::make_unique<LeftRight>(tiled, source, offset, kMirroredColumnOrder, transparent, key);
    case 3: return std::make_unique<RightLeft>(tiled, source, offset, kMirroredColumnOrder, transparent, key);
    case 4: return std::make_unique<TopDown>(tiled, source, offset, kRowOrder, transparent, key);
    case 5: return std::make_unique<TopDown>(tiled, source, offset, kMirroredRowOrder, transparent, key);
    case 6: return std::make_unique<BottomUp>(tiled, source, offset, kRowOrder, transparent, key);
    case 7: return std::make_unique<BottomUp>(tiled, source, offset, kMirroredRowOrder, transparent, key);
    default: return nullptr;
    }
}

}  // namespace Pixa
