// IMAGERUBBERSHEET: an image of coloured blocks warped by control points typed in the
// drawing, shown at one pixel a unit, against GDAL's warp of the same file with the same
// points (polynomials: gdal_translate's GCPs, gdalwarp -order n, nearest sampling, no
// approximation) and against scipy's piecewise-linear interpolation between the points
// (triangles); and the words and points the command refuses.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Planora;

// The image: 60 x 40 pixels, blocks of 4 x 4 in random colours, attached at the origin
// one unit a pixel (its top edge at y 40).
constexpr char kImage[] = "-size 15x10 xc: -seed 7 -fx 'rand()' -scale 400% -type TrueColor -depth 8";
constexpr int kWindowWidth = 110, kWindowHeight = 90;

// The oracle: from pairs.txt (x y X Y a line, drawing units), model.txt (0 for triangles,
// else the order) and the window (window.txt: left bottom right top, aligned to the grid of
// the warped image), the picture it should show there over white (expected.rgb).
constexpr char kOracle[] = R"(
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
pairs = np.loadtxt('pairs.txt', ndmin=2); order = int(open('model.txt').read())
window = [float(v) for v in open('window.txt').read().split()]
W, H = int(round(window[2] - window[0])), int(round(window[3] - window[1]))
src = gdal.Open('blocks.tif'); sw, sh = src.RasterXSize, src.RasterYSize
# Pixel centres of the image stand at whole numbers, y down: a drawing point x, y is the
# pixel position x - 0.5, sh - y - 0.5; GDAL counts pixels from their edges, y down.
sx, sy = pairs[:, 0] - 0.5, sh - pairs[:, 1] - 0.5
dx, dy = pairs[:, 2] - 0.5, sh - pairs[:, 3] - 0.5
# The window's pixel i covers the drawing's left + i to left + i + 1; row j, y from top - j
# down by one.
left, top = window[0], window[3]
if order:
    gcps = sum([['-gcp', repr(p[0]), repr(sh - p[1]), repr(p[2]), repr(p[3])] for p in pairs], [])
    gdal.Translate('gcp.tif', 'blocks.tif', options=gcps)
    gdal.Warp('warped.tif', 'gcp.tif', options=['-order', str(order), '-r', 'near', '-et', '0', '-dstalpha',
                                                '-tr', '1', '1', '-te'] + [repr(v) for v in window])
    warped = gdal.Open('warped.tif').ReadAsArray().astype(np.float64)
    rgb, alpha = warped[:3], warped[3:4] / 255
    picture = np.rint(rgb * alpha + 255 * (1 - alpha)).transpose(1, 2, 0)
else:
    from scipy.interpolate import LinearNDInterpolator
    j, i = np.mgrid[0:H, 0:W]
    at = LinearNDInterpolator(np.stack([dx, dy], -1), np.stack([sx, sy], -1))(left + i, sh - (top - j))
    x, y = np.floor(at[..., 0] + 0.5), np.floor(at[..., 1] + 0.5)
    inside = (x >= 0) & (x < sw) & (y >= 0) & (y < sh)
    image = src.ReadAsArray().transpose(1, 2, 0)
    picture = np.where(inside[..., None], image[np.where(inside, y, 0).astype(int), np.where(inside, x, 0).astype(int)],
                       255)
picture.astype(np.uint8).tofile('expected.rgb')
)";

struct Pair {
    double x, y, X, Y;
};

// The origin (the outer lower-left corner) of the drawing's one image, from its exchange
// text: the image entity's group 10 and 20 values.
bool imageOrigin(const std::string& plx, double origin[2])
{
    std::smatch found;
    if (!std::regex_search(plx, found, std::regex("\n100\nDrDbRasterImage\n10\n([^\n]+)\n20\n([^\n]+)\n")))
        return false;
    origin[0] = std::stod(found[1]);
    origin[1] = std::stod(found[2]);
    return true;
}

class EditRubberSheet : public Planora {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PixaTest::runCommand(std::string("/usr/bin/convert ") + kImage + " '" + folder.file("blocks.tif") +
                                         "'"));
    }

    // Runs the warp; the share of the window's pixels that differ from the oracle's. The
    // window is aligned to the grid of the warped image, where the drawing places it: a
    // first run writes the drawing's exchange text, which holds the image's origin.
    double mismatch(const std::string& model, int order, const std::vector<Pair>& pairs)
    {
        std::ostringstream list, words;
        list.precision(17);
        for (const Pair& p : pairs) {
            list << p.x << ' ' << p.y << ' ' << p.X << ' ' << p.Y << '\n';
            words << ' ' << p.x << ',' << p.y << ' ' << p.X << ',' << p.Y;
        }
        const std::string warp = "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nCMDLOAD planora-edit\nIMAGERUBBERSHEET 19 " +
                                 model + words.str() + "\n";
        writeFile("placed.scr", warp + "PLXOUT warped.plx\nQUIT DISCARD\n");
        if (run("--script placed.scr").status != 0)
            return 1;
        double origin[2] = {};
        if (!imageOrigin(apptest::slurp(folder.file("warped.plx")), origin))
            return 1;
        const double window[4] = {origin[0] - 10, origin[1] - 10, origin[0] - 10 + kWindowWidth,
                                  origin[1] - 10 + kWindowHeight};
        std::ostringstream numbers, corners;
        numbers.precision(17);
        corners.precision(17);
        numbers << window[0] << ' ' << window[1] << ' ' << window[2] << ' ' << window[3];
        corners << window[0] << ',' << window[1] << ' ' << window[2] << ',' << window[3];
        writeFile("window.txt", numbers.str());
        writeFile("pairs.txt", list.str());
        writeFile("model.txt", std::to_string(order));
        writeFile("oracle.py", kOracle);
        if (!PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 oracle.py"))
            return 1;
        writeFile("warp.scr", warp + "IMAGEFRAME 0\nDISPLAY warped.png WINDOW " + corners.str() + "\nQUIT DISCARD\n");
        const Outcome r = run("--script warp.scr");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("IMAGERUBBERSHEET: done."), std::string::npos) << r.out;
        // The module writes no lines of its own work (sites, bisectors, vertices, edges).
        EXPECT_FALSE(std::regex_search(r.out, std::regex(R"((^|\n)[slve]( -?\d+(\.\d+)?)+\n)"))) << r.out;
        const apptest::Picture shown = apptest::readWithPillow(folder.file("warped.png"));
        const PixaTest::Bytes expected = PixaTest::readFileBytes(folder.file("expected.rgb"));
        if (shown.width != kWindowWidth || shown.height != kWindowHeight || expected.size() != shown.rgb.size())
            return 1;
        int differing = 0, coloured = 0;
        for (size_t i = 0; i < expected.size(); i += 3) {
            differing += expected[i] != shown.rgb[i] || expected[i + 1] != shown.rgb[i + 1] ||
                         expected[i + 2] != shown.rgb[i + 2];
            coloured += expected[i] + expected[i + 1] + expected[i + 2] != 3 * 255;
        }
        // The warped image keeps a good part of the image's 2400 pixels.
        EXPECT_GT(coloured, 600) << model;
        return double(differing) / double(coloured);
    }
};

// Points spread over the image (steps of irrational fractions, so that no three lie on
// a line), bent: each moves by a quadratic and a cubic part, which tell the orders apart.
std::vector<Pair> bent(int count)
{
    std::vector<Pair> pairs;
    for (int k = 0; k < count; ++k) {
        double whole = 0;
        const double x = 3 + 54 * std::modf(0.5 + k * 0.6180339887, &whole);
        const double y = 3 + 34 * std::modf(0.2 + k * 0.4142135623, &whole);
        const double u = x / 60 - 0.5, v = y / 40 - 0.5;
        pairs.push_back({x, y, x + 4 + 6 * u * u - 12 * v * v * v + 3 * v, y - 2 + 8 * u * v + 10 * u * u * u + 2 * u});
    }
    return pairs;
}

// Blocks 4 pixels wide leave few pixels whose source lies within rounding of a block's
// edge, where the two programs may round apart.
TEST_F(EditRubberSheet, WarpsAsGdalAndScipyDo)
{
    const struct {
        const char* model;
        int order;
        int pairs;
    } cases[] = {{"POLYNOMIAL 1", 1, 5}, {"POLYNOMIAL 2", 2, 8}, {"POLYNOMIAL 3", 3, 12}, {"TRIANGLES", 0, 16}};
    for (const auto& c : cases)
        EXPECT_LT(mismatch(c.model, c.order, bent(c.pairs)), 0.01) << c.model;
}

// The grid ticks of a scanned map: control points on a grid. A 3 x 3 and a 5 x 4 grid of
// the image go to points bent as above (the bend makes thin triangles on the hull whose
// image corners lie on one line of the grid); and points unevenly spaced go to a 5 x 4
// grid, whose cells have their corners on a circle (the warp is affine in each cell, so
// either diagonal gives scipy's picture).
TEST_F(EditRubberSheet, GridsOfPointsWarpAsScipyDoes)
{
    const auto bend = [](double x, double y) {
        const double u = x / 60 - 0.5, v = y / 40 - 0.5;
        return Pair{x, y, x + 4 + 6 * u * u - 12 * v * v * v + 3 * v, y - 2 + 8 * u * v + 10 * u * u * u + 2 * u};
    };
    std::vector<Pair> ticks3, ticks5, uneven;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            ticks3.push_back(bend(5 + 25 * i, 5 + 15 * j));
    const double columns[] = {4, 15, 27, 40, 55}, rows[] = {5, 12, 24, 35};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            ticks5.push_back(bend(4 + 13 * i, 4 + 10.5 * j));
            uneven.push_back({columns[i] + 0.1 * rows[j], rows[j], 2 + 13.3 * i, 1 + 11.3 * j});
        }
    EXPECT_LT(mismatch("TRIANGLES", 0, ticks3), 0.01) << "3 x 3";
    EXPECT_LT(mismatch("TRIANGLES", 0, ticks5), 0.01) << "5 x 4";
    EXPECT_LT(mismatch("TRIANGLES", 0, uneven), 0.01) << "to a 5 x 4 grid";
}

// Triangles that move or scale the image as a whole land every pixel exactly: the warped
// image shows as the image attached at the place and scale the points say, one pixel a
// unit, and its saved TIFF holds the image's pixels (each repeated as the scale says) and
// no more. Points on pixel corners (as the six pairs a user types at the image's corners)
// and at pixel centres, moves by whole and by part pixels, a scaling about a point off the
// image and a 3 x 3 grid scaled and moved. Each warp has an image of its own, a thousand
// units from the last; the display's window sits a quarter pixel off the grid, so that a
// picture off by half a pixel shows, and samples plainly (the full display filters an image
// attached at scale 3).
TEST_F(EditRubberSheet, TranslationsScalingsAndGridsLandEveryPixelExactly)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 24x16 xc: -seed 9 -fx 'rand()' -type TrueColor -depth 8 '" +
                                     folder.file("noise.tif") + "'"));
    const std::vector<std::pair<double, double>> corners = {{0, 0}, {24, 0}, {24, 16}, {0, 16}, {12, 8}, {6, 10}};
    const std::vector<std::pair<double, double>> centres = {{0.5, 0.5},   {23.5, 0.5}, {23.5, 15.5},
                                                            {0.5, 15.5}, {11.5, 7.5}, {5.5, 10.5}};
    std::vector<std::pair<double, double>> grid;
    for (double y : {0, 8, 16})
        for (double x : {0, 12, 24})
            grid.push_back({x, y});
    const struct {
        const char* label;
        const std::vector<std::pair<double, double>>& points;
        double x, y, scale;  // where and how large the image lands: X = x + scale * point
    } cases[] = {{"moved by 10,5, points on pixel corners", corners, 10, 5, 1},
                 {"moved by 10,5, points at pixel centres", centres, 10, 5, 1},
                 {"moved by 3.5,-2.25", corners, 3.5, -2.25, 1},
                 {"scaled by 2 about 7,3", corners, -7, -3, 2},
                 {"a 3 x 3 grid scaled by 3 and moved", grid, -4, 1, 3}};
    // The images are attached before anything else makes objects: their handles follow
    // one another.
    std::string images = "APPLOAD VexiIb\n", warped = "IMAGEFRAME 0\nCMDLOAD planora-edit\n",
                attached = "APPLOAD VexiIb\nIMAGEFRAME 0\n";
    std::ostringstream display;
    display.precision(17);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const double away = 1000.0 * double(k);
        std::ostringstream handle, pairs, place;
        handle << std::hex << std::uppercase << 0x19 + 3 * k;
        pairs.precision(17);
        for (const auto& [x, y] : cases[k].points)
            pairs << ' ' << away + x << ',' << y << ' ' << away + cases[k].x + cases[k].scale * x << ','
                  << cases[k].y + cases[k].scale * y;
        place << away + cases[k].x << ',' << cases[k].y << ' ' << cases[k].scale;
        images += "IMAGEATTACH noise.tif " + std::to_string(int(away)) + ",0 1\n";
        warped += "IMAGERUBBERSHEET " + handle.str() + " TRIANGLES" + pairs.str() + "\n";
        attached += "IMAGEATTACH noise.tif " + place.str() + "\n";
        display.str("");
        display << "DISPLAY shown" << k << ".png WINDOW " << away - 20.25 << ",-20.25 " << away + 80.75 << ",60.75 QUICK\n";
        warped += display.str();
        std::string reference = display.str();
        attached += reference.replace(reference.find("shown"), 5, "expected");
    }
    writeFile("warped.scr", images + warped + "SAVEAS d.pld\nQUIT\n");
    writeFile("attached.scr", attached + "QUIT DISCARD\n");
    const Outcome w = run("--script warped.scr"), a = run("--script attached.scr");
    ASSERT_EQ(w.status, 0) << w.err;
    ASSERT_EQ(a.status, 0) << a.err;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const apptest::Picture shown = apptest::readWithPillow(folder.file("shown" + std::to_string(k) + ".png"));
        const apptest::Picture expected = apptest::readWithPillow(folder.file("expected" + std::to_string(k) + ".png"));
        ASSERT_EQ(shown.width, 101) << cases[k].label;
        ASSERT_EQ(expected.width, 101) << cases[k].label;
        int differing = 0;
        for (size_t i = 0; i < shown.rgb.size(); i += 3)
            differing += std::memcmp(&shown.rgb[i], &expected.rgb[i], 3) != 0;
        EXPECT_EQ(differing, 0) << cases[k].label;
    }
    // The saved TIFFs: the three moves keep the image's pixels as they are, the scalings
    // repeat each pixel 2 and 3 times each way.
    const apptest::Picture source = apptest::readWithPillow(folder.file("noise.tif"));
    std::map<int, int> scales;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("d-noise", 0) != 0)
            continue;
        const apptest::Picture saved = apptest::readWithPillow(entry.path().string());
        const int scale = saved.width / source.width;
        ++scales[scale];
        ASSERT_GT(scale, 0) << name;
        EXPECT_EQ(saved.width, source.width * scale) << name;
        ASSERT_EQ(saved.height, source.height * scale) << name;
        int differing = 0;
        for (int y = 0; y < saved.height; ++y)
            for (int x = 0; x < saved.width; ++x)
                differing += std::memcmp(saved.at(x, y), source.at(x / scale, y / scale), 3) != 0;
        EXPECT_EQ(differing, 0) << name;
    }
    EXPECT_EQ(scales, (std::map<int, int>{{1, 3}, {2, 1}, {3, 1}}));
}

TEST_F(EditRubberSheet, RefusesWhatItCannotFit)
{
    // Words the command cannot use stop the script with its usage; what the module
    // refuses it says, and the script goes on with the image as it was.
    const std::vector<std::string> bad = {
        "IMAGERUBBERSHEET 19",
        "IMAGERUBBERSHEET 19 SPLINE 0,0 1,1 5,0 6,1 0,5 1,6",
        "IMAGERUBBERSHEET 19 POLYNOMIAL 4 0,0 1,1 5,0 6,1 0,5 1,6",
        "IMAGERUBBERSHEET 19 POLYNOMIAL 1.5 0,0 1,1 5,0 6,1 0,5 1,6",
        "IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,1 5,0 6,1",
        "IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,1 5,0 6,1 0,5",
        "IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,1 5,0 6,1 0,5 x",
    };
    for (const std::string& line : bad) {
        writeFile("bad.scr", "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nCMDLOAD planora-edit\n" + line + "\n");
        const Outcome r = run("--script bad.scr");
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_NE(r.err.find("usage: IMAGERUBBERSHEET handle"), std::string::npos) << line << r.err;
    }
    writeFile("refused.scr",
              "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nCMDLOAD planora-edit\n"
              // Points on one line fit no triangle and no plane.
              "IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,1 10,10 11,11 20,20 21,21\n"
              "IMAGERUBBERSHEET 19 POLYNOMIAL 1 0,0 1,1 10,10 11,11 20,20 21,21\n"
              // Five pairs fit no second order.
              "IMAGERUBBERSHEET 19 POLYNOMIAL 2 0,0 1,1 50,0 51,1 50,30 51,31 0,30 1,31 25,15 26,16\n"
              "IMAGERUBBERSHEET FFFFF TRIANGLES 0,0 1,1 50,0 51,1 50,30 51,31\n"
              // Thousands of millions of pixels a side.
              "IMAGERUBBERSHEET 19 POLYNOMIAL 1 0,0 0,0 60,0 5e9,0 60,40 5e9,3e9\n"
              "IMAGEFRAME 0\nDISPLAY same.png WINDOW 0,0 60,40\nQUIT DISCARD\n");
    // Each refusal fails its command; from standard input the next is tried all the same.
    const Outcome r = typed("", apptest::slurp(folder.file("refused.scr")));
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* said :
         {"the points make no triangles to map the image by: fewer than three lie off one line, within rounding, in "
          "the image or in the drawing, a triangle inside the others has its corners on one line, or a point is "
          "beyond what numbers hold; the image is as it was (-46 eInvalidTransformation)\n",
          "no polynomial of order 1 fits the points: its terms depend on one another (too few points lie off one "
          "line, within rounding, in the image or in the drawing), or a point is beyond what numbers hold; the image "
          "is as it was (-46 eInvalidTransformation)\n",
          "5 pairs of points carry a polynomial of order 1 at most, not 2; the image is as it was (-2 "
          "eInvalidParameter)\n",
          "no object has the handle FFFFF", "the warped image would be too large; the image is as it was\n"})
        EXPECT_NE(r.err.find(std::string("planora: IMAGERUBBERSHEET: ") + said), std::string::npos) << said << r.err;
    // The handle no object has reaches no module.
    size_t answers = 0;
    for (size_t at = r.err.find(" (-"); at != std::string::npos; at = r.err.find(" (-", at + 1))
        ++answers;
    EXPECT_EQ(answers, 3u) << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
    writeFile("plain.scr", "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nIMAGEFRAME 0\nDISPLAY plain.png WINDOW 0,0 60,40\nQUIT DISCARD\n");
    EXPECT_EQ(run("--script plain.scr").status, 0);
    EXPECT_EQ(apptest::readWithPillow(folder.file("same.png")).rgb, apptest::readWithPillow(folder.file("plain.png")).rgb);
}

// Points on one line but for rounding, and points whose squares no double holds, fit
// nothing: the module refuses them as points no transformation fits, and the image stays
// as it was.
TEST_F(EditRubberSheet, RefusesPointsOnALineButForRoundingOrPastWhatDoublesHold)
{
    std::ostringstream onALine;
    onALine.precision(17);
    for (int k = 0; k < 200; ++k)
        onALine << ' ' << k * 0.1 << ',' << k * 0.3 << ' ' << 2 + k * 0.1 << ',' << 1 + k * 0.3;
    const std::string far = " 0,0 1,1 50,0 51,1 50,30 51,31 1e308,-1e308 1,1e308";
    // Each refusal in a script of its own: its lines are longer than a terminal takes.
    const std::string start = "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nCMDLOAD planora-edit\n";
    const std::string refused = "; the image is as it was (-46 eInvalidTransformation)\n";
    for (const std::string& points : {onALine.str(), far})
        for (const char* model : {"TRIANGLES", "POLYNOMIAL 1"}) {
            writeFile("degenerate.scr", start + "IMAGERUBBERSHEET 19 " + model + points + "\nQUIT DISCARD\n");
            const Outcome r = run("--script degenerate.scr");
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(refused), std::string::npos) << model << r.err;
            EXPECT_EQ(r.out.find("IMAGERUBBERSHEET: done."), std::string::npos) << r.out;
        }
    // The image shows as it was.
    writeFile("degenerate.scr", start + "IMAGEFRAME 0\nDISPLAY same.png WINDOW 0,0 60,40\nQUIT DISCARD\n");
    ASSERT_EQ(run("--script degenerate.scr").status, 0);
    writeFile("plain.scr", "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nIMAGEFRAME 0\nDISPLAY plain.png WINDOW 0,0 60,40\nQUIT DISCARD\n");
    EXPECT_EQ(run("--script plain.scr").status, 0);
    EXPECT_EQ(apptest::readWithPillow(folder.file("same.png")).rgb, apptest::readWithPillow(folder.file("plain.png")).rgb);
}

// Twice the signed area of the triangle of three points: its sign tells which way round
// they go.
double turn(const double* a, const double* b, const double* c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Points whose triangles go round one way in the image and the other way in the drawing
// would show the image mirrored over itself: refused, naming a triangle's pairs, and the
// image is as it was. Two drawing points swapped (a mis-click): the triangle of the centre
// and the two swapped corners turns over, and the two beside it lie flat in the image on
// the outline and are left out, so that triangle is the one told. An image point moved
// past its neighbour on a grid turns over a triangle of the edge they share, whichever
// diagonals the grid takes: the pairs told go round one way in the image and the other in
// the drawing, worked here from the points typed. The same grid warped without a fold is
// taken.
TEST_F(EditRubberSheet, RefusesFoldsAndSaysWhichPairsFold)
{
    const std::string swapped = "5,5 55,5 55,5 5,5 55,35 55,35 5,35 5,35 30,20 30,20";
    // Pairs of the image point, then the drawing point, as typed.
    const double grid[][4] = {{5, 5, 5, 5},    {58, 5, 30, 5},  {55, 5, 55, 5},
                              {5, 35, 5, 35},  {30, 35, 30, 35}, {55, 35, 55, 35}};
    std::ostringstream past;
    for (const auto& p : grid)
        past << ' ' << p[0] << ',' << p[1] << ' ' << p[2] << ',' << p[3];
    writeFile("fold.scr", "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nCMDLOAD planora-edit\n"
                          "IMAGERUBBERSHEET 19 TRIANGLES " + swapped + "\nIMAGERUBBERSHEET 19 TRIANGLES" + past.str() +
                          "\nIMAGEFRAME 0\nDISPLAY same.png WINDOW 0,0 60,40\n"
                          "IMAGERUBBERSHEET 19 TRIANGLES 5,5 5,5 34,8 30,5 55,5 55,5 5,35 5,35 28,31 30,35 "
                          "55,35 55,35\nQUIT DISCARD\n");
    const Outcome r = typed("", apptest::slurp(folder.file("fold.scr")));
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string head = "planora: IMAGERUBBERSHEET: the points of pairs ";
    const std::string tail = " go round one way in the image and the other way in the drawing: their triangle would "
                             "show the image mirrored over itself (a fold); the image is as it was (-46 "
                             "eInvalidTransformation)\n";
    const size_t first = r.err.find(head + "1, 2 and 5" + tail);
    EXPECT_NE(first, std::string::npos) << r.err;
    const std::regex told(head + R"((\d), (\d) and (\d))");
    std::smatch pairs;
    const std::string afterFirst = first == std::string::npos ? r.err : r.err.substr(first + head.size());
    ASSERT_TRUE(std::regex_search(afterFirst, pairs, told)) << r.err;
    int k[3];
    for (int n = 0; n < 3; ++n) {
        k[n] = std::stoi(pairs[n + 1]) - 1;
        ASSERT_GE(k[n], 0);
        ASSERT_LT(k[n], 6);
    }
    EXPECT_NE(turn(grid[k[0]], grid[k[1]], grid[k[2]]) > 0,
              turn(grid[k[0]] + 2, grid[k[1]] + 2, grid[k[2]] + 2) > 0)
        << pairs[0];
    EXPECT_NE(r.out.find("IMAGERUBBERSHEET: done."), std::string::npos) << r.out;
    writeFile("plain.scr", "APPLOAD VexiIb\nIMAGEATTACH blocks.tif 0,0 1\nIMAGEFRAME 0\nDISPLAY plain.png WINDOW 0,0 60,40\nQUIT DISCARD\n");
    EXPECT_EQ(run("--script plain.scr").status, 0);
    EXPECT_EQ(apptest::readWithPillow(folder.file("same.png")).rgb, apptest::readWithPillow(folder.file("plain.png")).rgb);
}

}  // namespace
