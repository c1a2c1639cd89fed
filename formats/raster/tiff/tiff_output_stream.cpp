/*
 * Gathers sequential writes in one block and issues them with pwrite at explicit offsets, so the
 * descriptor's own file position is never used. write() fills the block and flush() hands it to
 * writeAll(), which also takes large writes directly. read() and close() flush first, while seek()
 * only moves m_position. Once a write fails, m_failed stays set and later writes return -1.
 */
#include "formats/raster/tiff/tiff_output_stream_p.h"

#include "formats/raster/tiff/tiff_input_stream_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace PixaFormats {

namespace {

// The writer's 8 KB strips go out eight a call; every page of a block is a page fault to
// the process, which the calls it saves do not repay past some dozens of kilobytes.
constexpr size_t kBlockBytes = TiffInputStream::kBlockBytes;

}  // namespace

TiffOutputStream::TiffOutputStream(int descriptor) : m_descriptor(descriptor), m_block(new uint8_t[kBlockBytes])
{
    struct stat status {};
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0)
        m_failed = true;
    else
        m_fileSize = status.st_size;
}

TiffOutputStream::~TiffOutputStream()
{
    // The result is dropped here, so a caller that must know whether the last bytes reached the
    // file calls close() first.
    close();
}

bool TiffOutputStream::writeAll(const uint8_t* data, size_t bytes, int64_t at)
{
    while (bytes > 0 && !m_failed) {
        const ssize_t written = ::pwrite(m_descriptor, data, bytes, at);
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure too, since retrying without progress could loop forever.
        if (written <= 0) {
            m_failed = true;
            break;
        }
        data += written;
        bytes -= size_t(written);
        at += written;
        m_fileSize = std::max(m_fileSize, at);
    }
    return !m_failed;
}

bool TiffOutputStream::flush()
{
    const size_t bytes = m_blockBytes;
    // Emptied before the write, so the block is free for reuse whatever the outcome; a failure
    // lives on in m_failed.
    m_blockBytes = 0;
    return writeAll(m_block.get(), bytes, m_blockStart);
}

int64_t TiffOutputStream::read(void* data, size_t bytes)
{
    // pread sees only what the file holds, so gathered bytes must go out first.
    if (!flush())
        return -1;
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(m_descriptor, static_cast<uint8_t*>(data) + done, bytes - done,
                                    m_position + int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // End of file: the count so far is returned, which may be short or 0.
        if (got == 0)
            break;
        done += size_t(got);
    }
    m_position += int64_t(done);
    return int64_t(done);
}

int64_t TiffOutputStream::write(const void* data, size_t bytes)
{
    if (m_failed)
        return -1;
    const auto* from = static_cast<const uint8_t*>(data);
    // Bytes that do not continue the block, or would overflow it, send it out first.
    if (m_blockBytes > 0 && (m_position != m_blockStart + int64_t(m_blockBytes) || m_blockBytes + bytes > kBlockBytes) &&
        !flush())
        return -1;
    // Nothing is gathered at this point, because a block holding bytes would have overflowed and
    // been flushed above; writing directly keeps the order.
    if (bytes >= kBlockBytes) {
        if (!writeAll(from, bytes, m_position))
            return -1;
    } else {
        if (m_blockBytes == 0)
            m_blockStart = m_position;
        std::memcpy(m_block.get() + m_blockBytes, from, bytes);
        m_blockBytes += bytes;
    }
    m_position += int64_t(bytes);
    return int64_t(bytes);
}

int64_t TiffOutputStream::size() const
{
    // The block may extend the file or lie inside it: with 1000 bytes in the file, 200 gathered at
    // 1000 give 1200, but 4 gathered at 8 still give 1000.
    return std::max(m_fileSize, m_blockStart + int64_t(m_blockBytes));
}

int64_t TiffOutputStream::seek(int64_t offset, int whence)
{
    const int64_t position = seekedPosition(m_position, size(), offset, whence);
    if (position >= 0)
        m_position = position;
    return position;
}

bool TiffOutputStream::close()
{
    if (m_descriptor < 0)
        return !m_failed;
    const bool flushed = flush();
    // Runs even when the flush failed, so the descriptor is released either way.
    const bool closed = ::close(m_descriptor) == 0;
    m_descriptor = -1;
    return flushed && closed;
}

}  // namespace PixaFormats
