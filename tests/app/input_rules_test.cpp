// How planora takes its input and tells the user what became of it: input that is not typed
// at a terminal stops at its first failure, as a script does; the end of the input keeps
// the rule QUIT keeps for changes not saved; a refusal for such changes says which commands
// made them, and a setting given the value it has makes none; both outputs logged together
// read in the order of the commands.
#include <filesystem>
#include <string>

#include "tests/app/save_files.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;
using apptest::slurp;

class InputRules : public apptest::SaveFiles {
protected:
    // planora reading the input through a pipe; both outputs apart, or together in out.
    Outcome piped(const std::string& input, bool together = false)
    {
        writeFile("stdin.txt", input);
        make(std::string("cat stdin.txt | " PLANORA_EXE " > out.txt ") + (together ? "2>&1" : "2> err.txt") +
             "; echo $? > status.txt");
        Outcome result;
        result.status = std::stoi(slurp(folder.file("status.txt")));
        result.out = slurp(folder.file("out.txt"));
        result.err = together ? std::string() : slurp(folder.file("err.txt"));
        return result;
    }
    std::string bytes(const std::string& name) { return slurp(folder.file(name)); }
};

// The user meant the commands after a failing one for the drawing as it would have been:
// a refused OPEN must not have the next edit and SAVE land on the drawing still open. Piped,
// from a file or as a script, planora stops there with status 1 and says why.
TEST_F(InputRules, InputNotTypedAtATerminalStopsAtItsFirstFailure)
{
    drawing();
    make("cp d.pld a.pld && cp d.pld b.pld");
    const std::string a = bytes("a.pld"), b = bytes("b.pld");
    const std::string commands = "APPLOAD VexiIb\nOPEN a.pld\nIMAGEATTACH img.tif 70,0 1\nSAVEAS out/a2.pld\n"
                                 "OPEN b.pld\nIMAGEATTACH img.tif 140,0 1\nSAVE\n";
    writeFile("s.scr", commands);
    const struct {
        const char* how;
        std::function<Outcome()> run;
        const char* rule;
    } cases[] = {
        {"a pipe", [&] { return piped(commands); }, "input that is not a terminal stops so, as --script does"},
        {"a file", [&] { return run("", commands); }, "input that is not a terminal stops so, as --script does"},
        {"--script", [&] { return run("--script s.scr"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const Outcome r = c.run();
        EXPECT_EQ(r.status, 1);
        // A script stops without more words, as it always did.
        EXPECT_EQ(r.err.find("planora: stopped at line 4, the first that failed (" + std::string(c.rule) +
                             "): the commands after it were not run, and the drawing's changes that are not saved "
                             "go unsaved (1 command changed it since it was opened: IMAGEATTACH img.tif 70,0 1).\n") !=
                      std::string::npos,
                  *c.rule != 0)
            << r.err;
        EXPECT_NE(r.err.find("planora: SAVEAS out/a2.pld: there is no folder"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("OPEN b.pld"), std::string::npos) << r.out;
        EXPECT_EQ(bytes("a.pld"), a);
        EXPECT_EQ(bytes("b.pld"), b);
    }
}

// Typed at a terminal, the user sees each refusal before the next command: planora goes on,
// and ends with status 1.
TEST_F(InputRules, CommandsTypedAtATerminalGoOnAfterAFailure)
{
    drawing();
    const Outcome r =
        typed("", "APPLOAD VexiIb\nOPEN missing.pld\nIMAGEATTACH img.tif 0,0 1\nSAVEAS t.pld\nQUIT\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("planora: OPEN missing.pld: no file of that name is there"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("stopped"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("t.pld saved as version 25."), std::string::npos) << r.out;
}

// The end of the input is no word to drop changes: it fails as QUIT does, saying they were not
// saved and how to keep them, and writes nothing. At a terminal the first end is refused, and
// the user can still save; a second one in a row ends.
TEST_F(InputRules, TheEndOfTheInputKeepsTheRuleOfQuit)
{
    drawing();
    const std::string drawn = bytes("d.pld");
    const std::set<std::string> before = files();
    const std::string change = "APPLOAD VexiIb\nOPEN d.pld\nIMAGEATTACH img.tif 70,0 1\n";
    const std::string unsaved = "the drawing has changes that are not saved (1 command changed it since it was "
                                "opened: IMAGEATTACH img.tif 70,0 1): SAVE or SAVEAS keeps them, ";
    for (const bool throughPipe : {false, true}) {
        SCOPED_TRACE(throughPipe ? "a pipe" : "a file");
        const Outcome r = throughPipe ? piped(change) : run("", change);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "planora: the input ended without QUIT: " + unsaved +
                             "QUIT DISCARD ends without them; planora writes nothing it is not told to, so they "
                             "were not saved.\n");
        EXPECT_EQ(bytes("d.pld"), drawn);
        EXPECT_EQ(files(), before);
    }

    Outcome r = typed("", change + "\x04SAVEAS kept.pld\nQUIT\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "planora: end of input: " + unsaved +
                         "QUIT DISCARD, or the end of input again, ends without them\n");
    EXPECT_NE(r.out.find("kept.pld saved as version 25."), std::string::npos) << r.out;

    fs::remove(folder.file("kept.pld"));
    r = typed("", change + "\x04");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("planora: the input ended without QUIT: " + unsaved), std::string::npos) << r.err;
    EXPECT_EQ(files(), before);
}

// A refusal for changes not saved names the commands that made them since the drawing was
// opened, made, read or saved (a long run by its last five); a setting given the value it
// already has is no change, and the next OPEN goes on.
TEST_F(InputRules, ARefusalSaysWhatChangedAndASettingAlreadyHeldChangesNothing)
{
    drawing();
    make("cp d.pld framed.pld");
    ASSERT_EQ(run("", "APPLOAD VexiIb\nOPEN d.pld\nIMAGEFRAME 0\nSAVE\nQUIT\n").status, 0);
    const struct {
        const char* lines;
        const char* said;  // the refusal's words on what changed; empty: no change
    } cases[] = {
        {"IMAGEFRAME 0\n", ""},
        {"TRANSPARENCY 19 OFF\n", ""},
        {"IMAGEADJUST 19 50 50 0\n", ""},
        {"IMAGECLIP 19 OFF\n", ""},
        {"IMAGEFRAME 1\nIMAGEFRAME 0\n", "2 commands changed it since it was opened: IMAGEFRAME 1; IMAGEFRAME 0"},
        {"TRANSPARENCY 19 ON\nLIST\nIMAGEADJUST 19 60 50 0\n",
         "2 commands changed it since it was opened: TRANSPARENCY 19 ON; IMAGEADJUST 19 60 50 0"},
        {"IMAGECLIP 19 RECT 1,1 20,20\nSAVEAS e.pld\nIMAGECLIP 19 OFF\n",
         "1 command changed it since it was saved: IMAGECLIP 19 OFF"},
        {"IMAGEADJUST 19 51 50 0\nIMAGEADJUST 19 52 50 0\nIMAGEADJUST 19 53 50 0\nIMAGEADJUST 19 54 50 0\n"
         "IMAGEADJUST 19 55 50 0\nIMAGEADJUST 19 56 50 0\nIMAGEADJUST 19 57 50 0\n",
         "7 commands changed it since it was opened, the last 5 of them: IMAGEADJUST 19 53 50 0; IMAGEADJUST 19 54 "
         "50 0; IMAGEADJUST 19 55 50 0; IMAGEADJUST 19 56 50 0; IMAGEADJUST 19 57 50 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const Outcome r = run("", std::string("APPLOAD VexiIb\nOPEN d.pld\n") + c.lines + "OPEN framed.pld\nQUIT\n");
        if (!*c.said) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("framed.pld opened."), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("planora: OPEN framed.pld: the drawing has changes that are not saved (") +
                             c.said + "): SAVE or SAVEAS keeps them, OPEN framed.pld DISCARD opens it without them\n"),
                  std::string::npos)
            << r.err;
    }
}

// Logged together (planora < commands > log 2>&1), what a command says on either output
// comes after its Command: line and before the next one.
TEST_F(InputRules, ALogOfBothOutputsReadsInCommandOrder)
{
    drawing();
    fs::remove(folder.file("img.tif"));
    piped("APPLOAD VexiIb\nOPEN d.pld\nSAVEAS c.pld\nLIST\nOPEN missing.pld\n", true);
    const std::string log = slurp(folder.file("out.txt"));
    size_t at = 0;
    for (const char* next : {"Command: OPEN d.pld\n", "d.pld opened.\n", "Command: SAVEAS c.pld\n",
                             "c.pld saved as version 25.\n", "SAVEAS: image img's file is missing",
                             "Command: LIST\n", "Command: OPEN missing.pld\n", "planora: OPEN missing.pld: "}) {
        const size_t found = log.find(next, at);
        ASSERT_NE(found, std::string::npos) << next << " after " << at << " in\n" << log;
        at = found + 1;
    }
}

// --help says which input stops at a failure and which goes on.
TEST_F(InputRules, TheUsageStatesTheTerminalRule)
{
    const Outcome r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("A script, and standard input that is not a terminal (a\npipe, a file), stop with status 1 "
                         "at their first failing command"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("commands typed at a terminal\ngo on after one"), std::string::npos) << r.out;
}

}  // namespace
