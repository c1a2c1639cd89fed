/*
 * Serves a borrowed memory block as a read-only stream: open puts the position at the start, read
 * copies and advances, and close allows another open.
 */
#include "formats/framework/ccitt_coder.h"

#include <algorithm>
#include <cstring>

DecodeBlockStream::DecodeBlockStream(const uint8_t* block, int32_t length)
    : m_block(block), m_length(std::max(length, 0))
{
}

DecodeBlockStream::~DecodeBlockStream() = default;

void DecodeBlockStream::read(int count, void* buffer, int& bytesRead)
{
    bytesRead = 0;
    // A stream not opened, a negative count or a spent block gives 0 bytes; with 10 bytes left, a
    // request for 16 yields 10.
    if (m_state != kRead || count < 0 || !buffer || !m_block || m_position >= m_length)
        return;
    bytesRead = std::min(count, m_length - m_position);
    std::memcpy(buffer, m_block + m_position, size_t(bytesRead));
    m_position += bytesRead;
}

bool DecodeBlockStream::write(int, const void*)
{
    return false;
}

bool DecodeBlockStream::open(int mode)
{
    if (mode != kRead || m_state != 0)
        return false;
    m_position = 0;
    m_state = kRead;
    return true;
}

bool DecodeBlockStream::rewind()
{
    if (m_state != kRead)
        return false;
    m_position = 0;
    return true;
}

void DecodeBlockStream::close()
{
    m_state = 0;
}
