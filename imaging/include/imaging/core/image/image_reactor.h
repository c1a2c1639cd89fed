#pragma once
// Observers of the stored tiles of an image. Every tile write-back of a tiled image calls
// every reactor registered with it. TileModifiedReactor is the bookkeeping of a context:
// it marks the tiles written since the context last copied them.

#include "imaging/core/export.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Pixa {

class ImageImp;

class TEV_IMAGING_API ImageReactorInterface {
public:
    virtual ~ImageReactorInterface();
    // The stored contents of that tile changed.
    virtual void tileModified(int tileRow, int tileColumn);
};

class TEV_IMAGING_API TileModifiedReactor : public ImageReactorInterface {
public:
    // Registers itself with image for as long as it lives.
    explicit TileModifiedReactor(ImageImp* image);
    ~TileModifiedReactor() override;
    TileModifiedReactor(const TileModifiedReactor&) = delete;
    TileModifiedReactor& operator=(const TileModifiedReactor&) = delete;

    void tileModified(int tileRow, int tileColumn) override;
    bool isTileModified(int tileRow, int tileColumn) const;
    void clearTileModified(int tileRow, int tileColumn);

private:
    int indexOf(int tileRow, int tileColumn) const { return tileRow * m_tilesAcross + tileColumn; }

    ImageImp* m_image;
    // Marked on the writer's thread, read and cleared on the owner's: one byte a tile,
    // each a store of its own.
    std::unique_ptr<std::atomic<uint8_t>[]> m_modifiedMap;
    int32_t m_mapSize = 0;
    int32_t m_tilesAcross = 0;
};

}  // namespace Pixa
