#include "formats/raster/tiff/tiff_pixel_kernels_p.h"

namespace PixaFormats {

namespace {

#if defined(__x86_64__) || defined(__i386__)
bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

}  // namespace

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
        const uint8_t red = rgba[0];
        const uint8_t green = rgba[1];
        const uint8_t blue = rgba[2];
        rgb[0] = red;
        rgb[1] = green;
        rgb[2] = blue;
    }
}

void widenRgbToRgba(const uint8_t* rgb, size_t pixels, uint8_t* rgba)
{
#if defined(__x86_64__) || defined(__i386__)
    if (haveSsse3())
        return widenRgbToRgbaSsse3(rgb, pixels, rgba);
#endif
    widenRgbToRgbaPlain(rgb, pixels, rgba);
}

void narrowRgbaToRgb(const uint8_t* rgba, size_t pixels, uint8_t* rgb)
{
#if defined(__x86_64__) || defined(__i386__)
    if (haveSsse3())
        return narrowRgbaToRgbSsse3(rgba, pixels, rgb);
#endif
    narrowRgbaToRgbPlain(rgba, pixels, rgb);
}

}  // namespace PixaFormats
