// A RECT crop of a picture in the strips scanners write, large enough to be read as it is
// needed rather than whole when attached, keeps a region of the file: every display of it
// (full, QUICK and ENGINE, reduced, unscaled and enlarged) and of it deskewed, warped,
// clipped, rubbed, taken back and saved is the display of the same crop of a tiled copy of
// the file, which keeps its own tiles instead, and the unscaled display is the crop of the
// file as Pillow reads it. Each data model, in one strip and in strips of 64 rows.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/app/planora_run.h"
#include "tests/support/python_oracle.h"

namespace {

using PixaTest::runCommand;

struct Model {
    const char* name;
    const char* convert;  // ImageMagick's options that make the strips from a plasma
    const char* tile;     // the side of the tiled copy's tiles, which the model's tiles take
};
const Model kModels[] = {
    {"bitonal", "-colorspace gray -threshold 50% -type Bilevel -compress Group4", "512"},
    {"gray8", "-colorspace gray -type Grayscale -depth 8 -compress lzw", "256"},
    {"gray16", "-colorspace gray -type Grayscale -depth 16 -compress zip", "256"},
    {"palette", "-posterize 5 -type Palette -depth 8 -compress lzw", "256"},
    {"rgb", "-type TrueColor -depth 8 -compress lzw", "256"},
    {"rgba",
     "\\( +clone -colorspace gray \\) -compose CopyOpacity -composite -type TrueColorAlpha -depth 8 -compress lzw",
     "256"},
};

// The displays after each step's command, named by the step and their words.
struct Step {
    const char* name;
    const char* command;
    std::vector<const char*> displays;
};
const Step kSteps[] = {
    // The crop keeps 800 x 700 pixels, 100 from the left and 200 from the top. Enlarged
    // displays show a part, which is as much of the path as the whole.
    {"crop",
     "IMAGECROP 19 RECT 100,100 900,100 900,800 100,800",
     {"SCALE 0.25", "SCALE 0.25 QUICK", "SCALE 0.25 ENGINE", "SCALE 1", "SCALE 1 QUICK", "SCALE 1 ENGINE",
      "SCALE 2 WINDOW 300,300 520,430", "SCALE 2 WINDOW 300,300 520,430 QUICK",
      "SCALE 2 WINDOW 300,300 520,430 ENGINE"}},
    {"deskew", "IMAGEDESKEW 19 450,450 0 3", {"SCALE 0.5"}},
    {"deskewundone", "UNDO", {}},
    {"sheet", "IMAGERUBBERSHEET 19 TRIANGLES 100,100 100,100 900,100 900,100 900,800 870,770 100,800 100,800",
     {"SCALE 0.5"}},
    {"sheetundone", "UNDO", {}},
    {"clip", "IMAGECLIP 19 RECT 200,200 700,600", {"SCALE 0.5"}},
    {"rub", "IMAGERUB 19 CIRCLE 500,450 80", {"SCALE 3 WINDOW 420,380 580,520"}},
    {"rubundone", "UNDO", {"SCALE 0.5", "SCALE 0.5 QUICK", "SCALE 0.25 ENGINE"}},
    {"saved", "SAVEAS TAG.pld", {"SCALE 0.5"}},
};

// The run's script for the file, its displays' names prefixed by the tag, and those names.
std::string scriptFor(const std::string& file, const std::string& tag, std::vector<std::string>& shown)
{
    std::string script = "APPLOAD VexiIb\nIMAGEATTACH " + file + " 0,0 1\nCMDLOAD planora-edit\n";
    for (const Step& step : kSteps) {
        std::string command = step.command;
        if (const size_t at = command.find("TAG"); at != std::string::npos)
            command.replace(at, 3, tag);
        script += command + "\n";
        for (const std::string words : step.displays) {
            std::string name = std::string(step.name) + "-";
            for (const char c : words)
                if (std::isalnum(static_cast<unsigned char>(c)))
                    name += c;
            shown.push_back(name + ".png");
            script += "DISPLAY " + tag + "-" + shown.back() + " " + words + "\n";
        }
    }
    return script + "QUIT\n";
}

// argv 1 and 2 the tags of two runs, argv 3 and 4 the TIFFs they saved, argv 5 the first's
// source, the rest the displays' names: those that differ between the runs, or are
// missing, then "saved" when the two runs saved other pixels, then the first run's
// unscaled displays of the crop (whole, in a frame of one pixel) that are not the source's
// crop as Pillow reads it, for the models Pillow shows as they are.
const char kCompare[] = R"(
import sys
from PIL import Image
a, b, saved_a, saved_b, source = sys.argv[1:6]
names = sys.argv[6:]
def pixels(path):
    try:
        image = Image.open(path)
        return image.mode, image.size, image.convert('RGBA').tobytes()
    except OSError:
        return None
def differ(first, second):
    mine = pixels(first)
    return mine is None or mine != pixels(second)
out = [n for n in names if differ(a + '-' + n, b + '-' + n)]
if differ(saved_a, saved_b):
    out.append('saved')
original = Image.open(source)
if original.mode in ('1', 'L', 'P', 'RGB'):
    crop = original.convert('RGB').crop((100, 200, 900, 900)).tobytes()
    for n in ('crop-SCALE1.png', 'crop-SCALE1QUICK.png', 'crop-SCALE1ENGINE.png'):
        shown = Image.open(a + '-' + n).convert('RGB')
        if shown.size != (802, 702) or shown.crop((1, 1, 801, 701)).tobytes() != crop:
            out.append('pillow ' + n)
print(' '.join(out) if out else 'same')
)";

class CroppedStrips : public apptest::Planora, public testing::WithParamInterface<Model> {};

TEST_P(CroppedStrips, EveryDisplayOfACropOfStripsIsTheCropOfItsTiles)
{
    const Model& model = GetParam();
    const std::string name = model.name;
    // Over the pixels read whole when attached (1,048,576): in strips of 64 rows, in one
    // strip and in tiles.
    ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && /usr/bin/convert -seed 5 -size 1100x1000 plasma:fractal " +
                           model.convert + " -define tiff:rows-per-strip=64 " + name + "-64.tif && tiffcp -r 1000 " +
                           name + "-64.tif " + name + "-1.tif && tiffcp -t -w " + model.tile + " -l " + model.tile +
                           " " + name + "-64.tif " + name + "-t.tif"));
    std::vector<std::string> shown;
    const std::string tiled = name + "t";
    const apptest::Outcome reference = run("", scriptFor(name + "-t.tif", tiled, shown));
    ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
    for (const char* strips : {"-1", "-64"}) {
        SCOPED_TRACE(strips);
        const std::string file = name + strips + ".tif", tag = name + strips;
        shown.clear();
        const apptest::Outcome r = run("", scriptFor(file, tag, shown));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // SAVEAS writes an edited image beside the drawing, named after both.
        std::vector<std::string> arguments = {tag, tiled, tag + "-" + tag + ".tif", tiled + "-" + name + "-t.tif",
                                              file};
        arguments.insert(arguments.end(), shown.begin(), shown.end());
        std::string printed;
        ASSERT_TRUE(PixaTest::runPythonFor(kCompare, folder.path(), arguments, printed)) << printed;
        EXPECT_EQ(printed, "same\n");
    }
}

INSTANTIATE_TEST_SUITE_P(DataModels, CroppedStrips, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<Model>& info) { return std::string(info.param.name); });

}  // namespace
