// planora-edit, the command module CMDLOAD maps: when it loads and when it says why not,
// that it goes before the host extension module it works through, and its commands'
// answers on images of every data model and on objects that are no images.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Planora;

class EditModule : public Planora {
protected:
    // An image ImageMagick makes, attached at the origin, one unit a pixel: the script's
    // first lines, and the entity's handle (LIST shows it).
    std::string attach(const std::string& name, const std::string& arguments, std::string& handle)
    {
        EXPECT_TRUE(PixaTest::runCommand("/usr/bin/convert " + arguments + " '" + folder.file(name) + "'"));
        const std::string lines = "APPLOAD VexiIb\nIMAGEATTACH " + name + " 0,0 1\n";
        Outcome listed = run("", lines + "LIST\n");
        const std::string marker = "DrDbRasterImage  handle ";
        const size_t at = listed.out.find(marker);
        EXPECT_NE(at, std::string::npos) << listed.out << listed.err;
        handle = at == std::string::npos ? "0" : listed.out.substr(at + marker.size(), listed.out.find('\n', at) -
                                                                                           at - marker.size());
        return lines;
    }
};

TEST_F(EditModule, CmdloadSaysWhyItRefuses)
{
    struct Case {
        const char* input;
        const char* reason;
    } cases[] = {
        {"CMDLOAD planora-edit\n",
         "CMDLOAD planora-edit: its commands work through the host extension module: APPLOAD VexiIb first"},
        {"APPLOAD VexiPixaDefImp\nCMDLOAD planora-edit\n",
         "CMDLOAD planora-edit: its commands work through the host extension module: APPLOAD VexiIb first"},
        {"APPLOAD VexiIb\nCMDLOAD planora-view\n",
         "CMDLOAD planora-view: no command module has that name (there is planora-edit)"},
        {"APPLOAD VexiIb\nCMDLOAD ../lib/planora-edit\n", "no command module has that name"},
        {"APPLOAD VexiIb\nCMDLOAD\n", "CMDLOAD takes one command module name"},
        // Its commands are not there before it is: they say what brings them.
        {"APPLOAD VexiIb\nIMAGECROP 1 CIRCLE 0,0 1\n",
         "planora: IMAGECROP: a command of planora-edit, which is not loaded: CMDLOAD planora-edit adds it\n"},
        {"IMAGERUB 1 CIRCLE 0,0 1\n", "planora: IMAGERUB: a command of planora-edit, which is not loaded: APPLOAD "
                                      "VexiIb, then CMDLOAD planora-edit adds it\n"},
    };
    for (const Case& c : cases) {
        writeFile("refused.scr", c.input);
        Outcome r = run("--script refused.scr");
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.input << r.err;
    }
    Outcome help = run("--help");
    EXPECT_NE(help.out.find("CMDLOAD planora-edit"), std::string::npos);
    // Each command the module lists, typed before it is loaded, names it.
    const Outcome listed = typed("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nQUIT\n");
    std::istringstream lines(listed.out.substr(listed.out.find("Its commands:\n")));
    std::string commands;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  ", 0) == 0)
            commands += line.substr(2, line.find(' ', 2) - 2) + "\n";
    ASSERT_NE(commands.find("IMAGERUBBERSHEET\n"), std::string::npos) << listed.out;
    const Outcome before = typed("", "APPLOAD VexiIb\n" + commands);
    std::istringstream names(commands);
    for (std::string name; std::getline(names, name);)
        EXPECT_NE(before.err.find("planora: " + name + ": a command of planora-edit, which is not loaded: CMDLOAD "
                                  "planora-edit adds it\n"),
                  std::string::npos)
            << before.err;
}

// The module links the host extension module: it is let go before that module goes, so
// that the host's unload really unmaps it and both load again.
TEST_F(EditModule, ItGoesBeforeTheHostExtensionModuleAndComesBackWithIt)
{
    writeFile("round.scr",
              "APPLOAD VexiIb\nCMDLOAD planora-edit\nCMDLOAD planora-edit\nAPPUNLOAD VexiIb\n"
              "APPLOAD VexiIb\nCMDLOAD planora-edit\nQUIT\n");
    Outcome r = run("--script round.scr");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const size_t loaded = r.out.find("planora-edit loaded. Its commands:\n  IMAGE");
    const size_t again = r.out.find("planora-edit is already loaded.");
    const size_t unloaded = r.out.find("planora-edit unloaded.");
    const size_t hostGone = r.out.find("VexiIb unloaded.");
    ASSERT_NE(loaded, std::string::npos) << r.out;
    EXPECT_LT(loaded, again);
    EXPECT_LT(again, unloaded);
    EXPECT_LT(unloaded, hostGone);
    EXPECT_NE(r.out.find("planora-edit loaded.", hostGone), std::string::npos) << r.out;

    writeFile("gone.scr", "APPLOAD VexiIb\nCMDLOAD planora-edit\nAPPUNLOAD VexiIb\nIMAGETRANSPARENCY 1 1\n");
    Outcome gone = run("--script gone.scr");
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("IMAGETRANSPARENCY: a command of planora-edit, which is not loaded: APPLOAD VexiIb, "
                            "then CMDLOAD planora-edit adds it"),
              std::string::npos)
        << gone.err;
}

// What the module refuses says why and fails the command (from standard input each line is
// tried); words it cannot use fail it with the command's usage.
TEST_F(EditModule, ObjectsThatAreNoImagesGetTheModulesStatus)
{
    std::string handle;
    const std::string lines = attach("rgb.tif", "-size 40x30 xc:red -depth 8", handle);
    Outcome r = typed("", lines + "CMDLOAD planora-edit\nIMAGETRANSPARENCY 1 255,0,0\n"
                                "IMAGETRANSPARENCY FFFFF 255,0,0\nIMAGETRANSPARENCY " +
                                handle + " 7\nIMAGECROP 1 CIRCLE 5,5 3\nIMAGECROP 1 RECT 0,0 4,0 4,4 0,4\n"
                                "IMAGECROP " + handle + " CIRCLE 500,500 3\nIMAGERUB 1 CIRCLE 5,5 3\nLIST\n");
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* said : {"IMAGETRANSPARENCY: the object is no image; nothing changed (-44 eImageNotFound)\n",
                             "IMAGECROP: the object is no image; nothing changed (-4 eUnableToModify)\n",
                             "IMAGECROP: the object is no image; nothing changed (-39 eInvalidObject)\n",
                             "IMAGERUB: the object is no image; nothing changed (-4 eUnableToModify)\n",
                             // A disc that misses the image keeps nothing of it: refused.
                             "IMAGECROP: the disc lies outside the image: the crop would keep nothing of it; the "
                             "image is as it was (-8 eNoImagesIntersected)\n",
                             "IMAGETRANSPARENCY: no object has the handle FFFFF; nothing changed\n",
                             "IMAGETRANSPARENCY: the image is in colour: give its colour as r,g,b"})
        EXPECT_NE(r.err.find(std::string("planora: ") + said), std::string::npos) << said << r.err;
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Command: LIST"), std::string::npos);

    // From standard input each line is tried: each says how its words are wrong and shows
    // its command's usage; none reaches the module.
    const std::vector<std::string> bad = {
        "IMAGETRANSPARENCY", "IMAGETRANSPARENCY 1", "IMAGETRANSPARENCY 1 256", "IMAGETRANSPARENCY 1 1,2",
        "IMAGETRANSPARENCY 1 1.5", "IMAGECROP 1", "IMAGECROP 1 SQUARE 0,0 1", "IMAGECROP 1 CIRCLE 0,0 0",
        "IMAGECROP 1 CIRCLE 0 1", "IMAGECROP 1 RECT 0,0 4,0 4,4", "IMAGECROP 1 RECT 0,0 4,0 4.01,4 0,4",
        "IMAGECROP 1 RECT 0,0 4,4 0,0 4,4", "IMAGECROP 1 RECT 1,1 1,1 1,1 1,1", "IMAGERUB 1",
        "IMAGERUB 1 WIDTH 0 CIRCLE 0,0 1", "IMAGERUB 1 RING 0,0 2 1", "IMAGERUB 1 LINE 0,0",
        "IMAGERUB 1 POLYGON 0,0 1,1", "IMAGERUB 1 DOT 0,0", "IMAGEDESKEW 1 0,0 0", "IMAGEDESKEW 1 0 0 90",
        "IMAGEDESKEW 1 0,0 a 90"};
    std::string input = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
    for (const std::string& line : bad)
        input += line + "\n";
    Outcome wrong = typed("", input);
    EXPECT_EQ(wrong.status, 1);
    size_t at = 0;
    for (const std::string& line : bad) {
        const std::string command = line.substr(0, line.find(' '));
        at = wrong.err.find("planora: " + command + ": ", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << wrong.err;
        at = wrong.err.find("\nusage: " + command + " handle", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << wrong.err;
    }
    EXPECT_EQ(wrong.err.find(" (-"), std::string::npos) << wrong.err;
}

// The colour goes transparent in the picture, over white, and nothing else does: RGB and
// RGBA by its colour, palette by its index, gray by its level.
TEST_F(EditModule, ATransparencyColourShowsWhiteOverEveryDataModel)
{
    struct Case {
        const char* name;
        const char* arguments;  // left half the colour, right half blue or darker gray
        const char* colour;  // ?: the first pixel's value as Pillow reads it
    } cases[] = {
        {"rgb.tif", "-size 20x10 xc:red -size 20x10 xc:blue +append -type TrueColor -depth 8", "255,0,0"},
        {"rgba.tif", "-size 20x10 xc:red -size 20x10 xc:blue +append -alpha set -type TrueColorAlpha -depth 8",
         "255,0,0"},
        {"palette.tif", "-size 20x10 xc:red -size 20x10 xc:blue +append -type Palette -depth 8", "?"},
        {"gray.tif", "-size 20x10 xc:gray50 -size 20x10 xc:gray20 +append -type Grayscale -depth 8", "?"},
    };
    for (const Case& c : cases) {
        std::string handle;
        const std::string lines = attach(c.name, c.arguments, handle);
        std::string colour = c.colour;
        if (colour == "?") {
            // The index of red in the palette ImageMagick wrote, or the gray level it wrote.
            std::FILE* pipe = popen(("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                     "im = Image.open(sys.argv[1]); print(im.getpixel((0, 0)))\" '" +
                                     folder.file(c.name) + "'")
                                        .c_str(),
                                    "r");
            char text[32] = "";
            ASSERT_TRUE(pipe && std::fgets(text, sizeof text, pipe));
            pclose(pipe);
            colour = std::to_string(std::atoi(text));
        }
        writeFile("clear.scr", lines + "CMDLOAD planora-edit\nIMAGETRANSPARENCY " + handle + " " + colour +
                                   "\nIMAGEFRAME 0\nDISPLAY clear.png WINDOW 0,0 40,10\nQUIT DISCARD\n");
        Outcome r = run("--script clear.scr");
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_NE(r.out.find("IMAGETRANSPARENCY: done."), std::string::npos) << c.name << r.out;
        const apptest::Picture picture = apptest::readWithPillow(folder.file("clear.png"));
        ASSERT_EQ(picture.width, 40) << c.name;
        ASSERT_EQ(picture.height, 10) << c.name;
        for (int y = 1; y < 9; ++y)
            for (int x : {2, 10, 17}) {
                const std::uint8_t* left = picture.at(x, y);
                const std::uint8_t* right = picture.at(39 - x, y);
                EXPECT_EQ(left[0] + left[1] + left[2], 3 * 255) << c.name << " at " << x << "," << y;
                EXPECT_LT(right[0] + right[1] + right[2], 3 * 200) << c.name << " at " << 39 - x << "," << y;
            }
    }
}

// Each shape is rubbed out where the drawing has it, and nothing else changes: inside it
// the picture shows white, around it the image.
TEST_F(EditModule, RubbedShapesShowWhiteWhereTheyLie)
{
    std::string handle;
    const std::string lines = attach("red.tif", "-size 40x30 xc:red -depth 8 -type TrueColor", handle);
    writeFile("rub.scr", lines + "CMDLOAD planora-edit\nIMAGERUB " + handle + " CIRCLE 10,20 5\nIMAGERUB " +
                             handle + " WIDTH 4 LINE 20,5 38,5\nIMAGERUB " + handle +
                             " POLYGON 25,15 35,15 30,25\nIMAGERUB " + handle +
                             " RING 10,8 3 6\nIMAGEFRAME 0\nDISPLAY rub.png WINDOW 0,0 40,30\nQUIT DISCARD\n");
    Outcome r = run("--script rub.scr");
    EXPECT_EQ(r.status, 0) << r.err;
    const apptest::Picture picture = apptest::readWithPillow(folder.file("rub.png"));
    ASSERT_EQ(picture.width, 40);
    ASSERT_EQ(picture.height, 30);
    // Picture rows run down from the drawing's y 30.
    struct Probe {
        int x, y;
        bool white;
    } probes[] = {
        {10, 10, true},  {10, 6, true},   {13, 12, true},  {10, 3, false},  {16, 10, false},  // disc
        {22, 25, true},  {36, 24, true},  {29, 20, false}, {29, 28, false},                   // line
        {30, 13, true},  {27, 14, true},  {33, 14, true},  {26, 7, false},  {30, 3, false},   // triangle
        {10, 17, true},  {5, 22, true},   {10, 22, false}, {11, 21, false}, {1, 22, false},   // ring
        {1, 1, false},   {38, 1, false},  {20, 15, false},
    };
    for (const Probe& p : probes) {
        const std::uint8_t* pixel = picture.at(p.x, p.y);
        if (p.white)
            EXPECT_EQ(pixel[0] + pixel[1] + pixel[2], 3 * 255) << p.x << "," << p.y;
        else
            EXPECT_TRUE(pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60) << p.x << "," << p.y;
    }
    EXPECT_EQ(r.err.find("IMAGERUB:"), std::string::npos) << r.err;
}

// A quarter turn about the image's centre: the image stands upright, its corner mark turned
// with it. (Equal angles are refused: EditWords.)
TEST_F(EditModule, DeskewTurnsThePixelsAboutTheBasePoint)
{
    std::string handle;
    const std::string lines =
        attach("mark.tif", "-size 60x40 xc:red -fill blue -draw 'rectangle 0,0 9,9' -depth 8 -type TrueColor", handle);
    writeFile("turn.scr", lines + "CMDLOAD planora-edit\nIMAGEDESKEW " + handle +
                              " 30,20 0 90\nIMAGEFRAME 0\nDISPLAY turn.png WINDOW 0,-10 60,50\n"
                              "IMAGEDESKEW 1 30,20 0 90\nLIST\n");
    Outcome r = run("--script turn.scr");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "planora: IMAGEDESKEW: the object is no image; nothing changed (-5 eUnknownError)\n");
    EXPECT_EQ(r.out.find("Command: LIST"), std::string::npos) << r.out;
    const apptest::Picture picture = apptest::readWithPillow(folder.file("turn.png"));
    ASSERT_EQ(picture.width, 60);
    ASSERT_EQ(picture.height, 60);
    auto colour = [&](int x, int y) {
        const std::uint8_t* p = picture.at(x, y);
        if (p[0] + p[1] + p[2] == 765)
            return 'W';
        return p[0] > 200 && p[1] < 60 && p[2] < 60 ? 'R' : p[2] > 200 && p[0] < 60 ? 'B' : '?';
    };
    // The drawing's x 10..50 and y -10..50 now; the mark, at the top left before, lies at
    // the bottom left (picture rows down from y 50).
    const struct {
        int x, y;
        char colour;
    } probes[] = {{12, 2, 'R'}, {47, 2, 'R'}, {25, 57, 'R'}, {30, 30, 'R'}, {15, 55, 'B'}, {18, 52, 'B'},
                  {5, 30, 'W'}, {54, 30, 'W'}, {47, 57, 'R'}, {15, 2, 'R'}};
    for (const auto& p : probes)
        EXPECT_EQ(colour(p.x, p.y), p.colour) << p.x << "," << p.y;
}

// UNDO takes back the module's edits one at a time, the latest first, and only then the
// host's own commands before them: each picture is the one before that edit, the first
// the file's own pixels. IMAGEATTACH names the handle the edits take (LIST's last).
TEST_F(EditModule, UndoTakesBackTheEditsOneAtATime)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 gradient:red-blue -fill lime -draw "
                                     "'rectangle 25,3 35,12' -depth 8 -type TrueColor '" +
                                     folder.file("pic.tif") + "'"));
    // The edits work on the second image, the one at the origin.
    const std::string attach = "APPLOAD VexiIb\nIMAGEATTACH pic.tif 100,0 1\nIMAGEATTACH pic.tif 0,0 1\n";
    const Outcome attached = run("", attach + "LIST\nQUIT DISCARD\n");
    const size_t said = attached.out.rfind("pic.tif attached: image handle ");
    ASSERT_NE(said, std::string::npos) << attached.out;
    const size_t start = said + std::string("pic.tif attached: image handle ").size();
    const std::string handle = attached.out.substr(start, attached.out.find(".\n", start) - start);
    EXPECT_NE(attached.out.find("handle " + handle + "\n2 entities in model space."), std::string::npos)
        << attached.out;

    const std::string window = " WINDOW 0,0 40,30\n";
    writeFile("undo.scr", attach + "IMAGEFRAME 0\nCMDLOAD planora-edit\n"
                          "IMAGERUB " + handle + " CIRCLE 10,20 5\nDISPLAY rubbed.png" + window +
                          "IMAGECROP " + handle + " CIRCLE 20,15 12\nDISPLAY cropped.png" + window +
                          "UNDO\nDISPLAY uncropped.png" + window + "UNDO\nDISPLAY whole.png" + window +
                          "UNDO\nUNDO\nLIST\nQUIT DISCARD\n");
    const Outcome r = run("--script undo.scr");
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t crop = r.out.find("Command: UNDO\nIMAGECROP undone.\n");
    const size_t rub = r.out.find("Command: UNDO\nIMAGERUB undone.\n");
    const size_t frame = r.out.find("Command: UNDO\nIMAGEFRAME undone.\n");
    const size_t attachment = r.out.find("Command: UNDO\nIMAGEATTACH undone.\nCommand: LIST\nDrDbRasterImage");
    ASSERT_NE(crop, std::string::npos) << r.out;
    EXPECT_TRUE(rub != std::string::npos && frame != std::string::npos && attachment != std::string::npos &&
                crop < rub && rub < frame && frame < attachment)
        << r.out;

    const apptest::Picture rubbed = apptest::readWithPillow(folder.file("rubbed.png"));
    const apptest::Picture cropped = apptest::readWithPillow(folder.file("cropped.png"));
    ASSERT_EQ(rubbed.width, 40);
    EXPECT_NE(cropped.rgb, rubbed.rgb);
    EXPECT_EQ(apptest::readWithPillow(folder.file("uncropped.png")).rgb, rubbed.rgb);
    // The drawing's y runs up, the picture's rows down: row y is the file's row y.
    EXPECT_EQ(apptest::readWithPillow(folder.file("whole.png")).rgb,
              apptest::readWithPillow(folder.file("pic.tif")).rgb);
}

}  // namespace
