#pragma once
// Bit spans of 1-bit rows (first pixel in the most significant bit): the encoder measures
// runs with them, the decoder paints them.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace PixaFormats::ccitt {

// The number of consecutive pixels of the colour (true = 1 bits) from start, not past end.
// Bits at or past end may be read (they share a byte with the row) but never counted.
inline int32_t findSpan(const uint8_t* row, int32_t start, int32_t end, bool black)
{
    if (start >= end)
        return 0;
    const uint8_t flip = black ? 0xFF : 0x00;
    int32_t position = start;
    if (const int bit = position & 7) {
        // The wanted bits shifted to the top: the span ends at the first 1 of the rest.
        const uint32_t rest = uint32_t(uint8_t((row[position >> 3] ^ flip) << bit)) << 24;
        const int run = rest ? __builtin_clz(rest) : 8;
        position += std::min(run, 8 - bit);
        if (run < 8 - bit || position >= end)
            return std::min(position, end) - start;
    }
    const uint64_t flipWord = black ? ~uint64_t(0) : 0;
    while (end - position >= 64) {
        uint64_t word;
        std::memcpy(&word, row + (position >> 3), sizeof word);
        word = __builtin_bswap64(word) ^ flipWord;
        if (word)
            return std::min(position + __builtin_clzll(word), end) - start;
        position += 64;
    }
    while (position < end) {
        const uint32_t byte = uint8_t(row[position >> 3] ^ flip);
        if (byte)
            return std::min(position + __builtin_clz(byte) - 24, end) - start;
        position += 8;
    }
    return std::min(position, end) - start;
}

inline bool pixelAt(const uint8_t* row, int32_t x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Sets count pixels from x to 1.
inline void setSpan(uint8_t* row, int32_t x, int32_t count)
{
    if (count <= 0)
        return;
    uint8_t* p = row + (x >> 3);
    const int bit = x & 7;
    if (bit + count <= 8) {
        *p |= uint8_t((0xFF >> bit) & ~(0xFF >> (bit + count)));
        return;
    }
    if (bit) {
        *p++ |= uint8_t(0xFF >> bit);
        count -= 8 - bit;
    }
    std::memset(p, 0xFF, size_t(count >> 3));
    p += count >> 3;
    if (count & 7)
        *p |= uint8_t(~(0xFF >> (count & 7)));
}

// Clears the first width pixels, leaving the bits past the width as they are.
inline void clearRow(uint8_t* row, int32_t width)
{
    std::memset(row, 0, size_t(width >> 3));
    if (width & 7)
        row[width >> 3] &= uint8_t(0xFF >> (width & 7));
}

}  // namespace PixaFormats::ccitt
