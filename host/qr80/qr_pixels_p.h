#pragma once
// Single pixels of engine rows, read as colours and written from them.
#include "host/qr80/qr80.h"

namespace qr80 {

CsRgb8 pixelColour(const std::uint8_t* row, std::int32_t x, QrPixTyp type, const CsSpace& space);
// Writes the colour at x: an index by the nearest entry of an indexed space, a gray level,
// or a bit set for ink.
void storePixel(std::uint8_t* row, std::int32_t x, QrPixTyp type, const CsSpace& space, const CsRgb8& colour);
std::uint8_t grayOf(const CsRgb8& colour);
std::int32_t nearestEntry(const CsSpace& space, const CsRgb8& colour);

}  // namespace qr80
