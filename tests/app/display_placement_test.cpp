// Where the full display, ENGINE and QUICK put an image's pixels when zoomed in and when
// turned: where pixel centres meet pixel centres, as ImageMagick's resize and sample do.
// Zoomed ten times, the full display equals ImageMagick's Mitchell enlargement, ENGINE its
// bilinear one and QUICK its sampling; turned, a dot lands where the geometry puts it,
// worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using PixaTest::runCommand;

constexpr double kPi = 3.14159265358979323846;

class DisplayPlacement : public apptest::Planora {
protected:
    // ImageMagick's picture of the file with its options, as raw RGB of the size.
    apptest::Picture magick(const std::string& file, const std::string& options, int width, int height)
    {
        const std::string out = folder.file(file + ".rgb");
        EXPECT_TRUE(runCommand("/usr/bin/convert '" + folder.file(file) + "' " + options + " -depth 8 'rgb:" + out + "'"));
        apptest::Picture picture;
        const PixaTest::Bytes bytes = PixaTest::readFileBytes(out);
        if (bytes.size() == size_t(width) * size_t(height) * 3) {
            picture.width = width;
            picture.height = height;
            picture.rgb.assign(bytes.begin(), bytes.end());
        }
        return picture;
    }
};

// The largest difference of one channel between the two pictures.
int largestDifference(const apptest::Picture& a, const apptest::Picture& b)
{
    int largest = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i)
        largest = std::max(largest, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return largest;
}

TEST_F(DisplayPlacement, ZoomedTenTimesTheFullDisplayAndQuickMeetImageMagick)
{
    ASSERT_TRUE(runCommand("cd '" + folder.path() +
                           "' && /usr/bin/convert -size 8x6 xc:white -fill black -draw 'point 2,2' -fill red "
                           "-draw 'rectangle 5,1 6,4' -fill 'rgb(0,90,200)' -draw 'point 1,4' -type TrueColor -depth 8 "
                           "small.tif"));
    const apptest::Outcome r = run("", "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nIMAGEATTACH small.tif 0,0\n"
                                       "DISPLAY full.png SCALE 10 WINDOW 0,0 8,6\n"
                                       "DISPLAY engine.png SCALE 10 WINDOW 0,0 8,6 ENGINE\n"
                                       "DISPLAY quick.png SCALE 10 WINDOW 0,0 8,6 QUICK\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const apptest::Picture full = apptest::readWithPillow(folder.file("full.png"));
    const apptest::Picture engine = apptest::readWithPillow(folder.file("engine.png"));
    const apptest::Picture quick = apptest::readWithPillow(folder.file("quick.png"));
    const apptest::Picture resized = magick("small.tif", "-filter Mitchell -resize 1000%", 80, 60);
    const apptest::Picture bilinear = magick("small.tif", "-filter Triangle -resize 1000%", 80, 60);
    const apptest::Picture sampled = magick("small.tif", "-sample 1000%", 80, 60);
    ASSERT_EQ(full.width, 80);
    ASSERT_EQ(engine.width, 80);
    ASSERT_EQ(quick.width, 80);
    ASSERT_EQ(resized.width, 80);
    ASSERT_EQ(bilinear.width, 80);
    ASSERT_EQ(sampled.width, 80);
    // The raster engine resamples bilinearly.
    EXPECT_LE(largestDifference(engine, bilinear), 2);
    // Both ring alike; the passes' bytes, clamped between them, differ a little where the
    // rectangle's corners ring most. Half a source pixel apart, its edges differ by over 100.
    EXPECT_LE(largestDifference(full, resized), 24);
    EXPECT_EQ(largestDifference(quick, sampled), 0);
}

// The centre of mass of a dark dot in the picture, in picture coordinates (pixel edges
// whole).
void dotCentre(const apptest::Picture& picture, double& x, double& y)
{
    double sx = 0, sy = 0, sum = 0;
    for (int j = 0; j < picture.height; ++j)
        for (int i = 0; i < picture.width; ++i) {
            const double ink = 255.0 - picture.at(i, j)[1];
            sx += ink * (i + 0.5);
            sy += ink * (j + 0.5);
            sum += ink;
        }
    x = sum > 0 ? sx / sum : -1;
    y = sum > 0 ? sy / sum : -1;
}

TEST_F(DisplayPlacement, ATurnedDotLandsWithinHalfAPixelOfItsPlace)
{
    // A 3 x 3 dot centred on pixel (20, 15) of a 41 x 31 image: its centre is the image
    // point (20.5, 15.5) from the upper-left corner.
    ASSERT_TRUE(runCommand("cd '" + folder.path() +
                           "' && /usr/bin/convert -size 41x31 xc:white -fill black -draw 'rectangle 19,14 21,16' "
                           "-type TrueColor -depth 8 dot.tif"));
    for (double degrees : {15.0, 30.0, 60.0, -30.0})
        for (const char* scale : {"1", "3"})
            for (const char* how : {"", "QUICK"}) {
                SCOPED_TRACE(std::to_string(degrees) + " degrees, scale " + scale + " " + how);
                char script[512];
                std::snprintf(script, sizeof script,
                              "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nIMAGEATTACH dot.tif 0,0 1 %g\n"
                              "DISPLAY dot.png WINDOW -40,-40 50,60 SCALE %s %s\nQUIT DISCARD\n",
                              degrees, scale, how);
                const apptest::Outcome r = run("", script);
                ASSERT_EQ(r.status, 0) << r.err;
                const apptest::Picture picture = apptest::readWithPillow(folder.file("dot.png"));
                ASSERT_GT(picture.width, 0);
                // The dot's centre in the drawing: 20.5 along the turned width and 15.5 above the
                // lower edge; the window's upper-left corner (-40, 60) is the picture's (0, 0).
                const double a = degrees * kPi / 180, s = std::atof(scale);
                const double X = 20.5 * std::cos(a) - 15.5 * std::sin(a), Y = 20.5 * std::sin(a) + 15.5 * std::cos(a);
                double x, y;
                dotCentre(picture, x, y);
                EXPECT_NEAR(x, (X + 40) * s, 0.5);
                EXPECT_NEAR(y, (60 - Y) * s, 0.5);
            }
}

}  // namespace
