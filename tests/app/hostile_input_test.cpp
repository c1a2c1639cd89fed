// planora given what a user should not give it: images read again from a saved drawing
// and edited before anything showed them, files whose rows fail after they attached,
// scales, places and turns beyond what a drawing can hold, a drawing made to refer to
// itself. Each is refused or done with a word, and the program goes on to its end.
#include <cstdio>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"
#include "tests/app/text_file.h"

namespace {

using apptest::Outcome;
using apptest::Picture;
using apptest::Planora;

bool samePixels(const Picture& a, const Picture& b)
{
    return a.width > 0 && a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

class HostileInput : public Planora {
protected:
    // Source images of 200 x 150 pixels in tiles of 64 x 64, with black and white in them.
    void makeImage(const std::string& name, const std::string& convertArguments)
    {
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert " + convertArguments + " '" + folder.file("strips.tif") +
                                         "'"));
        ASSERT_TRUE(PixaTest::runCommand("tiffcp -t -w 64 -l 64 '" + folder.file("strips.tif") + "' '" +
                                         folder.file(name) + "'"));
    }
    // A drawing site.pld with the image at the origin, one unit a pixel, as handle 19.
    void makeSite(const std::string& image)
    {
        writeFile("site.scr", "APPLOAD VexiIb\nIMAGEATTACH " + image + " 0,0\nSAVEAS site.pld\nQUIT\n");
        const Outcome made = run("--script site.scr");
        ASSERT_EQ(made.status, 0) << made.err;
    }
};

// An edit of an image that a drawing read from file has not shown yet paints the image's
// own colour, as the same edit of the image just attached does.
TEST_F(HostileInput, EditsOfImagesReadAgainAreThoseOfImagesJustAttached)
{
    const struct Source {
        const char* name;
        const char* make;
    } sources[] = {
        {"gray", "-size 150x200 gradient:black-white -rotate 90 -depth 8 -type Grayscale"},
        {"gray 16", "-size 150x200 gradient:black-white -rotate 90 -depth 16 -type Grayscale"},
        {"palette", "-size 200x150 xc:gray60 -fill black -draw 'circle 100,75 100,40' -fill red "
                    "-draw 'rectangle 0,0 199,20' -fill white -draw 'rectangle 0,130 199,149' -type Palette "
                    "-depth 8"},
    };
    const char* edits[] = {"IMAGECROP 19 CIRCLE 100,75 50", "IMAGECROP 19 RECT 20,20 180,20 180,130 20,130",
                           "IMAGEDESKEW 19 100,75 0 10"};
    for (const Source& source : sources) {
        makeImage("tiles.tif", source.make);
        for (const char* edit : edits) {
            const std::string tail =
                std::string("CMDLOAD planora-edit\n") + edit + "\nDISPLAY out.png\nQUIT DISCARD\n";
            writeFile("direct.scr", "APPLOAD VexiIb\nIMAGEATTACH tiles.tif 0,0\n" + tail);
            const Outcome direct = run("--script direct.scr");
            ASSERT_EQ(direct.status, 0) << source.name << edit << direct.err;
            const Picture expected = apptest::readWithPillow(folder.file("out.png"));

            writeFile("again.scr", "APPLOAD VexiIb\nIMAGEATTACH tiles.tif 0,0\nSAVEAS l.pld\nOPEN l.pld\n" + tail);
            const Outcome again = run("--script again.scr");
            EXPECT_EQ(again.status, 0) << source.name << edit << again.err;
            EXPECT_EQ(again.err, "") << source.name << edit;
            const std::string command = std::string(edit).substr(0, std::string(edit).find(' '));
            EXPECT_NE(again.out.find(command + ": done."), std::string::npos) << source.name << again.out;
            EXPECT_TRUE(samePixels(expected, apptest::readWithPillow(folder.file("out.png"))))
                << source.name << ": " << edit;
        }
    }
}

// The engine's rows come from the codec: a file it refuses past its header shows its
// frame, and says why, where the engine is asked as where it is not; an edit of it fails
// with the module's answer, and leaves nothing behind (a sanitized build finds leaks).
TEST_F(HostileInput, ImagesWhoseRowsFailShowTheirFrameAndFailTheirEdits)
{
    ASSERT_TRUE(PixaTest::runCommand("cp '" VEXI_CORPUS_DIR "/tiff/testfax3_bug54_1dnoEOL.tif' '" +
                                     folder.file("fax.tif") + "'"));
    for (const char* engine : {" ENGINE", ""}) {
        writeFile("fax.scr", std::string("APPLOAD VexiIb\nIMAGEATTACH fax.tif 0,0\nDISPLAY fax.png") + engine +
                                 "\nQUIT DISCARD\n");
        std::remove(folder.file("fax.png").c_str());
        const Outcome r = run("--script fax.scr");
        EXPECT_EQ(r.status, 0) << engine << r.err;
        EXPECT_NE(r.err.find("DISPLAY: image 19 shows its frame only"), std::string::npos) << engine << r.err;
        EXPECT_GT(apptest::readWithPillow(folder.file("fax.png")).width, 0) << engine;
    }
    for (const char* edit : {"IMAGEDESKEW 19 5,5 0 17", "IMAGECROP 19 CIRCLE 20,20 15"}) {
        writeFile("edit.scr", std::string("APPLOAD VexiIb\nCMDLOAD planora-edit\nIMAGEATTACH fax.tif 0,0\n") + edit +
                                  "\nQUIT DISCARD\n");
        const Outcome r = run("--script edit.scr");
        EXPECT_EQ(r.status, 1) << edit << r.err;
        const std::string command = std::string(edit).substr(0, std::string(edit).find(' '));
        EXPECT_EQ(r.err, "planora: " + command + ": its pixels could not be read or written; the image is as it was "
                                                 "(-29 eErrorWhilePerformingEditOp)\n")
            << edit;
    }
}

// Scales, places and turns whose results a drawing cannot hold are refused: the script
// stops with the reason, and the drawing is as it was (what follows in the input shows
// it as before).
TEST_F(HostileInput, PlacesBeyondReachAreRefusedAndChangeNothing)
{
    makeImage("tiles.tif", "-size 200x150 xc:gray60 -fill black -draw 'circle 100,75 100,40' -type Grayscale");
    makeSite("tiles.tif");
    const struct Case {
        const char* command;
        const char* reason;
    } cases[] = {
        {"INSERT part.pld 0,0 1e308 33",
         "INSERT part.pld: the scale and the place put the drawing beyond the coordinates a drawing can hold"},
        {"INSERT part.pld 1e151,0", "the scale and the place put the drawing beyond"},
        {"XREF ATTACH part.pld 0,0 1e200", "XREF ATTACH part.pld: the scale and the place put the drawing beyond"},
        {"IMAGEATTACH tiles.tif 0,0 1e300",
         "the scale and the place put the image beyond the coordinates a drawing can hold"},
        {"IMAGEATTACH tiles.tif -2e150,0", "the scale and the place put the image beyond"},
        {"IMAGECLIP 19 POLY 0,0 1e300,0 0,100",
         "IMAGECLIP: a clip point lies too far from the image for its pixels to count; nothing changed"},
        {"IMAGECLIP 19 RECT 0,0 2e9,100", "a clip point lies too far from the image"},
        {"IMAGEDESKEW 19 1e300,1e300 0 10",
         "IMAGEDESKEW: the turn about 1e300,1e300 carries the image beyond the pixels an image can count; nothing "
         "changed"},
        {"IMAGEDESKEW 19 -1e12,0 0 0.5", "carries the image beyond the pixels an image can count"},
        {"IMAGEDESKEW 19 0,0 -1e308 1e308", "IMAGEDESKEW: the angles -1e308 and 1e308 give no turn a number holds"},
    };
    ASSERT_TRUE(PixaTest::runCommand("cp '" + folder.file("site.pld") + "' '" + folder.file("part.pld") + "'"));
    const std::string start = "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN site.pld\n";
    // QUIT is refused while anything changed.
    const std::string after = "LIST\nDISPLAY after.png\nQUIT\n";
    writeFile("before.scr", start + "DISPLAY before.png\nQUIT DISCARD\n");
    ASSERT_EQ(run("--script before.scr").status, 0);
    const Picture before = apptest::readWithPillow(folder.file("before.png"));
    ASSERT_GT(before.width, 0);
    for (const Case& c : cases) {
        writeFile("refused.scr", start + c.command + "\n" + after);
        const Outcome stopped = run("--script refused.scr");
        EXPECT_EQ(stopped.status, 1) << c.command;
        EXPECT_NE(stopped.err.find(c.reason), std::string::npos) << c.command << stopped.err;
        EXPECT_EQ(stopped.out.find("Command: LIST"), std::string::npos) << c.command;

        // Read from standard input the commands go on after the refusal.
        std::remove(folder.file("after.png").c_str());
        const Outcome going = typed("", start + c.command + "\n" + after);
        EXPECT_EQ(going.status, 1) << c.command;
        EXPECT_NE(going.out.find("1 entities in model space."), std::string::npos) << c.command << going.out;
        EXPECT_TRUE(samePixels(before, apptest::readWithPillow(folder.file("after.png")))) << c.command;
        EXPECT_EQ(going.err.find("QUIT:"), std::string::npos) << c.command << going.err;
    }
}

// A drawing written over the file one of its external references reads would read itself.
TEST_F(HostileInput, ADrawingIsNotWrittenOverTheFileItRefersTo)
{
    makeImage("tiles.tif", "-size 200x150 xc:gray60 -fill black -draw 'circle 100,75 100,40' -type Grayscale");
    makeSite("tiles.tif");
    const std::string kept = apptest::slurp(folder.file("site.pld"));
    for (const char* write : {"SAVEAS site.pld", "SAVEAS ./site.pld VERSION 21", "WBLOCK site.pld"}) {
        writeFile("self.scr", std::string("APPLOAD VexiIb\nNEW\nXREF ATTACH site.pld 0,0\n") + write +
                                  "\nQUIT DISCARD\n");
        const Outcome r = run("--script self.scr");
        EXPECT_EQ(r.status, 1) << write;
        EXPECT_NE(r.err.find(" from that file"), std::string::npos) << write << r.err;
        EXPECT_NE(r.err.find("external reference site"), std::string::npos) << write << r.err;
        EXPECT_EQ(apptest::slurp(folder.file("site.pld")), kept) << write;
    }
    // Written elsewhere, the reference is kept; nor is a drawing written where its
    // reference looks for a file that has gone.
    writeFile("other.scr", "APPLOAD VexiIb\nNEW\nXREF ATTACH site.pld 0,0\nSAVEAS other.pld\nQUIT\n");
    EXPECT_EQ(run("--script other.scr").status, 0);
    ASSERT_EQ(std::remove(folder.file("site.pld").c_str()), 0);
    for (const std::string write : {"SAVEAS", "WBLOCK"}) {
        writeFile("gone.scr", "APPLOAD VexiIb\nOPEN other.pld\n" + write + " site.pld\nQUIT DISCARD\n");
        const Outcome gone = run("--script gone.scr");
        EXPECT_EQ(gone.status, 1) << write;
        EXPECT_NE(gone.err.find(write + " site.pld: the drawing refers to that file (external reference site); a "
                                        "drawing cannot refer to itself"),
                  std::string::npos)
            << gone.err;
        EXPECT_EQ(apptest::slurp(folder.file("site.pld")), "") << write;
    }
}

}  // namespace
