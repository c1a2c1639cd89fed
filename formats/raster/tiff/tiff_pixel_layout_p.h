#pragma once
// How the imaging library sees the pixels of one TIFF directory, and which way the codec
// turns the stored samples into the library's rows: 1-bit rows for bilevel images, 8-bit
// rows for gray and palette images (samples of 1, 2 and 4 bits widened to a byte),
// 16-bit rows for 16-bit single-sample images, 32-bit rows of a 16-bit level and its 16-bit
// alpha for 16-bit gray with alpha, 32-bit red, green, blue, alpha rows for colour, and
// 32-bit rows of the floating-point samples of single-sample images (the elevations of
// geospatial bands). Frames, row iterators and direct tile reads all describe a directory through
// this, so a file delivers the same pixels whichever way it is read.

#include <cstdint>

typedef struct tiff TIFF;

namespace PixaFormats {

enum class TiffReadPath {
    kNone,        // not decoded: no row iterator, no direct tile reads
    kOneBit,      // bilevel samples, 1 meaning black
    kPacked,      // 1-, 2- or 4-bit gray levels or palette indexes, a byte each
    kEightBit,    // the first 8-bit sample of each pixel
    kSixteenBit,  // the first 16-bit sample of each pixel, 0 meaning black
    // 16-bit gray and its unassociated alpha: two 16-bit samples a pixel, in the machine's
    // order, the level (0 meaning black) then the alpha
    kSixteenBitAlpha,
    kFloat,       // the first 32-bit floating-point sample of each pixel, in the machine's order
    kRgb,         // 8-bit red, green and blue samples, and the alpha sample or 255
    kRgba,        // libtiff's conversion of any colour model to red, green, blue, alpha
};

struct TiffPixelLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    uint16_t extraSamples = 0;
    uint16_t photometric = 0;
    uint16_t compression = 1;
    uint16_t planarConfig = 1;
    uint16_t sampleFormat = 1;
    // Samples of one pixel as a scanline or tile of plane 0 holds them.
    int storedSamples = 1;
    // Bits per pixel as the frame reports them (colour samples, alpha, sample range).
    int bitsPerPixel = 0;
    bool hasAlpha = false;
    int alphaSample = 0;
    int dataModelType = 0;
    int pixelType = 0;
    int paletteEntries = 0;
    const uint16_t* red = nullptr;  // the colour map, owned by libtiff's directory
    const uint16_t* green = nullptr;
    const uint16_t* blue = nullptr;
    uint64_t fileBytes = 0;  // the size of the whole file
    bool tiled = false;
    uint32_t rowsPerStrip = 0;  // of a stripped directory, at most its height
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    TiffReadPath path = TiffReadPath::kNone;

    bool whiteIsZero() const { return photometric == 0; }
    bool isPalette() const { return photometric == 3; }
    bool isFloat() const { return path == TiffReadPath::kFloat; }
};

// Strips of this many bytes or more, stored or decoded, are not held whole in memory: their
// rows are decoded one at a time, in place from a mapping of the file.
constexpr uint64_t kLargeStripBytes = uint64_t(4) << 20;

// The layout of the current directory.
TiffPixelLayout describeDirectory(TIFF* tif);

// Whether the file is large enough to hold what decodes to storedBytes of samples (a
// strip, a tile, the rows a buffer keeps): uncompressed samples must lie in the file,
// compressed ones can grow no further than their compression allows. Sizes a damaged
// or hostile directory declares are checked so before any buffer is made for them.
bool fileBacks(const TiffPixelLayout& layout, uint64_t storedBytes);
// Bytes of rows rows of pixels stored pixels each (a scanline, a row of a tile, ...), as
// the directory declares them; the largest value when no 64-bit number holds them.
uint64_t storedBytes(const TiffPixelLayout& layout, uint64_t pixels, uint64_t rows);

// Bits of the colour samples of one pixel, extra samples not counted: 0 when the extra
// samples leave none, and the largest int for counts whose product no int holds.
int colourBitsPerPixel(int samplesPerPixel, int extraSamples, int bitsPerSample);

}  // namespace PixaFormats
