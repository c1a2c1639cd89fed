/*
 * Remembers which tiles of an image were modified, with one atomic flag per tile. The reactor adds
 * itself to the image when built and removes itself when destroyed.
 */
#include "imaging/core/image/image_reactor.h"

#include "imaging/core/image/image_rep.h"

namespace Pixa {

ImageReactorInterface::~ImageReactorInterface() = default;

void ImageReactorInterface::tileModified(int, int) {}

TileModifiedReactor::TileModifiedReactor(ImageImp* image) : m_image(image)
{
    int tilesDown = 0;
    m_mapSize = image->tileGrid(tilesDown, m_tilesAcross);
    // The array is value-initialised, so the flags start at 0. It must exist before addReactor
    // makes notifications possible.
    m_modifiedMap = std::make_unique<std::atomic<uint8_t>[]>(size_t(m_mapSize));
    image->addReactor(this);
}

TileModifiedReactor::~TileModifiedReactor()
{
    m_image->removeReactor(this);
}

void TileModifiedReactor::tileModified(int tileRow, int tileColumn)
{
    // Pairs with the acquire load in isTileModified.
    m_modifiedMap[indexOf(tileRow, tileColumn)].store(1, std::memory_order_release);
}

bool TileModifiedReactor::isTileModified(int tileRow, int tileColumn) const
{
    return m_modifiedMap[indexOf(tileRow, tileColumn)].load(std::memory_order_acquire) != 0;
}

void TileModifiedReactor::clearTileModified(int tileRow, int tileColumn)
{
    m_modifiedMap[indexOf(tileRow, tileColumn)].store(0, std::memory_order_release);
}

}  // namespace Pixa
