#pragma once
// What libtiff's own RGBA reader makes of a TIFF: the oracle of the engine's TIFF reader.
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/qr80/qr80.h"

namespace rastertest {

// Red, green, blue, alpha bytes, top row first; empty when libtiff cannot read the file.
inline std::vector<std::uint8_t> libtiffRgba(const std::string& path, QrSize& size)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return {};
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<std::uint32_t> raster(size_t(w) * h);
    const int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    if (!ok)
        return {};
    size = {std::int32_t(w), std::int32_t(h)};
    std::vector<std::uint8_t> out;
    for (std::uint32_t p : raster)
        out.insert(out.end(), {std::uint8_t(TIFFGetR(p)), std::uint8_t(TIFFGetG(p)), std::uint8_t(TIFFGetB(p)),
                               std::uint8_t(TIFFGetA(p))});
    return out;
}

}  // namespace rastertest
