// A crop keeps every pixel where it was, so the display shows the kept disc where it showed
// it before, whatever the image's model, the scale and the turn: displayed before and after
// IMAGECROP in the same window, the pixels inside the disc (away from its edge by the
// kernels' reach) are the same. Straight and turned by a quarter, where no shear resamples
// the picture, they are equal. Turned by 15 degrees the shears interpolate the two images
// from grids that start in other places, so they differ a little, but where the display
// smooths (reductions below 0.3, and unscaled colours) the disc does not move: no shift by
// a pixel matches better than none, and the differences at one pixel either way put the
// best match within a tenth of a pixel of none. Between 0.3 and 3, and for bitonal images
// unscaled, the display takes nearest pixels, which place the picture within half a source
// pixel only, what the pictures cannot tell from a shift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using PixaTest::runCommand;

constexpr double kPi = 3.14159265358979323846;
// The image a NEW drawing's first IMAGEATTACH makes.
constexpr char kHandle[] = "19";

struct Model {
    const char* name;
    const char* file;
    const char* convert;  // ImageMagick's options that make the file from the site picture
};
const Model kModels[] = {
    {"bitonal", "bitonal.tif", "-colorspace gray -threshold 50% -type Bilevel -compress Group4"},
    {"gray8", "gray8.tif", "-colorspace gray -type Grayscale -depth 8"},
    {"gray16", "gray16.tif", "-colorspace gray -type Grayscale -depth 16"},
    {"palette", "palette.gif", "-colors 100"},
    {"rgb", "rgb.tif", "-type TrueColor -depth 8"},
    {"rgba", "rgba.png", "-alpha set -channel A -fx '0.4+0.6*(i/w)' +channel -type TrueColorAlpha PNG32:"},
};

// The image of width x height pixels attached at the origin, a unit a pixel, turned by the
// angle: drawing points of its pixel edges (u right, v down from its top edge), the window
// that holds it with some room (its edges off the pixel grid) and the disc the test keeps.
struct Placement {
    double angle, width, height;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The disc's box begins 1.3 pixels past a multiple of four, so that the crop begins
    // neither where a quarter or a half of the image's pixels begins nor at its first.
    double radius = height * 0.33 + 0.21;
    double discU = std::floor((width * 0.53 - radius) / 4) * 4 + 1.3 + radius;
    double discV = std::floor((height * 0.47 - radius) / 4) * 4 + 1.3 + radius;

    Placement(double degrees, int w, int h) : angle(degrees), width(w), height(h)
    {
        bool first = true;
        for (auto [u, v] : {std::pair{0.0, 0.0}, {width, 0.0}, {0.0, height}, {width, height}}) {
            double x = 0, y = 0;
            drawing(u, v, x, y);
            minX = first ? x : std::min(minX, x), maxX = first ? x : std::max(maxX, x);
            minY = first ? y : std::min(minY, y), maxY = first ? y : std::max(maxY, y);
            first = false;
        }
        minX -= 3.37, minY -= 2.61, maxX += 3.19, maxY += 2.83;
    }
    void drawing(double u, double v, double& x, double& y) const
    {
        const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
        x = u * c - (height - v) * s;
        y = u * s + (height - v) * c;
    }
    std::string window() const
    {
        char text[128];
        std::snprintf(text, sizeof text, "WINDOW %.9g,%.9g %.9g,%.9g", minX, minY, maxX, maxY);
        return text;
    }
    std::string crop() const
    {
        double x = 0, y = 0;
        drawing(discU, discV, x, y);
        char text[128];
        std::snprintf(text, sizeof text, "IMAGECROP %s CIRCLE %.9g,%.9g %.9g", kHandle, x, y, radius);
        return text;
    }
    // The disc's centre in the picture's pixels (centres whole) at the scale.
    void centre(double scale, double& cx, double& cy) const
    {
        double x = 0, y = 0;
        drawing(discU, discV, x, y);
        cx = (x - minX) * scale - 0.5;
        cy = (maxY - y) * scale - 0.5;
    }
};

// The two pictures compared over the pixels well inside the disc, the second shifted.
struct Comparison {
    const apptest::Picture& before;
    const apptest::Picture& after;
    std::vector<std::pair<int, int>> inside;

    // The mean of the largest channel difference, after's pixel (x + dx, y + dy) against
    // before's (x, y).
    double mean(int dx, int dy) const
    {
        double total = 0;
        for (auto [x, y] : inside) {
            const std::uint8_t* a = before.at(x, y);
            const std::uint8_t* b = after.at(x + dx, y + dy);
            int largest = 0;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
            total += largest;
        }
        return inside.empty() ? 0 : total / double(inside.size());
    }
    // The first pixel that differs by more than the levels, as text; empty when none does.
    std::string firstDifference(int levels) const
    {
        for (auto [x, y] : inside)
            for (int c = 0; c < 3; ++c)
                if (std::abs(before.at(x, y)[c] - after.at(x, y)[c]) > levels) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d) channel %d: %d before, %d after", x, y, c,
                                  before.at(x, y)[c], after.at(x, y)[c]);
                    return text;
                }
        return {};
    }
};

// Where the lowest of three means, at -1, 0 and 1, lies between them: the parabola's.
double vertex(double left, double middle, double right)
{
    const double curve = left - 2 * middle + right;
    return curve > 0 ? (left - right) / (2 * curve) : 0;
}

class DisplayCropPlacement : public apptest::Planora {
protected:
    // Displays the image file (width x height pixels) attached turned by each angle, at each
    // scale, before and after the crop, and compares the pictures of each.
    void compareCrops(const std::string& name, const std::string& file, int width, int height,
                      const std::vector<double>& angles, const std::vector<double>& scales, bool bitonal,
                      int straightLevels = 0)
    {
        auto pictureName = [&](double angle, double scale, const char* when) {
            char text[96];
            std::snprintf(text, sizeof text, "%s-%g-%g-%s.png", name.c_str(), angle, scale, when);
            return std::string(text);
        };
        // The crop shows the image transparent; so do the pictures before it, so that the
        // two show its pixels by one rule.
        std::string script = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
        for (double angle : angles) {
            const Placement at(angle, width, height);
            char attach[160];
            std::snprintf(attach, sizeof attach, "NEW DISCARD\nIMAGEATTACH %s 0,0 1 %g\nIMAGEFRAME 0\nTRANSPARENCY %s ON\n",
                          file.c_str(), angle, kHandle);
            script += attach;
            for (double scale : scales)
                script += "DISPLAY " + pictureName(angle, scale, "before") + " SCALE " + std::to_string(scale) + " " +
                          at.window() + "\n";
            script += at.crop() + "\n";
            for (double scale : scales)
                script += "DISPLAY " + pictureName(angle, scale, "after") + " SCALE " + std::to_string(scale) + " " +
                          at.window() + "\n";
        }
        writeFile("job.scr", script + "QUIT DISCARD\n");
        const apptest::Outcome r = run("--script job.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        size_t crops = 0;
        for (size_t at = r.out.find("IMAGECROP: done."); at != std::string::npos;
             at = r.out.find("IMAGECROP: done.", at + 1))
            ++crops;
        ASSERT_EQ(crops, angles.size()) << r.out;

        for (double angle : angles) {
            const Placement at(angle, width, height);
            for (double scale : scales) {
                SCOPED_TRACE(pictureName(angle, scale, ""));
                const apptest::Picture before = apptest::readWithPillow(folder.file(pictureName(angle, scale, "before")));
                const apptest::Picture after = apptest::readWithPillow(folder.file(pictureName(angle, scale, "after")));
                ASSERT_GT(before.width, 0);
                ASSERT_EQ(after.width, before.width);
                ASSERT_EQ(after.height, before.height);
                // Away from the disc's edge by the kernels' reach: two pixels, and two source
                // pixels where they are larger.
                double cx = 0, cy = 0;
                at.centre(scale, cx, cy);
                const double reach = at.radius * scale - 2 - 2 * std::max(scale, 1.0);
                Comparison compared{before, after, {}};
                for (int y = 1; y + 1 < before.height; ++y)
                    for (int x = 1; x + 1 < before.width; ++x)
                        if (std::hypot(x - cx, y - cy) < reach)
                            compared.inside.emplace_back(x, y);
                ASSERT_GT(compared.inside.size(), 100u);
                if (std::fmod(angle, 90) == 0) {
                    EXPECT_EQ(compared.firstDifference(straightLevels), "");
                    continue;
                }
                if (!(scale < 0.3 || (scale == 1 && !bitonal)))
                    continue;
                const double none = compared.mean(0, 0);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx || dy) {
                            EXPECT_LT(none, compared.mean(dx, dy)) << "shifted by " << dx << ", " << dy;
                        }
                    }
                const double across = vertex(compared.mean(-1, 0), none, compared.mean(1, 0));
                const double down = vertex(compared.mean(0, -1), none, compared.mean(0, 1));
                EXPECT_LT(std::fabs(across), 0.1);
                EXPECT_LT(std::fabs(down), 0.1);
            }
        }
    }
};

const std::string kSite = "'" VEXI_BUILD_DIR "/examples/display-tiff.tif'";

TEST_F(DisplayCropPlacement, TheKeptDiscStaysWhereItWasForEveryModelScaleAndTurn)
{
    constexpr int kWidth = 400, kHeight = 300;
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        const std::string options = model.convert;
        ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && /usr/bin/convert " + kSite + " -resize " +
                               std::to_string(kWidth) + "x" + std::to_string(kHeight) + "! " + options +
                               (options.back() == ':' ? "" : " ") + model.file));
        compareCrops(model.name, model.file, kWidth, kHeight, {0, 15, 90}, {0.25, 0.5, 1, 2},
                     std::string(model.name) == "bitonal");
    }
}

// The main job's picture at its size: quarter turns of so wide an image are scaled before
// they are oriented, and a twentieth of its size is halved by nearest pixels before the
// kernel reduces it. Scaled before they are oriented, the two pictures' levels round apart
// by one here and there.
TEST_F(DisplayCropPlacement, TheSitePictureKeepsItsDiscWhenTurnedByQuartersAndReducedMuch)
{
    ASSERT_TRUE(runCommand("ln -s " + kSite + " '" + folder.file("site.tif") + "'"));
    compareCrops("site", "site.tif", 1600, 1200, {0, 15, 90, 270}, {0.25, 0.05}, false, 1);
}

}  // namespace
