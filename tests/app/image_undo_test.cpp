// UNDO of image edits never brings back another picture than the one before the edit it
// takes back: once the enabler's undo store no longer holds that picture, UNDO says so and
// changes nothing, the image's entity included.
#include <string>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;

class ImageUndo : public apptest::Planora {
protected:
    void undoEdits(const std::string& name);
};

void ImageUndo::undoEdits(const std::string& name)
{
    constexpr int kEdits = 12;
    const std::string show = ".png WINDOW -2,-2 42,32\n";
    std::string input = "APPLOAD VexiIb\nIMAGEATTACH " + name + ".tif 0,0 1\nIMAGEFRAME 0\nCMDLOAD planora-edit\n" +
                        "DISPLAY " + name + "-s0" + show;
    for (int i = 1; i <= kEdits; ++i) {
        // Every rub lies inside every crop's disc, and each disc is smaller than the last;
        // the turns are about the discs' centre, and the warp shears the picture by a
        // unit (a shift alone would change no pixel, only the entity).
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 1: input += "IMAGERUB 19 CIRCLE " + std::to_string(3 * i) + ",15 1\n"; break;
        case 2: input += "IMAGECROP 19 CIRCLE 20,15 " + std::to_string(24 - i / 2) + "\n"; break;
        case 3: input += "IMAGEDESKEW 19 20,15 0 " + std::to_string(4 + i) + "\n"; break;
        default:
            input += "IMAGERUBBERSHEET 19 POLYNOMIAL 1 10,10 10,10 30,10 30,11 20,25 19,25\n";
            break;
        }
        input += "DISPLAY " + name + "-s" + n + show;
    }
    constexpr int kUndos = kEdits + 2;
    for (int i = 1; i <= kUndos; ++i)
        input += "UNDO\nDISPLAY " + name + "-u" + std::to_string(i) + show;
    const Outcome r = run("", input + "QUIT DISCARD\n");

    std::vector<Picture> edited, undone;
    for (int i = 0; i <= kEdits; ++i)
        edited.push_back(apptest::readWithPillow(folder.file(name + "-s" + std::to_string(i) + ".png")));
    for (int i = 1; i <= kUndos; ++i)
        undone.push_back(apptest::readWithPillow(folder.file(name + "-u" + std::to_string(i) + ".png")));
    for (int i = 1; i <= kEdits; ++i) {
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
    ASSERT_EQ(done, kStoreEntries - 1) << r.out;
    for (int k = 1; k <= kUndos; ++k) {
        const int expected = kEdits - (k <= done ? k : done);
        EXPECT_EQ(undone[k - 1].rgb, edited[expected].rgb) << "UNDO " << k << " should show the picture after edit "
                                                         << expected;
    }
    const std::string refusal = "cannot be undone: an image it changed no longer holds its state from before it; "
                                "nothing was undone\n";
    int refused = 0;
    for (size_t at = r.err.find(refusal); at != std::string::npos; at = r.err.find(refusal, at + 1))
        ++refused;
    EXPECT_EQ(refused, kUndos - done) << r.err;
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
        const std::string name = source.name;
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 gradient:red-blue -fill lime -draw "
                                         "'rectangle 25,3 35,12' " +
                                         std::string(source.options) + " '" + folder.file(name + ".tif") + "'"));
        undoEdits(name);
    }
}

}  // namespace
