/*
 * Implements the codecs' stream interface over a byte vector and over a POSIX descriptor. In both
 * classes m_mode decides what a call may do: open sets it, close returns it to 0, and a stream
 * must be closed before it can be opened again. The memory stream keeps its contents across close,
 * so what was written can be opened and read back.
 */
#include "tests/support/data_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace PixaTest {

MemoryDataStream::MemoryDataStream(std::vector<uint8_t> contents) : m_contents(std::move(contents)) {}

void MemoryDataStream::read(int count, void* buffer, int& bytesRead)
{
    if (m_mode != kRead) {
        bytesRead = -1;
        return;
    }
    // A negative count or a null buffer asks for nothing and yields 0 bytes, not -1.
    const size_t wanted = count > 0 && buffer ? size_t(count) : 0;
    // m_position never passes the end, so the subtraction cannot wrap. At position 8 of 10, a
    // request for 4 gives 2, and the next gives 0.
    const size_t n = std::min(wanted, m_contents.size() - m_position);
    if (n > 0)
        std::memcpy(buffer, m_contents.data() + m_position, n);
    m_position += n;
    bytesRead = int(n);
}

bool MemoryDataStream::write(int count, const void* buffer)
{
    if (m_mode != kWrite || count < 0 || (count > 0 && !buffer))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    m_contents.insert(m_contents.end(), bytes, bytes + count);
    return true;
}

bool MemoryDataStream::open(int mode)
{
    if (m_mode != 0 || (mode != kRead && mode != kWrite))
        return false;
    if (mode == kWrite)
        m_contents.clear();
    m_mode = mode;
    m_position = 0;
    return true;
}

bool MemoryDataStream::rewind()
{
    if (m_mode != kRead)
        return false;
    m_position = 0;
    return true;
}

void MemoryDataStream::close()
{
    m_mode = 0;
}

FileDataStream::FileDataStream(std::string path) : m_path(std::move(path)) {}

FileDataStream::~FileDataStream()
{
    close();
}

void FileDataStream::read(int count, void* buffer, int& bytesRead)
{
    // Set first, so that each early return reports failure, even a read error after some bytes
    // have arrived.
    bytesRead = -1;
    if (m_mode != kRead || count < 0 || (count > 0 && !buffer))
        return;
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    // Keeps reading until count is met, so a smaller result means the end of the file.
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;
        if (n == 0)
            break;
        done += int(n);
    }
    bytesRead = done;
}

bool FileDataStream::write(int count, const void* buffer)
{
    if (m_mode != kWrite || count < 0 || (count > 0 && !buffer))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes from earlier rounds stay in the file when a later one fails.
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

bool FileDataStream::open(int mode)
{
    if (m_mode != 0)
        return false;
    if (mode == kRead)
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    else if (mode == kWrite)
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    else
        return false;
    if (m_fd < 0)
        return false;
    // Set only once there is a descriptor, so a failed open leaves the stream closed and free to
    // be tried again.
    m_mode = mode;
    return true;
}

bool FileDataStream::rewind()
{
    return m_mode == kRead && ::lseek(m_fd, 0, SEEK_SET) == 0;
}

void FileDataStream::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Forgetting the number keeps a second close, such as the destructor's, from closing a
    // descriptor that has since been reused.
    m_fd = -1;
    m_mode = 0;
}

}  // namespace PixaTest
