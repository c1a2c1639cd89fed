#pragma once
// The pixel organisations in which the host asks for and draws raster pixels. The
// numbers travel in requests and files, so any 32-bit value may arrive: whoever takes one
// from outside checks it against these.
#include <cstdint>

enum DrGiImageOrg : std::int32_t {
    kDrGiBitonal = 0,  // one bit a pixel
    kDrGiPalette = 1,  // indices into the request's palette
    kDrGiGray = 2,     // indices of a gray ramp
    kDrGiRGBA = 3,     // four bytes a pixel: red, green, blue, alpha
    kDrGiBGRA = 4,
    kDrGiARGB = 5,
    kDrGiABGR = 6,
    kDrGiBGR = 7,  // three bytes a pixel: blue, green, red
    kDrGiRGB = 8,  // three bytes a pixel: red, green, blue
};

// The organisations of three bytes a pixel.
constexpr bool isPackedOrg(DrGiImageOrg org) { return org == kDrGiBGR || org == kDrGiRGB; }
