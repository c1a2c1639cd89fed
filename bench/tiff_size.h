#pragma once
// The check of a file-to-file job's output: a TIFF libtiff opens, of the size asked.

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// True when the file is a TIFF of the size asked, give or take slack pixels on each side
// (a peer may round a shrunk or turned edge).
inline bool tiffOfSize(const std::string& path, int width, int height, int slack)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(tif);
    return std::abs(int64_t(w) - width) <= slack && std::abs(int64_t(h) - height) <= slack;
}
