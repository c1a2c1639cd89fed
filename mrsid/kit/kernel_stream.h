#pragma once
// The byte stream of the generation 3 kernel: every operation answers a status (0 for
// success) or a byte count, positions are 64-bit, and bytes are never reordered.

#include "mrsid/kit/compat_stream.h"

#include <cstdint>

namespace Nimbrel {

namespace KernelStatus {
constexpr int32_t kSuccess = 0;
constexpr int32_t kFailure = 1;
constexpr int32_t kFileNotOpened = 145003;
constexpr int32_t kOffsetOutOfRange = 145011;  // beyond 32 bits on a 32-bit stream
constexpr int32_t kStreamIsOpen = 145012;      // the block cannot change while open
constexpr int32_t kOutOfMemory = 145013;
}  // namespace KernelStatus

class KernelStream {
public:
    KernelStream() = default;
    KernelStream(const KernelStream&) = delete;
    KernelStream& operator=(const KernelStream&) = delete;
    virtual ~KernelStream();

    // The last read returned fewer bytes than asked.
    virtual bool isEOF() = 0;
    virtual bool isOpen() = 0;
    virtual int32_t open() = 0;
    virtual int32_t close() = 0;
    // Bytes transferred; 0 at the end or on failure.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    virtual int32_t seek(int64_t offset, int32_t origin) = 0;
    // Negative when the position cannot be had.
    virtual int64_t tell() = 0;
    // A new stream owned by the caller, or null.
    virtual KernelStream* duplicate() = 0;
    virtual int32_t getLastError() = 0;
};

// Copies the source from its position to the destination in pieces of 64 KiB: 0 once a
// read returns nothing, 1 when a write takes fewer bytes than it was given. Neither
// stream is opened, closed or moved otherwise.
int32_t copyKernelStream(KernelStream& destination, KernelStream& source);

}  // namespace Nimbrel
