#pragma once
// A context for code that touches the pixels of a tiled image in a tight loop and has
// made sure itself that every coordinate lies inside the image: it checks nothing. It
// keeps a fixed number of whole tiles in one block of memory, addresses them through
// tables of row pointers, and writes a changed tile back when it drops it, on flush and
// when it ends; until then other contexts see the old tile. Built directly by its user
// (the nearest-neighbour rotation), never listed with the image.

#include "imaging/core/image/image_context.h"
#include "imaging/core/image/static_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class ImageRep;

class TEV_IMAGING_API DirectTileContextImp final : public ImageContextImp {
public:
    // A view of a slot of the context's memory, through which the image fills it.
    class ContextBuffer final : public StaticBuffer {
    public:
        using StaticBuffer::StaticBuffer;
    };

    // Room for capacity tiles (at least one); image must be a tiled image, else
    // ImageContextException code 3.
    DirectTileContextImp(ImageRep* image, int capacity);
    // Writes back every changed tile. A tile from getTile must be given back first.
    ~DirectTileContextImp() override;

    // Accepted and ignored: nothing is ever out of bounds here.
    void setOutOfBoundsThrow(bool throwOnOutOfBounds) override;
    void setOutOfBoundsPixel(ImagePixel pixel) override;
    // Writes back the changed tiles and forgets every slot.
    void flush() override;
    void getRow(int y, int x, int count, void* buffer) override;
    void putRow(int y, int x, int count, const void* buffer) override;
    void setRow(int y, int x, int count, ImagePixel value) override;
    // A never-written tile comes out as the image's clear colour.
    bool getTile(int tileRow, int tileColumn, void*& data) override;
    void releaseTile() override;
    bool putTile() override;
    bool tileHasData(int tileRow, int tileColumn) override;

private:
    struct TileSlot {
        int32_t tileRow = -1;
        int32_t tileColumn = -1;
        int32_t firstRow = 0;
        int32_t firstByte = 0;  // of the tile along a row of the image
        std::vector<unsigned char*> rows;
        bool modified = false;
    };

    bool rowTile(int tileRow, int tileColumn, void*& data, RowOperation operation) override;
    // The slot of the tile holding unit x (of width index unit) of row y, loaded if need be.
    TileSlot& slotFor(int unit, int x, int y);
    TileSlot& load(int tileRow, int tileColumn);
    void writeBack(TileSlot& slot);
    uint64_t getUnit(int unit, int x, int y) override;
    void putUnit(int unit, int x, int y, uint64_t value) override;

    int32_t m_nextVictim = 0;
    int32_t m_capacity;
    int32_t m_used = 0;
    int32_t m_unitsPerTileRow[5];
    int32_t m_tilesAcross = 0;
    int32_t m_tileHeight;
    int32_t m_tileRowBytes;
    int32_t m_tileBytes;
    std::vector<TileSlot> m_slots;
    std::unique_ptr<unsigned char[]> m_memory;
};

}  // namespace Pixa
