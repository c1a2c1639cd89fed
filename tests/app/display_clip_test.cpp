// Clip polygons of every shape a user draws (a triangle, a quadrilateral that is no
// rectangle, a concave outline; closed or not) cut every data model, turned by the angles a
// drawing uses, in each of planora's renderers: well inside the polygon, as ImageMagick draws
// it, the picture is that of the unclipped image; well outside it is the display's white.
// The frame of a clipped image runs around the whole polygon.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "test_paths.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 60, kHeight = 44;
// The image a NEW drawing's first IMAGEATTACH makes.
constexpr char kHandle[] = "19";

using apptest::slurp;

struct Model {
    const char* name;
    const char* file;
    const char* convert;  // ImageMagick's options that make the pattern, then the file
};

#define PATTERN "-size 60x44 gradient:navy-gold -fill crimson -draw 'rectangle 4,4 25,20' " \
                "-fill 'rgb(40,200,90)' -draw 'circle 42,26 42,38' "
const Model kModels[] = {
    {"bitonal", "bitonal.tif", PATTERN "-colorspace gray -threshold 50% -type Bilevel -compress Group4"},
    {"gray8", "gray8.tif", PATTERN "-colorspace gray -type Grayscale -depth 8"},
    {"gray16", "gray16.tif", PATTERN "-colorspace gray -type Grayscale -depth 16"},
    {"palette", "palette.gif", PATTERN "-colors 100"},
    {"rgb", "rgb.tif", PATTERN "-type TrueColor -depth 8"},
    {"rgba", "rgba.png", PATTERN "-alpha set -channel A -fx '0.5+0.5*(i/w)' +channel -type TrueColorAlpha PNG32:"},
};
const double kAngles[] = {0, 90, 30, 200};
const char* const kRenderers[] = {"", "QUICK", "ENGINE", "ENGINE QUICK"};

// Outlines in the image's pixel edges (u right, v down from the top edge).
struct Outline {
    const char* name;
    std::vector<std::pair<double, double>> points;
};
const Outline kOutlines[] = {
    {"triangle", {{8, 6}, {52, 12}, {30, 40}}},
    {"closed-triangle", {{8, 6}, {52, 12}, {30, 40}, {8, 6}}},
    {"quadrilateral", {{6, 4}, {54, 10}, {46, 40}, {10, 34}}},
    {"concave", {{6, 6}, {54, 6}, {54, 40}, {30, 20}, {6, 40}}},
};

// Where an image attached at the origin, one unit a pixel and turned by the angle, lies: its
// points in the drawing, and the window around it (whole units) that every picture shows.
struct Placement {
    double c, s;
    int x0, y0, x1, y1;

    explicit Placement(double degrees) : c(std::cos(degrees * kPi / 180)), s(std::sin(degrees * kPi / 180))
    {
        double lowX = 1e9, highX = -1e9, lowY = 1e9, highY = -1e9;
        for (auto [u, v] : {std::pair{0.0, 0.0}, {1.0 * kWidth, 0.0}, {0.0, 1.0 * kHeight}, {1.0 * kWidth, 1.0 * kHeight}}) {
            double x, y;
            drawing(u, v, x, y);
            lowX = std::min(lowX, x), highX = std::max(highX, x);
            lowY = std::min(lowY, y), highY = std::max(highY, y);
        }
        x0 = int(std::floor(lowX)) - 2, y0 = int(std::floor(lowY)) - 2;
        x1 = int(std::ceil(highX)) + 2, y1 = int(std::ceil(highY)) + 2;
    }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    void drawing(double u, double v, double& x, double& y) const
    {
        x = u * c - (kHeight - v) * s;
        y = u * s + (kHeight - v) * c;
    }
    // ImageMagick's coordinates of the picture (pixel centres whole) of an image point.
    void picture(double u, double v, double& px, double& py) const
    {
        double x, y;
        drawing(u, v, x, y);
        px = x - x0 - 0.5, py = y1 - y - 0.5;
    }
    std::string window() const
    {
        return "WINDOW " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," +
               std::to_string(y1);
    }
};

std::string pictureName(const Model& model, int angle, const std::string& what, int renderer)
{
    return std::string(model.name) + "-" + std::to_string(angle) + "-" + what + "-" + std::to_string(renderer) + ".png";
}

class DisplayClip : public testing::Test {
protected:
    // The outline's mask over the picture's pixels, as ImageMagick fills it: 255 inside.
    PixaTest::Bytes mask(const Placement& at, const Outline& outline)
    {
        std::string polygon = "polygon";
        for (auto [u, v] : outline.points) {
            double px, py;
            at.picture(u, v, px, py);
            polygon += " " + std::to_string(px) + "," + std::to_string(py);
        }
        const std::string out = folder.file("mask.gray");
        EXPECT_TRUE(PixaTest::runCommand("/usr/bin/convert -size " + std::to_string(at.width()) + "x" +
                                         std::to_string(at.height()) + " xc:black -fill white -stroke none -draw '" +
                                         polygon + "' -depth 8 'gray:" + out + "'"));
        return PixaTest::readFileBytes(out);
    }

    apptest::Picture picture(const std::string& name, const Placement& at)
    {
        apptest::Picture p;
        p.width = at.width();
        p.height = at.height();
        p.rgb = PixaTest::readFileBytes(folder.file(name + ".rgb"));
        EXPECT_EQ(p.rgb.size(), size_t(p.width) * size_t(p.height) * 3) << name;
        return p;
    }

    int runScript(const std::string& script)
    {
        std::ofstream(folder.file("clip.scr")) << script;
        const int raw = std::system(
            ("cd '" + folder.path() + "' && " PLANORA_EXE " --script clip.scr > out.txt 2> err.txt").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    PixaTest::TemporaryFolder folder;
};

std::string clipLine(const Placement& at, const Outline& outline)
{
    std::string line = std::string("IMAGECLIP ") + kHandle + " POLY";
    for (auto [u, v] : outline.points) {
        double x, y;
        at.drawing(u, v, x, y);
        char point[64];
        std::snprintf(point, sizeof point, " %.9g,%.9g", x, y);
        line += point;
    }
    return line + "\n";
}

TEST_F(DisplayClip, EveryOutlineCutsEveryModelAngleAndRenderer)
{
    std::vector<std::vector<PixaTest::Bytes>> masks;
    for (double angle : kAngles) {
        masks.emplace_back();
        for (const Outline& outline : kOutlines)
            masks.back().push_back(mask(Placement(angle), outline));
    }
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        const std::string options = model.convert;
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert " + options +
                                         (options.back() == ':' ? "" : " ") + model.file));
        std::string script = "APPLOAD VexiPixaDefImp\n";
        for (double angle : kAngles) {
            const Placement at(angle);
            char attach[128];
            std::snprintf(attach, sizeof attach, "NEW DISCARD\nIMAGEATTACH %s 0,0 1 %g\nIMAGEFRAME 0\n", model.file, angle);
            script += attach;
            auto displays = [&](const std::string& what) {
                for (int r = 0; r < 4; ++r)
                    script += "DISPLAY " + pictureName(model, int(angle), what, r) + " " + at.window() + " " +
                              kRenderers[r] + "\n";
            };
            displays("whole");
            for (const Outline& outline : kOutlines) {
                script += clipLine(at, outline);
                displays(outline.name);
            }
        }
        script += "QUIT DISCARD\n";
        ASSERT_EQ(runScript(script), 0) << slurp(folder.file("err.txt"));
        EXPECT_EQ(slurp(folder.file("err.txt")), "");
        EXPECT_EQ(slurp(folder.file("out.txt")).find("nothing changed"), std::string::npos);
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 -c \"import glob; from PIL import "
                                         "Image; [open(f + '.rgb', 'wb').write(Image.open(f).convert('RGB').tobytes()) "
                                         "for f in glob.glob('" + std::string(model.name) + "-*.png')]\""));

        for (size_t a = 0; a < std::size(kAngles); ++a) {
            const Placement at(kAngles[a]);
            for (int r = 0; r < 4; ++r) {
                const apptest::Picture whole = picture(pictureName(model, int(kAngles[a]), "whole", r), at);
                for (size_t o = 0; o < std::size(kOutlines); ++o) {
                    const std::string name = pictureName(model, int(kAngles[a]), kOutlines[o].name, r);
                    SCOPED_TRACE(name);
                    const apptest::Picture clipped = picture(name, at);
                    const PixaTest::Bytes& inside = masks[a][o];
                    ASSERT_EQ(inside.size(), size_t(at.width()) * size_t(at.height()));
                    ASSERT_EQ(clipped.rgb.size(), whole.rgb.size());
                    // Pixels whose neighbours all lie on one side of the outline: ImageMagick
                    // and the display may take the pixels its edges cross either way.
                    int in = 0, wrong = 0;
                    for (int y = 1; y + 1 < at.height(); ++y)
                        for (int x = 1; x + 1 < at.width(); ++x) {
                            bool allIn = true, allOut = true;
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx) {
                                    const int m = inside[size_t(y + dy) * size_t(at.width()) + size_t(x + dx)];
                                    allIn = allIn && m == 255;
                                    allOut = allOut && m == 0;
                                }
                            const std::uint8_t* p = clipped.at(x, y);
                            const std::uint8_t* w = whole.at(x, y);
                            if (allIn) {
                                ++in;
                                wrong += p[0] != w[0] || p[1] != w[1] || p[2] != w[2];
                            } else if (allOut) {
                                wrong += p[0] != 255 || p[1] != 255 || p[2] != 255;
                            }
                        }
                    EXPECT_GT(in, 500);
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

// The frame of an image clipped by a triangle, drawn over white: its three edges, the one
// back to the first point too, and nothing of the image's own edges.
TEST_F(DisplayClip, TheFrameRunsAroundTheWholeOutline)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 60x44 xc:white -type TrueColor -depth 8 '" + folder.file("white.tif") + "'"));
    const Placement at(30);
    for (const Outline& outline : {kOutlines[0], kOutlines[2]}) {
        SCOPED_TRACE(outline.name);
        ASSERT_EQ(runScript("APPLOAD VexiPixaDefImp\nNEW\nIMAGEATTACH white.tif 0,0 1 30\n" + clipLine(at, outline) +
                            "DISPLAY framed.png " + at.window() + "\nQUIT DISCARD\n"),
                  0)
            << slurp(folder.file("err.txt"));
        EXPECT_EQ(slurp(folder.file("out.txt")).find("nothing changed"), std::string::npos);
        const apptest::Picture framed = apptest::readWithPillow(folder.file("framed.png"));
        ASSERT_EQ(framed.width, at.width());
        auto inkNear = [&](double px, double py) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = int(std::lround(px)) + dx, y = int(std::lround(py)) + dy;
                    if (x >= 0 && y >= 0 && x < framed.width && y < framed.height && framed.at(x, y)[0] == 0)
                        return true;
                }
            return false;
        };
        const auto& points = outline.points;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto [u0, v0] = points[i];
            const auto [u1, v1] = points[(i + 1) % points.size()];
            for (double t : {0.25, 0.5, 0.75}) {
                double px, py;
                at.picture(u0 + t * (u1 - u0), v0 + t * (v1 - v0), px, py);
                EXPECT_TRUE(inkNear(px, py)) << "edge " << i << " at " << t;
            }
        }
        // The image's own corner lies outside the outline: no frame there.
        double px, py;
        at.picture(0, 0, px, py);
        EXPECT_FALSE(inkNear(px, py));
    }
}

}  // namespace
