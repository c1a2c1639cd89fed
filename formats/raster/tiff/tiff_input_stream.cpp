/*
 * Serves libtiff's reads of a TIFF from one block held in memory, going to the file when the
 * wanted bytes lie outside it. A seek merely changes the stored position; the next read starts
 * there and refills the block if need be. Mapping the file is a separate path that leaves block
 * and position untouched.
 */
#include "formats/raster/tiff/tiff_input_stream_p.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>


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
    // The upper bound is tested by subtraction so that the check itself cannot overflow. A
    // position beyond the size is allowed, such as 150 in a file of 100 bytes.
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
            // With bytes 0 to 65535 held, a read of 100000 at 60000 takes 5536 from the block and
            // the other 94464 here, leaving the block as it was.
            done += m_file.readAt(at, to + done, bytes - done);
            break;
        } else {
            if (!m_block)
                m_block = std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes);
            m_blockStart = at;
            m_blockBytes = m_file.readAt(at, m_block.get(), kBlockBytes);
            // The block is now empty and matches no position, so a later read tries the file
            // again.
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
    // A refused seek leaves the position where it was.
    if (position >= 0)
        m_position = position;
    return position;
}

size_t TiffInputStream::heldBytes() const
{
    return m_block ? kBlockBytes : 0;
}

bool TiffInputStream::map(void*& base, int64_t& size)
{
    if (!m_mapping)
        m_mapping = MappedFile::map(m_file.descriptor(), size_t(m_fileSize));
    base = const_cast<uint8_t*>(m_mapping.data());
    size = int64_t(m_mapping.size());
    return bool(m_mapping);
}

}  // namespace PixaFormats
