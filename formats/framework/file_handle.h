#pragma once
// The files the codecs read and write: paths of file specifiers as the file system
// spells them, and descriptors that close themselves. Reads are positioned, so a file
// test or a side file never depends on where another reader left the offset.

#include "formats/framework/export.h"
#include "imaging/core/services/kept_file.h"
#include "imaging/core/values/file_specifier.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace PixaFormats {

// The path a specifier holds as the file system spells it (wide text becomes UTF-8);
// empty when it holds no text.
TEV_FORMATS_API std::string nativePath(const Pixa::FileSpecifier& file);
// Whether the specifier names a real file: kind 0 and a path longer than its terminator.
TEV_FORMATS_API bool namesRealFile(const Pixa::FileSpecifier& file);
// A specifier of kind 0 naming path.
TEV_FORMATS_API Pixa::FileSpecifier fileSpecifierFor(const std::string& path);

class TEV_FORMATS_API FileHandle {
public:
    FileHandle() = default;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    // An existing regular file, read only; others may read and write it meanwhile. While a
    // read descriptor keeps the file of path as it first read it, that file, or none.
    static FileHandle openForReading(const std::string& path);
    // A new file for writing (and reading back); fails when anything exists at path, so
    // nothing is ever overwritten or followed through a link.
    static FileHandle createNew(const std::string& path);
    // A file for reading and writing, emptied when it exists (side files are replaced).
    static FileHandle createOrReplace(const std::string& path);

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    void close();

    // Length of the file, -1 when it cannot be read.
    int64_t size() const;
    // Reads up to bytes at offset; returns the count, short only at the end of the file
    // or on an error.
    size_t readAt(int64_t offset, void* buffer, size_t bytes) const;
    bool readExactly(int64_t offset, void* buffer, size_t bytes) const;
    // Writes every byte at offset.
    bool writeAt(int64_t offset, const void* bytes, size_t count) const;

private:
    explicit FileHandle(int fd) : m_fd(fd) {}

    int m_fd = -1;
    // A kept file's descriptor, shared with its other readers: closed by the last of them.
    std::shared_ptr<Pixa::KeptFile::Descriptor> m_shared;
};

// Whether a new file can be made at path: makes it exclusively and removes it at once.
TEV_FORMATS_API bool canCreateNewFile(const std::string& path);

}  // namespace PixaFormats
