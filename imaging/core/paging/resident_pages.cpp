/*
 * Caches page buffers in a hash table with linear probing and picks by stamp which of them leave.
 * Looking a held page up through find, use or hold raises its stamp; hold also adds a missing page
 * but evicts nothing, so evictOverLimit has to run first if the total is to stay under the limit.
 * Changed pages come out of it owning their buffers, for the caller to pass to recycle once
 * written or to restore if not. Growing and erasing move entries but not buffers, so a pointer
 * handed out stays good until its page is erased or evicted.
 */
#include "imaging/core/paging/resident_pages_p.h"

#include <algorithm>
#include <utility>

namespace Pixa {
namespace {

constexpr size_t kFirstSlots = 64;
// Spare buffers for one batch of pages leaving and coming; the rest go back to the heap.
constexpr size_t kSpareLimit = 64;

}  // namespace

ResidentPages::ResidentPages()
{
    // Keeping a spare never allocates, so that a page leaves even when memory is short.
    m_spare.reserve(kSpareLimit);
}

ResidentPages::~ResidentPages()
{
    // Entries hold plain pointers, so destroying the table alone would free no buffer.
    for (Entry& entry : m_entries)
        if (entry.stamp != 0)
            delete[] entry.data;
}

size_t ResidentPages::hashOf(const Key& key)
{
    // The pages of one allocation are numbered densely: mixed, so that neighbours spread.
    uint64_t h = uint64_t(key.handle) * 0x9e3779b97f4a7c15ull ^ uint64_t(key.page);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return size_t(h ^ (h >> 31));
}

// The probe ends because insert keeps at least half the slots free.
size_t ResidentPages::slotOf(const Key& key) const
{
    const size_t mask = m_entries.size() - 1;
    size_t slot = hashOf(key) & mask;
    while (m_entries[slot].stamp != 0 && !(m_entries[slot].key == key))
        slot = (slot + 1) & mask;
    return slot;
}

ResidentPages::Entry* ResidentPages::entryOf(const Key& key)
{
    // Before the first insert the table has no slots for slotOf to probe.
    if (m_count == 0)
        return nullptr;
    Entry& entry = m_entries[slotOf(key)];
    return entry.stamp != 0 ? &entry : nullptr;
}

void ResidentPages::grow()
{
    // Allocated before the swap, so that a failure here leaves the table as it was.
    std::vector<Entry> old(std::max(kFirstSlots, m_entries.size() * 2), Entry{});
    old.swap(m_entries);
    for (const Entry& entry : old)
        if (entry.stamp != 0)
            m_entries[slotOf(entry.key)] = entry;
}

void ResidentPages::insert(const Key& key, int64_t stamp, std::unique_ptr<unsigned char[]> data, int32_t bytes,
                           bool changed)
{
    // With 64 slots the 33rd page makes 66 and doubles the table.
    if ((m_count + 1) * 2 > m_entries.size())
        grow();
    // Released only after grow, which may throw while data still owns the buffer.
    m_entries[slotOf(key)] = {key, stamp, data.release(), bytes, changed};
    ++m_count;
    m_held += bytes;
}

void ResidentPages::erase(size_t slot)
{
    Entry& gone = m_entries[slot];
    m_held -= gone.bytes;
    keepSpare(std::unique_ptr<unsigned char[]>(gone.data), gone.bytes);
    --m_count;
    // Later entries of the probe move back into the hole, so that no probe ends early:
    // an entry moves unless its home slot lies after the hole, up to where it sits.
    const size_t mask = m_entries.size() - 1;
    size_t hole = slot;
    for (size_t next = (hole + 1) & mask; m_entries[next].stamp != 0; next = (next + 1) & mask) {
        const size_t home = hashOf(m_entries[next].key) & mask;
        // With the hole at 5, an entry at 7 whose home is 6 compares 1 with 2 and stays; with home
        // 4 it compares 3 with 2 and moves. The mask keeps the distances right across the table's
        // end.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            m_entries[hole] = m_entries[next];
            hole = next;
        }
    }
    m_entries[hole] = Entry{};
}

unsigned char* ResidentPages::find(const Key& key)
{
    Entry* entry = entryOf(key);
    if (!entry)
        return nullptr;
    entry->stamp = ++m_clock;
    return entry->data;
}

unsigned char* ResidentPages::use(const Key& key, int32_t pageBytes, bool changed)
{
    Entry* entry = entryOf(key);
    if (!entry || entry->bytes != pageBytes)
        return nullptr;
    entry->stamp = ++m_clock;
    // A changed page stays marked until it leaves, whatever later uses pass.
    entry->changed = entry->changed || changed;
    return entry->data;
}

unsigned char* ResidentPages::hold(const Key& key, int32_t pageBytes, bool changed)
{
    if (pageBytes <= 0 || pageBytes > m_limit)
        return nullptr;
    if (unsigned char* held = use(key, pageBytes, changed))
        return held;
    // Still held here means held at another size: its bytes are discarded, even changed ones.
    if (const Entry* stale = entryOf(key))
        erase(slotOf(*stale));
    std::unique_ptr<unsigned char[]> data = freshBuffer(pageBytes);
    unsigned char* bytes = data.get();
    insert(key, ++m_clock, std::move(data), pageBytes, changed);
    return bytes;
}

bool ResidentPages::drop(const Key& key)
{
    Entry* entry = entryOf(key);
    if (!entry)
        return false;
    const bool changed = entry->changed;
    erase(slotOf(*entry));
    return changed;
}

void ResidentPages::forget(PageHandle handle)
{
    // Erasing moves entries back, so a walk that erased as it went could miss some.
    std::vector<Key> keys;
    for (const Entry& entry : m_entries)
        if (entry.stamp != 0 && entry.key.handle == handle)
            keys.push_back(entry.key);
    for (const Key& key : keys)
        erase(slotOf(key));
}

std::vector<ResidentPages::Evicted> ResidentPages::evictOverLimit(int64_t cap, int64_t incoming)
{
    std::vector<Evicted> evicted;
    cap = std::min(cap, m_limit);
    if (m_held + incoming <= cap)
        return evicted;
    // With cap 800 and 100 incoming the target is 600: 750 held is too much, and pages leave until
    // 600 or less remain. A target below zero empties the table.
    const int64_t target = cap - cap / 8 - incoming;
    // Least recently used first: the stamps sorted, once for the whole batch.
    std::vector<std::pair<int64_t, Key>> byAge;
    byAge.reserve(m_count);
    for (const Entry& entry : m_entries)
        if (entry.stamp != 0)
            byAge.push_back({entry.stamp, entry.key});
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    evicted.reserve(byAge.size());  // no page is ever in two places, not even on a failure
    for (size_t i = 0; i < byAge.size() && m_held > target; ++i) {
        // Looked up afresh, as earlier erasures may have moved the entry.
        const size_t slot = slotOf(byAge[i].second);
        Entry& entry = m_entries[slot];
        if (entry.changed) {
            evicted.push_back({entry.key, entry.bytes, std::unique_ptr<unsigned char[]>(entry.data)});
            entry.data = nullptr;  // now the evicted page's
        }
        erase(slot);
    }
    std::sort(evicted.begin(), evicted.end(), [](const Evicted& a, const Evicted& b) {
        return a.key.handle != b.key.handle ? a.key.handle < b.key.handle : a.key.page < b.key.page;
    });
    return evicted;
}

void ResidentPages::recycle(Evicted page)
{
    // A buffer of another size is freed rather than replacing the spares, as keepSpare would do.
    if (page.data && page.bytes == m_spareBytes && m_spare.size() < kSpareLimit)
        m_spare.push_back(std::move(page.data));
}

void ResidentPages::restore(Evicted page)
{
    if (!page.data || entryOf(page.key))
        return;
    // Counting down from zero gives -1, then -2: older than every use, and never the 0 of a free
    // slot.
    insert(page.key, --m_oldest, std::move(page.data), page.bytes, true);
}

std::unique_ptr<unsigned char[]> ResidentPages::freshBuffer(int32_t bytes)
{
    if (bytes == m_spareBytes && !m_spare.empty()) {
        std::unique_ptr<unsigned char[]> buffer = std::move(m_spare.back());
        m_spare.pop_back();
        return buffer;
    }
    // Left uninitialised: the caller fills every byte.
    return std::unique_ptr<unsigned char[]>(new unsigned char[size_t(bytes)]);
}

void ResidentPages::keepSpare(std::unique_ptr<unsigned char[]> buffer, int32_t bytes)
{
    if (!buffer)
        return;
    // Spares share one size, so a page of another size drops them all.
    if (bytes != m_spareBytes) {
        m_spare.clear();
        m_spareBytes = bytes;
    }
    if (m_spare.size() < kSpareLimit)
        m_spare.push_back(std::move(buffer));
}

}  // namespace Pixa
