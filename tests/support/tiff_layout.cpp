/*
 * Opens TIFF files through libtiff, reduces a directory to a checked layout, and decodes its tiles
 * or strips into 8-bit samples. The layout comes first: its sizes are range-checked once, and the
 * block decoder and the frame code then compute with them without repeating the checks. Decoded
 * blocks stay in the file's sample layout until toLibraryPixels converts a run of them. The
 * decoder borrows its TIFF handle and reuses one scratch buffer, so the handle must outlive it and
 * each decode overwrites the block before.
 */
#include "tests/support/tiff_layout_p.h"

#include "imaging/core/codec/format_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace PixaTest {
namespace {

using Codec = Pixa::ImageFormatCodec;

// Widest image or block accepted: 536870910 pixels. At 4 bytes a pixel that is 2147483640 bytes,
// which still fits an int32_t with 7 to spare, so row sizes can be computed in int.
constexpr int64_t kMaxTiffWidth = (std::numeric_limits<int32_t>::max() - 7) / 4;
// Larger blocks are a variant this codec does not read (and a way for a damaged file
// to ask for absurd buffers).
constexpr int64_t kMaxBlockBytes = int64_t(1) << 28;

int dropMessage(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Stored orientation codes of the Orientation tag's values 1 to 8.
int orientationCode(uint16_t tag)
{
    // Differs from tag - 1 only in two swapped pairs: tag 3 gives 3 and tag 4 gives 2, tag 7 gives
    // 7 and tag 8 gives 6. A tag outside 1 to 8 is treated like tag 1.
    static constexpr int kCodes[] = {0, 1, 3, 2, 4, 5, 7, 6};
    return tag >= 1 && tag <= 8 ? kCodes[tag - 1] : 0;
}

// Every tile or strip lies inside the file.
bool blocksInsideFile(TIFF* tif, uint32_t expected, int64_t fileSize)
{
    const uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count < expected)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &error);
        // The offset is tested first so that the subtraction cannot wrap, and offset + bytes is
        // never formed because it could overflow for a damaged file. With 1000 bytes in the file,
        // a block at 900 of 200 bytes fails because 200 > 100.
        if (error || offset > uint64_t(fileSize) || bytes > uint64_t(fileSize) - offset)
            return false;
    }
    return true;
}

// Sets the pixel kind of a supported sample layout; false for any other.
bool readPixelLayout(TIFF* tif, TiffFrameLayout& layout)
{
    uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    uint16_t photometric = 0, extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Photometric has no default to fall back on, so its absence rejects the directory. The planar
    // setting matters only with several samples; with one sample both arrangements store the same
    // bytes.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || bits != 8 || !TIFFIsCODECConfigured(compression) ||
        (samples > 1 && planar != PLANARCONFIG_CONTIG))
        return false;
    layout.samples = samples;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1) {
        layout.pixels = TiffPixels::kGray;
        layout.bitsPerPixel = 8;
    } else if (photometric == PHOTOMETRIC_RGB && samples == 3) {
        layout.pixels = TiffPixels::kRgb;
        layout.bitsPerPixel = 24;
    } else if (photometric == PHOTOMETRIC_RGB && samples == 4 && extraCount == 1 && extraTypes) {
        // Associated (premultiplied) alpha is delivered as it is stored, but not as alpha.
        layout.pixels = TiffPixels::kRgba;
        // The frame stays kRgba with four stored samples either way; only the reported depth drops
        // to 24 when the fourth sample is not plain alpha.
        const bool alpha = extraTypes[0] == EXTRASAMPLE_UNSPECIFIED || extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
        layout.bitsPerPixel = alpha ? 32 : 24;
    } else {
        return false;
    }
    return true;
}

}  // namespace

TiffHandle openQuietTiff(const std::string& path)
{
    // Messages of calls that carry no handle go to the process-wide handlers.
    static std::once_flag silenced;
    // The handlers are global to libtiff, so they are replaced once per process, even when several
    // threads open their first file together.
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, dropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, dropMessage, nullptr);
    // Makes libtiff refuse a single allocation above 256 MiB, the same limit describeTiffDirectory
    // puts on a decoded block.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxBlockBytes));
    TiffHandle tif(TIFFOpenExt(path.c_str(), "r", options));
    TIFFOpenOptionsFree(options);
    return tif;
}

TiffHandle openQuietTiff(const std::string& path, int directory)
{
    TiffHandle tif = openQuietTiff(path);
    // TIFFSetDirectory fails for a directory that is not there; dropping the handle then keeps
    // callers from reading whichever directory happened to be current.
    if (tif && (directory < 0 || !TIFFSetDirectory(tif.get(), tdir_t(directory))))
        tif.reset();
    return tif;
}

TiffFrameLayout describeTiffDirectory(TIFF* tif, int64_t fileSize)
{
    // Starts as identification 3 and not readable, so each early return below reports a damaged
    // directory without setting anything.
    TiffFrameLayout layout;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        width < 1 || height < 1 || width > kMaxTiffWidth || height > uint32_t(std::numeric_limits<int32_t>::max()))
        return layout;
    layout.width = int32_t(width);
    layout.height = int32_t(height);
    layout.tiled = TIFFIsTiled(tif);
    uint32_t blockWidth = width, blockLength = height;
    if (layout.tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockLength))
            return layout;
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockLength);
        // A file without the tag gets libtiff's default of 2^32 - 1 rows per strip, meaning one
        // strip for the whole image. The clamp turns that into the image height and also keeps the
        // value within int32_t.
        blockLength = std::min(blockLength, height);
    }
    if (blockWidth < 1 || blockLength < 1 || blockWidth > kMaxTiffWidth)
        return layout;
    layout.blockWidth = int32_t(blockWidth);
    layout.blockLength = int32_t(std::min<uint32_t>(blockLength, std::numeric_limits<int32_t>::max()));
    // Rounds up, so a partly filled last block counts: width 1000 with blocks of 256 gives (1000 +
    // 255) / 256 = 4. The 64-bit sum cannot overflow.
    layout.blocksAcross = int32_t((int64_t(width) + blockWidth - 1) / blockWidth);
    layout.blocksDown = int32_t((int64_t(height) + layout.blockLength - 1) / layout.blockLength);
    const bool inside = blocksInsideFile(tif, uint32_t(layout.blocksAcross) * uint32_t(layout.blocksDown), fileSize);
    layout.identification = inside ? Codec::kIdentified : Codec::kDamaged;
    // The order matters: readPixelLayout must succeed before the product is formed, because it
    // limits samples to 4. With width below 2^29 and length below 2^31 the product then stays
    // below 2^62 and fits an int64_t.
    if (!readPixelLayout(tif, layout) ||
        int64_t(blockWidth) * layout.blockLength * layout.samples > kMaxBlockBytes) {
        // Damage outranks an unsupported layout, so a directory with both is reported as damaged.
        layout.identification = inside ? Codec::kUnsupportedVariant : Codec::kDamaged;
        return layout;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    layout.orientation = orientationCode(orientation);
    layout.readable = true;
    return layout;
}

Pixa::DataModelAttributes::PixelType libraryPixelType(TiffPixels pixels)
{
    return pixels == TiffPixels::kGray ? Pixa::DataModelAttributes::kEightBit : Pixa::DataModelAttributes::kThirtyTwoBit;
}

int libraryBytesPerPixel(TiffPixels pixels)
{
    return pixels == TiffPixels::kGray ? 1 : 4;
}

void toLibraryPixels(TiffPixels pixels, const uint8_t* stored, int count, uint8_t* out)
{
    const size_t n = size_t(std::max(count, 0));
    if (pixels != TiffPixels::kRgb) {
        std::memcpy(out, stored, n * size_t(libraryBytesPerPixel(pixels)));
        return;
    }
    // RGB grows from 3 to 4 bytes a pixel: 10 20 30 becomes 10 20 30 255. The buffers must not
    // overlap, and out needs room for 4 * count bytes.
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(out + 4 * i, stored + 3 * i, 3);
        out[4 * i + 3] = 255;
    }
}

TiffBlocks::TiffBlocks(TIFF* tif, const TiffFrameLayout& layout) : m_tif(tif), m_layout(layout)
{
    const tmsize_t blockSize = layout.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    // Takes the larger of libtiff's block size and the size the layout implies, so that callers
    // may step through blockLength rows of storedRowBytes without leaving the buffer.
    m_scratch.resize(std::max(size_t(std::max<tmsize_t>(blockSize, 0)), storedRowBytes() * size_t(layout.blockLength)));
}

size_t TiffBlocks::storedRowBytes() const
{
    return size_t(m_layout.blockWidth) * size_t(m_layout.samples);
}

const uint8_t* TiffBlocks::decode(int blockRow, int blockColumn)
{
    if (blockRow < 0 || blockColumn < 0 || blockRow >= m_layout.blocksDown || blockColumn >= m_layout.blocksAcross)
        return nullptr;
    const int64_t firstRow = int64_t(blockRow) * m_layout.blockLength;
    // The last block row may hold fewer image rows: with height 1000 and blocks of 256, block row
    // 3 starts at row 768 and has 232.
    const auto rows = uint32_t(std::min<int64_t>(m_layout.blockLength, m_layout.height - firstRow));
    // Clears what the previous block left behind; otherwise its pixels would show up in the rows
    // below the image, which are not decoded.
    std::fill(m_scratch.begin(), m_scratch.end(), uint8_t(0));
    tmsize_t size = 0, got = -1;
    if (m_layout.tiled) {
        // libtiff takes pixel coordinates here, not grid positions, hence the multiplication by
        // the block width.
        const uint32_t tile = TIFFComputeTile(m_tif, uint32_t(blockColumn) * uint32_t(m_layout.blockWidth),
                                              uint32_t(firstRow), 0, 0);
        size = TIFFVTileSize(m_tif, rows);
        if (size > 0 && size_t(size) <= m_scratch.size())
            got = TIFFReadEncodedTile(m_tif, tile, m_scratch.data(), size);
    } else {
        const uint32_t strip = TIFFComputeStrip(m_tif, uint32_t(firstRow), 0);
        size = TIFFVStripSize(m_tif, rows);
        if (size > 0 && size_t(size) <= m_scratch.size())
            got = TIFFReadEncodedStrip(m_tif, strip, m_scratch.data(), size);
    }
    // A short read counts as a failure. got starts at -1 and size at 0, so a block whose size is
    // zero or exceeds the buffer also ends in null.
    return got == size ? m_scratch.data() : nullptr;
}

}  // namespace PixaTest
