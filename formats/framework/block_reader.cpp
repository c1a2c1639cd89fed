/*
 * Hands out a file range through one buffer, which refill loads again whenever the bytes in it are
 * used up.
 */
#include "formats/framework/block_reader.h"

#include <algorithm>
#include <cstring>

namespace PixaFormats {

BlockReader::BlockReader(const FileHandle& file, int64_t offset, size_t blockBytes, int64_t end)
    : m_file(file), m_offset(offset), m_end(end), m_block(std::max<size_t>(blockBytes, 1))
{
}

bool BlockReader::refill()
{
    if (m_ended)
        return false;
    const int64_t left = m_end - m_offset;
    m_filled = left > 0 ? m_file.readAt(m_offset, m_block.data(), size_t(std::min<uint64_t>(uint64_t(left), m_block.size())))
                        : 0;
    m_offset += int64_t(m_filled);
    m_position = 0;
    // A short read is not the end, only an empty one is. The flag then stays set, so atEnd turns
    // true only after an attempt to read past the data.
    m_ended = m_filled == 0;
    return !m_ended;
}

size_t BlockReader::read(uint8_t* out, size_t count)
{
    size_t done = 0;
    while (done < count && (m_position < m_filled || refill())) {
        const size_t n = std::min(count - done, m_filled - m_position);
        std::memcpy(out + done, &m_block[m_position], n);
        m_position += n;
        done += n;
    }
    return done;
}

}  // namespace PixaFormats
