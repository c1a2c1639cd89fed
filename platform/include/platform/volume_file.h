#pragma once
// Files that exist only while their descriptor is open: the form hidden, unshared,
// delete-on-close files take here. The name is removed as soon as the file is made, so
// no other process can open, replace or see it afterwards, and the space comes back
// when the descriptor is closed, however the process ends. Transfers are positioned
// and run to completion, so any number of threads may use one file at once.

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// One read of a batch: bytes at offset into buffer. read receives the count, short only at
// the end of the file.
struct VolumeRead {
    int64_t offset = 0;
    void* buffer = nullptr;
    size_t bytes = 0;
    size_t read = 0;
};

class VEXI_PLATFORM_API VolumeFile {
public:
    VolumeFile() = default;
    VolumeFile(VolumeFile&& other) noexcept;
    VolumeFile& operator=(VolumeFile&& other) noexcept;
    VolumeFile(const VolumeFile&) = delete;
    VolumeFile& operator=(const VolumeFile&) = delete;
    ~VolumeFile();

    // A new file in folder named prefix and six unique characters, readable and writable
    // by its owner only. path receives the name it had. Returns 0 or the errno.
    static int createUnique(const std::string& folder, const char* prefix, VolumeFile& file,
                            std::string& path);
    // A new file of exactly this path, readable and writable by its owner only; a file
    // that exists already is never taken over (EEXIST). Returns 0 or the errno.
    static int createExclusive(const std::string& path, VolumeFile& file);

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    // Reads bytes at offset; read receives the count, short only at the end of the
    // file. Returns 0 or the errno.
    int readAt(int64_t offset, void* buffer, size_t bytes, size_t& read) const;
    // Every read of the batch, as readAt would do them one by one, in as few calls into
    // the kernel as it allows. The buffers must not overlap. Returns 0 or the errno of the
    // first read that failed; the others are done all the same.
    int readBatch(VolumeRead* reads, size_t count) const;
    // Writes every byte at offset. Returns 0 or the errno (ENOSPC when the file system
    // stops taking bytes without saying why).
    int writeAt(int64_t offset, const void* buffer, size_t bytes) const;

    // Length of the file, -1 when it cannot be read.
    int64_t size() const;
    // Cuts or extends the file to length bytes. Returns 0 or the errno.
    int resize(int64_t length) const;
    // Asks the file system to set aside the disk space of the first length bytes now,
    // where it can; files that cannot are left as they are.
    void claimSpace(int64_t length) const;

private:
    void close();

    int m_fd = -1;
};

// The folder for temporary files: $TMPDIR when set, otherwise /tmp.
VEXI_PLATFORM_API std::string temporaryFolder();

}  // namespace platform
