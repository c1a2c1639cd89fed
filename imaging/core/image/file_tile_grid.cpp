/*
 * Works out how an image divides into tiles and fills the grid's counts and byte sizes. All sizes
 * are computed in 64 bits and checked before the first field is set, so a refused build leaves the
 * grid as it was.
 */
#include "imaging/core/image/file_tile_grid_p.h"

#include <limits>

namespace Pixa {

bool FileTileGrid::build(int tileSizeCode, const Size& imageSize, DataModelAttributes::PixelType basicType)
{
    if (tileSizeCode < DataModelAttributes::kTile64 || tileSizeCode > DataModelAttributes::kTile1024)
        return false;
    if (imageSize.width < 1 || imageSize.height < 1)
        return false;
    int width = 0;
    int height = 0;
    DataModelAttributes::tileSize(DataModelAttributes::TileSize(tileSizeCode), width, height);
    // Rounds up so that a partly filled last tile counts: 1000 pixels in 256-pixel tiles give
    // (1000 + 255) / 256 = 4.
    const int64_t across = (int64_t(imageSize.width) + width - 1) / width;
    const int64_t down = (int64_t(imageSize.height) + height - 1) / height;
    const int64_t rowBytes = DataModelAttributes::bytesPerRow(width, basicType);
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    if (rowBytes <= 0 || across * down > kMost || rowBytes * height > kMost)
        return false;
    edge = width;
    tilesAcross = int32_t(across);
    tilesDown = int32_t(down);
    tileCount = int32_t(across * down);
    tileRowBytes = int32_t(rowBytes);
    tileBytes = int32_t(rowBytes * height);
    return true;
}

}  // namespace Pixa
