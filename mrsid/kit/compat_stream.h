#pragma once
// The byte stream through which the kit's images and the generation 2 reader read MrSID
// files: all-or-nothing reads and writes, 32-bit and optional 64-bit positions, opened,
// duplicated and reopened by name, and a byte-swap flag that its typed transfers obey
// (MrSID data is big-endian, so readers set it).

#include "mrsid/kit/byte_order.h"

#include <cstdint>

namespace Nimbrel {

// Seek origins shared by both stream families.
enum SeekOrigin : int32_t { kSeekFromStart = 1, kSeekFromCurrent = 2, kSeekFromEnd = 3 };

class CompatStream {
public:
    // A class-specific third argument to open, wide enough for an address; 0 is none.
    using OpenArgument = intptr_t;

    CompatStream() = default;
    CompatStream(const CompatStream&) = delete;
    CompatStream& operator=(const CompatStream&) = delete;
    virtual ~CompatStream();

    virtual bool canReopen() const;
    virtual bool canDuplicate() const;
    virtual OpenArgument getOpenArgument() const;
    virtual const char* getName() const;
    virtual const char* getMode() const;
    virtual const char* getProtocol() const;
    virtual bool close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool flush();
    virtual bool isSeekable() const;
    // The defaults answer false for a stream that cannot seek, and throw
    // UnimplementedException for one that claims seeking without providing it.
    virtual bool seek(int32_t offset, int32_t origin);
    virtual bool tell(uint32_t& position);
    virtual bool supports64Bit() const;
    virtual bool seek64(int64_t offset, int32_t origin);
    virtual bool tell64(int64_t& position);
    // True only when all count bytes were transferred.
    virtual bool read(void* buffer, uint32_t count) = 0;
    virtual bool write(const void* buffer, uint32_t count) = 0;

protected:
    virtual bool openStream(const char* name, const char* mode, OpenArgument argument) = 0;
    // A null mode means the stream's own.
    virtual CompatStream* duplicateStream(const char* mode, OpenArgument argument);
    virtual bool reopenStream(const char* mode, OpenArgument argument);

public:
    bool open(const char* name, const char* mode, OpenArgument argument = 0)
    {
        return openStream(name, mode, argument);
    }
    // Set once the stream was opened by name; reopening and duplicating need it.
    bool isInitialized() const { return m_initialized; }
    bool reopen(const char* mode, OpenArgument argument = 0)
    {
        return m_initialized && reopenStream(mode, argument);
    }
    // A new stream owned by the caller, or null.
    CompatStream* duplicate(const char* mode, OpenArgument argument = 0)
    {
        return duplicateStream(mode, argument);
    }

    bool getByteSwap() const { return m_byteSwap; }
    void setByteSwap(bool swap) { m_byteSwap = swap; }
    int32_t getStatus() const { return m_status; }

    // One value, its bytes reversed while the byte-swap flag is set; true on success.
    template <SwappableValue T>
    bool read(T& value)
    {
        if (!read(static_cast<void*>(&value), sizeof(T)))
            return false;
        if (m_byteSwap)
            byteSwap(value);
        return true;
    }
    template <SwappableValue T>
    bool write(T value)
    {
        if (m_byteSwap)
            byteSwap(value);
        return write(static_cast<const void*>(&value), sizeof(T));
    }

protected:
    bool m_initialized = false;
    bool m_byteSwap = false;
    int32_t m_status = -1;
};

// Throw IOException of kind read with [4][4007], or of kind write with [4][4008].
[[noreturn]] void throwStreamReadFailure();
[[noreturn]] void throwStreamWriteFailure();

// Typed transfers that throw on failure; one-byte values ignore the flag and a bool is
// one byte (non-zero is true; written as 1 or 0).
template <TransferValue T>
CompatStream& operator>>(CompatStream& stream, T& value)
{
    if constexpr (sizeof(T) == 1) {
        unsigned char byte;
        if (!stream.read(static_cast<void*>(&byte), 1))
            throwStreamReadFailure();
        if constexpr (std::same_as<T, bool>)
            value = byte != 0;
        else
            value = static_cast<T>(byte);
    } else if (!stream.read(value)) {
        throwStreamReadFailure();
    }
    return stream;
}

template <TransferValue T>
CompatStream& operator<<(CompatStream& stream, T value)
{
    bool written;
    if constexpr (sizeof(T) == 1) {
        const unsigned char byte = std::same_as<T, bool> ? (value ? 1 : 0) : static_cast<unsigned char>(value);
        written = stream.write(static_cast<const void*>(&byte), 1);
    } else {
        written = stream.write(value);
    }
    if (!written)
        throwStreamWriteFailure();
    return stream;
}

}  // namespace Nimbrel
