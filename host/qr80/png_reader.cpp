// The built-in PNG reader: libpng decodes the whole image at open into bits (1-bit gray),
// gray levels, palette indices or 32-bit colours, served as one tile.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_plugin.h"

namespace {

// Deflate expands at most about 1032 to 1: a file cannot back more decoded bytes than that.
constexpr std::int64_t kMaxExpansion = 1100;
// Caps the decoded size at 268,435,456 bytes, which an 8192 x 8192 image of 4-byte pixels just
// reaches. It also keeps the total within the 32 bits of byteCount_.
constexpr std::int64_t kMaxPngImageBytes = std::int64_t(256) << 20;

// The file object reads at absolute positions, so the cursor libpng expects is kept here. It lives
// on decode's stack, so libpng may read only while decode runs.
struct Source {
    QrFileObject* file;
    std::int64_t position = 0;
};

void readData(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // The length must fit the 32-bit count that read takes. A short read counts as a failure:
    // png_error does not return but jumps to decode's setjmp, so the position moves only past
    // bytes fully delivered.
    if (length > 0x7FFFFFFF || source->file->read(source->position, data, std::int32_t(length)) != std::int32_t(length))
        png_error(png, "Read past the end of the file");
    source->position += std::int64_t(length);
}

// libpng's errors leave it through longjmp to the reader's setjmp.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// open decodes everything into pixels_; readTile and getAttribute then answer from memory. An
// empty pixels_ means there is no decoded image, and both refuse.
class PngReader : public QrFileReader {
public:
    explicit PngReader(QrFileObject* file) : QrFileReader(file) {}

    std::int32_t open(std::int32_t image) override
    {
        if (image != 0)
            return 0;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (!png)
            return 0;
        png_infop info = png_create_info_struct(png);
        const bool ok = info && decode(png, info);
        // Runs whether decode succeeded or not, since an error inside libpng lands back in decode
        // and returns normally from there. info is null when its creation failed.
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return ok ? 1 : 0;
    }

    std::int32_t readTile(std::uint32_t tile, void* buffer) override
    {
        if (tile != 0 || !buffer || pixels_.empty())
            return 0;
        // Copies the whole image, so the buffer needs room for the byte count that tag 279
        // reports.
        std::memcpy(buffer, pixels_.data(), pixels_.size());
        return 1;
    }

    // What value must point to depends on the tag: an int32 for most, a pointer for 259, 279 and
    // 320. The pointers for 279 and 320 lead into this reader's members and die with it.
    std::int32_t getAttribute(std::int32_t tag, void* value) override
    {
        auto put = [&](std::int32_t v) {
            *static_cast<std::int32_t*>(value) = v;
            return 1;
        };
        if (!value || pixels_.empty())
            return 0;
        switch (tag) {
        case 256:
        case 322: return put(width_);
        case 257:
        case 323: return put(height_);
        case 258: return put(type_ == qrPixTyp1 ? 1 : 8);
        case 259: *static_cast<const char**>(value) = "UNCOMPRESSED"; return 1;
        case 262: return put(photometric_);
        case 274: return put(0);
        case 277: return put(type_ >= qrPixTypRgb ? 4 : 1);
        case 279: *static_cast<const std::uint32_t**>(value) = &byteCount_; return 1;
        case 282:
        // Answered in thousandths, rounded: 2835 pixels per metre are held as 28.35 per centimetre
        // and give 28350. Without a known resolution the tag has no answer.
        case 283: return perCentimetre_ > 0 ? put(std::int32_t(perCentimetre_ * 1000 + 0.5)) : 0;
        case 296: return put(perCentimetre_ > 0 ? 3 : 1);
        case 320:
            if (palette_.empty())
                return 0;
            *static_cast<const CsRgb8**>(value) = palette_.data();
            return 1;
        case 16890: return palette_.empty() ? 0 : put(std::int32_t(palette_.size()));
        case 16891: return put(fileBits_);
        case 16892: return put(fileSamples_);
        case 338: return type_ >= qrPixTypRgb ? put(type_ == qrPixTypRgba ? 2 : 0) : 0;
        default: return 0;
        }
    }

private:
    bool decode(png_structp png, png_infop info)
    {
        Source source{file_};
        // An error in any libpng call below resumes here with a non-zero value. Clearing pixels_
        // keeps a half-decoded image from being served.
        if (setjmp(png_jmpbuf(png))) {
            pixels_.clear();
            return false;
        }
        png_set_read_fn(png, &source, readData);
        png_read_info(png, info);
        png_uint_32 width = 0, height = 0;
        int depth = 0, colourType = 0, interlace = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
        // Taken before the transformations below, so a 16-bit RGB file reports 16 bits and 3
        // samples although its pixels are served as four 8-bit ones.
        fileBits_ = depth;
        fileSamples_ = png_get_channels(png, info);
        const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        if (depth == 16)
            png_set_strip_16(png);
        switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            if (transparency) {
                // The expansion turns the transparent gray level into an alpha channel and widens
                // small samples to 8 bits; repeating the gray as red, green and blue then gives
                // 4-byte pixels.
                png_set_expand(png);
                png_set_gray_to_rgb(png);
                type_ = qrPixTypRgba;
            } else if (depth == 1) {
                // PNG's set bit is white; ours is ink.
                png_set_invert_mono(png);
                type_ = qrPixTyp1;
            } else {
                // Levels are scaled to the full range, not just widened: level 2 of a 2-bit file
                // becomes 170.
                png_set_expand_gray_1_2_4_to_8(png);
                type_ = qrPixTyp8;
            }
            photometric_ = 1;
            break;
        case PNG_COLOR_TYPE_PALETTE: {
            // Spreads 1-, 2- and 4-bit indices to a byte each without scaling, so they still point
            // at their palette entries.
            png_set_packing(png);
            type_ = qrPixTyp8;
            photometric_ = 3;
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            png_bytep alpha = nullptr;
            int alphas = 0;
            if (transparency)
                png_get_tRNS(png, info, &alpha, &alphas, nullptr);
            // Sized for every index the depth can hold, not for the entries the file has: a 4-bit
            // file with 10 colours gets 16 entries, the last six opaque black.
            palette_.resize(size_t(1) << depth, CsRgb8{0, 0, 0, 255});
            for (int i = 0; i < count && i < int(palette_.size()); ++i)
                palette_[size_t(i)] = {colours[i].red, colours[i].green, colours[i].blue,
                                       std::uint8_t(i < alphas ? alpha[i] : 255)};
            break;
        }
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(png);
            type_ = qrPixTypRgba;
            photometric_ = 1;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            type_ = qrPixTypRgba;
            photometric_ = 2;
            break;
        default:
            if (transparency) {
                png_set_tRNS_to_alpha(png);
                type_ = qrPixTypRgba;
            } else {
                // The filler byte follows blue, giving the 32-bit RGB layout with alpha 255.
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
                type_ = qrPixTypRgb;
            }
            photometric_ = 2;
            break;
        }
        if (interlace != PNG_INTERLACE_NONE)
            png_set_interlace_handling(png);
        // Puts the transformations chosen above into effect; they must all be set before it, and
        // the row size checked below is right only after it.
        png_read_update_info(png, info);
        if (width == 0 || height == 0 || width > 0x7FFFFFF || height > 0x7FFFFFF)
            return false;
        width_ = std::int32_t(width);
        height_ = std::int32_t(height);
        const std::int32_t rowBytes = qrBytesPerRow(type_, width_);
        // libpng writes its own row size through the row pointers, so it must equal the engine's:
        // 10 pixels take 2 bytes as bits and 40 as RGB. A difference would overrun the rows.
        if (rowBytes <= 0 || png_get_rowbytes(png, info) != png_size_t(rowBytes))
            return false;
        const std::int64_t total = std::int64_t(rowBytes) * height_;
        // Checked before the memory is taken, so a small file with huge dimensions in its header
        // costs nothing: 1000 bytes of file allow at most 1,101,100 decoded bytes.
        if (total > kMaxPngImageBytes || total > (file_->fileSize() + 1) * kMaxExpansion)
            return false;
        png_uint_32 xppm = 0, yppm = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER)
            perCentimetre_ = xppm / 100.0;
        pixels_.assign(size_t(total), 0);
        rows_.resize(size_t(height_));
        // The rows point into pixels_, which must not be resized until libpng has finished with
        // them.
        for (std::int32_t y = 0; y < height_; ++y)
            rows_[size_t(y)] = pixels_.data() + size_t(y) * size_t(rowBytes);
        png_read_image(png, rows_.data());
        // Reads the chunks after the pixels too, so a file cut off there fails the open even
        // though its image was complete.
        png_read_end(png, nullptr);
        byteCount_ = std::uint32_t(total);
        return true;
    }

    // Members rather than locals: they keep their values across libpng's longjmp.
    std::vector<std::uint8_t> pixels_;
    std::vector<png_bytep> rows_;
    std::vector<CsRgb8> palette_;
    QrPixTyp type_ = qrPixTypAny;
    std::int32_t width_ = 0, height_ = 0, photometric_ = 2, fileBits_ = 8, fileSamples_ = 3;
    std::uint32_t byteCount_ = 0;
    // 0 stands for no resolution, also when the file gives only a pixel aspect without a unit.
    double perCentimetre_ = 0;
};

class PngAnalyzer : public QrFileAnalyzer {
public:
    std::int32_t identifyFile(QrFileObject* file, std::int32_t) override
    {
        png_byte head[8] = {};
        if (!file || file->read(0, head, 8) != 8)
            return 0;
        // Only the 8-byte signature is looked at; a damaged PNG is still identified here and fails
        // later, in the reader's open.
        return png_sig_cmp(head, 0, 8) == 0 ? 2 : 0;
    }
    QrFileReader* createReader(QrFileObject* file) override { return new (std::nothrow) PngReader(file); }
    const char* getTypeName() override { return "PNG"; }
    const char* getReaderName() override { return "PNG Reader"; }
    const char* const* getExtensions() override
    {
        static const char* const extensions[] = {"png", nullptr};
        return extensions;
    }
    const char* getNotice() override { return "Built-in PNG reader"; }
};

}  // namespace

QrFileAnalyzer* qr80::pngAnalyzer()
{
    // Made on the first call and shared by all callers, who must not delete it. The analyzer holds
    // no state of its own.
    static PngAnalyzer analyzer;
    return &analyzer;
}
