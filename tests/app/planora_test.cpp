// planora as a user runs it: options, commands from a script or standard input, messages
// to the applications in the host's order, failures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/gradient.h"
#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Planora;
using apptest::slurp;

TEST_F(Planora, HelpAndBadOptions)
{
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: planora"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    for (const char* bad : {"--bogus", "--app A", "--app =x", "--script"}) {
        Outcome wrong = run(bad);
        EXPECT_EQ(wrong.status, 1) << bad;
        EXPECT_NE(wrong.err.find("usage: planora"), std::string::npos) << bad;
    }
    EXPECT_EQ(run("--script missing.scr").status, 1);
}

// A save's lock wait that is not a number of seconds from 0 to a day is refused before the
// first command, saying what it takes, rather than replaced by the default unseen.
TEST_F(Planora, ALockWaitOutOfRangeIsRefusedAtStart)
{
    const struct {
        const char* value;
        bool taken;
    } cases[] = {
        {"1e9", false}, {"86401", false}, {"86400.5", false}, {"-1", false}, {"abc", false}, {"3x", false},
        {"nan", false}, {"inf", false},   {"", false},        {" 5", false}, {"0", true},    {"0.25", true},
        {"86400", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        std::filesystem::remove(folder.file("s.pld"));
        writeFile("save.scr", "SAVEAS s.pld\nQUIT\n");
        const Outcome r = run("--script save.scr", "", std::string("PLANORA_LOCK_WAIT='") + c.value + "'");
        if (c.taken) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.err.empty()) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("planora: PLANORA_LOCK_WAIT is \"") + c.value +
                                 "\"; it takes a number of seconds from 0 to 86400 (30 when unset)\n");
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
        EXPECT_EQ(std::filesystem::exists(folder.file("s.pld")), c.taken);
    }
}

// NEW sends 4 for the drawing it replaces and 3 for the new one; QUIT sends 13 and 8, 4
// for the drawing, then 2 to each application, the last loaded first.
TEST_F(Planora, ApplicationsHearTheHostsMessagesInOrder)
{
    writeFile("order.scr", "APPLOAD A\nAPPLOAD B\nNEW\nQUIT\nLIST\n");
    Outcome r = run("--script order.scr " + apps());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(log(), "A 1\nB 1\nA 4\nB 4\nA 3\nB 3\nA 13\nB 13\nA 8\nB 8\nA 4\nB 4\nB 2\nA 2\n");
    EXPECT_EQ(r.out.find("Command: LIST"), std::string::npos);
    EXPECT_NE(r.out.find("Command: APPLOAD A\nA loaded.\n"), std::string::npos);
}

TEST_F(Planora, TheEndOfTheInputQuitsAsQuitDoes)
{
    Outcome r = run(apps(), "APPLOAD B\nAPPLOAD A\nAPPUNLOAD B\nAPPLOAD B\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(log(), "B 1\nA 1\nB 2\nB 1\nA 13\nB 13\nA 8\nB 8\nA 4\nB 4\nB 2\nA 2\n");
}

// The host extension module starts with the object enabler before it and stops with it;
// its framework starts again after a real unload.
TEST_F(Planora, TheHostExtensionModuleLoadsUnloadsAndLoadsAgain)
{
    writeFile("ib.scr", "APPLOAD VexiIb\nAPPUNLOAD VexiIb\nAPPLOAD VexiIb\nAPPUNLOAD VexiIb\nLIST\n");
    Outcome r = run("--script ib.scr");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The module says it was loaded and unloaded; the host does not say it again.
    // Its messages begin a line of their own, on the line the command's left: no empty one.
    const std::string round = "Command: APPLOAD VexiIb\nVexiIb loaded.\n"
                              "Command: APPUNLOAD VexiIb\nVexiIb unloaded.\n";
    EXPECT_NE(r.out.find(round + round), std::string::npos) << r.out;
}

TEST_F(Planora, AScriptStopsWithStatusOneAtItsFirstFailure)
{
    writeFile("fail.scr", "SETVAR LUPREC 6\nFROB\nSETVAR LUPREC 2\n");
    Outcome r = run("--script fail.scr");
    EXPECT_EQ(r.status, 1);
    // One line, not the program's whole usage.
    EXPECT_EQ(r.err, "planora: unknown command FROB (planora --help lists the commands)\n");
    EXPECT_EQ(r.out.find("LUPREC 2"), std::string::npos);

    // Typed at a terminal every command is tried; the status still tells of the failure.
    Outcome atTerminal = typed("", "GETVAR NOSUCH\nGETVAR LUPREC\n");
    EXPECT_EQ(atTerminal.status, 1);
    EXPECT_NE(atTerminal.out.find("LUPREC = 4"), std::string::npos);
}

// A typo prints what is wrong and the usage line of its command alone.
TEST_F(Planora, WrongArgumentsPrintTheCommandsUsage)
{
    const std::string display = "usage: DISPLAY out.png [SCALE s] [WINDOW x1,y1 x2,y2] [ORG n] [ENGINE] [QUICK]\n";
    const std::pair<const char*, std::string> cases[] = {
        {"NEW now", "NEW takes no arguments, or DISCARD\nusage: NEW [DISCARD]\n"},
        {"APPLOAD", "APPLOAD takes one application name\nusage: APPLOAD name\n"},
        {"APPUNLOAD a b", "APPUNLOAD takes one application name\nusage: APPUNLOAD name\n"},
        {"SETVAR LUPREC", "SETVAR takes a name and a value\nusage: SETVAR name value\n"},
        {"GETVAR", "GETVAR takes a name\nusage: GETVAR name\n"},
        {"LIST all", "LIST takes no arguments\nusage: LIST\n"},
        {"QUIT now", "QUIT takes no arguments, or DISCARD\nusage: QUIT [DISCARD]\n"},
        {"DISPLAY", "DISPLAY needs an output file\n" + display},
        {"DISPLAY x.png SCALE 0", "SCALE takes a positive number\n" + display},
        {"DISPLAY x.png SCALE", "DISPLAY does not take SCALE\n" + display},
        {"DISPLAY x.png ORG 2", "ORG takes an organisation from 3 to 8\n" + display},
        {"DISPLAY x.png WINDOW 0,0 0,5", "WINDOW must have an area\n" + display},
        {"DISPLAY x.png SIDEWAYS", "DISPLAY does not take SIDEWAYS\n" + display},
        {"IMAGEATTACH a.tif", "IMAGEATTACH takes a file, x,y, and a positive scale and an angle\n"
                              "usage: IMAGEATTACH file x,y [scale] [angle]\n"},
        {"CMDLOAD", "CMDLOAD takes one command module name\nusage: CMDLOAD planora-edit\n"},
    };
    for (const auto& [line, said] : cases) {
        Outcome r = run("", std::string(line) + "\n");
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.err, "planora: " + said) << line;
    }
}

TEST_F(Planora, VariablesAreReadBackThroughTheExportedQuery)
{
    Outcome r = typed("", "SETVAR RTDISPLAY 1\nGETVAR RTDISPLAY\nSETVAR LUPREC 7\nGETVAR luprec\n"
                    "SETVAR VIEWDIR 0,1,0\nGETVAR VIEWDIR\nNEW DISCARD\nGETVAR LUPREC\nSETVAR LUPREC 9\n"
                    "SETVAR RTDISPLAY 2\n");
    EXPECT_NE(r.out.find("RTDISPLAY = 1"), std::string::npos);
    EXPECT_NE(r.out.find("luprec = 7"), std::string::npos);
    EXPECT_NE(r.out.find("VIEWDIR = 0,1,0"), std::string::npos);
    // A new drawing has its own header variables.
    EXPECT_NE(r.out.find("LUPREC = 4"), std::string::npos);
    EXPECT_NE(r.err.find("bad value 9 for LUPREC"), std::string::npos);
    EXPECT_NE(r.err.find("RTDISPLAY takes 0 or 1"), std::string::npos);
}

TEST_F(Planora, AFailedLoadPrintsTheLinkersReason)
{
    Outcome r = typed("--app C=" + folder.file("nowhere.so"), "APPLOAD C\nAPPUNLOAD C\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("APPLOAD C: " + folder.file("nowhere.so") + ": cannot open shared object file"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("APPUNLOAD C: not loaded"), std::string::npos);
}

TEST_F(Planora, DisplayWritesAPngOrNoFileAtAll)
{
    Outcome r = run("", "DISPLAY view.png SCALE 2\nDISPLAY nowhere/view.png\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("view.png: 2 x 2 pixels."), std::string::npos) << r.out;
    apptest::Picture picture = apptest::readWithPillow(folder.file("view.png"));
    ASSERT_EQ(picture.width, 2);
    EXPECT_EQ(picture.at(0, 0)[0], 255);
    EXPECT_NE(r.err.find("DISPLAY: cannot write nowhere/view.png"), std::string::npos) << r.err;
}

// A TIFF made by convert, attached and displayed while a module's definition implementation
// answers its scan lines with an asymmetric gradient: the PNG holds the gradient exactly,
// at 1:1 and at 2:1, with and without the engine, inside the frame.
TEST_F(Planora, AModulesGradientReachesThePngOfAnAttachedTiff)
{
    constexpr int w = 40, h = 24;
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x24 xc:gray40 -type TrueColor -depth 8 '" +
                                     folder.file("plain.tif") + "'"));
    writeFile("gradient.scr", "APPLOAD Gradient\nIMAGEATTACH plain.tif 100,50\nDISPLAY one.png\n"
                              "DISPLAY two.png SCALE 2\nDISPLAY engine.png SCALE 2 ENGINE\nQUIT DISCARD\n");
    Outcome r = run("--script gradient.scr " + gradientApp());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    struct Shown {
        const char* file;
        int scale;
    };
    for (Shown shown : {Shown{"one.png", 1}, Shown{"two.png", 2}, Shown{"engine.png", 2}}) {
        apptest::Picture picture = apptest::readWithPillow(folder.file(shown.file));
        const int s = shown.scale;
        ASSERT_EQ(picture.width, w * s + 2) << shown.file;
        ASSERT_EQ(picture.height, h * s + 2) << shown.file;
        for (int y = 1; y <= h * s; ++y)
            for (int x = 1; x <= w * s; ++x) {
                const int px = (x - 1) / s, py = (y - 1) / s;
                const std::uint8_t* p = picture.at(x, y);
                const auto c = apptest::gradientAt(px, py, w, h);
                ASSERT_TRUE(p[0] == c[0] && p[1] == c[1] && p[2] == c[2])
                    << shown.file << " at " << x << "," << y;
            }
        // The frame, one pixel outside the image all round.
        EXPECT_EQ(picture.at(0, 0)[0], 0);
        EXPECT_EQ(picture.at(w * s + 1, h * s + 1)[1], 0);
    }
}

TEST_F(Planora, AnImageThatCannotBeReadAddsNothingAndSaysWhy)
{
    writeFile("broken.tif", "not a picture");
    writeFile("empty.tif", "");
    std::filesystem::create_directory(folder.file("folder.tif"));
    Outcome r = typed("", "IMAGEATTACH missing.tif 0,0\nIMAGEATTACH broken.tif 0,0\nIMAGEATTACH x.tif\n"
                        "IMAGEATTACH broken.tif 0,0 -1\nIMAGEATTACH empty.tif 0,0\n"
                        "IMAGEATTACH folder.tif 0,0\nLIST\n");
    EXPECT_EQ(r.status, 1);
    for (const char* said : {"IMAGEATTACH: cannot load missing.tif: not found",
                             "IMAGEATTACH: cannot load broken.tif: no codec reads it",
                             "IMAGEATTACH: cannot load empty.tif: empty",
                             "IMAGEATTACH: cannot load folder.tif: a folder, not a file"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    EXPECT_NE(r.out.find("0 entities in model space."), std::string::npos) << r.out;
}

// Names with blanks stand in double quotes; a quote left open is a usage failure.
TEST_F(Planora, FileNamesWithBlanksGoInDoubleQuotes)
{
    Outcome r = run("", "DISPLAY \"my view.png\" SCALE 2\nDISPLAY \"open.png SCALE 2\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("my view.png: 2 x 2 pixels."), std::string::npos) << r.out;
    EXPECT_EQ(apptest::readWithPillow(folder.file("my view.png")).width, 2);
    EXPECT_NE(r.err.find("a double quote is left open"), std::string::npos) << r.err;
}

}  // namespace
