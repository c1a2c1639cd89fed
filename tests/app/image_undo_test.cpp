// UNDO of image edits never brings back another picture than the one before the edit it
// takes back: once the enabler's undo store no longer holds that picture, UNDO says so and
// changes nothing, the image's entity included.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;

class ImageUndo : public apptest::Planora {
protected:
    // The edits, each shown after it, then two UNDOs more than edits, each shown after it.
    void undoEdits(const std::string& name, const std::vector<std::string>& edits);
    // The picture of the gradient with a lime and a black block, in the options' data model.
    void makeSource(const std::string& name, const std::string& options, bool black);
};

void ImageUndo::makeSource(const std::string& name, const std::string& options, bool black)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 gradient:red-blue -fill lime -draw "
                                     "'rectangle 25,3 35,12' " +
                                     std::string(black ? "-fill black -draw 'rectangle 6,17 14,25' " : "") + options +
                                     " '" + folder.file(name + ".tif") + "'"));
}

void ImageUndo::undoEdits(const std::string& name, const std::vector<std::string>& edits)
{
    const int editCount = int(edits.size());
    const std::string show = ".png WINDOW -2,-2 42,32\n";
    std::string input = "APPLOAD VexiIb\nIMAGEATTACH " + name + ".tif 0,0 1\nIMAGEFRAME 0\nCMDLOAD planora-edit\n" +
                        "DISPLAY " + name + "-s0" + show;
    for (int i = 1; i <= editCount; ++i)
        input += edits[size_t(i - 1)] + "\nDISPLAY " + name + "-s" + std::to_string(i) + show;
    const int undoCount = editCount + 2;
    for (int i = 1; i <= undoCount; ++i)
        input += "UNDO\nDISPLAY " + name + "-u" + std::to_string(i) + show;
    const Outcome r = run("", input + "QUIT DISCARD\n");

    std::vector<Picture> edited, undone;
    for (int i = 0; i <= editCount; ++i)
        edited.push_back(apptest::readWithPillow(folder.file(name + "-s" + std::to_string(i) + ".png")));
    for (int i = 1; i <= undoCount; ++i)
        undone.push_back(apptest::readWithPillow(folder.file(name + "-u" + std::to_string(i) + ".png")));
    for (int i = 1; i <= editCount; ++i) {
        ASSERT_EQ(edited[i].width, 44) << i << r.err;
        ASSERT_NE(edited[i].rgb, edited[i - 1].rgb) << "edit " << i << " changed nothing";
    }

    // The UNDOs done come first: a refused one leaves its edit, and those before it, in place.
    int done = 0;
    for (size_t at = r.out.find(" undone.\n"); at != std::string::npos; at = r.out.find(" undone.\n", at + 1))
        ++done;
    // The store's ten pictures: the one each of the last nine edits started from, and the
    // picture now.
    constexpr int kStoreEntries = 10;
    ASSERT_EQ(done, std::min(editCount, kStoreEntries - 1)) << r.out;
    for (int k = 1; k <= undoCount; ++k) {
        const int expected = editCount - (k <= done ? k : done);
        EXPECT_EQ(undone[k - 1].rgb, edited[expected].rgb) << "UNDO " << k << " should show the picture after edit "
                                                         << expected;
    }
    const std::string refusal = "cannot be undone: an image it changed no longer holds its state from before it; "
                                "nothing was undone\n";
    int refused = 0;
    for (size_t at = r.err.find(refusal); at != std::string::npos; at = r.err.find(refusal, at + 1))
        ++refused;
    EXPECT_EQ(refused, undoCount - done) << r.err;
}

// Twelve edits of every kind (a crop, a turn and a warp also change the entity), each
// shown after it; then fourteen UNDOs, each shown after it. Those that are done show the
// pictures of before their edits, newest first; once one is refused (the store holds ten
// pictures, fewer than twelve edits leave), it and every later one show the picture as it
// stood and say why: the host's commands before the edits stay too. An edit opens the
// definition several times (its transparency colour applied first, then the edit), and
// each open keeps the picture it found; only a picture that changed takes another of the
// ten places. The colour's first application changes the picture, but once applied it
// changes nothing, not even after a turn that blends it into the picture's edges: every
// edit takes one place, and the last nine undo (the picture after the last edit takes a
// place too). The transparency colour goes into the pixels of RGB images and into the
// data model of the others, which is told equal or not as a whole: every data model.
TEST_F(ImageUndo, UndoBringsBackThePictureBeforeTheEditOrRefuses)
{
    // Every rub lies inside every crop's disc, and each disc is smaller than the last; the
    // turns are about the discs' centre, and the warp shears the picture by a unit (a shift
    // alone would change no pixel, only the entity).
    std::vector<std::string> edits;
    for (int i = 1; i <= 12; ++i) {
        switch (i % 4) {
        case 1: edits.push_back("IMAGERUB 19 CIRCLE " + std::to_string(3 * i) + ",15 1"); break;
        case 2: edits.push_back("IMAGECROP 19 CIRCLE 20,15 " + std::to_string(24 - i / 2)); break;
        case 3: edits.push_back("IMAGEDESKEW 19 20,15 0 " + std::to_string(4 + i)); break;
        default: edits.push_back("IMAGERUBBERSHEET 19 POLYNOMIAL 1 10,10 10,10 30,10 30,11 20,25 19,25"); break;
        }
    }
    struct Source {
        const char* name;
        const char* options;
    };
    for (const Source source : {Source{"rgb", "-depth 8 -type TrueColor"}, Source{"palette", "-depth 8 -type Palette"},
                                Source{"gray", "-alpha off -colorspace Gray -depth 8"},
                                Source{"gray16", "-alpha off -colorspace Gray -depth 16"},
                                Source{"rgba", "-alpha set -channel A -evaluate set 70% +channel -depth 8"},
                                Source{"bitonal", "-alpha off -threshold 50% -type Bilevel -depth 1"}}) {
        SCOPED_TRACE(source.name);
        makeSource(source.name, source.options, false);
        undoEdits(source.name, edits);
    }
}

// The corners of a rectangle of half sides w and h about (20, 15), turned by degrees.
std::string rectangle(double w, double h, double degrees)
{
    const double a = degrees * std::acos(-1.0) / 180;
    std::string corners;
    for (const auto& [sx, sy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        char point[64];
        std::snprintf(point, sizeof point, " %.6f,%.6f", 20 + sx * w * std::cos(a) - sy * h * std::sin(a),
                      15 + sx * w * std::sin(a) + sy * h * std::cos(a));
        corners += point;
    }
    return "IMAGECROP 19 RECT" + corners;
}

// A rectangle crop is one edit as any other and takes one place of the store: ten of them,
// straight and turned, each inside the last, undo nine, as does a run of ten edits of every
// kind. The pictures hold black, so that the colour edits paint with is no colour a new
// image starts with; every data model, the bitonal one too.
TEST_F(ImageUndo, RectangleCropsTakeOnePlaceAsEveryEdit)
{
    std::vector<std::string> rectangles;
    for (int i = 1; i <= 10; ++i)
        rectangles.push_back(rectangle(19.5 - i, 14.5 - i * 0.8, i % 2 ? 0 : 2 * i));
    const std::vector<std::string> mixed = {
        rectangle(18, 13, 0),
        "IMAGECROP 19 CIRCLE 20,15 15",
        "IMAGERUB 19 CIRCLE 14,15 1",
        rectangle(16, 11, 6),
        "IMAGEDESKEW 19 20,15 0 5",
        "IMAGERUBBERSHEET 19 POLYNOMIAL 1 10,10 10,10 30,10 30,11 20,25 19,25",
        rectangle(12, 8, 0),
        "IMAGERUB 19 CIRCLE 24,15 1",
        "IMAGECROP 19 CIRCLE 20,15 9",
        rectangle(7, 5, 10),
    };
    struct Source {
        const char* name;
        const char* options;
    };
    for (const Source source : {Source{"rgb", "-depth 8 -type TrueColor"}, Source{"palette", "-depth 8 -type Palette"},
                                Source{"gray", "-alpha off -colorspace Gray -depth 8"},
                                Source{"bitonal", "-alpha off -threshold 50% -type Bilevel -depth 1"}}) {
        SCOPED_TRACE(source.name);
        makeSource(source.name, source.options, true);
        {
            SCOPED_TRACE("rectangles");
            undoEdits(source.name, rectangles);
        }
        {
            SCOPED_TRACE("mixed");
            undoEdits(source.name, mixed);
        }
    }
}

// A save hands the edited images over whole and ends UNDO of the edits before it: UNDO
// says so, naming the save, and changes nothing; an edit after the save is undone, and
// UNDO then refuses again. Writing copies (exchange text, a write-out) and DISPLAY leave
// UNDO as it was.
TEST_F(ImageUndo, ASaveEndsUndoOfTheEditsBeforeIt)
{
    for (const char* options : {"-depth 8 -type TrueColor", "-alpha off -colorspace Gray -depth 8"}) {
        SCOPED_TRACE(options);
        makeSource("source", options, true);
        const std::string show = ".png WINDOW -2,-2 42,32\n";
        const Outcome r =
            run("", "APPLOAD VexiIb\nIMAGEATTACH source.tif 0,0 1\nIMAGEFRAME 0\nCMDLOAD planora-edit\n"
                    "IMAGECROP 19 CIRCLE 20,15 14\nDISPLAY cropped" + show +
                    "IMAGERUB 19 CIRCLE 20,15 3\nPLXOUT copy.plx\nWBLOCK copy.pld\nDISPLAY rubbed" + show +
                    "UNDO\nDISPLAY unrubbed" + show + "SAVEAS saved.pld\nUNDO\nDISPLAY saved" + show +
                    "IMAGERUB 19 CIRCLE 24,15 3\nUNDO\nUNDO\nDISPLAY again" + show + "SAVE\nUNDO\nQUIT\n");
        const std::string cropped = apptest::slurp(folder.file("cropped.png"));
        ASSERT_FALSE(cropped.empty()) << r.err;
        EXPECT_NE(apptest::slurp(folder.file("rubbed.png")), cropped);
        for (const char* same : {"unrubbed.png", "saved.png", "again.png"})
            EXPECT_TRUE(apptest::slurp(folder.file(same)) == cropped) << same;
        EXPECT_EQ(r.err, "planora: UNDO: IMAGECROP cannot be undone: the SAVEAS after it ended UNDO of the image "
                         "edits before it; nothing was undone\n"
                         "planora: UNDO: IMAGECROP cannot be undone: the SAVEAS after it ended UNDO of the image "
                         "edits before it; nothing was undone\n"
                         "planora: UNDO: IMAGECROP cannot be undone: the SAVE after it ended UNDO of the image "
                         "edits before it; nothing was undone\n");
        const size_t first = r.out.find("IMAGERUB undone."), second = r.out.find("IMAGERUB undone.", first + 1);
        EXPECT_LT(first, r.out.find("SAVEAS")) << r.out;
        EXPECT_LT(second, r.out.find("Command: SAVE\n")) << r.out;
        EXPECT_EQ(r.out.find(" undone.", second + 16), std::string::npos) << r.out;
    }
    // The commands a save followed, taken back, take the save with them: edits after them
    // that UNDO no longer reaches are refused for the store's sake.
    std::string edits = "IMAGEFRAME 0\nIMAGEFRAME 1\nIMAGEFRAME 0\nSAVEAS saved.pld\nUNDO\nUNDO\nUNDO\n";
    for (int i = 1; i <= 11; ++i)
        edits += "IMAGERUB 19 CIRCLE " + std::to_string(3 * i) + ",15 1\n";
    for (int i = 1; i <= 10; ++i)
        edits += "UNDO\n";
    const Outcome r =
        run("", "APPLOAD VexiIb\nIMAGEATTACH source.tif 0,0 1\nCMDLOAD planora-edit\n" + edits + "QUIT DISCARD\n");
    EXPECT_EQ(r.err, "planora: UNDO: IMAGERUB cannot be undone: an image it changed no longer holds its state from "
                     "before it; nothing was undone\n");
}

}  // namespace
