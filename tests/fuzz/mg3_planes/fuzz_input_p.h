#pragma once
// Reads a fuzz input front to back as the coded-plane harnesses take their choices from
// it: bytes and 16-bit words (zero once it is spent), slices of it, and what is left.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace fuzz {

class PlaneInput {
public:
    PlaneInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t word() { return uint32_t(byte()) << 8 | byte(); }
    // Up to `count` bytes of the rest, not copied.
    std::pair<const uint8_t*, uint32_t> take(uint32_t count)
    {
        const uint32_t available = uint32_t(m_size - m_at);
        const uint32_t n = count < available ? count : available;
        const uint8_t* at = m_data + m_at;
        m_at += n;
        return {at, n};
    }
    const uint8_t* rest() const { return m_data + m_at; }
    size_t restSize() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace fuzz
