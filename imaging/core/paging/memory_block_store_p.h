#pragma once
// The job manager's memory: one reserved range of address space cut into 16384-byte
// blocks, committed granule by granule while any of its blocks is granted. Grants
// therefore do not fragment the heap. A granule whose last grant comes back stays
// committed, up to kMostIdleBytes of them, and the next grant that takes it finds it
// cleared as a fresh one would be: where the first touch of fresh memory is dear (a
// virtual machine that maps each new page on its first use), a job that reads a small
// region would otherwise spend more on its grant's pages than on its pixels. Beyond that
// bound, memory goes back to the system as soon as no grant holds it. Not locked: the job
// manager serialises every call.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Pixa {

class MemoryBlockStore {
public:
    static constexpr int64_t kBlockBytes = 16384;
    // Committed memory kept without a grant: a band of tiles of a wide image.
    static constexpr int64_t kMostIdleBytes = int64_t(16) << 20;

    MemoryBlockStore();
    ~MemoryBlockStore();
    MemoryBlockStore(const MemoryBlockStore&) = delete;
    MemoryBlockStore& operator=(const MemoryBlockStore&) = delete;

    // A range for this many blocks replaces the present one: at once when nothing is
    // granted, otherwise as soon as the last grant comes back, so that no grant loses
    // its memory.
    void reserve(int32_t blocks);

    // The first run of blocks free in the range; null when none is. A run longer than
    // the whole range gets memory of its own. Throws std::bad_alloc when the system
    // has no memory to commit.
    unsigned char* grant(int64_t blocks);
    // The same, but never null: with no run free in the range, memory of its own.
    unsigned char* grantAnyway(int64_t blocks);
    void release(unsigned char* address, int64_t blocks);

    int64_t blocksInUse() const { return m_blocksInUse; }
    // Committed bytes of the range that no grant holds.
    int64_t idleBytes() const { return m_idleBytes; }
    int32_t blockCount() const { return static_cast<int32_t>(m_blockUsed.size()); }

private:
    void replaceRange(int32_t blocks);
    void freeRange();
    int64_t firstFreeRun(int64_t blocks) const;
    unsigned char* grantOutsideRange(int64_t blocks);
    // Readies the granules of the span that hold no grant for one: fresh ones are
    // committed, a run per call, and kept ones cleared. Throws std::bad_alloc when the
    // system has no memory, with the span's granules that hold no grant given back.
    void commitSpan(size_t firstGranule, size_t endGranule);
    // Clears blocks of the range; the granules left without a grant stay committed while
    // the idle bound allows, the others are given back.
    void unmark(int64_t first, int64_t blocks);
    // The end of the run of granules from granule on, at most end, that hold no grant and
    // are committed or not as asked.
    size_t idleRunEnd(size_t granule, size_t end, bool committed) const;
    // Gives back every committed granule without a grant in the span, a run per call;
    // the idle count is the caller's to settle.
    void decommitIdle(size_t firstGranule, size_t endGranule);
    size_t granuleOf(int64_t block) const { return static_cast<size_t>(block / m_blocksPerGranule); }

    size_t m_granule;                  // bytes committed and given back together
    int64_t m_blocksPerGranule;
    unsigned char* m_base = nullptr;
    size_t m_reservedBytes = 0;
    std::vector<uint8_t> m_blockUsed;      // 1 per granted block
    std::vector<uint16_t> m_granuleUse;    // granted blocks per granule
    std::vector<uint8_t> m_granuleCommitted;  // 1 while committed, granted or idle
    int64_t m_idleBytes = 0;
    int64_t m_blocksInUse = 0;
    int32_t m_pendingBlocks = -1;          // a range waiting for the grants to come back
    std::vector<std::pair<unsigned char*, size_t>> m_outsideRange;
};

}  // namespace Pixa
