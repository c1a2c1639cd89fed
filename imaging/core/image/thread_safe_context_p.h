#pragma once
// The context images hand out: checked access to a region, with private copies of the
// tiles it touches. A read-only context keeps copies of up to its threading hint of tiles
// (first in, first out), each taken under the tile's read lock and used without a lock
// afterwards; a reactor on the image marks the tiles other writers store, and a marked
// copy is taken again at its next use. A writable context holds the write lock of its
// one cached tile until it moves to another tile, flushes or ends, and then writes the
// tile back if it changed. Over a static image the "tile" is the caller's memory itself.

#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image_reactor.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class DataBuffer;
class StaticImage;

// One cached copy of one tile, linked into the list of its tile row.
struct CachedTile {
    CachedTile* next = nullptr;
    CachedTile* previous = nullptr;
    // The rows the copy covers, and its first 32-bit word along a row of the image.
    int32_t minY = 0;
    int32_t minWord = 0;
    int32_t bytesPerRow = 0;
    unsigned char* data = nullptr;
    bool dirty = false;
    bool writeLocked = false;
    TiledImage* image = nullptr;  // null for a static image's memory
    int32_t tileRow = 0;
    int32_t tileColumn = 0;
    int32_t slot = 0;
    TileEntry* entry = nullptr;  // write-locked
    std::unique_ptr<DataBuffer> buffer;
};

class TileCache {
public:
    // Copies of a tiled image's tiles: one write-locked slot in write mode, else a ring
    // of capacity read-only ones.
    TileCache(TiledImage* image, bool writeMode, int capacity);
    // One permanent record over a static image's memory.
    explicit TileCache(StaticImage* image);
    // Ends every record, writing back changed write-locked tiles; failures then go
    // unreported.
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // The record of the tile that holds 32-bit word `word` of row y, loaded if need be.
    CachedTile& find(int y, int64_t word);
    // Ends every record of a tiled image's cache.
    void flush();

private:
    std::unique_ptr<CachedTile> load(int tileRow, int tileColumn);
    // Writes the record back when it holds a write lock and changed, then lets go of it.
    static void end(CachedTile& record);
    void link(CachedTile* record);
    void unlink(CachedTile* record);

    std::vector<CachedTile*> m_rowLists;  // most recently used first
    int32_t m_tilesDown = 1;
    int32_t m_tilesAcross = 1;
    int32_t m_tileWords = 0;
    int32_t m_tileHeight = 0;
    bool m_writeMode = true;
    int32_t m_capacity = 1;
    int32_t m_insertIndex = 0;  // the next slot filled
    std::vector<std::unique_ptr<CachedTile>> m_slots;
    TiledImage* m_image = nullptr;
    std::unique_ptr<TileModifiedReactor> m_modifiedMap;
};

class ThreadSafeContextImp final : public ImageContextImp {
public:
    // The region must lie inside the image (the image checks). Mode 1 writes; a static
    // image is always writable. A threading hint below 1 counts as 1.
    ThreadSafeContextImp(ImageImp* image, const Size& size, const Offset& origin, AccessMode mode,
                         ThreadingHint hint);
    // Writes back what it holds and leaves the image's context list.
    ~ThreadSafeContextImp() override;

    void setOutOfBoundsThrow(bool throwOnOutOfBounds) override;
    void setOutOfBoundsPixel(ImagePixel pixel) override;
    void flush() override;
    void getRow(int y, int x, int count, void* buffer) override;
    void putRow(int y, int x, int count, const void* buffer) override;
    void setRow(int y, int x, int count, ImagePixel value) override;
    // A never-written tile comes out as the out-of-bounds pixel.
    bool getTile(int tileRow, int tileColumn, void*& data) override;
    void releaseTile() override;
    bool putTile() override;
    bool tileHasData(int tileRow, int tileColumn) override;

private:
    bool rowTile(int tileRow, int tileColumn, void*& data, RowOperation operation) override;
    // Unit widths 1, 8, 16, 32 and 64 bits as indexes 0..4.
    uint64_t getUnit(int unit, int x, int y) override;
    void putUnit(int unit, int x, int y, uint64_t value) override;
    void checkRow(int y, int x, int count) const;
    void checkWritable() const;
    void checkTileKey(int tileRow, int tileColumn) const;

    BoundingBox m_region;
    BoundingBox m_unitBoxes[5];
    std::unique_ptr<TileCache> m_cache;
    bool m_writable;
    bool m_isStatic;
    unsigned char* m_staticBuffer = nullptr;
    ImagePixel m_outOfBoundsValue;
    bool m_returnOutOfBoundsValue = false;
};

}  // namespace Pixa
