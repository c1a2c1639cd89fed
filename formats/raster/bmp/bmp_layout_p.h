#pragma once
// What a BMP file's headers say about its pixels, read once and checked against the
// file's length before anything is sized from it. The file test and the read frame share
// this reading, so both judge a file alike.

#include "formats/framework/file_handle.h"

#include <array>
#include <cstdint>
#include <vector>

namespace PixaFormats {

// The info header's compression codes this reader knows.
constexpr uint32_t kBmpUncompressed = 0;
constexpr uint32_t kBmpBitFields = 3;

struct BmpLayout {
    int64_t fileSize = 0;
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    // Rows stored top row first (a negative height in the file); BMP's usual order is
    // bottom row first.
    bool topDown = false;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = kBmpUncompressed;
    // Pixels per metre; -1 when the file gives none.
    int32_t xDensity = -1;
    int32_t yDensity = -1;
    // Bytes of one stored row: rows are padded to whole 32-bit words.
    int64_t stride = 0;
    // Red, green and blue masks of 16-bit pixels.
    std::array<uint32_t, 3> masks = {0, 0, 0};
    // Red, green, blue per entry.
    std::vector<uint8_t> palette;

    int paletteEntries() const { return int(palette.size() / 3); }
    // Where stored row `row` (counted from the top of the image) begins.
    int64_t rowOffset(int row) const
    {
        return int64_t(dataOffset) + stride * (topDown ? row : rows - 1 - row);
    }
};

enum class BmpCheck {
    kUsable,       // the reader decodes it
    kNotBmp,       // no BMP signature, or too short to hold the headers
    kUnsupported,  // a BMP variant the reader does not decode (compressed, odd depths)
    kDamaged,      // headers that the file's length or their own values contradict
    kTruncated,    // the pixel data ends before the last row's pixels
};

// Reads and checks the headers (and the palette and masks when withPalette is set).
// `layout` is complete only for kUsable and kTruncated.
BmpCheck readBmpLayout(const FileHandle& file, BmpLayout& layout, bool withPalette);

}  // namespace PixaFormats
