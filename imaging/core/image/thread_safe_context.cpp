/*
 * Gives access to an image's pixels in units of five widths, by rows and by whole tiles. Unit
 * calls check a box kept for each width, let TileCache find the tile and compute the address
 * within it. A reading cache keeps several private copies and loads one again when its tile was
 * modified; a writing cache keeps a single tile under its write lock and stores the changes when
 * that tile is given up. Row and tile calls on a tiled image go past the cache, so a writer
 * flushes it first. A static image uses the same unit path, with one lasting record that points
 * straight at its pixels.
 */
#include "imaging/core/image/thread_safe_context_p.h"

#include "imaging/core/image/context_units_p.h"
#include "imaging/core/image/static_image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace Pixa {
namespace {

// Both limits belong to the box. The coordinates are 64 bits wide so that callers can pass the end
// of a row, x + count - 1, without overflow.
bool inside(const BoundingBox& box, int64_t x, int64_t y)
{
    return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
}

int32_t clampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The region in units of each width: a unit narrower than the pixel counts as many per
// pixel; a wider one covers several pixels, the first from the unit holding origin.x.
void unitBoxes(const BoundingBox& region, int pixelBits, BoundingBox (&boxes)[5])
{
    const Size size = region.size();
    for (int unit = 0; unit < 5; ++unit) {
        const int bits = kUnitBits[unit];
        int64_t start;
        int64_t width;
        // For a pixel of 32 bits, a unit of 8 bits counts four to the pixel: minX 10 and width 5
        // give units 40 to 59.
        if (bits <= pixelBits) {
            start = int64_t(region.minX) * (pixelBits / bits);
            width = int64_t(size.width) * (pixelBits / bits);
        } else {
            // For a pixel of 8 bits and a unit of 32, the ratio is 4: minX 5 and width 6 give
            // start 1 and width 2, so units 1 and 2. The shift rounds down and equals a division
            // only while the ratio is a power of two.
            const int ratio = bits / pixelBits;
            start = int64_t(region.minX) >> std::countr_zero(unsigned(ratio));
            width = (int64_t(size.width) + ratio - 1) / ratio;
        }
        boxes[unit] = BoundingBox(clampToInt32(start), region.minY, clampToInt32(start + width - 1), region.maxY);
    }
}

uint64_t lowBits(uint64_t value, int unit)
{
    // The widest unit is returned whole, because shifting a 64-bit 1 by 64 places is undefined.
    return unit == 4 ? value : value & ((uint64_t(1) << kUnitBits[unit]) - 1);
}

// Drops a library exception that a destructor cannot pass on. Memory that runs out while
// another failure unwinds the stack (a context given up because its reads found none) is
// that failure's to report; outside one, a tile's pixels that cannot be written back must
// not be lost unseen, so it still ends the program.
template <class F>
void unreported(F&& f)
{
    // Read before f runs, so that it tells a failure already under way from one that f itself
    // raises.
    const bool unwinding = std::uncaught_exceptions() > 0;
    try {
        f();
    } catch (PIXAException* e) {
        // Library exceptions are thrown as pointers, so whoever catches one and does not pass it
        // on has to delete it.
        delete e;
    } catch (const std::bad_alloc&) {
        if (!unwinding)
            throw;
    }
}

}  // namespace

// ---- TileCache ---------------------------------------------------------------------------

TileCache::TileCache(TiledImage* image, bool writeMode, int capacity)
    : m_writeMode(writeMode), m_image(image)
{
    const int tiles = image->tileGrid(m_tilesDown, m_tilesAcross);
    // Columns are found by 32-bit words, whatever the unit's width: a tile row of 256 bytes has 64
    // words, so word 130 lies in tile column 2.
    m_tileWords = image->bytesPerTileRow() / 4;
    m_tileHeight = image->tileHeight();
    // More slots than tiles would never be used.
    m_capacity = writeMode ? 1 : std::clamp(capacity, 1, std::max(tiles, 1));
    m_slots.resize(size_t(m_capacity));
    m_rowLists.assign(size_t(m_tilesDown), nullptr);
    m_modifiedMap = std::make_unique<TileModifiedReactor>(image);
}

// The record takes its height and row length from the image and its data is the image's own
// memory, so a store through it is in the image at once. No image is set in the record, which end
// takes as nothing to unlock or write back.
TileCache::TileCache(StaticImage* image)
{
    m_tileWords = image->rowBytes() / 4;
    m_tileHeight = image->size().height;
    auto record = std::make_unique<CachedTile>();
    record->bytesPerRow = image->rowBytes();
    record->data = image->pixels();
    record->writeLocked = true;
    m_rowLists.assign(1, nullptr);
    link(record.get());
    m_slots.push_back(std::move(record));
}

TileCache::~TileCache()
{
    // Every record is ended under its own guard, so a library exception from one tile does not
    // keep the others from being stored and unlocked.
    for (const std::unique_ptr<CachedTile>& record : m_slots)
        if (record)
            unreported([&] { end(*record); });
}

// m_slots owns the records; the lists, one for each tile row, only point at them, with the record
// used last in front. The reference returned holds until the next find or flush, either of which
// may destroy the record. y and word must lie inside the image, as they index the lists without a
// check.
CachedTile& TileCache::find(int y, int64_t word)
{
    const int tileRow = y / m_tileHeight;
    const int tileColumn = int(word / m_tileWords);
    CachedTile* record = m_rowLists[size_t(tileRow)];
    while (record && record->tileColumn != tileColumn)
        record = record->next;
    if (record && !m_writeMode && m_modifiedMap->isTileModified(tileRow, tileColumn)) {
        // Another writer stored the tile since it was copied: copy it again, in its slot.
        const int slot = record->slot;
        unlink(record);
        m_slots[size_t(slot)] = load(tileRow, tileColumn);
        record = m_slots[size_t(slot)].get();
        record->slot = slot;
        link(record);
        return *record;
    }
    if (record) {
        // Moves the record to the front, so that repeated access to the same tile ends the search
        // at the first step.
        unlink(record);
        link(record);
        return *record;
    }
    std::unique_ptr<CachedTile>& slot = m_slots[size_t(m_insertIndex)];
    if (slot) {
        // Write mode reuses its one slot; a full ring drops the copy loaded first (the
        // one in the slot taken next), however recently it was used.
        unlink(slot.get());
        // The slot is emptied before end runs: if storing the tile throws, no half-ended record
        // stays behind in the cache. Ending it before load also means that a writer gives up one
        // tile's write lock before it waits for the next.
        const std::unique_ptr<CachedTile> ended = std::move(slot);
        end(*ended);
    }
    slot = load(tileRow, tileColumn);
    slot->slot = m_insertIndex;
    link(slot.get());
    CachedTile& loaded = *slot;
    // Only a load moves the index on: with a capacity of 3 the slots are filled in the order 0, 1,
    // 2, 0. In write mode it stays 0.
    m_insertIndex = (m_insertIndex + 1) % m_capacity;
    return loaded;
}

// Both modes copy the tile into a buffer of the record's own. A reader drops its lock once the
// copy is made; a writer keeps the lock until end, so no other writer can store the tile between
// this copy and the write back.
std::unique_ptr<CachedTile> TileCache::load(int tileRow, int tileColumn)
{
    auto record = std::make_unique<CachedTile>();
    record->tileRow = tileRow;
    record->tileColumn = tileColumn;
    record->minY = tileRow * m_tileHeight;
    record->minWord = tileColumn * m_tileWords;
    record->bytesPerRow = m_tileWords * 4;
    record->image = m_image;
    record->buffer = std::make_unique<DataBuffer>(m_image->bytesPerTile());
    record->data = record->buffer->data();
    // Cleared before the copy: a store that the copy misses marks the tile again.
    m_modifiedMap->clearTileModified(tileRow, tileColumn);
    const TileKey key{tileRow, tileColumn};
    TileEntry* entry = m_writeMode ? m_image->lockTileForWrite(key) : m_image->lockTileForRead(key);
    try {
        // A false answer means there were no pixels to copy, so the buffer is filled with the
        // clear colour instead.
        if (!entry->readInto(record->data))
            m_image->fillClear(*record->buffer);
    } catch (...) {
        // The record does not know the entry yet, so the lock has to be let go here; end would not
        // do it.
        m_writeMode ? m_image->unlockTileWrite(entry) : m_image->unlockTileRead(entry);
        throw;
    }
    if (m_writeMode) {
        record->entry = entry;
        record->writeLocked = true;
    } else {
        m_image->unlockTileRead(entry);
    }
    return record;
}

void TileCache::end(CachedTile& record)
{
    if (!record.writeLocked || !record.image)
        return;
    // Cleared first, so that ending the same record twice neither unlocks nor stores again.
    record.writeLocked = false;
    // Unlocks on every way out, also when writeLockedTile throws, and only after the store, which
    // needs the lock.
    struct Unlock {
        CachedTile& record;
        ~Unlock() { record.image->unlockTileWrite(record.entry); }
    } unlock{record};
    if (record.dirty) {
        record.dirty = false;
        record.image->writeLockedTile(record.entry, record.data);
    }
}

// Stores and drops every record, copies for reading included, so the next find loads afresh.
// References that find returned earlier are invalid afterwards.
void TileCache::flush()
{
    if (!m_image)
        return;
    for (std::unique_ptr<CachedTile>& slot : m_slots) {
        if (!slot)
            continue;
        unlink(slot.get());
        const std::unique_ptr<CachedTile> record = std::move(slot);
        end(*record);
    }
    m_insertIndex = 0;
}

void TileCache::link(CachedTile* record)
{
    CachedTile*& head = m_rowLists[size_t(record->tileRow)];
    record->previous = nullptr;
    record->next = head;
    if (head)
        head->previous = record;
    head = record;
}

// The record must be in its list: one without a predecessor is taken for the head, so unlinking a
// loose record would replace the head by null and lose the row's other records.
void TileCache::unlink(CachedTile* record)
{
    if (record->previous)
        record->previous->next = record->next;
    else
        m_rowLists[size_t(record->tileRow)] = record->next;
    if (record->next)
        record->next->previous = record->previous;
    record->next = nullptr;
    record->previous = nullptr;
}

// ---- ThreadSafeContextImp ----------------------------------------------------------------

ThreadSafeContextImp::ThreadSafeContextImp(ImageImp* image, const Size& size, const Offset& origin,
                                           AccessMode mode, ThreadingHint hint)
    : ImageContextImp(image),
      m_region(origin.x, origin.y, clampToInt32(int64_t(origin.x) + size.width - 1),
               clampToInt32(int64_t(origin.y) + size.height - 1)),
      m_isStatic(image->isStatic()),
      m_outOfBoundsValue(DataModelAttributes::kOneBit, 0)
{
    const DataModelAttributes::PixelType basic = image->dataModel()->basicPixelType();
    unitBoxes(m_region, DataModelAttributes::bitsPerPixel(basic), m_unitBoxes);
    if (m_isStatic) {
        auto* pixels = static_cast<StaticImage*>(image);
        // A static image can be written whatever mode was asked for.
        m_writable = true;
        m_staticBuffer = pixels->pixels();
        // The width in pixels of a whole stored row, padding included: 50 bytes at one bit give
        // 400. The product is taken in 64 bits, as bytes times 8 can overflow an int.
        m_rowTileWidth = int32_t(int64_t(pixels->rowBytes()) * 8 / DataModelAttributes::bitsPerPixel(basic));
        m_rowTileBytes = pixels->rowBytes();
        m_rowTileHeight = pixels->size().height;
        m_cache = std::make_unique<TileCache>(pixels);
        return;
    }
    m_writable = mode == kReadWriteAccess;
    m_rowTileWidth = m_tiledImage->tileWidth();
    m_rowTileBytes = m_tiledImage->bytesPerTileRow();
    m_rowTileHeight = m_tiledImage->tileHeight();
    m_cache = std::make_unique<TileCache>(m_tiledImage, m_writable, hint);
}

ThreadSafeContextImp::~ThreadSafeContextImp()
{
    releaseHeldTile();
    unreported([&] { m_image->unregisterContext(m_registration); });
    // Destroying the cache stores the tile that a writer still holds, so changes made with putUnit
    // reach the image here at the latest.
    m_cache.reset();
}

void ThreadSafeContextImp::setOutOfBoundsThrow(bool throwOnOutOfBounds)
{
    m_returnOutOfBoundsValue = !throwOnOutOfBounds;
    // The value goes back to zero on every call, so setOutOfBoundsPixel has to come after this one
    // to have an effect.
    m_outOfBoundsValue.setToZero();
}

void ThreadSafeContextImp::setOutOfBoundsPixel(ImagePixel pixel)
{
    m_outOfBoundsValue = pixel;
}

uint64_t ThreadSafeContextImp::getUnit(int unit, int x, int y)
{
    if (!inside(m_unitBoxes[unit], x, y)) {
        if (m_returnOutOfBoundsValue)
            return lowBits(m_outOfBoundsValue.value, unit);
        throwContextError(kOutOfBounds);
    }
    const CachedTile& tile = m_cache->find(y, unitWord(unit, x));
    const unsigned char* row = tile.data + size_t(y - tile.minY) * size_t(tile.bytesPerRow);
    // unitByte counts from the start of the image row, the tile's data from its own first word: in
    // a tile with minWord 128, byte 520 of the image row is byte 8 of the tile's row.
    return loadUnit(row + unitByte(unit, x) - int64_t(tile.minWord) * 4, unit, x);
}

void ThreadSafeContextImp::putUnit(int unit, int x, int y, uint64_t value)
{
    // Writes outside the region throw even when reads there are set to return the out-of-bounds
    // value.
    if (!inside(m_unitBoxes[unit], x, y))
        throwContextError(kOutOfBounds);
    checkWritable();
    CachedTile& tile = m_cache->find(y, unitWord(unit, x));
    unsigned char* row = tile.data + size_t(y - tile.minY) * size_t(tile.bytesPerRow);
    storeUnit(row + unitByte(unit, x) - int64_t(tile.minWord) * 4, unit, x, value);
    // Makes end store the tile; until then the change is seen only through this context's cache.
    // For a static image the value is already in place.
    tile.dirty = true;
}

void ThreadSafeContextImp::flush()
{
    m_cache->flush();
}

void ThreadSafeContextImp::checkWritable() const
{
    if (!m_writable)
        throwContextError(kReadOnlyContext);
}

void ThreadSafeContextImp::checkRow(int y, int x, int count) const
{
    // Testing both ends is enough, as a row is one unbroken run. Rows that leave the region throw
    // whatever setOutOfBoundsThrow was given.
    if (!inside(m_region, x, y) || !inside(m_region, int64_t(x) + count - 1, y))
        throwContextError(kOutOfBounds);
}

void ThreadSafeContextImp::checkTileKey(int tileRow, int tileColumn) const
{
    int tilesDown = 0;
    int tilesAcross = 0;
    m_image->tileGrid(tilesDown, tilesAcross);
    if (tileRow < 0 || tileColumn < 0 || tileRow >= tilesDown || tileColumn >= tilesAcross)
        throwContextError(kOutOfBounds);
}

void ThreadSafeContextImp::getRow(int y, int x, int count, void* buffer)
{
    checkRow(y, x, count);
    const auto oobType = m_outOfBoundsValue.type;
    // Ten pixels take 2 bytes: the fill sets all 16 bits and the row then replaces 10 of them. It
    // has to come before walkRow, or it would wipe out the pixels read.
    if (m_image->dataModel()->basicPixelType() == DataModelAttributes::kOneBit &&
        (oobType == DataModelAttributes::kOneBit || oobType == DataModelAttributes::kBitonal)) {
        // The spare bits of the last byte are the out-of-bounds value, not left over.
        std::memset(buffer, (m_outOfBoundsValue.value & 0xff) != 0 ? 0xff : 0x00, (size_t(count) + 7) / 8);
    }
    walkRow(RowOperation::get, y, x, count, buffer, m_outOfBoundsValue);
}

void ThreadSafeContextImp::putRow(int y, int x, int count, const void* buffer)
{
    checkWritable();
    checkRow(y, x, count);
    // One walkRow serves both directions and takes a buffer that is not const, hence the cast.
    walkRow(RowOperation::put, y, x, count, const_cast<void*>(buffer), m_outOfBoundsValue);
}

void ThreadSafeContextImp::setRow(int y, int x, int count, ImagePixel value)
{
    checkWritable();
    checkRow(y, x, count);
    walkRow(RowOperation::set, y, x, count, nullptr, value);
}

bool ThreadSafeContextImp::rowTile(int tileRow, int tileColumn, void*& data, RowOperation operation)
{
    // For a static image the whole block is the tile, so the key is ignored and nothing is held.
    if (m_isStatic) {
        data = m_staticBuffer;
        return true;
    }
    // Changes from putUnit have to reach the image before the tile is taken, and the cache has to
    // let go of its write lock on what may be the same tile.
    if (m_writable)
        flush();
    // Reads show a never-written tile as the out-of-bounds pixel; writes keep the clear
    // colour in the rest of such a tile, as it reads everywhere else.
    holdTile(tileRow, tileColumn, data, operation == RowOperation::get ? &m_outOfBoundsValue : nullptr);
    return true;
}

bool ThreadSafeContextImp::getTile(int tileRow, int tileColumn, void*& data)
{
    if (m_isStatic) {
        data = m_staticBuffer;
        return true;
    }
    checkTileKey(tileRow, tileColumn);
    // A writer lets go of its write lock first, so that it never waits for a read lock
    // while holding one.
    if (m_writable)
        flush();
    holdTile(tileRow, tileColumn, data, &m_outOfBoundsValue);
    return true;
}

void ThreadSafeContextImp::releaseTile()
{
    if (!m_isStatic)
        releaseHeldTile();
}

bool ThreadSafeContextImp::putTile()
{
    // Without a held tile there is nothing to store, and that counts as success; a context that
    // may only read therefore throws only while it holds a tile.
    if (m_isStatic || !holdsTile())
        return true;
    checkWritable();
    putHeldTile();
    return true;
}

bool ThreadSafeContextImp::tileHasData(int tileRow, int tileColumn)
{
    // The pixels of a static image exist from its construction on, so the answer is yes for any
    // key, which is not checked.
    if (m_isStatic)
        return true;
    checkTileKey(tileRow, tileColumn);
    return storedTileHasData(tileRow, tileColumn);
}

}  // namespace Pixa
