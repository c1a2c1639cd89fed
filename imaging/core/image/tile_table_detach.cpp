// Leaving the source file: the tiles of an image over a file that still lie in
// file-backed storage move into the session's temporary storage.

#include "imaging/core/image/delay_load_paging_system.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/image/tile_table.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <mutex>
#include <vector>

namespace Pixa {

void TileTable::detachFromSource()
{
    auto* delayLoad = dynamic_cast<DelayLoadPageSystem*>(m_sourcePaging);
    if (!delayLoad && !dynamic_cast<DirectReadPagingSystem*>(m_sourcePaging))
        return;
    // A delay-load table that keeps tiles has a page in its store for every one of them.
    // Its store handle is asked first: handing over the last tile ends the table.
    const bool keeps = delayLoad && delayLoad->isWritable(m_sourceHandle);
    const PageHandle store = keeps ? delayLoad->backingHandle(m_sourceHandle) : PageHandle(-1);
    ProgressCallbackInterface* progress = delayLoad ? requiredImagingServices().progressCallback() : nullptr;

    std::vector<unsigned char> buffer;
    for (int i = 0; i < m_tileCount; ++i) {
        // The tile is moved whatever the answer: a half-detached image would still
        // need its file.
        if (progress)
            progress->onProcessRow(i, m_tileCount);
        TileEntry* entry = m_tiles[i].load(std::memory_order_acquire);
        lockWriteIfSafe(entry);
        try {
            if (entry->pagingSystem() == m_sourcePaging && entry->pageHandle() == m_sourceHandle) {
                buffer.resize(size_t(m_pageBytes));
                if (keeps) {
                    PageNumber page = 0;
                    delayLoad->takeOverPage(m_sourceHandle, entry->pageOffset(), buffer.data(), page);
                    entry->setPageLocation(m_pagingSystem, store, page);
                } else {
                    moveToPrivatePage(entry, buffer.data());
                }
            }
        } catch (...) {
            unlockWrite(entry);
            throw;
        }
        unlockWrite(entry);
    }
}

// The file's page is given back only once the pixels lie in the private page.
void TileTable::moveToPrivatePage(TileEntry* entry, unsigned char* buffer)
{
    const PageLocation at = writeLocation(entry);
    if (entry->readInto(buffer))
        at.system->writePage(at.handle, at.page, buffer);
    moveTo(entry, at);
}

}  // namespace Pixa
