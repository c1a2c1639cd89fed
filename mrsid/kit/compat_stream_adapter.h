#pragma once
// Presents a CompatStream to the generation 3 kernel as a KernelStream. The kernel orders
// bytes itself, so the adapter clears the wrapped stream's byte-swap flag.

#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/kernel_stream.h"

#include <string>

namespace Nimbrel {

class CompatStreamAdapter : public KernelStream {
public:
    // Deletes the wrapped stream at its own end only when it owns it.
    CompatStreamAdapter(CompatStream& stream, bool owns);
    ~CompatStreamAdapter() override;

    // True after a read that did not deliver every byte asked for, until the next
    // successful read, seek or open.
    bool isEOF() override { return m_endOfFile; }
    bool isOpen() override { return m_stream->isOpen(); }
    // Reopens a stream opened by name before, else opens it with the stored name; the
    // wrapped stream's status on failure.
    int32_t open() override;
    int32_t close() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    // A stream with 32-bit positions refuses offsets beyond them.
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override;
    // A new adapter owning a duplicate of the wrapped stream, or null.
    KernelStream* duplicate() override;
    int32_t getLastError() override { return KernelStatus::kFailure; }

    virtual int32_t initialize(const char* name, const char* mode,
                               CompatStream::OpenArgument argument);

private:
    static const char* orNull(const std::string& text, bool present)
    {
        return present ? text.c_str() : nullptr;
    }

    CompatStream* m_stream;
    bool m_owns;
    std::string m_name;
    std::string m_mode;
    bool m_hasName = false;
    bool m_hasMode = false;
    CompatStream::OpenArgument m_argument = 0;
    bool m_endOfFile = false;
};

}  // namespace Nimbrel
