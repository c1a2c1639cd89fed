// The Targa codec: files of netpbm and ImageMagick decoded as they decode them, header
// variants, orientation, run-length packets, the late probe, damaged files, the writer.

#include "formats/framework/module_functions.h"
#include "formats/raster/bmp/bmp_format_codec.h"
#include "formats/raster/targa/targa_format_codec.h"
#include "formats/raster/targa/targa_read_file.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>


using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using raster_test::Bytes;
using raster_test::RgbImage;
using A = Pixa::DataModelAttributes;
using Codec = Pixa::ImageFormatCodec;

namespace {

// A Targa file: header fields, identification, colour map and pixel data as given, and
// optionally the newer footer with an extension area.
struct TgaFile {
    int type = 2;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
    int mapOrigin = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    Bytes colourMap = {};
    Bytes data = {};
    bool footer = false;
    int attributesType = -1;  // with an extension area when 0 or more

    std::string bytes() const
    {
        Bytes out(18, 0);
        out[1] = mapLength > 0 ? 1 : 0;
        out[2] = uint8_t(type);
        const auto put = [&](size_t at, int v) {
            out[at] = uint8_t(v);
            out[at + 1] = uint8_t(v >> 8);
        };
        put(3, mapOrigin);
        put(5, mapLength);
        out[7] = uint8_t(mapEntryBits);
        put(12, width);
        put(14, height);
        out[16] = uint8_t(depth);
        out[17] = uint8_t(descriptor);
        out.insert(out.end(), colourMap.begin(), colourMap.end());
        out.insert(out.end(), data.begin(), data.end());
        if (footer) {
            uint32_t extension = 0;
            if (attributesType >= 0) {
                extension = uint32_t(out.size());
                Bytes area(495, 0);
                area[494] = uint8_t(attributesType);
                out.insert(out.end(), area.begin(), area.end());
            }
            const Bytes tail = {uint8_t(extension), uint8_t(extension >> 8), 0, 0, 0, 0, 0, 0};
            out.insert(out.end(), tail.begin(), tail.end());
            const std::string signature("TRUEVISION-XFILE.\0", 18);
            out.insert(out.end(), signature.begin(), signature.end());
        }
        return std::string(out.begin(), out.end());
    }
};


// Stored rows turned the way the frame's orientation says: top row first, left to right.
RgbImage upright(RgbImage image, int orientation)
{
    RgbImage out = image;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int sx = orientation & 1 ? image.width - 1 - x : x;
            const int sy = orientation & 2 ? image.height - 1 - y : y;
            std::copy_n(image.pixel(sx, sy), 3, &out.rgb[3 * (size_t(y) * size_t(image.width) + size_t(x))]);
        }
    return out;
}

// What tgatoppm decodes, at 8 bits: samples of the 5 bits a 15- or 16-bit colour
// expand as v × 255 / 31, rounded down (pnmdepth rounds to the nearest instead).
std::optional<RgbImage> tgatoppmPixels(const std::string& path)
{
    const auto text = formats_test::runCommand("tgatoppm '" + path + "' 2>/dev/null | pnmtoplainpnm");
    if (!text)
        return std::nullopt;
    std::istringstream in(*text);
    std::string magic;
    int maxval = 0;
    RgbImage image;
    in >> magic >> image.width >> image.height >> maxval;
    if (magic != "P3" || maxval < 1 || maxval > 255)
        return std::nullopt;
    for (int v = 0; in >> v;)
        image.rgb.push_back(uint8_t(v * 255 / maxval));
    if (image.rgb.size() != 3 * size_t(image.width) * size_t(image.height))
        return std::nullopt;
    return image;
}

class TargaCodecTest : public raster_test::CodecTest<TargaFormatCodec> {
protected:
    using CodecTest::save;
    std::string save(const std::string& name, const TgaFile& contents) const
    {
        return CodecTest::save(name, contents.bytes());
    }

    RgbImage uprightPixels(const std::string& path)
    {
        raster_test::Frame f = open(path);
        EXPECT_TRUE(f.frame) << path;
        return f.frame ? upright(raster_test::framePixels(*f.frame), f.frame->orientation()) : RgbImage{};
    }
};

TEST_F(TargaCodecTest, FilesOfOtherWritersDecodeAsTgatoppmDecodesThem)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 7 -size 37x23 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 100 -depth 8 ppm:" + file("pal.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colorspace gray -depth 8 ppm:" + file("gray.ppm")));
    const struct {
        std::string source;
        std::string command;
        int type;
        int orientation;
    } cases[] = {
        {file("pal.ppm"), "pamtotga -cmap %in > %out", 9, 2},
        {file("pal.ppm"), "pamtotga -cmap -norle %in > %out", 1, 2},
        {rgb, "pamtotga -rgb %in > %out", 10, 2},
        {rgb, "pamtotga -rgb -norle %in > %out", 2, 2},
        {file("gray.ppm"), "pamtotga -mono %in > %out", 11, 2},
        {file("gray.ppm"), "pamtotga -mono -norle %in > %out", 3, 2},
        {rgb, "/usr/bin/convert %in -compress RLE tga:%out", 10, 2},
        {rgb, "/usr/bin/convert %in -define tga:image-origin=TopLeft tga:%out", 2, 0},
        {rgb, "/usr/bin/convert %in -alpha on -compress RLE tga:%out", 10, 2},
        {file("pal.ppm"), "/usr/bin/convert %in -type Palette -compress RLE tga:%out", 9, 2},
        {file("gray.ppm"), "/usr/bin/convert %in -type Grayscale -compress RLE tga:%out", 11, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string out = file("case" + std::to_string(n++) + ".tga");
        std::string command = c.command;
        command.replace(command.find("%in"), 3, c.source);
        command.replace(command.find("%out"), 4, out);
        ASSERT_TRUE(raster_test::make(command));
        EXPECT_EQ(uint8_t(formats_test::readFile(out)[2]), c.type);
        ASSERT_EQ(identify(out), Codec::kIdentified);
        raster_test::Frame f = open(out);
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(f.frame->orientation(), c.orientation);
        const RgbImage ours = upright(raster_test::framePixels(*f.frame), f.frame->orientation());
        EXPECT_EQ(ours, raster_test::decodedBy("tgatoppm %s 2>/dev/null", out));
        EXPECT_EQ(ours, raster_test::pillowPixels(out));
        // ImageMagick stores bottom-left images in another row order than it reads them
        // back; netpbm and Pillow agree on its files.
        if (c.command.find("convert") == std::string::npos || c.orientation == 0) {
            EXPECT_EQ(ours, raster_test::parsePpm(formats_test::readFile(c.source)));
        }
    }
}

TEST_F(TargaCodecTest, HeadersGiveDataModelOrientationAndPalette)
{
    // Descriptor 0: the origin is the bottom left, and the first stored row comes first.
    const TgaFile rgb{.width = 1, .height = 2, .data = {1, 2, 3, 4, 5, 6}};
    raster_test::Frame f = open(save("rgb.tga", rgb));
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->orientation(), 2);
    EXPECT_EQ(f.frame->dataModelType(), A::kRgbModel);
    EXPECT_EQ(f.frame->pixelType(), A::kThirtyTwoBit);
    EXPECT_EQ(rowsOf(file("rgb.tga"), 4), (std::vector<Bytes>{{3, 2, 1, 255}, {6, 5, 4, 255}}));
    for (const auto& [descriptor, orientation] : {std::pair{0x10, 3}, {0x20, 0}, {0x30, 1}}) {
        TgaFile turned = rgb;
        turned.descriptor = descriptor;
        EXPECT_EQ(open(save("turned.tga", turned)).frame->orientation(), orientation);
    }

    // A 16-bit colour map: the entry with its 15 low bits set is white.
    const TgaFile mapped{.type = 1, .width = 2, .depth = 8, .mapLength = 2, .mapEntryBits = 16,
                         .colourMap = {0xFF, 0x7F, 0x1F, 0x00}, .data = {0, 1}};
    raster_test::Frame m = open(save("mapped.tga", mapped));
    ASSERT_TRUE(m.frame);
    EXPECT_EQ(m.frame->dataModelType(), A::kPaletteModel);
    Bytes palette(6);
    m.frame->getPalette(2, palette.data());
    EXPECT_EQ(palette, (Bytes{255, 255, 255, 0, 0, 255}));

    // 16-bit pixels are expanded the same way, with alpha 255.
    const TgaFile sixteen{.width = 2, .depth = 16, .data = {0x00, 0x7C, 0x21, 0x04}};
    EXPECT_EQ(rowsOf(save("sixteen.tga", sixteen), 8), (std::vector<Bytes>{{255, 0, 0, 255, 8, 8, 8, 255}}));
    EXPECT_EQ(open(file("sixteen.tga")).frame->bitsPerPixel(), 24);
    EXPECT_EQ(uprightPixels(file("sixteen.tga")),
              raster_test::decodedBy("tgatoppm %s 2>/dev/null | pnmdepth 255", file("sixteen.tga")));

    // 32-bit pixels carry alpha when the extension area says so.
    TgaFile alpha{.width = 1, .depth = 32, .data = {1, 2, 3, 4}, .footer = true, .attributesType = 4};
    EXPECT_EQ(rowsOf(save("alpha.tga", alpha), 4), (std::vector<Bytes>{{3, 2, 1, 4}}));
    alpha.attributesType = 3;
    EXPECT_EQ(rowsOf(save("opaque.tga", alpha), 4), (std::vector<Bytes>{{3, 2, 1, 255}}));
}

// A colour map that starts at a value other than 0: its first stored entry colours that
// value. 16 by 16 pixels of every 8-bit value, under maps of each entry size stored raw
// and run-length, bottom-up and top-down, decode as tgatoppm and (for the entry sizes it
// reads) Pillow decode them; values below the map are black in both.
TEST_F(TargaCodecTest, ColourMapsFromAnyFirstEntryColourTheirValues)
{
    constexpr int kOrigin = 5;
    constexpr int kLength = 256 - kOrigin;
    Bytes pixels(256);
    for (int v = 0; v < 256; ++v)
        pixels[size_t(v)] = uint8_t(v * 37 % 256);
    for (const int entryBits : {15, 16, 24, 32})
        for (const bool runLength : {false, true})
            for (const int descriptor : {0x00, 0x20}) {
                SCOPED_TRACE(::testing::Message() << entryBits << "-bit entries, run-length " << runLength
                                                  << ", descriptor " << descriptor);
                Bytes map;
                for (int i = 0; i < kLength; ++i) {
                    const uint8_t r = uint8_t(i * 7), g = uint8_t(i * 13 + 50), b = uint8_t(255 - i);
                    if (entryBits >= 24)
                        map.insert(map.end(), {b, g, r});
                    else
                        map.insert(map.end(), {uint8_t((g >> 3) << 5 | b >> 3), uint8_t((r >> 3) << 2 | g >> 6)});
                    if (entryBits == 32)
                        map.push_back(uint8_t(i));
                }
                Bytes data;
                for (int y = 0; y < 16; ++y) {
                    if (runLength)
                        data.push_back(0x0F);  // a packet of the row's 16 values
                    data.insert(data.end(), pixels.begin() + 16 * y, pixels.begin() + 16 * y + 16);
                }
                // Without the newer footer a 15-bit map is no Targa file to the file test.
                const TgaFile mapped{.type = runLength ? 9 : 1, .width = 16, .height = 16, .depth = 8,
                                     .descriptor = descriptor, .mapOrigin = kOrigin, .mapLength = kLength,
                                     .mapEntryBits = entryBits, .colourMap = map, .data = data,
                                     .footer = entryBits == 15};
                const std::string path = save("origin.tga", mapped);
                ASSERT_EQ(identify(path), Codec::kIdentified);
                EXPECT_EQ(open(path).frame->numPaletteEntries(), 256);
                const RgbImage ours = uprightPixels(path);
                EXPECT_EQ(ours, tgatoppmPixels(path));
                if (entryBits == 16 || entryBits == 24) {
                    EXPECT_EQ(ours, raster_test::pillowPixels(path));
                }
            }

    // A map of values 5 to 14: the palette ends with it, 0 to 4 are black. A map starting
    // where no 8-bit value reaches colours no pixel: the file contradicts itself. One that
    // runs past 255 colours the values up to 255.
    Bytes map;
    for (int i = 0; i < 260; ++i)
        map.insert(map.end(), {uint8_t(i), uint8_t(i), 200});
    const TgaFile short_{.type = 1, .width = 2, .depth = 8, .mapOrigin = 5, .mapLength = 10, .mapEntryBits = 24,
                         .colourMap = Bytes(map.begin(), map.begin() + 30), .data = {4, 5}};
    raster_test::Frame f = open(save("short.tga", short_));
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->numPaletteEntries(), 15);
    Bytes palette(45);
    f.frame->getPalette(15, palette.data());
    EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 15), Bytes(15, 0));
    EXPECT_EQ(Bytes(palette.begin() + 15, palette.begin() + 18), (Bytes{200, 0, 0}));
    EXPECT_EQ(Bytes(palette.end() - 3, palette.end()), (Bytes{200, 9, 9}));
    TgaFile unreachable = short_;
    unreachable.mapOrigin = 256;
    EXPECT_EQ(identify(save("unreachable.tga", unreachable)), Codec::kDamaged);
    EXPECT_EQ(open(file("unreachable.tga")).frame, nullptr);
    const TgaFile beyond{.type = 1, .width = 2, .depth = 8, .mapOrigin = 100, .mapLength = 200, .mapEntryBits = 24,
                         .colourMap = Bytes(map.begin(), map.begin() + 600), .data = {99, 255}};
    raster_test::Frame b = open(save("beyond.tga", beyond));
    ASSERT_TRUE(b.frame);
    EXPECT_EQ(b.frame->numPaletteEntries(), 256);
    EXPECT_EQ(uprightPixels(file("beyond.tga")), raster_test::decodedBy("tgatoppm %s 2>/dev/null", file("beyond.tga")));
}

TEST_F(TargaCodecTest, RunLengthPacketsStayInsideTheirRows)
{
    // 0x83 and one pixel: four pixels of it.
    const TgaFile run{.type = 10, .width = 4, .data = {0x83, 1, 2, 3}};
    EXPECT_EQ(rowsOf(save("run.tga", run), 16),
              (std::vector<Bytes>{{3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255}}));
    // Packets longer than a row (which the format forbids) go on in the next row, and a
    // packet longer than the image writes nothing past it.
    const TgaFile across{.type = 11, .width = 3, .height = 3, .depth = 8, .data = {0x84, 7, 0x02, 1, 2, 3, 0xFF, 9}};
    EXPECT_EQ(rowsOf(save("across.tga", across), 3), (std::vector<Bytes>{{7, 7, 7}, {7, 7, 1}, {2, 3, 9}}));
    // A row the data ends in fails the read with the codec's error.
    const TgaFile cut{.type = 11, .width = 2, .height = 2, .depth = 8, .data = {0x01, 5}};
    EXPECT_EQ(rowsUntilFailure(save("cut.tga", cut), 2), std::make_pair(std::vector<Bytes>{}, int(Pixa::kCodecCorruptImage)));
}

// Files of Pillow (run-length and raw, with the newer form's footer) cut about a row short
// in their pixels: the footer after the pixels is no pixels, so a raw one is damaged for
// the file test, and of a run-length one the rows the file holds read as in the whole
// file while the first it does not fails the read with the codec's error.
TEST_F(TargaCodecTest, RowsTheFileEndsBeforeFailTheRead)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 6 -size 9x7 plasma:fractal -depth 8 " + rgb));
    for (const bool runLength : {true, false}) {
        SCOPED_TRACE(runLength);
        const std::string whole = file("whole.tga");
        std::filesystem::remove(whole);
        ASSERT_TRUE(raster_test::make(std::string("/usr/bin/python3 -c \"from PIL import Image; Image.open('") + rgb +
                                      "').save('" + whole + "', rle=" + (runLength ? "True" : "False") + ")\""));
        std::string bytes = formats_test::readFile(whole);
        ASSERT_EQ(bytes.compare(bytes.size() - 18, 16, "TRUEVISION-XFILE"), 0);
        // About one row of pixels out, just before the footer.
        bytes.erase(bytes.size() - 26 - 20, 20);
        const std::string cut = save("cut.tga", bytes);
        if (!runLength) {
            // Raw rows are known short from the sizes alone: no frame opens.
            EXPECT_EQ(identify(cut), Codec::kDamaged);
            EXPECT_EQ(open(cut).frame, nullptr);
            continue;
        }
        const auto [rows, error] = rowsUntilFailure(cut, 36);
        // Raw rows of a file cut after it was opened fail where the file ends.
        ASSERT_TRUE(raster_test::make(std::string("/usr/bin/python3 -c \"from PIL import Image; Image.open('") + rgb +
                                      "').save('" + file("raw.tga") + "')\""));
        EXPECT_EQ(rowsOfFileCutLater(file("raw.tga"), 18 + 3 * 27), std::make_pair(size_t(3), int(Pixa::kCodecCorruptImage)));
        EXPECT_EQ(error, Pixa::kCodecCorruptImage);
        const std::vector<Bytes> expected = rowsOf(whole, 36);
        ASSERT_EQ(expected.size(), 7u);
        ASSERT_GE(rows.size(), 5u);
        ASSERT_LT(rows.size(), expected.size());
        EXPECT_EQ(rows, std::vector<Bytes>(expected.begin(), expected.begin() + std::ptrdiff_t(rows.size())));
    }
}

TEST_F(TargaCodecTest, FileTestAnswers)
{
    EXPECT_EQ(identify(save("ok.tga", TgaFile{.data = {0, 0, 0}})), Codec::kIdentified);
    EXPECT_EQ(identify(save("four.tga", TgaFile{.type = 3, .depth = 4, .data = {0}})), Codec::kNotThisFormat);
    EXPECT_EQ(identify(save("high.tga", TgaFile{.type = 3, .depth = 4, .descriptor = 0xC0, .data = {0}})),
              Codec::kUnsupportedVariant);
    Bytes map(300 * 3, 0);
    EXPECT_EQ(identify(save("long.tga", TgaFile{.type = 1, .depth = 8, .mapLength = 300, .mapEntryBits = 24,
                                               .colourMap = map, .data = {0}})),
              Codec::kUnsupportedVariant);
    // Raw rows or a colour map the file is too short for.
    EXPECT_EQ(identify(save("short.tga", TgaFile{.width = 2, .data = {0, 0, 0}})), Codec::kDamaged);
    EXPECT_EQ(open(file("short.tga")).frame, nullptr);
    EXPECT_EQ(identify(save("nomap.tga", TgaFile{.type = 9, .depth = 8, .mapLength = 200, .mapEntryBits = 24})),
              Codec::kDamaged);
}

TEST_F(TargaCodecTest, AnotherCodecsFileGoesToThatCodec)
{
    // A BMP file ending like a Targa file of the newer form: Targa, a late probe, counts
    // it as a variant of its own, but BMP is asked first.
    const std::string path = file("both.bmp");
    BmpFormatCodec bmp;
    std::string bytes = "BM" + std::string(52, '\0');
    bytes[10] = 54;
    bytes[14] = 40;
    bytes[18] = 1;
    bytes[22] = 1;
    bytes[26] = 1;
    bytes[28] = 24;
    bytes += std::string(4, '\0') + std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
    bytes[2] = char(bytes.size());
    formats_test::writeFile(path, bytes);
    ASSERT_NE(identify(path), Codec::kNotThisFormat);
    TemporaryFolder sessionFolder;
    Pixa::createSession(sessionFolder.path().c_str());
    Pixa::PIXASession* session = Pixa::PIXASession::current();
    ASSERT_NE(session, nullptr);
    for (int i = 0; i < getFormatCodecCount(); ++i)
        session->registerCodec(getFormatCodec(i));
    Pixa::ImageFormatCodec* found = nullptr;
    EXPECT_EQ(session->findCodec(pathSpecifier(path), found), Codec::kIdentified);
    EXPECT_EQ(found, getFormatCodec(0));
    Pixa::destroySession();
    releaseFormatCodecs(-1);
}

TEST_F(TargaCodecTest, DamagedCopiesNeverCrashTheReader)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 2 -size 17x9 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("pamtotga -rgb " + rgb + " > " + file("rgb.tga")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 40 ppm:- | pamtotga -cmap > " + file("pal.tga")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -alpha on -compress RLE tga:" + file("alpha.tga")));
    for (const char* name : {"rgb.tga", "pal.tga", "alpha.tga"})
        raster_test::forEachDamagedCopy(file(name), file("damaged.tga"), [&](const std::string& path) {
            identify(path);
            raster_test::Frame f = open(path);
            if (f.frame)
                raster_test::expectPixelsOrCorrupt(*f.frame);
        });
}

class TargaWriterTest : public TargaCodecTest {
protected:
    int write(const std::string& path, int type, int width, const std::vector<Bytes>& rows, const Bytes& palette = {},
              const std::function<void(Pixa::WriteImageFileFrameInterface&)>& extra = {})
    {
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
        if (!writer->openFile(pathSpecifier(path)))
            return -100;
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        int answer = 0;
        const int code = raster_test::errorCode([&] {
            frame->setSize(int(rows.size()), width);
            frame->setBitsPerPixel(type == A::kRgbModel ? 32 : 8);
            frame->setBitsUsed(type == A::kRgbModel ? 24 : 8);
            frame->setDataModelType(type);
            if (!palette.empty()) {
                frame->setNumPaletteEntries(int(palette.size() / 3));
                frame->setPalette(palette.data());
            }
            if (extra)
                extra(*frame);
            raster_test::MemoryRows iterator(width, rows);
            answer = writer->writeFrame(frame.get(), &iterator);
        });
        return code >= 0 ? -1 - code : answer;
    }
};

TEST_F(TargaWriterTest, WrittenFilesDecodeInOtherProgramsToTheirPixels)
{
    Bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    std::vector<Bytes> rgbRows;
    std::vector<Bytes> indexRows;
    RgbImage colours{9, 4, {}};
    RgbImage mapped{9, 4, {}};
    RgbImage grays{9, 4, {}};
    for (int y = 0; y < 4; ++y) {
        Bytes rgba;
        Bytes indexes;
        for (int x = 0; x < 9; ++x) {
            const uint8_t c[3] = {uint8_t(x * 20), uint8_t(y * 60), uint8_t(x * y * 5)};
            rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
            colours.rgb.insert(colours.rgb.end(), c, c + 3);
            const uint8_t v = uint8_t(x * 25 + y);
            indexes.push_back(v);
            mapped.rgb.insert(mapped.rgb.end(), &palette[3 * v], &palette[3 * v] + 3);
            grays.rgb.insert(grays.rgb.end(), 3, v);
        }
        rgbRows.push_back(rgba);
        indexRows.push_back(indexes);
    }
    ASSERT_EQ(write(file("rgb.tga"), A::kRgbModel, 9, rgbRows), 1);
    ASSERT_EQ(write(file("mapped.tga"), A::kPaletteModel, 9, indexRows, palette), 1);
    ASSERT_EQ(write(file("gray.tga"), A::kGrayModel, 9, indexRows), 1);
    for (const auto& [name, expected] : {std::pair{"rgb.tga", colours}, {"mapped.tga", mapped}, {"gray.tga", grays}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raster_test::decodedBy("tgatoppm %s 2>/dev/null", file(name)), expected);
        EXPECT_EQ(raster_test::pillowPixels(file(name)), expected);
        EXPECT_EQ(uprightPixels(file(name)), expected);
    }
    const std::string gray = formats_test::readFile(file("gray.tga"));
    EXPECT_EQ(gray[1], 0);
    EXPECT_EQ(gray[2], 3);
    EXPECT_EQ(gray[16], 8);
    EXPECT_EQ(gray.size(), 18u + 36 + 26);
    const std::string map = formats_test::readFile(file("mapped.tga"));
    EXPECT_EQ(map.substr(3, 4), std::string("\0\0\0\1", 4));  // 256 entries from value 0
    EXPECT_EQ(map.substr(18 + 3, 3), std::string("\x07\xfe\x01", 3));  // entry 1, blue first
}

TEST_F(TargaWriterTest, RowsAreStoredBottomUpBeforeTheFooter)
{
    ASSERT_EQ(write(file("rgb.tga"), A::kRgbModel, 3, {Bytes(12, 1), Bytes(12, 2)}), 1);
    const std::string bytes = formats_test::readFile(file("rgb.tga"));
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(bytes.substr(27, 9), std::string(9, '\1'));
    EXPECT_EQ(bytes.substr(18, 9), std::string(9, '\2'));
    EXPECT_EQ(bytes.substr(44), std::string("TRUEVISION-XFILE.\0", 18));
}

TEST_F(TargaWriterTest, ParameterErrorsAndFailedWritesLeaveNoFile)
{
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(file("frame.tga"))));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    EXPECT_EQ(raster_test::errorCode([&] { frame->setDataModelType(4); }), 6);
    frame->setDataModelType(A::kRgbModel);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setBitsUsed(8); }), 7);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setBitsPerPixel(8); }), 7);
    raster_test::MemoryRows row(1, {Bytes(4)});
    EXPECT_EQ(raster_test::errorCode([&] { writer->writeFrame(frame.get(), &row); }), 3);
    frame->setSize(1, 1);
    EXPECT_EQ(writer->writeFrame(frame.get(), &row), 1);
    EXPECT_EQ(raster_test::errorCode([&] { writer->writeFrame(frame.get(), &row); }), 5);

    // A frame whose size was never taken is not written.
    EXPECT_EQ(write(file("huge.tga"), A::kGrayModel, 70000, {Bytes(70000)}), -1 - 4);
    EXPECT_FALSE(std::filesystem::exists(file("huge.tga")));

    // A write the file system refuses fails the frame and leaves no file.
    int answer = 0;
    raster_test::withFileSizeLimit(1000, [&] {
        answer = write(file("full.tga"), A::kGrayModel, 100, std::vector<Bytes>(100, Bytes(100, 1)));
    });
    EXPECT_EQ(answer, -1 - 10);
    EXPECT_FALSE(std::filesystem::exists(file("full.tga")));
}

}  // namespace
