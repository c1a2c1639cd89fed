/*
 * Opens files under an flock claim that lasts as long as the open file, and writes whole buffers.
 * Both calls report failure as -1 with errno set; a write error can be forced for the whole
 * process.
 */
#include "platform/shared_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> g_writeFailure {0};

}  // namespace

namespace platform {

int openDenyWriters(const char* path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // Readers share the file, while any writing mode claims it alone; LOCK_NB makes a conflict
    // fail at once.
    const int claim = (flags & O_ACCMODE) == O_RDONLY ? LOCK_SH : LOCK_EX;
    int locked;
    do
        locked = ::flock(fd, claim | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Kept aside because close() may change errno.
        const int error = errno == EWOULDBLOCK ? EACCES : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

ssize_t writeFile(int fd, const void* data, size_t bytes)
{
    if (const int error = g_writeFailure.load()) {
        errno = error;
        return -1;
    }
    const char* next = static_cast<const char*>(data);
    size_t left = bytes;
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A write may be partial, so the rest follows.
        next += written;
        left -= static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(bytes);
}

void overrideWriteFailure(int error) { g_writeFailure.store(error); }

}  // namespace platform
