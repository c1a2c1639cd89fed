// UNDO of image edits never brings back another picture than the one before the edit it
// takes back: once the enabler's undo store no longer holds that picture, UNDO says so and
// changes nothing, the image's entity included.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/edited_picture.h"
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
    const Outcome r = typed("", input + "QUIT DISCARD\n");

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
// UNDO then refuses again, as it refuses an edit a later save followed. Writing copies (exchange text, a write-out) and DISPLAY leave
// UNDO as it was.
TEST_F(ImageUndo, ASaveEndsUndoOfTheEditsBeforeIt)
{
    for (const char* options : {"-depth 8 -type TrueColor", "-alpha off -colorspace Gray -depth 8"}) {
        SCOPED_TRACE(options);
        makeSource("source", options, true);
        const std::string show = ".png WINDOW -2,-2 42,32\n";
        const Outcome r =
            typed("", "APPLOAD VexiIb\nIMAGEATTACH source.tif 0,0 1\nIMAGEFRAME 0\nCMDLOAD planora-edit\n"
                    "IMAGECROP 19 CIRCLE 20,15 14\nDISPLAY cropped" + show +
                    "IMAGERUB 19 CIRCLE 20,15 3\nPLXOUT copy.plx\nWBLOCK copy.pld\nDISPLAY rubbed" + show +
                    "UNDO\nDISPLAY unrubbed" + show + "SAVEAS saved.pld\nUNDO\nDISPLAY saved" + show +
                    "IMAGERUB 19 CIRCLE 24,15 3\nUNDO\nUNDO\nDISPLAY again" + show +
                    "IMAGERUB 19 CIRCLE 16,15 3\nSAVE\nUNDO\nQUIT\n");
        const std::string cropped = apptest::slurp(folder.file("cropped.png"));
        ASSERT_FALSE(cropped.empty()) << r.err;
        EXPECT_NE(apptest::slurp(folder.file("rubbed.png")), cropped);
        for (const char* same : {"unrubbed.png", "saved.png", "again.png"})
            EXPECT_TRUE(apptest::slurp(folder.file(same)) == cropped) << same;
        EXPECT_EQ(r.err, "planora: UNDO: IMAGECROP cannot be undone: the SAVEAS after it ended UNDO of the image "
                         "edits before it; nothing was undone\n"
                         "planora: UNDO: IMAGECROP cannot be undone: the SAVEAS after it ended UNDO of the image "
                         "edits before it; nothing was undone\n"
                         "planora: UNDO: IMAGERUB cannot be undone: the SAVE after it ended UNDO of the image "
                         "edits before it; nothing was undone\n");
        const size_t first = r.out.find("IMAGERUB undone."), second = r.out.find("IMAGERUB undone.", first + 1);
        EXPECT_LT(first, r.out.find("SAVEAS")) << r.out;
        EXPECT_LT(second, r.out.find("Command: IMAGERUB 19 CIRCLE 16,15 3")) << r.out;
        EXPECT_EQ(r.out.find(" undone.", second + 16), std::string::npos) << r.out;
    }
    // The commands a save followed, taken back or gone with their drawing, take the save
    // with them: edits after them that UNDO no longer reaches are refused for the store's
    // sake.
    for (const char* before : {"UNDO\nUNDO\nUNDO\n", "NEW\nIMAGEATTACH source.tif 0,0 1\n"}) {
        SCOPED_TRACE(before);
        std::string edits = "IMAGEFRAME 0\nIMAGEFRAME 1\nIMAGEFRAME 0\nSAVEAS saved.pld\n" + std::string(before);
        for (int i = 1; i <= 11; ++i)
            edits += "IMAGERUB 19 CIRCLE " + std::to_string(3 * i) + ",15 1\n";
        for (int i = 1; i <= 10; ++i)
            edits += "UNDO\n";
        const Outcome r = typed("", "APPLOAD VexiIb\nIMAGEATTACH source.tif 0,0 1\nCMDLOAD planora-edit\n" + edits +
                                      "QUIT DISCARD\n");
        EXPECT_EQ(r.err, "planora: UNDO: IMAGERUB cannot be undone: an image it changed no longer holds its state "
                         "from before it; nothing was undone\n");
    }
}

// Every edit command and option ten times on every data model, then UNDO ten times: each
// edit changes the picture, the picture after each of the first nine UNDOs is the one
// before the edit it takes back, and the tenth is refused, the picture as it stood (each
// command takes one place of the store of ten pictures, and the picture after the last
// edit takes one too). An edit a data model refuses changes nothing. A row of the table
// starts on a new drawing; each data model is one planora run.
struct EditRow {
    const char* name;
    std::string (*edit)(int i);  // the command of edit i, 1 to 10, on the image (handle 19)
};

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Every other edit with a pen two units wide.
std::string pen(int i) { return i % 2 ? "" : "WIDTH 2 "; }

const EditRow kEditRows[] = {
    // Above the black block: a disc wholly within it shows no change where the rubbed colour
    // looks as the block does (min-is-white gray shows both white).
    {"IMAGERUB CIRCLE", [](int i) { return "IMAGERUB 19 " + pen(i) + "CIRCLE " + number(4 * i - 1) + ",18 1.5"; }},
    {"IMAGERUB RING", [](int i) { return "IMAGERUB 19 " + pen(i) + "RING " + number(4 * i - 1) + ",15 1 2"; }},
    // Of two, three and four points.
    {"IMAGERUB LINE",
     [](int i) {
         std::string line = "IMAGERUB 19 " + pen(i) + "LINE";
         const double x = 4 * i - 2;
         const double points[4][2] = {{x, 2}, {x + 2, 11}, {x, 19}, {x + 2, 28}};
         for (int k = 0; k < 2 + i % 3; ++k)
             line += " " + number(points[k][0]) + "," + number(points[k][1]);
         return line;
     }},
    // Of three and four points.
    {"IMAGERUB POLYGON",
     [](int i) {
         const std::string x = number(4 * i - 3), right = number(4 * i);
         return "IMAGERUB 19 " + pen(i) + "POLYGON " + x + ",2 " + right + ",2 " + right + ",8" +
                (i % 2 ? " " + x + ",8" : "");
     }},
    {"IMAGECROP CIRCLE", [](int i) { return "IMAGECROP 19 CIRCLE 20,15 " + number(25 - 2 * i); }},
    // Straight and turned.
    {"IMAGECROP RECT", [](int i) { return rectangle(19.5 - i, 14.5 - i * 0.8, i % 2 ? 0 : 2 * i); }},
    {"IMAGEDESKEW", [](int i) { return "IMAGEDESKEW 19 20,15 0 " + number(3 + i); }},
    // Triangles, and polynomials of each order, each a shear or a bend.
    {"IMAGERUBBERSHEET",
     [](int i) {
         switch (i % 4) {
         case 0: return "IMAGERUBBERSHEET 19 TRIANGLES 0,0 0,0 40,0 40," + number(i % 3 + 1) + " 40,30 40,30 0,30 0,30";
         case 1: return std::string("IMAGERUBBERSHEET 19 POLYNOMIAL 1 10,10 10,10 30,10 30,11 20,25 19,25");
         case 2:
             return std::string("IMAGERUBBERSHEET 19 POLYNOMIAL 2 0,0 0,0 40,0 40,0 40,30 40,30 0,30 0,30 "
                                "20,15 21,16 20,0 20,1");
         default:
             return std::string("IMAGERUBBERSHEET 19 POLYNOMIAL 3 0,0 0,0 13,0 13,0 40,0 40,0 7,9 7.6,9 33,9 33.6,9 "
                                "20,15 21,15 0,21 1.4,21 27,21 28.4,21 13,30 15,30 40,30 42,30");
         }
     }},
};

// The ten gray levels the picture holds, the colours a transparency hides in turn.
int level(int i) { return 20 * i - 10; }

struct UndoModel {
    const char* name;
    const char* make;  // ImageMagick's options after the picture, and what writes it to $F
    // The colour a transparency hides at edit i, r,g,b or one number; null for a model
    // that takes none (its ten refusals change nothing).
    std::string (*colour)(int i);
};

// 40 x 30: a gradient, a lime and a black block, and ten 2 x 3 squares of the gray levels
// along the bottom.
std::string undoPicture()
{
    std::string picture = "convert -size 40x30 gradient:red-blue -fill lime -draw 'rectangle 25,3 35,12' "
                          "-fill black -draw 'rectangle 6,14 14,22' ";
    for (int i = 1; i <= 10; ++i) {
        const std::string x = number(4 * i - 3), gray = number(level(i));
        picture += "-fill 'rgb(" + gray + "," + gray + "," + gray + ")' -draw 'rectangle " + x + ",25 " +
                   number(4 * i - 2) + ",27' ";
    }
    return picture + "-alpha off ";
}

std::string levels(int i) { return number(level(i)) + "," + number(level(i)) + "," + number(level(i)); }

#define GRAY "-colorspace Gray -type Grayscale "

const UndoModel kUndoModels[] = {
    {"bitonal", "-colorspace Gray -threshold 50% -type Bilevel -depth 1 \"$F\"", nullptr},
    {"gray 8", GRAY "-depth 8 \"$F\"", [](int i) { return number(level(i)); }},
    // The levels stored as they were, shown inverted.
    {"gray 8 min-is-white", GRAY "-depth 8 \"$F\" && tiffset -s 262 0 \"$F\"",
     [](int i) { return number(255 - level(i)); }},
    {"gray 16", GRAY "-depth 16 \"$F\"", nullptr},
    {"gray 16 min-is-white", GRAY "-depth 16 \"$F\" && tiffset -s 262 0 \"$F\"", nullptr},
    {"palette", "-colors 40 -type Palette -depth 8 \"$F\"", [](int i) { return number(i); }},
    {"palette with a transparent entry",
     "-colors 40 -type Palette -depth 8 PNG8:- | /usr/bin/python3 -c \"import sys; from PIL import Image; "
     "Image.open(sys.stdin.buffer).save(sys.argv[1], format='PNG', transparency=20)\" \"$F\"",
     [](int i) { return number(i); }},
    {"RGB", "-type TrueColor -depth 8 \"$F\"", levels},
    {"RGBA", "-alpha set -channel A -evaluate set 70% +channel -type TrueColorAlpha -depth 8 \"$F\"", levels},
};

#undef GRAY

class EveryEditUndoes : public apptest::Planora, public testing::WithParamInterface<UndoModel> {};

TEST_P(EveryEditUndoes, NineOfTenEditsOfEveryKind)
{
    const UndoModel& model = GetParam();
    ASSERT_TRUE(apptest::makeFile(folder, undoPicture() + model.make, "source.tif"));
    std::vector<EditRow> rows(std::begin(kEditRows), std::end(kEditRows));
    rows.push_back({"IMAGETRANSPARENCY", nullptr});
    const auto edit = [&](const EditRow& row, int i) {
        if (row.edit)
            return row.edit(i);
        return "IMAGETRANSPARENCY 19 " + (model.colour ? model.colour(i) : std::string("1"));
    };
    const auto refused = [&](const EditRow& row) { return !row.edit && !model.colour; };
    const std::string show = ".png WINDOW -2,-2 42,32\n";
    std::string input = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string stem = "row" + std::to_string(r);
        input += "NEW DISCARD\nIMAGEATTACH source.tif 0,0 1\nIMAGEFRAME 0\nDISPLAY " + stem + "-e0" + show;
        for (int i = 1; i <= 10; ++i)
            input += edit(rows[r], i) + "\nDISPLAY " + stem + "-e" + std::to_string(i) + show;
        for (int k = 1; k <= 10 && !refused(rows[r]); ++k)
            input += "UNDO\nDISPLAY " + stem + "-u" + std::to_string(k) + show;
    }
    const Outcome out = typed("", input + "QUIT DISCARD\n");
    const auto picture = [&](size_t r, const std::string& step) {
        return apptest::slurp(folder.file("row" + std::to_string(r) + "-" + step + ".png"));
    };
    int refusals = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].name);
        std::vector<std::string> edited;
        for (int i = 0; i <= 10; ++i)
            edited.push_back(picture(r, "e" + std::to_string(i)));
        ASSERT_FALSE(edited[0].empty()) << out.err;
        if (refused(rows[r])) {
            for (int i = 1; i <= 10; ++i)
                EXPECT_TRUE(edited[size_t(i)] == edited[0]) << "refused edit " << i << " changed the picture";
            refusals += 10;
            continue;
        }
        for (int i = 1; i <= 10; ++i)
            EXPECT_FALSE(edited[size_t(i)] == edited[size_t(i) - 1]) << edit(rows[r], i) << " changed nothing";
        for (int k = 1; k <= 10; ++k)
            EXPECT_TRUE(picture(r, "u" + std::to_string(k)) == edited[size_t(std::max(10 - k, 1))])
                << "UNDO " << k << (k < 10 ? " shows another picture than the one before edit "
                                           : " was not refused: it shows another picture than edit ")
                << std::max(10 - k, 1);
        ++refusals;
    }
    // One line a refusal: the tenth UNDO of each row, and each edit refused.
    EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), refusals) << out.err;
}

INSTANTIATE_TEST_SUITE_P(DataModels, EveryEditUndoes, testing::ValuesIn(kUndoModels),
                         [](const testing::TestParamInfo<UndoModel>& info) {
                             return apptest::alphanumeric(info.param.name);
                         });

}  // namespace
