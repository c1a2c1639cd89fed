/*
 * Manages files that lose their name as soon as they are made, so their space is freed when the
 * last descriptor closes, even if the process dies. A VolumeFile owns one descriptor, or -1 for
 * none, and a move hands it over. Creating, reading, writing and resizing answer 0 or an errno
 * value. Reads and writes carry their own offset and leave the descriptor's position alone.
 */
#include "platform/volume_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::string joinPath(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + '/' + name;
}

// Removes the name of a file just made. Returns the descriptor, or -1 with errno set
// and the file closed (it then goes with its descriptor).
int unlinkNew(int fd, const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        return fd;
    // Saved because close() may replace the error that unlink() left.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

}  // namespace

// The source is left with -1, so its destructor closes nothing.
VolumeFile::VolumeFile(VolumeFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

VolumeFile& VolumeFile::operator=(VolumeFile&& other) noexcept
{
    // Without this test, moving a file onto itself would close its descriptor.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

VolumeFile::~VolumeFile()
{
    close();
}

void VolumeFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a repeated close() harmless.
    m_fd = -1;
}

int VolumeFile::createUnique(const std::string& folder, const char* prefix, VolumeFile& file,
                             std::string& path)
{
    std::string name = joinPath(folder, prefix) + "XXXXXX";
    // mkostemp creates the file with O_EXCL and mode 0600: the name is never reopened.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    // unlinkNew() runs only on a good descriptor. On failure file and path keep what they had.
    if (fd < 0 || (fd = unlinkNew(fd, name)) < 0)
        return errno;
    // Closes whatever file held before. path receives the generated name, which no longer exists
    // on disk.
    file = VolumeFile();
    file.m_fd = fd;
    path = std::move(name);
    return 0;
}

int VolumeFile::createExclusive(const std::string& path, VolumeFile& file)
{
    // An existing file gives EEXIST and is left untouched.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || (fd = unlinkNew(fd, path)) < 0)
        return errno;
    file = VolumeFile();
    file.m_fd = fd;
    return 0;
}

int VolumeFile::readAt(int64_t offset, void* buffer, size_t bytes, size_t& read) const
{
    auto* out = static_cast<unsigned char*>(buffer);
    read = 0;
    while (read < bytes) {
        const ssize_t n = ::pread(m_fd, out + read, bytes - read, offset + static_cast<int64_t>(read));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Reaching the end is no error, so callers must compare read with bytes: 100 bytes asked
        // at offset 50 of a 120-byte file give 70.
        if (n == 0)
            break;  // end of the file
        read += static_cast<size_t>(n);
    }
    return 0;
}

int VolumeFile::writeAt(int64_t offset, const void* buffer, size_t bytes) const
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    size_t written = 0;
    while (written < bytes) {
        const ssize_t n = ::pwrite(m_fd, in + written, bytes - written, offset + static_cast<int64_t>(written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress would loop forever, so it is reported as a full disk.
        if (n == 0)
            return ENOSPC;
        written += static_cast<size_t>(n);
    }
    return 0;
}

int64_t VolumeFile::size() const
{
    struct stat status {};
    return ::fstat(m_fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

int VolumeFile::resize(int64_t length) const
{
    while (::ftruncate(m_fd, length) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

// Best effort: failure is not reported. On success a file shorter than length grows to it.
void VolumeFile::claimSpace(int64_t length) const
{
    // fallocate, unlike posix_fallocate, never falls back to writing zeros: file systems
    // without it keep a sparse file.
    while (::fallocate(m_fd, 0, 0, length) != 0 && errno == EINTR) {
    }
}

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return folder && *folder ? folder : "/tmp";
}

}  // namespace platform
