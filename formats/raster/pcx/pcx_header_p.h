#pragma once
// The 128-byte PCX header, read and checked before anything is sized from it.

#include "formats/framework/file_handle.h"

#include <array>
#include <cstdint>

namespace PixaFormats {

constexpr int kPcxHeaderBytes = 128;

struct PcxHeader {
    std::array<uint8_t, kPcxHeaderBytes> bytes = {};

    int version() const { return bytes[1]; }
    int bitsPerPlane() const { return bytes[3]; }
    int planes() const { return bytes[65]; }
    int bitsPerPixel() const { return planes() * bitsPerPlane(); }
    int columns() const { return u16(8) - u16(4) + 1; }
    int rows() const { return u16(10) - u16(6) + 1; }
    int horizontalDpi() const { return u16(12); }
    int verticalDpi() const { return u16(14); }
    int bytesPerLine() const { return u16(66); }
    bool grayPalette() const { return u16(68) == 2; }
    // The 16-entry palette of the header, red, green, blue per entry.
    const uint8_t* headerPalette() const { return &bytes[16]; }
    // Four 1-bit planes: 16-colour pixels spread over the planes.
    bool isPlanar() const { return planes() == 4 && bitsPerPlane() == 1; }

    int u16(size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
};

enum class PcxCheck {
    kUsable,
    kNotPcx,       // no PCX signature, or too short for the header
    kUnsupported,  // a depth the reader does not decode
    kDamaged,      // sizes the header contradicts itself with
};

PcxCheck readPcxHeader(const FileHandle& file, PcxHeader& header);

}  // namespace PixaFormats
