// Thumbnails of standard definitions and their bitmaps: the fitting rule, thumbnails of
// every kind of TIFF from the file and from the display image against ImageMagick's
// sampling, the reduced frame nearest the box, bitmaps read back by Pillow and
// ImageMagick, the host's colours and palette, the adjustment, the preview progress
// handler, and files that cannot give a thumbnail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "enabler/override/dib_image.h"
#include "enabler/override/thumbnails.h"
#include "enabler/render/color_adjustment.h"
#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "host/drdb/symbol_tables.h"
#include "host/testkit/hosttest.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::EnablerTest;
using PixaTest::Bytes;
using PixaTest::runCommand;

// The sources are 96 x 64: in the 48 x 48 box their thumbnail is 48 x 32.
constexpr int kThumbW = 48, kThumbH = 32;
// Odd-sized sources for the bitmaps' padding columns.
constexpr int kOddW = 13, kOddH = 5;

const char* const kSources[] = {"rgb", "rgba", "gray8", "gray16", "palette", "bilevel", "rgb-tiles", "bilevel-g4"};

// A smooth picture with flat blocks, in every kind of TIFF ImageMagick and tiffcp write,
// with ImageMagick's 48 x 32 sample of each as raw RGB; odd-sized twins for the bitmaps;
// and two files of reduced-resolution frames.
PixaTest::SharedFixture g_files("enabler-thumbnails", [](const std::string& d) {
    const std::string c = enablertest::kConvert + " ";
    const std::string base = "'" + d + "/base.png'";
    auto at = [&](const std::string& name) { return "'" + d + "/" + name + "'"; };
    const std::vector<std::string> commands = {
        c + "-size 96x64 xc: -sparse-color Bilinear '0,0 #d02010 95,0 #f0e040 0,63 #1040c0 95,63 #f0f0f0' "
            "-fill '#203020' -draw 'rectangle 10,10 40,30' -fill '#e0e0e0' -draw 'rectangle 60,36 90,60' "
            "-depth 8 " + base,
        c + base + " -depth 8 -type TrueColor " + at("rgb.tif"),
        c + base + " -alpha set -channel A -evaluate set 80% +channel -depth 8 " + at("rgba.tif"),
        c + base + " -colorspace Gray -depth 8 " + at("gray8.tif"),
        c + base + " -colorspace Gray -depth 16 " + at("gray16.tif"),
        c + base + " +dither -colors 12 -type Palette " + at("palette.tif"),
        c + base + " -colorspace Gray -threshold 55% -depth 1 -type Bilevel " + at("bilevel.tif"),
        "tiffcp -c lzw -t -w 32 -l 32 " + at("rgb.tif") + " " + at("rgb-tiles.tif"),
        "tiffcp -c g4 " + at("bilevel.tif") + " " + at("bilevel-g4.tif"),
        c + base + " -resize 13x5! " + at("odd.png"),
        c + at("odd.png") + " -depth 8 -type TrueColor " + at("odd-rgb.tif"),
        c + at("odd.png") + " -colorspace Gray -depth 8 " + at("odd-gray.tif"),
        c + at("odd.png") + " -colors 5 -type Palette " + at("odd-palette.tif"),
        c + at("odd.png") + " -colorspace Gray -threshold 55% -depth 1 -type Bilevel " + at("odd-bilevel.tif"),
        // Overviews by GDAL: 1024 x 768 in tiles with 512, 256 and 128 wide reductions.
        c + "-size 1024x768 xc: -sparse-color Bilinear '0,0 red 1023,0 yellow 0,767 blue 1023,767 white' "
            "-depth 8 -type TrueColor " + at("big.tif"),
        "gdal_translate -q -co TILED=YES " + at("big.tif") + " " + at("overviews.tif"),
        "gdaladdo -q -r nearest " + at("overviews.tif") + " 2 4 8",
        // Pages of their own colours: 400 x 300, then 200 x 150 and 100 x 75 marked reduced,
        // and a 100 x 100 page that is not.
        c + "-size 400x300 xc:'#c02020' -depth 8 -type TrueColor " + at("p0.tif"),
        c + "-size 200x150 xc:'#20c020' -depth 8 -type TrueColor " + at("p1.tif"),
        c + "-size 100x75 xc:'#2020c0' -depth 8 -type TrueColor " + at("p2.tif"),
        c + "-size 100x100 xc:'#c0c020' -depth 8 -type TrueColor " + at("p3.tif"),
        c + "-size 400x200 gradient:red-blue -depth 8 -type TrueColor " + at("wide.tif"),
        c + "-size 1x150 gradient: -depth 8 -type TrueColor " + at("thin.tif"),
        "tiffcp " + at("p0.tif") + " " + at("p1.tif") + " " + at("p2.tif") + " " + at("p3.tif") + " " +
            at("pages.tif"),
        "tiffset -d 1 -s 254 1 " + at("pages.tif"),
        "tiffset -d 2 -s 254 1 " + at("pages.tif"),
    };
    for (const std::string& command : commands)
        if (!runCommand(command + " >/dev/null 2>&1"))
            return false;
    for (const char* source : kSources)
        if (!runCommand(c + at(std::string(source) + ".tif") + " -alpha off -sample 48x32! -depth 8 rgb:" +
                        at(std::string(source) + ".rgb")))
            return false;
    return runCommand(c + at("overviews.tif") + "[2] -sample 200x150! -depth 8 rgb:" + at("overviews.rgb")) &&
           runCommand(c + at("overviews.tif") + "[1] -sample 336x252! -depth 8 rgb:" + at("overviews-336.rgb"));
});

// A bitmap's pixels as red, green, blue bytes, top row first; empty when the header is
// not one the bitmaps use.
struct Decoded {
    int width = 0, height = 0;
    Bytes rgb;
};

Decoded decode(const BITMAPINFO* info, const void* bits)
{
    Decoded out;
    if (!info || !bits)
        return out;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    out.width = h.biWidth;
    out.height = h.biHeight;
    const int stride = int(h.biSizeImage) / h.biHeight;
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) + 40);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(bits) + size_t(out.height - 1 - y) * size_t(stride);
        for (int x = 0; x < out.width; ++x) {
            RGBQUAD q{};
            if (h.biBitCount == 32)
                q = RGBQUAD{row[4 * x], row[4 * x + 1], row[4 * x + 2], 0};
            else if (h.biBitCount == 8)
                q = table[row[x]];
            else
                q = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
            out.rgb.insert(out.rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
    }
    return out;
}

// The first width x height pixels of a decoded bitmap.
Bytes cropped(const Decoded& d, int width, int height)
{
    Bytes out;
    for (int y = 0; y < height && y < d.height; ++y)
        for (int x = 0; x < width && x < d.width; ++x)
            out.insert(out.end(), d.rgb.begin() + (y * d.width + x) * 3, d.rgb.begin() + (y * d.width + x) * 3 + 3);
    return out;
}

double psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

class Thumbnails : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        ASSERT_FALSE(g_files.folder().empty());
    }

    // A loaded definition of the file, open for write; closed by the test.
    DrDbRasterImageDef* loaded(const std::string& file, bool displayImage = false)
    {
        std::string name = "d";
        name += std::to_string(++m_count);
        const DrDbObjectId id = addDefinition(name, file);
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        EXPECT_EQ(definition->load(), Drft::eOk);
        if (displayImage)
            delete overrideOf(definition)->imageCopyA(1);
        return definition;
    }

    static Decoded bitmapOf(DrDbRasterImageDef* definition, int brightness = 50, int contrast = 50, int fade = 0)
    {
        BITMAPINFO* info = nullptr;
        void* bits = definition->createThumbnailBitmap(info, std::uint8_t(brightness), std::uint8_t(contrast),
                                                        std::uint8_t(fade));
        return decode(info, bits);
    }

    static std::uint32_t hostColor(int index) { return s_pServices->stateObject()->colorOfIndex(index); }

private:
    int m_count = 0;
};

TEST(ThumbnailFit, ScalesAndBoxesOfTheWorkedValues)
{
    // Then: both sides fit (the height's scale, then the width's, is nearer to 1); a side
    // that truncates to the box fits too; and an image without pixels.
    struct Case {
        Pixa::Size image, box;
        double scale;
    };
    for (const Case& c : {Case{{400, 200}, {100, 100}, 0.25}, Case{{100, 100}, {50, 80}, 0.5},
                          Case{{200, 400}, {100, 100}, 0.25}, Case{{50, 50}, {100, 300}, 2.0},
                          Case{{7, 3}, {10, 4}, 4.0 / 3}, Case{{3, 7}, {4, 10}, 4.0 / 3},
                          Case{{300, 201}, {150, 100}, 0.5}, Case{{201, 300}, {100, 150}, 0.5},
                          Case{{0, 10}, {100, 100}, 0.0}}) {
        double scale = -1;
        getFittedScale(c.image, c.box, scale);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.image.width << "x" << c.image.height;
    }
    struct Box {
        Pixa::Size source;
        double aspect;
        std::uint16_t width, height;
    };
    // Square pixels, pixels twice as high, a side that computes to 0, aspects that are no
    // number, and equal ratios, which recompute the height (100 / 97 x 97 truncates to 99).
    for (const Box& b : {Box{{400, 200}, 1.0, 100, 50}, Box{{400, 200}, 2.0, 100, 100}, Box{{1, 100}, 1.0, 1, 100},
                         Box{{400, 200}, std::nan(""), 100, 50}, Box{{400, 200}, 0.0, 100, 50},
                         Box{{97, 97}, 1.0, 100, 99}}) {
        std::uint16_t w = 100, h = 100;
        fitThumbnailBox(b.source, b.aspect, w, h);
        EXPECT_EQ(w, b.width) << b.source.width << " " << b.aspect;
        EXPECT_EQ(h, b.height) << b.source.width << " " << b.aspect;
    }
}

TEST_F(Thumbnails, EveryKindOfTiffFromTheFileAndFromTheDisplayImageMatchesImageMagicksSample)
{
    // Bitmaps without a drawing keep bitonal thumbnails in ink and paper.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    for (const char* source : kSources)
        for (bool displayImage : {false, true}) {
            SCOPED_TRACE(std::string(source) + (displayImage ? " from the display image" : " from the file"));
            DrDbRasterImageDef* definition = loaded(g_files.file(std::string(source) + ".tif"), displayImage);
            std::uint16_t w = 48, h = 48;
            ASSERT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
            EXPECT_EQ(w, kThumbW);
            EXPECT_EQ(h, kThumbH);
            const Decoded bitmap = bitmapOf(definition);
            definition->close();
            const Bytes expected = PixaTest::readFileBytes(g_files.file(std::string(source) + ".rgb"));
            // The file is read at the sample's own pixel centres; the painter's frame
            // matches the first and last pixels instead, which moves edges by a pixel.
            EXPECT_GE(psnr(cropped(bitmap, kThumbW, kThumbH), expected), displayImage ? 18.0 : 45.0);
        }
    hosttest::servicesAnswers().workingDatabase = db.get();
}

TEST_F(Thumbnails, AspectAndBoxesOfTheDefinition)
{
    struct Case {
        const char* file;
        bool tallPixels;  // resolution 1 x 2 mm
        std::uint16_t width, height;
    };
    // 400 x 200 at 0.25; twice as high pixels; 1 x 150, whose width computes to 0.
    for (const Case& c : {Case{"wide", false, 100, 50}, Case{"wide", true, 100, 100}, Case{"thin", false, 1, 100}}) {
        SCOPED_TRACE(std::string(c.file) + (c.tallPixels ? " tall pixels" : ""));
        DrDbRasterImageDef* definition = loaded(g_files.file(std::string(c.file) + ".tif"));
        if (c.tallPixels) {
            definition->setResolutionUnits(DrDbRasterImageDef::kMillimeter);
            ASSERT_EQ(definition->setResolutionMMPerPixel(DrGeVector2d(1, 2)), Drft::eOk);
        }
        std::uint16_t w = 100, h = 100;
        ASSERT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        definition->close();
    }
    DrDbRasterImageDef* definition = loaded(g_files.file("p0.tif"));  // 400 x 300
    std::uint16_t w = 100, h = 100;
    definition->setResolutionUnits(DrDbRasterImageDef::kMillimeter);
    ASSERT_EQ(definition->setResolutionMMPerPixel(DrGeVector2d(1, 2)), Drft::eOk);
    ASSERT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
    EXPECT_EQ(w, 66);  // 100 x 75 read, shown 150 high: 100 x 100 / 150, truncated
    EXPECT_EQ(h, 100);
    // A zero box changes nothing.
    BITMAPINFO* info = nullptr;
    ASSERT_NE(definition->createThumbnailBitmap(info, 50, 50, 0), nullptr);
    EXPECT_EQ(info->bmiHeader.biWidth, 66);
    for (auto box : {std::pair<std::uint16_t, std::uint16_t>{0, 100}, {100, 0}}) {
        w = box.first, h = box.second;
        EXPECT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eInvalidInput);
        EXPECT_EQ(w, box.first);
        EXPECT_EQ(h, box.second);
    }
    ASSERT_NE(definition->createThumbnailBitmap(info, 50, 50, 0), nullptr);
    EXPECT_EQ(info->bmiHeader.biHeight, 100);
    definition->close();
}

// Overwrites the pixel data of every frame of the TIFF but keep (-1: all of them).
void damagePixels(const std::string& file, int keep)
{
    std::vector<std::pair<uint64_t, uint64_t>> damage;
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    int frame = 0;
    do {
        if (frame++ == keep)
            continue;
        const bool tiled = TIFFIsTiled(tif);
        uint64_t* offsets = nullptr;
        uint64_t* counts = nullptr;
        TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets);
        TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
        const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        for (uint32_t i = 0; offsets && counts && i < n; ++i)
            damage.emplace_back(offsets[i], counts[i]);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    ASSERT_FALSE(damage.empty());
    Bytes bytes = PixaTest::readFileBytes(file);
    for (const auto& [offset, count] : damage) {
        ASSERT_LE(offset + count, bytes.size());
        std::memset(bytes.data() + offset, 0x5A, size_t(count));
    }
    ASSERT_TRUE(PixaTest::writeFileBytes(file, bytes));
}

TEST_F(Thumbnails, OnlyTheReducedFrameNearestTheBoxIsRead)
{
    struct Case {
        const char* file;
        int keep;           // the only frame whose pixels stay readable
        std::uint16_t box;  // square
        int width, height;
        const char* sample;  // ImageMagick's sample of the kept frame at that size
    };
    // 400 x 300 with reductions 200 x 150 and 100 x 75 and a 100 x 100 page that is not one;
    // GDAL's 1024 x 768 with reductions 512, 256 and 128 wide. In a box of 336 the 512 and
    // the 256 wide ones lie equally near (176 + 48 = 80 + 144): the first is read.
    for (const Case& c : {Case{"pages", 2, 100, 100, 75, nullptr}, Case{"overviews", 2, 200, 200, 150, "overviews.rgb"},
                          Case{"overviews", 1, 336, 336, 252, "overviews-336.rgb"}}) {
        SCOPED_TRACE(std::string(c.file) + " in " + std::to_string(c.box));
        // Every other frame's pixel data is overwritten: reading it shows.
        const std::string file = g_files.file(std::string(c.file) + "-damaged.tif");
        ASSERT_TRUE(runCommand("cp '" + g_files.file(std::string(c.file) + ".tif") + "' '" + file + "'"));
        damagePixels(file, c.keep);

        DrDbRasterImageDef* definition = loaded(file);
        std::uint16_t w = c.box, h = c.box;
        ASSERT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const Bytes got = cropped(bitmapOf(definition), w, h);
        definition->close();
        if (!c.sample) {
            for (size_t i = 0; i < got.size(); i += 3)
                ASSERT_EQ(Bytes(got.begin() + long(i), got.begin() + long(i) + 3), (Bytes{0x20, 0x20, 0xc0})) << i;
        } else {
            EXPECT_GE(psnr(got, PixaTest::readFileBytes(g_files.file(c.sample))), 30.0);
        }
    }
}

// A bitmap written out as a file with the 14-byte file header.
void writeBmp(const std::string& path, const DibImage& dib, size_t headerBytes)
{
    const BITMAPINFOHEADER& h = dib.bitMapInfo()->bmiHeader;
    const std::uint32_t offset = std::uint32_t(14 + headerBytes);
    const std::uint32_t total = offset + h.biSizeImage;
    Bytes file = {'B', 'M'};
    // Size, two reserved words, offset of the bits.
    for (std::uint32_t v : {total, 0u, offset})
        for (int i = 0; i < 4; ++i)
            file.push_back(std::uint8_t(v >> (8 * i)));
    const auto* header = reinterpret_cast<const std::uint8_t*>(dib.bitMapInfo());
    file.insert(file.end(), header, header + headerBytes);
    const auto* bits = static_cast<const std::uint8_t*>(dib.buffer());
    file.insert(file.end(), bits, bits + h.biSizeImage);
    ASSERT_TRUE(PixaTest::writeFileBytes(path, file));
}

TEST_F(Thumbnails, BitmapsOfEveryModelReadBackByPillowAndImageMagick)
{
    struct Case {
        const char* file;
        int bits;
        int width;  // the padded row's pixels
        int colorsUsed;
        size_t tableEntries;
    };
    PixaTest::TemporaryFolder out;
    for (const Case& c : {Case{"odd-rgb", 32, 14, 0, 1}, Case{"odd-gray", 8, 16, 256, 256},
                          Case{"odd-palette", 8, 16, -1, 0}, Case{"odd-bilevel", 1, 64, 2, 2}}) {
        SCOPED_TRACE(c.file);
        const std::string path = g_files.file(std::string(c.file) + ".tif");
        Pixa::FileReadDescriptor descriptor(Pixa::FileSpecifier(
            Pixa::StringBuffer(int(path.size()) + 1, path.c_str(), Pixa::StringBuffer::kAscii),
            Pixa::FileSpecifier::kPath));
        Pixa::Image image(descriptor, Pixa::DataModelAttributes::kTileDefault);
        Pixa::ImageRep* rep = Pixa::Image::rep(image);
        const std::vector<std::uint8_t> rgba = overridetest::rgbaOf(image);
        int entries = 0;
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(rep->dataModel()))
            entries = palette->numEntries();
        const int colorsUsed = c.colorsUsed < 0 ? entries : c.colorsUsed;
        const size_t tableEntries = c.colorsUsed < 0 ? size_t(entries) : c.tableEntries;

        DibImage dib(rep->read(rep->size(), Pixa::Offset()));
        ASSERT_NE(dib.bitMapInfo(), nullptr);
        const BITMAPINFOHEADER& h = dib.bitMapInfo()->bmiHeader;
        const int rowBytes = c.width * c.bits / 8;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, kOddH);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biSizeImage, std::uint32_t(rowBytes * kOddH));
        EXPECT_EQ(h.biXPelsPerMeter, 1);
        EXPECT_EQ(h.biYPelsPerMeter, 1);
        EXPECT_EQ(h.biClrUsed, std::uint32_t(colorsUsed));
        EXPECT_EQ(h.biClrImportant, 0u);
        // Bytes past the image's pixels in each row stay 0.
        const auto* bits = static_cast<const std::uint8_t*>(dib.buffer());
        const int usedBytes = (kOddW * c.bits + 7) / 8;
        for (int y = 0; y < kOddH; ++y)
            for (int x = usedBytes; x < rowBytes; ++x)
                ASSERT_EQ(bits[y * rowBytes + x], 0) << x << "," << y;
        for (int y = 0; y < kOddH && c.bits == 1; ++y)
            ASSERT_EQ(bits[y * rowBytes + 1] & 0x07, 0) << "bits past column 13";

        Bytes expected;
        for (size_t i = 0; i < rgba.size(); i += 4)
            expected.insert(expected.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        EXPECT_EQ(cropped(decode(dib.bitMapInfo(), dib.buffer()), kOddW, kOddH), expected);
        const std::string bmp = out.file(std::string(c.file) + ".bmp");
        writeBmp(bmp, dib, 40 + 4 * tableEntries);
        const std::string pillow = out.file("pillow.rgb"), magick = out.file("magick.rgb");
        ASSERT_TRUE(runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "im = Image.open(sys.argv[1]).convert('RGB').crop((0, 0, 13, 5)); "
                               "open(sys.argv[2], 'wb').write(im.tobytes())\" '" +
                               bmp + "' '" + pillow + "'"));
        ASSERT_TRUE(runCommand(enablertest::kConvert + " '" + bmp + "' -crop 13x5+0+0 -depth 8 rgb:'" + magick + "'"));
        EXPECT_EQ(PixaTest::readFileBytes(pillow), expected);
        EXPECT_EQ(PixaTest::readFileBytes(magick), expected);
    }
}

TEST_F(Thumbnails, TheAdjustmentReachesThePixels)
{
    // Flat levels 0, 64 and 200 in three columns; the background (colour 0) is black.
    ASSERT_EQ(hostColor(0) & 0xFFFFFF, 0u);
    const std::string file = g_files.file("levels.tif");
    ASSERT_TRUE(runCommand(enablertest::kConvert + " -size 2x2 xc:'rgb(0,0,0)' -size 2x2 xc:'rgb(64,64,64)' -size 2x2 "
                           "xc:'rgb(200,200,200)' +append -depth 8 -type TrueColor '" + file + "'"));
    DrDbRasterImageDef* definition = loaded(file);
    std::uint16_t w = 6, h = 2;
    ASSERT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
    struct Case {
        int brightness, contrast, fade;
        std::uint8_t at0, at64, at200;
    };
    unsigned char bright[256];
    ToneCurve{toneExponent(75), toneExponent(50)}.table(bright);
    ASSERT_EQ(bright[0], 4);
    ASSERT_EQ(bright[64], 128);
    for (const Case& c : {Case{50, 50, 0, 0, 64, 200}, Case{75, 50, 0, 4, 128, bright[200]},
                          Case{50, 50, 25, 0, 48, 150}, Case{0, 50, 0, 0, 0, 0}, Case{50, 100, 0, 0, 0, 255}}) {
        const Decoded d = bitmapOf(definition, c.brightness, c.contrast, c.fade);
        ASSERT_EQ(d.width, 6);
        EXPECT_EQ(d.rgb[0], c.at0) << c.brightness << " " << c.contrast << " " << c.fade;
        EXPECT_EQ(d.rgb[2 * 3], c.at64) << c.brightness << " " << c.contrast << " " << c.fade;
        EXPECT_EQ(d.rgb[4 * 3], c.at200) << c.brightness << " " << c.contrast << " " << c.fade;
    }
    definition->close();
}

TEST_F(Thumbnails, BitonalThumbnailsTakeTheHostsColours)
{
    // Host palette: magenta everywhere but the colours of indexes 0 (background), 1 and 3.
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {255, 0, 255});
    auto place = [&](int entry, std::uint32_t color) {
        palette[size_t(3 * entry)] = std::uint8_t(color >> 16);
        palette[size_t(3 * entry + 1)] = std::uint8_t(color >> 8);
        palette[size_t(3 * entry + 2)] = std::uint8_t(color);
    };
    place(10, hostColor(0));
    place(20, hostColor(1));
    place(30, hostColor(3));
    {
        auto* layer = open<DrDbLayerTableRecord>(db->clayer(), DrDb::kForWrite);
        ASSERT_EQ(layer->setColorIndex(3), Drft::eOk);
        layer->close();
    }
    const Bytes ink = PixaTest::readFileBytes(g_files.file("bilevel.rgb"));  // ImageMagick: ink black
    DrDbRasterImageDef* definition = loaded(g_files.file("bilevel.tif"));
    struct Case {
        std::int16_t currentColor;
        bool withPalette;
        int inkIndex;     // palette case
        int inkColor;     // colour index of ink otherwise
    };
    for (const Case& c : {Case{1, true, 20, 1}, Case{256, true, 30, 3}, Case{0, true, 30, 3}, Case{1, false, 0, 1},
                          Case{256, false, 0, 3}}) {
        SCOPED_TRACE(std::to_string(c.currentColor) + (c.withPalette ? " with palette" : " without"));
        ASSERT_EQ(db->setCecolor(c.currentColor), Drft::eOk);
        std::uint16_t w = 48, h = 48;
        ASSERT_EQ(definition->loadThumbnail(w, h, c.withPalette ? palette.data() : nullptr, c.withPalette ? 256 : 0),
                  Drft::eOk);
        BITMAPINFO* info = nullptr;
        void* bits = definition->createThumbnailBitmap(info, 90, 10, 50);  // no adjustment for bitonal rows
        ASSERT_NE(bits, nullptr);
        const Decoded d = decode(info, bits);
        const std::uint32_t paper = hostColor(0), inkColor = hostColor(c.inkColor);
        if (c.withPalette) {
            ASSERT_EQ(info->bmiHeader.biBitCount, 8);
            ASSERT_EQ(info->bmiHeader.biClrUsed, 256u);
        } else {
            ASSERT_EQ(info->bmiHeader.biBitCount, 32);
        }
        int wrong = 0;
        for (int y = 0; y < kThumbH; ++y)
            for (int x = 0; x < kThumbW; ++x) {
                const bool isInk = ink[size_t(y * kThumbW + x) * 3] == 0;
                const std::uint32_t want = isInk ? inkColor : paper;
                const std::uint8_t* got = &d.rgb[size_t(y * d.width + x) * 3];
                wrong += got[0] != std::uint8_t(want >> 16) || got[1] != std::uint8_t(want >> 8) ||
                         got[2] != std::uint8_t(want);
                if (c.withPalette) {
                    const auto* row = static_cast<const std::uint8_t*>(bits) +
                                      size_t(kThumbH - 1 - y) * size_t(info->bmiHeader.biWidth);
                    wrong += row[x] != (isInk ? c.inkIndex : 10);
                }
            }
        EXPECT_EQ(wrong, 0);
    }
    definition->close();
}

TEST_F(Thumbnails, ColourThumbnailsDiffuseOntoTheHostsPalette)
{
    // The flat colours of pages.tif's first page and of the palette's other entries.
    std::vector<std::uint8_t> palette = {0x20, 0x20, 0xc0, 0xc0, 0x20, 0x20, 0x20, 0xc0, 0x20, 0, 0, 0};
    DrDbRasterImageDef* definition = loaded(g_files.file("p0.tif"));
    std::uint16_t w = 40, h = 40;
    ASSERT_EQ(definition->loadThumbnail(w, h, palette.data(), 4), Drft::eOk);
    BITMAPINFO* info = nullptr;
    const void* first = definition->createThumbnailBitmap(info, 50, 50, 0);
    ASSERT_NE(first, nullptr);
    // A second bitmap replaces the first.
    const auto* bits = static_cast<const std::uint8_t*>(definition->createThumbnailBitmap(info, 50, 50, 0));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(info->bmiHeader.biBitCount, 8);
    EXPECT_EQ(info->bmiHeader.biClrUsed, 4u);
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) + 40);
    EXPECT_EQ(table[1].rgbRed, 0xc0);
    EXPECT_EQ(table[1].rgbBlue, 0x20);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(bits[y * info->bmiHeader.biWidth + x], 1) << x << "," << y;
    definition->close();
}

// Counts the progress reports the host's preview function hears.
int g_previewReports = 0;
int previewFunction(int)
{
    ++g_previewReports;
    return 0;
}

// Stands in the hub's slot before and after a thumbnail; it must hear nothing in between.
struct SlotHolder : Pixa::ProgressCallbackInterface {
    int reports = 0;
    bool onProcessRow(int, int) override
    {
        ++reports;
        return true;
    }
};

TEST_F(Thumbnails, ThePreviewHandlerHoldsTheSlotOnlyWhileTheThumbnailFills)
{
    ImagingServices* hub = VexiPixaRasterImageDefImp::imagingServices();
    ASSERT_NE(hub, nullptr);
    RasterImageDefImp::ImagingServices* host = RasterImageDefImp::getImagingServices();
    const auto previousFunction = host->setProgressFunction(&previewFunction);
    SlotHolder holder;
    PixaTest::TemporaryFolder folder;
    const std::string gone = folder.file("gone.tif");
    ASSERT_TRUE(PixaTest::writeFileBytes(gone, PixaTest::readFileBytes(g_files.file("rgb.tif"))));
    struct Case {
        std::string file;
        std::uint16_t box;
        Drft::ErrorStatus status;
    };
    const std::string rgb = g_files.file("rgb.tif");
    for (const Case& c : {Case{rgb, 48, Drft::eOk}, Case{rgb, 0, Drft::eInvalidInput},
                          Case{gone, 48, Drft::eFileAccessRefused}}) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.box));
        DrDbRasterImageDef* definition = loaded(c.file);
        if (c.file == gone)
            std::remove(gone.c_str());
        g_previewReports = 0;
        holder.reports = 0;
        EXPECT_EQ(hub->setProgressHandler(&holder), nullptr);
        std::uint16_t w = c.box, h = c.box;
        EXPECT_EQ(definition->loadThumbnail(w, h, nullptr, 0), c.status);
        // The preview handler passed the paste's reports on to the host; the holder was
        // out of the slot meanwhile and is back in it.
        EXPECT_EQ(g_previewReports > 0, c.status == Drft::eOk);
        EXPECT_EQ(holder.reports, 0);
        EXPECT_EQ(hub->setProgressHandler(nullptr), &holder);
        definition->close();
    }
    host->setProgressFunction(previousFunction);
}

TEST_F(Thumbnails, FilesThatGiveNoThumbnailLeaveTheLastOne)
{
    PixaTest::TemporaryFolder folder;
    const std::string file = folder.file("changing.tif");
    const Bytes good = PixaTest::readFileBytes(g_files.file("rgb.tif"));
    ASSERT_TRUE(PixaTest::writeFileBytes(file, good));
    DrDbRasterImageDef* definition = loaded(file);
    std::uint16_t w = 48, h = 48;
    ASSERT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
    // The file goes, becomes text, keeps only its header: the open's answer each time, a
    // file refused (72) or, for the TIFF cut short, an image that cannot be built (364).
    const Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        std::remove(file.c_str());
        if (variant > 0) {
            ASSERT_TRUE(PixaTest::writeFileBytes(file, variant == 1 ? text : Bytes(good.begin(), good.begin() + 16)));
        }
        w = 20, h = 20;
        EXPECT_EQ(definition->loadThumbnail(w, h, nullptr, 0),
                  variant == 2 ? Drft::ErrorStatus(364) : Drft::eFileAccessRefused);
        EXPECT_EQ(w, 20);
        EXPECT_EQ(bitmapOf(definition).height, kThumbH) << "the last thumbnail stays";
    }
    definition->close();
}

TEST_F(Thumbnails, TheTestersServiceTracesBothOperations)
{
    DrDbRasterImageDef* definition = loaded(g_files.file("rgb.tif"));
    drrxRegisterService("PXSIMPTESTER");
    hosttest::clearCommandLine();
    std::uint16_t w = 48, h = 48;
    EXPECT_EQ(definition->loadThumbnail(w, h, nullptr, 0), Drft::eOk);
    BITMAPINFO* info = nullptr;
    EXPECT_NE(definition->createThumbnailBitmap(info, 50, 50, 0), nullptr);
    const std::string trace = hosttest::commandLineText();
    delete drrxServiceDictionary()->remove("PXSIMPTESTER");
    EXPECT_EQ(trace.rfind("VexiPixaDefImp::loadThumbnail,", 0), 0u) << trace;
    EXPECT_NE(trace.find("VexiPixaDefImp::createThumbnailBitmap,"), std::string::npos) << trace;
    definition->close();
}

}  // namespace
