#include "imaging/core/paging/temp_paging_system.h"

#include "imaging/core/paging/add_paging_volume_interface.h"
#include "imaging/core/paging/page_file_volume_p.h"
#include "imaging/core/paging/resident_pages_p.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pixa {

AddPagingVolumeInterface::~AddPagingVolumeInterface() = default;

struct WindowsTempPagingSystem::Allocation {
    PageHandle handle = 0;
    uint32_t generation = 0;  // grows each time the record is handed out again
    bool live = false;
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t pageBytes = 0;
    int32_t pageCount = 0;
    // Page i lies in slot i of the block.
    std::vector<uint8_t> inUse;
    int32_t pagesInUse = 0;
    PageFileVolume* volume = nullptr;
    VolumeBlock* block = nullptr;
};

namespace {

constexpr PageHandle kNoTempPage = -1;

[[noreturn]] void throwNotAllocated()
{
    throwPixa<TemporaryFilePagingSystemException>("Page not allocated.", kPagingOtherFailure);
}

int saturatedInt(int64_t value)
{
    return static_cast<int>(std::min<int64_t>(value, std::numeric_limits<int>::max()));
}

// Hands each run of neighbouring pages of the list to each (index of its first, length).
template <class Each>
void forEachRun(int count, const PageNumber* pages, Each each)
{
    for (int first = 0; first < count;) {
        int length = 1;
        while (first + length < count && pages[first + length] == pages[first + length - 1] + 1)
            ++length;
        each(first, length);
        first += length;
    }
}

// One read for each run of neighbouring pages, into buffer page after page.
void addRuns(int64_t slotBytes, int32_t pageBytes, int count, const PageNumber* pages, unsigned char* buffer,
             VolumeReadBatch& reads)
{
    forEachRun(count, pages, [&](int first, int length) {
        reads.add(int64_t(pages[first]) * slotBytes, buffer + int64_t(first) * pageBytes,
                  size_t(int64_t(length) * slotBytes));
    });
}

}  // namespace

WindowsTempPagingSystem::WindowsTempPagingSystem(const FileSpecifier& file)
    : m_file(file), m_resident(std::make_unique<ResidentPages>())
{
    m_volumes.push_back(std::make_unique<PageFileVolume>(file));
}

WindowsTempPagingSystem::WindowsTempPagingSystem(const FileSpecifier& file, platform::VolumeFile volumeFile)
    : m_file(file), m_resident(std::make_unique<ResidentPages>())
{
    m_volumes.push_back(std::make_unique<PageFileVolume>(std::move(volumeFile)));
}

WindowsTempPagingSystem::~WindowsTempPagingSystem() = default;

bool WindowsTempPagingSystem::isWritable(const PageHandle&)
{
    return true;
}

PageHandle WindowsTempPagingSystem::invalidHandle()
{
    return kNoTempPage;
}

bool WindowsTempPagingSystem::isInvalidHandle(const PageHandle& handle)
{
    return isAllOnes(handle);
}

PageHandle WindowsTempPagingSystem::allocate(int rows, int columns, int pageBytes)
{
    if (rows <= 0 || columns <= 0 || pageBytes <= 0)
        return kNoTempPage;
    const int64_t pageCount = int64_t(rows) * columns;
    if (pageCount > std::numeric_limits<int32_t>::max())
        return kNoTempPage;

    std::lock_guard guard(m_lock);
    for (;;) {
        for (const auto& volume : m_volumes) {
            VolumeBlock* block = nullptr;
            if (volume->reserve(static_cast<int>(pageCount), pageBytes, block))
                return makeAllocation(rows, columns, pageBytes, volume.get(), block);
        }
        if (!m_addVolumeCallback)
            return kNoTempPage;
        FileSpecifier file;
        int64_t sizeLimit = 0;
        if (!m_addVolumeCallback->requestVolume(saturatedInt(pageCount * pageBytes), file, sizeLimit))
            return kNoTempPage;
        appendVolume(std::make_unique<PageFileVolume>(file), sizeLimit);
    }
}

PageHandle WindowsTempPagingSystem::makeAllocation(int rows, int columns, int pageBytes,
                                                   PageFileVolume* volume, VolumeBlock* block)
{
    std::unique_lock table(m_tableLock);
    Allocation* record;
    if (!m_pool.empty()) {
        record = m_allocations[static_cast<size_t>(m_pool.back())].get();
        m_pool.pop_back();
        ++record->generation;
    } else {
        m_allocations.push_back(std::make_unique<Allocation>());
        record = m_allocations.back().get();
        record->handle = static_cast<PageHandle>(m_allocations.size() - 1);
    }
    record->live = true;
    record->rows = rows;
    record->columns = columns;
    record->pageBytes = pageBytes;
    record->pageCount = rows * columns;
    record->inUse.assign(static_cast<size_t>(record->pageCount), 0);
    record->pagesInUse = 0;
    record->volume = volume;
    record->block = block;
    return record->handle;
}

WindowsTempPagingSystem::Allocation* WindowsTempPagingSystem::findLive(PageHandle handle) const
{
    if (handle < 0 || static_cast<uint64_t>(handle) >= m_allocations.size())
        return nullptr;
    Allocation* record = m_allocations[static_cast<size_t>(handle)].get();
    return record->live ? record : nullptr;
}

PageNumber WindowsTempPagingSystem::pageOf(const PageHandle& handle, int tileRow, int tileColumn)
{
    std::unique_lock table(m_tableLock);
    Allocation* record = findLive(handle);
    if (!record || tileRow < 0 || tileRow >= record->rows || tileColumn < 0 || tileColumn >= record->columns)
        throwNotAllocated();
    const PageNumber page = PageNumber(record->columns) * tileRow + tileColumn;
    uint8_t& inUse = record->inUse[static_cast<size_t>(page)];
    if (!inUse) {
        inUse = 1;
        ++record->pagesInUse;
    }
    return page;
}

void WindowsTempPagingSystem::releasePage(const PageHandle& handle, const PageNumber& page)
{
    uint32_t generation;
    {
        std::unique_lock table(m_tableLock);
        Allocation* record = findLive(handle);
        if (!record || page < 0 || page >= record->pageCount)
            return;
        uint8_t& inUse = record->inUse[static_cast<size_t>(page)];
        if (inUse) {
            inUse = 0;
            --record->pagesInUse;
        }
        if (record->pagesInUse > 0)
            return;
        generation = record->generation;
    }
    // The allocation lock comes before the table's, so the table is let go first and
    // the record checked again under both.
    releaseAllocation(handle, generation);
}

void WindowsTempPagingSystem::releaseAllocation(PageHandle handle, uint32_t generation)
{
    std::lock_guard guard(m_lock);
    // The allocation's resident pages go before its block is free, and no write-back of
    // them can be under way meanwhile: it would land in space another allocation may get.
    std::unique_lock resident(m_residentLock);
    PageFileVolume* volume;
    VolumeBlock* block;
    {
        std::unique_lock table(m_tableLock);
        Allocation* record = findLive(handle);
        if (!record || record->generation != generation || record->pagesInUse > 0)
            return;
        record->live = false;
        record->inUse = {};
        volume = record->volume;
        block = record->block;
        m_pool.push_back(handle);
    }
    m_resident->forget(handle);
    resident.unlock();
    volume->freeBlock(block);
}

WindowsTempPagingSystem::Placement WindowsTempPagingSystem::placementOf(PageHandle handle, int count,
                                                                        const PageNumber* pages) const
{
    std::shared_lock table(m_tableLock);
    const Allocation* record = findLive(handle);
    if (!record)
        throwNotAllocated();
    for (int i = 0; i < count; ++i)
        if (pages[i] < 0 || pages[i] >= record->pageCount)
            throwNotAllocated();
    return {record->volume, record->block, record->pageBytes};
}

// Consecutive list entries on consecutive slots make one run, and each run is one
// transfer, so that a band of neighbouring tiles costs one system call.
void WindowsTempPagingSystem::readPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer)
{
    readPages(handle, 1, &page, buffer);
}

void WindowsTempPagingSystem::readPages(const PageHandle& handle, int count, const PageNumber* pages,
                                        unsigned char* buffer)
{
    if (!m_residentOn.load(std::memory_order_acquire)) {
        readFromVolume(handle, count, pages, buffer);
        return;
    }
    std::lock_guard guard(m_residentLock);
    readThroughResident(handle, count, pages, buffer);
}

void WindowsTempPagingSystem::readPageParts(const PageHandle& handle, int count, const PageNumber* pages, int offset,
                                            int bytes, unsigned char* buffer)
{
    if (count <= 0)
        return;
    const Placement at = placementOf(handle, count, pages);
    if (offset < 0 || bytes < 0 || int64_t(offset) + bytes > at.pageBytes)
        throwNotAllocated();
    std::unique_lock resident(m_residentLock, std::defer_lock);
    const bool residentOn = m_residentOn.load(std::memory_order_acquire);
    if (residentOn)
        resident.lock();
    VolumeReadBatch reads;
    for (int i = 0; i < count; ++i) {
        unsigned char* to = buffer + size_t(bytes) * size_t(i);
        // A held page may be newer than the volume's copy.
        if (const unsigned char* held = residentOn ? m_resident->find({handle, pages[i]}) : nullptr)
            std::memcpy(to, held + offset, size_t(bytes));
        else
            reads.add(int64_t(pages[i]) * at.block->slotBytes + offset, to, size_t(bytes));
    }
    at.volume->readParts(*at.block, reads.data(), reads.size());
}

void WindowsTempPagingSystem::writePage(const PageHandle& handle, const PageNumber& page,
                                        const unsigned char* buffer)
{
    writePages(handle, &page, 1, buffer);
}

void WindowsTempPagingSystem::writePages(const PageHandle& handle, const PageNumber* pages, int count,
                                         const unsigned char* buffer)
{
    if (!m_residentOn.load(std::memory_order_acquire)) {
        writeToVolume(handle, pages, count, buffer);
        return;
    }
    std::lock_guard guard(m_residentLock);
    writeThroughResident(handle, pages, count, buffer);
}

void WindowsTempPagingSystem::changePage(const PageHandle& handle, const PageNumber& page, int pageBytes, bool keep,
                                         const std::function<void(unsigned char*)>& change)
{
    if (m_residentOn.load(std::memory_order_acquire)) {
        std::unique_lock guard(m_residentLock);
        // A page held at the caller's size is changed where it is, without a look at the
        // allocation's record: only pages of live allocations are held, at their size.
        if (unsigned char* held = m_resident->use({handle, page}, pageBytes, true)) {
            change(held);
            return;
        }
        bool fresh = false;
        if (unsigned char* held = holdChanged(handle, page, placementOf(handle, 1, &page).pageBytes, fresh)) {
            if (fresh && keep) {
                try {
                    readFromVolume(handle, 1, &page, held);
                } catch (...) {
                    // Room that never got the page's bytes must not reach the volume.
                    m_resident->drop({handle, page});
                    throw;
                }
            }
            change(held);
            return;
        }
    }
    PagingSystemInterface::changePage(handle, page, pageBytes, keep, change);
}

// Runs of neighbouring pages are read whole, and all the runs in one batch.
void WindowsTempPagingSystem::readFromVolume(const PageHandle& handle, int count, const PageNumber* pages,
                                             unsigned char* buffer)
{
    if (count <= 0)
        return;
    const Placement at = placementOf(handle, count, pages);
    VolumeReadBatch reads;
    addRuns(at.block->slotBytes, at.pageBytes, count, pages, buffer, reads);
    at.volume->readParts(*at.block, reads.data(), reads.size());
}

void WindowsTempPagingSystem::writeToVolume(const PageHandle& handle, const PageNumber* pages, int count,
                                            const unsigned char* buffer)
{
    if (count <= 0)
        return;
    const Placement at = placementOf(handle, count, pages);
    forEachRun(count, pages, [&](int first, int length) {
        at.volume->writeSlots(*at.block, pages[first], length, buffer + int64_t(first) * at.pageBytes);
    });
}

// Held pages come from memory; the others are read from the volume, in runs as long as
// the held ones leave them. Pages read are not kept: a tile that is read to be changed
// is kept when it is stored, and copying every page read in would cost a copy more for
// each tile of a region read once.
void WindowsTempPagingSystem::readThroughResident(const PageHandle& handle, int count, const PageNumber* pages,
                                                  unsigned char* buffer)
{
    if (count <= 0)
        return;
    const Placement at = placementOf(handle, count, pages);
    const size_t pageBytes = size_t(at.pageBytes);
    VolumeReadBatch reads;
    for (int first = 0; first < count;) {
        if (const unsigned char* held = m_resident->find({handle, pages[first]})) {
            std::memcpy(buffer + pageBytes * size_t(first), held, pageBytes);
            ++first;
            continue;
        }
        int end = first + 1;
        while (end < count && !m_resident->find({handle, pages[end]}))
            ++end;
        addRuns(at.block->slotBytes, at.pageBytes, end - first, pages + first, buffer + pageBytes * size_t(first),
                reads);
        first = end;
    }
    at.volume->readParts(*at.block, reads.data(), reads.size());
}

// A single page stays in memory, changed. So does a band while memory has room for it
// beside what is held: an image that fits the budget, built or pasted band by band, never
// reaches the volume. A band beyond that room goes to the volume, pushing out no page for
// it, and copies held of its pages are out of date from then on.
void WindowsTempPagingSystem::writeThroughResident(const PageHandle& handle, const PageNumber* pages, int count,
                                                   const unsigned char* buffer)
{
    if (count <= 0)
        return;
    const int32_t pageBytes = placementOf(handle, count, pages).pageBytes;
    bool fresh = false;
    if (unsigned char* held = count == 1 ? holdChanged(handle, pages[0], pageBytes, fresh) : nullptr) {
        std::memcpy(held, buffer, size_t(pageBytes));
        return;
    }
    if (count > 1 && m_resident->bytesHeld() + int64_t(count) * pageBytes <= residentCap()) {
        for (int i = 0; i < count; ++i)
            std::memcpy(m_resident->hold({handle, pages[i]}, pageBytes, true),
                        buffer + int64_t(i) * pageBytes, size_t(pageBytes));
        return;
    }
    for (int i = 0; i < count; ++i)
        m_resident->drop({handle, pages[i]});
    writeToVolume(handle, pages, count, buffer);
}

int64_t WindowsTempPagingSystem::residentCap() const
{
    const int64_t limit = m_resident->limit();
    return m_residentRoom ? std::min(limit, m_residentRoom()) : limit;
}

// Pages leave before the new one comes, so that the pages held never exceed what they may
// hold, not even for a moment.
bool WindowsTempPagingSystem::makeResidentRoom(int32_t pageBytes)
{
    const int64_t cap = residentCap();
    if (pageBytes > cap)
        return false;
    writeBackEvicted(cap, pageBytes);
    return true;
}

// A page held at its size is used as it is: one look-up on the way of every tile change.
unsigned char* WindowsTempPagingSystem::holdChanged(const PageHandle& handle, const PageNumber& page,
                                                    int32_t pageBytes, bool& fresh)
{
    const ResidentPages::Key key{handle, page};
    unsigned char* held = m_resident->use(key, pageBytes, true);
    fresh = held == nullptr;
    if (fresh && makeResidentRoom(pageBytes))
        held = m_resident->hold(key, pageBytes, true);
    return held;
}

// One transfer per page: a copy to join neighbours costs more than the calls it saves.
void WindowsTempPagingSystem::writeBackEvicted(int64_t cap, int64_t incoming)
{
    std::vector<ResidentPages::Evicted> evicted = m_resident->evictOverLimit(cap, incoming);
    size_t next = 0;
    // Pages the volume refused stay held, changed, so that a failed write loses nothing.
    struct KeepUnwritten {
        ResidentPages& resident;
        std::vector<ResidentPages::Evicted>& evicted;
        size_t& next;
        ~KeepUnwritten()
        {
            for (size_t i = next; i < evicted.size(); ++i)
                resident.restore(std::move(evicted[i]));
        }
    } keep{*m_resident, evicted, next};
    for (; next < evicted.size(); ++next) {
        writeToVolume(evicted[next].key.handle, &evicted[next].key.page, 1, evicted[next].data.get());
        m_resident->recycle(std::move(evicted[next]));
    }
}

void WindowsTempPagingSystem::setResidentLimit(int64_t bytes)
{
    std::lock_guard guard(m_residentLock);
    m_resident->setLimit(bytes);
    writeBackEvicted(residentCap(), 0);
    m_residentOn.store(m_resident->enabled(), std::memory_order_release);
}

void WindowsTempPagingSystem::setResidentRoom(std::function<int64_t()> room)
{
    std::lock_guard guard(m_residentLock);
    m_residentRoom = std::move(room);
}

int64_t WindowsTempPagingSystem::bytesHeld() const
{
    return m_resident->bytesHeld();
}

void WindowsTempPagingSystem::shrinkTo(int64_t bytes)
{
    std::lock_guard guard(m_residentLock);
    writeBackEvicted(std::min(bytes, residentCap()), 0);
}

int64_t WindowsTempPagingSystem::residentLimit() const
{
    std::lock_guard guard(m_residentLock);
    return m_resident->limit();
}

bool WindowsTempPagingSystem::addVolume(const FileSpecifier& file, int64_t sizeLimit, int& volumeCount)
{
    auto volume = std::make_unique<PageFileVolume>(file);
    std::lock_guard guard(m_lock);
    volumeCount = appendVolume(std::move(volume), sizeLimit);
    return true;
}

int WindowsTempPagingSystem::appendVolume(std::unique_ptr<PageFileVolume> volume, int64_t sizeLimit)
{
    if (sizeLimit > 0)
        volume->setSizeLimit(sizeLimit);
    m_volumes.push_back(std::move(volume));
    return static_cast<int>(m_volumes.size());
}

bool WindowsTempPagingSystem::setVolumeSizeLimit(int volume, int64_t limit)
{
    std::lock_guard guard(m_lock);
    if (volume < 0 || static_cast<size_t>(volume) >= m_volumes.size())
        return false;
    return m_volumes[static_cast<size_t>(volume)]->setSizeLimit(limit);
}

AddPagingVolumeInterface* WindowsTempPagingSystem::setAddPagingVolumeCallback(AddPagingVolumeInterface* callback)
{
    std::lock_guard guard(m_lock);
    return std::exchange(m_addVolumeCallback, callback);
}

int WindowsTempPagingSystem::volumeCount() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_volumes.size());
}

PageFileVolume* WindowsTempPagingSystem::volume(int index) const
{
    std::lock_guard guard(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_volumes.size())
        return nullptr;
    return m_volumes[static_cast<size_t>(index)].get();
}

}  // namespace Pixa
