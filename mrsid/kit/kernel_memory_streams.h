#pragma once
// Kernel streams in memory: KernelDynamicMemoryStream owns a block that grows as it is
// written; KernelBufferStream reads and writes inside one fixed block, its own or one
// the caller attaches.

#include "mrsid/kit/kernel_stream.h"

#include <cstdint>
#include <cstdlib>

namespace Nimbrel {

// What both memory streams share: a position that is 4294967295 while closed, the
// end-of-file flag, and reads and seeks bounded by an extent.
class KernelMemoryStream : public KernelStream {
public:
    bool isEOF() override { return m_endOfFile; }
    bool isOpen() override { return m_open; }
    int32_t open() override;
    // The content stays.
    int32_t close() override;

protected:
    // Up to count bytes from the position; fewer set the end-of-file flag.
    uint32_t readFrom(const uint8_t* block, uint32_t extent, void* buffer, uint32_t count);
    // Within 0..extent; offsets beyond 32 bits answer 145011. Needs no open.
    int32_t seekWithin(int64_t offset, int32_t origin, uint32_t extent);

    uint32_t m_position = UINT32_MAX;
    bool m_open = false;
    bool m_endOfFile = false;
};

class KernelDynamicMemoryStream : public KernelMemoryStream {
public:
    using AllocateFunction = void* (*)(std::size_t);
    using FreeFunction = void (*)(void*);

    KernelDynamicMemoryStream() = default;
    ~KernelDynamicMemoryStream() override;

    uint32_t read(void* buffer, uint32_t count) override;
    // Grows the block; 0 with the last status 145013 when it cannot.
    uint32_t write(const void* buffer, uint32_t count) override;
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override;
    // A full copy of the content at position 0; this stream keeps its position.
    KernelStream* duplicate() override;
    int32_t getLastError() override { return m_lastStatus; }

    // A new empty block of that capacity; 145012 while open, 145013 without memory.
    virtual int32_t allocate(uint32_t capacity);

    // The caller keeps both consistent with a block already held.
    void setAllocator(AllocateFunction allocate, FreeFunction release);
    // Hands the block to the caller, who frees it with the free function; then closes.
    int32_t detachBuffer(uint8_t*& block);

    uint32_t getRequestedCapacity() const { return m_requestedCapacity; }
    uint32_t getCapacity() const { return m_capacity; }
    uint32_t getSize() const { return m_size; }

private:
    bool grow(uint64_t needed);

    uint8_t* m_block = nullptr;
    uint32_t m_requestedCapacity = 0;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    AllocateFunction m_allocate = std::malloc;
    FreeFunction m_free = std::free;
    int32_t m_lastStatus = KernelStatus::kFailure;
};

class KernelBufferStream : public KernelMemoryStream {
public:
    KernelBufferStream() = default;
    ~KernelBufferStream() override;

    // Need no open: an attached block reads from position 0 at once.
    uint32_t read(void* buffer, uint32_t count) override;
    // Writes what fits before the block's end.
    uint32_t write(const void* buffer, uint32_t count) override;
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override { return int64_t(m_position); }
    // A stream on the same block, not opened; null without a block.
    KernelStream* duplicate() override;
    int32_t getLastError() override { return KernelStatus::kFailure; }

    // An owned block of that length; 145012 while open.
    virtual int32_t allocate(uint32_t length);
    // The caller's block, not owned and not copied; null allocates the length instead.
    virtual int32_t setBuffer(uint8_t* block, uint32_t length);

private:
    void releaseBlock();

    uint8_t* m_block = nullptr;
    uint32_t m_length = 0;
    bool m_owns = false;
};

}  // namespace Nimbrel
