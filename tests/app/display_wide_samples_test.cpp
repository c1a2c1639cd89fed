// Gray images of 16-bit samples, as scanners and GDAL write them (uncompressed, Deflate,
// unsigned and signed integers), attach and show as gray: each sample shown as the top 8
// of its 16 bits, Pillow's reading of the same file worked down by hand. Images whose
// samples have no gray of their own (floating point) say which model they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using PixaTest::runCommand;

struct Wide {
    const char* file;
    const char* make;  // the shell's line that writes it in the test's folder
};

const Wide kWide[] = {
    {"plain.tif", "/usr/bin/convert -size 400x300 gradient:black-white -fill 'gray(30%)' -draw 'circle 200,150 200,200' "
                  "-alpha off -type Grayscale -depth 16 -compress none plain.tif"},
    {"deflate.tif", "/usr/bin/convert plain.tif -depth 16 -compress zip deflate.tif"},
    {"uint16.tif", "gdal_translate -q -ot UInt16 -co COMPRESS=DEFLATE plain.tif uint16.tif"},
    {"int16.tif", "gdal_translate -q -ot Int16 -scale 0 65535 0 32767 plain.tif int16.tif"},
};

class DisplayWideSamples : public apptest::Planora {
protected:
    // The file's samples as Pillow reads them, each shown as its top 8 bits, as gray RGB.
    apptest::Picture expected(const std::string& file)
    {
        const std::string out = folder.file(file + ".rgb");
        EXPECT_TRUE(runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                               "open(sys.argv[2], 'wb').write(bytes(b for v in im.getdata() for b in [(v >> 8) & 255] * 3))\" '" +
                               folder.file(file) + "' '" + out + "'"));
        apptest::Picture picture;
        const PixaTest::Bytes bytes = PixaTest::readFileBytes(out);
        if (bytes.size() == 400u * 300u * 3u) {
            picture.width = 400;
            picture.height = 300;
            picture.rgb.assign(bytes.begin(), bytes.end());
        }
        return picture;
    }
};

TEST_F(DisplayWideSamples, SixteenBitGrayShowsItsTopEightBitsOnEveryPath)
{
    std::string script = "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\n";
    for (const Wide& wide : kWide) {
        ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && " + wide.make)) << wide.file;
        script += std::string("NEW DISCARD\nIMAGEFRAME 0\nIMAGEATTACH ") + wide.file + " 0,0\n";
        for (const char* how : {"", "ENGINE", "QUICK"})
            script += std::string("DISPLAY ") + wide.file + "-" + how + ".png WINDOW 0,0 400,300 " + how + "\n";
    }
    const apptest::Outcome r = run("", script + "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const Wide& wide : kWide) {
        const apptest::Picture want = expected(wide.file);
        ASSERT_EQ(want.width, 400) << wide.file;
        for (const char* how : {"", "ENGINE", "QUICK"}) {
            const std::string name = std::string(wide.file) + "-" + how + ".png";
            SCOPED_TRACE(name);
            const apptest::Picture shown = apptest::readWithPillow(folder.file(name));
            ASSERT_EQ(shown.width, 400);
            ASSERT_EQ(shown.height, 300);
            int differing = 0;
            for (size_t i = 0; i < shown.rgb.size(); ++i)
                differing += std::abs(int(shown.rgb[i]) - int(want.rgb[i])) > 1;
            EXPECT_EQ(differing, 0);
        }
    }
}

// Gray stored dark at the top and tagged min-is-white, at every depth the codec reads
// (signed 16-bit samples too): every renderer shows it as libtiff's tiff2rgba does, light
// at the top. (Tiles are whole: libtiff's RGBA reader misplaces 16-bit levels of tiles cut
// at the image's edge.)
TEST_F(DisplayWideSamples, MinIsWhiteGrayShowsAsLibtiffShowsItAtEveryDepth)
{
    const std::string ramp = "/usr/bin/convert -size 192x128 gradient:black-white -type Grayscale -compress none ";
    const Wide kWhite[] = {
        {"w1.tif", "-depth 1"},
        {"w2.tif", "-depth 2"},
        {"w4.tif", "-depth 4"},
        {"w8.tif", "-depth 8"},
        {"w16.tif", "-depth 16"},
        {"w16-tiles.tif", "-depth 16 -compress zip -define tiff:tile-geometry=64x64"},
        {"w16-signed.tif", "-depth 16 plain.tif && gdal_translate -q -ot Int16 -scale 0 65535 -32768 32767 plain.tif"},
    };
    const char* const kRenderers[] = {"", "ENGINE", "QUICK", "ENGINE QUICK"};
    // The picture's name: the renderer's words joined.
    const auto renderer = [](std::string how) {
        std::replace(how.begin(), how.end(), ' ', '-');
        return how;
    };
    std::string script = "APPLOAD VexiPixaDefImp\n";
    for (const Wide& white : kWhite) {
        ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && " + ramp + white.make + " " + white.file +
                               " && tiffset -s 262 0 " + white.file + " && tiff2rgba " + white.file + " " +
                               white.file + ".rgba.tif"))
            << white.file;
        script += std::string("NEW DISCARD\nIMAGEFRAME 0\nIMAGEATTACH ") + white.file + " 0,0\n";
        for (const char* how : kRenderers)
            script += std::string("DISPLAY ") + white.file + "-" + renderer(how) + ".png WINDOW 0,0 192,128 " + how +
                      "\n";
    }
    const apptest::Outcome r = run("", script + "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const Wide& white : kWhite) {
        const apptest::Picture want = apptest::readWithPillow(folder.file(white.file + std::string(".rgba.tif")));
        ASSERT_EQ(want.width, 192) << white.file;
        // Light at the top, whatever the peer said: what the test is about. (Signed levels
        // show as their top 8 bits: the least, white here, as 127.)
        if (std::string(white.file) != "w16-signed.tif") {
            EXPECT_GT(want.at(80, 0)[0], 200) << white.file;
        }
        for (const char* how : kRenderers) {
            const std::string name = std::string(white.file) + "-" + renderer(how) + ".png";
            SCOPED_TRACE(name);
            const apptest::Picture shown = apptest::readWithPillow(folder.file(name));
            ASSERT_EQ(shown.width, 192);
            ASSERT_EQ(shown.height, 128);
            int differing = 0;
            for (size_t i = 0; i < shown.rgb.size(); ++i)
                differing += std::abs(int(shown.rgb[i]) - int(want.rgb[i])) > 1;
            EXPECT_EQ(differing, 0);
        }
    }
}

// A Float32 GeoTIFF and a USGS DEM (whose elevations the codec delivers as floats).
TEST_F(DisplayWideSamples, FloatingPointSamplesSayWhichModelTheyAre)
{
    ASSERT_TRUE(runCommand("cd '" + folder.path() +
                           "' && /usr/bin/convert -size 40x30 gradient:black-white -depth 16 plain.tif && "
                           "gdal_translate -q -ot Float32 plain.tif float.tif && gdal_translate -q -ot Int16 -scale 0 "
                           "65535 0 1500 -a_srs EPSG:32617 -a_ullr 500000 4400000 500400 4399700 plain.tif dem.tif && "
                           "gdal_translate -q -of USGSDEM dem.tif terrain.dem"));
    for (const char* file : {"float.tif", "terrain.dem"})
        for (const char* how : {"", "ENGINE", "QUICK"}) {
            SCOPED_TRACE(std::string(file) + " " + how);
            const apptest::Outcome r = run("", std::string("APPLOAD VexiPixaDefImp\nIMAGEATTACH ") + file +
                                                   " 0,0\nDISPLAY f.png " + how + "\nQUIT DISCARD\n");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("shows its frame only: its pixels are 32-bit floating-point samples"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("CUSTOMATTACH"), std::string::npos) << r.err;
        }
}

TEST_F(DisplayWideSamples, SixteenBitColourSaysWhichModelItIs)
{
    ASSERT_TRUE(runCommand("cd '" + folder.path() +
                           "' && /usr/bin/convert -size 40x30 gradient:red-blue -depth 16 -type TrueColor rgb16.tif"));
    const apptest::Outcome r = run("", "APPLOAD VexiPixaDefImp\nIMAGEATTACH rgb16.tif 0,0\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot load rgb16.tif: its pixels are RGB of 16-bit samples"), std::string::npos) << r.err;
}

}  // namespace
