#pragma once
// The page tables a file-backed paging system has handed out, by handle. A handle is a
// number that is never handed out twice, so a handle kept past its table's end finds
// nothing instead of memory that has gone. An operation holds its table through a
// shared pointer, so a table outlives the call that finds it even when another thread
// releases its last page meanwhile.

#include "imaging/core/paging/paging_system.h"
#include "imaging/core/values/exceptions.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace Pixa {

// The paging systems' answer to a handle or page they do not know:
// TemporaryFilePagingSystemException "Page not allocated." (code 3).
[[noreturn]] inline void throwPageNotAllocated()
{
    throwPixa<TemporaryFilePagingSystemException>("Page not allocated.", kPagingOtherFailure);
}

template <class Table>
class PageTableRegistry {
public:
    PageHandle add(std::shared_ptr<Table> table)
    {
        std::lock_guard guard(m_lock);
        const PageHandle handle = m_next++;
        m_tables.emplace(handle, std::move(table));
        return handle;
    }

    // Null when the handle names no live table.
    std::shared_ptr<Table> find(PageHandle handle) const
    {
        std::lock_guard guard(m_lock);
        const auto found = m_tables.find(handle);
        return found == m_tables.end() ? nullptr : found->second;
    }

    // The table; throws when the handle names none.
    std::shared_ptr<Table> get(PageHandle handle) const
    {
        std::shared_ptr<Table> table = find(handle);
        if (!table)
            throwPageNotAllocated();
        return table;
    }

    void remove(PageHandle handle)
    {
        std::shared_ptr<Table> gone;  // destroyed after the lock is let go
        std::lock_guard guard(m_lock);
        const auto found = m_tables.find(handle);
        if (found == m_tables.end())
            return;
        gone = std::move(found->second);
        m_tables.erase(found);
    }

private:
    mutable std::mutex m_lock;
    std::unordered_map<PageHandle, std::shared_ptr<Table>> m_tables;
    PageHandle m_next = 1;
};

}  // namespace Pixa
