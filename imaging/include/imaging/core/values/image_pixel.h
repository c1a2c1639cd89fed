#pragma once

#include "imaging/core/values/data_model.h"

#include <cstdint>

namespace Pixa {

// One pixel value of any pixel type; only the low bits the type stores are significant.
class TEV_IMAGING_API ImagePixel {
public:
    using PixelType = DataModelAttributes::PixelType;

    explicit ImagePixel(PixelType type = DataModelAttributes::kOneBit) : value(0), type(type) {}
    ImagePixel(PixelType type, uint64_t value) : value(value), type(type) {}

    ImagePixel& setToZero();

    // The whole 64 bits take part, whatever the type.
    bool operator==(const ImagePixel& other) const
    {
        return type == other.type && value == other.value;
    }
    bool operator!=(const ImagePixel& other) const { return !(*this == other); }

    uint64_t value;
    PixelType type;
};

// Red, green, blue, alpha in that order; alpha 255 is opaque.
struct RgbColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    constexpr RgbColor() = default;
    // A colour made from red, green and blue alone has alpha 0, as palettes expect.
    constexpr RgbColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0)
        : red(r), green(g), blue(b), alpha(a) {}

    // The colour as stored in an RGB pixel: a little-endian word, red in the low byte.
    constexpr uint32_t word() const
    {
        return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24;
    }
    static constexpr RgbColor fromWord(uint32_t w)
    {
        return RgbColor(uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24));
    }
    constexpr bool operator==(const RgbColor&) const = default;
};
static_assert(sizeof(RgbColor) == 4);

}  // namespace Pixa
