// The built-in TIFF reader: libtiff's RGBA reader decodes bands of 128 rows, which become
// bits (bilevel), gray levels, palette indices or 32-bit colours. Strips whose decoders
// deliver row by row are read as scan lines, in order, and only their colours are made
// by the RGBA reader: a band that starts within a strip then continues the decoder where
// the band before left it, instead of decoding the strip again from its top. Bilevel
// rows are taken as bits.
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_plugin.h"

namespace {

constexpr std::int32_t kBandRows = 128;
constexpr std::int64_t kMaxBandBytes = std::int64_t(64) << 20;    // a band in the engine's pixels
constexpr std::int64_t kMaxRasterBytes = std::int64_t(256) << 20;  // libtiff's colours of a band

// libtiff reads through the engine's file object. A file the engine reads itself is also
// mapped, as libtiff maps the files it opens: compressed strips are then decoded where
// they lie instead of being copied whole into memory first.
struct Stream {
    QrFileObject* file;
    std::int64_t size;
    std::int64_t position = 0;
    void* map = nullptr;
    size_t mapBytes = 0;

    Stream(QrFileObject* f, std::int64_t bytes) : file(f), size(bytes) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream()
    {
        if (map)
            ::munmap(map, mapBytes);
    }

    // Maps the file when its object is the engine's own (other objects, a plug-in's or a
    // test's, are read only through their read) and it is still the size it was: the
    // object's own open file, which its reads read, and not whatever has its name now.
    void mapFile()
    {
        if (typeid(*file) != typeid(QrFileObject) || size <= 0)
            return;
        const int fd = file->descriptor();
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size != size)
            return;
        void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            map = mapped;
            mapBytes = size_t(size);
        }
    }
};

// Once a band is read, the pages of the mapping it was read from go back to the system:
// read again, they come from its cache. A reader kept with its image then holds none of
// the file it has read.
struct PagesReleased {
    const Stream& stream;
    ~PagesReleased()
    {
        if (stream.map)
            ::madvise(stream.map, stream.mapBytes, MADV_DONTNEED);
    }
};

tsize_t streamRead(thandle_t handle, tdata_t buffer, tsize_t length)
{
    auto* s = static_cast<Stream*>(handle);
    if (length <= 0 || length > 0x7FFFFFFF)
        return 0;
    const std::int32_t got = s->file->read(s->position, buffer, std::int32_t(length));
    s->position += got;
    return got;
}
tsize_t streamWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t streamSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* s = static_cast<Stream*>(handle);
    std::int64_t to = std::int64_t(offset);
    if (whence == SEEK_CUR)
        to += s->position;
    else if (whence == SEEK_END)
        to += s->size;
    if (to < 0)
        return toff_t(-1);
    s->position = to;
    return toff_t(to);
}
int streamClose(thandle_t) { return 0; }

// libtiff allocates no single buffer larger than this for one file.
constexpr tmsize_t kMostLibtiffAllocation = tmsize_t(256) << 20;

// libtiff's own lines (an unknown tag, a strip it cannot decode) are not the host's
// words: what the engine cannot read, its callers say.
int stayQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;  // handled: libtiff's process-wide handlers, which print, are not called
}

TIFFOpenOptions* openOptions()
{
    struct Free {
        void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
    };
    static const std::unique_ptr<TIFFOpenOptions, Free> options = [] {
        std::unique_ptr<TIFFOpenOptions, Free> made(TIFFOpenOptionsAlloc());
        TIFFOpenOptionsSetMaxSingleMemAlloc(made.get(), kMostLibtiffAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(made.get(), stayQuiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(made.get(), stayQuiet, nullptr);
        return made;
    }();
    return options.get();
}

// A strip or tile decodes to at most this many bytes a byte of the file holds, by
// compression (PackBits 128 of two, Deflate about a thousand of one, LZW 4096 a code;
// for the others a bound no real image comes near). A chunk larger than the whole file
// could decode to is declared by a damaged or hostile header.
bool fileBacksChunks(TIFF* tif, std::int64_t fileBytes)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    std::uint64_t growth = std::uint64_t(1) << 16;
    switch (compression) {
    case COMPRESSION_NONE: growth = 1; break;
    case COMPRESSION_PACKBITS: growth = 64; break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: growth = 1032; break;
    case COMPRESSION_LZW: growth = 4096; break;
    default: break;
    }
    std::uint32_t height = 0, rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const std::uint64_t chunk = TIFFIsTiled(tif) ? TIFFTileSize64(tif)
                                                 : TIFFVStripSize64(tif, std::min(std::max(rowsPerStrip, 1u), height));
    constexpr std::uint64_t kAlwaysAllowed = std::uint64_t(1) << 16;
    return chunk != 0 && (chunk <= kAlwaysAllowed || chunk / growth <= std::uint64_t(fileBytes));
}

// Bands of whole strips or tile rows: libtiff's decoders (old-style JPEG among them)
// are not to be asked for rows from the middle of a chunk, and each such request decodes
// the chunk again from its top. Chunks of many rows that are too large to read at once
// are read in bands of kBandRows, where the decoder allows it. rowBytes: a row in the
// engine's pixels.
std::int32_t alignedBandRows(TIFF* tif, std::int32_t width, std::int32_t rowBytes, std::int32_t height)
{
    std::uint32_t chunkRows = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &chunkRows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &chunkRows);
    const std::int64_t rows = std::min<std::int64_t>(std::max<std::uint32_t>(chunkRows, 1), height);
    if (rows <= kBandRows)
        return std::int32_t(std::min<std::int64_t>(kBandRows / rows * rows, height));
    if (std::int64_t(width) * rows * 4 <= kMaxRasterBytes && std::int64_t(rowBytes) * rows <= kMaxBandBytes)
        return std::int32_t(rows);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    return compression == COMPRESSION_OJPEG ? 0 : std::min(kBandRows, height);
}

// Compressions whose decoders deliver any number of rows at a time, so that a strip read
// as scan lines decodes to what it decodes to whole. (Others, JBIG and old-style JPEG
// among them, decode a strip in one piece.)
bool decodesRowByRow(TIFF* tif)
{
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_JPEG:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_CCITTRLEW: return true;
    default: return false;
    }
}

toff_t streamSize(thandle_t handle) { return toff_t(static_cast<Stream*>(handle)->size); }
int streamMap(thandle_t handle, tdata_t* base, toff_t* size)
{
    auto* s = static_cast<Stream*>(handle);
    if (!s->map)
        return 0;
    *base = s->map;
    *size = toff_t(s->mapBytes);
    return 1;
}
void streamUnmap(thandle_t, tdata_t, toff_t) {}

class TiffReader : public QrFileReader {
public:
    explicit TiffReader(QrFileObject* file) : QrFileReader(file), stream_{file, file->fileSize()} {}
    ~TiffReader() override
    {
        if (begun_)
            TIFFRGBAImageEnd(&rgba_);
        if (tif_)
            TIFFClose(tif_);
    }

    std::int32_t open(std::int32_t image) override
    {
        if (image != 0 || stream_.size <= 0)
            return 0;
        stream_.mapFile();
        tif_ = TIFFClientOpenExt(file_->path(), "r", &stream_, streamRead, streamWrite, streamSeek, streamClose,
                                 streamSize, streamMap, streamUnmap, openOptions());
        if (!tif_ || !fileBacksChunks(tif_, stream_.size))
            return 0;
        char message[1024] = "";
        if (!TIFFRGBAImageOK(tif_, message) || !TIFFRGBAImageBegin(&rgba_, tif_, 0, message))
            return 0;
        begun_ = true;
        rgba_.req_orientation = ORIENTATION_TOPLEFT;
        width_ = std::int32_t(rgba_.width);
        height_ = std::int32_t(rgba_.height);
        if (width_ <= 0 || height_ <= 0 || rgba_.width > 0x7FFFFFFF || rgba_.height > 0x7FFFFFFF)
            return 0;
        std::uint16_t photometric = PHOTOMETRIC_RGB, samples = 1, bits = 1, extra = 0;
        std::uint16_t* extraKinds = nullptr;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds);
        photometric_ = photometric;
        fileBits_ = bits;
        fileSamples_ = samples;
        const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
        if (gray && samples == 1 && bits == 1) {
            kind_ = Kind::bits;
        } else if (gray && samples == 1) {
            kind_ = Kind::gray;
        } else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && bits <= 8 && readPalette(bits)) {
            kind_ = Kind::index;
        } else {
            kind_ = extra > 0 ? Kind::rgba : Kind::rgb;
        }
        // Other orientations than top-left flip within what is read at once: read them whole.
        std::uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &orientation);
        const std::int32_t rowBytes = qrBytesPerRow(pixTyp(), width_);
        // Subsampled colours are stored in blocks of rows; the RGBA reader's JPEG ones are
        // delivered as RGB.
        scanLines_ = orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif_) && rgba_.isContig &&
                     rgba_.put.contig && rgba_.photometric != PHOTOMETRIC_YCBCR && decodesRowByRow(tif_);
        // Scan lines go on from where the band before left them, whatever the strips: their
        // bands need not hold whole strips, and a picture of one strip is not held whole by
        // whoever keeps its image.
        if (scanLines_) {
            direct_ = directConversion(extra, extraKinds);
            bandRows_ = std::min(kBandRows, height_);
        } else {
            bandRows_ = orientation == ORIENTATION_TOPLEFT ? alignedBandRows(tif_, width_, rowBytes, height_) : height_;
        }
        if (bandRows_ <= 0 || std::int64_t(width_) * bandRows_ * 4 > kMaxRasterBytes ||
            std::int64_t(rowBytes) * bandRows_ > kMaxBandBytes)
            return 0;
        tileBytes_ = std::uint32_t(rowBytes) * std::uint32_t(bandRows_);
        tilesDown_ = std::uint32_t((height_ + bandRows_ - 1) / bandRows_);
        byteCounts_.assign(tilesDown_, tileBytes_);
        float xres = 0, yres = 0;
        std::uint16_t unit = RESUNIT_NONE;
        if (TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(tif_, TIFFTAG_YRESOLUTION, &yres)) {
            xResolution_ = xres;
            yResolution_ = yres;
            TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
            unit_ = unit;
        }
        return 1;
    }

    std::int32_t readTile(std::uint32_t tile, void* buffer) override
    {
        const PagesReleased released{stream_};
        if (!begun_ || tile >= tilesDown_ || !buffer)
            return 0;
        const std::int32_t y0 = std::int32_t(tile) * bandRows_;
        const std::int32_t rows = std::min(bandRows_, height_ - y0);
        auto* out = static_cast<std::uint8_t*>(buffer);
        if (scanLines_ && kind_ == Kind::bits)
            return readBits(y0, rows, out);
        if (direct_ != Direct::none)
            return readDirect(y0, rows, out);
        std::memset(out, 0, tileBytes_);
        try {
            raster_.assign(size_t(width_) * size_t(rows), 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        if (scanLines_) {
            if (!readColours(y0, rows))
                return 0;
        } else {
            rgba_.row_offset = y0;
            rgba_.col_offset = 0;
            if (!TIFFRGBAImageGet(&rgba_, raster_.data(), std::uint32_t(width_), std::uint32_t(rows)))
                return 0;
        }
        const std::int32_t rowBytes = qrBytesPerRow(pixTyp(), width_);
        for (std::int32_t r = 0; r < rows; ++r) {
            std::uint8_t* row = out + size_t(r) * size_t(rowBytes);
            const std::uint32_t* in = raster_.data() + size_t(r) * size_t(width_);
            for (std::int32_t x = 0; x < width_; ++x) {
                const std::uint32_t p = in[x];
                const auto red = std::uint8_t(TIFFGetR(p));
                switch (kind_) {
                case Kind::bits:
                    if (red < 128)
                        row[x >> 3] = std::uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
                    break;
                case Kind::gray: row[x] = red; break;
                case Kind::index: {
                    auto found = indexOf_.find(p | 0xFF000000u);
                    row[x] = found == indexOf_.end() ? 0 : found->second;
                    break;
                }
                default:
                    row[4 * x] = red;
                    row[4 * x + 1] = std::uint8_t(TIFFGetG(p));
                    row[4 * x + 2] = std::uint8_t(TIFFGetB(p));
                    row[4 * x + 3] = kind_ == Kind::rgba ? std::uint8_t(TIFFGetA(p)) : 255;
                    break;
                }
            }
        }
        return 1;
    }

    std::int32_t getAttribute(std::int32_t tag, void* value) override
    {
        auto put = [&](std::int32_t v) {
            *static_cast<std::int32_t*>(value) = v;
            return 1;
        };
        if (!value || !begun_)
            return 0;
        switch (tag) {
        case 256: return put(width_);
        case 257: return put(height_);
        case 258: return put(kind_ == Kind::bits ? 1 : 8);
        case 259: *static_cast<const char**>(value) = "UNCOMPRESSED"; return 1;
        case 262: return put(photometric_);
        case 274: return put(0);
        case 277: return put(kind_ == Kind::rgb || kind_ == Kind::rgba ? 4 : 1);
        case 279: *static_cast<const std::uint32_t**>(value) = byteCounts_.data(); return 1;
        case 282: return putResolution(xResolution_, put);
        case 283: return putResolution(yResolution_, put);
        case 296: return put(unit_);
        case 320:
            if (kind_ != Kind::index)
                return 0;
            *static_cast<const CsRgb8**>(value) = palette_.data();
            return 1;
        case 16890: return kind_ == Kind::index ? put(std::int32_t(palette_.size())) : 0;
        case 16891: return put(fileBits_);
        case 16892: return put(fileSamples_);
        case 322: return put(width_);
        case 323: return put(bandRows_);
        case 338: return kind_ == Kind::rgb || kind_ == Kind::rgba ? put(kind_ == Kind::rgba ? 2 : 0) : 0;
        default: return 0;
        }
    }

private:
    enum class Kind { bits, gray, index, rgb, rgba };

    // Resolutions go out in thousandths; one a 32-bit count cannot hold is not reported.
    template <class Put>
    static std::int32_t putResolution(double resolution, Put& put)
    {
        const double thousandths = std::floor(resolution * 1000 + 0.5);
        if (!(resolution > 0) || !(thousandths <= double(INT32_MAX)))
            return 0;
        return put(std::int32_t(thousandths));
    }

    // Row y as stored; libtiff decodes on from its decoder's row when y follows it in the
    // same strip, and from the strip's top otherwise.
    bool readScanLine(std::int32_t y) { return TIFFReadScanline(tif_, line_.data(), std::uint32_t(y), 0) == 1; }

    bool sizeScanLine()
    {
        const tmsize_t bytes = TIFFScanlineSize(tif_);
        if (bytes <= 0)
            return false;
        try {
            line_.resize(size_t(bytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Bilevel rows as bits: a set bit is ink, which is 1 of min-is-white and 0 of
    // min-is-black (what the RGBA reader makes black); bits past the width stay clear.
    std::int32_t readBits(std::int32_t y0, std::int32_t rows, std::uint8_t* out)
    {
        if (!sizeScanLine())
            return 0;
        const size_t rowBytes = size_t(width_ + 7) / 8;
        if (line_.size() < rowBytes)
            return 0;
        const std::uint8_t flip = photometric_ == PHOTOMETRIC_MINISBLACK ? 0xFF : 0x00;
        const auto tail = std::uint8_t(0xFF << ((8 - width_ % 8) % 8));
        for (std::int32_t r = 0; r < rows; ++r) {
            if (!readScanLine(y0 + r))
                return 0;
            std::uint8_t* row = out + size_t(r) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = std::uint8_t(line_[i] ^ flip);
            row[rowBytes - 1] &= tail;
        }
        return 1;
    }

    // Samples that become the engine's pixels straight from the scan line, as the RGBA
    // reader would make them: gray levels and palette indices of up to 8 bits through a
    // table, the top 8 bits of 16-bit levels through it, and 8-bit RGB with or without
    // alpha (unassociated alpha premultiplied, as that reader does).
    enum class Direct { none, levels, levels16, rgb, rgba, premultiplied };

    Direct directConversion(std::uint16_t extra, const std::uint16_t* extraKinds)
    {
        std::uint16_t planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &format);
        if (planar != PLANARCONFIG_CONTIG || (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT))
            return Direct::none;
        if ((kind_ == Kind::gray || kind_ == Kind::index) && fileBits_ <= 8 && 8 % fileBits_ == 0) {
            // The levels of libtiff's map: v * 255 / range, from white down for min-is-white;
            // indices as they are.
            const int range = (1 << fileBits_) - 1;
            for (int v = 0; v <= range; ++v)
                table_[size_t(v)] = kind_ == Kind::index ? std::uint8_t(v)
                                    : photometric_ == PHOTOMETRIC_MINISWHITE ? std::uint8_t((range - v) * 255 / range)
                                                                             : std::uint8_t(v * 255 / range);
            return Direct::levels;
        }
        if (kind_ == Kind::gray && fileBits_ == 16) {
            for (int v = 0; v < 256; ++v)
                table_[size_t(v)] = std::uint8_t(photometric_ == PHOTOMETRIC_MINISWHITE ? 255 - v : v);
            return Direct::levels16;
        }
        if (fileBits_ != 8 || photometric_ != PHOTOMETRIC_RGB)
            return Direct::none;
        if (kind_ == Kind::rgb && fileSamples_ == 3)
            return Direct::rgb;
        if (kind_ == Kind::rgba && fileSamples_ == 4 && extra == 1 && extraKinds)
            return extraKinds[0] == EXTRASAMPLE_ASSOCALPHA   ? Direct::rgba
                   : extraKinds[0] == EXTRASAMPLE_UNASSALPHA ? Direct::premultiplied
                                                             : Direct::none;
        return Direct::none;
    }

    std::int32_t readDirect(std::int32_t y0, std::int32_t rows, std::uint8_t* out)
    {
        if (!sizeScanLine())
            return 0;
        const size_t rowBytes = size_t(qrBytesPerRow(pixTyp(), width_));
        // 8-bit indices and levels of min-is-black are decoded into place.
        const bool asStored = direct_ == Direct::levels && fileBits_ == 8 &&
                              (kind_ == Kind::index || photometric_ == PHOTOMETRIC_MINISBLACK) &&
                              line_.size() == rowBytes;
        for (std::int32_t r = 0; r < rows; ++r) {
            std::uint8_t* row = out + size_t(r) * rowBytes;
            if (asStored) {
                if (TIFFReadScanline(tif_, row, std::uint32_t(y0 + r), 0) != 1)
                    return 0;
                continue;
            }
            if (!readScanLine(y0 + r))
                return 0;
            convertRow(line_.data(), row);
        }
        return 1;
    }

    void convertRow(const std::uint8_t* in, std::uint8_t* out) const
    {
        const size_t width = size_t(width_);
        switch (direct_) {
        case Direct::levels: {
            const int bits = fileBits_;
            const int perByte = 8 / bits;
            const int mask = (1 << bits) - 1;
            for (size_t x = 0; x < width; ++x) {
                const int shift = 8 - bits * (int(x % size_t(perByte)) + 1);
                out[x] = table_[size_t((in[x / size_t(perByte)] >> shift) & mask)];
            }
            break;
        }
        case Direct::levels16: {
            for (size_t x = 0; x < width; ++x) {
                std::uint16_t v;
                std::memcpy(&v, in + 2 * x, 2);
                out[x] = table_[v >> 8];
            }
            break;
        }
        case Direct::rgb:
            // A pixel in one store.
            for (size_t x = 0; x < width; ++x) {
                const std::uint8_t pixel[4] = {in[3 * x], in[3 * x + 1], in[3 * x + 2], 255};
                std::memcpy(out + 4 * x, pixel, 4);
            }
            break;
        case Direct::rgba: std::memcpy(out, in, 4 * width); break;
        case Direct::premultiplied:
            for (size_t x = 0; x < width; ++x) {
                const unsigned a = in[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    out[4 * x + c] = std::uint8_t((in[4 * x + c] * a + 127) / 255);
                out[4 * x + 3] = std::uint8_t(a);
            }
            break;
        case Direct::none: break;
        }
    }

    // The RGBA reader's colours of the rows, made from scan lines by its own routine.
    bool readColours(std::int32_t y0, std::int32_t rows)
    {
        if (!sizeScanLine())
            return false;
        for (std::int32_t r = 0; r < rows; ++r) {
            if (!readScanLine(y0 + r))
                return false;
            rgba_.put.contig(&rgba_, raster_.data() + size_t(r) * size_t(width_), 0, std::uint32_t(r),
                             std::uint32_t(width_), 1, 0, 0, line_.data());
        }
        return true;
    }

    QrPixTyp pixTyp() const
    {
        return kind_ == Kind::bits ? qrPixTyp1 : kind_ == Kind::gray || kind_ == Kind::index ? qrPixTyp8 : qrPixTypRgba;
    }

    // The colours libtiff's RGBA reader gives palette entries (16-bit maps scaled down,
    // maps of 8-bit values taken as they are); pixels find their index by colour.
    bool readPalette(std::uint16_t bits)
    {
        std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif_, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
            return false;
        const int n = 1 << bits;
        bool sixteen = false;
        for (int i = 0; i < n; ++i)
            sixteen = sixteen || r[i] >= 256 || g[i] >= 256 || b[i] >= 256;
        palette_.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            auto scale = [&](std::uint16_t v) { return std::uint8_t(sixteen ? v >> 8 : v); };
            palette_[size_t(i)] = {scale(r[i]), scale(g[i]), scale(b[i]), 255};
            const CsRgb8 c = palette_[size_t(i)];
            indexOf_.emplace(std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | 0xFF000000u,
                             std::uint8_t(i));
        }
        return true;
    }

    Stream stream_;
    TIFF* tif_ = nullptr;
    TIFFRGBAImage rgba_{};
    bool begun_ = false;
    bool scanLines_ = false;  // strips read row by row
    Direct direct_ = Direct::none;
    std::array<std::uint8_t, 256> table_{};
    Kind kind_ = Kind::rgb;
    std::int32_t width_ = 0, height_ = 0, bandRows_ = 0;
    std::int32_t photometric_ = 2, fileBits_ = 8, fileSamples_ = 3;
    std::uint32_t tileBytes_ = 0, tilesDown_ = 0;
    std::vector<std::uint32_t> byteCounts_;
    std::vector<std::uint32_t> raster_;
    std::vector<std::uint8_t> line_;
    std::vector<CsRgb8> palette_;
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf_;
    double xResolution_ = 0, yResolution_ = 0;
    std::int32_t unit_ = RESUNIT_NONE;
};

class TiffAnalyzer : public QrFileAnalyzer {
public:
    std::int32_t identifyFile(QrFileObject* file, std::int32_t) override
    {
        unsigned char head[4] = {};
        if (!file || file->read(0, head, 4) != 4)
            return 0;
        const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
        const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
        return little || big ? 2 : 0;
    }
    QrFileReader* createReader(QrFileObject* file) override { return new (std::nothrow) TiffReader(file); }
    const char* getTypeName() override { return "TIFF"; }
    const char* getReaderName() override { return "TIFF Reader"; }
    const char* const* getExtensions() override
    {
        static const char* const extensions[] = {"tif", "tiff", nullptr};
        return extensions;
    }
    const char* getNotice() override { return "Built-in TIFF reader"; }
};

}  // namespace

QrFileAnalyzer* qr80::tiffAnalyzer()
{
    static TiffAnalyzer analyzer;
    return &analyzer;
}
