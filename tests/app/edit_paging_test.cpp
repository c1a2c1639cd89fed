// A crop or a rub of a picture in the strips scanners write, then SAVEAS, which writes the
// edited image to a TIFF beside the drawing: the run keeps no whole-size copy of the
// picture at four bytes a pixel in the paging file (the edits' transparency set-up once
// made one, the crop built its result twice, and the source's tiles were kept again), and
// the saved TIFF holds the source's pixels where the edit kept them and clear ones where
// it took them away, as Pillow reads it. A picture beyond the imaging budget is cropped
// and saved holding neither its strip nor a copy of it in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/app/planora_run.h"
#include "tests/support/python_oracle.h"

namespace {

constexpr int kW = 1100, kH = 1000;
constexpr double kPi = 3.14159265358979323846;

struct Edit {
    const char* command;  // after "19 "
    int left, top;        // where the saved image's first pixel lies in the source
    int width, height;    // the saved image's
    double taken;         // the pixels the edit takes away, about the shape's area
    double edge;          // the pixels along the shape's edge, which may go either way
};

// Drawing units are pixels, y up from the picture's bottom row.
const Edit kEdits[] = {
    {"IMAGECROP 19 RECT 100,100 900,100 900,700 100,700", 100, 300, 800, 600, 0, 0},
    {"IMAGECROP 19 CIRCLE 550,500 300", 250, 200, 601, 601, 601.0 * 601.0 - kPi * 300 * 300, 2 * kPi * 300},
    {"IMAGERUB 19 CIRCLE 550,500 100", 0, 0, kW, kH, kPi * 100 * 100, 2 * kPi * 100},
};

// Each pixel of the saved image (argv 2) the source's (argv 1) at the offset (argv 3, 4),
// or clear: where the source's entry or level is the transparent one (argv 5, -1 for none),
// or where the edit took it away. The counts of the source's, of others, and of those the
// edit took away.
const char kCompare[] = R"(
import sys
from PIL import Image
source = Image.open(sys.argv[1])
saved = Image.open(sys.argv[2]).convert('RGBA')
left, top, hidden = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
w, h = saved.size
box = (left, top, left + w, top + h)
values = source.crop(box).tobytes()
src = source.convert('RGB').crop(box).tobytes()
out = saved.tobytes()
same = other = taken = 0
for i in range(w * h):
    if values[i] == hidden:
        same += out[4 * i + 3] == 0
        other += out[4 * i + 3] != 0
    elif out[4 * i + 3] == 0:
        taken += 1
    elif out[4 * i:4 * i + 3] == src[3 * i:3 * i + 3]:
        same += 1
    else:
        other += 1
print(w, h, same, other, taken)
)";

using EditPaging = apptest::Planora;

// Each source model with no transparency, with a transparent entry or level (the edit then
// hides its pixels under it), and with an RGB colour that no pixel takes, which makes a
// palette or gray image RGB with alpha.
TEST_F(EditPaging, AnEditAndSaveKeepsNoWholeCopyOfThePictureAndSavesItsPixels)
{
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    ASSERT_TRUE(PixaTest::runCommand(
        "cd '" + folder.path() + "' && /usr/bin/convert -seed 5 -size " + size +
        " plasma:fractal -depth 8 rgb0.tif && tiffcp -c lzw -r 64 rgb0.tif rgb.tif && "
        "/usr/bin/convert rgb0.tif -colors 200 -type Palette -depth 8 p.tif && "
        "tiffcp -c lzw -r 64 p.tif palette.tif && /usr/bin/convert rgb0.tif -type Grayscale -depth 8 g.tif && "
        "tiffcp -c lzw -r 64 g.tif gray.tif"));
    // What one whole-size copy of the picture takes in the paging file, four bytes a pixel.
    const unsigned long long wholeCopy = 4ull * kW * kH;
    struct Source {
        const char* name;
        int hidden;  // the entry or level made transparent, -1 for none
        const char* colour;
    };
    const Source sources[] = {{"palette", -1, ""}, {"palette", 0, "0"}, {"palette", -1, "1,2,3"},
                              {"gray", -1, ""},    {"gray", 0, "0"},    {"gray", -1, "1,2,3"},
                              {"rgb", -1, ""},     {"rgb", -1, "1,2,3"}};
    for (const auto& [source, hidden, colour] : sources) {
        const std::string transparency = *colour ? std::string("IMAGETRANSPARENCY 19 ") + colour + "\n" : "";
        for (const Edit& edit : kEdits) {
            SCOPED_TRACE(std::string(source) + " " + transparency + edit.command);
            std::filesystem::remove(folder.file(std::string("d-") + source + ".tif"));
            const unsigned long long paged =
                bytesPaged(std::string("APPLOAD VexiIb\nIMAGEATTACH ") + source +
                           ".tif 0,0 1\nCMDLOAD planora-edit\n" + transparency + edit.command +
                           "\nSAVEAS d.pld\n");
            EXPECT_LT(paged, wholeCopy);
            std::string printed;
            ASSERT_TRUE(PixaTest::runPythonFor(kCompare, folder.path(),
                                               {std::string(source) + ".tif",
                                                std::string("d-") + source + ".tif",
                                                std::to_string(edit.left), std::to_string(edit.top), std::to_string(hidden)},
                                               printed))
                << printed;
            std::istringstream counts(printed);
            int w = 0, h = 0;
            long same = 0, other = 0, taken = 0;
            counts >> w >> h >> same >> other >> taken;
            EXPECT_EQ(w, edit.width);
            EXPECT_EQ(h, edit.height);
            EXPECT_EQ(other, 0) << printed;
            EXPECT_EQ(same + taken, long(w) * h) << printed;
            EXPECT_NEAR(double(taken), edit.taken, edit.edge) << printed;
        }
    }
}

// A picture whose copy at four bytes a pixel is beyond the imaging budget, in one strip and
// in strips of 64 rows, cropped to a rectangle or rubbed by a disc, and saved: the run
// holds neither its strip nor a copy of it in memory, and pages nothing (a crop is read
// from the file as it is saved, a rub keeps only the tiles it changed, which memory holds).
// The saved TIFF is the source's rectangle, opaque, or the source with the disc clear.
TEST_F(EditPaging, ACropOrRubOfABigPictureSavedHoldsNoCopyOfIt)
{
    constexpr long long kBigW = 6000, kBigH = 5000;
    const std::string size = std::to_string(kBigW) + "x" + std::to_string(kBigH);
    const struct {
        const char* command;
        int left, top, width, height;  // of the saved image in the source
        double clear;                  // pixels the edit made clear, about the disc's area
    } edits[] = {{"IMAGECROP 19 RECT 600,500 5400,500 5400,4500 600,4500", 600, 500, 4800, 4000, 0},
                 {"IMAGERUB 19 CIRCLE 2500,2000 100", 0, 0, int(kBigW), int(kBigH), kPi * 100 * 100}};
    // Each pixel the source's where it is opaque; the size, whether any opaque pixel differs
    // and the count of clear ones.
    const char compare[] = R"(
import sys
from PIL import Image, ImageChops
left, top, width, height = (int(v) for v in sys.argv[1:5])
source = Image.open('big.tif').convert('RGB').crop((left, top, left + width, top + height))
saved = Image.open('d-big.tif')
alpha = saved.getchannel('A') if saved.mode == 'RGBA' else Image.new('L', saved.size, 255)
shown = alpha.point(lambda a: 255 if a == 255 else 0)
differs = ImageChops.difference(source, saved.convert('RGB'))
print(saved.size[0], saved.size[1], Image.composite(differs, Image.new('RGB', saved.size), shown).getbbox() is not None,
      alpha.histogram()[0], sum(alpha.histogram()[1:255]))
)";
    // A gray picture that takes every level becomes RGB with alpha to show what an edit
    // removes: cropped, only the kept part is built so, not first the whole picture.
    {
        SCOPED_TRACE("gray");
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert -size " + size +
                                         " gradient: -depth 8 -type Grayscale -define tiff:rows-per-strip=64"
                                         " -compress lzw big.tif"));
        const unsigned long long paged =
            bytesPaged("APPLOAD VexiIb\nIMAGEATTACH big.tif 0,0 1\nCMDLOAD planora-edit\n" +
                       std::string(edits[0].command) + "\nSAVEAS d.pld\n");
        EXPECT_LT(paged, 4ull * edits[0].width * edits[0].height);
    }
    for (const int rowsPerStrip : {int(kBigH), 64}) {
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert -size " + size +
                                         " gradient:navy-orange -depth 8 -type TrueColor -define tiff:rows-per-strip=" +
                                         std::to_string(rowsPerStrip) + " -compress lzw big.tif"));
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::to_string(rowsPerStrip) + " " + edit.command);
            std::filesystem::remove(folder.file("d-big.tif"));
            const std::string peakFile = folder.file("peak.txt");
            std::filesystem::remove(peakFile);
            const unsigned long long paged =
                logged(std::string("APPLOAD VexiIb\nIMAGEATTACH big.tif 0,0 1\nCMDLOAD planora-edit\n") + edit.command +
                           "\nSAVEAS d.pld\n",
                       "VEXI_TEST_PAGING_LOG",
                       "LD_PRELOAD='" PLANORA_FS_RULES ":" PLANORA_HEAP_LIMIT "' VEXI_TEST_HEAP_PEAK='" + peakFile + "'");
            const long long peak = std::stoll("0" + apptest::slurp(peakFile));
            EXPECT_EQ(paged, 0u);
            EXPECT_GT(peak, 0);
            EXPECT_LT(peak, kBigW * kBigH) << "the strip, or a copy of the picture, held in memory";
            std::string printed;
            ASSERT_TRUE(PixaTest::runPythonFor(compare, folder.path(),
                                               {std::to_string(edit.left), std::to_string(edit.top),
                                                std::to_string(edit.width), std::to_string(edit.height)},
                                               printed))
                << printed;
            std::istringstream counts(printed);
            int w = 0, h = 0;
            std::string differs;
            long clear = -1, partly = -1;
            counts >> w >> h >> differs >> clear >> partly;
            EXPECT_EQ(w, edit.width);
            EXPECT_EQ(h, edit.height);
            EXPECT_EQ(differs, "False") << printed;
            EXPECT_EQ(partly, 0) << printed;
            EXPECT_NEAR(double(clear), edit.clear, 2 * kPi * 100) << printed;
        }
    }
}

}  // namespace
