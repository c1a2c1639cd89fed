#include "imaging/core/paging/memory_block_store_p.h"

#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Pixa {
namespace {

constexpr size_t kRangeAlignment = 65536;

size_t roundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

MemoryBlockStore::MemoryBlockStore()
{
    // A granule holds whole blocks: a smaller granularity is taken as many times as a
    // block needs.
    const size_t granularity = std::max<size_t>(platform::allocationGranularity(), 1);
    m_granule = roundUp(kBlockBytes, granularity);
    m_blocksPerGranule = static_cast<int64_t>(m_granule) / kBlockBytes;
}

MemoryBlockStore::~MemoryBlockStore()
{
    freeRange();
    for (auto& [address, bytes] : m_outsideRange)
        platform::releaseAddressSpace(address, bytes);
}

void MemoryBlockStore::reserve(int32_t blocks)
{
    if (m_blocksInUse > 0)
        m_pendingBlocks = blocks;
    else
        replaceRange(blocks);
}

void MemoryBlockStore::replaceRange(int32_t blocks)
{
    freeRange();
    m_pendingBlocks = -1;
    const size_t granules = roundUp(static_cast<size_t>(blocks) * kBlockBytes, m_granule) / m_granule;
    const size_t bytes = roundUp(granules * m_granule, kRangeAlignment);
    m_base = static_cast<unsigned char*>(platform::reserveAddressSpace(bytes));
    if (!m_base)
        return;  // no address space: every grant waits for outside memory
    m_reservedBytes = bytes;
    m_blockUsed.assign(bytes / kBlockBytes, 0);
    m_granuleUse.assign(bytes / m_granule, 0);
    m_granuleCommitted.assign(bytes / m_granule, 0);
}

void MemoryBlockStore::freeRange()
{
    platform::releaseAddressSpace(m_base, m_reservedBytes);
    m_base = nullptr;
    m_reservedBytes = 0;
    m_blockUsed.clear();
    m_granuleUse.clear();
    m_granuleCommitted.clear();
    m_idleBytes = 0;
}

int64_t MemoryBlockStore::firstFreeRun(int64_t blocks) const
{
    const int64_t count = blockCount();
    for (int64_t start = 0; start + blocks <= count;) {
        int64_t length = 0;
        while (length < blocks && !m_blockUsed[static_cast<size_t>(start + length)])
            ++length;
        if (length == blocks)
            return start;
        start += length + 1;  // past the used block that ended the run
    }
    return -1;
}

unsigned char* MemoryBlockStore::grant(int64_t blocks)
{
    if (m_pendingBlocks >= 0 && m_blocksInUse == 0)
        replaceRange(m_pendingBlocks);
    if (blocks > blockCount())
        return m_blocksInUse == 0 ? grantOutsideRange(blocks) : nullptr;
    const int64_t first = firstFreeRun(blocks);
    if (first < 0)
        return nullptr;
    commitSpan(granuleOf(first), granuleOf(first + blocks - 1) + 1);
    for (int64_t block = first; block < first + blocks; ++block) {
        ++m_granuleUse[granuleOf(block)];
        m_blockUsed[static_cast<size_t>(block)] = 1;
    }
    m_blocksInUse += blocks;
    return m_base + first * kBlockBytes;
}

// Every run of fresh granules is committed with one call: one call per granule would
// cost a system call and a change of the mapping for each 16 KB. Kept granules read as
// zeros again, as fresh ones do.
void MemoryBlockStore::commitSpan(size_t firstGranule, size_t endGranule)
{
    for (size_t granule = firstGranule; granule < endGranule;) {
        if (m_granuleUse[granule] > 0) {
            ++granule;
            continue;
        }
        const bool kept = m_granuleCommitted[granule] != 0;
        const size_t end = idleRunEnd(granule, endGranule, kept);
        unsigned char* at = m_base + granule * m_granule;
        const size_t bytes = (end - granule) * m_granule;
        if (kept) {
            std::memset(at, 0, bytes);
            m_idleBytes -= int64_t(bytes);
        } else if (platform::commitAddressSpace(at, bytes)) {
            std::fill(m_granuleCommitted.begin() + std::ptrdiff_t(granule),
                      m_granuleCommitted.begin() + std::ptrdiff_t(end), uint8_t(1));
        } else {
            // None of the granules readied so far counts as idle any more.
            decommitIdle(firstGranule, granule);
            throw std::bad_alloc();
        }
        granule = end;
    }
}

size_t MemoryBlockStore::idleRunEnd(size_t granule, size_t end, bool committed) const
{
    while (granule < end && m_granuleUse[granule] == 0 && (m_granuleCommitted[granule] != 0) == committed)
        ++granule;
    return granule;
}

void MemoryBlockStore::decommitIdle(size_t firstGranule, size_t endGranule)
{
    for (size_t granule = firstGranule; granule < endGranule;) {
        const size_t end = idleRunEnd(granule, endGranule, true);
        if (end > granule) {
            platform::decommitAddressSpace(m_base + granule * m_granule, (end - granule) * m_granule);
            std::fill(m_granuleCommitted.begin() + std::ptrdiff_t(granule),
                      m_granuleCommitted.begin() + std::ptrdiff_t(end), uint8_t(0));
        }
        granule = std::max(end, granule + 1);
    }
}

unsigned char* MemoryBlockStore::grantAnyway(int64_t blocks)
{
    unsigned char* address = grant(blocks);
    return address ? address : grantOutsideRange(blocks);
}

// A job that the whole budget cannot hold gets here when it is alone, and a job that
// must not wait when the range is full.
unsigned char* MemoryBlockStore::grantOutsideRange(int64_t blocks)
{
    const size_t bytes = static_cast<size_t>(blocks) * kBlockBytes;
    auto* address = static_cast<unsigned char*>(platform::reserveAddressSpace(bytes));
    if (!address || !platform::commitAddressSpace(address, bytes)) {
        platform::releaseAddressSpace(address, bytes);
        throw std::bad_alloc();
    }
    m_outsideRange.emplace_back(address, bytes);
    m_blocksInUse += blocks;
    return address;
}

void MemoryBlockStore::release(unsigned char* address, int64_t blocks)
{
    if (!address || blocks <= 0)
        return;
    auto outside = std::find_if(m_outsideRange.begin(), m_outsideRange.end(),
                                [address](const auto& grant) { return grant.first == address; });
    if (outside != m_outsideRange.end()) {
        platform::releaseAddressSpace(outside->first, outside->second);
        m_outsideRange.erase(outside);
    } else {
        unmark((address - m_base) / kBlockBytes, blocks);
    }
    m_blocksInUse -= blocks;
    if (m_pendingBlocks >= 0 && m_blocksInUse == 0)
        replaceRange(m_pendingBlocks);
}

void MemoryBlockStore::unmark(int64_t first, int64_t blocks)
{
    if (blocks <= 0)
        return;
    for (int64_t block = first; block < first + blocks; ++block) {
        m_blockUsed[static_cast<size_t>(block)] = 0;
        --m_granuleUse[granuleOf(block)];
    }
    // The granules that held this grant are committed; the first of those left without
    // one stay so while the bound allows.
    const size_t endGranule = granuleOf(first + blocks - 1) + 1;
    size_t keptEnd = granuleOf(first);
    for (; keptEnd < endGranule && m_idleBytes + int64_t(m_granule) <= kMostIdleBytes; ++keptEnd)
        if (m_granuleUse[keptEnd] == 0)
            m_idleBytes += int64_t(m_granule);
    decommitIdle(keptEnd, endGranule);
}

}  // namespace Pixa
