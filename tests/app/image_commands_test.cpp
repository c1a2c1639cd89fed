// The host's own image commands and messages as a user meets them in planora with the
// object enabler: clip boundaries, transparency, brightness, contrast and fade, frames,
// images that show their frame only, and what QUIT prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "test_paths.h"
#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

using apptest::slurp;

class ImageCommands : public testing::Test {
protected:
    struct Outcome {
        int status = -1;
        std::string out, err;
    };
    void SetUp() override
    {
        // 40 x 30 of distinct colours: red across, green down, a blue disc.
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 30x40 gradient:black-red -rotate 90 "
                                         "\\( -size 40x30 gradient:lime-black \\) -compose Plus -composite "
                                         "-fill blue -draw 'circle 20,15 20,22' -type TrueColor -depth 8 '" +
                                         folder.file("image.tif") + "'"));
        source = apptest::readWithPillow(folder.file("image.tif"));
        ASSERT_EQ(source.width, 40);
    }
    // The commands of a script, or typed at a terminal.
    Outcome run(const std::string& script, bool typed = false)
    {
        std::ofstream(folder.file("commands.scr")) << script;
        int raw = 0;
        if (typed) {
            raw = apptest::atTerminal(folder.path(), script, PLANORA_EXE);
        } else {
            raw = std::system(("cd '" + folder.path() + "' && " PLANORA_EXE
                               " --script commands.scr > out.txt 2> err.txt")
                                  .c_str());
            raw = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        Outcome r;
        r.status = raw;
        r.out = slurp(folder.file("out.txt"));
        r.err = slurp(folder.file("err.txt"));
        return r;
    }
    // The handle LIST shows for the first image.
    static std::string firstHandle(const std::string& out)
    {
        const size_t at = out.find("DrDbRasterImage  handle ");
        if (at == std::string::npos)
            return {};
        const size_t start = at + std::string("DrDbRasterImage  handle ").size();
        return out.substr(start, out.find('\n', start) - start);
    }
    // Attaches the image at 0,0, one unit a pixel, and lists it; the handle of the entity.
    std::string attached()
    {
        const Outcome r = run("APPLOAD VexiPixaDefImp\nIMAGEATTACH image.tif 0,0\nLIST\nQUIT DISCARD\n");
        EXPECT_EQ(r.status, 0) << r.err;
        return firstHandle(r.out);
    }

    PixaTest::TemporaryFolder folder;
    apptest::Picture source;
};

// The adjustment of one level by brightness, contrast and fade towards white, worked out
// here from the settings' tone curve.
int adjusted(int level, double brightness, double contrast, double fade)
{
    auto exponent = [](double v) {
        if (std::fabs(v - 50) <= 1e-10)
            return 1.0;
        if (v < 1e-10)
            return -1.0;
        if (v > 100 - 1e-10)
            return 0.0;
        return std::log(0.5) / std::log((100 - v) * 0.01);
    };
    const double S = 255.1, H = S * 0.5, e1 = exponent(brightness), e2 = exponent(contrast);
    const double x = (level + 0.05) / S;
    const double y = std::fabs(e1 - 1) <= 1e-10 ? x : e1 == 0 ? (0.05 + 255) / S : e1 == -1 ? 0.05 / S : std::pow(x, e1);
    double mapped;
    if (std::fabs(e2 - 1) <= 1e-10)
        mapped = std::clamp(S * y - 0.05, 0.0, 255.0);
    else if (e2 == 0)
        mapped = y < 0.5 ? 0 : 255;
    else if (e2 == -1)
        mapped = 127.5;
    else {
        const double d = H * std::pow(2 * std::fabs(y - 0.5), e2);
        mapped = y < 0.5 ? std::max(127.5 - d, 1e-10 - 0.5) : std::min(127.5 + d, 255.5 - 1e-10);
    }
    const int t = int(mapped + 0.5);
    return fade > 0 ? int((255 * fade + t * (100 - fade)) * 0.01 + 0.5) : t;
}

TEST_F(ImageCommands, AdjustmentsFollowTheToneCurveAndBadValuesChangeNothing)
{
    const std::string handle = attached();
    ASSERT_FALSE(handle.empty());
    const Outcome r = run("APPLOAD VexiPixaDefImp\nIMAGEATTACH image.tif 0,0\nIMAGEFRAME 0\n"
                          "IMAGEADJUST " + handle + " 70 35 20\nDISPLAY adjusted.png\n"
                          "IMAGEADJUST " + handle + " 70 101 20\nIMAGEADJUST " + handle + " -1 50 0\n"
                          "IMAGEADJUST " + handle + " 50 50 x\nIMAGEADJUST ff 50 50 0\nIMAGEADJUST 1 50 50 0\n"
                          "DISPLAY again.png\nQUIT DISCARD\n", true);
    // Each refusal fails its command; typed, the next is tried.
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the contrast must be a whole number from 0 to 100, not 101; nothing changed\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the brightness must be a whole number from 0 to 100, not -1"), std::string::npos);
    EXPECT_NE(r.err.find("the fade must be a whole number from 0 to 100, not x"), std::string::npos);
    EXPECT_NE(r.err.find("IMAGEADJUST: no object has the handle ff"), std::string::npos);
    EXPECT_NE(r.err.find("IMAGEADJUST: the object 1 is no image"), std::string::npos);
    const apptest::Picture shown = apptest::readWithPillow(folder.file("adjusted.png"));
    ASSERT_EQ(shown.width, 42);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(shown.at(x + 1, y + 1)[c], adjusted(source.at(x, y)[c], 70, 35, 20))
                    << x << "," << y << " channel " << c;
    // The refused settings left the entity as it was.
    EXPECT_EQ(apptest::readWithPillow(folder.file("again.png")).rgb, shown.rgb);
}

TEST_F(ImageCommands, AClipPolygonShowsTheImageInsideItAndTheBackgroundOutside)
{
    const std::string handle = attached();
    // Drawing units: y up from the image's lower edge; the picture's pixel (x + 1, y + 1)
    // shows image pixel (x, y), so drawing point (X, Y) is ImageMagick's (X + 0.5, 30.5 - Y).
    const Outcome r = run("APPLOAD VexiPixaDefImp\nIMAGEATTACH image.tif 0,0\nIMAGEFRAME 0\n"
                          "IMAGECLIP " + handle + " POLY 3,3 37,8 30,27 8,20\nDISPLAY clipped.png\n"
                          "IMAGECLIP " + handle + " POLY 3,3 37,27 37,3 3,27\nIMAGECLIP " + handle + " POLY 3,3 37,8\n"
                          "IMAGECLIP " + handle + " RECT 5,5 5,20\nIMAGECLIP " + handle + " RECT 5,5 5.000000000001,20\n"
                          "DISPLAY still.png\n"
                          "IMAGECLIP " + handle + " RECT 10,5 30,20\nDISPLAY rect.png\n"
                          "IMAGECLIP " + handle + " OFF\nDISPLAY whole.png\nQUIT DISCARD\n", true);
    // Each refusal fails its command; typed, the next is tried.
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("a clip polygon may not cross itself or enclose no area; nothing changed\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("a clip polygon needs three points or more"), std::string::npos);
    EXPECT_NE(r.err.find("a clip rectangle needs an area"), std::string::npos);
    // Too thin for the image to tell its sides apart: said in words, the status after them.
    EXPECT_NE(r.err.find("IMAGECLIP: the image refused the boundary: its sides lie too close together to enclose an "
                         "area (status 3); nothing changed\n"),
              std::string::npos)
        << r.err;
    // The same polygon as ImageMagick draws it into a mask over the picture's pixels.
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 42x32 xc:black -fill white -stroke none -draw "
                                     "'polygon 3.5,27.5 37.5,22.5 30.5,3.5 8.5,10.5' -depth 8 'gray:" + folder.file("mask.gray") + "'"));
    const PixaTest::Bytes mask = PixaTest::readFileBytes(folder.file("mask.gray"));
    ASSERT_EQ(mask.size(), 42u * 32u);
    for (const char* name : {"clipped.png", "still.png"}) {
        const apptest::Picture shown = apptest::readWithPillow(folder.file(name));
        ASSERT_EQ(shown.width, 42) << name;
        int checked = 0;
        for (int y = 1; y <= 30; ++y)
            for (int x = 1; x <= 40; ++x) {
                bool allIn = true, allOut = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int m = mask[size_t(y + dy) * 42 + size_t(x + dx)];
                        allIn = allIn && m == 255;
                        allOut = allOut && m == 0;
                    }
                const std::uint8_t* p = shown.at(x, y);
                const std::uint8_t* e = source.at(x - 1, y - 1);
                if (allIn) {
                    ASSERT_TRUE(p[0] == e[0] && p[1] == e[1] && p[2] == e[2]) << name << " " << x << "," << y;
                }
                if (allOut) {
                    ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << name << " " << x << "," << y;
                }
                checked += allIn || allOut;
            }
        EXPECT_GT(checked, 700) << name;
    }
    // A rectangle: image pixels 10 .. 29 across and rows 10 .. 24 (y up from 5 to 20), give
    // or take the pixels its edges cross.
    const apptest::Picture rect = apptest::readWithPillow(folder.file("rect.png"));
    ASSERT_EQ(rect.width, 42);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool in = x >= 11 && x <= 28 && y >= 11 && y <= 23;
            const bool out = x < 9 || x > 30 || y < 9 || y > 25;
            const std::uint8_t* p = rect.at(x + 1, y + 1);
            const std::uint8_t* e = source.at(x, y);
            if (in || out) {
                ASSERT_TRUE(in ? p[0] == e[0] && p[1] == e[1] && p[2] == e[2] : p[0] == 255 && p[1] == 255 && p[2] == 255)
                    << x << "," << y;
            }
        }
    const apptest::Picture whole = apptest::readWithPillow(folder.file("whole.png"));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(whole.at(x + 1, y + 1)[0], source.at(x, y)[0]) << x << "," << y;
}

// Frames are the drawing's to show or hide; a transparent bitonal image lets what lies under
// its paper show, an opaque one covers it with white.
TEST_F(ImageCommands, FramesAndTransparency)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 xc:white -fill black -draw 'rectangle 10,8 29,21' "
                                     "-type Bilevel -compress Group4 '" + folder.file("ink.tif") + "'"));
    const std::string listed = run("APPLOAD VexiPixaDefImp\nIMAGEATTACH image.tif 0,0\nIMAGEATTACH ink.tif 0,0\nLIST\n").out;
    const size_t second = listed.find("DrDbRasterImage  handle ", listed.find("DrDbRasterImage  handle ") + 1);
    ASSERT_NE(second, std::string::npos) << listed;
    const std::string ink = firstHandle(listed.substr(second));
    const Outcome r = run("APPLOAD VexiPixaDefImp\nIMAGEATTACH image.tif 0,0\nIMAGEATTACH ink.tif 0,0\nDISPLAY framed.png\n"
                          "IMAGEFRAME 0\nDISPLAY opaque.png\nIMAGEFRAME 2\nTRANSPARENCY " + ink + " MAYBE\nTRANSPARENCY 1 ON\n"
                          "TRANSPARENCY " + ink + " ON\nDISPLAY see-through.png\nQUIT DISCARD\n", true);
    // Each refusal fails its command; typed, the next is tried.
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("IMAGEFRAME: IMAGEFRAME takes 0 (frames hidden) or 1 (frames drawn); nothing changed\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("TRANSPARENCY: TRANSPARENCY takes a handle and ON or OFF"), std::string::npos);
    EXPECT_NE(r.err.find("TRANSPARENCY: the object 1 is no image"), std::string::npos);
    const apptest::Picture framed = apptest::readWithPillow(folder.file("framed.png"));
    const apptest::Picture opaque = apptest::readWithPillow(folder.file("opaque.png"));
    const apptest::Picture seeThrough = apptest::readWithPillow(folder.file("see-through.png"));
    ASSERT_EQ(framed.width, 42);
    ASSERT_EQ(opaque.width, 42);
    ASSERT_EQ(seeThrough.width, 42);
    for (int x = 0; x < 42; ++x) {
        EXPECT_EQ(framed.at(x, 0)[0], 0) << x;
        EXPECT_EQ(opaque.at(x, 0)[0], 255) << x;
        EXPECT_EQ(opaque.at(x, 31)[1], 255) << x;
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inked = x >= 10 && x <= 29 && y >= 8 && y <= 21;
            const std::uint8_t* o = opaque.at(x + 1, y + 1);
            const std::uint8_t* t = seeThrough.at(x + 1, y + 1);
            const std::uint8_t* under = source.at(x, y);
            ASSERT_EQ(o[0], inked ? 0 : 255) << x << "," << y;
            ASSERT_TRUE(inked ? t[0] == 0 && t[1] == 0 && t[2] == 0 : t[0] == under[0] && t[1] == under[1] && t[2] == under[2])
                << x << "," << y;
        }
}

// Images attached before the object enabler keep the host's own implementation, which has
// no pixels: the user is told so, once for each image however often it is displayed.
TEST_F(ImageCommands, AnImageThatShowsItsFrameOnlySaysWhyOnce)
{
    const Outcome r = run("IMAGEATTACH image.tif 0,0\nIMAGEATTACH image.tif 50,0\nAPPLOAD VexiPixaDefImp\n"
                          "DISPLAY first.png\nDISPLAY second.png\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string why = "shows its frame only: no object enabler implementation draws its pixels";
    const size_t first = r.err.find(why);
    ASSERT_NE(first, std::string::npos) << r.err;
    const size_t second = r.err.find(why, first + 1);
    ASSERT_NE(second, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(why, second + 1), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("attach the image again, now that VexiPixaDefImp is loaded"), std::string::npos);
}

// A window that meets the box around a turned image but none of its pixels shows nothing
// of it, in every renderer: nothing to say, and white where the image is not.
TEST_F(ImageCommands, AWindowBesideATurnedImageSaysNothing)
{
    // Turned by 45 degrees about its corner at the origin: the lower right of its box, below
    // the edge along y = x, holds none of it.
    for (const char* renderer : {"", " QUICK", " ENGINE"}) {
        SCOPED_TRACE(renderer);
        const Outcome r = run(std::string("APPLOAD VexiPixaDefImp\nIMAGEATTACH image.tif 0,0 1 45\nIMAGEFRAME 0\n"
                                          "DISPLAY beside.png WINDOW 20,1 27,6") +
                              renderer + "\nQUIT DISCARD\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const apptest::Picture beside = apptest::readWithPillow(folder.file("beside.png"));
        ASSERT_EQ(beside.width, 7);
        EXPECT_EQ(beside.rgb, std::vector<std::uint8_t>(beside.rgb.size(), 255));
    }
}

// QUIT unloads the object enabler before the image support it loaded: no complaint, and
// every line the host printed is ended.
TEST_F(ImageCommands, QuitUnloadsEachModuleBeforeTheModulesItLoaded)
{
    const Outcome r = run("APPLOAD VexiPixaDefImp\nIMAGEATTACH image.tif 0,0\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("not unloaded"), std::string::npos) << r.out;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
}

}  // namespace
