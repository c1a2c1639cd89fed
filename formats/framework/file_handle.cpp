/*
 * Turns file specifiers into file-system paths and wraps descriptors so that each is closed once.
 * nativePath yields the path, the open functions yield a FileHandle, and a failed open shows as a
 * closed handle with m_fd at -1. A handle either owns its descriptor or borrows it from m_shared,
 * which decides how close ends it. Reads and writes pass their own offset and loop over partial
 * transfers.
 */
#include "formats/framework/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace PixaFormats {

namespace {

// Expects a code point that is no surrogate and at most 0x10FFFF, as utf8FromUtf16 provides. The
// lead byte holds the top bits and each following byte six more: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Wide text up to its terminator; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(const char16_t* units, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && units[i] != 0; ++i) {
        char32_t c = units[i];
        // Joins a high and a low surrogate, ten bits from each: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. The ++i consumes the second unit.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
}

int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started by exec. A signal may interrupt
        // the open, which is then simply repeated.
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::string nativePath(const Pixa::FileSpecifier& file)
{
    const Pixa::StringBuffer& path = file.string();
    if (!path.data() || path.numBytes() < 1)
        return {};
    const size_t bytes = static_cast<size_t>(path.numBytes());
    if (path.encoding() == Pixa::StringBuffer::kWide) {
        // Copied out, since the byte block need not be aligned for 16-bit reads.
        std::u16string units(bytes / 2, u'\0');
        std::memcpy(units.data(), path.data(), units.size() * 2);
        return utf8FromUtf16(units.data(), units.size());
    }
    const auto* text = static_cast<const char*>(path.data());
    // The text may fill its block without a terminator, so the search for one stops at the block's
    // end.
    return std::string(text, strnlen(text, bytes));
}

bool namesRealFile(const Pixa::FileSpecifier& file)
{
    return file.kind() == Pixa::FileSpecifier::kPath && file.string().numBytes() > 1;
}

Pixa::FileSpecifier fileSpecifierFor(const std::string& path)
{
    // The size counts the terminator, which namesRealFile relies on: an empty path has one byte
    // and names no file.
    const Pixa::StringBuffer text(static_cast<int>(path.size() + 1), path.c_str(),
                                  Pixa::StringBuffer::kMultiByte);
    return Pixa::FileSpecifier(text, Pixa::FileSpecifier::kPath);
}

// Leaves -1 behind, so the moved-from handle's destructor does not close the descriptor now held
// here.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_shared(std::move(other.m_shared))
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // Closing comes before taking over, so moving a handle onto itself would lose its descriptor
    // without this test.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_shared = std::move(other.m_shared);
    }
    return *this;
}

FileHandle::~FileHandle()
{
    close();
}

FileHandle FileHandle::openForReading(const std::string& path)
{
    if (path.empty())
        return {};
    // All reads are positioned: the readers of a kept file share its one descriptor.
    if (const Pixa::KeptFile* kept = Pixa::KeptFile::readingNow(path)) {
        FileHandle file;
        file.m_shared = kept->reopen();
        // m_fd is only borrowed from m_shared. When the kept file cannot be reopened the handle
        // stays closed; the path is not opened instead, since it may name another file by now.
        file.m_fd = file.m_shared ? file.m_shared->fd() : -1;
        return file;
    }
    // Not blocking on a pipe that has no writer: only a regular file is kept.
    FileHandle file(openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK));
    struct stat status;
    // Returning an empty handle destroys file, which closes a descriptor that turned out not to be
    // a regular file.
    if (!file.isOpen() || ::fstat(file.m_fd, &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return file;
}

FileHandle FileHandle::createNew(const std::string& path)
{
    // O_EXCL makes the existence test and the creation one step, so two callers cannot both create
    // the file.
    if (path.empty())
        return {};
    // Readable too: a writer may read back what it wrote (libtiff does, to link directories).
    return FileHandle(openRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666));
}

FileHandle FileHandle::createOrReplace(const std::string& path)
{
    if (path.empty())
        return {};
    return FileHandle(openRetrying(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666));
}

void FileHandle::close()
{
    // A shared descriptor must not be closed directly, as other readers may still use it. Setting
    // m_fd to -1 in both cases makes a second close do nothing.
    if (m_shared)
        m_shared.reset();
    else if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int64_t FileHandle::size() const
{
    struct stat status;
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0)
        return -1;
    return status.st_size;
}

size_t FileHandle::readAt(int64_t offset, void* buffer, size_t bytes) const
{
    if (m_fd < 0 || offset < 0)
        return 0;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(m_fd, static_cast<char*>(buffer) + done, bytes - done,
                                    static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file and a negative count an error; both end the loop with what was
        // read so far. Asking for 100 bytes at offset 50 of a 120-byte file returns 70.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool FileHandle::readExactly(int64_t offset, void* buffer, size_t bytes) const
{
    return readAt(offset, buffer, bytes) == bytes;
}

bool FileHandle::writeAt(int64_t offset, const void* bytes, size_t count) const
{
    if (m_fd < 0 || offset < 0)
        return false;
    size_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(m_fd, static_cast<const char*>(bytes) + done, count - done,
                                     static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that makes no progress counts as failure, or the loop might never end. Bytes
        // written before a failure stay in the file.
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

bool canCreateNewFile(const std::string& path)
{
    // An existing file makes the exclusive creation fail, so it is neither changed nor reaches the
    // unlink below.
    FileHandle probe = FileHandle::createNew(path);
    if (!probe.isOpen())
        return false;
    // The probe's own file, made exclusively a moment ago: removing it leaves nothing.
    ::unlink(path.c_str());
    return true;
}

}  // namespace PixaFormats
