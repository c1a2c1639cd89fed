#pragma once
// A list of live entries, newest first, each known by an id that no other live entry
// has. Ids of removed entries are handed out again, the last removed first, so ids stay
// small however many entries come and go. The session registers its live images in
// one; images keep their reactors and contexts in others.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace Pixa {

template <class T>
class IdRegistry {
public:
    // Adds an entry and returns its id.
    int32_t add(const T& value)
    {
        int32_t id;
        if (!m_spareIds.empty()) {
            id = m_spareIds.back();
            m_spareIds.pop_back();
        } else {
            id = ++m_issued;
        }
        m_entries.push_back({value, id});
        return id;
    }

    // False when no live entry has this id.
    bool remove(int32_t id)
    {
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->id == id) {
                m_entries.erase(std::next(it).base());
                m_spareIds.push_back(id);
                return true;
            }
        }
        return false;
    }

    int count() const { return static_cast<int>(m_entries.size()); }

    // Position 0 is the entry added last; null outside the list.
    T* at(int position)
    {
        if (position < 0 || position >= count())
            return nullptr;
        return &m_entries[m_entries.size() - 1 - static_cast<size_t>(position)].value;
    }

    T* find(int32_t id)
    {
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
            if (it->id == id)
                return &it->value;
        return nullptr;
    }

private:
    struct Entry {
        T value;
        int32_t id;
    };
    std::vector<Entry> m_entries;      // oldest first
    std::vector<int32_t> m_spareIds;   // ids of removed entries, the last removed at the back
    int32_t m_issued = 0;
};

}  // namespace Pixa
