// A reader plug-in of the raster engine for its tests, with the analyzer, reader and
// file-object slots a plug-in uses: it serves TIFFs (read whole by libtiff's RGBA reader)
// as tiles of 128 x 128 pixels with 8-bit samples, one sample for gray files and four
// (the fourth 0xFF) for the others, at resolution levels of half the size each, chosen by
// width. Level L takes every 2^L-th pixel of every 2^L-th row.
//
// QRTEST_VARIANT builds the faulty ones: 1 exports no newQrFileAnalyzer, 2 no
// moduleIdentify, 3 makes no analyzer. QRTEST_FAIL_TILE=n in the environment fails tile n.
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/qr80/qr_plugin.h"

#ifndef QRTEST_VARIANT
#define QRTEST_VARIANT 0
#endif

// C linkage keeps the plain name for a lookup by name, and default visibility exports it even from
// a build that hides its symbols.
#define QRTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::int32_t kTile = 128;
constexpr std::int32_t kLevels = 4;
const char kUncompressed[] = "UNCOMPRESSED";

// The calls build on one another: load() fills the pixels and the gray flag, open() derives the
// sample count, and setAttribute() needs both to size the level that getAttribute() and readTile()
// then serve.
class TestReader : public QrFileReader {
public:
    explicit TestReader(QrFileObject* file) : QrFileReader(file) {}

    // The whole picture, through the file object's path.
    bool load()
    {
        TIFF* tif = TIFFOpen(file_->path(), "r");
        if (!tif)
            return false;
        std::uint32_t w = 0, h = 0;
        std::uint16_t photometric = PHOTOMETRIC_RGB;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        pixels_.resize(size_t(w) * h);
        // Top-left orientation puts row 0 first, as readTile() indexes it. The last 0 lets libtiff
        // carry on past damaged data instead of stopping at the first error.
        const bool ok = w > 0 && h > 0 && TIFFReadRGBAImageOriented(tif, w, h, pixels_.data(), ORIENTATION_TOPLEFT, 0);
        TIFFClose(tif);
        fullWidth_ = std::int32_t(w);
        fullHeight_ = std::int32_t(h);
        // Either gray kind serves one sample; the RGBA reader has already turned min-is-white
        // around.
        gray_ = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
        return ok;
    }

    std::int32_t open(std::int32_t image) override
    {
        if (image != 0)
            return 0;
        bits_ = 8;
        samples_ = gray_ ? 1 : 4;
        return 1;
    }

    std::int32_t setAttribute(std::int32_t tag, void* value) override
    {
        if (tag != 256 || !value || *static_cast<std::int32_t*>(value) == 0)
            return 0;
        const std::int32_t wanted = *static_cast<std::int32_t*>(value);
        // The search goes from the coarsest level to finer ones until one is at least as wide as
        // asked. A file 1000 wide has levels of 1000, 500, 250 and 125, so 300 gives level 1
        // (500). A width beyond 1000 ends at level 0, as -1 does directly.
        level_ = kLevels - 1;
        if (wanted == -1)
            level_ = 0;
        else
            while (level_ > 0 && widthAt(level_) < wanted)
                --level_;
        width_ = widthAt(level_);
        // Rounds up, so that a last odd row counts: 5 rows at level 1 give (4 >> 1) + 1 = 3, which
        // are rows 0, 2 and 4.
        height_ = ((fullHeight_ - 1) >> level_) + 1;
        // A partly filled tile at the edge counts as a whole one: a width of 500 needs 4 tiles.
        across_ = std::uint32_t((width_ + kTile - 1) / kTile);
        down_ = std::uint32_t((height_ + kTile - 1) / kTile);
        // Edge tiles are full size too: 16384 bytes for gray, 65536 for four samples.
        byteCounts_.assign(size_t(across_) * down_, std::uint32_t(samples_) * kTile * kTile);
        return 1;
    }

    std::int32_t getAttribute(std::int32_t tag, void* value) override
    {
        auto put = [&](std::int32_t v) {
            *static_cast<std::int32_t*>(value) = v;
            return 1;
        };
        switch (tag) {
        case 256: return put(width_);
        case 257: return put(height_);
        case 258: return put(bits_);
        case 259: *static_cast<const char**>(value) = kUncompressed; return 1;
        case 274: return put(0);
        case 277: return put(samples_);
        // The pointer is into the reader's own vector, so it holds only until the next level is
        // set or the reader is deleted.
        case 279: *static_cast<const std::uint32_t**>(value) = byteCounts_.data(); return 1;
        case 322:
        case 323: return put(kTile);
        case 338: return samples_ == 4 ? put(1) : 0;
        case 16884: return put(0);
        // Answers 1 without writing to value.
        case 16907: return 1;
        default: return 0;
        }
    }

    std::int32_t readTile(std::uint32_t tile, void* buffer) override
    {
        // across_ stays 0 until setAttribute() has chosen a level; the test also keeps the
        // division below from dividing by zero.
        if (across_ == 0 || tile >= across_ * down_)
            return 0;
        // Read anew for each tile, so a test can change it while the reader is open.
        if (const char* failing = std::getenv("QRTEST_FAIL_TILE"); failing && std::atoi(failing) == std::int32_t(tile))
            return 0;
        auto* out = static_cast<std::uint8_t*>(buffer);
        // Sets the fourth sample for the whole tile; the loop below writes only the samples before
        // it.
        std::memset(out, 0xFF, size_t(samples_) * kTile * kTile);
        const std::int32_t row = std::int32_t(tile / across_), column = std::int32_t(tile - std::uint32_t(row) * across_);
        for (std::int32_t y = 0; y < kTile; ++y)
            for (std::int32_t x = 0; x < kTile; ++x) {
                const std::int32_t lx = column * kTile + x, ly = row * kTile + y;
                std::uint8_t* p = out + (size_t(y) * kTile + size_t(x)) * size_t(samples_);
                // Beyond the picture the colour or gray samples are 0, while the fourth stays
                // 0xFF.
                if (lx >= width_ || ly >= height_) {
                    std::memset(p, 0, size_t(samples_ == 4 ? 3 : 1));
                    continue;
                }
                // Shifting back stays inside the picture, because lx is at most (fullWidth_ - 1)
                // >> level_, and likewise for rows. At level 1, lx = 3 reads column 6.
                const std::uint32_t c = pixels_[size_t(ly << level_) * size_t(fullWidth_) + size_t(lx << level_)];
                p[0] = std::uint8_t(TIFFGetR(c));
                if (samples_ == 4) {
                    p[1] = std::uint8_t(TIFFGetG(c));
                    p[2] = std::uint8_t(TIFFGetB(c));
                }
            }
        return 1;
    }

private:
    std::int32_t widthAt(std::int32_t level) const { return ((fullWidth_ - 1) >> level) + 1; }

    std::vector<std::uint32_t> pixels_;
    std::int32_t fullWidth_ = 0, fullHeight_ = 0;
    bool gray_ = false;
    std::int32_t width_ = 0, height_ = 0, bits_ = 0, samples_ = 0, level_ = 0;
    std::uint32_t across_ = 0, down_ = 0;
    std::vector<std::uint32_t> byteCounts_;
};

class TestAnalyzer : public QrFileAnalyzer {
public:
    // TIFFs, by their first four bytes through the file object.
    std::int32_t identifyFile(QrFileObject* file, std::int32_t) override
    {
        unsigned char head[4] = {};
        if (!file || file->fileSize() < 8 || file->read(0, head, 4) != 4)
            return 0;
        // The number 42 in the byte order that the first two letters name; BigTIFF, which has 43,
        // is not accepted.
        const bool little = head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0;
        const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42;
        return little || big ? 2 : 0;
    }
    QrFileReader* createReader(QrFileObject* file) override
    {
        // The reader is freed here when loading fails; otherwise release() hands it to the caller.
        auto reader = std::unique_ptr<TestReader>(new (std::nothrow) TestReader(file));
        return reader && reader->load() ? reader.release() : nullptr;
    }
    const char* getTypeName() override { return "TESTTIFF"; }
    const char* getReaderName() override { return "Test Tile Reader"; }
    const char* const* getExtensions() override
    {
        static const char* const extensions[] = {"tif", nullptr};
        return extensions;
    }
    const char* getNotice() override { return "A reader for the engine's tests"; }
    std::int32_t supportsCode(std::int32_t code, std::int32_t) override { return code == 16893 || code == 16903; }
};

}  // namespace

#if QRTEST_VARIANT != 2
QRTEST_EXPORT const char* moduleIdentify(std::int32_t index)
{
    return index == 0 ? "QR Test File Service" : index == 1 ? "QR Test File Reader" : nullptr;
}
#endif

#if QRTEST_VARIANT != 1
QRTEST_EXPORT QrFileAnalyzer* newQrFileAnalyzer()
{
    // Variant 3 still exports the function, so the lookup succeeds and only the call yields null.
    return QRTEST_VARIANT == 3 ? nullptr : new (std::nothrow) TestAnalyzer;
}
#endif
