// Every data model a user attaches, turned by the angles a drawing uses, displayed in
// every organisation planora asks for: outside the turned image the picture is the
// display's white, inside it matches ImageMagick's affine distortion of the same file
// (its alpha dropped, for the image is not drawn transparent) laid over white. Beside
// each image lies an all-white one of the same model and angle, which must leave the
// picture white.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "test_paths.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 40, kHeight = 28;
// The all-white twin lies this far right of the image, clear of it at every angle.
constexpr double kTwinX = 3.0 * (kWidth + kHeight);

struct Model {
    const char* name;
    const char* file;     // as attached
    const char* convert;  // ImageMagick's options that make the pattern, then the file
    const char* white;    // the same for the all-white twin
};

// A gradient under coloured blocks and a disc: edges and levels for every model.
#define PATTERN "-size 40x28 gradient:navy-gold -fill crimson -draw 'rectangle 4,4 15,12' " \
                "-fill 'rgb(40,200,90)' -draw 'circle 28,16 28,24' -fill white -draw 'rectangle 20,3 36,6' "
const Model kModels[] = {
    {"bitonal", "bitonal.tif", PATTERN "-colorspace gray -threshold 50% -type Bilevel -compress Group4",
     "-size 40x28 xc:white -type Bilevel -compress Group4"},
    {"gray4", "gray4.png", PATTERN "-colorspace gray -type Grayscale -depth 4", "-size 40x28 xc:white -type Grayscale -depth 4"},
    {"gray8", "gray8.tif", PATTERN "-colorspace gray -type Grayscale -depth 8", "-size 40x28 xc:white -type Grayscale -depth 8"},
    {"palette4", "palette4.png", PATTERN "-colors 12 -type Palette -depth 4", "-size 40x28 xc:white -colors 2 -type Palette -depth 4"},
    {"palette8", "palette8.gif", PATTERN "-colors 120", "-size 40x28 xc:white -colors 2"},
    {"rgb", "rgb.tif", PATTERN "-type TrueColor -depth 8", "-size 40x28 xc:white -type TrueColor -depth 8"},
    {"rgba", "rgba.png", PATTERN "-alpha set -channel A -fx '0.55+0.45*(i/w)' +channel -type TrueColorAlpha PNG32:",
     "-size 40x28 xc:white -alpha set -type TrueColorAlpha PNG32:"},
};
const double kAngles[] = {0, 15, 30, 90, -45, 180};
const int kOrganisations[] = {3, 4, 5, 6, 7, 8};

using apptest::slurp;

// Where the display puts things: the two images' extents with a margin of one pixel, at
// one pixel a drawing unit; picture coordinates are ImageMagick's (pixel edges whole).
struct Placement {
    double c, s, minX, maxY;
    int width, height;

    explicit Placement(double degrees)
        : c(std::cos(degrees * kPi / 180)), s(std::sin(degrees * kPi / 180))
    {
        double lowX = 1e9, highX = -1e9, lowY = 1e9, highY = -1e9;
        for (double origin : {0.0, kTwinX})
            for (auto [u, v] : {std::pair{0.0, 0.0}, {1.0 * kWidth, 0.0}, {0.0, 1.0 * kHeight}, {1.0 * kWidth, 1.0 * kHeight}}) {
                double x, y;
                drawing(origin, u, v, x, y);
                lowX = std::min(lowX, x), highX = std::max(highX, x);
                lowY = std::min(lowY, y), highY = std::max(highY, y);
            }
        minX = lowX - 1, maxY = highY + 1;
        width = int(std::ceil(highX + 1 - minX - 1e-9));
        height = int(std::ceil(maxY - (lowY - 1) - 1e-9));
    }
    // Image edge point (u, v), v down from the top row, of the image attached at (origin, 0).
    void drawing(double origin, double u, double v, double& x, double& y) const
    {
        x = origin + u * c - (kHeight - v) * s;
        y = u * s + (kHeight - v) * c;
    }
    // The pattern's point (u, v) in the picture.
    std::string affine() const
    {
        // x = (X - minX), y = (maxY - Y) with X, Y the drawing point of (u, v).
        const double sx = c, ry = s, tx = -kHeight * s - minX;
        const double rx = -s, sy = c, ty = maxY - kHeight * c;
        char text[256];
        std::snprintf(text, sizeof text, "%.12g,%.12g,%.12g,%.12g,%.12g,%.12g", sx, rx, ry, sy, tx, ty);
        return text;
    }
    // The pattern's point under the picture's point (x, y).
    void image(double x, double y, double& u, double& v) const
    {
        const double X = x + minX, Y = maxY - y;
        u = X * c + Y * s;
        v = kHeight - (-X * s + Y * c);
    }
};

class DisplayModels : public testing::Test {
protected:
    void make(const std::string& options, const std::string& file)
    {
        // Options ending in a format prefix ("PNG32:") take the file name straight after.
        const bool prefixed = !options.empty() && options.back() == ':';
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert " + options +
                                         (prefixed ? "" : " ") + file))
            << options;
    }

    // ImageMagick's picture of the pattern in the display's place, over white. An image
    // drawn without transparency shows its colours, its own alpha dropped.
    PixaTest::Bytes reference(const std::string& file, const Placement& at)
    {
        const std::string out = folder.file("reference.rgb");
        EXPECT_TRUE(PixaTest::runCommand(
            "/usr/bin/convert '" + folder.file(file) + "' -alpha off -alpha set -virtual-pixel transparent -define distort:viewport=" +
            std::to_string(at.width) + "x" + std::to_string(at.height) + "+0+0 -distort AffineProjection " +
            at.affine() + " -background white -flatten -depth 8 'rgb:" + out + "'"));
        return PixaTest::readFileBytes(out);
    }

    PixaTest::TemporaryFolder folder;
};

// Peak signal to noise of the picture's pixels well inside the pattern against the
// reference, each against the closest of the reference's pixel and its neighbours: the
// display's shears and ImageMagick's filter place an edge within a pixel of each other.
double insidePsnr(const apptest::Picture& picture, const PixaTest::Bytes& expected, const Placement& at)
{
    double sum = 0;
    long count = 0;
    for (int y = 1; y + 1 < picture.height; ++y)
        for (int x = 1; x + 1 < picture.width; ++x) {
            double u, v;
            at.image(x + 0.5, y + 0.5, u, v);
            if (u < 2 || v < 2 || u > kWidth - 2 || v > kHeight - 2)
                continue;
            double best = 1e9;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::uint8_t* e = &expected[(size_t(y + dy) * size_t(picture.width) + size_t(x + dx)) * 3];
                    double d = 0;
                    for (int k = 0; k < 3; ++k)
                        d += double(picture.at(x, y)[k] - e[k]) * double(picture.at(x, y)[k] - e[k]);
                    best = std::min(best, d);
                }
            sum += best;
            count += 3;
        }
    const double mse = sum / double(std::max(count, 1L));
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(DisplayModels, EveryModelAngleAndOrganisationShowsWhiteAroundTheImageAndTheImageWithin)
{
    for (const Model& model : kModels) {
        make(model.convert, model.file);
        make(model.white, std::string("white-") + model.file);
        std::string script = "APPLOAD VexiPixaDefImp\n";
        for (double angle : kAngles) {
            char attach[256];
            std::snprintf(attach, sizeof attach, "IMAGEATTACH %s 0,0 1 %g\nIMAGEATTACH white-%s %g,0 1 %g\n", model.file,
                          angle, model.file, kTwinX, angle);
            script += "NEW DISCARD\nIMAGEFRAME 0\n" + std::string(attach);
            for (int organisation : kOrganisations)
                script += "DISPLAY " + std::string(model.name) + "-" + std::to_string(int(angle)) + "-" +
                          std::to_string(organisation) + ".png ORG " + std::to_string(organisation) + "\n";
        }
        script += "QUIT DISCARD\n";
        std::ofstream(folder.file("models.scr")) << script;
        const int raw = std::system(("cd '" + folder.path() + "' && " PLANORA_EXE
                                     " --script models.scr > out.txt 2> err.txt")
                                        .c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << model.name << ": " << slurp(folder.file("err.txt"));
        EXPECT_EQ(slurp(folder.file("err.txt")), "") << model.name;

        // Pillow reads every picture of the model at once, into raw RGB beside each.
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 -c \"import glob; from PIL import "
                                         "Image; [open(f + '.rgb', 'wb').write(Image.open(f).convert('RGB').tobytes()) "
                                         "for f in glob.glob('" + std::string(model.name) + "-*.png')]\""));
        for (double angle : kAngles) {
            const Placement at(angle);
            const PixaTest::Bytes expected = reference(model.file, at);
            for (int organisation : kOrganisations) {
                const std::string name =
                    std::string(model.name) + "-" + std::to_string(int(angle)) + "-" + std::to_string(organisation) + ".png";
                SCOPED_TRACE(name);
                apptest::Picture picture;
                picture.width = at.width;
                picture.height = at.height;
                picture.rgb = PixaTest::readFileBytes(folder.file(name + ".rgb"));
                ASSERT_EQ(picture.rgb.size(), size_t(at.width) * size_t(at.height) * 3) << "not the display's size";
                ASSERT_EQ(expected.size(), picture.rgb.size());
                int stray = 0;
                for (int y = 0; y < picture.height; ++y)
                    for (int x = 0; x < picture.width; ++x) {
                        double u, v;
                        at.image(x + 0.5, y + 0.5, u, v);
                        const bool outside = u < -1 || v < -1 || u > kWidth + 1 || v > kHeight + 1;
                        const std::uint8_t* p = picture.at(x, y);
                        if (outside && (p[0] != 255 || p[1] != 255 || p[2] != 255))
                            ++stray;
                    }
                EXPECT_EQ(stray, 0) << "pixels other than white outside the image";
                // With alpha in the rows or without (organisations 7 and 8), a translucent
                // image drawn without transparency shows its colours unblended.
                const double psnr = insidePsnr(picture, expected, at);
                EXPECT_GT(psnr, 24.0) << "PSNR " << psnr;
            }
        }
    }
}

}  // namespace
