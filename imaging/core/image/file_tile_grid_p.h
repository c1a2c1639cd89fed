#pragma once
// The grid of square tiles that an image over a file is cut into, as the file-backed
// paging systems number it (page = tile row x tiles across + tile column), and which of
// its tiles are in use.

#include "imaging/core/paging/paging_system.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <vector>

namespace Pixa {

struct FileTileGrid {
    int32_t edge = 0;
    int32_t tilesDown = 0;
    int32_t tilesAcross = 0;
    int32_t tileCount = 0;
    int32_t tileRowBytes = 0;
    int32_t tileBytes = 0;

    // False when the code names no tile edge, the image is empty, the pixel type is not
    // a basic one or the grid does not fit the 32-bit counts.
    bool build(int tileSizeCode, const Size& imageSize, DataModelAttributes::PixelType basicType);

    bool contains(PageNumber page) const { return page >= 0 && page < tileCount; }
    bool contains(int tileRow, int tileColumn) const
    {
        return tileRow >= 0 && tileRow < tilesDown && tileColumn >= 0 && tileColumn < tilesAcross;
    }
    PageNumber pageOf(int tileRow, int tileColumn) const { return PageNumber(tilesAcross) * tileRow + tileColumn; }
    int tileRowOf(PageNumber page) const { return int(page / tilesAcross); }
    int tileColumnOf(PageNumber page) const { return int(page % tilesAcross); }
};

// A page table lives while any of its tiles is in use. Pages must lie in the grid.
class TilesInUse {
public:
    void reset(int tileCount) { m_flags.assign(size_t(tileCount), 0); }
    bool contains(PageNumber page) const { return m_flags[size_t(page)] != 0; }
    // True when the tile was not in use before.
    bool begin(PageNumber page)
    {
        uint8_t& flag = m_flags[size_t(page)];
        if (flag)
            return false;
        flag = 1;
        ++m_count;
        return true;
    }
    // True when no tile is in use any more.
    bool end(PageNumber page)
    {
        uint8_t& flag = m_flags[size_t(page)];
        if (flag) {
            flag = 0;
            --m_count;
        }
        return m_count == 0;
    }

private:
    std::vector<uint8_t> m_flags;
    int32_t m_count = 0;
};

}  // namespace Pixa
