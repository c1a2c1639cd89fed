// The PCX codec: files of other writers decoded as netpbm decodes them, the header's
// data models and palettes, run-length details, damaged files, and the writer.

#include "formats/raster/pcx/pcx_format_codec.h"
#include "formats/raster/pcx/pcx_properties.h"
#include "formats/raster/pcx/pcx_write_file.h"
#include "imaging/core/values/exceptions.h"
#include "raster_test_util.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <utility>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using raster_test::Bytes;
using raster_test::RgbImage;
using A = Pixa::DataModelAttributes;
using Codec = Pixa::ImageFormatCodec;

namespace {

// A PCX file: the header fields given, then the encoded data and what follows it.
struct PcxFile {
    int width = 1;
    int height = 1;
    int bitsPerPlane = 8;
    int planes = 1;
    int bytesPerLine = 0;  // 0: as the width needs
    int paletteInfo = 1;
    int dpi = 0;
    Bytes headerPalette = {};
    Bytes data = {};

    std::string bytes() const
    {
        Bytes out(128, 0);
        out[0] = 10;
        out[1] = 5;
        out[2] = 1;
        out[3] = uint8_t(bitsPerPlane);
        const auto put = [&](size_t at, int v) {
            out[at] = uint8_t(v);
            out[at + 1] = uint8_t(v >> 8);
        };
        put(8, width - 1);
        put(10, height - 1);
        put(12, dpi);
        put(14, dpi);
        std::copy(headerPalette.begin(), headerPalette.end(), out.begin() + 16);
        out[65] = uint8_t(planes);
        put(66, bytesPerLine ? bytesPerLine : (width * bitsPerPlane + 7) / 8);
        put(68, paletteInfo);
        out.insert(out.end(), data.begin(), data.end());
        return std::string(out.begin(), out.end());
    }
};

// The header fields the tests re-encode files by.
struct PcxHeaderFields {
    int bitsPerPixel = 0;
    size_t lineBytes = 0;  // every plane of a row
    size_t rows = 0;
};

PcxHeaderFields fieldsOf(const std::string& bytes)
{
    const auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    const int planes = uint8_t(bytes[65]);
    return {planes * uint8_t(bytes[3]), size_t(planes) * u16(66), u16(10) - u16(6) + 1};
}

// The first `count` decoded bytes of a file's lines, and where their encoding ends.
std::pair<Bytes, size_t> decodeLines(const std::string& bytes, size_t count)
{
    Bytes out;
    size_t at = 128;
    while (out.size() < count && at < bytes.size()) {
        const uint8_t code = uint8_t(bytes[at++]);
        if (code < 0xC0)
            out.push_back(code);
        else if (at < bytes.size())
            out.insert(out.end(), code & 0x3F, uint8_t(bytes[at++]));
    }
    return {out, at};
}

// Lines encoded as one stream, runs of up to 63 going on across their ends; and how many
// runs do.
std::pair<std::string, int> encodeAsOneStream(const Bytes& lines, size_t lineBytes)
{
    std::string out;
    int crossing = 0;
    for (size_t at = 0; at < lines.size();) {
        size_t n = 1;
        while (at + n < lines.size() && n < 63 && lines[at + n] == lines[at])
            ++n;
        if (n > 1 || lines[at] >= 0xC0)
            out += char(0xC0 | n);
        out += char(lines[at]);
        crossing += at / lineBytes != (at + n - 1) / lineBytes;
        at += n;
    }
    return {out, crossing};
}

// The data followed by a gray ramp palette at the end of the file, after its marker.
Bytes withPalette(Bytes data)
{
    data.push_back(12);
    for (int i = 0; i < 256; ++i)
        data.insert(data.end(), 3, uint8_t(i));
    return data;
}

std::string hexOf(const Bytes& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes)
        out += {kDigits[b >> 4], kDigits[b & 15]};
    return out;
}

class PcxCodecTest : public raster_test::CodecTest<PcxFormatCodec> {
protected:
    using CodecTest::save;
    std::string save(const std::string& name, const PcxFile& contents) const
    {
        return CodecTest::save(name, contents.bytes());
    }
    // The file's pixels as we read them; none when the read fails.
    std::optional<RgbImage> framePixelsOf(const std::string& path)
    {
        raster_test::Frame f = open(path);
        std::optional<RgbImage> pixels;
        if (f.frame && raster_test::errorCode([&] { pixels = raster_test::framePixels(*f.frame); }) != -1)
            pixels.reset();
        return pixels;
    }

};

TEST_F(PcxCodecTest, FilesOfOtherWritersDecodeAsPcxtoppmDecodesThem)
{
    // Pillow's PCX of the picture in the mode that follows.
    static constexpr char kPillow[] =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "Image.open(sys.argv[1]).convert(sys.argv[3]).save(sys.argv[2], 'PCX')\" %in %out ";
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 5 -size 37x23 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 16 -depth 8 ppm:" + file("pal16.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 200 -depth 8 ppm:" + file("pal200.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -monochrome -depth 8 ppm:" + file("bw.ppm")));
    const struct {
        std::string source;
        std::string command;
        int bits;
    } cases[] = {
        {file("bw.ppm"), "ppmtopcx %in > %out", 1},
        {file("pal16.ppm"), "ppmtopcx -planes 4 %in > %out", 4},
        {file("pal16.ppm"), "ppmtopcx -packed %in > %out", 4},
        {file("pal200.ppm"), "ppmtopcx -8bit %in > %out", 8},
        {rgb, "ppmtopcx -24bit %in > %out", 24},
        {rgb, "/usr/bin/convert %in PCX:%out", 24},
        {file("pal200.ppm"), "/usr/bin/convert %in -type Palette PCX:%out", 8},
        // Pillow pads each line of the odd width to an even count of bytes.
        {rgb, kPillow + std::string("'RGB'"), 24},
        {file("bw.ppm"), kPillow + std::string("'1'"), 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string out = file("case" + std::to_string(n++) + ".pcx");
        std::string command = c.command;
        command.replace(command.find("%in"), 3, c.source);
        command.replace(command.find("%out"), 4, out);
        ASSERT_TRUE(raster_test::make(command));
        ASSERT_EQ(identify(out), Codec::kIdentified);
        raster_test::Frame f = open(out);
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(f.frame->bitsPerPixel(), c.bits);
        const RgbImage ours = raster_test::framePixels(*f.frame);
        EXPECT_EQ(ours, raster_test::decodedBy("pcxtoppm %s 2>/dev/null", out));
        EXPECT_EQ(ours, raster_test::parsePpm(formats_test::readFile(c.source)));
    }
}

TEST_F(PcxCodecTest, PalettesAndDataModelsFollowTheHeader)
{
    // A version-5 8-bit file with a palette at its end, marked gray: each index becomes
    // the red of its entry.
    PcxFile gray{.width = 3, .paletteInfo = 2, .data = {0, 1, 2, 12}};
    for (int i = 0; i < 256; ++i)
        gray.data.insert(gray.data.end(), 3, uint8_t(255 - i));
    raster_test::Frame f = open(save("gray.pcx", gray));
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->dataModelType(), A::kGrayModel);
    EXPECT_EQ(f.frame->numPaletteEntries(), 256);
    EXPECT_EQ(rowsOf(file("gray.pcx"), 3), (std::vector<Bytes>{{255, 254, 253}}));
    gray.paletteInfo = 1;
    EXPECT_EQ(open(save("palette.pcx", gray)).frame->dataModelType(), A::kPaletteModel);

    // A 1-bit file whose header palette is all zero is black and white; set bits in the
    // file are white.
    const PcxFile bitonal{.width = 8, .bitsPerPlane = 1, .data = {0x0F}};
    raster_test::Frame b = open(save("bitonal.pcx", bitonal));
    ASSERT_TRUE(b.frame);
    EXPECT_EQ(b.frame->dataModelType(), A::kBitonalModel);
    Bytes palette(6);
    b.frame->getPalette(2, palette.data());
    EXPECT_EQ(palette, (Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(rowsOf(file("bitonal.pcx"), 1), (std::vector<Bytes>{{0xF0}}));

    // A 24-bit file holds a red, a green and a blue plane per row.
    const PcxFile rgb{.width = 2, .planes = 3, .data = {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(rowsOf(save("rgb.pcx", rgb), 8), (std::vector<Bytes>{{1, 3, 5, 255, 2, 4, 6, 255}}));
}


TEST_F(PcxCodecTest, RunsGoOnIntoTheNextRowExceptInColourFiles)
{
    const struct {
        const char* name;
        PcxFile file;
        size_t rowBytes;  // delivered
        std::vector<Bytes> rows;
    } cases[] = {
        // 0xC5 7: five bytes of 7; the run of three 9s starts in the first row and ends
        // in the second; a run of none adds nothing.
        {"runs", {.width = 6, .height = 3, .data = {0xC5, 7, 0xC0, 5, 0xC3, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 6,
         {{7, 7, 7, 7, 7, 9}, {9, 9, 1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}}},
        {"a run longer than the image", {.width = 4, .height = 3, .data = {0xFF, 1}}, 4,
         {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
        // The line's padding byte, not delivered, begins a run that ends in the next line.
        {"a run from a line's padding", {.width = 3, .height = 2, .bytesPerLine = 4, .data = {1, 2, 3, 0xC2, 0, 5, 6, 0}},
         3, {{1, 2, 3}, {0, 5, 6}}},
        {"bitonal", {.width = 8, .height = 2, .bitsPerPlane = 1, .data = {0xC2, 0x0F}}, 1, {{0xF0}, {0xF0}}},
        {"4 bits", {.width = 2, .height = 2, .bitsPerPlane = 4, .data = {0xC2, 0x12}}, 2, {{1, 2}, {1, 2}}},
        {"before the palette at the end", {.width = 2, .height = 3, .data = withPalette({1, 2, 0xC3, 3, 4})}, 2,
         {{1, 2}, {3, 3}, {3, 4}}},
        // Colour rows each begin on a run of their own: what is left of the first row's
        // run is dropped. Within a row a run goes on from the red plane into the green.
        {"colour", {.width = 2, .height = 2, .planes = 3, .data = {0xC3, 1, 0xC5, 2, 1, 2, 3, 4, 5, 6}}, 8,
         {{1, 1, 2, 255, 1, 2, 2, 255}, {1, 3, 5, 255, 2, 4, 6, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsOf(save("runs.pcx", c.file), c.rowBytes), c.rows);
    }
}

// What is left between the last line and the palette at the end of an 8-bit file (the
// rest of the last line's run, then the bytes before the palette marker) is a writer's
// padding while it is shorter than a line and than 16 bytes; a longer stretch is the end of
// data whose runs moved, and fails the last row.
TEST_F(PcxCodecTest, DataLeftBeforeThePaletteIsPaddingUnlessItHoldsALine)
{
    const Bytes twenty(20, 3);
    const auto wide = [&](Bytes left) {
        Bytes data = twenty;
        data.insert(data.end(), left.begin(), left.end());
        return PcxFile{.width = 20, .data = withPalette(data)};
    };
    const struct {
        const char* name;
        PcxFile file;
        bool reads;
    } cases[] = {
        {"a padding byte", {.width = 2, .data = withPalette({1, 2, 0})}, true},
        {"a run of one", {.width = 2, .data = withPalette({1, 2, 0xC1, 0})}, true},
        {"15 bytes", {.width = 2, .data = withPalette({1, 2, 0xCF, 0})}, true},
        {"16 bytes", {.width = 2, .data = withPalette({1, 2, 0xC0, 9, 0xD0, 0})}, false},
        {"15 bytes of the last run", {.width = 2, .data = withPalette({0xD1, 1})}, true},
        {"16 bytes of the last run", {.width = 2, .data = withPalette({0xD2, 1})}, false},
        {"the last run and a byte", {.width = 2, .data = withPalette({0xD1, 1, 0})}, false},
        {"less than a line of 20", wide({0xD3, 0}), true},
        {"a line of 20", wide({0xD3, 0, 0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [rows, code] = rowsUntilFailure(save("left.pcx", c.file), size_t(c.file.width));
        EXPECT_EQ(code, c.reads ? -1 : int(Pixa::kCodecCorruptImage));
        EXPECT_EQ(rows.size(), c.reads ? 1u : 0u);
    }
    // Without a palette at the end, where the data ends is not known: nothing is left over.
    const PcxFile more{.width = 2, .height = 3, .data = {1, 2, 3, 4, 5, 6, 0xFF, 7}};
    EXPECT_EQ(rowsOf(save("more.pcx", more), 2), (std::vector<Bytes>{{1, 2}, {3, 4}, {5, 6}}));
}

// Files of Pillow, ImageMagick and netpbm, their lines encoded again as one stream whose
// runs cross the ends of the lines, as older writers encode; and their 8-bit files with the
// padding that other writers leave before the palette at the end. pcxtoppm reads the first
// (Pillow refuses runs across lines), Pillow the second (pcxtoppm wants the palette marker
// straight after the last line): each reads them to the pixels of the file as written, and
// so do we.
TEST_F(PcxCodecTest, RunsAcrossLinesAndPaddingBeforeThePaletteReadAsPeersReadThem)
{
    // A band of black across the picture gives runs across the lines, also where a writer
    // pads them with zeros.
    const std::string source = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 3 -size 29x13 plasma:fractal -fill black -draw "
                                  "'rectangle 0,4 28,7' -colors 12 -depth 8 " + source));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + source + " -monochrome -depth 8 ppm:" + file("bw.ppm")));
    ASSERT_TRUE(PixaTest::runPython("import sys\nfrom PIL import Image\n"
                                    "Image.open(sys.argv[1]).convert('P').save('pillow8.pcx')\n"
                                    "Image.open(sys.argv[2]).convert('1').save('pillow1.pcx')\n",
                                    m_folder.path(), {source, file("bw.ppm")}));
    ASSERT_TRUE(raster_test::make("ppmtopcx -8bit " + source + " > " + file("netpbm8.pcx") + " && ppmtopcx -packed " +
                                  source + " > " + file("netpbm4.pcx") + " && ppmtopcx -planes 4 " + source + " > " +
                                  file("netpbm4planes.pcx") + " && ppmtopcx " + file("bw.ppm") + " > " +
                                  file("netpbm1.pcx") + " && /usr/bin/convert " + source + " -type Palette PCX:" +
                                  file("magick8.pcx")));
    // Pillow's pixels of the padded files, read at the end in one go.
    std::vector<std::pair<std::string, RgbImage>> forPillow;
    for (const char* name :
         {"netpbm8.pcx", "magick8.pcx", "pillow8.pcx", "netpbm4.pcx", "netpbm4planes.pcx", "netpbm1.pcx", "pillow1.pcx"}) {
        SCOPED_TRACE(name);
        const auto expected = raster_test::decodedBy("pcxtoppm %s 2>/dev/null", file(name));
        ASSERT_TRUE(expected);
        const std::string bytes = formats_test::readFile(file(name));
        ASSERT_GT(bytes.size(), 128u);
        const PcxHeaderFields header = fieldsOf(bytes);
        const size_t tail = header.bitsPerPixel == 8 ? 769 : 0;
        const auto [lines, end] = decodeLines(bytes, header.lineBytes * header.rows);
        ASSERT_EQ(end, bytes.size() - tail);
        const std::string palette = bytes.substr(end);

        const auto [stream, crossing] = encodeAsOneStream(lines, header.lineBytes);
        EXPECT_GT(crossing, 0);
        const std::string streamed = file(std::string("stream-") + name);
        formats_test::writeFile(streamed, bytes.substr(0, 128) + stream + palette);
        EXPECT_EQ(raster_test::decodedBy("pcxtoppm %s 2>/dev/null", streamed), expected);
        EXPECT_EQ(framePixelsOf(streamed), expected);
        if (!tail)
            continue;
        int n = 0;
        for (const std::string& padding : {std::string(1, '\0'), std::string("\xC1\0", 2)}) {
            const std::string padded = file("padded" + std::to_string(n++) + "-" + name);
            formats_test::writeFile(padded, bytes.substr(0, end) + padding + palette);
            forPillow.emplace_back(padded, *expected);
            EXPECT_EQ(framePixelsOf(padded), expected);
            formats_test::writeFile(padded, bytes.substr(0, 128) + stream + padding + palette);
            EXPECT_EQ(framePixelsOf(padded), expected);
            formats_test::writeFile(padded, bytes.substr(0, end) + padding + palette);
        }
    }
    std::vector<std::string> arguments;
    for (const auto& [path, expected] : forPillow)
        arguments.push_back(path);
    std::string printed;
    ASSERT_TRUE(PixaTest::runPythonFor("import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                                       "    print(Image.open(f).convert('RGB').tobytes().hex())\n",
                                       m_folder.path(), arguments, printed));
    std::istringstream lines(printed);
    for (const auto& [path, expected] : forPillow) {
        std::string pillow;
        ASSERT_TRUE(lines >> pillow);
        EXPECT_EQ(pillow, hexOf(expected.rgb)) << path;
    }
}

// Every byte of the encoded lines of a netpbm file changed by its lowest bit, which moves
// a run's end by one: what pcxtoppm or Pillow reads reads as it reads it, and what ends
// before the last line fails, as in pcxtoppm.
TEST_F(PcxCodecTest, ChangedBytesReadAsPeersReadThem)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 6 -size 23x11 plasma:fractal -colors 12 -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("ppmtopcx -8bit " + rgb + " > " + file("pal.pcx")));
    const std::string bytes = formats_test::readFile(file("pal.pcx"));
    std::vector<std::string> paths;
    for (size_t at = 128; at + 769 < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = char(changed[at] ^ 1);
        paths.push_back(file("changed" + std::to_string(at) + ".pcx"));
        formats_test::writeFile(paths.back(), changed);
    }
    // A line a file: pcxtoppm's pixels in hexadecimal, then Pillow's, each "-" where it
    // refuses the file.
    std::vector<std::string> arguments;
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    std::string peers;
    ASSERT_TRUE(PixaTest::runPythonFor(
        "import io, subprocess, sys\nfrom PIL import Image\n"
        "def pixels(read):\n    try: return read().convert('RGB').tobytes().hex()\n    except Exception: return '-'\n"
        "def netpbm(f):\n    out = subprocess.run(['pcxtoppm', f], capture_output=True)\n"
        "    out.check_returncode()\n    return Image.open(io.BytesIO(out.stdout))\n"
        "for f in sys.argv[1:]: print(pixels(lambda: netpbm(f)), pixels(lambda: Image.open(f)))\n",
        m_folder.path(), arguments, peers));
    std::istringstream lines(peers);
    int refused = 0;
    int read = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string netpbm;
        std::string pillow;
        ASSERT_TRUE(lines >> netpbm >> pillow);
        raster_test::Frame f = open(path);
        ASSERT_TRUE(f.frame);
        RgbImage ours;
        const int code = raster_test::errorCode([&] { ours = raster_test::framePixels(*f.frame); });
        // Pillow reads on into the palette where the data ends.
        if (code != -1) {
            EXPECT_EQ(code, Pixa::kCodecCorruptImage);
            EXPECT_EQ(netpbm, "-");
            ++refused;
            continue;
        }
        ++read;
        if (netpbm != "-") {
            EXPECT_EQ(hexOf(ours.rgb), netpbm);
        }
        if (pillow != "-") {
            EXPECT_EQ(hexOf(ours.rgb), pillow);
        }
    }
    // A run one longer ends the data before the last line; one shorter leaves a byte over.
    EXPECT_GT(refused, 10);
    EXPECT_GT(read, 10);
}

// Files whose encoded lines end before their last row (cut short, or the rows before the
// palette at the end missing) fail the read with the codec's error at the first row the
// data does not hold, the rows before it read as in the whole file.
TEST_F(PcxCodecTest, RowsTheDataEndsBeforeFailTheRead)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 4 -size 17x9 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("ppmtopcx -24bit " + rgb + " > " + file("rgb.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 40 ppm:- | ppmtopcx -8bit > " + file("pal.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 16 ppm:- | ppmtopcx > " + file("planes.pcx")));
    const struct {
        const char* name;
        size_t rowBytes;  // of a delivered row
        size_t cut;       // bytes taken out of the encoded lines: about one row's
        bool endPalette;
    } cases[] = {{"rgb.pcx", 68, 51, false}, {"pal.pcx", 17, 17, true}, {"planes.pcx", 17, 12, false},
                 {"empty", 2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whole = c.cut ? formats_test::readFile(file(c.name)) : PcxFile{.width = 2, .height = 2}.bytes();
        std::string bytes = whole;
        const size_t end = bytes.size() - (c.endPalette ? 769 : 0);
        bytes.erase(end - c.cut, c.cut);
        const auto [rows, error] = rowsUntilFailure(save("cut.pcx", bytes), c.rowBytes);
        EXPECT_EQ(error, Pixa::kCodecCorruptImage);
        if (!c.cut)
            continue;
        const std::vector<Bytes> expected = rowsOf(save("whole.pcx", whole), c.rowBytes);
        ASSERT_EQ(expected.size(), 9u);
        ASSERT_GE(rows.size(), 7u);
        ASSERT_LT(rows.size(), expected.size());
        EXPECT_EQ(rows, std::vector<Bytes>(expected.begin(), expected.begin() + std::ptrdiff_t(rows.size())));
    }
    // The last byte of the last line missing: the rows before it read, that one fails.
    const PcxFile lastByte{.width = 2, .height = 2, .data = {1, 2, 3}};
    EXPECT_EQ(rowsUntilFailure(save("last.pcx", lastByte), 2),
              std::make_pair(std::vector<Bytes>{{1, 2}}, int(Pixa::kCodecCorruptImage)));
}

TEST_F(PcxCodecTest, FileTestAnswers)
{
    EXPECT_EQ(identify(save("ok.pcx", PcxFile{.width = 2})), Codec::kIdentified);
    EXPECT_EQ(identify(save("two.pcx", PcxFile{.width = 2, .bitsPerPlane = 2})), Codec::kUnsupportedVariant);
    EXPECT_EQ(identify(save("four.pcx", PcxFile{.width = 2, .planes = 4})), Codec::kUnsupportedVariant);
    // Lines too short for the row, and sizes that end before they begin.
    EXPECT_EQ(identify(save("line.pcx", PcxFile{.width = 20, .planes = 3, .bytesPerLine = 19})), Codec::kDamaged);
    EXPECT_EQ(open(file("line.pcx")).frame, nullptr);
    EXPECT_EQ(identify(save("size.pcx", PcxFile{.width = 0})), Codec::kDamaged);
    std::string bytes = PcxFile{}.bytes();
    bytes[1] = 4;
    formats_test::writeFile(file("version.pcx"), bytes);
    EXPECT_EQ(identify(file("version.pcx")), Codec::kNotThisFormat);
    formats_test::writeFile(file("short.pcx"), bytes.substr(0, 100));
    EXPECT_EQ(identify(file("short.pcx")), Codec::kNotThisFormat);
}

TEST_F(PcxCodecTest, DensityIsTheHeadersDotsPerInch)
{
    raster_test::Frame f = open(save("dpi.pcx", PcxFile{.dpi = 300, .data = {0}}));
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> density(f.frame->getPropertyByKind(3));
    ASSERT_TRUE(dynamic_cast<PcxDensityProperty*>(density.get()));
    double x = 0;
    double y = 0;
    static_cast<PcxDensityProperty&>(*density).getValues(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_FALSE(static_cast<PcxDensityProperty&>(*density).setValues(1.5, 2));
    raster_test::Frame none = open(save("none.pcx", PcxFile{.data = {0}}));
    EXPECT_EQ(none.frame->getPropertyByKind(3), nullptr);
}

TEST_F(PcxCodecTest, DamagedCopiesNeverCrashTheReader)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 2 -size 17x9 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("ppmtopcx -24bit " + rgb + " > " + file("rgb.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 16 ppm:- | ppmtopcx > " + file("planes.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 40 ppm:- | ppmtopcx -8bit > " + file("pal.pcx")));
    for (const char* name : {"rgb.pcx", "planes.pcx", "pal.pcx"})
        raster_test::forEachDamagedCopy(file(name), file("damaged.pcx"), [&](const std::string& path) {
            identify(path);
            raster_test::Frame f = open(path);
            if (f.frame)
                raster_test::expectPixelsOrCorrupt(*f.frame);
        });
}

TEST_F(PcxCodecTest, RowsAreEncodedAsRunsAndLiterals)
{
    const auto encode = [](Bytes row) {
        std::vector<uint8_t> out;
        PixaFormats::encodePcxRow(row.data(), row.size(), out);
        return out;
    };
    EXPECT_EQ(encode(Bytes(70, 5)), (Bytes{255, 5, 199, 5}));
    EXPECT_EQ(encode(Bytes{1, 200, 2}), (Bytes{1, 193, 200, 2}));
}

class PcxWriterTest : public PcxCodecTest {
protected:
    // Writes rows of the given model as the library's write descriptor would.
    int write(const std::string& path, int type, int width, const std::vector<Bytes>& rows, const Bytes& palette = {},
              const std::function<void(Pixa::WriteImageFileFrameInterface&)>& extra = {})
    {
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
        if (!writer->openFile(pathSpecifier(path)))
            return -100;
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        const int bits = type == A::kBitonalModel ? 1 : 8;
        int answer = 0;
        const int code = raster_test::errorCode([&] {
            frame->setSize(int(rows.size()), width);
            frame->setBitsPerPixel(bits);
            frame->setBitsUsed(bits);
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

TEST_F(PcxWriterTest, WrittenFilesDecodeInOtherProgramsToTheirPixels)
{
    std::vector<Bytes> indexes;
    std::vector<Bytes> bits;
    Bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    RgbImage colours{21, 5, {}};
    RgbImage grays{21, 5, {}};
    RgbImage bitonal{21, 5, {}};
    for (int y = 0; y < 5; ++y) {
        Bytes row;
        Bytes packed(3, 0);
        for (int x = 0; x < 21; ++x) {
            const uint8_t v = uint8_t(x * 12 + y * 50 + (x == 3 ? 200 : 0));
            row.push_back(x < 10 ? 7 : v);  // a run, then literals, some of 192 or more
            colours.rgb.insert(colours.rgb.end(), &palette[3 * size_t(row.back())], &palette[3 * size_t(row.back())] + 3);
            grays.rgb.insert(grays.rgb.end(), 3, row.back());
            const bool black = (x * y) % 3 == 1;
            packed[size_t(x) / 8] |= uint8_t(black ? 0x80 >> (x % 8) : 0);
            bitonal.rgb.insert(bitonal.rgb.end(), 3, black ? 0 : 255);
        }
        indexes.push_back(row);
        bits.push_back(packed);
    }
    ASSERT_EQ(write(file("palette.pcx"), A::kPaletteModel, 21, indexes, palette), 1);
    ASSERT_EQ(write(file("gray.pcx"), A::kGrayModel, 21, indexes), 1);
    ASSERT_EQ(write(file("bitonal.pcx"), A::kBitonalModel, 21, bits), 1);
    for (const auto& [name, expected] : {std::pair{"palette.pcx", colours}, {"gray.pcx", grays}, {"bitonal.pcx", bitonal}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raster_test::decodedBy("pcxtoppm %s 2>/dev/null", file(name)), expected);
        // ImageMagick reads 1-bit files inverted.
        if (std::string(name) != "bitonal.pcx") {
            EXPECT_EQ(raster_test::magickPixels(file(name)), expected);
        }
        raster_test::Frame f = open(file(name));
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(raster_test::framePixels(*f.frame), expected);
    }
}

TEST_F(PcxWriterTest, LayoutOfAGrayFrame)
{
    ASSERT_EQ(write(file("gray.pcx"), A::kGrayModel, 3, {{1, 2, 3}, {4, 4, 4}}), 1);
    const std::string bytes = formats_test::readFile(file("gray.pcx"));
    ASSERT_EQ(bytes.size(), 128u + 3 + 2 + 769);
    EXPECT_EQ(bytes[66], 3);
    EXPECT_EQ(bytes.substr(128, 5), std::string("\1\2\3\xc3\4", 5));
    EXPECT_EQ(bytes[133], 12);
}

TEST_F(PcxWriterTest, ParameterErrors)
{
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(file("frame.pcx"))));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    EXPECT_EQ(raster_test::errorCode([&] { frame->setSize(0, 10); }), 9);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setSize(10, 70000); }), 9);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setDataModelType(A::kRgbModel); }), 6);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setBitsUsed(4); }), 7);
    EXPECT_EQ(write(file("short.pcx"), A::kPaletteModel, 2, {{0, 1}, {1, 0}}, Bytes(255 * 3)), -1 - 4);
    EXPECT_FALSE(std::filesystem::exists(file("short.pcx")));
    EXPECT_EQ(write(file("row.pcx"), A::kGrayModel, 2, {{0, 1}}), -1 - 4);
    EXPECT_EQ(write(file("size.pcx"), A::kGrayModel, 2, {{0, 1}, {1, 0}}, {}, [](auto& f) { f.setSize(3, 2); }),
              -1 - 3);
    // A write the file system refuses fails the frame and leaves no file.
    int answer = 0;
    raster_test::withFileSizeLimit(500, [&] {
        answer = write(file("full.pcx"), A::kGrayModel, 100, std::vector<Bytes>(100, Bytes(100, 1)));
    });
    EXPECT_EQ(answer, -1 - 10);
    EXPECT_FALSE(std::filesystem::exists(file("full.pcx")));
}

}  // namespace
