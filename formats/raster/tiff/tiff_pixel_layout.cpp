#include "formats/raster/tiff/tiff_pixel_layout_p.h"

#include "imaging/core/values/data_model.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>

namespace PixaFormats {

namespace {

using Attributes = Pixa::DataModelAttributes;

int genericPixelType(int bits)
{
    if (bits <= 1)
        return Attributes::kOneBit;
    if (bits <= 8)
        return Attributes::kEightBit;
    if (bits <= 16)
        return Attributes::kSixteenBit;
    if (bits <= 32)
        return Attributes::kThirtyTwoBit;
    return Attributes::kSixtyFourBit;
}

bool isColourPhotometric(uint16_t photometric)
{
    return photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR;
}

bool isLogLuminance(uint16_t photometric)
{
    return photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV;
}

// A colour map whose entries are the gray levels of their indexes, in 8 or 16 bits.
bool isGrayRamp(const TiffPixelLayout& p)
{
    for (int i = 0; i < p.paletteEntries; ++i) {
        const uint16_t v = p.red[i];
        if (p.green[i] != v || p.blue[i] != v || (v != i && (v >> 8) != i))
            return false;
    }
    return true;
}

bool canConvertToRgba(TIFF* tif)
{
    char message[1024];
    return TIFFRGBAImageOK(tif, message) == 1;
}

void describeGray(TiffPixelLayout& p, int colourSamples)
{
    const int b = p.bitsPerPixel;
    p.pixelType = b == 1 ? Attributes::kOneBit : genericPixelType(p.hasAlpha ? 2 * b : b);
    if (colourSamples == 1) {
        switch (p.bitsPerSample) {
        case 1:
            p.path = TiffReadPath::kOneBit;
            break;
        case 2:
        case 4:
            p.path = TiffReadPath::kPacked;
            break;
        case 8:
            p.path = TiffReadPath::kEightBit;
            break;
        case 16:
            p.path = p.hasAlpha ? TiffReadPath::kSixteenBitAlpha : TiffReadPath::kSixteenBit;
            break;
        case 32:
            // Elevations and other measures: the samples go out as they are, in a model of
            // no colour, and the frame says they are floating point.
            if (p.sampleFormat == SAMPLEFORMAT_IEEEFP)
                p.path = TiffReadPath::kFloat;
            break;
        default:
            break;
        }
    }
    // The model says what the delivered rows hold: bits for bilevel samples, a byte of
    // gray for samples of 2, 4 and 8 bits (the narrow ones spread over 0-255).
    if (p.path == TiffReadPath::kOneBit)
        p.dataModelType = Attributes::kBitonalModel;
    else if (p.path == TiffReadPath::kPacked || p.path == TiffReadPath::kEightBit)
        p.dataModelType = Attributes::kGrayModel;
}

void describePalette(TIFF* tif, TiffPixelLayout& p, int colourSamples)
{
    const uint16_t bits = p.bitsPerSample;
    const bool indexBits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (colourSamples != 1 || !indexBits || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) ||
        !red || !green || !blue)
        return;
    p.red = red;
    p.green = green;
    p.blue = blue;
    p.paletteEntries = 1 << bits;
    p.pixelType = Attributes::kEightBit;
    p.dataModelType = bits == 8 && isGrayRamp(p) ? Attributes::kGrayModel : Attributes::kPaletteModel;
    p.path = bits == 8 ? TiffReadPath::kEightBit : TiffReadPath::kPacked;
}

// RGB samples, or YCbCr JPEG data that the JPEG library turns into RGB samples.
bool storesRgbSamples(TIFF* tif, const TiffPixelLayout& p)
{
    int colourMode = JPEGCOLORMODE_RAW;
    return p.photometric == PHOTOMETRIC_RGB ||
           (p.photometric == PHOTOMETRIC_YCBCR && p.compression == COMPRESSION_JPEG &&
            TIFFGetField(tif, TIFFTAG_JPEGCOLORMODE, &colourMode) && colourMode == JPEGCOLORMODE_RGB);
}

void describeColour(TIFF* tif, TiffPixelLayout& p, int colourSamples)
{
    const int b = p.bitsPerPixel;
    if (b == 24 || b == 32) {
        p.dataModelType = Attributes::kRgbModel;
        p.pixelType = Attributes::kThirtyTwoBit;
    } else {
        p.pixelType = b == 1 ? Attributes::kOneBit : genericPixelType(b);
        return;
    }
    if (storesRgbSamples(tif, p) && p.planarConfig == PLANARCONFIG_CONTIG && p.bitsPerSample == 8 &&
        colourSamples == 3)
        p.path = TiffReadPath::kRgb;
    else if (canConvertToRgba(tif))
        p.path = TiffReadPath::kRgba;
}

// Colour models the table above does not know (separated, CIE L*a*b*, the LogL and
// LogLuv light levels and the like) are read as RGB wherever libtiff can convert them.
void describeConverted(TIFF* tif, TiffPixelLayout& p)
{
    // LogL and LogLuv store floating-point levels in 16-bit samples (or packed in 24 or
    // 32 bits), which libtiff's decoder brings to 8-bit colour itself.
    if ((p.bitsPerSample > 8 && !isLogLuminance(p.photometric)) || !canConvertToRgba(tif))
        return;
    p.dataModelType = Attributes::kRgbModel;
    p.pixelType = Attributes::kThirtyTwoBit;
    p.bitsPerPixel = p.hasAlpha ? 32 : 24;
    p.path = TiffReadPath::kRgba;
}

// A sample range narrower than the stored samples: the bits the values need.
void applySampleRange(TIFF* tif, TiffPixelLayout& p, int colourSamples)
{
    // Floating-point samples have no bits to narrow: their range is no integer's.
    uint16_t maximum = 0;
    if (p.dataModelType != 0 || p.bitsPerPixel <= 8 || colourSamples != 1 || p.extraSamples != 0 || p.isFloat() ||
        !TIFFGetField(tif, TIFFTAG_MAXSAMPLEVALUE, &maximum))
        return;
    int bits = 8;
    while (bits < p.bitsPerPixel && (1u << bits) < maximum)
        ++bits;
    p.bitsPerPixel = bits;
}

}  // namespace

bool fileBacks(const TiffPixelLayout& layout, uint64_t storedBytes)
{
    // The most bytes one byte of the file decodes to, by compression: PackBits makes 128
    // bytes of two, Deflate about a thousand of one; LZW's longest code stands for 4096
    // bytes; for the others (JPEG, fax, LZMA, ...) a bound no real image comes near.
    uint64_t growth;
    switch (layout.compression) {
    case COMPRESSION_NONE:
        growth = 1;
        break;
    case COMPRESSION_PACKBITS:
        growth = 64;
        break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        growth = 1032;
        break;
    case COMPRESSION_LZW:
        growth = 4096;
        break;
    default:
        growth = uint64_t(1) << 16;
        break;
    }
    // Small buffers are never worth refusing.
    constexpr uint64_t kAlwaysAllowed = uint64_t(1) << 16;
    return storedBytes <= kAlwaysAllowed || storedBytes / growth <= layout.fileBytes;
}

uint64_t storedBytes(const TiffPixelLayout& layout, uint64_t pixels, uint64_t rows)
{
    constexpr uint64_t kMost = UINT64_MAX;
    const uint64_t bits = uint64_t(std::max(layout.storedSamples, 1)) * layout.bitsPerSample;
    if (bits != 0 && pixels > (kMost - 7) / bits)
        return kMost;
    const uint64_t row = (pixels * bits + 7) / 8;
    return row != 0 && rows > kMost / row ? kMost : row * rows;
}

int colourBitsPerPixel(int samplesPerPixel, int extraSamples, int bitsPerSample)
{
    const int64_t bits = int64_t(std::max(samplesPerPixel - extraSamples, 0)) * bitsPerSample;
    return int(std::min<int64_t>(bits, INT32_MAX));
}

TiffPixelLayout describeDirectory(TIFF* tif)
{
    TiffPixelLayout p;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &p.extraSamples, &extraTypes);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
    p.fileBytes = uint64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
    p.storedSamples = p.planarConfig == PLANARCONFIG_SEPARATE ? 1 : p.samplesPerPixel;

    const int colourSamples = int(p.samplesPerPixel) - int(p.extraSamples);
    p.bitsPerPixel = colourBitsPerPixel(p.samplesPerPixel, p.extraSamples, p.bitsPerSample);
    // 8-bit colour and 16-bit gray take their alpha; 16-bit gray reports the bits of its
    // level, which the alpha's 16 follow in a 32-bit pixel.
    const bool gray16 = colourSamples == 1 && p.bitsPerSample == 16 && p.planarConfig == PLANARCONFIG_CONTIG &&
                        (p.photometric == PHOTOMETRIC_MINISWHITE || p.photometric == PHOTOMETRIC_MINISBLACK);
    if (p.bitsPerPixel == 24 || gray16) {
        for (uint16_t i = 0; extraTypes && i < p.extraSamples && !p.hasAlpha; ++i) {
            if (extraTypes[i] == EXTRASAMPLE_UNSPECIFIED || extraTypes[i] == EXTRASAMPLE_UNASSALPHA) {
                p.hasAlpha = true;
                p.alphaSample = colourSamples + i;
                if (!gray16)
                    p.bitsPerPixel = 32;
            }
        }
    }

    if (TIFFIsTiled(tif)) {
        p.tiled = true;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &p.tileLength);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        p.rowsPerStrip = std::min(p.rowsPerStrip, p.height);
    }

    if (p.photometric == PHOTOMETRIC_MINISWHITE || p.photometric == PHOTOMETRIC_MINISBLACK)
        describeGray(p, colourSamples);
    else if (p.photometric == PHOTOMETRIC_PALETTE)
        describePalette(tif, p, colourSamples);
    else if (isColourPhotometric(p.photometric))
        describeColour(tif, p, colourSamples);
    else
        describeConverted(tif, p);
    applySampleRange(tif, p, colourSamples);

    // Sizes the library cannot hold, and tiles that cannot be addressed, are not decoded.
    const bool badTiles = p.tiled && (p.tileWidth == 0 || p.tileLength == 0);
    if (p.width == 0 || p.height == 0 || p.width > INT32_MAX || p.height > INT32_MAX || badTiles)
        p.path = TiffReadPath::kNone;
    return p;
}

}  // namespace PixaFormats
