#pragma once
// Helpers of the TIFF codec's tests: files of the shared corpus, fixtures made by libtiff's
// tools, frames opened through the codec, and libtiff's own decoding as the oracle.

#include "test_paths.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_format_codec.h"
#include "formats/raster/tiff/tiff_read_file_frame.h"
#include "formats_test_util.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tiff_test {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<Bytes>;

inline std::string corpus(const std::string& name)
{
    return std::string(VEXI_CORPUS_DIR) + "/tiff/" + name;
}

// Runs a fixture command; fails the test when it fails.
inline bool make(const std::string& command)
{
    const bool ok = formats_test::runCommand("(" + command + ")").has_value();
    EXPECT_TRUE(ok) << command;
    return ok;
}

// The oracle's libtiff stays as quiet as the codec's: nothing may print during tests.
inline TIFF* openQuietly(const std::string& path, const char* mode = "r")
{
    static const bool silenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)silenced;
    return TIFFOpen(path.c_str(), mode);
}

// Four bytes of 0x01 halfway through the file's first strip or tile: a code word no fax
// coding has. False when the chunk is too short to hold them away from its ends.
inline bool putBadCodeWord(const std::string& path)
{
    TIFF* tif = openQuietly(path);
    if (!tif)
        return false;
    const uint64_t offset = TIFFGetStrileOffset(tif, 0);
    const uint64_t count = TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    std::string bytes = formats_test::readFile(path);
    if (count <= 64 || offset + count > bytes.size())
        return false;
    std::fill_n(bytes.begin() + ptrdiff_t(offset + count / 2), 4, char(0x01));
    formats_test::writeFile(path, bytes);
    return true;
}

// A small TIFF written with libtiff: height rows of width pixels of the given layout,
// samples from sample(x, y, s), and whatever setTags adds to the directory. Mode "wb"
// writes a big-endian file.
template <class Sample, class Tags>
bool writeTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t bits, uint16_t samples,
               uint16_t photometric, Sample sample, Tags setTags, const char* mode = "w")
{
    TIFF* tif = openQuietly(path, mode);
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    setTags(tif);
    const size_t lineBytes = (size_t(width) * samples * bits + 7) / 8;
    Bytes line(lineBytes);
    bool ok = true;
    for (uint32_t y = 0; y < height && ok; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t s = 0; s < samples; ++s) {
                const uint32_t v = sample(x, y, s);
                size_t bit = (size_t(x) * samples + s) * bits;
                if (bits == 16) {
                    std::memcpy(line.data() + bit / 8, &v, 2);
                } else if (bits == 8) {
                    line[bit / 8] = uint8_t(v);
                } else {
                    for (int b = bits - 1; b >= 0; --b, ++bit)
                        if ((v >> b) & 1)
                            line[bit / 8] |= uint8_t(0x80 >> (bit % 8));
                }
            }
        ok = TIFFWriteScanline(tif, line.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// A tiled file written by libtiff with only its first tile's data, whose directory
// declares what the test asks for.
struct SparseTiles {
    uint32_t width;
    uint32_t height;
    uint32_t tileWidth;
    uint32_t tileLength;
    uint16_t samples;  // 8-bit gray, the others extra samples
    uint16_t compression;
};

inline bool writeSparseTiles(const std::string& path, const SparseTiles& t)
{
    TIFF* tif = openQuietly(path, "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.samples);
    std::vector<uint16_t> extra(size_t(t.samples - 1), EXTRASAMPLE_UNSPECIFIED);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(extra.size()), extra.data());
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, t.compression);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, t.tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, t.tileLength);
    std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)), 0);
    for (uint32_t y = 0; y < t.tileLength; ++y)
        for (uint32_t x = 0; x < t.tileWidth; ++x)
            tile[(size_t(y) * t.tileWidth + x) * t.samples] = uint8_t(x * 7 + y * 3);
    const bool ok = TIFFWriteEncodedTile(tif, 0, tile.data(), tmsize_t(tile.size())) > 0;
    TIFFClose(tif);
    return ok;
}

struct Frame {
    std::unique_ptr<Pixa::ReadImageFileInterface> file;
    std::unique_ptr<TiffReadFileFrame> frame;
};

// Frame index of the file, opened through the codec (side files and all).
inline Frame openFrame(const std::string& path, int index = 0)
{
    static TiffFormatCodec codec;
    Frame f;
    f.file.reset(codec.openForRead(formats_test::pathSpecifier(path)));
    if (f.file)
        f.frame.reset(dynamic_cast<TiffReadFileFrame*>(f.file->openFrame(index)));
    return f;
}

// Every row of an iterator (its region), each rowBytes long.
inline Rows readRows(Pixa::RowIteratorInterface& rows, size_t rowBytes)
{
    Rows out;
    rows.start();
    Pixa::DataBuffer buffer(std::max(rows.bytesPerRow(), int(rowBytes)));
    for (int i = 0; i < rows.numRows(); ++i) {
        std::fill(buffer.data(), buffer.data() + buffer.numBytes(), 0);
        rows.readRow(buffer);
        out.emplace_back(buffer.data(), buffer.data() + rowBytes);
        if (i + 1 < rows.numRows())
            rows.nextRow();
    }
    rows.finish();
    return out;
}

// Calls read(tif, width, height) on the directory of an open file; nothing when the file or
// the directory cannot be read.
template <class Read>
void withDirectory(const std::string& path, int directory, Read read)
{
    TIFF* tif = openQuietly(path);
    uint32_t width = 0;
    uint32_t height = 0;
    if (tif && TIFFSetDirectory(tif, tdir_t(directory)) && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) &&
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        read(tif, width, height);
    if (tif)
        TIFFClose(tif);
}

// libtiff's RGBA decoding of a directory, top row first: red, green, blue, alpha bytes.
inline Rows libtiffRgba(const std::string& path, int directory = 0)
{
    Rows rows;
    withDirectory(path, directory, [&](TIFF* tif, uint32_t width, uint32_t height) {
        std::vector<uint32_t> raster(size_t(width) * height);
        if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
            return;
        for (uint32_t y = 0; y < height; ++y) {
            Bytes row(4 * size_t(width));
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = raster[size_t(y) * width + x];
                row[4 * x] = uint8_t(TIFFGetR(p));
                row[4 * x + 1] = uint8_t(TIFFGetG(p));
                row[4 * x + 2] = uint8_t(TIFFGetB(p));
                row[4 * x + 3] = uint8_t(TIFFGetA(p));
            }
            rows.push_back(std::move(row));
        }
    });
    return rows;
}

// The scanlines of a file stored in uncompressed contiguous strips: the raw samples.
inline Rows libtiffScanlines(const std::string& path, int directory = 0)
{
    Rows rows;
    withDirectory(path, directory, [&](TIFF* tif, uint32_t, uint32_t height) {
        Bytes line(size_t(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < height && TIFFReadScanline(tif, line.data(), y, 0) >= 0; ++y)
            rows.push_back(line);
    });
    return rows;
}

inline int bitOf(const Bytes& row, size_t x)
{
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// What the codec must deliver for a directory, row by row without padding, from libtiff's
// own decoding: its RGBA image for bilevel, gray and colour pixels (1 is black in
// bilevel rows), and the stored samples of an uncompressed contiguous copy (made with
// tiffcp into scratch) for palette indexes, 16-bit samples and unassociated alpha,
// which libtiff's RGBA image would premultiply.
inline Rows expectedRows(const std::string& path, const std::string& scratch, int directory = 0)
{
    TIFF* tif = openQuietly(path);
    if (!tif || !TIFFSetDirectory(tif, tdir_t(directory))) {
        if (tif)
            TIFFClose(tif);
        return {};
    }
    uint16_t photometric = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t extras = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &extraTypes);
    const bool straightAlpha = extras > 0 && extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
    TIFFClose(tif);

    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool raw = photometric == PHOTOMETRIC_PALETTE || bits == 16 || bits == 32 || straightAlpha;
    Rows stored;
    if (raw) {
        const std::string copy = scratch + "/raw-" + std::to_string(directory) + ".tif";
        std::remove(copy.c_str());
        make("tiffcp -s -c none -p contig " + path + "," + std::to_string(directory) + " " + copy);
        stored = libtiffScanlines(copy);
    }
    const Rows rgba = raw ? Rows{} : libtiffRgba(path, directory);
    const Rows& source = raw ? stored : rgba;
    Rows expected;
    for (const Bytes& in : source) {
        Bytes out;
        if (photometric == PHOTOMETRIC_PALETTE) {
            const size_t width = in.size() * 8 / bits;
            for (size_t x = 0; x < width; ++x)
                out.push_back(uint8_t((in[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1 << bits) - 1)));
        } else if (gray && bits == 1) {
            out.assign((in.size() / 4 + 7) / 8, 0);
            for (size_t x = 0; x < in.size() / 4; ++x)
                if (in[4 * x] == 0)
                    out[x / 8] |= uint8_t(0x80 >> (x % 8));
        } else if (gray && bits <= 8) {
            const size_t step = raw ? samples : 4;
            for (size_t x = 0; x < in.size() / step; ++x)
                out.push_back(in[step * x]);
        } else if (bits == 16) {
            // The level, min-is-black, and for gray with alpha the alpha after it.
            const uint8_t flip = photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0x00;
            for (size_t x = 0; x < in.size() / (2 * samples); ++x) {
                const auto at = in.begin() + ptrdiff_t(2 * samples * x);
                out.insert(out.end(), {uint8_t(at[0] ^ flip), uint8_t(at[1] ^ flip)});
                if (gray && samples == 2 && straightAlpha)
                    out.insert(out.end(), at + 2, at + 4);
            }
        } else {
            out = in;
        }
        expected.push_back(std::move(out));
    }
    return expected;
}

// Whether pixels [x, x + count) of two delivered rows agree; pixel sizes in bits.
inline bool samePixels(const Bytes& a, size_t aFirst, const Bytes& b, size_t bFirst, size_t count, int bits)
{
    if (bits == 1) {
        for (size_t i = 0; i < count; ++i)
            if (bitOf(a, aFirst + i) != bitOf(b, bFirst + i))
                return false;
        return true;
    }
    const size_t bytes = size_t(bits) / 8;
    return std::equal(a.begin() + ptrdiff_t(aFirst * bytes), a.begin() + ptrdiff_t((aFirst + count) * bytes),
                      b.begin() + ptrdiff_t(bFirst * bytes));
}

inline std::string text(const Pixa::StringBuffer& buffer)
{
    return formats_test::textOf(buffer);
}

inline std::string catalogueText(int id)
{
    Pixa::StringBuffer buffer;
    loadResourceString(id, buffer);
    return text(buffer);
}

}  // namespace tiff_test
