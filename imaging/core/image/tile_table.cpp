/*
 * Holds the grid of tile entries of an image and does copy-on-write between tables that share
 * entries. Copying a table only adds references; a store first makes sure that this table alone
 * has the entry, writes the pixels to a writable page and then points the entry at it. Tiles that
 * are shared or lie in read-only storage move one by one into a private allocation. An entry's
 * write lock guards its pixels, location and sharing, m_privateLock the private handle and the
 * exchange of entries; where both are held, the tile's lock was taken first.
 */
#include "imaging/core/image/tile_table.h"

#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/services/run_time.h"
#include "imaging/core/values/exceptions.h"

#include <limits>
#include <memory>
#include <vector>

namespace Pixa {
namespace {

[[noreturn]] void throwNoAllocation()
{
    throwPixa<ImageConstructionException>("TiledImage::construct", kConstructionNoPages);
}

int tilesFor(int pixels, int edge)
{
    // Rounds up: 1000 pixels in tiles of 256 give (1000 + 255) / 256 = 4. The 64-bit sum keeps
    // widths near the int limit from overflowing.
    return static_cast<int>((int64_t(pixels) + edge - 1) / edge);
}

}  // namespace

TileTable::TileTable() = default;

TileTable::~TileTable()
{
    release();
}

void TileTable::build(int width, int height, DataModelAttributes::TileSize code,
                      DataModelAttributes::PixelType basicType, PagingSystemInterface* pagingSystem)
{
    int edgeX = 0;
    int edgeY = 0;
    DataModelAttributes::tileSize(code, edgeX, edgeY);
    if (edgeX < 1 || width < 1 || height < 1)
        throwNoAllocation();
    const int across = tilesFor(width, edgeX);
    const int down = tilesFor(height, edgeY);
    if (int64_t(across) * down > std::numeric_limits<int32_t>::max())
        throwNoAllocation();
    m_tileSizeCode = code;
    m_pageBytes = DataModelAttributes::bytesPerRow(edgeX, basicType) * edgeY;
    m_tilesAcross = across;
    m_tilesDown = down;
    m_tileCount = across * down;
    m_pagingSystem = pagingSystem;
    m_privateHandle = pagingSystem->invalidHandle();
    // The slots start as null, and release() passes over null ones, so a table whose entries were
    // only partly made can still be taken down.
    m_tiles = std::make_unique<std::atomic<TileEntry*>[]>(size_t(m_tileCount));
}

// m_threadSafe must be set before this runs, as each entry gets or lacks its lock here for good.
// The release store pairs with the acquire loads elsewhere: a thread that sees the pointer also
// sees the finished entry.
void TileTable::makeEntries(PagingSystemInterface* storage, PageHandle handle, bool blank)
{
    for (int row = 0; row < m_tilesDown; ++row) {
        for (int column = 0; column < m_tilesAcross; ++column) {
            auto* entry = new TileEntry(row, column, m_threadSafe);
            entry->setBlank(blank);
            entry->setPageLocation(storage, handle, storage->pageOf(handle, row, column));
            m_tiles[indexOf({row, column})].store(entry, std::memory_order_release);
        }
    }
}

PageHandle TileTable::buildAllocated(int width, int height, DataModelAttributes::TileSize code,
                                     DataModelAttributes::PixelType basicType)
{
    PagingSystemInterface* paging = requiredImagingServices().pagingSystem();
    build(width, height, code, basicType, paging);
    const PageHandle handle = paging->allocate(m_tilesDown, m_tilesAcross, m_pageBytes);
    if (paging->isInvalidHandle(handle))
        throwNoAllocation();
    m_sourceHandle = handle;
    return handle;
}

void TileTable::allocateTiles(int width, int height, DataModelAttributes::TileSize code,
                              DataModelAttributes::PixelType basicType)
{
    // The private handle stays invalid here. Unshared tiles are written in place while this
    // allocation is writable, and the first tile that needs replacing brings about a second
    // allocation.
    const PageHandle handle = buildAllocated(width, height, code, basicType);
    m_sourcePaging = m_pagingSystem;
    m_threadSafe = true;
    makeEntries(m_pagingSystem, handle, true);
}

void TileTable::allocateUnlockedTiles(int width, int height, DataModelAttributes::TileSize code,
                                      DataModelAttributes::PixelType basicType)
{
    const PageHandle handle = buildAllocated(width, height, code, basicType);
    // With the allocation recorded as the private one, a tile in it that a copy shares makes
    // privateAllocationFor fetch a fresh allocation instead of handing out the same page.
    m_privateHandle = handle;
    m_threadSafe = false;
    makeEntries(m_pagingSystem, handle, true);
}

void TileTable::attachTiles(int width, int height, DataModelAttributes::TileSize code,
                            DataModelAttributes::PixelType basicType, PagingSystemInterface* storage,
                            PageHandle handle)
{
    build(width, height, code, basicType, requiredImagingServices().pagingSystem());
    m_sourcePaging = storage;
    m_sourceHandle = handle;
    m_threadSafe = true;
    makeEntries(storage, handle, false);
}

// No pixels move: both tables point at the same entries until one of them writes. The private
// handle starts invalid, so the first tile replaced here gets an allocation of this table's own.
void TileTable::copyTiles(const TileTable& other)
{
    m_tileSizeCode = other.m_tileSizeCode;
    m_pageBytes = other.m_pageBytes;
    m_tileCount = other.m_tileCount;
    m_tilesDown = other.m_tilesDown;
    m_tilesAcross = other.m_tilesAcross;
    m_sourcePaging = other.m_sourcePaging;
    m_sourceHandle = other.m_sourceHandle;
    m_pagingSystem = requiredImagingServices().pagingSystem();
    m_privateHandle = m_pagingSystem->invalidHandle();
    m_threadSafe = true;
    m_tiles = std::make_unique<std::atomic<TileEntry*>[]>(size_t(m_tileCount));
    for (int i = 0; i < m_tileCount; ++i) {
        // Under the write lock, so that a writer of the other image sees the new sharer
        // before it writes in place.
        TileEntry* entry = other.m_tiles[i].load(std::memory_order_acquire);
        other.lockWriteIfSafe(entry);
        entry->addReference();
        other.unlockWrite(entry);
        m_tiles[i].store(entry, std::memory_order_release);
    }
}

int TileTable::tileGrid(int& tilesDown, int& tilesAcross) const
{
    tilesDown = m_tilesDown;
    tilesAcross = m_tilesAcross;
    return m_tileCount;
}

void TileTable::storage(PagingSystemInterface*& system, PageHandle& handle) const
{
    std::lock_guard guard(m_privateLock);
    system = m_pagingSystem;
    handle = m_privateHandle;
}

TileEntry* TileTable::entry(const TileKey& key) const
{
    return m_tiles[indexOf(key)].load(std::memory_order_acquire);
}

// ---- locks -----------------------------------------------------------------------------

void TileTable::lockWriteIfSafe(TileEntry* entry) const
{
    // The entry is asked as well: one made by allocateUnlockedTiles has no lock, even when a table
    // that does lock shares it through copyTiles.
    if (m_threadSafe && entry->lock())
        entry->lock()->lockWrite(-1);
}

TileEntry* TileTable::lockForRead(const TileKey& key) const
{
    TileEntry* found = entry(key);
    if (m_threadSafe && found->lock())
        found->lock()->lockRead(-1);
    return found;
}

TileEntry* TileTable::lockForWrite(const TileKey& key) const
{
    TileEntry* found = entry(key);
    lockWriteIfSafe(found);
    return found;
}

void TileTable::unlockRead(TileEntry* entry) const
{
    if (m_threadSafe && entry->lock())
        entry->lock()->unlockRead();
}

void TileTable::unlockWrite(TileEntry* entry) const
{
    if (m_threadSafe && entry->lock())
        entry->lock()->unlockWrite();
}

// ---- copy-on-write ---------------------------------------------------------------------

PageHandle TileTable::privateAllocationFor(const TileEntry* entry)
{
    // A private allocation that other tables now share holds their pages too: a tile
    // made private again needs a fresh one.
    const bool shared = entry->pagingSystem() == m_pagingSystem && entry->pageHandle() == m_privateHandle;
    // The caller holds m_privateLock. One allocation has a page for each tile of the grid, so
    // tiles (0, 1) and (2, 3) leaving the source one after the other use the same handle at their
    // own pages.
    if (m_pagingSystem->isInvalidHandle(m_privateHandle) || shared) {
        const PageHandle handle = m_pagingSystem->allocate(m_tilesDown, m_tilesAcross, m_pageBytes);
        // No tile may be written to an invalid handle: the write fails as construction
        // fails without pages.
        if (m_pagingSystem->isInvalidHandle(handle))
            throwNoAllocation();
        m_privateHandle = handle;
    }
    return m_privateHandle;
}

// The new entry gets a page but no pixels: a store overwrites the whole tile, and changeTile has
// read the old bytes before it comes here. The old entry loses this table's reference only after
// the new one is in the grid. m_privateLock must be held.
TileEntry* TileTable::replaceEntry(TileEntry* old, bool blank)
{
    const TileKey key = old->key();
    const PageHandle handle = privateAllocationFor(old);
    auto fresh = std::make_unique<TileEntry>(key.tileRow, key.tileColumn, m_threadSafe);
    fresh->setPageLocation(m_pagingSystem, handle, m_pagingSystem->pageOf(handle, key.tileRow, key.tileColumn));
    fresh->setBlank(blank);
    m_tiles[indexOf(key)].store(fresh.get(), std::memory_order_release);
    dropEntry(old);
    return fresh.release();
}

void TileTable::makePrivate(TileEntry*& entry)
{
    std::lock_guard guard(m_privateLock);
    TileEntry* current = m_tiles[indexOf(entry->key())].load(std::memory_order_acquire);
    if (current != entry) {
        // Another writer of this table made it private first.
        entry = current;
        return;
    }
    // Counted again under the lock, since the other sharers may have gone meanwhile; the entry is
    // then kept as it is.
    if (entry->references() > 1)
        entry = replaceEntry(entry, false);
}

// Takes an unlocked entry and returns the grid's entry write-locked and unshared. copyTiles adds
// references under that lock, so a copy has to wait while it is held. An entry with 2 references
// is replaced, and the new one is locked and found to have 1; if a copy slips in before the lock,
// the count is 2 again and the round repeats.
TileEntry* TileTable::lockPrivate(TileEntry* entry)
{
    for (;;) {
        if (entry->references() > 1)
            makePrivate(entry);
        lockWriteIfSafe(entry);
        // A copy made between the two steps shares the entry again.
        if (entry->references() < 2)
            return entry;
        unlockWrite(entry);
    }
}

TileTable::PageLocation TileTable::writeLocation(const TileEntry* entry)
{
    // Only chooses the place. The entry names its old page until moveTo, so a failed write to a
    // new page leaves the old pixels in use.
    PagingSystemInterface* system = entry->pagingSystem();
    if (system->isWritable(entry->pageHandle()))
        return {system, entry->pageHandle(), entry->pageOffset()};
    // Storage that only reads the source file cannot take new pixels.
    std::lock_guard guard(m_privateLock);
    const PageHandle handle = privateAllocationFor(entry);
    const TileKey key = entry->key();
    return {m_pagingSystem, handle, m_pagingSystem->pageOf(handle, key.tileRow, key.tileColumn)};
}

void TileTable::moveTo(TileEntry* entry, const PageLocation& at)
{
    // The same allocation means the same page, as the page follows from handle, row and column;
    // releasing it would give up the pixels just written.
    if (entry->pagingSystem() == at.system && entry->pageHandle() == at.handle)
        return;
    entry->pagingSystem()->releasePage(entry->pageHandle(), entry->pageOffset());
    entry->setPageLocation(at.system, at.handle, at.page);
}

void TileTable::dropEntry(TileEntry* entry)
{
    if (entry->dropReference() > 0)
        return;
    entry->pagingSystem()->releasePage(entry->pageHandle(), entry->pageOffset());
    delete entry;
}

// ---- stores ----------------------------------------------------------------------------

void TileTable::storeTile(const TileKey& key, const void* data)
{
    TileEntry* locked = lockPrivate(entry(key));
    try {
        // The pointer goes in by reference: the entry may be exchanged for a private one, and that
        // is the one to unlock afterwards.
        storeLockedTile(locked, data);
    } catch (...) {
        unlockWrite(locked);
        throw;
    }
    unlockWrite(locked);
}

void TileTable::storeLockedTile(TileEntry*& entry, const void* data)
{
    // lockForWrite hands out entries without making them private, so sharing is settled here, at
    // the price of letting the lock go for a moment.
    if (entry->references() > 1) {
        unlockWrite(entry);
        entry = lockPrivate(entry);
    }
    const PageLocation at = writeLocation(entry);
    // Pixels first, then the location, then the flag: if the write throws, the entry still names
    // its old page and a blank tile stays blank.
    at.system->writePage(at.handle, at.page, static_cast<const unsigned char*>(data));
    moveTo(entry, at);
    entry->setBlank(false);
}

void TileTable::storeTiles(const TileKey& key, int count, const void* data)
{
    std::vector<TileEntry*> locked;
    // Reserved so that push_back cannot throw between taking a lock and recording it for Unlock.
    locked.reserve(size_t(count));
    struct Unlock {
        const TileTable& table;
        std::vector<TileEntry*>& entries;
        ~Unlock()
        {
            for (TileEntry* entry : entries)
                table.unlockWrite(entry);
        }
    } unlock{*this, locked};

    std::vector<PageLocation> targets;
    targets.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        locked.push_back(lockPrivate(entry({key.tileRow, key.tileColumn + i})));
        targets.push_back(writeLocation(locked.back()));
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<PageNumber> pages(static_cast<size_t>(count));
    for (int first = 0; first < count;) {
        // Targets in allocations A, A, B, A go out as three requests of 2, 1 and 1 pages, the last
        // starting at data + 3 * m_pageBytes.
        const PageLocation& run = targets[size_t(first)];
        int end = first;
        while (end < count && targets[size_t(end)].system == run.system && targets[size_t(end)].handle == run.handle) {
            pages[size_t(end - first)] = targets[size_t(end)].page;
            ++end;
        }
        run.system->writePages(run.handle, pages.data(), end - first, bytes + size_t(m_pageBytes) * size_t(first));
        first = end;
    }
    // Entries change only after the last request succeeded; a failure before that leaves them
    // naming their old pages.
    for (int i = 0; i < count; ++i) {
        moveTo(locked[size_t(i)], targets[size_t(i)]);
        locked[size_t(i)]->setBlank(false);
    }
}

void TileTable::changeTile(const TileKey& key, const std::function<void(unsigned char*)>& change,
                           const std::function<void(unsigned char*)>& fillBlank)
{
    // lockForWrite rather than lockPrivate, because making the tile private first would lose the
    // pixels that change needs to see.
    TileEntry* locked = lockForWrite(key);
    try {
        PagingSystemInterface* system = locked->pagingSystem();
        if (locked->references() < 2 && system->isWritable(locked->pageHandle())) {
            // Blank tiles are filled first; a change of a tile that has its bytes is passed
            // on as it is, with no wrapper for every call to allocate.
            if (locked->isBlank()) {
                system->changePage(locked->pageHandle(), locked->pageOffset(), m_pageBytes, false,
                                   [&](unsigned char* bytes) {
                                       fillBlank(bytes);
                                       change(bytes);
                                   });
            } else {
                system->changePage(locked->pageHandle(), locked->pageOffset(), m_pageBytes, true, change);
            }
            locked->setBlank(false);
        } else {
            // Shared or read-only: the tile is read where it is and stored as any tile is,
            // into a page of the table's own.
            const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(m_pageBytes)]);
            if (!locked->readInto(buffer.get()))
                fillBlank(buffer.get());
            change(buffer.get());
            storeLockedTile(locked, buffer.get());
        }
    } catch (...) {
        unlockWrite(locked);
        throw;
    }
    unlockWrite(locked);
}

// Writes no pixels: an unshared tile is only marked blank, and a shared one is replaced by a blank
// entry so that the other tables keep theirs.
void TileTable::clearTiles()
{
    for (int i = 0; i < m_tileCount; ++i) {
        for (;;) {
            TileEntry* entry = m_tiles[i].load(std::memory_order_acquire);
            lockWriteIfSafe(entry);
            if (entry->references() < 2) {
                entry->setBlank(true);
                unlockWrite(entry);
                break;
            }
            // The tile's lock goes first, since replaceEntry may drop the last reference and
            // delete the entry together with its lock. In the gap another writer may have replaced
            // the entry, or the sharers may have left; the check then fails and the tile is tried
            // again.
            unlockWrite(entry);
            std::lock_guard guard(m_privateLock);
            if (m_tiles[i].load(std::memory_order_acquire) == entry && entry->references() > 1) {
                replaceEntry(entry, true);
                break;
            }
        }
    }
}

void TileTable::release()
{
    // A second call finds no array: TiledImage releases the table in its destructor, and the
    // table's own destructor calls this again.
    if (!m_tiles)
        return;
    for (int i = 0; i < m_tileCount; ++i)
        if (TileEntry* entry = m_tiles[i].exchange(nullptr, std::memory_order_acq_rel))
            dropEntry(entry);
    m_tiles.reset();
}

}  // namespace Pixa
