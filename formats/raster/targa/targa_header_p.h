#pragma once
// What a Targa file's header, colour map and footer say about its pixels, read once and
// checked against the file's length before anything is sized from it. The file test and
// the read frame share this reading.

#include "formats/framework/file_handle.h"

#include <array>
#include <cstdint>
#include <vector>

namespace PixaFormats {

enum class TargaCheck {
    kUsable,
    kNotTarga,     // nothing a Targa file could hold
    kUnsupported,  // a Targa variant the reader does not decode
    kDamaged,      // sizes or tables the file's length or the header contradicts
};

// The reader's decoded state of a file.
struct TargaFileHeader {
    std::array<uint8_t, 18> header = {};
    bool hasFooter = false;
    bool hasExtension = false;
    std::array<uint8_t, 495> extension = {};
    int64_t fileSize = 0;
    int64_t dataOffset = 0;
    // Where the pixel data ends at the latest: the footer, the extension and developer
    // areas of the newer form follow it and are no pixels.
    int64_t dataEnd = 0;
    int32_t dataModelType = 0;  // 1 RGB, 2 palette, 3 gray
    bool runLength = false;
    bool alpha = false;
    // Red, green, blue per pixel value, from 0 up to the last value the colour map gives
    // a colour; values below the value of the map's first entry are black.
    std::vector<uint8_t> palette;
    std::vector<uint8_t> paletteAlpha;  // per pixel value, for 32-bit colour maps

    int imageType() const { return header[2]; }
    // The pixel value that the colour map's first stored entry colours.
    int mapOrigin() const { return u16(3); }
    int mapLength() const { return u16(5); }
    int mapEntryBits() const { return header[7]; }
    int columns() const { return u16(12); }
    int rows() const { return u16(14); }
    // Bits per stored pixel; 15 is stored as 16.
    int depth() const { return header[16] == 15 ? 16 : header[16]; }
    int bytesPerPixel() const { return depth() / 8; }
    int64_t bytesPerRow() const { return int64_t(columns()) * bytesPerPixel(); }
    int descriptor() const { return header[17]; }
    int paletteEntries() const { return int(palette.size() / 3); }

    int u16(size_t at) const { return header[at] | header[at + 1] << 8; }
};

// Reads and checks the file's header, footer and extension area, and with withTables
// its colour map. `decoded` is complete only for kUsable.
TargaCheck readTargaHeader(const FileHandle& file, TargaFileHeader& decoded, bool withTables);

// Answers of the file test, from the header alone.
int identifyTarga(const FileHandle& file);

// 5 bits to 8: v * 255 / 31, rounded down.
inline uint8_t expandFiveBits(unsigned v)
{
    return uint8_t((v & 31) * 255 / 31);
}

}  // namespace PixaFormats
