// planora keeps a user's work and files: commands that replace the drawing in hand refuse
// while it has changes not saved, each with a form that drops them; writes replace only a
// file of the kind they write; SAVE refuses a drawing file another program changed since
// planora read or wrote it, with a form that replaces it on purpose. With and without the
// image modules.
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/save_files.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;

// The modules a user may have loaded, and a change each lets the user make to d.pld.
struct Modules {
    const char* name;
    const char* load;
    const char* change;
};
const Modules kModules[] = {
    {"no module", "", "IMAGEATTACH img.tif 70,0 1\n"},
    {"VexiIb", "APPLOAD VexiIb\n", "IMAGEATTACH img.tif 70,0 1\n"},
    {"the edit commands", "APPLOAD VexiIb\nCMDLOAD planora-edit\n", "IMAGERUB 19 CIRCLE 30,20 6\n"},
};

class KeepingWork : public apptest::SaveFiles {
protected:
    // The entities the drawing file holds, as LIST counts them.
    std::string entitiesOf(const std::string& drawing)
    {
        const Outcome r = run("", "OPEN " + drawing + "\nLIST\nQUIT\n");
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t end = r.out.find(" entities in model space.");
        const size_t start = r.out.rfind('\n', end) + 1;
        return end == std::string::npos ? std::string() : r.out.substr(start, end - start);
    }
};

// OPEN, NEW, CLOSE and PLXIN, with changes not saved, are refused as QUIT is, saying how to
// keep or drop them, and the drawing stays as the changes left it (it saves with them); the
// DISCARD form of each drops them, and QUIT then ends without a word. After a save each
// goes on at once.
TEST_F(KeepingWork, CommandsThatReplaceTheDrawingKeepChangesNotSaved)
{
    drawing();
    ASSERT_EQ(run("", "OPEN d.pld\nPLXOUT d.plx\nQUIT\n").status, 0);
    const struct {
        const char* command;
        const char* discarding;
    } commands[] = {
        {"OPEN d.pld", "OPEN d.pld DISCARD opens it without them"},
        {"NEW", "NEW DISCARD starts a new drawing without them"},
        {"CLOSE", "CLOSE DISCARD closes it without them"},
        {"PLXIN d.plx", "PLXIN d.plx DISCARD reads it without them"},
    };
    for (const Modules& modules : kModules)
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(modules.name) + ", " + c.command);
            const std::string changed = std::string(modules.load) + "OPEN d.pld\n" + modules.change;
            // Typed: the user goes on after the refusal.
            const Outcome kept = typed("", changed + c.command + "\nSAVEAS kept.pld\nQUIT\n");
            EXPECT_EQ(kept.status, 1);
            EXPECT_NE(kept.err.find(std::string("planora: ") + c.command +
                                    ": the drawing has changes that are not saved (1 command changed it since it "
                                    "was opened: " + std::string(modules.change, std::strlen(modules.change) - 1) +
                                    "): SAVE or SAVEAS keeps them, " + c.discarding + "\n"),
                      std::string::npos)
                << kept.err;
            EXPECT_NE(kept.out.find("kept.pld saved as version 25."), std::string::npos) << kept.err;
            EXPECT_EQ(kept.err.find("QUIT:"), std::string::npos) << kept.err;
            // The attach adds an image beside the first; the rub changes its picture.
            if (std::string(modules.change).rfind("IMAGERUB", 0) == 0) {
                EXPECT_TRUE(shown("OPEN kept.pld") != shown("OPEN d.pld"));
            } else {
                EXPECT_EQ(entitiesOf("kept.pld"), "2");
            }
            // Saved, it goes on; changed again, its DISCARD form drops the changes.
            const Outcome dropped = run("", changed + "SAVEAS saved.pld\n" + c.command + "\nOPEN d.pld\n" +
                                                modules.change + c.command + " DISCARD\nQUIT\n");
            EXPECT_EQ(dropped.status, 0) << dropped.err;
            EXPECT_EQ(dropped.err, "");
        }
}

// A script stops at the refusal; the drawing named on the command line opens whatever the
// script goes on with.
TEST_F(KeepingWork, AScriptStopsWhereAReplacementIsRefused)
{
    drawing();
    writeFile("s.scr", "IMAGEATTACH img.tif 70,0 1\nNEW\nQUIT DISCARD\n");
    const Outcome r = run("--script s.scr d.pld");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("planora: NEW: the drawing has changes that are not saved"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("QUIT"), std::string::npos) << r.out;
}

// SAVEAS, WBLOCK (of all and of chosen entities), PLXOUT and DISPLAY replace an existing
// file only where its first bytes say it is of the kind they write, whatever its name says:
// every other file is refused, named with what it is, and keeps its bytes.
TEST_F(KeepingWork, WritesReplaceOnlyFilesOfTheirOwnKind)
{
    drawing();
    make("mkdir kinds && cp d.pld kinds/a.pld && cp d.pld kinds/f.png && "
         "convert -size 8x8 xc:red kinds/c.png && convert -size 8x8 xc:red kinds/d.tif && "
         "convert -size 8x8 xc:red tiff:kinds/e.pld && convert -size 8x8 xc:red kinds/i.jpg && : > kinds/g.pld && "
         "convert -size 8x8 xc:red -define tiff:endian=msb kinds/j.tif && tiffcp -8 kinds/d.tif kinds/l.tif && "
         "convert -size 8x8 xc:red kinds/m.gif && "
         "printf 'notes\\n' > kinds/h.txt");
    // Exchange text of another drawing (an empty one): a PLXOUT over it shows.
    ASSERT_EQ(run("", "PLXOUT kinds/b.plx\nQUIT\n").status, 0);
    // What each file is, by its contents.
    const std::map<std::string, std::string> kinds = {
        {"a.pld", "a drawing file"}, {"b.plx", "exchange text"}, {"c.png", "a PNG picture"},
        {"d.tif", "a TIFF image"},   {"e.pld", "a TIFF image"},  {"f.png", "a drawing file"},
        {"g.pld", "an empty file"},  {"h.txt", "a file of another kind"}, {"i.jpg", "a JPEG image"},
        {"j.tif", "a TIFF image"},   {"l.tif", "a TIFF image"},  {"m.gif", "a GIF image"},
    };
    const struct {
        const char* command;
        const char* after;  // what follows the file on the line
        const char* kind;   // what the command writes
    } commands[] = {
        {"SAVEAS", "", "a drawing file"},
        {"WBLOCK", "", "a drawing file"},
        {"WBLOCK", " 19", "a drawing file"},
        {"PLXOUT", "", "exchange text"},
        {"DISPLAY", "", "a PNG picture"},
    };
    for (const Modules& modules : kModules)
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(modules.name) + ", " + c.command + c.after);
            make("rm -rf at && cp -r kinds at");
            const std::map<std::string, std::string> before = contents("at");
            std::string lines = std::string(modules.load) + "OPEN d.pld\n";
            for (const auto& [name, what] : kinds)
                // DISPLAY takes names that end in .png only.
                if (std::string(c.command) != "DISPLAY" || fs::path(name).extension() == ".png")
                    lines += std::string(c.command) + " at/" + name + c.after + "\n";
            // Typed: each refusal is followed by the next command.
            const Outcome r = typed("", lines + "QUIT\n");
            const std::map<std::string, std::string> after = contents("at");
            const bool display = std::string(c.command) == "DISPLAY";
            for (const auto& [name, what] : kinds) {
                SCOPED_TRACE(name);
                if (lines.find(" at/" + name) == std::string::npos)
                    continue;
                // DISPLAY replaces none of them: it replaces only the pictures it wrote.
                const bool replaced = what == c.kind && !display;
                EXPECT_EQ(after.at(name) != before.at(name), replaced);
                const std::string refusal =
                    display ? "DISPLAY: cannot write at/" + name + ": that is " + what +
                                  "; planora's DISPLAY did not write it, and replaces only the pictures it wrote: name "
                                  "another file, or remove at/" + name + " yourself if it is to go\n"
                            : std::string(c.command) + " at/" + name + ": that file is " + what + ", not " + c.kind +
                                  ": only " + c.kind + " is replaced by one; name another file\n";
                EXPECT_EQ(r.err.find(refusal) != std::string::npos, !replaced) << r.err;
            }
            EXPECT_EQ(after.size(), before.size());
        }
}

// Another program changes the drawing's file after this one read it: SAVE is refused,
// naming the change (sizes and times then and now); SAVE REPLACE replaces the file, after
// which SAVE writes it again without a word. Changed as another planora saves it (with
// each set of modules), as touch leaves it, replaced by a copy of itself, grown in place
// with its time kept, and touched within the second it was read in.
TEST_F(KeepingWork, SaveRefusesADrawingFileAnotherProgramChanged)
{
    drawing();
    make("mkdir base && cp d.pld img.tif base");
    writeFile("other.txt", "APPLOAD VexiIb\nOPEN d.pld\nIMAGEATTACH img.tif 0,50 1\nSAVE\nQUIT\n");
    const std::string other = PLANORA_EXE " < other.txt > other.out 2>&1";
    const struct {
        const char* name;
        std::string change;
        const char* said;
        bool everyModule = false;  // tried with each set of modules, or with none only
    } changes[] = {
        // A save puts a new file in the old one's place.
        {"saved by another", other, "another file took its place on disk since planora read it", true},
        {"touched", "touch -d 'now + 2 seconds' d.pld", "the file changed on disk since planora read it"},
        {"replaced by a copy", "cp -p d.pld copy.pld && mv copy.pld d.pld",
         "another file took its place on disk since planora read it"},
        // In place, its time kept: only its size tells.
        {"grown in place", "cp -p d.pld t.pld && printf x >> d.pld && touch -r t.pld d.pld",
         "the file changed on disk since planora read it"},
        // Written again in place, its size and time kept (cp -p of a copy, a restore): only
        // the file's change time tells.
        {"copied in place, its size and time kept", "cp -p d.pld t.pld && cp t.pld d.pld && touch -r t.pld d.pld",
         "the file changed on disk since planora read it"},
        // Within the second it was read in: only the fraction tells.
        {"touched within the second", "/usr/bin/python3 -c \"import os; s = os.stat('d.pld').st_mtime_ns; "
                                      "os.utime('d.pld', ns=(s, s - s % 10**9 + (s % 10**9 + 500000000) % 10**9))\"",
         "the file changed on disk since planora read it"},
    };
    for (const Modules& modules : kModules)
        for (const auto& c : changes) {
            if (!c.everyModule && *modules.load)
                continue;
            SCOPED_TRACE(std::string(modules.name) + ", " + c.name);
            make("rm -f *.pld *.tif && cp base/* .");
            const std::string then = std::to_string(fs::file_size(folder.file("d.pld")));
            const Outcome r = runAround(std::string(modules.load) + "OPEN d.pld\n" + modules.change,
                                        c.change + " && cp d.pld changed.pld",
                                        "SAVE\nSAVE REPLACE\nIMAGEFRAME 0\nSAVE\nQUIT\n");
            EXPECT_EQ(r.status, 1);
            const std::string now = std::to_string(fs::file_size(folder.file("changed.pld")));
            const size_t refused = r.err.find("planora: SAVE d.pld: " + std::string(c.said) + " (then " + then +
                                              " bytes, modified ");
            ASSERT_NE(refused, std::string::npos) << r.err;
            EXPECT_NE(r.err.find("; now " + now + " bytes, modified ", refused), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("): another program may have saved it. SAVE REPLACE replaces it all the same, SAVEAS "
                                 "another file keeps both; the file stays as it was\n",
                                 refused),
                      std::string::npos)
                << r.err;
            // Only the first SAVE is refused: the program wrote the file last after that.
            EXPECT_EQ(r.err.find("planora:", refused + 1), std::string::npos) << r.err;
            EXPECT_NE(r.out.find("Command: SAVE REPLACE\nd.pld saved.\nCommand: IMAGEFRAME 0\nCommand: SAVE\n"
                                 "d.pld saved.\n"),
                      std::string::npos)
                << r.out;
            EXPECT_NE(apptest::slurp(folder.file("d.pld")), apptest::slurp(folder.file("changed.pld")));
        }
}

// The file changed after this program saved it is refused alike, as changed since planora
// last wrote it.
TEST_F(KeepingWork, SaveRefusesAChangeAfterItsOwnSave)
{
    drawing();
    const Outcome r = runAround("APPLOAD VexiIb\nOPEN d.pld\nIMAGEATTACH img.tif 70,0 1\nSAVE\n",
                                "touch -d 'now + 2 seconds' d.pld", "SAVE\nQUIT\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("planora: SAVE d.pld: the file changed on disk since planora last wrote it (then "),
              std::string::npos)
        << r.err;
}

// The refused SAVE writes nothing, the edited image's file neither; SAVEAS to another name
// writes the drawing with its edit.
TEST_F(KeepingWork, ARefusedSaveLeavesTheOtherProgramsFile)
{
    drawing();
    const Outcome r = runAround("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\nIMAGERUB 19 CIRCLE 30,20 6\n",
                                "touch -d 'now + 2 seconds' d.pld && cp -p d.pld changed.pld",
                                "SAVE\nDISPLAY edited.png WINDOW 0,0 60,40\nSAVEAS e.pld\nQUIT\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("planora: SAVE d.pld: the file changed on disk"), std::string::npos) << r.err;
    EXPECT_EQ(apptest::slurp(folder.file("d.pld")), apptest::slurp(folder.file("changed.pld")));
    EXPECT_FALSE(fs::exists(folder.file("d-img.tif")));
    EXPECT_TRUE(shown("OPEN e.pld") == apptest::readWithPillow(folder.file("edited.png")).rgb);
}

// DISPLAY writes a PNG picture under a name that says so, in any case, and refuses any
// other name: a picture under a .jpg name would be opened as a JPEG, and fail.
TEST_F(KeepingWork, DisplayWritesOnlyUnderAPngName)
{
    const Outcome r = typed("", "DISPLAY out.jpg\nDISPLAY out\nDISPLAY OUT.PNG\nQUIT\n");
    EXPECT_EQ(r.status, 1);
    const std::string refused = "planora: DISPLAY writes PNG pictures: the file's name ends in .png\nusage: DISPLAY out.png";
    const size_t first = r.err.find(refused);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(refused, first + 1), std::string::npos) << r.err;
    EXPECT_EQ(files(), std::set<std::string>({"OUT.PNG"}));
}

}  // namespace
