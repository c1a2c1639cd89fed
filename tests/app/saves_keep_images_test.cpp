// No save loses an image a drawing names: a save takes no image file away, so other
// drawings, copies, other programs and the user's own files keep theirs; a save names no
// image file that is not there, nor one that does not read back whole; and image files go
// where the drawing file really lies, a link to it followed.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/app/save_files.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;

class SavesKeepImages : public apptest::SaveFiles {
protected:
    // The file's bytes, or "(none)".
    std::string bytesOf(const std::string& name)
    {
        return fs::exists(folder.file(name)) ? apptest::slurp(folder.file(name)) : "(none)";
    }
};

// The TIFF a save wrote, attached by the user into another drawing: a later edited save of
// the first drawing writes a TIFF of its own and leaves that one, and the other drawing
// still opens with its picture.
TEST_F(SavesKeepImages, AnImageFileAttachedIntoAnotherDrawingOutlivesTheFirstsSaves)
{
    make("convert -size 60x40 gradient:orange-navy -type TrueColor -depth 8 photo.tif");
    ASSERT_EQ(run("", "APPLOAD VexiIb\nIMAGEATTACH photo.tif 0,0 1\nCMDLOAD planora-edit\n" + crop(0) +
                          "SAVEAS plan.pld\nQUIT\n")
                  .status,
              0);
    const Outcome attached = run("", "APPLOAD VexiIb\nIMAGEATTACH plan-photo.tif 0,0 1\nSAVEAS other.pld\nQUIT\n");
    ASSERT_EQ(attached.status, 0) << attached.err;
    const std::vector<std::uint8_t> other = shown("OPEN other.pld");
    ASSERT_FALSE(other.empty());
    const Outcome again =
        run("", "APPLOAD VexiIb\nOPEN plan.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\nQUIT\n");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(fs::exists(folder.file("plan-photo-1.tif")));
    EXPECT_TRUE(shown("OPEN other.pld") == other);
}

// Names that read two ways, or that share a drawing's stem, make no file a drawing's own:
// an image keyed "1" saved twice in a.pld names a-1-1.tif, which a-1.pld (SAVEAS or WBLOCK)
// would read as its own image 1; a.plx, a.bak and a.wbk share a.pld's stem. Each copy, and
// a.pld, opens with its picture after the other is edited and saved.
TEST_F(SavesKeepImages, NamesThatReadTwoWaysTakeNoDrawingsImage)
{
    make("convert -size 60x40 gradient:orange-navy -type TrueColor -depth 8 1.tif");
    const std::string edit = "CMDLOAD planora-edit\n";
    ASSERT_EQ(run("", "APPLOAD VexiIb\nIMAGEATTACH 1.tif 0,0 1\n" + edit + "SAVEAS a.pld\n" + crop(0) + "SAVE\n" +
                          crop(1) + "SAVE\nQUIT\n")
                  .status,
              0);
    ASSERT_TRUE(fs::exists(folder.file("a-1-1.tif")));
    const std::vector<std::uint8_t> saved = shown("OPEN a.pld");
    ASSERT_FALSE(saved.empty());
    const struct {
        const char* copy;    // written from a.pld as read
        const char* read;    // how the copy is read
        const char* edited;  // the drawing then edited and saved, and its image's handle
        const char* handle;
    } cases[] = {
        {"SAVEAS a-1.pld", "OPEN a-1.pld", "a-1.pld", "19"},
        {"WBLOCK a-1.pld 19", "OPEN a-1.pld", "a-1.pld", "17"},
        {"PLXOUT a.plx", "PLXIN a.plx", "a.pld", "19"},
        {"SAVEAS a.bak", "OPEN a.bak", "a.pld", "19"},
        {"WBLOCK a.wbk", "OPEN a.wbk", "a.pld", "19"},
    };
    make("mkdir base && cp a.pld a-*.tif base");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        make("rm -f a*.tif a-1.pld a.plx a.bak a.wbk && cp base/* .");
        const Outcome copied = run("", std::string("APPLOAD VexiIb\nOPEN a.pld\n") + c.copy + "\nOPEN " + c.edited +
                                           "\n" + edit + "IMAGECROP " + c.handle + " CIRCLE 30,20 12\nSAVE\nQUIT\n");
        ASSERT_EQ(copied.status, 0) << copied.err;
        for (const std::string& read : {std::string(c.read), std::string("OPEN a.pld")})
            if (read != "OPEN " + std::string(c.edited)) {
                EXPECT_TRUE(shown(read) == saved) << read;
            }
    }
}

// Program B holds the drawing as read while program A edits and saves it; then B saves,
// with the edits loaded, with VexiIb alone, or with no module: SAVE is refused, as the file
// changed, and SAVE REPLACE writes it; B's drawing names the TIFF it read, which A's save
// left, and opens showing B's picture.
TEST_F(SavesKeepImages, AProgramSavingADrawingAnotherSavedMeanwhileKeepsItsImage)
{
    savedEdited();
    const std::vector<std::uint8_t> first = shown("OPEN d.pld");
    ASSERT_FALSE(first.empty());
    make("mkdir base && cp d.pld d-img.tif base");
    writeFile("a.scr", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\nQUIT\n");
    for (const char* modules : {"APPLOAD VexiIb\n", "", "APPLOAD VexiIb\nCMDLOAD planora-edit\n"}) {
        SCOPED_TRACE(modules);
        make("rm -f d-*.tif && cp base/* .");
        const Outcome b = runAround(std::string(modules) + "OPEN d.pld\n", PLANORA_EXE " --script a.scr > a.out 2>&1",
                                    "SAVE\nSAVE REPLACE\nQUIT\n");
        EXPECT_EQ(b.status, 1);
        EXPECT_NE(b.err.find("planora: SAVE d.pld: another file took its place on disk since planora read it"),
                  std::string::npos)
            << b.err << apptest::slurp(folder.file("a.out"));
        ASSERT_NE(b.out.find("Command: SAVE REPLACE\nd.pld saved.\n"), std::string::npos) << b.out << b.err;
        EXPECT_TRUE(fs::exists(folder.file("d-img-1.tif"))) << apptest::slurp(folder.file("a.out"));
        EXPECT_TRUE(shown("OPEN d.pld") == first);
    }
}

// The image's file moved away while a program holds the drawing (its TIFF, or the user's
// source image): where the edits are loaded the save writes the image anew beside the
// drawing, which opens with its picture; where they are not (VexiIb alone, no module), or
// the image holds no pixels to write, the write goes on, names the file as the drawing read
// it, and says after it that the file is missing and where it was looked for: with the file
// put back, the drawing written opens with its picture. Saves, copies, and an image
// attached in the run alike.
TEST_F(SavesKeepImages, ADrawingWhoseImageFileWentIsWrittenAllTheSame)
{
    savedEdited();
    ASSERT_EQ(run("", "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nSAVEAS s.pld\nQUIT\n").status, 0);
    make("mkdir base base/sub && cp d.pld s.pld d-img.tif img.tif base && cp d.pld d-img.tif base/sub && "
         "cp img.tif base/two.tif");
    const std::string edit = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
    const struct {
        const char* drawing;
        const char* file;  // the file moved away
        std::string modules;
        const char* write;
        const char* written;  // the drawing file written
        bool writtenAnew;
        const char* attach = "";  // what the run attaches first
        const char* key = "img";
        std::string then = "";  // what the run does once the file is gone, before the write
    } cases[] = {
        {"d.pld", "d-img.tif", edit, "SAVE", "d.pld", true},
        {"d.pld", "d-img.tif", "APPLOAD VexiIb\n", "SAVE", "d.pld", false},
        {"d.pld", "d-img.tif", "", "SAVE", "d.pld", false},
        {"s.pld", "img.tif", edit, "SAVE", "s.pld", true},
        {"s.pld", "img.tif", "", "WBLOCK w.pld", "w.pld", false},
        {"s.pld", "img.tif", "APPLOAD VexiIb\n", "PLXOUT p.plx", "p.plx", false},
        {"d.pld", "d-img.tif", "", "SAVEAS e.pld", "e.pld", false},
        // Read from another folder than the one planora runs in.
        {"sub/d.pld", "sub/d-img.tif", edit, "SAVE", "sub/d.pld", true},
        {"s.pld", "two.tif", "APPLOAD VexiIb\n", "SAVE", "s.pld", false, "IMAGEATTACH two.tif 100,0 1\n", "two"},
        // Read without the image modules, which then come: they hold none of its pixels.
        {"d.pld", "d-img.tif", "", "SAVE", "d.pld", false, "", "img", edit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.drawing) + " " + c.modules + c.then + c.write);
        make("rm -rf *.tif w.pld e.pld p.plx sub && cp -r base/* .");
        const std::string read = fs::path(c.written).extension() == ".plx" ? "PLXIN " : "OPEN ";
        const std::vector<std::uint8_t> before = shown(std::string("OPEN ") + c.drawing);
        ASSERT_FALSE(before.empty());
        const Outcome r = runAround(c.modules + "OPEN " + c.drawing + "\n" + c.attach,
                                    std::string("mv ") + c.file + " moved.tif",
                                    c.then + c.write + "\nIMAGES\nQUIT DISCARD\n");
        // An image named as read, or written anew, is no edit of the drawing's.
        EXPECT_EQ(r.out.find("edited since"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.writtenAnew) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(shown(read + c.written) == before);
            continue;
        }
        const std::string word = std::string(c.write).substr(0, std::string(c.write).find(' '));
        const std::string file = fs::weakly_canonical(folder.file(c.file)).string();
        EXPECT_NE(r.err.find(word + ": image " + c.key + "'s file is missing (looked for at " + file + "): " +
                             c.written + " names it as the drawing read it, " + fs::path(c.file).filename().string() +
                             ".\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("planora:"), std::string::npos) << r.err;
        make(std::string("mv moved.tif ") + c.file);
        EXPECT_TRUE(shown(read + c.written) == before);
    }
    // Gone before the drawing was read, not loaded: the same.
    make("rm -rf *.tif && cp -r base/* . && mv d-img.tif moved.tif");
    const Outcome r = run("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN d.pld\nSAVE\nQUIT\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("SAVE: image img's file is missing (looked for at " +
                         fs::weakly_canonical(folder.file("d-img.tif")).string() +
                         "): d.pld names it as the drawing read it, d-img.tif.\n"),
              std::string::npos)
        << r.err;
}

// An edited image saved (SAVE, or SAVEAS), then saved as another drawing file (beside it, in
// a folder below, one above, under a name with blanks or letters beyond ASCII): the image
// stays loaded, shows as edited, and takes another edit.
TEST_F(SavesKeepImages, AnEditedImageSavedAgainAsAnotherStaysLoaded)
{
    drawing();
    make("mkdir base && mv d.pld img.tif base");
    const char* firsts[] = {"SAVE", "SAVEAS a.pld"};
    const char* seconds[] = {"SAVEAS b.pld", "SAVEAS sub/b.pld", "SAVEAS ../top.pld", "SAVEAS \"b c.pld\"",
                             "SAVEAS b\xc3\xa9.pld"};
    for (const char* first : firsts)
        for (const char* second : seconds) {
            SCOPED_TRACE(std::string(first) + ", " + second);
            make("rm -rf work top*.pld *.png && cp -r base work && mkdir work/sub");
            const std::string window = " WINDOW 0,0 60,40\n";
            const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\nIMAGERUB 19 CIRCLE 30,20 6\n"
                                      "DISPLAY ../rubbed.png" + window + first + "\n" + second +
                                      "\nDISPLAY ../after.png" + window + "IMAGERUB 19 CIRCLE 10,10 4\n"
                                      "DISPLAY ../again.png" + window + "QUIT DISCARD\n",
                                  "cd work &&");
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::vector<std::uint8_t> rubbed = apptest::readWithPillow(folder.file("rubbed.png")).rgb;
            EXPECT_TRUE(apptest::readWithPillow(folder.file("after.png")).rgb == rubbed);
            EXPECT_FALSE(apptest::readWithPillow(folder.file("again.png")).rgb == rubbed);
        }
}

// SAVEAS, WBLOCK and PLXOUT in the run that saved an edited image name the TIFF the
// drawing names, and copies of an edit made since get a TIFF of their own: every image
// file of the folder has one name, and one only copies name, rewritten in place (as cp
// does), changes no picture of the drawing.
TEST_F(SavesKeepImages, CopiesShareNoFileWithTheDrawingsImages)
{
    drawing();
    const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(0) +
                                  "SAVE\nSAVEAS b.pld\nWBLOCK w.pld\nPLXOUT x.plx\nOPEN d.pld\n" + crop(1) +
                                  "WBLOCK v.pld\nPLXOUT y.plx\nSAVEAS c.pld\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> first = shown("OPEN d.pld");
    ASSERT_FALSE(first.empty());
    make("convert -size 60x40 xc:red red.tif");
    for (const std::string& name : files()) {
        if (fs::path(name).extension() != ".tif" || name == "red.tif")
            continue;
        SCOPED_TRACE(name);
        struct stat info {};
        ASSERT_EQ(::stat(folder.file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u);
        if (name == "img.tif" || name == "d-img.tif")
            continue;
        make("cp red.tif " + name);
        EXPECT_TRUE(shown("OPEN d.pld") == first);
    }
    for (const char* copy : {"OPEN b.pld", "OPEN w.pld", "PLXIN x.plx"})
        EXPECT_TRUE(shown(copy) == first) << copy;
}

// Copies written by a run without VexiIb after a SAVEAS (SAVEAS, WBLOCK, PLXOUT): each
// opens with the picture it was written with once the first copy is edited and saved.
TEST_F(SavesKeepImages, CopiesWrittenWithoutTheImageModuleKeepTheirImages)
{
    savedEdited();
    const std::vector<std::uint8_t> first = shown("OPEN d.pld");
    ASSERT_FALSE(first.empty());
    const Outcome copies = run("", "OPEN d.pld\nSAVEAS e.pld\nSAVEAS f.pld\nWBLOCK w.pld\nPLXOUT w.plx\nQUIT\n");
    ASSERT_EQ(copies.status, 0) << copies.err;
    const Outcome edited = run("", "APPLOAD VexiIb\nOPEN e.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\nQUIT\n");
    ASSERT_EQ(edited.status, 0) << edited.err;
    for (const char* read : {"OPEN d.pld", "OPEN f.pld", "OPEN w.pld", "PLXIN w.plx"})
        EXPECT_TRUE(shown(read) == first) << read;
    const std::vector<std::uint8_t> saved = shown("OPEN e.pld");
    EXPECT_FALSE(saved.empty());
    EXPECT_FALSE(saved == first);
}

// Two programs that edited the drawing save it at the same moment, round after round, with
// locks and where the file system keeps none: the later save finds the file the first wrote
// and is refused (where no locks keep them apart, both may save, the last winning); the
// drawing left opens with one of the two pictures, whole, and the image file of every save
// stays.
TEST_F(SavesKeepImages, TwoProgramsSavingAtOnceLoseNoImage)
{
    drawing();
    std::set<std::string> images;
    constexpr size_t kRounds = 8;
    size_t saves = 0;
    for (size_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string rules = round % 4 ? under("VEXI_TEST_FLOCK=nolock") : std::string();
        for (const char* who : {"a", "b"})
            writeFile(std::string(who) + ".txt", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" +
                                                     crop(*who == 'a' ? 0 : 2) + "DISPLAY " + who +
                                                     ".png WINDOW 0,0 60,40\n");
        const auto program = [&](const std::string& who) {
            return "{ cat " + who + ".txt; cat go.fifo; echo SAVE; echo QUIT; } | " + rules + " " PLANORA_EXE " > " +
                   who + ".out 2>&1; echo $? > " + who + ".rc";
        };
        make("rm -f a.png b.png go.fifo && mkfifo go.fifo && { (" + program("a") + ") & (" + program("b") +
             ") & n=0; while { [ ! -e a.png ] || [ ! -e b.png ]; } && [ $n -lt 600 ]; do sleep 0.02; "
             "n=$((n+1)); done; : > go.fifo; wait; rm go.fifo; }");
        // Where the file system keeps no locks, a save may also find the file replaced by
        // the other's as it writes, and refuse, changing nothing.
        size_t saved = 0;
        for (const std::string who : {"a", "b"}) {
            const std::string said = apptest::slurp(folder.file(who + ".out"));
            const bool ok = apptest::slurp(folder.file(who + ".rc")) == "0\n";
            saved += ok;
            EXPECT_TRUE(ok || said.find("SAVE d.pld: another file took its place on disk since planora read it") !=
                                  std::string::npos ||
                        (!rules.empty() && said.find("SAVE d.pld: cannot be written: it was replaced while ") !=
                                               std::string::npos))
                << said;
        }
        if (rules.empty()) {
            EXPECT_EQ(saved, 1u);
        } else {
            EXPECT_GE(saved, 1u);
        }
        saves += saved;
        const std::string shownA = apptest::slurp(folder.file("a.png")), shownB = apptest::slurp(folder.file("b.png"));
        const Outcome opened = run("", "APPLOAD VexiIb\nOPEN d.pld\nDISPLAY now.png WINDOW 0,0 60,40\nQUIT\n");
        EXPECT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(opened.err, "");
        const std::string now = apptest::slurp(folder.file("now.png"));
        EXPECT_TRUE(now == shownA || now == shownB);
        for (const std::string& name : files())
            if (fs::path(name).extension() == ".tif")
                images.insert(name);
    }
    // Every TIFF a save made stays, one a round at least.
    EXPECT_EQ(images.size(), 1u + saves);
    EXPECT_GE(saves, kRounds);
}

// One write of an edited image's TIFF that the file system fails (EIO), whichever: the
// save or copy fails and says why, leaving the folder as it was; past the last write it
// goes well, and every TIFF it named reads back in libtiff. Through the codec (8-bit gray)
// and through libtiff itself (16-bit gray).
TEST_F(SavesKeepImages, AnImageFileIsNamedOnlyOnceItReadsBackWhole)
{
    drawing();
    make("convert -size 60x40 gradient:black-white -depth 16 -type Grayscale gray16.tif && mkdir base && "
         "cp d.pld img.tif gray16.tif base");
    const struct {
        const char* edits;
        const char* write;
    } cases[] = {
        {"IMAGECROP 19 RECT 5,5 50,5 50,35 5,35\n", "SAVE"},
        {"IMAGEATTACH gray16.tif 100,0 1\nIMAGECROP 1C RECT 105,5 150,5 150,35 105,35\n", "PLXOUT p.plx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        const std::string script = std::string("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n") + c.edits +
                                   c.write + "\nQUIT DISCARD\n";
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            ASSERT_LT(n, 16) << "the write never went well";
            make("rm -rf at && mkdir at && cp base/* at");
            const std::map<std::string, std::string> before = contents("at");
            const Outcome r = run("", script, "cd at && " + under("VEXI_TEST_WRITE_FAIL=" + std::to_string(n)));
            if (r.status == 0)
                break;
            EXPECT_TRUE(r.err.find("Input/output error") != std::string::npos ||
                        r.err.find("what was written does not read back whole") != std::string::npos)
                << r.err;
            EXPECT_TRUE(contents("at") == before) << r.err;
        }
        EXPECT_GT(n, 3);
        for (const auto& [name, bytes] : contents("at"))
            if (fs::path(name).extension() == ".tif") {
                EXPECT_TRUE(PixaTest::runCommand("tiffinfo -D '" + folder.file("at/" + name) + "' > /dev/null 2>&1"))
                    << name;
            }
    }
}

// A user's link to the TIFF the drawing names, and a user's file moved under that name
// while the drawing is open: the next save keeps both as they are.
TEST_F(SavesKeepImages, ASaveKeepsTheUsersFilesUnderItsImagesNames)
{
    savedEdited();
    make("convert -size 20x20 xc:blue mine.tif && ln -s d-img.tif link.tif");
    const std::string linked = apptest::slurp(folder.file("link.tif"));
    const Outcome link = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\nQUIT\n");
    ASSERT_EQ(link.status, 0) << link.err;
    EXPECT_EQ(apptest::slurp(folder.file("link.tif")), linked);
    const Outcome moved = runAround("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(2),
                                    "cp mine.tif new.tif && mv new.tif d-img-1.tif", "SAVE\nQUIT\n");
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(apptest::slurp(folder.file("d-img-1.tif")), apptest::slurp(folder.file("mine.tif")));
    // Saved again, then saved as another: the file put under the name of the TIFF the save
    // wrote is the user's, not one the run wrote for the drawing, and gets no second name.
    const Outcome copied = runAround("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\n",
                                     "ls -t d-img-*.tif | head -1 > saved.txt && cp mine.tif new.tif && "
                                     "mv new.tif $(cat saved.txt)",
                                     "SAVEAS e.pld\nQUIT\n");
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_FALSE(fs::exists(folder.file("e-img.tif")));
    const std::string saved = apptest::slurp(folder.file("saved.txt"));
    EXPECT_EQ(apptest::slurp(folder.file(saved.substr(0, saved.find('\n')))), apptest::slurp(folder.file("mine.tif")));
}

// A drawing file that could not be written (one write of it failing) after its image's
// TIFF, written in the run for another drawing file, was given a name of its own for it:
// that name goes, and so does the drawing's partial file; the TIFF stays.
TEST_F(SavesKeepImages, ACopyNotWrittenLeavesNoNameOfItsOwn)
{
    drawing();
    const std::string script =
        "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(0) + "SAVE\nSAVEAS e.pld\nQUIT DISCARD\n";
    // The first write that fails after the save went well is the copy's.
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 16) << "no write of the copy failed";
        make("rm -f d-*.tif e* && " PLANORA_EXE " --script make.scr > /dev/null 2>&1");
        const Outcome r = run("", script, under("VEXI_TEST_WRITE_FAIL=" + std::to_string(n)));
        if (r.out.find("d.pld saved.") == std::string::npos)
            continue;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("SAVEAS e.pld: "), std::string::npos) << r.err;
        EXPECT_TRUE(fs::exists(folder.file("d-img.tif")));
        for (const std::string& name : files())
            EXPECT_TRUE(name.rfind("e", 0) != 0 && name.find(".partial-") == std::string::npos) << name;
        return;
    }
}

// A drawing read from a folder below the one planora runs in, edited and saved twice: it
// names its image from its own folder, by the name alone, and opens with it there and
// once the folder is moved; the second save finds the image's file and writes none.
TEST_F(SavesKeepImages, ADrawingSavedFromAnotherFolderNamesItsImagesFromItsOwn)
{
    savedEdited();
    make("mkdir sub && cp d.pld d-img.tif sub");
    const Outcome r = run("", "APPLOAD VexiIb\nOPEN sub/d.pld\nCMDLOAD planora-edit\n" + crop(1) +
                                  "SAVE\nIMAGEFRAME 0\nSAVE\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(folder.file("sub/d-img-1.tif")));
    EXPECT_FALSE(fs::exists(folder.file("sub/d-img-2.tif")));
    // By no path from elsewhere: the test folder's own name is not in it, whatever the
    // separators.
    EXPECT_EQ(apptest::slurp(folder.file("sub/d.pld")).find(fs::path(folder.path()).filename().string()),
              std::string::npos);
    const std::vector<std::uint8_t> saved = shown("OPEN sub/d.pld");
    ASSERT_FALSE(saved.empty());
    make("mv sub moved");
    EXPECT_TRUE(shown("OPEN moved/d.pld") == saved);
}

// An image edited, saved, and edited again before a copy is written: the copy shows the
// last edit, not the TIFF the save wrote.
TEST_F(SavesKeepImages, ACopyShowsTheEditMadeSinceTheLastSave)
{
    drawing();
    const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(0) + "SAVE\n" + crop(2) +
                                  "DISPLAY edited.png WINDOW 0,0 60,40\nPLXOUT p.plx\nWBLOCK w.pld\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> edited = apptest::readWithPillow(folder.file("edited.png")).rgb;
    ASSERT_FALSE(edited.empty());
    for (const char* read : {"PLXIN p.plx", "OPEN w.pld"})
        EXPECT_TRUE(shown(read) == edited) << read;
}

// A drawing in another folder, reached through a link: opened by the link it shows its
// images, which lie beside the file itself, not a file of the name in the link's folder;
// saved through the link its edited image goes beside the file, which opened by its own
// path shows the edit, and the link's folder gets no file.
TEST_F(SavesKeepImages, ImagesLieBesideTheDrawingFileALinkLeadsTo)
{
    make("mkdir real links && convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' "
         "-type Grayscale -depth 8 real/img.tif");
    const Outcome made = run("", "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nCMDLOAD planora-edit\n" + crop(0) +
                                     "SAVEAS d.pld\nQUIT\n",
                             "cd real &&");
    ASSERT_EQ(made.status, 0) << made.err;
    make("ln -s ../real/d.pld links/l.pld && convert -size 60x40 xc:red links/d-img.tif");
    const std::string red = apptest::slurp(folder.file("links/d-img.tif"));
    const std::vector<std::uint8_t> real = shown("OPEN real/d.pld");
    ASSERT_FALSE(real.empty());
    EXPECT_TRUE(shown("OPEN links/l.pld") == real);
    const Outcome saved = run("", "APPLOAD VexiIb\nOPEN l.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\n"
                                  "DISPLAY ../saved.png WINDOW 0,0 60,40\nQUIT\n",
                              "cd links &&");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(files(), std::set<std::string>({"links", "links/l.pld", "links/d-img.tif", "real", "real/img.tif",
                                              "real/d.pld", "real/d-img.tif", "real/d-img-1.tif", "saved.png",
                                              "shown.png"}));
    EXPECT_EQ(apptest::overWhite(folder.file("real/d-img-1.tif")).width, 30);
    EXPECT_EQ(apptest::slurp(folder.file("links/d-img.tif")), red);
    EXPECT_TRUE(shown("OPEN real/d.pld") == apptest::readWithPillow(folder.file("saved.png")).rgb);
}

// A rub that misses the image is refused as a crop that misses is: the image stays the
// user's file, and a save writes no copy of it.
TEST_F(SavesKeepImages, ARubThatChangesNoPixelLeavesTheImageTheUsersFile)
{
    drawing();
    const Outcome r = typed("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\nIMAGERUB 19 CIRCLE 200,200 5\n"
                              "SAVEAS e.pld\nQUIT\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("IMAGERUB: the disc lies outside the image: the rub would change no pixel of it; the image "
                         "is as it was (-8 eNoImagesIntersected)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder.file("e-img.tif")));
    EXPECT_NE(apptest::slurp(folder.file("e.pld")).find("img.tif"), std::string::npos);
}

}  // namespace
