#pragma once
// Where the pixels of each tile of a tiled image are stored: one TileEntry per tile,
// row-major. A copy of an image shares the entries of its source; an entry is made
// private to the table that writes it (copy-on-write) in a private allocation of the
// whole grid, so that tiles made private one by one still lie side by side.

#include "imaging/core/export.h"
#include "imaging/core/image/tile_entry.h"
#include "imaging/core/values/data_model.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Pixa {

class TEV_IMAGING_API TileTable {
public:
    TileTable();
    // Gives back whatever the table still holds.
    ~TileTable();
    TileTable(const TileTable&) = delete;
    TileTable& operator=(const TileTable&) = delete;

    // The four builds; a table is built once. A new image's entries are blank and lie in
    // a fresh allocation of the session's paging system; ImageConstructionException code
    // 5 when there is none to be had.
    void allocateTiles(int width, int height, DataModelAttributes::TileSize code,
                       DataModelAttributes::PixelType basicType);
    // The same without entry locks, for scratch images that one thread uses.
    void allocateUnlockedTiles(int width, int height, DataModelAttributes::TileSize code,
                               DataModelAttributes::PixelType basicType);
    // Entries over pages that exist already in storage (an image over a file).
    void attachTiles(int width, int height, DataModelAttributes::TileSize code,
                     DataModelAttributes::PixelType basicType, PagingSystemInterface* storage,
                     PageHandle handle);
    // Entries shared with other, which must be built.
    void copyTiles(const TileTable& other);

    int tileGrid(int& tilesDown, int& tilesAcross) const;
    // The temporary paging system and the private allocation (invalid while none).
    void storage(PagingSystemInterface*& system, PageHandle& handle) const;
    int pageBytes() const { return m_pageBytes; }
    bool isThreadSafe() const { return m_threadSafe; }

    TileEntry* entry(const TileKey& key) const;

    // In thread-safe tables these take the entry's lock without limit; the entry locked
    // is returned, and the same entry must be handed back, even if a write has replaced
    // it in the table meanwhile.
    TileEntry* lockForRead(const TileKey& key) const;
    TileEntry* lockForWrite(const TileKey& key) const;
    void unlockRead(TileEntry* entry) const;
    void unlockWrite(TileEntry* entry) const;

    // Copy-on-write of an entry that other tables share: the table's own new entry, not
    // blank, located in the private allocation, replaces it here and in the variable. The
    // pixels are not copied: the caller writes the whole tile next.
    void makePrivate(TileEntry*& entry);

    // Stores one tile, taking and releasing its write lock.
    void storeTile(const TileKey& key, const void* data);
    // Stores one tile whose write lock the caller holds; the caller then holds the lock
    // of the entry the table holds afterwards, which the variable names.
    void storeLockedTile(TileEntry*& entry, const void* data);
    // Stores count tiles of one tile row from the key's column on, from consecutive
    // tile-sized buffers, with one paging request per run of tiles stored side by side.
    void storeTiles(const TileKey& key, int count, const void* data);
    // Lets change alter one tile where it is stored, under the tile's write lock, after
    // fillBlank when the tile is blank; a shared tile or one in storage that takes no
    // writes is read, changed and stored as storeLockedTile stores it.
    void changeTile(const TileKey& key, const std::function<void(unsigned char*)>& change,
                    const std::function<void(unsigned char*)>& fillBlank);

    // Marks every tile blank. A tile shared with another table gets a fresh blank entry
    // instead; the other table keeps its pixels and no pixel is copied.
    void clearTiles();

    // Moves every tile still in file-backed storage into temporary storage: tiles the
    // delay-load system keeps pass to its store as they are, the others are copied into
    // the private allocation. Tiles marked blank stay blank. Reports progress per tile
    // of delay-loaded images to the session's progress callback.
    void detachFromSource();

    // Drops the table's reference to every entry, giving back the pages of entries no
    // other table holds.
    void release();

private:
    void build(int width, int height, DataModelAttributes::TileSize code,
               DataModelAttributes::PixelType basicType, PagingSystemInterface* pagingSystem);
    // build and a fresh allocation of the grid in the session's paging system.
    PageHandle buildAllocated(int width, int height, DataModelAttributes::TileSize code,
                              DataModelAttributes::PixelType basicType);
    // One entry per tile at its page of handle in storage, with locks when thread-safe.
    void makeEntries(PagingSystemInterface* storage, PageHandle handle, bool blank);
    int indexOf(const TileKey& key) const { return m_tilesAcross * key.tileRow + key.tileColumn; }
    // Under m_privateLock: the private allocation that a copy of entry may go to.
    PageHandle privateAllocationFor(const TileEntry* entry);
    // A new entry of the table's own for the tile of old, located in the private
    // allocation, in old's place; drops the table's reference to old.
    TileEntry* replaceEntry(TileEntry* old, bool blank);
    struct PageLocation {
        PagingSystemInterface* system;
        PageHandle handle;
        PageNumber page;
    };
    // Where new data for the write-locked entry goes: its own page when its storage takes
    // writes, else its page of the private allocation, allocated when need be. Nothing
    // changes, so that a write that fails leaves the tile as it was.
    PageLocation writeLocation(const TileEntry* entry);
    // Once the data lies at at: an entry that moved gives its old page back.
    void moveTo(TileEntry* entry, const PageLocation& at);
    // The entry of the tile, private to this table and write-locked (when thread-safe).
    TileEntry* lockPrivate(TileEntry* entry);
    void lockWriteIfSafe(TileEntry* entry) const;
    // Under the entry's write lock: its pixels (unless blank) go from read-only file
    // storage to its page of the private allocation.
    void moveToPrivatePage(TileEntry* entry, unsigned char* buffer);
    void dropEntry(TileEntry* entry);

    std::unique_ptr<std::atomic<TileEntry*>[]> m_tiles;
    int32_t m_tileSizeCode = DataModelAttributes::kTileDefault;
    int32_t m_pageBytes = 0;
    int32_t m_tileCount = 0;
    int32_t m_tilesDown = 0;
    int32_t m_tilesAcross = 0;
    PagingSystemInterface* m_pagingSystem = nullptr;
    PageHandle m_privateHandle = -1;
    PagingSystemInterface* m_sourcePaging = nullptr;
    PageHandle m_sourceHandle = -1;
    bool m_threadSafe = true;
    // Serialises the entry replacements and the private allocation they draw from.
    mutable std::mutex m_privateLock;
};

}  // namespace Pixa
