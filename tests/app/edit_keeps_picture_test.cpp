// An edit changes what it edits and nothing else: over every data model, each edit command
// (a rub in a corner, crops to a disc and to a turned rectangle, a deskew, rubber sheeting by
// a polynomial and by triangles, a transparency colour), with the image drawn opaque and
// transparent, in the full display, QUICK and ENGINE, just edited and once the drawing is
// saved and opened again, every pixel away from the edit shows what the picture showed
// there before it (carried along where the edit moves the picture), and what the image's
// clip hid stays hidden. What a rub removes shows white with the image drawn opaque and
// what lies beneath it drawn transparent, whatever state the edit was made in and whatever
// transparency colour was set before it.
//
// The images are bands of flat colour (two opaque ones, one that the image itself hides,
// one the transparency colour takes) over a green ground, so that a pixel well inside a band
// shows one colour however a renderer or an edit resamples it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/app/edited_picture.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;

constexpr double kPi = 3.14159265358979323846;
// The image: 48 x 36 pixels at the origin, a drawing unit each; bands 12 wide.
constexpr double kWidth = 48, kHeight = 36, kBand = 12;
// The window shown, at one pixel a unit, over the green ground that fills it.
constexpr double kLeft = -8, kBottom = -8, kRight = 60, kTop = 48;
// Pixels this near an edge (of a band, the image, the clip or what the edit took) may show
// either side: the filters reach two pixels, a resampled edge one more.
constexpr double kMargin = 3.5;

// The images and the ground, made by Pillow: bands A (opaque), T (what the image hides
// itself: a clear entry, a clear level, alpha 0, bitonal paper; opaque grey otherwise),
// B (opaque; half transparent in RGBA) and C, the colour IMAGETRANSPARENCY takes.
constexpr char kMaker[] = R"(from PIL import Image
W, H = 48, 36
def bands(mode, values, **save):
    im = Image.new(mode, (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), values[x // 12])
    return im
Image.new('RGB', (68, 56), (0, 128, 0)).save('ground.png')
bands('1', [0, 1, 0, 1]).save('bitonal.tif', compression='group4')
bands('L', [60, 100, 140, 220]).save('gray8.png', transparency=100)
bands('I;16', [60 * 257, 100 * 257, 140 * 257, 220 * 257]).save('gray16.tif')
palette = [200, 30, 30, 90, 90, 90, 30, 30, 200, 250, 210, 0]
clear = bands('P', [0, 1, 2, 3])
clear.putpalette(palette)
clear.save('palette.png', transparency=bytes([255, 0, 255, 255]))
opaque = bands('P', [0, 1, 2, 3])
opaque.putpalette(palette)
opaque.save('palette.tif')
bands('RGB', [(200, 30, 30), (90, 90, 90), (30, 30, 200), (250, 210, 0)]).save('rgb.tif')
bands('RGBA', [(200, 30, 30, 255), (90, 90, 90, 0), (30, 30, 200, 128), (250, 210, 0, 255)]).save('rgba.png')
)";

struct Model {
    const char* name;
    const char* file;
    const char* colour;  // IMAGETRANSPARENCY's words for band C; null: the model takes none
    // Band T is the image's transparent colour (a clear entry or level of its file), which
    // the one IMAGETRANSPARENCY sets replaces: it shows again.
    bool replaced;
};

const Model kModels[] = {
    {"bitonal", "bitonal.tif", nullptr, false},
    {"gray 8", "gray8.png", "220", true},
    {"gray 16", "gray16.tif", nullptr, false},
    {"palette with a transparent entry", "palette.png", "3", true},
    {"palette", "palette.tif", "3", false},
    {"RGB", "rgb.tif", "250,210,0", false},
    {"RGBA", "rgba.png", "250,210,0", false},
};

struct Point {
    double x, y;
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment ab.
double toSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

// Whether p lies inside the polygon, and how far it is from its outline.
bool inside(const std::vector<Point>& polygon, Point p, double& far)
{
    bool in = false;
    far = 1e9;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point a = polygon[i], b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
        far = std::min(far, toSegment(p, a, b));
    }
    return in;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string words(const std::vector<Point>& points)
{
    std::string text;
    for (const Point& p : points)
        text += " " + number(p.x) + "," + number(p.y);
    return text;
}

// The clips, in the drawing: a rectangle that hides the right part, and an L that hides
// the lower right.
const std::vector<Point> kRectangle = {{0, 0}, {30, 0}, {30, 36}, {0, 36}};
const std::vector<Point> kL = {{0, 0}, {30, 0}, {30, 20}, {46, 20}, {46, 36}, {0, 36}};

// The rectangle crop: half sides 18 and 13 about (24, 18), turned by 8 degrees.
std::vector<Point> turnedRectangle()
{
    const double a = 8 * kPi / 180;
    std::vector<Point> corners;
    for (const auto& [sx, sy] : {std::array{-1, -1}, std::array{1, -1}, std::array{1, 1}, std::array{-1, 1}})
        corners.push_back({24 + sx * 18 * std::cos(a) - sy * 13 * std::sin(a),
                           18 + sx * 18 * std::sin(a) + sy * 13 * std::cos(a)});
    return corners;
}

// An affine warp near the identity, and the four corners' pairs that give it.
Point warped(Point p) { return {p.x + 0.03 * p.y + 3, 0.02 * p.x + p.y + 2}; }
Point unwarped(Point p)
{
    // (x, y) from X = x + 0.03 y + 3, Y = 0.02 x + y + 2.
    const double X = p.x - 3, Y = p.y - 2, det = 1 - 0.03 * 0.02;
    return {(X - 0.03 * Y) / det, (Y - 0.02 * X) / det};
}
std::string warpPairs()
{
    std::string pairs;
    for (const Point corner : {Point{0, 0}, Point{48, 0}, Point{48, 36}, Point{0, 36}})
        pairs += words({corner, warped(corner)});
    return pairs;
}

// A turn by 3 degrees about (24, 18), and back.
Point turned(Point p, double degrees)
{
    const double a = degrees * kPi / 180, dx = p.x - 24, dy = p.y - 18;
    return {24 + dx * std::cos(a) - dy * std::sin(a), 18 + dx * std::sin(a) + dy * std::cos(a)};
}

struct Edit {
    const char* name;
    bool colour;  // the transparency colour's row
    // Made on the drawing drawn transparent, saved and opened first, as well: the rows whose
    // edit might depend on what the image's transparency was when it was made.
    bool alsoReopened;
    // Made after a transparency colour was set and the image drawn transparent and opaque
    // again, as well: what the rub removes shows the same whatever came before it.
    bool alsoColoured;
    std::string (*command)(const Model& model);
    // Where the picture's point p stood before the edit.
    Point (*before)(Point p);
    // Whether the point, where it stood before, lies in what the edit changes (or in its
    // reach): a rub's disc, what a crop cut away, the band the colour hides.
    bool (*changes)(Point was);
};

Point same(Point p) { return p; }
bool nothing(Point) { return false; }

const Edit kEdits[] = {
    {"rub", false, true, true, [](const Model&) { return std::string("IMAGERUB 1C CIRCLE 6,30 4"); }, same,
     [](Point was) { return distance(was, {6, 30}) < 4 + kMargin; }},
    {"disc crop", false, false, false, [](const Model&) { return std::string("IMAGECROP 1C CIRCLE 22,18 16"); }, same,
     [](Point was) { return distance(was, {22, 18}) > 16 - kMargin; }},
    {"turned rectangle crop", false, false, false, [](const Model&) { return "IMAGECROP 1C RECT" + words(turnedRectangle()); }, same,
     [](Point was) {
         double far = 0;
         return !inside(turnedRectangle(), was, far) || far < kMargin;
     }},
    {"deskew", false, true, false, [](const Model&) { return std::string("IMAGEDESKEW 1C 24,18 0 3"); },
     [](Point p) { return turned(p, -3); }, nothing},
    {"polynomial", false, false, false, [](const Model&) { return "IMAGERUBBERSHEET 1C POLYNOMIAL 1" + warpPairs(); }, unwarped,
     nothing},
    {"triangles", false, false, false, [](const Model&) { return "IMAGERUBBERSHEET 1C TRIANGLES" + warpPairs(); }, unwarped,
     nothing},
    {"transparency colour", true, true, false,
     [](const Model& model) { return std::string("IMAGETRANSPARENCY 1C ") + model.colour; }, same,
     [](Point was) { return was.x > 3 * kBand - kMargin; }},
};

const char* const kRenderers[] = {"", "QUICK", "ENGINE"};
const char* const kStates[] = {"OFF", "ON"};

// Where an edit is made: on the drawing as attached (drawn opaque), on one drawn transparent
// that was saved and opened again first, or on one given a transparency colour (# its words)
// and drawn transparent and then opaque again first.
struct Start {
    const char* name;
    const char* lines;
    bool colour;
};
const Start kStarts[] = {{"fresh", "", false},
                         {"reopened", "TRANSPARENCY 1C ON\nSAVEAS start-$.pld\nOPEN start-$.pld\n", false},
                         {"coloured", "IMAGETRANSPARENCY 1C #\nTRANSPARENCY 1C ON\nTRANSPARENCY 1C OFF\n", true}};

bool madeFrom(const Edit& edit, const Model& model, const Start& start)
{
    if (edit.colour && !model.colour)
        return false;
    if (start.colour)
        return edit.alsoColoured && model.colour;
    return &start == kStarts || edit.alsoReopened;
}

std::string pictureName(const std::string& stem, const char* state, int renderer)
{
    return stem + "-" + state + "-" + std::to_string(renderer) + ".png";
}

// The displays of the drawing in both states and every renderer, named after stem.
std::string displays(const std::string& stem)
{
    std::string lines;
    for (const char* state : kStates) {
        lines += std::string("TRANSPARENCY 1C ") + state + "\n";
        for (int r = 0; r < 3; ++r)
            lines += "DISPLAY " + pictureName(stem, state, r) + " WINDOW " + number(kLeft) + "," + number(kBottom) +
                     " " + number(kRight) + "," + number(kTop) + " " + kRenderers[r] + "\n";
    }
    return lines;
}

std::string replaced(std::string text, char mark, const std::string& with)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, 1, with);
    return text;
}

class EditKeepsPicture : public apptest::Planora, public testing::WithParamInterface<Model> {};

// The picture's pixel (column, row) as a point of the drawing, and back.
Point centreOf(int column, int row) { return {kLeft + column + 0.5, kTop - row - 0.5}; }
bool pixelOf(Point p, int width, int height, int& column, int& row)
{
    column = int(std::floor(p.x - kLeft));
    row = int(std::floor(kTop - p.y));
    return column >= 0 && row >= 0 && column < width && row < height;
}

// Whether the point, where it stood in the picture before the edit, lies well inside a band
// of the image.
bool wellInsideABand(Point was)
{
    if (was.x < kMargin || was.y < kMargin || was.x > kWidth - kMargin || was.y > kHeight - kMargin)
        return false;
    for (int edge = 1; edge < 4; ++edge)
        if (std::fabs(was.x - edge * kBand) < kMargin)
            return false;
    return true;
}

TEST_P(EditKeepsPicture, EveryPixelAwayFromTheEditShowsAsBeforeAndWhatTheClipHidStaysHidden)
{
    const Model& model = GetParam();
    std::ofstream(folder.file("make.py")) << kMaker;
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 make.py"));

    const std::vector<Point>* const clips[] = {&kRectangle, &kL};
    const auto attached = [&](int clip) {
        return "NEW DISCARD\nIMAGEATTACH ground.png " + number(kLeft) + "," + number(kBottom) + " 1\nIMAGEATTACH " +
               model.file + " 0,0 1\nIMAGEFRAME 0\nIMAGECLIP 1C " + (clip == 0 ? "RECT 0,0 30,36" : "POLY" + words(kL)) +
               "\n";
    };
    std::string script = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
    for (int clip = 0; clip < 2; ++clip)
        script += attached(clip) + displays("before" + std::to_string(clip));
    std::vector<std::string> rows;
    for (size_t e = 0; e < std::size(kEdits); ++e) {
        const Edit& edit = kEdits[e];
        for (const Start& start : kStarts) {
            if (!madeFrom(edit, model, start))
                continue;
            const std::string stem = std::string("e") + std::to_string(e) + start.name;
            rows.push_back(stem);
            script += attached(int(e % 2)) + replaced(replaced(start.lines, '$', stem), '#', model.colour ? model.colour : "") + edit.command(model) + "\n" +
                      displays(stem + "edited") + "SAVEAS " + stem + ".pld\nOPEN " + stem + ".pld\n" +
                      displays(stem + "saved");
        }
    }
    const Outcome r = run("", script + "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    ASSERT_NE(r.out.find("attached: image handle 1C."), std::string::npos) << r.out;

    const std::map<std::string, Picture> shown = apptest::picturesMatching(folder, "*-*-[0-9].png");
    size_t rowIndex = 0;
    for (size_t e = 0; e < std::size(kEdits); ++e) {
        const Edit& edit = kEdits[e];
        const std::vector<Point>& clip = *clips[e % 2];
        for (const Start& start : kStarts) {
            if (!madeFrom(edit, model, start))
                continue;
            const std::string stem = rows[rowIndex++];
            for (const char* phase : {"edited", "saved"})
                for (const char* state : kStates)
                    for (int renderer = 0; renderer < 3; ++renderer) {
                        const std::string name = pictureName(stem + phase, state, renderer);
                        SCOPED_TRACE(std::string(edit.name) + ", " + start.name + ", " + phase + ", TRANSPARENCY " +
                                     state + ", " + (*kRenderers[renderer] ? kRenderers[renderer] : "full"));
                        const auto after = shown.find(name);
                        const auto before = shown.find(pictureName("before" + std::to_string(e % 2), state, renderer));
                        ASSERT_NE(after, shown.end()) << name;
                        ASSERT_NE(before, shown.end());
                        const Picture& now = after->second;
                        const Picture& was = before->second;
                        ASSERT_EQ(now.rgb.size(), was.rgb.size());
                        int compared = 0, wrong = 0, removed = 0;
                        for (int y = 0; y < now.height; ++y)
                            for (int x = 0; x < now.width; ++x) {
                                const Point p = centreOf(x, y);
                                const Point from = edit.before(p);
                                const std::uint8_t* pixel = now.at(x, y);
                                // What the rub removed: white drawn opaque, the ground drawn
                                // transparent.
                                if (e == 0 && distance(p, {6, 30}) < 4 - 1.5) {
                                    const bool opaque = std::string(state) == "OFF";
                                    const std::uint8_t want[3] = {std::uint8_t(opaque ? 255 : 0),
                                                                  std::uint8_t(opaque ? 255 : 128),
                                                                  std::uint8_t(opaque ? 255 : 0)};
                                    if (std::memcmp(pixel, want, 3) != 0 && ++removed <= 3)
                                        ADD_FAILURE() << "rubbed out at " << x << "," << y << ": " << int(pixel[0])
                                                      << "," << int(pixel[1]) << "," << int(pixel[2]);
                                    continue;
                                }
                                // Well outside the clip the picture shows the ground, whatever
                                // the edit did there; well inside, what it showed before, but
                                // where the edit changed the image.
                                double far = 0;
                                const bool inClip = inside(clip, from, far);
                                const bool inT = from.x > kBand - kMargin && from.x < 2 * kBand + kMargin;
                                // Drawn transparent, the colour set before the edit hides band
                                // C, and shows band T again where it replaced the image's own.
                                const bool hiddenByColour = start.colour && std::string(state) == "ON" &&
                                                            (from.x > 3 * kBand - kMargin || (model.replaced && inT));
                                int column = 0, row = 0;
                                if (far < kMargin ||
                                    (inClip && (!wellInsideABand(from) || edit.changes(from) ||
                                               (edit.colour && model.replaced && inT) || hiddenByColour ||
                                               !pixelOf(from, was.width, was.height, column, row))))
                                    continue;
                                ++compared;
                                static const std::uint8_t kGround[3] = {0, 128, 0};
                                const std::uint8_t* expected = inClip ? was.at(column, row) : kGround;
                                if (std::memcmp(pixel, expected, 3) != 0 && ++wrong <= 3)
                                    ADD_FAILURE() << "at " << x << "," << y << ": " << int(pixel[0]) << ","
                                                  << int(pixel[1]) << "," << int(pixel[2]) << " for "
                                                  << int(expected[0]) << "," << int(expected[1]) << ","
                                                  << int(expected[2]);
                            }
                        EXPECT_EQ(wrong, 0);
                        EXPECT_EQ(removed, 0);
                        EXPECT_GT(compared, 100) << "too few pixels compared";
                    }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DataModels, EditKeepsPicture, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<Model>& info) { return apptest::alphanumeric(info.param.name); });

}  // namespace
