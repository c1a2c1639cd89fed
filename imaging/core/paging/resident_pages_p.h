#pragma once
// Pages of the temporary paging system kept in memory, most recently used first, up to a
// byte limit. A tile that a context fetches and stores again and again (a drawing call
// that ends with a flush, a column read that comes back to the same tiles) then costs two
// memory copies instead of a read and a write through the volume file. Changed pages are
// written to the file only when they leave. Not locked: the paging system serialises
// every call, and holds the same lock while it writes leaving pages back, so that no
// reader finds the file older than the page it evicts.

#include "imaging/core/paging/paging_system.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class ResidentPages {
public:
    struct Key {
        PageHandle handle;
        PageNumber page;
        bool operator==(const Key&) const = default;
    };
    // A changed page that left memory and must reach the file.
    struct Evicted {
        Key key;
        int32_t bytes;
        std::unique_ptr<unsigned char[]> data;
    };

    // Holds nothing until a limit is set.
    ResidentPages();
    ResidentPages(const ResidentPages&) = delete;
    ResidentPages& operator=(const ResidentPages&) = delete;
    ~ResidentPages();

    void setLimit(int64_t bytes) { m_limit = bytes > 0 ? bytes : 0; }
    int64_t limit() const { return m_limit; }
    // Read without the paging system's lock as well.
    int64_t bytesHeld() const { return m_held.load(std::memory_order_relaxed); }
    bool enabled() const { return m_limit > 0; }

    // The page's bytes when it is held (and now the most recently used), else null.
    unsigned char* find(const Key& key);
    // The page's bytes when it is held at that size: now the most recently used, and
    // marked when changed. Null otherwise, with nothing touched.
    unsigned char* use(const Key& key, int32_t pageBytes, bool changed);
    // Room for the page, held from now on and the most recently used; its bytes are the
    // old ones when it was held already. A page larger than the whole limit is not held:
    // null.
    unsigned char* hold(const Key& key, int32_t pageBytes, bool changed);
    // Forgets the page; true when it was held and changed.
    bool drop(const Key& key);
    // Forgets every page of an allocation that has been released: nothing to write back.
    void forget(PageHandle handle);
    // Once the pages held and incoming bytes more would exceed cap (the limit, or less
    // while the memory budget is spent elsewhere), the least recently used pages leave
    // until an eighth of cap is free besides incoming, so that write-backs come in
    // batches. The changed ones come back in page order for the caller to write.
    std::vector<Evicted> evictOverLimit(int64_t cap, int64_t incoming = 0);
    // Keeps the buffer of an evicted page that reached the file, for the next page held.
    void recycle(Evicted page);
    // Takes an evicted page back, changed, as the least recently used: its write failed.
    void restore(Evicted page);

private:
    // The pages are kept in an open-addressed table, each entry with its bytes' address:
    // a tile changed on the way of a drawing costs one probe of a table that stays in the
    // cache. Recency is a stamp rather than a list position: using a page writes only its
    // own entry, and eviction, which comes in batches, orders the stamps.
    struct Entry {
        Key key;
        int64_t stamp;  // larger: used more recently; 0: the slot is free
        unsigned char* data;  // owned: from new[]
        int32_t bytes;
        bool changed;
    };

    static size_t hashOf(const Key& key);
    // The slot of the page, or of the free slot that ends its probe.
    size_t slotOf(const Key& key) const;
    Entry* entryOf(const Key& key);
    size_t slotOf(const Entry& entry) const { return size_t(&entry - m_entries.data()); }
    // Adds a page not held yet, its buffer owned from now on.
    void insert(const Key& key, int64_t stamp, std::unique_ptr<unsigned char[]> data, int32_t bytes, bool changed);
    // Frees the slot, its buffer kept as a spare unless it was taken out.
    void erase(size_t slot);
    void grow();
    std::unique_ptr<unsigned char[]> freshBuffer(int32_t bytes);
    void keepSpare(std::unique_ptr<unsigned char[]> buffer, int32_t bytes);

    int64_t m_limit = 0;
    std::atomic<int64_t> m_held{0};
    int64_t m_clock = 0;   // the stamp of the last use
    int64_t m_oldest = 0;  // below every stamp given by use: for pages taken back
    std::vector<Entry> m_entries;  // a power of two of slots, at most half of them used
    size_t m_count = 0;
    // Buffers of pages that left unchanged, kept for the next pages of their size: a
    // fresh allocation of a page's size costs page faults on every use.
    std::vector<std::unique_ptr<unsigned char[]>> m_spare;
    int32_t m_spareBytes = 0;
};

}  // namespace Pixa
