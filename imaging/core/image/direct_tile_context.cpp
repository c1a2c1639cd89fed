/*
 * Gives access to single units of a tiled image through a fixed number of tile buffers. getUnit
 * and putUnit look up the buffer with slotFor, which calls load on a miss; once all slots are
 * taken, load writes one back and reuses it. What putUnit changes reaches the image only when its
 * slot is reused, on flush or on destruction. Row calls are handed to walkRow and whole tiles to
 * the held-tile functions, not to the slots.
 */
#include "imaging/core/image/direct_tile_context.h"

#include "imaging/core/image/context_units_p.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {
namespace {

ImageImp* tiledOrRefused(ImageRep* image)
{
    // The cast also yields null for a null image, so both cases end in the same error.
    auto* tiled = dynamic_cast<TiledImage*>(image);
    if (!tiled)
        throwContextError(kImageDeleted);
    return tiled;
}

}  // namespace

DirectTileContextImp::DirectTileContextImp(ImageRep* image, int capacity)
    : ImageContextImp(tiledOrRefused(image)),
      m_capacity(std::max(capacity, 1)),
      m_tileHeight(m_tiledImage->tileHeight()),
      m_tileRowBytes(m_tiledImage->bytesPerTileRow()),
      m_tileBytes(m_tiledImage->bytesPerTile())
{
    int tilesDown = 0;
    const int tiles = m_tiledImage->tileGrid(tilesDown, m_tilesAcross);
    // More slots than tiles would never be used.
    m_capacity = std::min(m_capacity, std::max(tiles, 1));
    // A tile row of 256 bytes holds 2048, 256, 128, 64 or 32 units. The product is formed in 64
    // bits because the bit count may exceed an int.
    for (int unit = 0; unit < 5; ++unit)
        m_unitsPerTileRow[unit] = int32_t(int64_t(m_tileRowBytes) * 8 / kUnitBits[unit]);
    m_rowTileWidth = m_tiledImage->tileWidth();
    m_rowTileBytes = m_tileRowBytes;
    m_rowTileHeight = m_tileHeight;
    // One block holds the tiles of all slots back to back, so rows[0] of a slot is also the start
    // of its whole tile.
    m_memory = std::make_unique<unsigned char[]>(size_t(m_capacity) * size_t(m_tileBytes));
    m_slots.resize(size_t(m_capacity));
    for (int i = 0; i < m_capacity; ++i) {
        unsigned char* tile = m_memory.get() + size_t(i) * size_t(m_tileBytes);
        m_slots[size_t(i)].rows.resize(size_t(m_tileHeight));
        for (int r = 0; r < m_tileHeight; ++r)
            m_slots[size_t(i)].rows[size_t(r)] = tile + size_t(r) * size_t(m_tileRowBytes);
    }
}

DirectTileContextImp::~DirectTileContextImp()
{
    // No exception may leave a destructor, and these are thrown as pointers, so the handler frees
    // them. A caller who needs to learn of a failed write must call flush first.
    try {
        flush();
    } catch (PIXAException* e) {
        delete e;
    }
}

// Both out-of-bounds settings are ignored: getUnit and putUnit check no bounds and need
// coordinates inside the image.
void DirectTileContextImp::setOutOfBoundsThrow(bool) {}

void DirectTileContextImp::setOutOfBoundsPixel(ImagePixel) {}

DirectTileContextImp::TileSlot& DirectTileContextImp::slotFor(int unit, int x, int y)
{
    const int tileRow = y / m_tileHeight;
    const int tileColumn = x / m_unitsPerTileRow[unit];
    // The reference returned stays tied to this tile only until a later miss reuses the slot.
    for (int i = 0; i < m_used; ++i) {
        TileSlot& slot = m_slots[size_t(i)];
        if (slot.tileRow == tileRow && slot.tileColumn == tileColumn)
            return slot;
    }
    return load(tileRow, tileColumn);
}

DirectTileContextImp::TileSlot& DirectTileContextImp::load(int tileRow, int tileColumn)
{
    int index = m_used;
    if (m_used < m_capacity) {
        ++m_used;
    } else {
        // Slots are reused in turn, not by last use: with three slots the victims are 0, 1, 2, 0.
        // If the write-back throws, the slot still holds its tile and its changes.
        index = m_nextVictim;
        m_nextVictim = (m_nextVictim + 1) % m_capacity;
        writeBack(m_slots[size_t(index)]);
    }
    TileSlot& slot = m_slots[size_t(index)];
    // Names no tile until it holds one, whatever fails on the way.
    slot.tileRow = -1;
    // The modified flag is already false at this point, so a slot whose load fails is skipped by
    // later write-backs.
    slot.tileColumn = -1;
    ContextBuffer memory(slot.rows[0], m_tileBytes);
    TileEntry* entry = m_tiledImage->lockTileForRead({tileRow, tileColumn});
    try {
        // A tile without stored pixels is filled by the image's fillClear instead.
        if (!entry->readInto(memory.data()))
            m_tiledImage->fillClear(memory);
    } catch (...) {
        // The read lock has to be given back on the failing path as well as on the normal one.
        m_tiledImage->unlockTileRead(entry);
        throw;
    }
    m_tiledImage->unlockTileRead(entry);
    slot.tileRow = tileRow;
    slot.tileColumn = tileColumn;
    slot.firstRow = tileRow * m_tileHeight;
    slot.firstByte = tileColumn * m_tileRowBytes;
    slot.modified = false;
    return slot;
}

void DirectTileContextImp::writeBack(TileSlot& slot)
{
    if (!slot.modified)
        return;
    m_tiledImage->writeTile({slot.tileRow, slot.tileColumn}, slot.rows[0]);
    // Cleared only after the write has succeeded, so a failed tile stays due for the next attempt.
    slot.modified = false;
}

uint64_t DirectTileContextImp::getUnit(int unit, int x, int y)
{
    const TileSlot& slot = slotFor(unit, x, y);
    // For 8-bit units and 256-byte tile rows, x = 300 lies in tile column 1: byte 300 less
    // firstByte 256 gives offset 44.
    return loadUnit(slot.rows[size_t(y - slot.firstRow)] + unitByte(unit, x) - slot.firstByte, unit, x);
}

void DirectTileContextImp::putUnit(int unit, int x, int y, uint64_t value)
{
    TileSlot& slot = slotFor(unit, x, y);
    storeUnit(slot.rows[size_t(y - slot.firstRow)] + unitByte(unit, x) - slot.firstByte, unit, x, value);
    slot.modified = true;
}

void DirectTileContextImp::flush()
{
    for (int i = 0; i < m_used; ++i)
        writeBack(m_slots[size_t(i)]);
    // Forgetting the slots makes the next access load its tile afresh from the image. If a write
    // throws above, the slots stay in use, and another flush skips those already written.
    m_used = 0;
    m_nextVictim = 0;
}

void DirectTileContextImp::getRow(int y, int x, int count, void* buffer)
{
    walkRow(RowOperation::get, y, x, count, buffer, ImagePixel());
}

void DirectTileContextImp::putRow(int y, int x, int count, const void* buffer)
{
    walkRow(RowOperation::put, y, x, count, const_cast<void*>(buffer), ImagePixel());
}

void DirectTileContextImp::setRow(int y, int x, int count, ImagePixel value)
{
    walkRow(RowOperation::set, y, x, count, nullptr, value);
}

bool DirectTileContextImp::rowTile(int tileRow, int tileColumn, void*& data, RowOperation)
{
    // The tile is fetched the same way whatever the operation, even for a row that will be
    // overwritten.
    return getTile(tileRow, tileColumn, data);
}

bool DirectTileContextImp::getTile(int tileRow, int tileColumn, void*& data)
{
    holdTile(tileRow, tileColumn, data, nullptr);
    return true;
}

void DirectTileContextImp::releaseTile()
{
    releaseHeldTile();
}

bool DirectTileContextImp::putTile()
{
    putHeldTile();
    return true;
}

bool DirectTileContextImp::tileHasData(int tileRow, int tileColumn)
{
    return storedTileHasData(tileRow, tileColumn);
}

}  // namespace Pixa
