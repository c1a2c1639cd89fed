#pragma once
// Row loops shared by the conversion filters. Each may run in place, on one block that
// holds the input row and receives the output row: widening loops run from the last
// pixel backwards, narrowing ones forwards, so no input pixel is overwritten unread.

#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <cstring>

namespace Pixa::PixelRows {

// trunc(0.299 red + 0.587 green + 0.114 blue + 0.5), in double precision.
inline uint8_t grayOf(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint8_t(0.299 * red + 0.587 * green + 0.114 * blue + 0.5);
}

inline uint8_t grayOf(RgbColor color)
{
    return grayOf(color.red, color.green, color.blue);
}

// Bit i of a 1-bit row, most significant bit first.
inline int bitAt(const unsigned char* row, int i)
{
    return row[i >> 3] >> (7 - (i & 7)) & 1;
}

// RGB pixels of four bytes, of which the fourth is not an alpha, shown whole: the fourth
// byte of each of the first bytes / 4 pixels 255.
inline void showEveryPixel(unsigned char* row, int64_t bytes)
{
    for (int64_t at = 3; at < bytes; at += 4)
        row[at] = 255;
}

template <class T>
inline void put(unsigned char* row, int i, const T& value)
{
    std::memcpy(row + i * sizeof(T), &value, sizeof(T));
}

// Each of width bits becomes table[bit].
template <class T>
void expandBits(const unsigned char* in, int width, const T (&table)[2], unsigned char* out)
{
    for (int i = width - 1; i >= 0; --i)
        put(out, i, table[bitAt(in, i)]);
}

// Each of width bytes becomes table[byte].
template <class T>
void expandBytes(const unsigned char* in, int width, const T* table, unsigned char* out)
{
    for (int i = width - 1; i >= 0; --i)
        put(out, i, table[in[i]]);
}

// Each of width gray levels becomes a bit, set (ink) for the dark levels below 128; the
// unused low bits of the last byte are 0.
inline void packDarkLevels(const unsigned char* in, int width, unsigned char* out)
{
    for (int byte = 0; byte * 8 < width; ++byte) {
        unsigned bits = 0;
        for (int i = byte * 8; i < byte * 8 + 8; ++i)
            bits = bits << 1 | (i < width && in[i] < 128);
        out[byte] = uint8_t(bits);
    }
}

// Each of width RGB words becomes its gray byte; alpha takes no part.
inline void grayOfWords(const unsigned char* in, int width, unsigned char* out)
{
    for (int i = 0; i < width; ++i)
        out[i] = grayOf(in[4 * i], in[4 * i + 1], in[4 * i + 2]);
}

}  // namespace Pixa::PixelRows
