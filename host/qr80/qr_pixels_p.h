#pragma once
// Single pixels of engine rows, read as colours and written from them.
#include <cstdint>

#include "host/qr80/qr80.h"

namespace qr80 {

inline int bitAt(const std::uint8_t* row, std::int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

inline void setBit(std::uint8_t* row, std::int32_t x, bool on)
{
    const auto mask = std::uint8_t(0x80 >> (x & 7));
    row[x >> 3] = on ? std::uint8_t(row[x >> 3] | mask) : std::uint8_t(row[x >> 3] & ~mask);
}

// Bytes of one pixel of a type that is not 1-bit.
inline std::int32_t pixelBytes(QrPixTyp type) { return type == qrPixTyp8 ? 1 : 4; }

CsRgb8 pixelColour(const std::uint8_t* row, std::int32_t x, QrPixTyp type, const CsSpace& space);
// Writes the colour at x: an index by the nearest entry of an indexed space, a gray level,
// or a bit set for ink.
void storePixel(std::uint8_t* row, std::int32_t x, QrPixTyp type, const CsSpace& space, const CsRgb8& colour);
std::uint8_t grayOf(const CsRgb8& colour);
std::int32_t nearestEntry(const CsSpace& space, const CsRgb8& colour);

// A pixel as the type and space store it: the bit (0 or 1), the level or index, or the
// four bytes of a 32-bit pixel, in stored[0..3]. False for a pixel of no kind.
bool storedValue(const QrPixel& pixel, QrPixTyp type, const CsSpace& space, std::uint8_t stored[4]);
// Writes a stored value at x.
void putStored(std::uint8_t* row, std::int32_t x, QrPixTyp type, const std::uint8_t stored[4]);

// A conversion of the filter's rows to the type and space, taking the filter; null (the
// filter still the caller's) when it cannot be made. The engine's own conversions, which
// the test hooks leave alone.
Qrf* makeConversion(Qrf* filter, const CsSpace& space, QrPixTyp type);

}  // namespace qr80
