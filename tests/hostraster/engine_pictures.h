#pragma once
// Pictures for the engine's filter tests in each pixel model: read from the netpbm files
// that ImageMagick writes (PBM bits set for black, PGM, PPM, PAM with alpha), held as
// engine images, and the rows a filter makes, read back as colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/testkit/hosttest.h"
#include "tests/support/fixture_files.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;

// Tests of the engine's filters: no image, filter or colour space is left alive after a
// test, and no injected failure stays for the next.
class EngineTest : public testing::Test {
protected:
    void TearDown() override
    {
        hosttest::clearEngineFaults();
        EXPECT_EQ(hosttest::liveEngineImages(), 0) << "engine images left alive";
        EXPECT_EQ(hosttest::liveEngineFilters(), 0) << "engine filters left alive";
        EXPECT_EQ(hosttest::liveEngineSpaces(), 0) << "colour spaces left alive";
    }
};

// The five pixel models the engine's filters are tried over.
enum class Model { bitonal, gray, palette, rgb, rgba };
inline const char* nameOf(Model m)
{
    static const char* const names[] = {"bitonal", "gray", "palette", "rgb", "rgba"};
    return names[int(m)];
}
constexpr Model kModels[] = {Model::bitonal, Model::gray, Model::palette, Model::rgb, Model::rgba};

// A picture as colours: red, green, blue, alpha a pixel, top row first.
struct Colours {
    std::int32_t width = 0, height = 0;
    Bytes rgba;
    const std::uint8_t* at(std::int32_t x, std::int32_t y) const { return &rgba[4 * (size_t(y) * size_t(width) + size_t(x))]; }
};

// A netpbm file: P4 (1 black), P5, P6 and P7 of maxval 255, as colours; channels says
// what the file held (1 bit, 1, 3 or 4 samples). Empty width on failure.
inline Colours readNetpbm(const std::string& path, int* channels = nullptr)
{
    Colours out;
    const Bytes file = PixaTest::readFileBytes(path);
    std::string text(file.begin(), file.end());
    if (text.size() < 2 || text[0] != 'P')
        return out;
    const char kind = text[1];
    size_t at = 2;
    auto token = [&]() {
        while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#')) {
            if (text[at] == '#')
                while (at < text.size() && text[at] != '\n')
                    ++at;
            else
                ++at;
        }
        const size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        return text.substr(start, at - start);
    };
    int samples = 0, maxval = 255;
    if (kind == '7') {
        for (std::string t = token(); t != "ENDHDR" && !t.empty(); t = token()) {
            if (t == "WIDTH")
                out.width = std::stoi(token());
            else if (t == "HEIGHT")
                out.height = std::stoi(token());
            else if (t == "DEPTH")
                samples = std::stoi(token());
            else if (t == "MAXVAL")
                maxval = std::stoi(token());
            else if (t == "TUPLTYPE")
                token();
        }
    } else {
        out.width = std::stoi(token());
        out.height = std::stoi(token());
        if (kind != '4')
            maxval = std::stoi(token());
        samples = kind == '4' ? 0 : kind == '5' ? 1 : 3;
    }
    ++at;  // the one white space before the raster
    if (maxval != 255 || out.width <= 0 || out.height <= 0)
        return {};
    const size_t pixels = size_t(out.width) * size_t(out.height);
    out.rgba.resize(4 * pixels);
    const std::uint8_t* raster = file.data() + at;
    const size_t rowBytes = samples == 0 ? size_t(out.width + 7) / 8 : size_t(out.width) * size_t(samples);
    if (file.size() < at + rowBytes * size_t(out.height))
        return {};
    for (std::int32_t y = 0; y < out.height; ++y)
        for (std::int32_t x = 0; x < out.width; ++x) {
            const std::uint8_t* row = raster + size_t(y) * rowBytes;
            std::uint8_t* o = &out.rgba[4 * (size_t(y) * size_t(out.width) + size_t(x))];
            if (samples == 0) {
                const std::uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
                o[0] = o[1] = o[2] = v;
                o[3] = 255;
            } else if (samples == 1) {
                o[0] = o[1] = o[2] = row[x];
                o[3] = 255;
            } else {
                const std::uint8_t* p = row + size_t(x) * size_t(samples);
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
                o[3] = samples == 4 ? p[3] : 255;
            }
        }
    if (channels)
        *channels = samples;
    return out;
}

// An engine image of one model over pixels of its own.
struct Picture {
    Model model = Model::rgb;
    QrSize size;
    QrPixTyp type = qrPixTypRgba;
    std::unique_ptr<CsSpace> space;
    Bytes pixels;
    std::unique_ptr<QrImg> image;
};

// The colours in the model: bitonal by gray below 128 (ink), gray by 0.299 R + 0.587 G +
// 0.114 B, palette by the picture's own colours in order of first use, RGB opaque.
inline Picture pictureOf(const Colours& colours, Model model)
{
    Picture p;
    p.model = model;
    p.size = {colours.width, colours.height};
    const std::int32_t w = colours.width;
    switch (model) {
    case Model::bitonal: p.type = qrPixTyp1; break;
    case Model::gray:
    case Model::palette: p.type = qrPixTyp8; break;
    case Model::rgb: p.type = qrPixTypRgb; break;
    case Model::rgba: p.type = qrPixTypRgba; break;
    }
    const std::int32_t rowBytes = qrBytesPerRow(p.type, w);
    p.pixels.assign(size_t(rowBytes) * size_t(colours.height), 0);
    std::map<std::uint32_t, int> indexOf;
    std::vector<CsRgb8> palette;
    for (std::int32_t y = 0; y < colours.height; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* c = colours.at(x, y);
            std::uint8_t* row = p.pixels.data() + size_t(y) * size_t(rowBytes);
            const int gray = (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
            switch (model) {
            case Model::bitonal:
                if (gray < 128)
                    row[x / 8] = std::uint8_t(row[x / 8] | (0x80 >> (x % 8)));
                break;
            case Model::gray: row[x] = std::uint8_t(gray); break;
            case Model::palette: {
                const std::uint32_t key = std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16;
                auto [it, added] = indexOf.emplace(key, int(palette.size()));
                if (added)
                    palette.push_back({c[0], c[1], c[2], 255});
                row[x] = std::uint8_t(it->second);
                break;
            }
            case Model::rgb:
            case Model::rgba:
                std::copy(c, c + 4, row + 4 * x);
                if (model == Model::rgb)
                    row[4 * x + 3] = 255;
                break;
            }
        }
    EXPECT_LE(palette.size(), 256u);
    switch (model) {
    case Model::bitonal: p.space = std::make_unique<CsSpace>(csBitonal); break;
    case Model::gray: p.space = std::make_unique<CsSpace>(csGray); break;
    case Model::palette:
        p.space.reset(csSpaceRepConstructor1(csRgb, std::int32_t(palette.size()), 0, palette.data(), 0));
        break;
    default: p.space = std::make_unique<CsSpace>(csRgb); break;
    }
    p.image.reset(qrImgRepConstructor6(p.pixels.data(), p.size, p.type, *p.space));
    return p;
}

// The colours of the pixels a filter makes (which it deletes), through its colour space.
inline Colours coloursOf(Qrf* filter)
{
    Colours out;
    std::unique_ptr<Qrf> rows(filter);
    if (!rows || !rows->isValid())
        return out;
    std::unique_ptr<QrImg> image(qrImgRepConstructor3(rows.release(), qrSizeAny, 0));
    if (!image)
        return out;
    out.width = image->size().width;
    out.height = image->size().height;
    const CsSpace space = image->colorSpace();
    for (std::int32_t y = 0; y < out.height; ++y) {
        const std::uint8_t* row = image->row(y);
        if (!row)
            return {};
        for (std::int32_t x = 0; x < out.width; ++x) {
            CsRgb8 c;
            switch (image->pixTyp()) {
            case qrPixTyp1: c = space.entry((row[x >> 3] >> (7 - (x & 7))) & 1); break;
            case qrPixTyp8: c = space.colourOf(row[x]); break;
            default: c = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]}; break;
            }
            out.rgba.insert(out.rgba.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return out;
}

// A pixel as a picture of the type and space shows it: one pixel filled with it.
inline CsRgb8 shownAs(const QrPixel& pixel, QrPixTyp type, const CsSpace& space)
{
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    std::unique_ptr<QrImg> dot(qrImgRepConstructor6(bytes, {1, 1}, type, space));
    EXPECT_EQ(dot->fill(pixel), 0);
    const Colours c = coloursOf(dot->reader());
    return {c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]};
}

// The raw rows a filter makes (which it deletes), each of its bytes per row.
inline Bytes rowsOf(Qrf* filter)
{
    Bytes out;
    std::unique_ptr<Qrf> rows(filter);
    if (!rows || !rows->isValid())
        return out;
    for (std::int32_t y = 0; y < rows->size().height; ++y) {
        const std::uint8_t* row = rows->getNextRow();
        if (!row)
            return {};
        out.insert(out.end(), row, row + rows->bytesPerRow());
    }
    return out;
}

// The largest difference of any channel between two pictures of one size over the pixels
// at least border pixels inside the edges; 256 when the sizes differ. With alpha, the
// colour of a pixel transparent in both is not compared: it shows nowhere.
inline int largestDifference(const Colours& a, const Colours& b, std::int32_t border = 0, bool alpha = true)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return 256;
    int most = 0;
    for (std::int32_t y = border; y < a.height - border; ++y)
        for (std::int32_t x = border; x < a.width - border; ++x) {
            const bool hidden = alpha && a.at(x, y)[3] == 0 && b.at(x, y)[3] == 0;
            for (int c = hidden ? 3 : 0; c < (alpha ? 4 : 3); ++c)
                most = std::max(most, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
        }
    return most;
}

// Where two pictures first differ, for messages.
inline std::string firstDifference(const Colours& a, const Colours& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (std::int32_t y = 0; y < a.height; ++y)
        for (std::int32_t x = 0; x < a.width; ++x)
            if (!std::equal(a.at(x, y), a.at(x, y) + 4, b.at(x, y))) {
                std::ostringstream s;
                s << "at " << x << "," << y << ": ";
                for (int c = 0; c < 4; ++c)
                    s << int(a.at(x, y)[c]) << (c < 3 ? "/" : " vs ");
                for (int c = 0; c < 4; ++c)
                    s << int(b.at(x, y)[c]) << (c < 3 ? "/" : "");
                return s.str();
            }
    return "none";
}

}  // namespace enginetest
