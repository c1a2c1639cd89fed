#pragma once
// The paging system the session keeps tiles in: volumes of hidden temporary files, each
// allocation one contiguous block of one volume. More volumes come from the host's
// callback when every volume is full.
//
// Locks, in the order they are taken: the allocation lock (allocation, release of an
// allocation, the volume list), a volume's mutex, a block's reader/writer lock. The page
// table has a lock of its own that is held only for look-ups and flag changes, never
// while waiting for another lock, so that transfers proceed while an allocation compacts
// a volume.

#include "imaging/core/paging/job_manager.h"
#include "imaging/core/paging/paging_system.h"
#include "imaging/core/values/file_specifier.h"
#include "platform/volume_file.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace Pixa {

class PageFileVolume;
class ResidentPages;
struct VolumeBlock;

class TEV_IMAGING_API WindowsTempPagingSystem : public TemporaryFilePagingSystemInterface, public BudgetSharer {
public:
    // Creates the first volume at exactly this path; throws
    // TemporaryFilePagingSystemException when it cannot.
    explicit WindowsTempPagingSystem(const FileSpecifier& file);
    // The first volume over a file made already; file is the name it was made with.
    WindowsTempPagingSystem(const FileSpecifier& file, platform::VolumeFile volumeFile);
    ~WindowsTempPagingSystem() override;

    bool isWritable(const PageHandle& handle) override;
    PageHandle invalidHandle() override;
    bool isInvalidHandle(const PageHandle& handle) override;
    PageHandle allocate(int rows, int columns, int pageBytes) override;
    PageNumber pageOf(const PageHandle& handle, int tileRow, int tileColumn) override;
    void releasePage(const PageHandle& handle, const PageNumber& page) override;
    void readPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer) override;
    void readPages(const PageHandle& handle, int count, const PageNumber* pages, unsigned char* buffer) override;
    void writePage(const PageHandle& handle, const PageNumber& page, const unsigned char* buffer) override;
    void writePages(const PageHandle& handle, const PageNumber* pages, int count,
                    const unsigned char* buffer) override;
    // With resident pages on, the page is changed in memory (held from now on), else
    // through a copy as the base does.
    void changePage(const PageHandle& handle, const PageNumber& page, int pageBytes, bool keep,
                    const std::function<void(unsigned char*)>& change) override;

    // Bytes offset .. offset + bytes - 1 of each of count pages, side by side in buffer
    // (bytes apart), in one batch of reads: a few lines of tiles without the rest. Throws
    // TemporaryFilePagingSystemException for a page not allocated or a part outside the
    // page.
    void readPageParts(const PageHandle& handle, int count, const PageNumber* pages, int offset, int bytes,
                       unsigned char* buffer);

    bool addVolume(const FileSpecifier& file, int64_t sizeLimit, int& volumeCount) override;
    bool setVolumeSizeLimit(int volume, int64_t limit) override;
    AddPagingVolumeInterface* setAddPagingVolumeCallback(AddPagingVolumeInterface* callback) override;

    // Bytes of single pages (the tiles contexts fetch and store one at a time) kept in
    // memory, most recently used first, and written to the volumes only when they leave
    // it; 0, the start, keeps none. Bands of several pages always go to the volumes.
    // Lowering the limit writes what no longer fits. Meant to be set while no transfers
    // run, as the session does when it sets its memory budget.
    void setResidentLimit(int64_t bytes);
    int64_t residentLimit() const;
    // What the memory budget leaves the resident pages besides the limit, asked before a
    // page is taken in; none, the start, leaves the limit alone. Called under the
    // resident pages' lock.
    void setResidentRoom(std::function<int64_t()> room);
    // The bytes of the resident pages.
    int64_t bytesHeld() const override;
    // Writes back and lets go of resident pages until at most bytes are held.
    void shrinkTo(int64_t bytes) override;

    const FileSpecifier& file() const { return m_file; }
    int volumeCount() const;
    // Null outside 0 .. volumeCount() - 1.
    PageFileVolume* volume(int index) const;

private:
    struct Allocation;
    // Where the pages of a live allocation lie, as one transfer needs it.
    struct Placement {
        PageFileVolume* volume;
        VolumeBlock* block;
        int32_t pageBytes;
    };

    PageHandle makeAllocation(int rows, int columns, int pageBytes, PageFileVolume* volume,
                              VolumeBlock* block);
    // Under the allocation lock; returns the new number of volumes.
    int appendVolume(std::unique_ptr<PageFileVolume> volume, int64_t sizeLimit);
    Allocation* findLive(PageHandle handle) const;
    Placement placementOf(PageHandle handle, int count, const PageNumber* pages) const;
    void releaseAllocation(PageHandle handle, uint32_t generation);
    void readFromVolume(const PageHandle& handle, int count, const PageNumber* pages, unsigned char* buffer);
    void writeToVolume(const PageHandle& handle, const PageNumber* pages, int count, const unsigned char* buffer);
    // Under the resident lock.
    void readThroughResident(const PageHandle& handle, int count, const PageNumber* pages, unsigned char* buffer);
    void writeThroughResident(const PageHandle& handle, const PageNumber* pages, int count,
                              const unsigned char* buffer);
    // Under the resident lock: what the resident pages may hold now.
    int64_t residentCap() const;
    // Under the resident lock: room for incoming bytes more.
    void writeBackEvicted(int64_t cap, int64_t incoming);
    // Under the resident lock, for a page not held yet: false when it may not be held.
    bool makeResidentRoom(int32_t pageBytes);
    // Under the resident lock: the page held to be changed, room made first when it is not
    // held yet (fresh then); null when it may not be held.
    unsigned char* holdChanged(const PageHandle& handle, const PageNumber& page, int32_t pageBytes, bool& fresh);

    FileSpecifier m_file;
    std::vector<std::unique_ptr<PageFileVolume>> m_volumes;
    AddPagingVolumeInterface* m_addVolumeCallback = nullptr;

    // The page table: allocation records by handle; released ones wait in the pool to be
    // handed out again under the same handle.
    std::vector<std::unique_ptr<Allocation>> m_allocations;
    std::vector<PageHandle> m_pool;
    mutable std::shared_mutex m_tableLock;

    mutable std::mutex m_lock;
    // Taken after the allocation lock and before the table's; held across the volume
    // transfers that fill or empty resident pages.
    mutable std::mutex m_residentLock;
    std::unique_ptr<ResidentPages> m_resident;
    std::atomic<bool> m_residentOn{false};
    std::function<int64_t()> m_residentRoom;
};

}  // namespace Pixa
