#pragma once
// The two pixel loops that every colour TIFF row passes through: 24-bit pixels widened to
// 32 bits with alpha 255 when read, and 32-bit pixels narrowed to 24 bits when written.
// Each has its plain form, always built and the oracle of the vector twin that runs
// where the processor has SSSE3.

#include "platform/cpu.h"

#include <cstddef>
#include <cstdint>

namespace PixaFormats {

// Red, green, blue to red, green, blue, 255; the two rows must not overlap.
void widenRgbToRgba(const uint8_t* rgb, size_t pixels, uint8_t* rgba);
// Red, green, blue of each 4-byte pixel; rgb may be rgba itself (packed from the start).
void narrowRgbaToRgb(const uint8_t* rgba, size_t pixels, uint8_t* rgb);

void widenRgbToRgbaPlain(const uint8_t* rgb, size_t pixels, uint8_t* rgba);
void narrowRgbaToRgbPlain(const uint8_t* rgba, size_t pixels, uint8_t* rgb);
#if VEXI_HAS_TWINS
void widenRgbToRgbaSsse3(const uint8_t* rgb, size_t pixels, uint8_t* rgba);
void narrowRgbaToRgbSsse3(const uint8_t* rgba, size_t pixels, uint8_t* rgb);
#endif

}  // namespace PixaFormats
