/*
 * Makes repeatable bilevel images and carries them both ways between the fax coder and libtiff, so
 * that either side can be checked against the other. For decoding, rawStrips takes the coded
 * strips out of a TIFF and decodeStrips runs our decoder on them, while libtiffDecode gives
 * libtiff's answer for the same file. For encoding, encodeStrips codes an Image, wrapStrips stores
 * the result in a TIFF and libtiffDecode reads it back. Strip height, mode and fill order must
 * agree along the whole trip, because the strips themselves are bare bytes.
 */
#pragma once
// Helpers of the fax coder's tests: bilevel test images, and libtiff as the oracle: TIFF
// files written and read with it, their raw strips, and raw strips of ours wrapped in TIFF.

#include "formats/framework/ccitt_coder.h"
#include "formats_test_util.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ccitt_test {

using Bytes = std::vector<uint8_t>;

// Packed rows, first pixel in the most significant bit, 1 = black.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    Bytes bits;

    // Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2. libtiff packs bilevel scanlines
    // the same way, so rows are handed over as they are.
    int32_t rowBytes() const { return (width + 7) / 8; }
    uint8_t* row(int32_t y) { return bits.data() + size_t(y) * size_t(rowBytes()); }
    // Pixel 10 lands in byte 1 under the mask 0x80 >> 2 = 0x20. Bits are only ever set here, so an
    // image has to start out as zeros, which is white.
    void set(int32_t x, int32_t y) { row(y)[x / 8] |= uint8_t(0x80 >> (x % 8)); }
};

enum class Pattern { kText, kNoise, kWhite, kBlack, kDithered };

// Unsigned arithmetic wraps by definition, so a pixel gets the same value in each run and on each
// platform. The shifts carry high bits down because makeImage tests low ones, such as & 1 and & 7.
inline uint32_t hash(uint32_t x, uint32_t y)
{
    // The offset on y keeps the origin from hashing to 0, which would otherwise pass through all
    // the steps unchanged.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 13);
}

// Text: glyph-sized blocks of strokes on white lines; dithered: an ordered dither of a
// radial gradient, the worst case of fax coding.
inline Image makeImage(Pattern pattern, int32_t width, int32_t height)
{
    Image image{width, height, Bytes(size_t((width + 7) / 8) * size_t(height), 0)};
    // Holds each threshold from 0 to 15 once, so a level n between 0 and 16 blackens exactly n of
    // the 16 pixels in a tile.
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            bool black = false;
            switch (pattern) {
            case Pattern::kText: {
                const int32_t line = y % 24;
                // Hashes the 12 by 24 cell, not the pixel, so all pixels of one glyph share the
                // same random bits.
                const uint32_t glyph = hash(uint32_t(x / 12), uint32_t(y / 24));
                const int32_t gx = x % 12;
                // Ink stays in rows 4 to 19 and columns 0 to 8 of the cell, which leaves white
                // between lines and glyphs. A hash with its low three bits zero gives a blank
                // cell, like a space. Otherwise one column is solid, and the hash bits choose
                // pixels on rows 5, 10 and 15 and perhaps a second column.
                black = line >= 4 && line < 20 && gx < 9 && (glyph & 7) != 0 &&
                        (((glyph >> (gx % 8)) & 1 && (line % 5 == 0 || gx == int32_t(glyph >> 12) % 9)) ||
                         gx == int32_t(glyph >> 20) % 9);
                break;
            }
            case Pattern::kNoise:
                black = hash(uint32_t(x), uint32_t(y)) & 1;
                break;
            case Pattern::kWhite:
                break;
            case Pattern::kBlack:
                black = true;
                break;
            case Pattern::kDithered: {
                const double dx = x - width / 2.0;
                const double dy = y - height / 2.0;
                // Squared distance from the centre over the square of half the width. At 64 by 64,
                // pixel (0, 32) gives 16 * 1024 / 1025, so level 15; the corner gives 31, which
                // the modulo wraps to 14, starting a new ring.
                const int level = int(16 * (dx * dx + dy * dy) / (double(width) * width / 4 + 1)) % 17;
                black = level > kBayer[y % 4][x % 4];
                break;
            }
            }
            if (black)
                image.set(x, y);
        }
    return image;
}

// The image with the bits past the width cleared, as a decoder leaves them.
inline Bytes withoutPadding(Image image)
{
    // At width 10 the last byte holds 2 pixels and the mask is 0xFF << 6, cut to 0xC0. Multiples
    // of 8 must be skipped: a shift by 8 would give mask 0 and wipe real pixels.
    if (image.width % 8)
        for (int32_t y = 0; y < image.height; ++y)
            image.row(y)[image.rowBytes() - 1] &= uint8_t(0xFF << (8 - image.width % 8));
    return image.bits;
}

inline TIFF* openQuietly(const std::string& path, const char* mode)
{
    // The handlers are global to libtiff, so this silences it for the whole process. It runs once,
    // before the first open; callers learn of a failure from the null result.
    static const bool silenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)silenced;
    return TIFFOpen(path.c_str(), mode);
}

inline void setBilevelTags(TIFF* tif, int32_t width, int32_t height, uint32_t rowsPerStrip)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

// An uncompressed bilevel TIFF of the image (min-is-white, so its bits are ours).
inline bool writeUncompressed(const std::string& path, Image image, uint32_t rowsPerStrip)
{
    TIFF* tif = openQuietly(path, "w");
    if (!tif)
        return false;
    setBilevelTags(tif, image.width, image.height, rowsPerStrip);
    bool ok = true;
    // Stops at the first row that fails but still closes the file, so a false result can leave a
    // partial file behind.
    for (int32_t y = 0; y < image.height && ok; ++y)
        ok = TIFFWriteScanline(tif, image.row(y), uint32_t(y), 0) >= 0;
    TIFFClose(tif);
    return ok;
}

// How a TIFF's strips are coded, as our decoder takes it.
struct StripFile {
    int32_t width = 0;
    int32_t height = 0;
    // The last strip may hold fewer rows: height 100 with 32 rows per strip gives 32, 32, 32 and
    // 4.
    int32_t rowsPerStrip = 0;
    int32_t mode = 0;       // 2 Group 4, 1 Group 3 2-D, 0 Group 3 1-D
    int32_t fillOrder = 1;  // 1 first bit in the most significant bit
    std::vector<Bytes> strips;
};

inline StripFile rawStrips(const std::string& path)
{
    StripFile file;
    TIFF* tif = openQuietly(path, "r");
    if (!tif)
        return file;
    uint16_t compression = 0;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t options = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    // This tag belongs to libtiff's Group 3 codec; for other compressions options stays 0.
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &options);
    file.width = int32_t(width);
    file.height = int32_t(height);
    // Without the tag libtiff reports 2^32 - 1, meaning one strip for the whole image. Taking the
    // smaller value first keeps the cast from turning that into -1.
    file.rowsPerStrip = int32_t(std::min(rowsPerStrip, height));
    file.mode = compression == COMPRESSION_CCITTFAX4 ? 2 : (options & GROUP3OPT_2DENCODING) ? 1 : 0;
    file.fillOrder = fillOrder == FILLORDER_LSB2MSB ? 0 : 1;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        // A raw read neither decodes nor reverses bits, so the bytes still match the fill order
        // noted above.
        Bytes strip(size_t(TIFFRawStripSize(tif, s)));
        TIFFReadRawStrip(tif, s, strip.data(), tmsize_t(strip.size()));
        file.strips.push_back(std::move(strip));
    }
    TIFFClose(tif);
    return file;
}

// libtiff's decoding of every strip, rows packed.
inline Bytes libtiffDecode(const std::string& path)
{
    Bytes out;
    TIFF* tif = openQuietly(path, "r");
    if (!tif)
        return out;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        Bytes strip(size_t(TIFFStripSize(tif)));
        const tmsize_t n = TIFFReadEncodedStrip(tif, s, strip.data(), tmsize_t(strip.size()));
        // The last strip can be shorter than TIFFStripSize, so only the n bytes delivered are
        // kept. A failed strip adds nothing, which shows as a result shorter than the image.
        if (n > 0)
            out.insert(out.end(), strip.begin(), strip.begin() + n);
    }
    TIFFClose(tif);
    return out;
}

// Our decoding of every strip, each a block of its own.
inline Bytes decodeStrips(const StripFile& file)
{
    const int32_t rowBytes = (file.width + 7) / 8;
    Bytes out(size_t(rowBytes) * size_t(file.height), 0);
    std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
    decoder->init(file.mode, file.fillOrder, file.width);
    for (size_t s = 0; s < file.strips.size(); ++s) {
        // With height 100 and 32 rows per strip, strip 3 starts at row 96 and gets min(32, 4) = 4
        // rows. There must be no more strips than the height calls for, or rows drops to 0 or
        // below.
        const int32_t first = int32_t(s) * file.rowsPerStrip;
        const int32_t rows = std::min(file.rowsPerStrip, file.height - first);
        decoder->decodeBlock(file.strips[s].data(), int32_t(file.strips[s].size()),
                             out.data() + size_t(first) * size_t(rowBytes), rows * rowBytes);
    }
    return out;
}

// Compressed strips of ours in a TIFF of the given compression, for libtiff to decode.
inline bool wrapStrips(const std::string& path, int32_t width, int32_t height, uint32_t rowsPerStrip,
                       int32_t mode, int32_t fillOrder, uint32_t group3Options, const std::vector<Bytes>& strips)
{
    TIFF* tif = openQuietly(path, "w");
    if (!tif)
        return false;
    setBilevelTags(tif, width, height, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, mode == 2 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder == 1 ? FILLORDER_MSB2LSB : FILLORDER_LSB2MSB);
    // The 2-D bit follows from mode, so callers need not put it in group3Options.
    if (mode != 2)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options | (mode == 1 ? GROUP3OPT_2DENCODING : 0));
    bool ok = true;
    for (size_t s = 0; s < strips.size() && ok; ++s)
        ok = TIFFWriteRawStrip(tif, tstrip_t(s), const_cast<uint8_t*>(strips[s].data()),
                               tmsize_t(strips[s].size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// Our encoding of the image as blocks of rowsPerStrip rows.
inline std::vector<Bytes> encodeStrips(Image image, int32_t rowsPerStrip, int32_t mode, int32_t fillOrder,
                                       uint32_t options)
{
    std::vector<Bytes> strips;
    std::unique_ptr<CCITTEncoder> encoder(newCCITTEncoder());
    encoder->init(mode, fillOrder, options, image.width);
    // rowsPerStrip must be positive, or first would not advance to the end.
    for (int32_t first = 0; first < image.height; first += rowsPerStrip) {
        const int32_t rows = std::min(rowsPerStrip, image.height - first);
        Bytes out(size_t(ccittWorstCaseBytes(image.width, rows)));
        int32_t written = 0;
        // One failed block discards the strips already made, so an empty result for an image with
        // rows means failure.
        if (!encoder->encodeBlock(image.row(first), rows * image.rowBytes(), out.data(), int32_t(out.size()),
                                  written))
            return {};
        out.resize(size_t(written));
        strips.push_back(std::move(out));
    }
    return strips;
}

}  // namespace ccitt_test
