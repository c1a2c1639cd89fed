/*
 * Keeps what is known of one tile: its position, where its page lies, whether it is blank, and how
 * many tables share it. The table that uses an entry takes its lock and does the deleting; the
 * entry itself only counts and answers.
 */
#include "imaging/core/image/tile_entry.h"

#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/services/run_time.h"
#include "imaging/core/values/exceptions.h"

namespace Pixa {

TileEntry::TileEntry(int tileRow, int tileColumn, bool threadSafe)
    : m_tileRow(tileRow), m_tileColumn(tileColumn)
{
    if (threadSafe)
        m_lock.reset(requiredImagingServices().runTime()->createReadManyWriteOneLock());
}

TileEntry::TileEntry(const TileKey& key) : TileEntry(key.tileRow, key.tileColumn, true) {}

TileEntry::~TileEntry() = default;

void TileEntry::setBlank(bool blank)
{
    // A shared entry keeps its flag, since the change would show in the other tables too.
    if (references() < 2)
        m_blank = blank;
}

int TileEntry::dropReference()
{
    // A failed exchange reloads count. Two sharers leaving at once get 1 and 0, so just one of
    // them sees the last reference go; a count of 0 stays 0.
    int32_t count = m_references.load(std::memory_order_acquire);
    while (count > 0 && !m_references.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
        ;
    return count > 0 ? count - 1 : 0;
}

void TileEntry::setPageLocation(PagingSystemInterface* system, PageHandle handle, PageNumber offset)
{
    m_pagingSystem = system;
    m_pageHandle = handle;
    m_pageOffset = offset;
}

void TileEntry::getPageLocation(PagingSystemInterface*& system, PageHandle& handle, PageNumber& offset) const
{
    system = m_pagingSystem;
    handle = m_pageHandle;
    offset = m_pageOffset;
}

bool TileEntry::readInto(unsigned char* buffer) const
{
    // For a blank tile the buffer is left as it was; filling it is the caller's part.
    if (m_blank)
        return false;
    m_pagingSystem->readPage(m_pageHandle, m_pageOffset, buffer);
    return true;
}

}  // namespace Pixa
