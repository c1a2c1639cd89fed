// planora-edit's words: keywords in any case, pens and rings to the drawing's scale, and
// points or objects that are wrong.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Planora;

class EditWords : public Planora {
protected:
    void SetUp() override
    {
        // 40 x 30 pixels of red, attached at the origin one unit a pixel: handle 19.
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 xc:red -type TrueColor -depth 8 '" +
                                         folder.file("red.tif") + "'"));
    }
    static std::string attached() { return "APPLOAD VexiIb\nIMAGEATTACH red.tif 0,0 1\nCMDLOAD planora-edit\n"; }
};

// A line 4 units wide and a ring from 2 to 6 units about its centre, their keywords in
// lower case: white a unit and a half off the line and five units from the ring's centre,
// red a unit from that centre.
TEST_F(EditWords, KeywordsInAnyCaseAndShapesToScale)
{
    writeFile("rub.scr", attached() + "IMAGERUB 19 width 4 line 5,20 35,20\nIMAGERUB 19 Ring 20,8 2 6\n"
                                      "IMAGEFRAME 0\nDISPLAY rub.png WINDOW 0,0 40,30\nQUIT DISCARD\n");
    const Outcome r = run("--script rub.scr");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
    const apptest::Picture picture = apptest::readWithPillow(folder.file("rub.png"));
    ASSERT_EQ(picture.width, 40);
    // Picture row j shows the drawing's y from 30 - j down.
    const struct {
        double x, y;
        bool white;
    } probes[] = {{20.5, 21.5, true}, {20.5, 18.5, true}, {20.5, 23.5, false},
                  {25.5, 8.5, true},  {20.5, 3.5, true},  {20.5, 8.5, false}};
    for (const auto& p : probes) {
        const std::uint8_t* pixel = picture.at(int(p.x), int(30 - p.y));
        const bool isWhite = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
        EXPECT_EQ(isWhite, p.white) << p.x << "," << p.y;
    }
}

// Shapes whose centre or points lie off the image but which reach into it are rubbed: a
// disc and a ring about points beside it, a wide line below it.
TEST_F(EditWords, ShapesReachingIntoTheImageAreRubbed)
{
    writeFile("reach.scr", attached() + "IMAGERUB 19 CIRCLE -3,15 6\nIMAGERUB 19 RING 45,15 2 9\n"
                                        "IMAGERUB 19 WIDTH 6 LINE -10,-2 50,-2\nQUIT DISCARD\n");
    const Outcome r = run("--script reach.scr");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string done = "IMAGERUB: done.\n";
    size_t rubbed = 0;
    for (size_t at = r.out.find(done); at != std::string::npos; at = r.out.find(done, at + 1))
        ++rubbed;
    EXPECT_EQ(rubbed, 3u) << r.out;
}

// A shape beside the image whose outline reaches 0.3 units into it, at each edge (left,
// right, top, bottom): a disc of radius 1, a ring from 4 to 6, a line of width 1 and a
// rectangle. Each paints the pixels it reaches, worked by hand: pixel (i, j) covers the
// drawing's x i to i + 1 and y 29 - j to 30 - j; a point falls in the pixel it lies in, a
// disc or ring stands about the pixel its centre falls in (its radii rounded down to whole
// pixels, a pixel kept when its near edge's middle lies inside), a polygon runs from the
// pixel of one outline point to that of the other. So the disc about (-0.7, 15.5) has its
// centre in pixel (-1, 14) and reaches (0, 14), the ring about (-5.7, 15.5) reaches column
// 0 at rows 12 to 16 (5.5 squared plus 2 squared is below 36, plus 3 squared is not), the
// line at x -0.2 from y 5.3 to 24.7 column 0 at rows 5 to 24. The same shapes 0.3 units
// short of the image reach none of its pixels, and are refused as changing none.
TEST_F(EditWords, ShapesWithinAPixelOfEachEdgePaintThePixelsTheyReach)
{
    struct Pixels {
        int x0, x1, y0, y1;  // columns and rows, both ends included
    };
    const struct {
        const char* kind;
        std::string rubs;
        std::vector<Pixels> reached;
    } cases[] = {
        {"disc",
         "CIRCLE -0.7,15.5 1\nCIRCLE 40.7,15.5 1\nCIRCLE 20.5,30.7 1\nCIRCLE 20.5,-0.7 1",
         {{0, 0, 14, 14}, {39, 39, 14, 14}, {20, 20, 0, 0}, {20, 20, 29, 29}}},
        {"ring",
         "RING -5.7,15.5 4 6\nRING 45.7,15.5 4 6\nRING 20.5,35.7 4 6\nRING 20.5,-5.7 4 6",
         {{0, 0, 12, 16}, {39, 39, 12, 16}, {18, 22, 0, 0}, {18, 22, 29, 29}}},
        {"line",
         "LINE -0.2,5.3 -0.2,24.7\nLINE 40.2,5.3 40.2,24.7\nLINE 5.3,30.2 34.7,30.2\nLINE 5.3,-0.2 34.7,-0.2",
         {{0, 0, 5, 24}, {39, 39, 5, 24}, {5, 34, 0, 0}, {5, 34, 29, 29}}},
        {"rectangle",
         "POLYGON -1.5,17.3 0.3,17.3 0.3,21.7 -1.5,21.7\nPOLYGON 39.7,17.3 41.5,17.3 41.5,21.7 39.7,21.7\n"
         "POLYGON 8.3,29.7 12.7,29.7 12.7,31.5 8.3,31.5\nPOLYGON 8.3,-1.5 12.7,-1.5 12.7,0.3 8.3,0.3",
         {{0, 0, 8, 12}, {39, 39, 8, 12}, {8, 12, 0, 0}, {8, 12, 29, 29}}},
        {"short of the image",
         "CIRCLE -1.3,15.5 1\nCIRCLE 41.3,15.5 1\nCIRCLE 20.5,31.3 1\nCIRCLE 20.5,-1.3 1\n"
         "LINE -0.8,5.3 -0.8,24.7\nLINE 40.8,5.3 40.8,24.7\nLINE 5.3,30.8 34.7,30.8\nLINE 5.3,-0.8 34.7,-0.8",
         {}},
    };
    // One run, a drawing a case; from standard input, so that a refusal does not stop the
    // rubs after it.
    std::string script = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
    size_t reaching = 0, falling = 0;  // rubs that reach pixels, rubs short of the image
    for (size_t k = 0; k < std::size(cases); ++k) {
        script += "NEW DISCARD\nIMAGEATTACH red.tif 0,0 1\n";
        const std::string rubs = cases[k].rubs + "\n";
        for (size_t at = 0, end; (end = rubs.find('\n', at)) != std::string::npos; at = end + 1) {
            script += "IMAGERUB 19 " + rubs.substr(at, end - at) + "\n";
            ++(cases[k].reached.empty() ? falling : reaching);
        }
        script += "IMAGEFRAME 0\nDISPLAY edges" + std::to_string(k) + ".png WINDOW 0,0 40,30\n";
    }
    const Outcome r = typed("", script + "QUIT DISCARD\n");
    const std::string done = "IMAGERUB: done.\n", refused = "the rub would change no pixel of it";
    size_t dones = 0, refusals = 0;
    for (size_t at = r.out.find(done); at != std::string::npos; at = r.out.find(done, at + 1))
        ++dones;
    for (size_t at = r.err.find(refused); at != std::string::npos; at = r.err.find(refused, at + 1))
        ++refusals;
    EXPECT_EQ(dones, reaching) << r.out;
    EXPECT_EQ(refusals, falling) << r.err;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const apptest::Picture picture = apptest::readWithPillow(folder.file("edges" + std::to_string(k) + ".png"));
        ASSERT_EQ(picture.width, 40) << cases[k].kind;
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                bool reached = false;
                for (const Pixels& p : cases[k].reached)
                    reached = reached || (x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1);
                const std::uint8_t* pixel = picture.at(x, y);
                const bool white = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
                const bool red = pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0;
                wrong += reached ? !white : !red;
            }
        EXPECT_EQ(wrong, 0) << cases[k].kind;
    }
}

TEST_F(EditWords, WrongPointsStopTheScriptAndNoImageGetsNoEdit)
{
    writeFile("point.scr", attached() + "IMAGERUB 19 POLYGON 0,0 10,0 x 10,10\n");
    const Outcome bad = run("--script point.scr");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("usage: IMAGERUB handle"), std::string::npos) << bad.err;

    // Handle 1 is an object of the drawing, but no image: a level or index is refused as
    // for an image the module cannot find.
    writeFile("object.scr", attached() + "IMAGETRANSPARENCY 1 7\nQUIT DISCARD\n");
    const Outcome object = run("--script object.scr");
    EXPECT_EQ(object.status, 1) << object.err;
    EXPECT_EQ(object.err, "planora: IMAGETRANSPARENCY: the object is no image; nothing changed (-44 eImageNotFound)\n");
    EXPECT_EQ(object.out.find("Command: QUIT"), std::string::npos) << object.out;
}

// What the module refuses is said in words, what and why, with its code after them: a
// shape that misses the image (a crop that keeps no pixel, a rub that changes none), a
// deskew by no turn, an object that is no image, a bitonal image's transparent
// colour (its paper is that colour), and every edit of an image whose file is gone.
TEST_F(EditWords, RefusalsSayWhatWasRefusedAndWhyBeforeTheCode)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 xc:white -fill black -draw 'rectangle 5,5 20,20' "
                                     "-type Bilevel -depth 1 '" + folder.file("ink.tif") + "'"));
    const std::string asWas = "; the image is as it was";
    const struct {
        const char* line;
        std::string said;
    } refusals[] = {
        {"IMAGECROP 19 CIRCLE 500,500 3",
         "the disc lies outside the image: the crop would keep nothing of it" + asWas + " (-8 eNoImagesIntersected)"},
        {"IMAGECROP 19 RECT 100,100 110,100 110,110 100,110",
         "the rectangle lies outside the image: the crop would keep nothing of it" + asWas +
             " (-8 eNoImagesIntersected)"},
        {"IMAGECROP 1 CIRCLE 5,5 3", "the object is no image; nothing changed (-4 eUnableToModify)"},
        {"IMAGECROP 1 RECT 0,0 4,0 4,4 0,4", "the object is no image; nothing changed (-39 eInvalidObject)"},
        {"IMAGERUB 1 CIRCLE 5,5 3", "the object is no image; nothing changed (-4 eUnableToModify)"},
        {"IMAGERUB 19 CIRCLE 500,500 3",
         "the disc lies outside the image: the rub would change no pixel of it" + asWas + " (-8 eNoImagesIntersected)"},
        {"IMAGERUB 19 RING 500,500 2 3",
         "the ring lies outside the image: the rub would change no pixel of it" + asWas + " (-8 eNoImagesIntersected)"},
        {"IMAGERUB 19 RING 20,15 40 50",
         "the ring covers no pixel of the image but those rubbed out already: the rub would change no pixel of it" +
             asWas + " (-8 eNoImagesIntersected)"},
        {"IMAGERUB 19 WIDTH 2 LINE -10,-10 -10,50",
         "the line lies outside the image: the rub would change no pixel of it" + asWas + " (-8 eNoImagesIntersected)"},
        {"IMAGERUB 19 POLYGON 45,0 60,0 60,30",
         "the polygon lies outside the image: the rub would change no pixel of it" + asWas +
             " (-8 eNoImagesIntersected)"},
        {"IMAGERUB 19 CIRCLE 20,15 5\nIMAGERUB 19 CIRCLE 20,15 4",
         "the disc covers no pixel of the image but those rubbed out already: the rub would change no pixel of it" +
             asWas + " (-8 eNoImagesIntersected)"},
        {"IMAGEDESKEW 19 20,15 0 0",
         "the turn from 0 to 0 degrees comes back to where it starts: the deskew would change no pixel of "
         "the image" + asWas +
             " (-2 eInvalidParameter)"},
        {"IMAGEDESKEW 19 20,15 -10 350",
         "the turn from -10 to 350 degrees comes back to where it starts: the deskew would change no pixel "
         "of the image" + asWas +
             " (-2 eInvalidParameter)"},
        {"IMAGEDESKEW 1 20,15 5 5", "the object is no image; nothing changed (-2 eInvalidParameter)"},
        {"IMAGETRANSPARENCY 1C 0",
         "the image is bitonal: it takes no transparent colour, its paper shows transparent with TRANSPARENCY 1C "
         "ON" + asWas + " (-2 eInvalidParameter)"},
    };
    for (const auto& refusal : refusals) {
        writeFile("refused.scr", attached() + "IMAGEATTACH ink.tif 50,0 1\n" + refusal.line + "\nQUIT DISCARD\n");
        const Outcome r = run("--script refused.scr");
        EXPECT_EQ(r.status, 1) << refusal.line;
        const std::string command = std::string(refusal.line).substr(0, std::string(refusal.line).find(' '));
        EXPECT_EQ(r.err, "planora: " + command + ": " + refusal.said + "\n") << refusal.line;
    }

    // A deskew by no turn takes no place of UNDO's: UNDO after it takes back the rub before
    // it, and the image is red again.
    const Outcome undone = typed("", attached() + "IMAGERUB 19 CIRCLE 20,15 5\nIMAGEDESKEW 19 20,15 3 3\nUNDO\n"
                                                "IMAGEFRAME 0\nDISPLAY undone.png WINDOW 0,0 40,30\nQUIT DISCARD\n");
    EXPECT_EQ(undone.status, 1) << undone.err;
    EXPECT_EQ(undone.out.find("IMAGEDESKEW: done."), std::string::npos) << undone.out;
    const apptest::Picture picture = apptest::readWithPillow(folder.file("undone.png"));
    ASSERT_EQ(picture.width, 40);
    int red = 0;
    for (size_t i = 0; i < picture.rgb.size(); i += 3)
        red += picture.rgb[i] == 255 && picture.rgb[i + 1] == 0 && picture.rgb[i + 2] == 0;
    EXPECT_EQ(red, 40 * 30);

    // The image's file goes after the drawing is saved: read again, the image has no pixels,
    // and each edit says so (the module answers its own code for it).
    writeFile("save.scr", "APPLOAD VexiIb\nIMAGEATTACH gone.tif 0,0 1\nSAVEAS gone.pld\nQUIT\n");
    ASSERT_TRUE(PixaTest::runCommand("cp '" + folder.file("red.tif") + "' '" + folder.file("gone.tif") + "'"));
    ASSERT_EQ(run("--script save.scr").status, 0);
    ASSERT_EQ(std::remove(folder.file("gone.tif").c_str()), 0);
    const std::string notLoaded = "the image is not loaded (its file gone.tif was not found or did not load): it "
                                  "has no pixels to change; nothing changed (";
    for (const char* line : {"IMAGECROP 19 CIRCLE 20,15 5", "IMAGECROP 19 RECT 2,2 30,2 30,20 2,20",
                             "IMAGERUB 19 CIRCLE 20,15 5", "IMAGEDESKEW 19 20,15 0 5", "IMAGETRANSPARENCY 19 255,0,0",
                             "IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,1 30,0 31,1 0,20 1,21",
                             "IMAGERUBBERSHEET 19 POLYNOMIAL 1 0,0 1,1 30,0 31,1 0,20 1,21"}) {
        writeFile("gone.scr", "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN gone.pld\n" + std::string(line) +
                                  "\nQUIT DISCARD\n");
        const Outcome r = run("--script gone.scr");
        EXPECT_EQ(r.status, 1) << line;
        const std::string command = std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_NE(r.err.find("\nplanora: " + command + ": " + notLoaded), std::string::npos) << line << r.err;
    }
}

}  // namespace
