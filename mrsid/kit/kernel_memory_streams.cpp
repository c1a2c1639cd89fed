/*
 * Streams over memory blocks, built on one base that opens, closes, reads and seeks. The base
 * keeps the position and end flag, and the derived stream hands it the block and extent. The
 * dynamic stream grows its block on write through a replaceable allocator and tracks bytes written
 * apart from capacity. The buffer stream has a fixed length and either owns its block or borrows
 * the caller's. Both refuse allocate() while open.
 */
#include "mrsid/kit/kernel_memory_streams.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace Nimbrel {
int32_t KernelMemoryStream::open()
{
    if (m_open)
        return KernelStatus::kSuccess;
    m_endOfFile = false;
    m_open = true;
    m_position = 0;
    return KernelStatus::kSuccess;
}

int32_t KernelMemoryStream::close()
{
    if (m_open) {
        // Puts the position past the data, so the buffer stream, whose read and write do not test
        // m_open, moves no bytes until the position is set again.
        m_position = UINT32_MAX;
        m_open = false;
    }
    return KernelStatus::kSuccess;
}

uint32_t KernelMemoryStream::readFrom(const uint8_t* block, uint32_t extent, void* buffer,
                                      uint32_t count)
{
    if (m_position > extent)
        return 0;
    const uint32_t taken = std::min(extent - m_position, count);
    if (taken > 0)
        std::memcpy(buffer, block + m_position, taken);
    m_position += taken;
    // With 10 bytes and position 8, a read of 4 takes 2 and sets the flag; a read of 2 leaves it
    // clear.
    m_endOfFile = taken < count;
    return taken;
}

int32_t KernelMemoryStream::seekWithin(int64_t offset, int32_t origin, uint32_t extent)
{
    if (offset < INT32_MIN || offset > INT32_MAX)
        return KernelStatus::kOffsetOutOfRange;
    int64_t target;
    switch (origin) {
    case kSeekFromStart:
        target = offset;
        break;
    case kSeekFromCurrent:
        target = int64_t(m_position) + offset;
        break;
    case kSeekFromEnd:
        target = int64_t(extent) + offset;
        break;
    default:
        return KernelStatus::kFailure;
    }
    m_endOfFile = false;
    // The extent itself is a valid target, the place where appending starts. A target outside is
    // refused with the position unchanged, though the end flag is already cleared.
    if (target < 0 || target > int64_t(extent))
        return KernelStatus::kFailure;
    m_position = uint32_t(target);
    return KernelStatus::kSuccess;
}

KernelDynamicMemoryStream::~KernelDynamicMemoryStream()
{
    close();
    if (m_block)
        m_free(m_block);
}

int32_t KernelDynamicMemoryStream::allocate(uint32_t capacity)
{
    if (m_open)
        return KernelStatus::kStreamIsOpen;
    // The old block goes before the new one is requested, so a failure leaves the stream with no
    // block and zero capacity.
    if (m_block)
        m_free(m_block);
    m_block = nullptr;
    m_capacity = 0;
    m_size = 0;
    try {
        m_block = static_cast<uint8_t*>(m_allocate(capacity));
    } catch (...) {
        m_block = nullptr;
    }
    if (!m_block)
        return KernelStatus::kOutOfMemory;
    m_requestedCapacity = capacity;
    m_capacity = capacity;
    m_position = 0;
    m_endOfFile = false;
    return KernelStatus::kSuccess;
}

uint32_t KernelDynamicMemoryStream::read(void* buffer, uint32_t count)
{
    m_lastStatus = KernelStatus::kFailure;
    if (!m_open)
        return 0;
    return readFrom(m_block, m_size, buffer, count);
}

bool KernelDynamicMemoryStream::grow(uint64_t needed)
{
    if (needed > INT32_MAX)
        return false;
    if (needed <= m_capacity)
        return true;
    if (m_capacity == UINT32_MAX)
        return false;
    // Doubling keeps repeated small writes from copying each time: from 4096, a need of 5000 gives
    // 8192 and a need of 10000 gives exactly 10000.
    const uint64_t capacity = std::max<uint64_t>(needed, std::min<uint64_t>(uint64_t(m_capacity) * 2, UINT32_MAX));
    uint8_t* larger = nullptr;
    try {
        larger = static_cast<uint8_t*>(m_allocate(std::size_t(capacity)));
    } catch (...) {
        larger = nullptr;
    }
    // The old block is untouched so far, so a failed growth loses no data.
    if (!larger)
        return false;
    if (m_size > 0)
        std::memcpy(larger, m_block, m_size);
    if (m_block)
        m_free(m_block);
    m_block = larger;
    m_capacity = uint32_t(capacity);
    return true;
}

uint32_t KernelDynamicMemoryStream::write(const void* buffer, uint32_t count)
{
    m_lastStatus = KernelStatus::kFailure;
    if (!m_open)
        return 0;
    m_endOfFile = false;
    if (!grow(uint64_t(m_position) + count)) {
        m_lastStatus = KernelStatus::kOutOfMemory;
        return 0;
    }
    if (count > 0)
        std::memcpy(m_block + m_position, buffer, count);
    m_position += count;
    // Overwriting earlier bytes does not shorten the data.
    m_size = std::max(m_size, m_position);
    return count;
}

int32_t KernelDynamicMemoryStream::seek(int64_t offset, int32_t origin)
{
    return seekWithin(offset, origin, m_size);
}

int64_t KernelDynamicMemoryStream::tell()
{
    m_lastStatus = KernelStatus::kFailure;
    return int64_t(m_position);
}

KernelStream* KernelDynamicMemoryStream::duplicate()
{
    m_lastStatus = KernelStatus::kFailure;
    auto copy = std::make_unique<KernelDynamicMemoryStream>();
    if (copy->allocate(4096) != 0 || copy->open() != 0)
        return nullptr;
    const int64_t position = tell();
    if (position < 0 || seek(0, kSeekFromStart) != 0)
        return nullptr;
    const int32_t copied = copyKernelStream(*copy, *this);
    // Copying moves this stream's position, so it is put back. A stream just closed stands at
    // UINT32_MAX, which seek() refuses, and so yields null.
    const bool restored = seek(position, kSeekFromStart) == 0;
    if (copied != 0 || !restored || copy->seek(0, kSeekFromStart) != 0)
        return nullptr;
    return copy.release();
}

void KernelDynamicMemoryStream::setAllocator(AllocateFunction allocate, FreeFunction release)
{
    // Blocks are released by whichever function is set at that moment, so one already held must
    // suit the new release function.
    m_allocate = allocate;
    m_free = release;
}

int32_t KernelDynamicMemoryStream::detachBuffer(uint8_t*& block)
{
    // The caller takes over the block and must release it to match its allocator; the size is
    // zeroed too, so it has to be read beforehand.
    block = m_block;
    m_block = nullptr;
    m_capacity = 0;
    m_size = 0;
    return close();
}

KernelBufferStream::~KernelBufferStream()
{
    close();
    releaseBlock();
}

void KernelBufferStream::releaseBlock()
{
    // A borrowed block is only forgotten; m_length stays for the caller to set.
    if (m_owns)
        delete[] m_block;
    m_block = nullptr;
    m_owns = false;
}

int32_t KernelBufferStream::allocate(uint32_t length)
{
    if (m_open)
        return KernelStatus::kStreamIsOpen;
    releaseBlock();
    m_length = 0;
    m_block = new (std::nothrow) uint8_t[length]();
    if (!m_block)
        return KernelStatus::kOutOfMemory;
    m_owns = true;
    m_length = length;
    m_position = 0;
    m_endOfFile = false;
    return KernelStatus::kSuccess;
}

int32_t KernelBufferStream::setBuffer(uint8_t* block, uint32_t length)
{
    if (m_open)
        return KernelStatus::kStreamIsOpen;
    if (!block)
        return allocate(length);
    releaseBlock();
    // Borrowed: m_owns stays false, and the caller must keep the block alive while the stream uses
    // it.
    m_block = block;
    m_length = length;
    m_position = 0;
    m_endOfFile = false;
    return KernelStatus::kSuccess;
}

uint32_t KernelBufferStream::read(void* buffer, uint32_t count)
{
    return readFrom(m_block, m_length, buffer, count);
}

uint32_t KernelBufferStream::write(const void* buffer, uint32_t count)
{
    if (m_position > m_length)
        return 0;
    m_endOfFile = false;
    // The block never grows: at position 8 of 10, a write of 5 stores 2 and answers 2.
    const uint32_t put = std::min(count, m_length - m_position);
    if (put > 0)
        std::memcpy(m_block + m_position, buffer, put);
    m_position += put;
    return put;
}

int32_t KernelBufferStream::seek(int64_t offset, int32_t origin)
{
    return seekWithin(offset, origin, m_length);
}

KernelStream* KernelBufferStream::duplicate()
{
    if (!m_block || m_length == 0)
        return nullptr;
    auto* copy = new KernelBufferStream;
    // The copy borrows the same memory, so writes through one show in the other, and it must not
    // be used after the block is released.
    copy->setBuffer(m_block, m_length);
    return copy;
}

}  // namespace Nimbrel
