// A turned image over another, in every data model: each image covers its own frame and
// nothing else. Where the upper image's bounding box reaches past its turned frame, the
// image below shows; well inside the turned frame, the upper image's own colour shows.
// The images are of one colour each, so the expected picture is worked by hand from the
// geometry: no pixel near an edge is judged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The lower image: 80 x 80 at the origin. The upper: 40 x 30 at (20, 20), turned 30 degrees.
constexpr int kLower = 80;
constexpr double kUpperX = 20, kUpperY = 20, kUpperW = 40, kUpperH = 30, kTurn = 30;
const std::uint8_t kLowerColour[3] = {10, 120, 200};
const std::uint8_t kUpperColour[3] = {200, 40, 40};

struct Model {
    const char* name;
    const char* file;
    const char* convert;  // ImageMagick's options that make it, before the file name
    std::uint8_t colour[3];
};

const Model kModels[] = {
    {"bitonal", "upper-bitonal.tif", "-size 40x30 xc:black -type Bilevel -compress Group4", {0, 0, 0}},
    {"gray8", "upper-gray8.tif", "-size 40x30 xc:'gray(90)' -type Grayscale -depth 8", {90, 90, 90}},
    // A second colour in the corner pixel makes a palette of two.
    {"palette", "upper-palette.png", "-size 40x30 xc:'rgb(200,40,40)' -fill yellow -draw 'point 0,0' PNG8:",
     {200, 40, 40}},
    {"rgb", "upper-rgb.tif", "-size 40x30 xc:'rgb(200,40,40)' -type TrueColor -depth 8", {200, 40, 40}},
    {"rgba", "upper-rgba.png", "-size 40x30 xc:'rgba(200,40,40,1)' -alpha set PNG32:", {200, 40, 40}},
};

// Where a picture pixel's centre lies against the upper image's frame, in its pixels
// (0..40, 0..30 from its upper-left corner), at one picture pixel a drawing unit with the
// picture's upper-left corner at the drawing's (0, 80).
void upperPoint(int x, int y, double& u, double& v)
{
    const double c = std::cos(kTurn * kPi / 180), s = std::sin(kTurn * kPi / 180);
    // The frame's upper-left corner in the drawing: the origin plus the turned height.
    const double topX = kUpperX - kUpperH * s, topY = kUpperY + kUpperH * c;
    const double dx = (x + 0.5) - topX, dy = (kLower - (y + 0.5)) - topY;
    u = dx * c + dy * s;
    v = dx * s - dy * c;
}

// Each display's name and its options: the own renderers in an organisation with alpha and
// in a packed one without, the engine's, and plain sampling.
const std::pair<const char*, const char*> kDisplays[] = {
    {"org3", "ORG 3"}, {"org8", "ORG 8"}, {"engine", "ENGINE"}, {"quick", "QUICK"}};

class DisplayCover : public apptest::Planora {};

TEST_F(DisplayCover, ATurnedImageShowsTheImageBelowAroundItsFrameInEveryModel)
{
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() +
                                     "' && /usr/bin/convert -size 80x80 xc:'rgb(10,120,200)' -type TrueColor "
                                     "-depth 8 lower.tif"));
    std::string script = "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\n";
    for (const Model& model : kModels) {
        const std::string options = model.convert;
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert " + options +
                                         (options.back() == ':' ? "" : " ") + model.file))
            << model.name;
        script += std::string("NEW DISCARD\nIMAGEFRAME 0\nIMAGEATTACH lower.tif 0,0\nIMAGEATTACH ") + model.file + " 20,20 1 30\n";
        for (const auto& [tag, options] : kDisplays)
            script += std::string("DISPLAY ") + model.name + "-" + tag + ".png WINDOW 0,0 80,80 " + options + "\n";
    }
    const apptest::Outcome r = run("", script + "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");

    for (const Model& model : kModels)
        for (const auto& display : kDisplays) {
                const std::string name = std::string(model.name) + "-" + display.first + ".png";
                SCOPED_TRACE(name);
                const apptest::Picture picture = apptest::readWithPillow(folder.file(name));
                ASSERT_EQ(picture.width, kLower);
                ASSERT_EQ(picture.height, kLower);
                int below = 0, inside = 0, wrongBelow = 0, wrongInside = 0;
                for (int y = 0; y < kLower; ++y)
                    for (int x = 0; x < kLower; ++x) {
                        double u, v;
                        upperPoint(x, y, u, v);
                        const std::uint8_t* p = picture.at(x, y);
                        const bool outside = u < -1.5 || v < -1.5 || u > kUpperW + 1.5 || v > kUpperH + 1.5;
                        const bool within = u > 1.5 && v > 1.5 && u < kUpperW - 1.5 && v < kUpperH - 1.5;
                        if (outside && x > 0 && y > 0 && x < kLower - 1 && y < kLower - 1) {
                            ++below;
                            wrongBelow += p[0] != kLowerColour[0] || p[1] != kLowerColour[1] || p[2] != kLowerColour[2];
                        } else if (within) {
                            ++inside;
                            wrongInside += std::abs(p[0] - model.colour[0]) > 2 || std::abs(p[1] - model.colour[1]) > 2 ||
                                           std::abs(p[2] - model.colour[2]) > 2;
                        }
                    }
                EXPECT_GT(below, 4000);
                EXPECT_GT(inside, 900);
                EXPECT_EQ(wrongBelow, 0) << "pixels of the image below painted over";
                EXPECT_EQ(wrongInside, 0) << "pixels of the turned image not its colour";
            }
}

// Plain sampling draws no blended edge: every pixel whose centre lies in the turned frame
// is the upper image's, every other one the lower image's, to the edge.
TEST_F(DisplayCover, PlainSamplingCoversExactlyThePixelsWhoseCentresLieInTheFrame)
{
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() +
                                     "' && /usr/bin/convert -size 80x80 xc:'rgb(10,120,200)' -type TrueColor "
                                     "-depth 8 lower.tif && /usr/bin/convert -size 40x30 xc:'rgb(200,40,40)' "
                                     "-type TrueColor -depth 8 upper.tif"));
    const apptest::Outcome r = run("", "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nIMAGEATTACH lower.tif 0,0\n"
                                       "IMAGEATTACH upper.tif 20,20 1 30\nDISPLAY q.png WINDOW 0,0 80,80 QUICK\n"
                                       "DISPLAY q8.png WINDOW 0,0 80,80 QUICK ORG 8\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"q.png", "q8.png"}) {
        SCOPED_TRACE(name);
        const apptest::Picture picture = apptest::readWithPillow(folder.file(name));
        ASSERT_EQ(picture.width, kLower);
        int judged = 0, wrong = 0;
        for (int y = 0; y < kLower; ++y)
            for (int x = 0; x < kLower; ++x) {
                double u, v;
                upperPoint(x, y, u, v);
                // Centres within a hair of an edge are left to rounding.
                const double margin = 0.01;
                const bool in = u > margin && v > margin && u < kUpperW - margin && v < kUpperH - margin;
                const bool out = u < -margin || v < -margin || u > kUpperW + margin || v > kUpperH + margin;
                if (!in && !out)
                    continue;
                ++judged;
                const std::uint8_t* want = in ? kUpperColour : kLowerColour;
                const std::uint8_t* p = picture.at(x, y);
                wrong += p[0] != want[0] || p[1] != want[1] || p[2] != want[2];
            }
        EXPECT_GT(judged, 6300);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
