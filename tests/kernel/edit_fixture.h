/*
 * Lets a test hold a whole image as plain numbers and compare it with ==. makeImage packs each row
 * with packRow and puts it into a tiled library image; readImage asks an image for a row provider
 * and passes it to readRows, which unpacks with unpackPixel. The two packing functions must agree
 * on one byte layout, or a picture would not survive the trip. readPnm and writePnm carry pictures
 * to and from the programs started through run, with packing code of their own, so files do not
 * depend on the library's layout.
 */
#pragma once
// Pictures for the edit tests: pixel values held plainly (one value per pixel: a bit, a
// level, an index or an RGBA word with red in the low byte), made into images, read
// back from row providers, and exchanged with other programs as PNM files.

#include <gtest/gtest.h>

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "tests/support/fixture_files.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace edittest {

using Type = Pixa::DataModelAttributes::DataModelType;

// px holds the rows from the top, each from the left, with no padding. Equality also compares the
// type, so a bitonal and a gray picture with the same values differ. at() checks no bounds.
struct Picture {
    int width = 0;
    int height = 0;
    Type type = Pixa::DataModelAttributes::kBitonalModel;
    std::vector<uint32_t> px;

    Picture() = default;
    // Width is widened before the multiplication, so the pixel count is not computed in int.
    Picture(int w, int h, Type t, uint32_t fill = 0) : width(w), height(h), type(t), px(size_t(w) * h, fill) {}
    uint32_t& at(int x, int y) { return px[size_t(y) * width + x]; }
    uint32_t at(int x, int y) const { return px[size_t(y) * width + x]; }
    bool operator==(const Picture& o) const = default;
};

// entries and colors count for a palette only. A type not named here falls back to bitonal, as it
// does in pixelTypeOf, so the model and the clear pixel of makeImage stay in step.
inline std::unique_ptr<Pixa::DataModel> modelFor(Type type, int entries = 0, const Pixa::RgbColor* colors = nullptr)
{
    switch (type) {
    case Pixa::DataModelAttributes::kRgbModel:
        return std::make_unique<Pixa::RgbModel>(32);
    case Pixa::DataModelAttributes::kGrayModel:
        return std::make_unique<Pixa::RgbGrayModel>();
    case Pixa::DataModelAttributes::kPaletteModel:
        return std::make_unique<Pixa::RgbPaletteModel>(entries, colors);
    default:
        return std::make_unique<Pixa::BitonalModel>();
    }
}

inline Pixa::DataModelAttributes::PixelType pixelTypeOf(Type type)
{
    switch (type) {
    case Pixa::DataModelAttributes::kRgbModel:
        return Pixa::DataModelAttributes::kRgb;
    case Pixa::DataModelAttributes::kGrayModel:
        return Pixa::DataModelAttributes::kGray;
    case Pixa::DataModelAttributes::kPaletteModel:
        return Pixa::DataModelAttributes::kPalette;
    default:
        return Pixa::DataModelAttributes::kBitonal;
    }
}

// Row bytes as the library packs them, and back.
inline void packRow(const uint32_t* values, int width, Type type, unsigned char* out)
{
    for (int x = 0; x < width; ++x) {
        switch (type) {
        case Pixa::DataModelAttributes::kBitonalModel:
            // Each byte is zeroed at its first pixel, so the buffer may hold an older row, and
            // unused bits at the row's end become 0. Pixel 10 goes to byte 1 with mask 0x80 >> 2 =
            // 0x20.
            if (x % 8 == 0)
                out[x / 8] = 0;
            if (values[x])
                out[x / 8] |= uint8_t(0x80 >> (x % 8));
            break;
        case Pixa::DataModelAttributes::kRgbModel:
            // Low byte first: 0xff030201 is stored as 01 02 03 ff, that is red, green, blue,
            // alpha.
            for (int b = 0; b < 4; ++b)
                out[4 * x + b] = uint8_t(values[x] >> (8 * b));
            break;
        default:
            out[x] = uint8_t(values[x]);
        }
    }
}

// Undoes packRow for one pixel. A bitonal result is 0 or 1, so ink put in as any other non-zero
// value comes back as 1.
inline uint32_t unpackPixel(const unsigned char* row, int x, Type type)
{
    switch (type) {
    case Pixa::DataModelAttributes::kBitonalModel:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case Pixa::DataModelAttributes::kRgbModel:
        // The bytes are widened before the shift; a byte of 128 or more shifted by 24 as an int
        // would run into the sign bit.
        return uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16 |
               uint32_t(row[4 * x + 3]) << 24;
    default:
        return row[x];
    }
}

// A tiled image of the picture; model may carry a palette (else one is made of type).
inline std::unique_ptr<Pixa::Image> makeImage(const Picture& p, const Pixa::DataModel* model = nullptr,
                                              uint32_t clear = 0)
{
    // Keeps a model made here alive until the function returns; a model passed in stays the
    // caller's.
    std::unique_ptr<Pixa::DataModel> own;
    if (!model) {
        own = modelFor(p.type, 256);
        model = own.get();
    }
    auto image = std::make_unique<Pixa::Image>(Pixa::Size(p.width, p.height), const_cast<Pixa::DataModel*>(model),
                                               Pixa::ImagePixel(pixelTypeOf(p.type), clear),
                                               Pixa::DataModelAttributes::kTileDefault);
    std::unique_ptr<Pixa::ImageContext> c(image->createContext(Pixa::kReadWriteAccess, 4));
    // Four bytes per pixel is the widest layout packRow writes, so one buffer serves all types and
    // rows.
    std::vector<unsigned char> row(size_t(p.width) * 4 + 8);
    for (int y = 0; y < p.height; ++y) {
        packRow(&p.px[size_t(y) * p.width], p.width, p.type, row.data());
        c->putRow(y, 0, p.width, row.data());
    }
    // Flushed before the image is handed out, so a reader does not depend on when the context
    // ends.
    c->flush();
    return image;
}

// Reads the provider to its end and deletes it.
inline Picture readRows(Pixa::RowProviderInterface* rows)
{
    // The provider must not be null and must not be used by the caller afterwards.
    std::unique_ptr<Pixa::RowProviderInterface> owner(rows);
    const Pixa::Size s = rows->size();
    // The type comes from the provider's own model, so comparing the result with an expected
    // picture also checks the model.
    Picture p(s.width, s.height, Type(rows->dataModel()->dataModelType()));
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < s.height; ++y) {
        // The provider moves on by itself; y only says where the pixels are stored, so every row
        // has to be fetched in turn.
        rows->getNextRow(row);
        for (int x = 0; x < s.width; ++x)
            p.at(x, y) = unpackPixel(row.data(), x, p.type);
    }
    return p;
}

inline Picture readImage(Pixa::Image& image)
{
    const Pixa::Size s = Pixa::Image::rep(image)->size();
    return readRows(Pixa::Image::rep(image)->read(s, Pixa::Offset(0, 0)));
}

// Binary PBM (1 ink), PGM and PPM (as RGBA words, alpha 255).
inline Picture readPnm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxValue = 1;
    in >> magic >> w >> h;
    // P4 has no maximum value in its header. For the others it is read only to get past it:
    // samples are taken as single bytes and not scaled.
    if (magic != "P4")
        in >> maxValue;
    // Exactly one white-space byte ends the header. Skipping more would swallow pixel bytes that
    // happen to look like spaces.
    in.get();
    const Type type = magic == "P4"   ? Pixa::DataModelAttributes::kBitonalModel
                      : magic == "P5" ? Pixa::DataModelAttributes::kGrayModel
                                      : Pixa::DataModelAttributes::kRgbModel;
    Picture p(w, h, type);
    // P4 rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
    const int rowBytes = magic == "P4" ? (w + 7) / 8 : magic == "P5" ? w : 3 * w;
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), rowBytes);
        for (int x = 0; x < w; ++x)
            p.at(x, y) = type == Pixa::DataModelAttributes::kBitonalModel ? (row[x / 8] >> (7 - x % 8)) & 1
                         : type == Pixa::DataModelAttributes::kGrayModel
                             ? row[x]
                             : uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16 |
                                   0xff000000u;
    }
    // Each read asks for just one row's bytes, so a complete file leaves the stream good. A
    // missing or short file fails the test here, yet a picture is still returned.
    EXPECT_TRUE(in.good()) << path;
    return p;
}

// Types other than bitonal and gray are written as P6 from their low three bytes. Alpha is lost,
// and readPnm puts 255 in its place.
inline void writePnm(const Picture& p, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    const bool bits = p.type == Pixa::DataModelAttributes::kBitonalModel;
    const bool gray = p.type == Pixa::DataModelAttributes::kGrayModel;
    out << (bits ? "P4" : gray ? "P5" : "P6") << "\n" << p.width << " " << p.height << "\n" << (bits ? "" : "255\n");
    for (int y = 0; y < p.height; ++y) {
        std::vector<unsigned char> row;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.at(x, y);
            if (bits) {
                if (x % 8 == 0)
                    row.push_back(0);
                if (v)
                    row.back() |= uint8_t(0x80 >> (x % 8));
            } else if (gray) {
                row.push_back(uint8_t(v));
            } else {
                row.insert(row.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
            }
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

// Where two pictures first differ, for failure messages.
inline std::string firstDifference(const Picture& a, const Picture& b)
{
    std::ostringstream out;
    // Sizes are compared first, because the loop below reads both pictures at the same positions.
    if (a.width != b.width || a.height != b.height || a.type != b.type) {
        out << a.width << "x" << a.height << " type " << a.type << " against " << b.width << "x" << b.height << " type "
            << b.type;
        return out.str();
    }
    // The counter moves only on a difference: the first one is printed, the rest are just counted.
    // Equal pictures give " (0 differ)".
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y) && count++ == 0)
                out << "first at " << x << "," << y << ": " << std::hex << a.at(x, y) << " against " << b.at(x, y)
                    << std::dec;
    out << " (" << count << " differ)";
    return out.str();
}

inline void run(const std::string& command)
{
    // A failed assertion leaves only this function; the calling test records the failure and goes
    // on.
    ASSERT_TRUE(PixaTest::runCommand(command)) << command;
}

}  // namespace edittest
