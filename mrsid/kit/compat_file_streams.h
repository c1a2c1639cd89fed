#pragma once
// Compat streams over named files: CompatFileStream over a C file with 32-bit positions,
// CompatWin32FileStream over a kernel descriptor stream with 64-bit positions.

#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/kernel_file_streams.h"

#include <cstdio>
#include <memory>
#include <string>

namespace Nimbrel {

// What the two file streams share: the name and mode they were last opened with, and
// reopening and duplicating by them.
class NamedFileStream : public CompatStream {
public:
    bool canReopen() const override { return true; }
    bool canDuplicate() const override { return true; }
    // The stored text, or the catalogue's "[4][4013]Unknown" before the first open.
    const char* getName() const override;
    const char* getMode() const override;
    const char* getProtocol() const override { return "file"; }
    bool isSeekable() const override { return true; }

protected:
    CompatStream* duplicateStream(const char* mode, OpenArgument argument) override;
    bool reopenStream(const char* mode, OpenArgument argument) override;
    // A new unopened stream of the same class.
    virtual NamedFileStream* makeEmpty() const = 0;
    // Keeps copies of what a successful open was given.
    void remember(const char* name, const char* mode);

private:
    std::unique_ptr<std::string> m_name;
    std::unique_ptr<std::string> m_mode;
};

class CompatFileStream : public NamedFileStream {
public:
    using CompatStream::read;
    using CompatStream::write;

    CompatFileStream() = default;
    // Opens at once; ask isOpen for the outcome.
    CompatFileStream(const FileSpecification& file, const char* mode);
    ~CompatFileStream() override;

    bool close() override;
    bool isOpen() const override { return m_file != nullptr; }
    bool flush() override;
    bool seek(int32_t offset, int32_t origin) override;
    // Fails beyond 2^31 - 1, as the C run time's 32-bit position does.
    bool tell(uint32_t& position) override;
    bool read(void* buffer, uint32_t count) override;
    bool write(const void* buffer, uint32_t count) override;

protected:
    bool openStream(const char* name, const char* mode, OpenArgument argument) override;
    NamedFileStream* makeEmpty() const override { return new CompatFileStream; }

private:
    std::FILE* m_file = nullptr;
};

class CompatWin32FileStream : public NamedFileStream {
public:
    using CompatStream::read;
    using CompatStream::write;

    CompatWin32FileStream() = default;
    CompatWin32FileStream(const FileSpecification& file, const char* mode);
    ~CompatWin32FileStream() override;

    bool close() override;
    bool isOpen() const override { return m_open; }
    bool seek(int32_t offset, int32_t origin) override;
    // Fails for positions beyond 2^31 - 1; tell64 has them.
    bool tell(uint32_t& position) override;
    bool supports64Bit() const override { return true; }
    bool seek64(int64_t offset, int32_t origin) override;
    bool tell64(int64_t& position) override;
    bool read(void* buffer, uint32_t count) override;
    bool write(const void* buffer, uint32_t count) override;

protected:
    bool openStream(const char* name, const char* mode, OpenArgument argument) override;
    NamedFileStream* makeEmpty() const override { return new CompatWin32FileStream; }

private:
    std::unique_ptr<KernelWin32FileStream> m_kernel;
    bool m_open = false;
};

}  // namespace Nimbrel
