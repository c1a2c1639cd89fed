// The engine's built-in readers against independent programs: TIFFs made by ImageMagick
// and tiffcp read to what libtiff's RGBA reader gives (and, at 8 bits, to what
// ImageMagick gives); PNGs to what pngtopnm gives. Bad files give a status, no image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/qr80/qr80.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/raster_fixture.h"
#include "tests/hostraster/tiff_oracle.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

namespace {

using PixaTest::runCommand;
using rastertest::libtiffRgba;
using rastertest::rgbaOf;

const std::string kConvert = "/usr/bin/convert";

// A picture with colours, a gradient and hard edges.
const char* const kSource = "-size 67x41 gradient:red-blue -fill yellow -draw \"rectangle 5,5 30,20\" "
                            "-fill black -draw \"circle 45,25 52,30\"";

PixaTest::SharedFixture g_files("hostraster-readers", [](const std::string& folder) {
    const std::string src = folder + "/source.ppm";
    auto out = [&](const char* name) { return "'" + folder + "/" + name + "'"; };
    return runCommand(kConvert + " " + kSource + " -depth 8 " + src) &&
           runCommand(kConvert + " " + src + " -density 300 -units PixelsPerInch " + out("rgb.tif")) &&
           runCommand(kConvert + " " + src + " -colorspace Gray " + out("gray.tif")) &&
           runCommand(kConvert + " " + src + " -colors 16 -type Palette " + out("palette.tif")) &&
           runCommand(kConvert + " " + src + " -threshold 50% -type Bilevel -compress Group4 " + out("bilevel.tif")) &&
           runCommand(kConvert + " " + src + " -depth 16 " + out("rgb16.tif")) &&
           runCommand(kConvert + " " + src + " -colorspace Gray -depth 16 " + out("gray16.tif")) &&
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
