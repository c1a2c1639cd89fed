#pragma once
// Where the images of a binary netpbm file lie: one header after the other, each
// followed by its raster. Sizes come from the file and are checked against the file's
// length and the library's row limits before anything is sized from them.

#include <cstdint>
#include <vector>

namespace PixaTest {

class ByteSource;

enum class PnmKind {
    kBitmap,  // P4: 1 bit a pixel, 1 black
    kGray8,   // P5 with a maximum of 255
    kGray16,  // P5 with a maximum above 255: big-endian 16-bit samples
    kRgb,     // P6: red, green and blue samples
};

struct PnmImageLayout {
    PnmKind kind = PnmKind::kBitmap;
    // False for a binary variant whose length is known but whose samples are not read
    // (a maximum other than 255 in 8-bit images, 16-bit colour).
    bool supported = true;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxValue = 1;
    int64_t dataOffset = 0;
    int64_t rowBytes = 0;
};

struct PnmContents {
    std::vector<PnmImageLayout> images;  // every complete image, in file order
    int identification = 2;              // the answer of identifyFile
};

PnmContents scanPnm(const ByteSource& source);

// Bits needed for the samples of an image: 1 for bitmaps, else the width of maxValue.
int pnmBitsUsed(const PnmImageLayout& image);

}  // namespace PixaTest
