#include "formats/raster/tiff/tiff_input_stream_p.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <sys/mman.h>

namespace PixaFormats {

int64_t seekedPosition(int64_t position, int64_t size, int64_t offset, int whence)
{
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = position;
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        return -1;
    return base + offset;
}

TiffInputStream::TiffInputStream(FileHandle file)
    : m_file(std::move(file)), m_fileSize(std::max<int64_t>(m_file.size(), 0))
{
}

int64_t TiffInputStream::read(void* data, size_t bytes)
{
    auto* to = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
        // Past the position, only offsets the file has bytes at: no sum here overflows.
        const int64_t at = m_position + int64_t(done);
        const int64_t blockEnd = m_blockStart + int64_t(m_blockBytes);
        if (at >= m_blockStart && at < blockEnd) {
            const size_t served = std::min(bytes - done, size_t(blockEnd - at));
            std::memcpy(to + done, m_block.get() + (at - m_blockStart), served);
            done += served;
        } else if (bytes - done >= kBlockBytes) {
            done += m_file.readAt(at, to + done, bytes - done);
            break;
        } else {
            if (!m_block)
                m_block = std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes);
            m_blockStart = at;
            m_blockBytes = m_file.readAt(at, m_block.get(), kBlockBytes);
            if (m_blockBytes == 0)
                break;
        }
    }
    m_position += int64_t(done);
    return int64_t(done);
}

int64_t TiffInputStream::seek(int64_t offset, int whence)
{
    const int64_t position = seekedPosition(m_position, m_fileSize, offset, whence);
    if (position >= 0)
        m_position = position;
    return position;
}

size_t TiffInputStream::heldBytes() const
{
    return (m_block ? kBlockBytes : 0) + (m_stripBuffer ? m_stripBuffer.get_deleter().bytes : 0);
}

void TiffInputStream::Unmapper::operator()(uint8_t* base) const
{
    ::munmap(base, bytes);
}

uint8_t* TiffInputStream::stripBuffer(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    // Whole huge pages with a kilobyte to spare past the bytes, as libtiff rounds its own
    // buffers up; one more to align the start on.
    const size_t whole = ((bytes + 1024) / kHugePage + 1) * kHugePage;
    if (m_stripBuffer && m_stripBuffer.get_deleter().bytes >= whole)
        return m_stripBuffer.get();
    m_stripBuffer.reset();
    void* mapped = ::mmap(nullptr, whole + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<uint8_t*>(mapped);
    const size_t lead = (kHugePage - reinterpret_cast<uintptr_t>(base) % kHugePage) % kHugePage;
    if (lead > 0)
        ::munmap(base, lead);
    ::munmap(base + lead + whole, kHugePage - lead);
    // Advice only: without huge pages the buffer is as libtiff's own would be.
    ::madvise(base + lead, whole, MADV_HUGEPAGE);
    m_stripBuffer = std::unique_ptr<uint8_t, Unmapper>(base + lead, Unmapper{whole});
    return m_stripBuffer.get();
}

}  // namespace PixaFormats
