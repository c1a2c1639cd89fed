// The engine's built-in readers against independent programs: TIFFs made by ImageMagick
// and tiffcp read to what libtiff's RGBA reader gives (and, at 8 bits, to what
// ImageMagick gives); PNGs to what pngtopnm gives. Bad files give a status, no image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/qr80/qr_plugin.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/raster_fixture.h"
#include "tests/hostraster/tiff_oracle.h"
#include "tests/support/fixture_files.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/shared_fixtures.h"
#include "test_paths.h"

namespace {

using PixaTest::runCommand;
using rastertest::libtiffRgba;
using rastertest::rgbaOf;

const std::string kConvert = "/usr/bin/convert";

// A picture with colours, a gradient and hard edges.
const char* const kSource = "-size 67x41 gradient:red-blue -fill yellow -draw \"rectangle 5,5 30,20\" "
                            "-fill black -draw \"circle 45,25 52,30\"";

// Taller than a band of the engine's reader, so that its bands start within a strip.
const char* const kTallSource = "-size 67x300 gradient:red-blue -fill yellow -draw \"rectangle 5,5 30,200\" "
                                "-fill black -draw \"circle 45,125 52,180\"";

PixaTest::SharedFixture g_files("hostraster-readers", [](const std::string& folder) {
    const std::string src = folder + "/source.ppm";
    const std::string tall = folder + "/tall.ppm";
    auto out = [&](const char* name) { return "'" + folder + "/" + name + "'"; };
    // Each picture as one strip of 300 rows, stored as the one before it in the list.
    auto oneStrip = [&](const std::string& convertTo, const char* compression, const char* name) {
        const std::string made = folder + "/made_" + name;
        return runCommand(kConvert + " " + tall + " " + convertTo + " '" + made + "'") &&
               runCommand(std::string("tiffcp -c ") + compression + " -r 304 '" + made + "' " + out(name));
    };
    const std::string pillow1 = "/usr/bin/python3 -c \"from PIL import Image; Image.open('" + tall +
                                "').convert('1').save('" + folder + "/strip_bits_black.tif', "
                                "compression='tiff_deflate')\"";
    return runCommand(kConvert + " " + kTallSource + " -depth 8 " + tall) &&
           oneStrip("-depth 8", "zip", "strip_rgb.tif") && oneStrip("-colorspace Gray", "lzw", "strip_gray.tif") &&
           oneStrip("-colorspace Gray -depth 4", "packbits", "strip_gray4.tif") &&
           oneStrip("-colors 16 -type Palette", "packbits", "strip_palette.tif") &&
           oneStrip("-threshold 50% -type Bilevel -compress Group4", "g4", "strip_bits.tif") &&
           oneStrip("-depth 16", "lzw", "strip_rgb16.tif") &&
           oneStrip("-alpha set -channel A -fx 0.5 +channel", "zip", "strip_rgba.tif") &&
           oneStrip("-depth 8", "jpeg", "strip_jpeg.tif") && runCommand(pillow1) &&
           runCommand("pgmramp -diagonal 16384 4224 | pamditherbw -cluster4 | pamtopnm > " + out("big_bits.pbm")) &&
           runCommand("pnmtotiff -flate -rowsperstrip 4224 " + out("big_bits.pbm") + " > " + out("big_bits.tif") +
                      " 2>/dev/null") &&
           runCommand("pgmramp -diagonal 16384 4100 > " + out("big_gray.pgm")) &&
           runCommand("pnmtotiff -flate -rowsperstrip 4100 " + out("big_gray.pgm") + " > " + out("big_gray.tif") +
                      " 2>/dev/null") &&
           runCommand("pgmramp -diagonal -maxval 3 67 41 > " + out("ramp2.pgm")) &&
           runCommand("pgmramp -diagonal -maxval 15 67 41 > " + out("ramp4.pgm")) &&
           runCommand("pnmtotiff -flate " + out("ramp2.pgm") + " > " + out("ramp2.tif") + " 2>/dev/null") &&
           runCommand("pnmtotiff -miniswhite " + out("ramp2.pgm") + " > " + out("ramp2_white.tif") + " 2>/dev/null") &&
           runCommand("pnmtotiff -lzw " + out("ramp4.pgm") + " > " + out("ramp4.tif") + " 2>/dev/null") &&
           runCommand("pnmtotiff -miniswhite -packbits " + out("ramp4.pgm") + " > " + out("ramp4_white.tif") +
                      " 2>/dev/null") &&
           runCommand(kConvert + " " + kSource + " -depth 8 " + src) &&
           runCommand(kConvert + " " + src + " -density 300 -units PixelsPerInch " + out("rgb.tif")) &&
           runCommand(kConvert + " " + src + " -colorspace Gray " + out("gray.tif")) &&
           runCommand(kConvert + " " + src + " -colors 16 -type Palette " + out("palette.tif")) &&
           runCommand(kConvert + " " + src + " -threshold 50% -type Bilevel -compress Group4 " + out("bilevel.tif")) &&
           runCommand(kConvert + " " + src + " -depth 16 " + out("rgb16.tif")) &&
           runCommand(kConvert + " " + src + " -colorspace Gray -depth 16 " + out("gray16.tif")) &&
           runCommand("tiffcp -c zip " + out("gray16.tif") + " " + out("gray16_white.tif") + " && tiffset -s 262 0 " +
                      out("gray16_white.tif")) &&
           runCommand(kConvert + " " + src + " -alpha set -channel A -fx 0.5 +channel " + out("rgba.tif")) &&
           runCommand("tiffcp -c lzw -t -w 32 -l 32 " + out("rgb.tif") + " " + out("tiled.tif")) &&
           runCommand("tiffcp -c packbits -s -r 7 " + out("gray.tif") + " " + out("strips.tif")) &&
           runCommand("tiffcp -c zip " + out("palette.tif") + " " + out("palette_zip.tif")) &&
           runCommand(kConvert + " " + src + " -orient BottomLeft " + out("bottomleft.tif")) &&
           runCommand(kConvert + " " + src + " PNG24:" + out("rgb.png")) &&
           runCommand(kConvert + " " + src + " -colorspace Gray PNG8:" + out("gray.png")) &&
           runCommand(kConvert + " " + src + " -colors 16 PNG8:" + out("palette.png")) &&
           runCommand(kConvert + " " + src + " -threshold 50% -type Bilevel " + out("bilevel.png")) &&
           runCommand(kConvert + " " + src + " -alpha set -channel A -fx 0.5 +channel PNG32:" + out("rgba.png")) &&
           runCommand(kConvert + " " + src + " -interlace PNG PNG24:" + out("interlaced.png")) &&
           runCommand("echo not an image > " + out("foreign.tif"));
});

// Raw bytes a program writes to its standard output.
std::vector<std::uint8_t> commandOutput(const std::string& command)
{
    std::vector<std::uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

std::vector<std::uint8_t> withoutAlpha(const std::vector<std::uint8_t>& rgba)
{
    std::vector<std::uint8_t> rgb;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

// pngtopnm's pixels as RGB (gray and bits widened), without its header.
std::vector<std::uint8_t> pngtopnmRgb(const std::string& path)
{
    const std::vector<std::uint8_t> ppm = commandOutput("pngtopnm '" + path + "' | ppmtoppm 2>/dev/null");
    // Header: P6, width, height, maxval, each followed by white space.
    size_t at = 0;
    for (int fields = 0; fields < 4 && at < ppm.size(); ++fields) {
        while (at < ppm.size() && !std::isspace(ppm[at]))
            ++at;
        ++at;
        if (fields < 3)
            while (at < ppm.size() && std::isspace(ppm[at]))
                ++at;
    }
    return at <= ppm.size() ? std::vector<std::uint8_t>(ppm.begin() + std::ptrdiff_t(at), ppm.end())
                            : std::vector<std::uint8_t>{};
}

// A little-endian TIFF of one directory; entries are (tag, type, value) with SHORT (3),
// LONG (4) and RATIONAL (5, the value the numerator, 1 the denominator) values of one
// item, and one strip of `data` after the directory.
PixaTest::Bytes littleTiff(std::vector<std::array<std::uint32_t, 3>> entries, const PixaTest::Bytes& data)
{
    std::sort(entries.begin(), entries.end());
    PixaTest::Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    };
    const std::uint32_t extra = 8 + 2 + 12 * std::uint32_t(entries.size()) + 4;
    std::uint32_t rationals = 0;
    for (const auto& e : entries)
        rationals += e[1] == 5 ? 8 : 0;
    put(std::uint32_t(entries.size()), 2);
    std::uint32_t nextRational = extra;
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(1, 4);
        const bool isStripOffset = e[0] == 273;
        if (e[1] == 5) {
            put(nextRational, 4);
            nextRational += 8;
        } else {
            put(isStripOffset ? extra + rationals : e[2], e[1] == 3 ? 2 : 4);
            if (e[1] == 3)
                put(0, 2);
        }
    }
    put(0, 4);
    for (const auto& e : entries)
        if (e[1] == 5) {
            put(e[2], 4);
            put(1, 4);
        }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

struct Read {
    std::unique_ptr<QrFileDesc> desc;
    std::unique_ptr<QrImg> image;
};

Read readFile(const std::string& path)
{
    Read read;
    read.desc.reset(qrFileDescConstructor2(path.c_str(), 0, 0));
    if (read.desc && read.desc->isValid())
        read.image.reset(read.desc->image());
    return read;
}

class Readers : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(hosttest::liveEngineImages(), 0); }
};

TEST_F(Readers, TiffsEqualLibtiffsRgbaReader)
{
    struct Case {
        const char* file;
        QrPixTyp type;
        bool indexed;
    } cases[] = {
        {"rgb.tif", qrPixTypRgb, false},      {"gray.tif", qrPixTyp8, false},
        {"palette.tif", qrPixTyp8, true},     {"bilevel.tif", qrPixTyp1, false},
        {"rgb16.tif", qrPixTypRgb, false},    {"gray16.tif", qrPixTyp8, false},
        {"gray16_white.tif", qrPixTyp8, false},
        {"rgba.tif", qrPixTypRgba, false},    {"tiled.tif", qrPixTypRgb, false},
        {"strips.tif", qrPixTyp8, false},     {"palette_zip.tif", qrPixTyp8, true},
        {"bottomleft.tif", qrPixTypRgb, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = g_files.file(c.file);
        Read read = readFile(path);
        ASSERT_TRUE(read.desc && read.desc->isValid());
        ASSERT_TRUE(read.image);
        EXPECT_STREQ(read.desc->typeName(), "TIFF");
        EXPECT_EQ(read.image->pixTyp(), c.type);
        EXPECT_EQ(read.image->colorSpace().isIndexed(), c.indexed);
        QrSize size;
        const std::vector<std::uint8_t> expected = libtiffRgba(path, size);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read.image->size(), size);
        EXPECT_TRUE(rgbaOf(*read.image) == expected);
    }
}

TEST_F(Readers, EightBitTiffsEqualImageMagick)
{
    // ImageMagick scales 16-bit palette entries by rounding, libtiff by the high byte: the
    // palette may differ by one level.
    struct Case {
        const char* file;
        int tolerance;
    } cases[] = {{"rgb.tif", 0}, {"gray.tif", 0}, {"palette.tif", 1}, {"bilevel.tif", 0}, {"tiled.tif", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = g_files.file(c.file);
        Read read = readFile(path);
        ASSERT_TRUE(read.image);
        const std::vector<std::uint8_t> magick = commandOutput(kConvert + " '" + path + "' -depth 8 rgb:-");
        const std::vector<std::uint8_t> ours = withoutAlpha(rgbaOf(*read.image));
        ASSERT_EQ(ours.size(), magick.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(magick[i])));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(Readers, PngsEqualPngtopnm)
{
    struct Case {
        const char* file;
        QrPixTyp type;
    } cases[] = {{"rgb.png", qrPixTypRgb},   {"gray.png", qrPixTyp8},     {"palette.png", qrPixTyp8},
                 {"bilevel.png", qrPixTyp1}, {"rgba.png", qrPixTypRgba}, {"interlaced.png", qrPixTypRgb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = g_files.file(c.file);
        Read read = readFile(path);
        ASSERT_TRUE(read.image);
        EXPECT_STREQ(read.desc->typeName(), "PNG");
        EXPECT_EQ(read.image->pixTyp(), c.type);
        const std::vector<std::uint8_t> expected = pngtopnmRgb(path);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(withoutAlpha(rgbaOf(*read.image)) == expected);
    }
}

// Levels of 2 and 4 bits, packed several to a byte over an odd width, stored min-is-black
// and min-is-white: each reads as the ramp netpbm wrote, level v of maxval m as v * 255 / m
// (85 v and 17 v), whatever the file's photometric.
TEST_F(Readers, TwoAndFourBitGrayEqualNetpbmsRamp)
{
    struct Case {
        const char* file;
        const char* source;
        int scale;
    } cases[] = {{"ramp2.tif", "ramp2.pgm", 85},
                 {"ramp2_white.tif", "ramp2.pgm", 85},
                 {"ramp4.tif", "ramp4.pgm", 17},
                 {"ramp4_white.tif", "ramp4.pgm", 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Read read = readFile(g_files.file(c.file));
        ASSERT_TRUE(read.image);
        ASSERT_EQ(read.image->pixTyp(), qrPixTyp8);
        ASSERT_EQ(read.image->size(), (QrSize{67, 41}));
        const PixaTest::Bytes pgm = PixaTest::readFileBytes(g_files.file(c.source));
        const std::string header = "P5\n67 41\n" + std::to_string(255 / c.scale) + "\n";
        ASSERT_EQ(pgm.size(), header.size() + 67 * 41);
        for (std::int32_t y = 0; y < 41; ++y) {
            const std::uint8_t* row = read.image->row(y);
            ASSERT_TRUE(row);
            for (std::int32_t x = 0; x < 67; ++x)
                ASSERT_EQ(row[x], pgm[header.size() + size_t(y) * 67 + size_t(x)] * c.scale) << x << "," << y;
        }
    }
}

TEST_F(Readers, ResolutionAndTheFilesOwnDepth)
{
    Read rgb = readFile(g_files.file("rgb.tif"));
    EXPECT_EQ(rgb.desc->resolutionUnit(), 2);
    EXPECT_DOUBLE_EQ(rgb.desc->xResolution(), 300);
    EXPECT_EQ(rgb.desc->bitsPerSample(), 8);
    Read wide = readFile(g_files.file("gray16.tif"));
    EXPECT_EQ(wide.desc->bitsPerSample(), 16);
    EXPECT_EQ(wide.desc->pixTyp(), qrPixTyp8);
}

// The rows of a band of the engine's TIFF reader on the file; -1 when it cannot open it.
std::int32_t bandRowsOf(const std::string& path)
{
    QrFileObject file(path.c_str());
    std::unique_ptr<QrFileReader> reader(qr80::tiffAnalyzer()->createReader(&file));
    std::int32_t rows = -1;
    return reader && reader->open(0) == 1 && reader->getAttribute(323, &rows) ? rows : -1;
}

// Strips taller than the engine's bands, in every data model: the bands are read on from
// where the band before left the strip's decoder, to the RGBA reader's pixels. They are
// bands of 128 rows however tall the strip, so that no band holds a whole strip.
TEST_F(Readers, TallStripsEqualLibtiffsRgbaReader)
{
    struct Case {
        const char* file;
        QrPixTyp type;
    } cases[] = {
        {"strip_rgb.tif", qrPixTypRgb},     {"strip_gray.tif", qrPixTyp8},       {"strip_gray4.tif", qrPixTyp8},
        {"strip_palette.tif", qrPixTyp8},   {"strip_bits.tif", qrPixTyp1},       {"strip_bits_black.tif", qrPixTyp1},
        {"strip_rgb16.tif", qrPixTypRgb},   {"strip_rgba.tif", qrPixTypRgba},    {"strip_jpeg.tif", qrPixTypRgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = g_files.file(c.file);
        EXPECT_EQ(bandRowsOf(path), 128);
        Read read = readFile(path);
        ASSERT_TRUE(read.image);
        EXPECT_EQ(read.image->pixTyp(), c.type);
        QrSize size;
        const std::vector<std::uint8_t> expected = libtiffRgba(path, size);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(read.image->size(), size);
        EXPECT_TRUE(rgbaOf(*read.image) == expected);
        // Bits past the width are paper, whatever the file's padding was.
        for (std::int32_t y = 0; c.type == qrPixTyp1 && y < size.height; ++y)
            ASSERT_EQ(read.image->row(y)[size.width / 8] & (0xFF >> (size.width % 8)), 0) << y;
    }
}

// Strips whose colours would take more than 256 MB are read in bands of 128 rows, and
// their compressed bytes once: the decoder goes on through the strip rather than start
// again at its top for each band. Their rows are those of the netpbm image they were
// made from (bits: 1 is ink in both).
TEST_F(Readers, ATallStripIsDecodedOnce)
{
    struct Case {
        const char* file;
        const char* source;
        QrSize size;
        size_t rowBytes;
    } cases[] = {
        {"big_bits.tif", "big_bits.pbm", {16384, 4224}, 2048},
        {"big_gray.tif", "big_gray.pgm", {16384, 4100}, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = g_files.file(c.file);
        const long long fileBytes = (long long)PixaTest::readFileBytes(path).size();
        const long long before = hosttest::engineFileBytesRead();
        Read read = readFile(path);
        ASSERT_TRUE(read.image);
        ASSERT_EQ(read.image->size(), c.size);
        ASSERT_TRUE(read.image->row(c.size.height - 1));
        EXPECT_LE(hosttest::engineFileBytesRead() - before, 2 * fileBytes);
        const PixaTest::Bytes source = PixaTest::readFileBytes(g_files.file(c.source));
        const std::string size = std::to_string(c.size.width) + " " + std::to_string(c.size.height) + "\n";
        const std::string header = c.rowBytes == 16384 ? "P5\n" + size + "255\n" : "P4\n" + size;
        ASSERT_EQ(source.size(), header.size() + c.rowBytes * size_t(c.size.height));
        ASSERT_TRUE(std::equal(header.begin(), header.end(), source.begin()));
        for (std::int32_t y = 0; y < c.size.height; ++y) {
            const auto row = source.begin() + std::ptrdiff_t(header.size() + size_t(y) * c.rowBytes);
            ASSERT_TRUE(std::equal(row, row + std::ptrdiff_t(c.rowBytes), read.image->row(y))) << y;
        }
    }
}

// The bytes of the file's pages resident in this process's mappings of it.
long long residentBytesOfMappings(const std::string& path)
{
    std::ifstream smaps("/proc/self/smaps");
    long long bytes = 0;
    bool ofFile = false;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' '))
            ofFile = line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
        else if (ofFile && line.rfind("Rss:", 0) == 0)
            bytes += std::atoll(line.c_str() + 4) * 1024;
    }
    return bytes;
}

// An image of a file the engine keeps (as a definition keeps its image) holds no band of
// the file's rows until its rows are asked for, and once they are read, none of the pages
// of the file its reader maps.
TEST_F(Readers, AKeptImageHoldsNoBandUntilReadNorTheFileOnceRead)
{
    const std::string path = g_files.file("big_gray.tif");
    const std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(path.c_str(), 0, 0));
    ASSERT_TRUE(desc && desc->isValid());
    const size_t before = PixaTest::heapInUse();
    std::unique_ptr<QrImg> image(desc->image());
    ASSERT_TRUE(image);
    const size_t band = 16384 * 128;
    EXPECT_LT(PixaTest::heapInUse() - before, band / 4);
    for (std::int32_t y = 0; y < image->size().height; y += 64)
        ASSERT_TRUE(image->row(y)) << y;
    EXPECT_GE(PixaTest::heapInUse() - before, band);
    const long long fileBytes = (long long)PixaTest::readFileBytes(path).size();
    ASSERT_GT(fileBytes, 256 << 10);
    EXPECT_LT(residentBytesOfMappings(std::filesystem::canonical(path).string()), 64 << 10)
        << fileBytes << " bytes in the file";
}

// Old-style JPEG in one tall tile and in strips of two-by-one sampling: read in whole
// chunks, as libtiff's decoders need them.
TEST_F(Readers, OldStyleJpegTiffsEqualLibtiffsRgbaReader)
{
    for (const char* name : {"ojpeg_zackthecat_subsamp22_single_strip.tiff", "ojpeg_chewey_subsamp21_multi_strip.tiff",
                             "ojpeg_single_strip_no_rowsperstrip.tiff"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VEXI_CORPUS_DIR) + "/tiff/" + name;
        Read read = readFile(path);
        ASSERT_TRUE(read.image);
        QrSize size;
        const std::vector<std::uint8_t> expected = libtiffRgba(path, size);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read.image->size(), size);
        EXPECT_TRUE(rgbaOf(*read.image) == expected);
    }
}

// Headers that declare more than the file holds are refused at once; a resolution no
// count of thousandths can hold is left out.
TEST_F(Readers, HostileTiffHeaders)
{
    PixaTest::TemporaryFolder folder;
    const PixaTest::Bytes pixel(64, 0x80);
    struct Case {
        const char* name;
        std::vector<std::array<std::uint32_t, 3>> entries;
        bool reads;
    } cases[] = {
        // 65535 samples a pixel over 1000 x 1000: 65 GB a strip from 300 bytes.
        {"samples.tif",
         {{256, 3, 1000}, {257, 3, 1000}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2}, {273, 4, 0}, {277, 3, 65535},
          {278, 4, 1000}, {279, 4, 64}},
         false},
        // One LZW strip of 20000 x 20000 gray levels in 64 bytes.
        {"strip.tif",
         {{256, 3, 20000}, {257, 3, 20000}, {258, 3, 8}, {259, 3, 5}, {262, 3, 1}, {273, 4, 0}, {277, 3, 1},
          {278, 4, 20000}, {279, 4, 64}},
         false},
        {"resolution.tif",
         {{256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {273, 4, 0}, {277, 3, 1}, {278, 4, 8},
          {279, 4, 64}, {282, 5, 0xF2970000u}, {283, 5, 0xCDA69A4Du}, {296, 3, 2}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        ASSERT_TRUE(PixaTest::writeFileBytes(path, littleTiff(c.entries, pixel)));
        Read read = readFile(path);
        ASSERT_TRUE(read.desc);
        if (!c.reads) {
            EXPECT_FALSE(read.image);
            continue;
        }
        ASSERT_TRUE(read.image);
        EXPECT_EQ(read.desc->xResolution(), 0);
        EXPECT_EQ(read.desc->yResolution(), 0);
        EXPECT_EQ(read.image->row(7)[7], 0x80);
    }
}

// Another file of the same size renamed over the one the engine opened, before the reader
// reads it: what is read (the directory and every pixel) is all the first file's, whose
// descriptor the engine holds, and not what has its name now.
TEST_F(Readers, AFileRenamedOverTheOpenOneIsNotRead)
{
    PixaTest::TemporaryFolder folder;
    const std::string path = folder.file("image.tif"), first = folder.file("first.tif");
    const std::string other = folder.file("other.tif");
    for (const auto& [ramp, file] : {std::pair{"black-white", path}, {"white-black", other}})
        ASSERT_TRUE(runCommand(kConvert + " -size 64x48 gradient:" + ramp + " -fill gray50 -draw 'circle 20,20 20,10' "
                               "-type Grayscale -depth 8 -compress none '" + file + "'"));
    ASSERT_TRUE(runCommand("cp '" + path + "' '" + first + "'"));
    const std::int64_t size = std::int64_t(PixaTest::readFileBytes(path).size());
    ASSERT_EQ(std::int64_t(PixaTest::readFileBytes(other).size()), size);
    QrSize expectedSize;
    const std::vector<std::uint8_t> expected = libtiffRgba(first, expectedSize);
    ASSERT_EQ(expectedSize, (QrSize{64, 48}));

    QrFileObject file(path.c_str());
    ASSERT_EQ(file.fileSize(), size);
    QrFileAnalyzer* analyzer = qr80::tiffAnalyzer();
    ASSERT_EQ(analyzer->identifyFile(&file, 0), 2);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    std::unique_ptr<QrFileReader> reader(analyzer->createReader(&file));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->open(0), 1);
    std::int32_t bandRows = 0;
    ASSERT_TRUE(reader->getAttribute(323, &bandRows));
    ASSERT_EQ(bandRows, 48);
    std::vector<std::uint8_t> levels(64 * 48, 0);
    ASSERT_EQ(reader->readTile(0, levels.data()), 1);
    int differing = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        differing += levels[i] != expected[4 * i];
    EXPECT_EQ(differing, 0);
    // Its size is the open file's as well, whatever has the name now; a pipe put there is
    // not opened, nor waited for.
    ASSERT_TRUE(PixaTest::writeFileBytes(other, {'I', 'I', 42, 0}));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(file.fileSize(), size);
    ASSERT_TRUE(runCommand("rm '" + path + "' && mkfifo '" + path + "'"));
    QrFileObject pipe(path.c_str());
    EXPECT_EQ(pipe.fileSize(), -1);
    std::uint8_t byte = 0;
    EXPECT_EQ(pipe.read(0, &byte, 1), 0);
}

TEST_F(Readers, MissingForeignAndDamagedFilesGiveAStatus)
{
    PixaTest::TemporaryFolder folder;
    std::unique_ptr<QrFileDesc> missing(qrFileDescConstructor2(folder.file("none.tif").c_str(), 0, 0));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status(), 22);
    EXPECT_EQ(missing->image(), nullptr);
    std::unique_ptr<QrFileDesc> foreign(qrFileDescConstructor2(g_files.file("foreign.tif").c_str(), 0, 0));
    EXPECT_EQ(foreign->status(), 22);
    // Cut short: the header still reads, the pixels do not.
    for (const char* file : {"rgb.tif", "rgb.png"}) {
        SCOPED_TRACE(file);
        PixaTest::Bytes bytes = PixaTest::readFileBytes(g_files.file(file));
        bytes.resize(bytes.size() / 2);
        const std::string cut = folder.file(std::string("cut_") + file);
        ASSERT_TRUE(PixaTest::writeFileBytes(cut, bytes));
        std::unique_ptr<QrFileDesc> damaged(qrFileDescConstructor2(cut.c_str(), 0, 0));
        if (damaged->isValid()) {
            std::unique_ptr<QrImg> image(damaged->image());
            EXPECT_TRUE(!image || image->row(image->size().height - 1) == nullptr);
        } else {
            EXPECT_EQ(damaged->status(), 3);
        }
    }
    EXPECT_EQ(qrFileDescConstructor2(nullptr, 0, 0), nullptr);
}

}  // namespace
