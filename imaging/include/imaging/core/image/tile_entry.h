#pragma once
// The record of one tile of a tiled image: where its bytes lie, how many tile tables
// share it, whether it ever received data and, in images that several threads use, the
// lock its readers and writers take. Tile tables create, share and destroy entries; the
// pixels never pass through them except in readInto.

#include "imaging/core/export.h"
#include "imaging/core/paging/paging_system.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Pixa {

class ReadManyWriteOneLock;

struct TileKey {
    int32_t tileRow = 0;
    int32_t tileColumn = 0;

    constexpr bool operator==(const TileKey&) const = default;
};

class TEV_IMAGING_API TileEntry {
public:
    // With a lock from the session's run time when threadSafe.
    TileEntry(int tileRow, int tileColumn, bool threadSafe);
    // Always with a lock.
    explicit TileEntry(const TileKey& key);
    ~TileEntry();
    TileEntry(const TileEntry&) = delete;
    TileEntry& operator=(const TileEntry&) = delete;

    TileKey key() const { return {m_tileRow, m_tileColumn}; }
    bool isBlank() const { return m_blank; }
    // A tile other tables share keeps what it has: the mark changes only while one table
    // holds the entry.
    void setBlank(bool blank);

    int references() const { return m_references.load(std::memory_order_acquire); }
    void addReference() { m_references.fetch_add(1, std::memory_order_acq_rel); }
    // Returns the references left; the table that takes the last one frees the entry.
    int dropReference();

    void setPageLocation(PagingSystemInterface* system, PageHandle handle, PageNumber offset);
    void getPageLocation(PagingSystemInterface*& system, PageHandle& handle, PageNumber& offset) const;
    PagingSystemInterface* pagingSystem() const { return m_pagingSystem; }
    PageHandle pageHandle() const { return m_pageHandle; }
    PageNumber pageOffset() const { return m_pageOffset; }

    // Unless the tile is blank, reads its bytes into buffer; true when it did.
    bool readInto(unsigned char* buffer) const;

    // Null in tables used by one thread.
    ReadManyWriteOneLock* lock() const { return m_lock.get(); }

private:
    // Tables on different threads share an entry: its count is the one field they
    // change without holding its lock.
    std::atomic<int32_t> m_references{1};
    PageHandle m_pageHandle = -1;
    PageNumber m_pageOffset = 0;
    PagingSystemInterface* m_pagingSystem = nullptr;
    int32_t m_tileRow;
    int32_t m_tileColumn;
    bool m_blank = false;
    std::unique_ptr<ReadManyWriteOneLock> m_lock;
};

}  // namespace Pixa
