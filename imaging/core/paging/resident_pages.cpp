#include "imaging/core/paging/resident_pages_p.h"

#include <algorithm>

namespace Pixa {
namespace {

// Spare buffers for one batch of pages leaving and coming; the rest go back to the heap.
constexpr size_t kSpareLimit = 64;

}  // namespace

unsigned char* ResidentPages::find(const Key& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, found->second);
    return found->second->data.get();
}

unsigned char* ResidentPages::use(const Key& key, int32_t pageBytes, bool changed)
{
    const auto found = m_index.find(key);
    if (found == m_index.end() || found->second->bytes != pageBytes)
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, found->second);
    found->second->changed = found->second->changed || changed;
    return found->second->data.get();
}

unsigned char* ResidentPages::hold(const Key& key, int32_t pageBytes, bool changed)
{
    if (pageBytes <= 0 || pageBytes > m_limit)
        return nullptr;
    if (unsigned char* held = use(key, pageBytes, changed))
        return held;
    if (const auto found = m_index.find(key); found != m_index.end())
        erase(found->second);
    m_lru.push_front({key, pageBytes, changed, freshBuffer(pageBytes)});
    m_index.emplace(key, m_lru.begin());
    m_held += pageBytes;
    return m_lru.front().data.get();
}

bool ResidentPages::drop(const Key& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return false;
    const bool changed = found->second->changed;
    erase(found->second);
    return changed;
}

void ResidentPages::forget(PageHandle handle)
{
    for (auto entry = m_lru.begin(); entry != m_lru.end();) {
        const auto next = std::next(entry);
        if (entry->key.handle == handle)
            erase(entry);
        entry = next;
    }
}

std::vector<ResidentPages::Evicted> ResidentPages::evictOverLimit(int64_t cap, int64_t incoming)
{
    std::vector<Evicted> evicted;
    cap = std::min(cap, m_limit);
    if (m_held + incoming <= cap)
        return evicted;
    const int64_t target = cap - cap / 8 - incoming;
    while (m_held > target && !m_lru.empty()) {
        const auto last = std::prev(m_lru.end());
        if (last->changed)
            evicted.push_back({last->key, last->bytes, std::move(last->data)});
        erase(last);
    }
    std::sort(evicted.begin(), evicted.end(), [](const Evicted& a, const Evicted& b) {
        return a.key.handle != b.key.handle ? a.key.handle < b.key.handle : a.key.page < b.key.page;
    });
    return evicted;
}

void ResidentPages::recycle(Evicted page)
{
    if (page.data && page.bytes == m_spareBytes && m_spare.size() < kSpareLimit)
        m_spare.push_back(std::move(page.data));
}

void ResidentPages::restore(Evicted page)
{
    if (!page.data || m_index.count(page.key))
        return;
    m_lru.push_back({page.key, page.bytes, true, std::move(page.data)});
    m_index.emplace(page.key, std::prev(m_lru.end()));
    m_held += page.bytes;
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

void ResidentPages::erase(Lru::iterator entry)
{
    if (entry->data) {
        if (entry->bytes != m_spareBytes) {
            m_spare.clear();
            m_spareBytes = entry->bytes;
        }
        if (m_spare.size() < kSpareLimit)
            m_spare.push_back(std::move(entry->data));
    }
    m_held -= entry->bytes;
    m_index.erase(entry->key);
    m_lru.erase(entry);
}

}  // namespace Pixa
