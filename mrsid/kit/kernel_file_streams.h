#pragma once
// Kernel streams over files: KernelWin32FileStream over a file descriptor with 64-bit
// positions, KernelFileStream over a C file whose name is in the local code page, UTF-8
// or UTF-16. Each is set up with a name and mode first, then opened.

#include "mrsid/kit/kernel_stream.h"

#include <cstdio>
#include <string>

namespace Nimbrel {

class KernelWin32FileStream : public KernelStream {
public:
    KernelWin32FileStream() = default;
    ~KernelWin32FileStream() override;

    bool isEOF() override { return m_endOfFile; }
    bool isOpen() override { return m_descriptor >= 0; }
    // Read-only for a mode with 'r' (the file must exist), read-write with '+', else
    // write-only, creating or truncating the file; a mode with neither 'r' nor 'w'
    // fails. Directories do not open.
    int32_t open() override;
    int32_t close() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override;
    // Set up with this stream's name and mode, not opened.
    KernelStream* duplicate() override;
    int32_t getLastError() override { return KernelStatus::kFailure; }

    // Closes an open file first; 0.
    virtual int32_t initialize(const char* name, const char* mode);

private:
    enum class Operation { kNone, kRead, kWrite };
    void switchTo(Operation operation);

    int m_descriptor = -1;
    bool m_endOfFile = false;
    std::string m_name;
    std::string m_mode;
    bool m_initialized = false;
    Operation m_lastOperation = Operation::kNone;
};

class KernelFileStream : public KernelStream {
public:
    KernelFileStream() = default;
    ~KernelFileStream() override;

    bool isEOF() override { return m_file && std::feof(m_file); }
    bool isOpen() override { return m_file != nullptr; }
    // 145003 when the file does not open.
    int32_t open() override;
    int32_t close() override;
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    // Offsets beyond 32 bits answer 145011.
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override;
    // Set up the same way with this stream's name and mode, not opened; null without one.
    KernelStream* duplicate() override;
    int32_t getLastError() override { return KernelStatus::kFailure; }

    // The name in the local code page, in UTF-8, or in UTF-16.
    virtual int32_t initialize(const char* name, const char* mode);
    virtual int32_t initializeUtf8(const char* name, const char* mode);
    virtual int32_t initializeWide(const char16_t* name, const char16_t* mode);

    bool hasError() const { return m_file && std::ferror(m_file); }
    void clearError()
    {
        if (m_file)
            std::clearerr(m_file);
    }

private:
    enum class NameKind { kNone, kUtf8, kWide, kCodePage };
    enum class Operation { kNone, kRead, kWrite };
    void switchTo(Operation operation);

    std::FILE* m_file = nullptr;
    Operation m_lastOperation = Operation::kNone;
    std::string m_name;  // the local code page or UTF-8 kinds
    std::string m_mode;
    std::u16string m_wideName;
    std::u16string m_wideMode;
    NameKind m_nameKind = NameKind::kNone;
};

// UTF-8 to UTF-16 as the reference converter decodes: the lead byte gives the length,
// following bytes are not checked, results past U+10FFFF are dropped and a sequence cut
// short by the end of the text ends the conversion.
std::u16string utf8ToUtf16(const char* text);
// UTF-16 to UTF-8 for the file system; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& text);

}  // namespace Nimbrel
