/*
 * Serves bytes at any offset from a file or from memory behind one interface. openFile leaves the
 * data on disk and fetches it on request, while readStream drains a stream into a vector and
 * passes it to fromBytes. Both kinds of source refuse a range that runs past their size, and
 * neither keeps a read position between calls.
 */
#include "tests/support/byte_source_p.h"

#include "imaging/core/codec/format_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace PixaTest {
namespace {

// Owns the descriptor from construction on and closes it when the last shared pointer goes.
class FileBytes : public ByteSource {
public:
    FileBytes(int fd, int64_t size) : m_fd(fd), m_size(size) {}
    ~FileBytes() override { ::close(m_fd); }

    int64_t size() const override { return m_size; }
    bool readAt(int64_t offset, int64_t count, uint8_t* out) const override
    {
        // Compares by subtraction, so that offset + count cannot overflow. With a size of 10 and a
        // count of 4, offsets 0 to 6 pass.
        if (offset < 0 || count < 0 || count > m_size || offset > m_size - count)
            return false;
        while (count > 0) {
            const ssize_t n = ::pread(m_fd, out, size_t(count), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero here means the file ended before the size taken at opening; out may already be
            // partly filled.
            if (n <= 0)
                return false;
            out += n;
            offset += n;
            count -= n;
        }
        return true;
    }

private:
    int m_fd;
    int64_t m_size;
};

class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    int64_t size() const override { return int64_t(m_bytes.size()); }
    bool readAt(int64_t offset, int64_t count, uint8_t* out) const override
    {
        if (offset < 0 || count < 0 || count > size() || offset > size() - count)
            return false;
        if (count > 0)
            std::memcpy(out, m_bytes.data() + offset, size_t(count));
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace

ByteSource::~ByteSource() = default;

std::shared_ptr<const ByteSource> ByteSource::openFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // Only a regular file has an st_size that bounds its contents; no FileBytes owns the
    // descriptor yet, so it is closed here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<FileBytes>(fd, int64_t(info.st_size));
}

std::shared_ptr<const ByteSource> ByteSource::readStream(Pixa::DataStreamInterface* stream)
{
    std::vector<uint8_t> bytes;
    constexpr int kBlock = 65536;
    // Offsets across the seam are 32-bit: a longer stream is cut, and its image then
    // reads as shorter than its header says.
    constexpr size_t kLimit = size_t(std::numeric_limits<int32_t>::max());
    while (stream && bytes.size() < kLimit) {
        const size_t at = bytes.size();
        bytes.resize(at + kBlock);
        int got = 0;
        stream->read(kBlock, bytes.data() + at, got);
        // Trims the block to what arrived. A short read, say 100 bytes, does not end the loop;
        // only zero or a negative count does.
        bytes.resize(at + size_t(got > 0 ? std::min(got, kBlock) : 0));
        if (got <= 0)
            break;
    }
    return fromBytes(std::move(bytes));
}

std::shared_ptr<const ByteSource> ByteSource::fromBytes(std::vector<uint8_t> bytes)
{
    return std::make_shared<MemoryBytes>(std::move(bytes));
}

}  // namespace PixaTest
