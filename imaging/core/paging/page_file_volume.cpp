#include "imaging/core/paging/page_file_volume_p.h"

#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/file_specifier.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace Pixa {
namespace {

// Compaction moves blocks through a buffer of this size.
constexpr int64_t kMoveChunkBytes = 1048576;
// Holes are closed once they exceed this many bytes and a quarter of the used length.
constexpr int64_t kCompactionMinimumFree = 524288;
constexpr double kCompactionUsedToFreeRatio = 4.0;

// The largest files FAT file systems hold.
constexpr int64_t kFat32FileLimit = 4294967294;
constexpr int64_t kFatFileLimit = 2147483646;

// Holds a block's lock for a scope: shared for transfers, exclusive while it moves.
class BlockLock {
public:
    enum Mode { kShared, kExclusive };
    BlockLock(ReadManyWriteOneLock& lock, Mode mode) : m_lock(lock), m_mode(mode)
    {
        m_mode == kShared ? m_lock.lockRead(-1) : m_lock.lockWrite(-1);
    }
    ~BlockLock() { m_mode == kShared ? m_lock.unlockRead() : m_lock.unlockWrite(); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    ReadManyWriteOneLock& m_lock;
    Mode m_mode;
};

[[noreturn]] void throwTransferFailure(const char* message, int error)
{
    throwPixa<TemporaryFilePagingSystemException>(message, PageFileVolume::errorCode(error));
}

void readFully(const platform::VolumeFile& file, int64_t offset, unsigned char* buffer, size_t bytes)
{
    size_t read = 0;
    if (const int error = file.readAt(offset, buffer, bytes, read))
        throwTransferFailure("Unable to read from paging file.", error);
    // Only pages that were never written lie past the end of the file.
    std::memset(buffer + read, 0, bytes - read);
}

void writeFully(const platform::VolumeFile& file, int64_t offset, const unsigned char* buffer, size_t bytes)
{
    if (const int error = file.writeAt(offset, buffer, bytes))
        throwTransferFailure("Unable to write to paging file.", error);
}

}  // namespace

PageFileVolume::PageFileVolume(const FileSpecifier& file)
{
    const char* path = file.string().c_str();
    if (!*path)
        throwPixa<TemporaryFilePagingSystemException>("Unable to create file.", kPagingPathNotFound);
    if (const int error = platform::VolumeFile::createExclusive(path, m_file)) {
        const std::string message = std::string("Unable to create file: ") + path + "\n";
        throwPixa<TemporaryFilePagingSystemException>(message.c_str(), errorCode(error));
    }
    setLimitsFromFileSystem();
}

PageFileVolume::PageFileVolume(platform::VolumeFile file) : m_file(std::move(file))
{
    setLimitsFromFileSystem();
}

PageFileVolume::~PageFileVolume() = default;

int PageFileVolume::errorCode(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return 0;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
        return 1;
    case EROFS:
        return 2;
    default:
        return 3;
    }
}

void PageFileVolume::setLimitsFromFileSystem()
{
    const platform::FileSystemInfo fs = platform::fileSystemOf(m_file.descriptor());
    int64_t limit = std::numeric_limits<int64_t>::max();
    if (!fs.name.empty() && (fs.name[0] == 'F' || fs.name[0] == 'f'))
        limit = fs.name.size() >= 4 && fs.name[3] == '3' ? kFat32FileLimit : kFatFileLimit;
    if (static_cast<uint64_t>(limit) >= fs.freeBytes)
        limit = static_cast<int64_t>(fs.freeBytes);
    m_sizeLimit = m_ceiling = limit;
}

bool PageFileVolume::reserve(int slotCount, int slotBytes, VolumeBlock*& block)
{
    std::lock_guard guard(m_mutex);
    if (m_freeBytes > kCompactionMinimumFree &&
        static_cast<double>(m_usedEnd) / static_cast<double>(m_freeBytes) < kCompactionUsedToFreeRatio)
        compactLocked();

    const int64_t need = int64_t(slotCount) * slotBytes;
    // Best fit, the first of equals; only a block with less than one slot to spare is
    // taken, so that a block is not kept from the allocation it would fit better.
    auto best = m_freeBlocks.end();
    for (auto it = m_freeBlocks.begin(); it != m_freeBlocks.end(); ++it)
        if ((*it)->size >= need && (best == m_freeBlocks.end() || (*it)->size < (*best)->size))
            best = it;
    std::unique_ptr<VolumeBlock> reserved;
    if (best != m_freeBlocks.end() && (*best)->size - need < slotBytes) {
        reserved = std::move(*best);
        m_freeBlocks.erase(best);
        // The spare bytes stay counted as free until compaction reclaims them.
        m_freeBytes -= need;
    } else if (need < m_sizeLimit - m_usedEnd) {
        reserved = std::make_unique<VolumeBlock>();
        reserved->offset = m_usedEnd;
        m_usedEnd += need;
    } else {
        return false;
    }
    reserved->size = need;
    reserved->slotBytes = slotBytes;
    reserved->slotCount = slotCount;
    block = reserved.get();
    insertByOffset(m_allocatedBlocks, std::move(reserved));
    return true;
}

void PageFileVolume::freeBlock(VolumeBlock* block)
{
    std::lock_guard guard(m_mutex);
    std::unique_ptr<VolumeBlock> freed = take(m_allocatedBlocks, block);
    if (!freed)
        return;
    m_freeBytes += freed->size;
    insertByOffset(m_freeBlocks, std::move(freed));
}

bool PageFileVolume::setSizeLimit(int64_t limit)
{
    if (limit > m_ceiling)
        return false;
    std::lock_guard guard(m_mutex);
    if (m_usedEnd >= limit) {
        m_sizeLimit = m_usedEnd;
        return false;
    }
    if (m_file.resize(limit) != 0)
        return false;
    m_file.claimSpace(limit);
    m_sizeLimit = limit;
    return true;
}

void PageFileVolume::compact()
{
    std::lock_guard guard(m_mutex);
    compactLocked();
}

void PageFileVolume::compactLocked()
{
    std::vector<unsigned char> chunk;
    int64_t end = 0;
    try {
        for (auto& block : m_allocatedBlocks) {
            if (block->offset != end)
                moveBlock(*block, end, chunk);
            end += block->size;
        }
    } catch (...) {
        // Blocks moved so far stay where they are now; the holes are listed anew.
        rebuildFreeList();
        throw;
    }
    m_usedEnd = end;
    rebuildFreeList();
    m_file.resize(end);
}

// Blocks only ever move towards the start of the file, chunk by chunk from their first
// byte, so a chunk is read before anything is written over it.
void PageFileVolume::moveBlock(VolumeBlock& block, int64_t to, std::vector<unsigned char>& chunk)
{
    BlockLock guard(block.lock, BlockLock::kExclusive);
    // Slots past the end of the file were never written: there is nothing to carry.
    const int64_t physicalEnd = m_file.size();
    for (int64_t done = 0; done < block.size; done += kMoveChunkBytes) {
        const int64_t from = block.offset + done;
        if (from >= physicalEnd)
            break;
        const int64_t bytes = std::min(kMoveChunkBytes, block.size - done);
        chunk.resize(static_cast<size_t>(kMoveChunkBytes));
        readFully(m_file, from, chunk.data(), static_cast<size_t>(bytes));
        writeFully(m_file, to + done, chunk.data(), static_cast<size_t>(bytes));
    }
    block.offset = to;
}

void PageFileVolume::rebuildFreeList()
{
    m_freeBlocks.clear();
    m_freeBytes = 0;
    int64_t end = 0;
    auto addHole = [this](int64_t offset, int64_t size) {
        auto hole = std::make_unique<VolumeBlock>();
        hole->offset = offset;
        hole->size = size;
        m_freeBytes += size;
        m_freeBlocks.push_back(std::move(hole));
    };
    for (const auto& block : m_allocatedBlocks) {
        if (block->offset > end)
            addHole(end, block->offset - end);
        end = block->offset + block->size;
    }
    if (m_usedEnd > end)
        addHole(end, m_usedEnd - end);
}

void PageFileVolume::readParts(VolumeBlock& block, platform::VolumeRead* reads, size_t count) const
{
    BlockLock guard(block.lock, BlockLock::kShared);
    for (size_t i = 0; i < count; ++i)
        reads[i].offset += block.offset;
    if (const int error = m_file.readBatch(reads, count))
        throwTransferFailure("Unable to read from paging file.", error);
    // Only pages that were never written lie past the end of the file.
    for (size_t i = 0; i < count; ++i)
        std::memset(static_cast<unsigned char*>(reads[i].buffer) + reads[i].read, 0, reads[i].bytes - reads[i].read);
}

void PageFileVolume::writeSlots(VolumeBlock& block, int64_t firstSlot, int64_t count,
                                const unsigned char* buffer) const
{
    BlockLock guard(block.lock, BlockLock::kShared);
    writeFully(m_file, block.offset + firstSlot * block.slotBytes, buffer,
               static_cast<size_t>(count * block.slotBytes));
}

int64_t PageFileVolume::usedEnd() const
{
    std::lock_guard guard(m_mutex);
    return m_usedEnd;
}

int64_t PageFileVolume::sizeLimit() const
{
    std::lock_guard guard(m_mutex);
    return m_sizeLimit;
}

int64_t PageFileVolume::ceiling() const
{
    return m_ceiling;
}

int64_t PageFileVolume::freeBytes() const
{
    std::lock_guard guard(m_mutex);
    return m_freeBytes;
}

void PageFileVolume::insertByOffset(BlockList& list, std::unique_ptr<VolumeBlock> block)
{
    auto at = std::upper_bound(list.begin(), list.end(), block->offset,
                               [](int64_t offset, const auto& b) { return offset < b->offset; });
    list.insert(at, std::move(block));
}

std::unique_ptr<VolumeBlock> PageFileVolume::take(BlockList& list, const VolumeBlock* block)
{
    auto it = std::find_if(list.begin(), list.end(), [block](const auto& b) { return b.get() == block; });
    if (it == list.end())
        return nullptr;
    std::unique_ptr<VolumeBlock> taken = std::move(*it);
    list.erase(it);
    return taken;
}

}  // namespace Pixa
