#pragma once
// A compat stream that keeps its whole content in one memory block, optionally loaded
// from a file when it opens and written back when it is flushed or closed. The extent
// of the stream is the block's size; bytes never loaded or written read as 0.

#include "mrsid/kit/compat_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Nimbrel {

// Handed to CompatBufferedFileStream::open through its open argument (the address of
// the options): a caller's block to use instead of an allocated one, or the size to
// allocate.
class BufferedStreamOptions {
public:
    BufferedStreamOptions() = default;
    explicit BufferedStreamOptions(uint32_t size) : m_size(size) {}
    BufferedStreamOptions(uint8_t* buffer, uint32_t size) : m_buffer(buffer), m_size(size) {}
    // A read-only block forbids writable modes.
    BufferedStreamOptions(const uint8_t* buffer, uint32_t size)
        : m_buffer(const_cast<uint8_t*>(buffer)), m_size(size), m_readOnly(true)
    {
    }
    // A destroyed object no longer passes for options.
    virtual ~BufferedStreamOptions() { m_tag[0] = '\0'; }

    uint8_t* getBuffer() const { return m_buffer; }
    uint32_t getSize() const { return m_size; }
    bool isReadOnly() const { return m_readOnly; }
    // The tag marks a genuine options object.
    bool isValid() const { return std::strcmp(m_tag, "94jktg9") == 0; }

private:
    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 4096;
    bool m_readOnly = false;
    char m_tag[8] = "94jktg9";
};

class CompatBufferedFileStream : public CompatStream {
public:
    using CompatStream::read;
    using CompatStream::write;

    CompatBufferedFileStream() = default;
    ~CompatBufferedFileStream() override;

    bool close() override;
    bool isOpen() const override { return m_buffer != nullptr; }
    // Writes back to the file, from its start, every byte loaded or written.
    bool flush() override;
    bool isSeekable() const override { return true; }
    bool seek(int32_t offset, int32_t origin) override;
    bool tell(uint32_t& position) override;
    bool read(void* buffer, uint32_t count) override;
    // Grows an owned block to the larger of what is needed and twice its size.
    bool write(const void* buffer, uint32_t count) override;

    // The stream's extent, for tests and callers that size their reads.
    uint32_t getSize() const { return m_size; }

protected:
    // Modes: 'b' required; "w" or "r+" write, "r" or "w+" read; "a", "t", "c", "n" and
    // "r" with "w" refused. Opened once after construction or close; the argument is
    // the address of a BufferedStreamOptions or 0. Never marks the stream initialized.
    bool openStream(const char* name, const char* mode, OpenArgument argument) override;

private:
    bool loadFile(const char* name, const char* mode);
    bool grow(uint64_t needed);
    void release();

    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    uint32_t m_used = 0;  // bytes loaded or written from the start, what flush writes back
    bool m_ownsBuffer = true;
    unsigned m_access = 0;
    std::FILE* m_file = nullptr;
};

}  // namespace Nimbrel
