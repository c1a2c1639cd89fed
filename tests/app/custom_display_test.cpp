// planora with the object enabler and a module that makes custom images as the product's
// other modules do: three band files shown through a band assignment (beside the bands
// joined by Pillow, and at half size in real-time display beside the full picture sampled
// by Pillow), and a DEM coloured through a colour map with hillshade, shown as the
// enabler colours it, and shown again in new colours after the module changed the map; and
// gray and palette images attached by planora as custom images, coloured by their values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using PixaTest::runCommand;

class CustomDisplay : public apptest::Planora {
protected:
    void SetUp() override
    {
        auto at = [&](const std::string& name) { return " '" + folder.file(name) + "'"; };
        const std::string place = " -a_srs EPSG:32617 -a_ullr 500000 4400000 500400 4399700";
        ASSERT_TRUE(runCommand("/usr/bin/convert -size 40x30 -seed 9 plasma:fractal -depth 8" + at("scene.png")) &&
                    runCommand("gdal_translate -q" + place + at("scene.png") + at("scene.tif")) &&
                    runCommand("/usr/bin/convert -size 40x30 -seed 5 plasma:fractal -colorspace gray -depth 16" +
                               at("dem.png")) &&
                    runCommand("gdal_translate -q -ot Int16 -scale 0 65535 0 1500" + place + at("dem.png") +
                               at("dem.tif")) &&
                    runCommand("gdal_translate -q -of USGSDEM" + at("dem.tif") + at("terrain.dem")));
        for (int band = 1; band <= 3; ++band)
            ASSERT_TRUE(runCommand("gdal_translate -q -b " + std::to_string(band) + at("scene.tif") +
                                   at(std::string(kScene) + "B" + std::to_string(band) + "0.TIF")));
    }
    // The raw RGB file as a picture of the size.
    apptest::Picture raw(const std::string& name, int width, int height)
    {
        apptest::Picture picture;
        const PixaTest::Bytes bytes = PixaTest::readFileBytes(folder.file(name));
        if (bytes.size() != std::size_t(width * height * 3))
            return picture;
        picture.width = width;
        picture.height = height;
        picture.rgb.assign(bytes.begin(), bytes.end());
        return picture;
    }
    static constexpr const char* kScene = "L71017033_03320020610_";
};

void expectSame(const apptest::Picture& shown, const apptest::Picture& expected, const std::string& what)
{
    ASSERT_GT(expected.width, 0) << what;
    ASSERT_EQ(shown.width, expected.width) << what;
    ASSERT_EQ(shown.height, expected.height) << what;
    int differing = 0;
    for (std::size_t i = 0; i < shown.rgb.size(); ++i)
        differing += shown.rgb[i] != expected.rgb[i];
    EXPECT_EQ(differing, 0) << what;
}

TEST_F(CustomDisplay, BandAssignmentAndColourMapShowAndFollowTheMapsColours)
{
    const std::string app = PLANORA_CUSTOM_IMAGES_APP;
    const apptest::Outcome r =
        run("--app Custom=" + app + " --app Recolour=" + app,
            "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nAPPLOAD Custom\n"
            "DISPLAY bands.png SCALE 1 WINDOW 0,0 40,30\n"
            "DISPLAY quick.png SCALE 0.5 WINDOW 0,0 40,30 QUICK\n"
            "DISPLAY coloured.png SCALE 1 WINDOW 100,0 140,30\n"
            "APPLOAD Recolour\n"
            "DISPLAY recoloured.png SCALE 1 WINDOW 100,0 140,30\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Band 3 red, band 1 green, band 2 blue, joined by Pillow.
    std::string bands;
    for (int band : {3, 1, 2})
        bands += " '" + folder.file(std::string(kScene) + "B" + std::to_string(band) + "0.TIF") + "'";
    ASSERT_TRUE(runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                           "Image.merge('RGB', [Image.open(f).convert('L') for f in sys.argv[1:4]]).save(sys.argv[4])\"" +
                           bands + " '" + folder.file("joined.png") + "'"));
    const apptest::Picture shown = apptest::readWithPillow(folder.file("bands.png"));
    expectSame(shown, apptest::readWithPillow(folder.file("joined.png")), "band assignment at 1:1");

    // Real-time display samples plainly: each pixel takes the one under its centre, as
    // Pillow's nearest resampling of the full picture takes it.
    ASSERT_TRUE(runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                           "Image.open(sys.argv[1]).resize((20, 15), Image.NEAREST).save(sys.argv[2])\" '" +
                           folder.file("joined.png") + "' '" + folder.file("sampled.png") + "'"));
    expectSame(apptest::readWithPillow(folder.file("quick.png")), apptest::readWithPillow(folder.file("sampled.png")),
               "band assignment at 0.5, quick");

    // The DEM as the enabler colours it, before and after the colour map changed.
    const apptest::Picture before = apptest::readWithPillow(folder.file("coloured.png"));
    const apptest::Picture after = apptest::readWithPillow(folder.file("recoloured.png"));
    expectSame(before, raw("dem-1.rgb", 40, 30), "coloured DEM");
    expectSame(after, raw("dem-2.rgb", 40, 30), "DEM in the map's new colours");
    EXPECT_NE(before.rgb, after.rgb);
}

// Real-time display through the engine shows the same pixels as the enabler's own
// renderers: the band assignment at full, half and double size, the coloured DEM at full
// size. Reduced or enlarged, the own renderers shade the DEM at the display's resolution,
// while the engine samples the colour map's whole picture.
TEST_F(CustomDisplay, TheEngineShowsCustomImagesAsTheOwnRenderersDo)
{
    const std::string app = PLANORA_CUSTOM_IMAGES_APP;
    std::string script = "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nAPPLOAD Custom\n";
    const struct {
        const char* name;
        const char* window;
        std::vector<const char*> scales;
    } windows[] = {{"bands", "0,0 40,30", {"1", "0.5", "2"}}, {"dem", "100,0 140,30", {"1"}}};
    for (const auto& [name, window, scales] : windows)
        for (const char* scale : scales)
            for (const char* way : {"", " ENGINE"})
                script += "DISPLAY " + std::string(name) + "-" + scale + (*way ? "-engine" : "") + ".png SCALE " +
                          scale + " WINDOW " + window + " QUICK" + way + "\n";
    const apptest::Outcome r = run("--app Custom=" + app, script + "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const auto& [name, window, scales] : windows)
        for (const char* scale : scales) {
            const std::string shown = std::string(name) + "-" + scale;
            const apptest::Picture own = apptest::readWithPillow(folder.file(shown + ".png"));
            expectSame(apptest::readWithPillow(folder.file(shown + "-engine.png")), own, shown + " through the engine");
        }
}

// CUSTOMATTACH of one band of gray levels or palette indices, shown through a colour map:
// each pixel takes the colour of the class its value falls in, as in a DEM's; the value is
// the gray level (the high byte of a 16-bit one) or the palette index Pillow reads. A gray
// PNG and an LZW TIFF of 8 bits, a gray PNG of 16 and a PNG of 220 palette entries, in the
// full display, real-time display and through the engine.
TEST_F(CustomDisplay, GrayAndPaletteBandsShowThroughAColourMapByTheirValues)
{
    auto at = [&](const std::string& name) { return " '" + folder.file(name) + "'"; };
    const std::string noise = "/usr/bin/convert -size 30x20 xc: -seed 4 -fx 'rand()' ";
    ASSERT_TRUE(runCommand(noise + "-depth 8 -colorspace gray -type Grayscale" + at("gray.png")) &&
                runCommand("/usr/bin/convert" + at("gray.png") + " -compress lzw" + at("gray.tif")) &&
                runCommand(noise + "-depth 16 -colorspace gray -type Grayscale" + at("gray16.png")) &&
                runCommand(noise + "-depth 8 +dither -colors 220 -type Palette 'png8:" + folder.file("palette.png") + "'"));
    const std::vector<std::string> files = {"gray.png", "gray.tif", "gray16.png", "palette.png"};
    std::string script = "APPLOAD VexiIb\nCMDLOAD planora-edit\nIMAGEFRAME 0\n"
                         "COLORMAP m 40 10,20,30 90 60,70,80 130 110,120,130 170 160,170,180 255 210,220,230\n";
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string x = std::to_string(100 * k);
        script += "CUSTOMATTACH " + files[k] + " " + x + ",0 COLORMAP m\n";
        for (const char* way : {"", " QUICK", " ENGINE"})
            script += "DISPLAY " + files[k] + (*way ? std::string("-") + (way + 1) : "") + ".png WINDOW " + x + ",0 " +
                      std::to_string(100 * k + 30) + ",20" + way + "\n";
    }
    writeFile("script.scr", script + "QUIT DISCARD\n");
    const apptest::Outcome r = run("--script script.scr");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each value's class, as the map's breaks say: up to 40, 90, 130, 170 and above.
    ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && /usr/bin/python3 -c \"" R"(
import numpy as np
from PIL import Image
breaks = [40, 90, 130, 170]
colours = np.array([[10, 20, 30], [60, 70, 80], [110, 120, 130], [160, 170, 180], [210, 220, 230]], np.uint8)
for name in ['gray.png', 'gray.tif', 'gray16.png', 'palette.png']:
    values = np.asarray(Image.open(name)).astype(np.int64)
    if name == 'gray16.png':
        values >>= 8
    colours[np.searchsorted(breaks, values, side='left')].tofile(name + '.rgb')
)" "\""));
    for (const std::string& file : files)
        for (const char* way : {"", "-QUICK", "-ENGINE"})
            expectSame(apptest::readWithPillow(folder.file(file + way + ".png")), raw(file + ".rgb", 30, 20),
                       file + way);
}

// A Float32 elevation grid shown through a colour map by a drawing in a folder of its own
// shows the same pixels through every way another drawing takes it in: an external
// reference attached, reloaded and bound, the bound drawing saved and opened again, and
// the drawing's exchange text with its file named with '\\' between folders, as drawings
// of other systems name it. The drawing taking it in has a map of the same name of other
// colours. The reference used to show the frame alone ("its file \\...\\dem.tif is
// missing"), as its image looked for its map in the drawing taking it in, and a bind
// brought no map along.
TEST_F(CustomDisplay, AnElevationGridShowsThroughAReferenceAsItsDrawingShowsIt)
{
    std::filesystem::create_directory(folder.file("site"));
    ASSERT_TRUE(runCommand("gdal_translate -q -ot Float32 -scale 0 1500 0 1500 '" + folder.file("dem.tif") + "' '" +
                           folder.file("site/dem.tif") + "'"));
    const std::string window = " WINDOW 0,0 40,30\n";
    const apptest::Outcome made =
        run("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nCOLORMAP relief 300 0,96,0 900 200,180,60 1500 255,255,255\n"
                "CUSTOMATTACH " + folder.file("site/dem.tif") +
                " 0,0 COLORMAP relief\nIMAGEFRAME 0\nSAVEAS site/c.pld\nPLXOUT site/c.plx\nQUIT\n");
    ASSERT_EQ(made.status, 0) << made.err;
    // The drawing names the grid with '/' between folders; the exchange text made to name
    // it with '\\'.
    std::string text = apptest::slurp(folder.file("site/c.plx"));
    const std::string named = folder.file("site/dem.tif");
    EXPECT_NE(text.find(named), std::string::npos);
    std::string backslashed = named;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    for (size_t at = text.find(named); at != std::string::npos; at = text.find(named, at))
        text.replace(at, named.size(), backslashed);
    ASSERT_NE(text.find(backslashed), std::string::npos);
    writeFile("site/back.plx", text);
    const apptest::Outcome r =
        run("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN site/c.pld\nDISPLAY opened.png" + window +
                    "NEW DISCARD\nCOLORMAP relief 0 255,0,0 2000 0,0,255\nIMAGEFRAME 0\nXREF ATTACH site/c.pld 0,0\n"
                    "DISPLAY attached.png" + window + "XREF RELOAD\nDISPLAY reloaded.png" + window +
                    "XREF BIND c\nDISPLAY bound.png" + window + "SAVEAS b.pld\nOPEN b.pld\nDISPLAY reopened.png" +
                    window + "NEW DISCARD\nPLXIN site/back.plx\nDISPLAY text.png" + window + "IMAGES\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Read from the file by its name on this system.
    EXPECT_NE(r.out.find("read from " + named + ".\n"), std::string::npos) << r.out;
    const apptest::Picture opened = apptest::readWithPillow(folder.file("opened.png"));
    ASSERT_EQ(opened.width, 40);
    // Coloured, not a frame on white.
    EXPECT_NE(std::count(opened.rgb.begin(), opened.rgb.end(), 255), std::ptrdiff_t(opened.rgb.size()));
    for (const char* shown : {"attached", "reloaded", "bound", "reopened", "text"})
        expectSame(apptest::readWithPillow(folder.file(std::string(shown) + ".png")), opened, shown);
}

}  // namespace
