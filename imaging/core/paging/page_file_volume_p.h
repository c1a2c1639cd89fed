#pragma once
// One file of the temporary-file paging system: a store of blocks, each holding the
// pages of one allocation side by side so that neighbouring tiles move in one transfer.
// Freed blocks are reused only when they fit almost exactly; otherwise the file grows at
// its end, and compaction closes the holes once they are worth it.

#include "imaging/core/export.h"
#include "imaging/core/services/run_time.h"
#include "platform/volume_file.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Pixa {

class FileSpecifier;

// A stretch of the file: the pages of one allocation, or free space. Transfers hold its
// read lock, so a compaction moving it waits for them and they wait for the move.
struct VolumeBlock {
    int64_t offset = 0;
    int64_t size = 0;
    int32_t slotBytes = 1;
    int32_t slotCount = 0;
    WinReadWriteLock lock;
};

// The reads of one transfer, for PageFileVolume::readParts: the few of a tile or a run
// stay on the stack, the many of a scattered band go to the heap.
class VolumeReadBatch {
public:
    void add(int64_t offset, unsigned char* buffer, size_t bytes)
    {
        const platform::VolumeRead read{offset, buffer, bytes, 0};
        if (m_count < kInline) {
            m_inline[m_count++] = read;
            return;
        }
        if (m_more.empty())
            m_more.assign(m_inline, m_inline + kInline);
        m_more.push_back(read);
        ++m_count;
    }
    platform::VolumeRead* data() { return m_more.empty() ? m_inline : m_more.data(); }
    size_t size() const { return m_count; }

private:
    static constexpr size_t kInline = 4;
    platform::VolumeRead m_inline[kInline];
    std::vector<platform::VolumeRead> m_more;
    size_t m_count = 0;
};

class TEV_IMAGING_API PageFileVolume {
public:
    // Creates the volume file at exactly this path; throws
    // TemporaryFilePagingSystemException when it cannot.
    explicit PageFileVolume(const FileSpecifier& file);
    // A volume over a file made already.
    explicit PageFileVolume(platform::VolumeFile file);
    ~PageFileVolume();

    PageFileVolume(const PageFileVolume&) = delete;
    PageFileVolume& operator=(const PageFileVolume&) = delete;

    // Room for slotCount slots of slotBytes each, in one block.
    bool reserve(int slotCount, int slotBytes, VolumeBlock*& block);
    void freeBlock(VolumeBlock* block);
    bool setSizeLimit(int64_t limit);
    void compact();

    // One transfer of count slots from firstSlot on. Throws
    // TemporaryFilePagingSystemException when the file refuses it.
    void writeSlots(VolumeBlock& block, int64_t firstSlot, int64_t count, const unsigned char* buffer) const;
    // Parts of one block in one batch of reads, each read's offset counted from the
    // block's start (it comes back counted from the file's); what lies past the end of
    // the file reads as zeros. Throws TemporaryFilePagingSystemException when the file
    // refuses one.
    void readParts(VolumeBlock& block, platform::VolumeRead* reads, size_t count) const;

    int64_t usedEnd() const;
    int64_t sizeLimit() const;
    int64_t ceiling() const;
    int64_t freeBytes() const;

    // Errors of the volume file as the exception codes tell them apart.
    static int errorCode(int error);

private:
    using BlockList = std::vector<std::unique_ptr<VolumeBlock>>;

    void setLimitsFromFileSystem();
    void compactLocked();
    void moveBlock(VolumeBlock& block, int64_t to, std::vector<unsigned char>& chunk);
    void rebuildFreeList();
    static void insertByOffset(BlockList& list, std::unique_ptr<VolumeBlock> block);
    static std::unique_ptr<VolumeBlock> take(BlockList& list, const VolumeBlock* block);

    platform::VolumeFile m_file;
    int64_t m_usedEnd = 0;
    int64_t m_sizeLimit = 0;
    int64_t m_ceiling = 0;
    int64_t m_freeBytes = 0;
    mutable std::mutex m_mutex;
    BlockList m_allocatedBlocks;  // ascending offsets
    BlockList m_freeBlocks;       // ascending offsets
};

}  // namespace Pixa
