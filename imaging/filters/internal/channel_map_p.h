#pragma once
// Mapping the selected channels of RGB pixels through a level table: 0 red, 1 green,
// 2 blue, 3 all three; any other channel maps nothing, and alpha is never touched.

#include <cstdint>

namespace InternalFilters {

inline void mapChannels(unsigned char* pixels, int count, int channel, const unsigned char* table)
{
    if (channel == 3) {
        for (int i = 0; i < count; ++i, pixels += 4) {
            pixels[0] = table[pixels[0]];
            pixels[1] = table[pixels[1]];
            pixels[2] = table[pixels[2]];
        }
    } else if (channel >= 0 && channel < 3) {
        for (int i = 0; i < count; ++i, pixels += 4)
            pixels[channel] = table[pixels[channel]];
    }
}

// The same for one pixel value whose bytes 0..2 are red, green and blue.
inline uint64_t mapChannels(uint64_t value, int channel, const unsigned char* table)
{
    for (int c = 0; c < 3; ++c)
        if (channel == 3 || channel == c) {
            const int shift = 8 * c;
            value = (value & ~(uint64_t(0xff) << shift)) | uint64_t(table[(value >> shift) & 0xff]) << shift;
        }
    return value;
}

// A gray value: its low byte.
inline uint64_t mapLevel(uint64_t value, const unsigned char* table)
{
    return (value & ~uint64_t(0xff)) | table[value & 0xff];
}

}  // namespace InternalFilters
