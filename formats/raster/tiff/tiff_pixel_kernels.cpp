/*
 * Converts rows between 3-byte and 4-byte pixels. The two public functions forward each row to a
 * kernel chosen between the plain loop and its SSSE3 twin, and the plain loops also finish the
 * rows that the twins leave incomplete.
 */
#include "formats/raster/tiff/tiff_pixel_kernels_p.h"


namespace PixaFormats {

void widenRgbToRgbaPlain(const uint8_t* rgb, size_t pixels, uint8_t* rgba)
{
    for (size_t i = 0; i < pixels; ++i, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 255;
    }
}

void narrowRgbaToRgbPlain(const uint8_t* rgba, size_t pixels, uint8_t* rgb)
{
    for (size_t i = 0; i < pixels; ++i, rgba += 4, rgb += 3) {
        // In place, the output never passes the input: pixel 1 is read from bytes 4 to 6 and
        // written to bytes 3 to 5.
        const uint8_t red = rgba[0];
        const uint8_t green = rgba[1];
        const uint8_t blue = rgba[2];
        rgb[0] = red;
        rgb[1] = green;
        rgb[2] = blue;
    }
}

namespace {

using RgbRowKernel = void (*)(const uint8_t* from, size_t pixels, uint8_t* to);
#if VEXI_HAS_TWINS
constexpr RgbRowKernel kWidenTwin = widenRgbToRgbaSsse3;
constexpr RgbRowKernel kNarrowTwin = narrowRgbaToRgbSsse3;
#else
constexpr RgbRowKernel kWidenTwin = nullptr;
constexpr RgbRowKernel kNarrowTwin = nullptr;
#endif

}  // namespace

// Each loop picks its twin once, on its first run.
void widenRgbToRgba(const uint8_t* rgb, size_t pixels, uint8_t* rgba)
{
    static const RgbRowKernel kernel = platform::pickTwin(&widenRgbToRgbaPlain, kWidenTwin, platform::kCpuSsse3);
    kernel(rgb, pixels, rgba);
}

void narrowRgbaToRgb(const uint8_t* rgba, size_t pixels, uint8_t* rgb)
{
    static const RgbRowKernel kernel = platform::pickTwin(&narrowRgbaToRgbPlain, kNarrowTwin, platform::kCpuSsse3);
    kernel(rgba, pixels, rgb);
}

}  // namespace PixaFormats
