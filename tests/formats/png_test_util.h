#pragma once
// Helpers of the PNG codec's tests: netpbm sources and the PNGs netpbm and ImageMagick
// make of them, files opened through the codec, and pixels compared as 8-bit RGBA.

#include "formats/raster/png/png_format_codec.h"
#include "formats/raster/png/png_properties.h"
#include "formats/raster/png/png_read_file_frame.h"
#include "formats_test_util.h"
#include "tests/support/iterator_rows.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace png_test {

using Bytes = std::vector<uint8_t>;

// Pixels as red, green, blue, alpha bytes, row after row.
struct Rgba {
    int width = 0;
    int height = 0;
    Bytes pixels;
    bool operator==(const Rgba&) const = default;
};

inline Rgba makeRgba(int width, int height, const std::function<uint32_t(int, int)>& rgbaAt)
{
    Rgba image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = rgbaAt(x, y);
            image.pixels.insert(image.pixels.end(), {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    return image;
}

// A PGM of levels modulo maximum + 1 (two bytes a sample above 255).
inline std::string pgm(int width, int height, int maxValue, const std::function<int(int, int)>& level)
{
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                      std::to_string(maxValue) + "\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = level(x, y) % (maxValue + 1);
            if (maxValue > 255)
                out += char(v >> 8);
            out += char(v & 0xFF);
        }
    return out;
}

// A PPM of 0xRRGGBB colours; 16-bit samples get a low byte of their own.
inline std::string ppm(int width, int height, int maxValue, const std::function<uint32_t(int, int)>& rgb)
{
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                      std::to_string(maxValue) + "\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int shift : {16, 8, 0}) {
                const int v = int(rgb(x, y) >> shift & 0xFF);
                out += char(v);
                if (maxValue > 255)
                    out += char(v ^ 0x5A);
            }
    return out;
}

// The PNG a command makes of a netpbm source written to folder/source (%S in the
// command); empty when it fails.
inline std::string netpbmPng(const formats_test::TemporaryFolder& folder, const std::string& source,
                             const std::string& command)
{
    formats_test::writeFile(folder.file("source"), source);
    std::string line = command;
    for (size_t at; (at = line.find("%S")) != std::string::npos;)
        line.replace(at, 2, folder.file("source"));
    return formats_test::runCommand(line).value_or("");
}

// PNG chunks: their CRC over type and data, and a file's bytes with one chunk's data
// replaced (the CRC made to match unless keepCrc).
inline uint32_t chunkCrc(const std::string& typeAndData)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : typeAndData) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

inline std::string bigEndian(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Offset of the first chunk of that type (its length field); npos when none.
inline size_t findChunk(const std::string& png, const std::string& type)
{
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                                uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        if (png.compare(at + 4, 4, type) == 0)
            return at;
        at += 12 + size_t(length);
    }
    return std::string::npos;
}

// Sets the byte at offset inside a chunk's data and recomputes the chunk's CRC.
inline void patchChunk(std::string& png, const std::string& type, size_t offset, char value, bool fixCrc = true)
{
    const size_t at = findChunk(png, type);
    if (at == std::string::npos)
        return;
    const uint32_t length = uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                            uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    png[at + 8 + offset] = value;
    if (fixCrc)
        png.replace(at + 8 + length, 4, bigEndian(chunkCrc(png.substr(at + 4, 4 + length))));
}

// A binary netpbm image (P4, P5, P6; 16-bit samples keep their high byte, smaller
// maxima are spread over 0-255); alpha 255. Empty on anything else.
inline Rgba parsePnm(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxValue = 1;
    in >> magic >> width >> height;
    if (magic != "P4")
        in >> maxValue;
    in.get();
    if (!in || width <= 0 || height <= 0 || maxValue <= 0)
        return {};
    const size_t offset = size_t(in.tellg());
    const auto at = [&](size_t i) { return offset + i < bytes.size() ? uint8_t(bytes[offset + i]) : uint8_t(0); };
    const int samples = magic == "P6" ? 3 : 1;
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    const auto level = [&](size_t i) {
        if (sampleBytes == 2)
            return uint8_t(at(2 * i));
        return uint8_t(at(i) * 255 / maxValue);
    };
    return makeRgba(width, height, [&](int x, int y) -> uint32_t {
        if (magic == "P4") {
            const size_t rowBytes = (size_t(width) + 7) / 8;
            const bool black = (at(size_t(y) * rowBytes + size_t(x) / 8) >> (7 - x % 8)) & 1;
            return black ? 0x000000FFu : 0xFFFFFFFFu;
        }
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * size_t(samples);
        const uint32_t r = level(i);
        const uint32_t g = samples == 3 ? level(i + 1) : r;
        const uint32_t b = samples == 3 ? level(i + 2) : r;
        return r << 24 | g << 16 | b << 8 | 0xFF;
    });
}

// What pngtopnm decodes: the colours, and with withAlpha the alpha from its -alpha mask.
inline Rgba pngtopnm(const std::string& path, bool withAlpha)
{
    const auto colours = formats_test::runCommand("pngtopnm '" + path + "'");
    Rgba image = colours ? parsePnm(*colours) : Rgba{};
    if (!withAlpha || image.pixels.empty())
        return image;
    const auto mask = formats_test::runCommand("pngtopnm -alpha '" + path + "'");
    const Rgba alpha = mask ? parsePnm(*mask) : Rgba{};
    for (size_t i = 0; i < image.pixels.size() / 4 && i < alpha.pixels.size() / 4; ++i)
        image.pixels[4 * i + 3] = alpha.pixels[4 * i];
    return image;
}

struct Opened {
    std::unique_ptr<Pixa::ReadImageFileInterface> file;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame;
};

inline PngFormatCodec& codec()
{
    static PngFormatCodec png;
    return png;
}

inline Opened open(const std::string& path)
{
    Opened opened;
    opened.file.reset(codec().openForRead(formats_test::pathSpecifier(path)));
    if (opened.file)
        opened.frame.reset(opened.file->openFrame(0));
    return opened;
}

// The frame's rows as RGBA: palette entries looked up, gray levels and bitonal bits
// (1 black) spread to colour; alpha only where the rows carry it.
inline Rgba rowsAsRgba(Pixa::ReadImageFileFrameInterface& frame)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    Bytes palette(3 * 256);
    frame.getPalette(256, palette.data());
    const int model = frame.dataModelType();
    std::unique_ptr<Pixa::RowIteratorInterface> iterator(frame.createRowIterator());
    const std::vector<Bytes> rows = PixaTest::readIteratorRows(*iterator);
    return makeRgba(width, height, [&](int x, int y) -> uint32_t {
        const Bytes& row = rows[size_t(y)];
        switch (model) {
        case 1:
            return uint32_t(row[4 * x]) << 24 | uint32_t(row[4 * x + 1]) << 16 | uint32_t(row[4 * x + 2]) << 8 |
                   row[4 * x + 3];
        case 2: {
            const size_t i = 3 * size_t(row[size_t(x)]);
            return uint32_t(palette[i]) << 24 | uint32_t(palette[i + 1]) << 16 | uint32_t(palette[i + 2]) << 8 | 0xFF;
        }
        case 3:
            return uint32_t(row[size_t(x)]) * 0x01010100u | 0xFF;
        default:
            return (row[size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0x000000FFu : 0xFFFFFFFFu;
        }
    });
}

inline Rgba decode(const std::string& path)
{
    Opened opened = open(path);
    return opened.frame ? rowsAsRgba(*opened.frame) : Rgba{};
}

// libpng's own reading of a header: colour type, bit depth and interlace of a file.
struct Header {
    int colourType = -1;
    int bitDepth = 0;
    int interlace = 0;
};

// Calls inspect(png, info) after libpng read every chunk before the image data.
inline bool withLibpng(const std::string& path, const std::function<void(png_structp, png_infop)>& inspect)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool read = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        inspect(png, info);
        read = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return read;
}

inline Header header(const std::string& path)
{
    Header h;
    withLibpng(path, [&](png_structp png, png_infop info) {
        h = {png_get_color_type(png, info), png_get_bit_depth(png, info), png_get_interlace_type(png, info)};
    });
    return h;
}

// An image handed to the writer: data model, the rows' depth and the stored depth,
// palette entries (red, green, blue), and packed rows.
struct Source {
    int model = 1;
    int sourceBits = 32;
    int storedBits = 24;
    int width = 0;
    Bytes palette;
    std::vector<Bytes> rows;
};

// Sets the frame's parameters and properties; false when a property is refused.
inline bool describe(Pixa::WriteImageFileFrameInterface& frame, const Source& source,
                     const std::vector<const Pixa::FormatCodecPropertyInterface*>& properties)
{
    frame.setDataModelType(source.model);
    frame.setBitsPerPixel(source.sourceBits);
    frame.setBitsUsed(source.storedBits);
    frame.setSize(int(source.rows.size()), source.width);
    frame.setNumPaletteEntries(int(source.palette.size() / 3));
    frame.setPalette(source.palette.data());
    bool accepted = true;
    for (const auto* property : properties)
        accepted &= frame.setProperty(*property);
    return accepted;
}

// Writes source to a new file through the codec; writeFrame's answer, or -1 when the
// file cannot be opened.
inline int writePng(const std::string& path, const Source& source,
                    const std::vector<const Pixa::FormatCodecPropertyInterface*>& properties = {})
{
    std::unique_ptr<Pixa::WriteImageFileInterface> file(codec().openForWrite());
    if (!file->openFile(formats_test::pathSpecifier(path)))
        return -1;
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
    EXPECT_TRUE(describe(*frame, source, properties));
    PixaTest::MemoryRowIterator rows(source.width, source.rows);
    return file->writeFrame(frame.get(), &rows);
}

}  // namespace png_test
