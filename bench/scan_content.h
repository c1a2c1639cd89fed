#pragma once
// What the benchmarks draw into their generated scans: a hash of a position, and a
// drawing-like page of ruled lines, boxes of strokes like text and noise pixels.

#include <cstdint>

inline uint32_t scanHash(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

// Ink at the pixel of the page: ruled lines, text-like strokes, and noise pixels at the
// given rate in ten thousandths.
inline bool drawingInkAt(int x, int y, uint32_t noise)
{
    if (y % 400 < 3 || x % 900 < 2)
        return true;
    const bool textLine = y % 60 > 20 && y % 60 < 44 && x % 900 > 40;
    if (textLine && (x / 3) % 7 == 0 && scanHash(uint32_t(x / 21), uint32_t(y / 60)) % 3 != 0)
        return true;
    return scanHash(uint32_t(x), uint32_t(y)) % 10000 < noise;
}
