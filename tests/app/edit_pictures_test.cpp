// The pictures of edited images in every data model and every renderer: what an edit
// keeps shows as it showed before the edit, what it removes shows removed, and the
// picture is the same once the drawing is saved and opened again; custom images refuse
// every edit. The files 16-bit gray edits are saved to, as other programs read them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/edited_picture.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;
using apptest::Planora;

namespace fs = std::filesystem;

// A gradient under coloured blocks and a disc, 60 x 40 pixels: edges and levels for every
// model.
#define PATTERN                                                                                  \
    "convert -size 60x40 gradient:navy-gold -fill crimson -draw 'rectangle 4,4 20,14' -fill " \
    "'rgb(40,200,90)' -draw 'circle 44,30 44,38' "
// Elevations from 0 to 1500 over the pattern's gray, and a hill-shaded map of them.
#define ELEVATIONS                                                                                   \
    PATTERN "-colorspace gray -depth 16 -type Grayscale elevations.tif && gdal_translate -q -ot Int16 " \
            "-scale 0 65535 0 1500 -a_srs EPSG:32617 -a_ullr 500000 4400000 500060 4399960 elevations.tif \"$F\""
const char* const kColourMap =
    "COLORMAP relief HILLSHADE INTERPOLATE 100 0,96,0 500 200,180,60 1000 120,80,40 1500 255,255,255";

struct Model {
    const char* name;
    const char* file;
    const char* make;  // a shell line that writes $F
    bool custom;
};

const Model kModels[] = {
    {"bitonal", "bitonal.tif", PATTERN "-colorspace gray -threshold 50% -type Bilevel -compress Group4 \"$F\"", false},
    {"gray 8", "gray8.tif", PATTERN "-colorspace gray -type Grayscale -depth 8 \"$F\"", false},
    {"gray 8 min-is-white", "gray8w.tif",
     PATTERN "-colorspace gray -type Grayscale -depth 8 \"$F\" && tiffset -s 262 0 \"$F\"", false},
    {"gray 16", "gray16.tif", PATTERN "-colorspace gray -type Grayscale -depth 16 \"$F\"", false},
    {"gray 16 min-is-white", "gray16w.tif",
     PATTERN "-colorspace gray -type Grayscale -depth 16 \"$F\" && tiffset -s 262 0 \"$F\"", false},
    {"palette", "palette.tif", PATTERN "-colors 40 -type Palette -depth 8 \"$F\"", false},
    {"palette with a transparent entry", "palette.png",
     PATTERN "-colors 40 -fill red -draw 'rectangle 50,2 58,8' -transparent red PNG8:\"$F\"", false},
    {"RGB", "rgb.tif", PATTERN "-type TrueColor -depth 8 \"$F\"", false},
    {"RGBA", "rgba.png", PATTERN "-alpha set -channel A -fx '0.55+0.45*(i/w)' +channel PNG32:\"$F\"", false},
    {"custom", "elevations-int16.tif", ELEVATIONS, true},
};

// Each image lies in a cell of its own, side by side; the edits keep the disc of radius 18
// about 30,20 of the cell and rub a hole of radius 5 about 40,25 in it.
constexpr double kCell = 64;
constexpr double kDiscX = 30, kDiscY = 20, kDisc = 18, kHoleX = 40, kHoleY = 25, kHole = 5;

const char* const kRenderers[] = {"", " QUICK", " ENGINE"};
const char* const kTransparencies[] = {"ON", "OFF"};
// Filtered down, sampled, filtered up; scales at which no pixel centre of the picture
// falls on an edge of the image's pixels (where sampling would pick either).
const double kScales[] = {2.0 / 7, 1, 3.2};

std::string number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

class EditPictures : public Planora {
protected:
    void make(const std::string& shell) { EXPECT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && " + shell)); }
    std::string make(const Model& model)
    {
        EXPECT_TRUE(apptest::makeFile(folder, model.make, model.file)) << model.name;
        return model.file;
    }
    // The lines that attach each model's image in its cell.
    std::string attachAll()
    {
        std::string lines = "APPLOAD VexiIb\nCMDLOAD planora-edit\n" + std::string(kColourMap) + "\n";
        for (size_t i = 0; i < std::size(kModels); ++i)
            lines += std::string(kModels[i].custom ? "CUSTOMATTACH " : "IMAGEATTACH ") + make(kModels[i]) + " " +
                     number(kCell * double(i)) + ",0" + (kModels[i].custom ? " COLORMAP relief" : " 1") + "\n";
        return lines;
    }
    // The pictures of one phase (unedited, edited, reopened), named after it.
    static std::string displays(const std::string& phase, const std::vector<std::string>& handles)
    {
        std::string lines;
        for (const char* transparency : kTransparencies) {
            for (const std::string& handle : handles)
                lines += "TRANSPARENCY " + handle + " " + transparency + "\n";
            for (const char* renderer : kRenderers)
                for (double scale : kScales)
                    lines += "DISPLAY " + pictureName(phase, transparency, renderer, scale) + " WINDOW -2,-2 " +
                             number(kCell * double(std::size(kModels)) - 8) + ",42 SCALE " + number(scale) +
                             renderer + "\n";
        }
        return lines;
    }
    static std::string pictureName(const std::string& phase, const char* transparency, const char* renderer,
                                   double scale)
    {
        return phase + "-" + transparency + "-" + (*renderer ? renderer + 1 : "FULL") + "-" + number(scale) + ".png";
    }
    // The pictures of the phases named, as Pillow reads them, by name.
    std::map<std::string, Picture> pictures(const std::string& phases)
    {
        const std::map<std::string, Picture> read = apptest::picturesMatching(folder, "[" + phases + "]-*-*-*.png");
        EXPECT_FALSE(read.empty());
        return read;
    }
};

// The handles the lines' IMAGEATTACH and CUSTOMATTACH printed, in order.
std::vector<std::string> handlesIn(const std::string& out)
{
    std::vector<std::string> handles;
    for (const char* said : {"attached: image handle ", "attached as custom image "})
        for (size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1)) {
            const size_t from = at + std::strlen(said);
            handles.push_back(out.substr(from, out.find('.', from) - from));
        }
    return handles;
}

// Where a pixel of a picture of the window from -2,-2 lies in the drawing, at the scale.
struct Place {
    int cell;
    double x, y;  // in the cell
};
Place placeOf(int px, int py, double scale)
{
    const double x = -2 + (px + 0.5) / scale, y = 42 - (py + 0.5) / scale;
    const int cell = int(std::floor(x / kCell));
    return {cell, x - kCell * cell, y};
}

// Edited, each renderer, transparent or not, filtered down, sampled and filtered up: every
// pixel well inside what the edits keep shows as it did before them, every pixel well
// inside what they remove shows white while the image is drawn transparent, and the
// picture is the same, to the bit, once the drawing is saved and opened again. Custom
// images take no edit, and show the same throughout.
TEST_F(EditPictures, EveryModelAndRendererShowsTheEditAsBeforeAndOnceReopened)
{
    const std::string attach = attachAll();
    Outcome r = typed("", attach + "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> handles = handlesIn(r.out);
    ASSERT_EQ(handles.size(), std::size(kModels)) << r.out;
    // The custom image's handle was printed last: the cells' handles in the models' order.
    std::vector<std::string> byCell(handles.begin(), handles.end() - 1);
    byCell.push_back(handles.back());

    std::string script = attach + "IMAGEFRAME 0\n" + displays("u", byCell);
    for (size_t i = 0; i < byCell.size(); ++i) {
        const double x = kCell * double(i);
        script += "IMAGECROP " + byCell[i] + " CIRCLE " + number(x + kDiscX) + "," + number(kDiscY) + " " +
                  number(kDisc) + "\nIMAGERUB " + byCell[i] + " CIRCLE " + number(x + kHoleX) + "," +
                  number(kHoleY) + " " + number(kHole) + "\n";
    }
    script += displays("e", byCell) + "SAVEAS edited.pld\nOPEN edited.pld\n" + displays("r", byCell) +
              "QUIT DISCARD\n";
    r = typed("", script);
    // The custom image's two refusals, and nothing else.
    EXPECT_EQ(r.status, 1);
    for (const char* command : {"IMAGECROP", "IMAGERUB"})
        EXPECT_NE(r.err.find(std::string("planora: ") + command + ": " + "an edited elevation grid or band set (a "
                                                                         "custom image of CUSTOMATTACH) cannot be saved"),
                  std::string::npos)
            << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;

    const std::map<std::string, Picture> shown = pictures("ue");
    ASSERT_EQ(shown.size(), 2 * std::size(kTransparencies) * std::size(kRenderers) * std::size(kScales));
    std::vector<int> keptInk(std::size(kModels), 0);
    for (const char* transparency : kTransparencies)
        for (const char* renderer : kRenderers)
            for (double scale : kScales) {
                const std::string name = pictureName("", transparency, renderer, scale);
                SCOPED_TRACE(name);
                const Picture& unedited = shown.at("u" + name);
                const Picture& edited = shown.at("e" + name);
                ASSERT_EQ(edited.rgb.size(), unedited.rgb.size());
                // One encoder writes both: the same pixels are the same bytes.
                EXPECT_TRUE(apptest::slurp(folder.file("r" + name)) == apptest::slurp(folder.file("e" + name)))
                    << "the reopened picture differs";
                const bool transparent = transparency == std::string("ON");
                // The full display filters an image down from its first pixel on: a crop,
                // which moves that pixel, moves where the filter takes its pixels from.
                const bool keptAsBefore = *renderer || scale >= 1;
                // Shapes are rubbed with a pen a unit wide; the filters reach two pixels of
                // the output, and, a pass across and one down, a diagonal of the image's.
                const double margin = 3.5 + 2 / scale;
                std::vector<int> wrong(std::size(kModels), 0);
                for (int py = 0; py < edited.height; ++py)
                    for (int px = 0; px < edited.width; ++px) {
                        const Place at = placeOf(px, py, scale);
                        if (at.cell < 0 || at.cell >= int(std::size(kModels)))
                            continue;
                        const std::uint8_t *p = edited.at(px, py), *was = unedited.at(px, py);
                        const bool same = std::memcmp(p, was, 3) == 0;
                        if (kModels[at.cell].custom) {
                            wrong[size_t(at.cell)] += !same;
                            keptInk[size_t(at.cell)] += !apptest::white(p);
                            continue;
                        }
                        const double disc = std::hypot(at.x - kDiscX, at.y - kDiscY);
                        const double hole = std::hypot(at.x - kHoleX, at.y - kHoleY);
                        const bool inImage = at.x > margin && at.x < 60 - margin && at.y > margin && at.y < 40 - margin;
                        if (disc < kDisc - margin && hole > kHole + margin) {
                            wrong[size_t(at.cell)] += keptAsBefore && !same;
                            keptInk[size_t(at.cell)] += !apptest::white(p);
                        } else if (transparent && inImage && (disc > kDisc + margin || hole < kHole - margin)) {
                            wrong[size_t(at.cell)] += !apptest::white(p);
                        }
                    }
                for (size_t i = 0; i < std::size(kModels); ++i)
                    EXPECT_EQ(wrong[i], 0) << kModels[i].name << ": pixels kept that changed or removed that show";
            }
    for (size_t i = 0; i < std::size(kModels); ++i)
        EXPECT_GT(keptInk[i], 1000) << kModels[i].name << " shows nothing of the image where the edits keep it";
}

// The samples ImageMagick reads from an image file: its 16-bit gray levels, or its alpha
// (-alpha extract), or its 8-bit RGB over white (-background white -flatten).
PixaTest::Bytes magickReads(const std::string& file, const std::string& options)
{
    const std::string raw = file + ".raw";
    return PixaTest::runCommand("/usr/bin/convert '" + file + "' " + options + "'" + raw + "'")
               ? PixaTest::readFileBytes(raw)
               : PixaTest::Bytes{};
}
// The 16-bit levels of an image file's first band as it stores them, as GDAL reads them
// (ImageMagick 6 reads min-is-white levels with an alpha sample as stored, and those
// without one complemented: it is no peer of a value kept).
PixaTest::Bytes storedLevels(const std::string& file)
{
    const std::string raw = file + ".levels";
    return PixaTest::runCommand("gdal_translate -q -b 1 -ot UInt16 -of ENVI '" + file + "' '" + raw + "'")
               ? PixaTest::readFileBytes(raw)
               : PixaTest::Bytes{};
}
const char* const kAlpha = "-alpha extract -depth 16 -endian LSB gray:";

// A rectangle cropped out of 16-bit gray, both photometrics, and a hole rubbed in it, and
// another once the drawing saved is opened again: the file saved stores the kept pixels'
// levels as the source stores them, counted from white where the source's are, and an
// alpha sample that hides the holes (as the RGBA an 8-bit twin is saved as does). And a
// 16-bit gray file with alpha that ImageMagick wrote shows as ImageMagick shows it, its
// clear pixels hidden while the image is drawn transparent.
TEST_F(EditPictures, SixteenBitGrayKeepsItsLevelsAndHidesWhatEditsRemoveInItsFile)
{
    const std::string ramp = "convert -size 60x40 gradient:gray10-gray90 -type Grayscale ";
    for (const bool minIsWhite : {false, true}) {
        SCOPED_TRACE(minIsWhite ? "min-is-white" : "min-is-black");
        const std::string flip = minIsWhite ? " && tiffset -s 262 0 \"$F\"" : "";
        ASSERT_TRUE(apptest::makeFile(folder, ramp + "-depth 16 \"$F\"" + flip, "sixteen.tif"));
        ASSERT_TRUE(apptest::makeFile(folder, ramp + "-depth 8 \"$F\"" + flip, "eight.tif"));
        const std::string drawing = minIsWhite ? "white" : "black";
        std::string script = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
        for (const char* file : {"sixteen.tif", "eight.tif"})
            script += "NEW\nIMAGEATTACH " + std::string(file) + " 0,0 1\nIMAGECROP 19 RECT 10,5 50,5 50,35 10,35\n"
                      "IMAGERUB 19 CIRCLE 30,20 5\nSAVEAS " + drawing + ".pld\nOPEN " + drawing +
                      ".pld\nIMAGERUB 19 CIRCLE 40,12 3\nSAVEAS " + drawing + "-again.pld\n";
        const Outcome r = run("", script + "QUIT\n");
        ASSERT_EQ(r.status, 0) << r.err;
        // Edited, saved, opened, edited again and saved again.
        const std::string saved = folder.file(drawing + "-again-sixteen.tif");
        make("tiffinfo '" + saved + "' > info.txt 2>&1");
        const std::string info = apptest::slurp(folder.file("info.txt"));
        // The source's photometric, its levels stored as the source stores them.
        for (const char* field : {"Bits/Sample: 16", "Samples/Pixel: 2", "Extra Samples: 1<unassoc-alpha>",
                                  minIsWhite ? "Photometric Interpretation: min-is-white"
                                             : "Photometric Interpretation: min-is-black"})
            EXPECT_NE(info.find(field), std::string::npos) << info;

        const PixaTest::Bytes levels = storedLevels(saved);
        const PixaTest::Bytes alpha = magickReads(saved, kAlpha);
        const PixaTest::Bytes twin = magickReads(folder.file(drawing + "-again-eight.tif"), kAlpha);
        const PixaTest::Bytes source = storedLevels(folder.file("sixteen.tif"));
        ASSERT_EQ(levels.size(), 40u * 30u * 2u);
        ASSERT_EQ(alpha.size(), levels.size());
        ASSERT_EQ(twin.size(), levels.size());
        ASSERT_EQ(source.size(), 60u * 40u * 2u);
        int hidden = 0, wrong = 0;
        for (size_t y = 0; y < 30; ++y)
            for (size_t x = 0; x < 40; ++x) {
                const size_t at = 2 * (y * 40 + x), was = 2 * ((y + 5) * 60 + x + 10);
                const bool clear = alpha[at] == 0 && alpha[at + 1] == 0;
                hidden += clear;
                wrong += std::memcmp(&alpha[at], &twin[at], 2) != 0 ||
                         (!clear && (alpha[at] != 0xFF || alpha[at + 1] != 0xFF ||
                                     std::memcmp(&levels[at], &source[was], 2) != 0));
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(hidden, 90);
    }

    make("convert -size 60x40 gradient:gray10-gray90 -depth 16 -type Grayscale \\( -size 60x40 xc:white -fill black "
         "+antialias -draw 'circle 30,20 30,8' \\) -alpha off -compose CopyOpacity -composite -depth 16 -type GrayscaleAlpha "
         "peer.tif");
    const Outcome r = run("", "APPLOAD VexiIb\nIMAGEATTACH peer.tif 0,0 1\nIMAGEFRAME 0\nTRANSPARENCY 19 ON\n"
                              "DISPLAY on.png WINDOW 0,0 60,40\nTRANSPARENCY 19 OFF\nDISPLAY off.png WINDOW 0,0 60,40\n"
                              "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [picture, options] : {std::pair{"on.png", "-background white -flatten -depth 8 rgb:"},
                                          {"off.png", "-alpha off -depth 8 rgb:"}}) {
        const Picture shown = apptest::readWithPillow(folder.file(picture));
        const PixaTest::Bytes magick = magickReads(folder.file("peer.tif"), options);
        ASSERT_EQ(shown.rgb.size(), magick.size()) << picture;
        int far = 0;
        for (size_t i = 0; i < magick.size(); ++i)
            far += std::abs(int(shown.rgb[i]) - int(magick[i])) > 1;
        EXPECT_EQ(far, 0) << picture;
    }
}

// Custom images (elevations as integers or floating point, through a hill-shaded map)
// refuse every edit and every option of one, in the words that say why, the image as it
// was: the picture stays, the drawing saves and opens showing it, and no file is written
// for the image.
TEST_F(EditPictures, EveryEditOfACustomImageIsRefusedAndChangesNothing)
{
    const char* const edits[] = {
        "IMAGECROP 1 CIRCLE 30,20 18",
        "IMAGECROP 1 RECT 10,5 50,5 50,35 10,35",
        "IMAGERUB 1 CIRCLE 40,25 5",
        "IMAGERUB 1 RING 30,20 5 10",
        "IMAGERUB 1 WIDTH 2 LINE 5,5 50,30 55,5",
        "IMAGERUB 1 POLYGON 5,5 20,5 10,20",
        "IMAGEDESKEW 1 30,20 0 10",
        "IMAGETRANSPARENCY 1 5",
        "IMAGETRANSPARENCY 1 0,0,0",
        "IMAGERUBBERSHEET 1 TRIANGLES 0,0 1,1 60,0 61,1 0,40 1,41",
        "IMAGERUBBERSHEET 1 POLYNOMIAL 1 0,0 1,1 60,0 61,1 0,40 1,41",
    };
    const Model models[] = {kModels[std::size(kModels) - 1],
                           {"floating point", "elevations-float32.tif",
                            ELEVATIONS " && gdal_translate -q -ot Float32 \"$F\" float.tif && mv float.tif \"$F\"",
                            true}};
    for (const Model& model : models) {
        SCOPED_TRACE(model.name);
        const std::string file = make(model);
        const std::string source = apptest::slurp(folder.file(file));
        const std::string attach = "APPLOAD VexiIb\nCMDLOAD planora-edit\n" + std::string(kColourMap) +
                                   "\nCUSTOMATTACH " + file + " 0,0 COLORMAP relief\n";
        Outcome r = typed("", attach + "QUIT DISCARD\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> handle = handlesIn(r.out);
        ASSERT_EQ(handle.size(), 1u) << r.out;
        std::string script = attach + "IMAGEFRAME 0\nDISPLAY before.png WINDOW -2,-2 62,42\n";
        std::string refusals;
        for (std::string edit : edits) {
            edit.replace(edit.find(" 1 "), 3, " " + handle[0] + " ");
            script += edit + "\n";
            refusals += "planora: " + edit.substr(0, edit.find(' ')) + ": " +
                        "an edited elevation grid or band set (a custom image of CUSTOMATTACH) cannot be saved: an "
                        "edited image is saved as a TIFF of its own, which shows as a standard image, without the "
                        "colour map; the image is as it was\n";
        }
        r = typed("", script + "DISPLAY after.png WINDOW -2,-2 62,42\nSAVEAS custom.pld\nOPEN custom.pld\n"
                             "DISPLAY reopened.png WINDOW -2,-2 62,42\nQUIT\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, refusals);
        const std::string before = apptest::slurp(folder.file("before.png"));
        EXPECT_FALSE(before.empty());
        EXPECT_TRUE(apptest::slurp(folder.file("after.png")) == before) << "the edits changed the picture";
        EXPECT_TRUE(apptest::slurp(folder.file("reopened.png")) == before) << "the saved drawing shows otherwise";
        EXPECT_EQ(apptest::slurp(folder.file(file)), source);
        for (const auto& entry : fs::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().filename().string().find("custom-"), std::string::npos) << entry.path();
        const Picture shown = apptest::readWithPillow(folder.file("before.png"));
        EXPECT_GT(std::count_if(shown.rgb.begin(), shown.rgb.end(), [](std::uint8_t v) { return v < 200; }), 1000);
    }
}

}  // namespace
