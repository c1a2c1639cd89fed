// What SAVE and SAVEAS leave on disc when things go wrong around them: edits whose images
// no file could hold, a drawing file swapped for a link, a drawing that could not be
// written after its edited images were, a folder reached through a link, and two programs
// saving the one drawing at once.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/edited_picture.h"
#include "tests/app/save_files.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;
using apptest::SaveFiles;

// A crop or rub of the floating-point and elevation grids CUSTOMATTACH places, which a TIFF
// saved of them would show without their colour maps, is refused with why, so the drawing
// still saves and opens; no file is written for the image.
TEST_F(SaveFiles, EditsOfImagesNoTiffHoldsAreRefusedAndTheDrawingStillSaves)
{
    make("convert -size 40x30 gradient:black-white -depth 16 -type Grayscale gray16.tif && "
         "gdal_translate -q -ot Float32 gray16.tif float.tif && gdal_translate -q -ot Int16 -scale 0 65535 0 1500 "
         "-a_srs EPSG:32617 -a_ullr 500000 4400000 500400 4399700 gray16.tif dem.tif && "
         "gdal_translate -q -of USGSDEM dem.tif terrain.dem && rm -f dem.tif *.aux.xml");
    const struct {
        const char* attach;
    } cases[] = {{"CUSTOMATTACH float.tif 0,0 1"}, {"CUSTOMATTACH terrain.dem 0,0 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attach);
        const std::set<std::string> before = files();
        const Outcome r = typed("", std::string("APPLOAD VexiIb\nCMDLOAD planora-edit\n") + c.attach +
                                      "\nIMAGECROP 19 RECT 5,5 30,5 30,25 5,25\nIMAGERUB 19 CIRCLE 10,10 3\n"
                                      "SAVEAS d.pld\nOPEN d.pld\nQUIT\n");
        // Each refusal fails its command; the lines of standard input after it still run.
        EXPECT_EQ(r.status, 1) << r.err;
        for (const char* command : {"IMAGECROP", "IMAGERUB"})
            EXPECT_NE(r.err.find(std::string(command) + ": an edited elevation grid or band set (a custom image of "
                                                        "CUSTOMATTACH) cannot be saved: an edited image is saved as a "
                                                        "TIFF of its own, which shows as a standard image, without the "
                                                        "colour map; the image is as it was\n"),
                      std::string::npos)
                << r.err;
        EXPECT_NE(r.out.find("d.pld opened."), std::string::npos) << r.out;
        std::set<std::string> after = before;
        after.insert("d.pld");
        EXPECT_EQ(files(), after);
        fs::remove(folder.file("d.pld"));
    }
}

// A crop of 16-bit gray goes to a TIFF of its own 16-bit levels (Pillow reads them as the
// source's), in strips of 64 KB at most (tiffinfo), and shows the same once opened again.
TEST_F(SaveFiles, SixteenBitGrayEditsAreSavedWithTheirOwnLevels)
{
    make("convert -size 400x300 gradient:black-white -fill gray40 -draw 'circle 200,150 200,60' -depth 16 "
         "-type Grayscale gray16.tif");
    const Outcome r = run("", "APPLOAD VexiIb\nIMAGEATTACH gray16.tif 0,0 1\nCMDLOAD planora-edit\n"
                              "IMAGECROP 19 RECT 50,50 350,50 350,250 50,250\nDISPLAY edited.png\nSAVEAS d.pld\n"
                              "OPEN d.pld\nDISPLAY reopened.png\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(PixaTest::runCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; a = Image.open(sys.argv[1]); "
        "b = Image.open(sys.argv[2]).crop((50, 50, 350, 250)); "
        "sys.exit(0 if a.mode == 'I;16' and list(a.getdata()) == list(b.getdata()) else 1)\" '" +
        folder.file("d-gray16.tif") + "' '" + folder.file("gray16.tif") + "'"));
    make("tiffinfo d-gray16.tif > info.txt 2>&1");
    const std::string info = apptest::slurp(folder.file("info.txt"));
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: AdobeDeflate"), std::string::npos) << info;
    EXPECT_NE(info.find("Rows/Strip: 109"), std::string::npos) << info;
    EXPECT_EQ(apptest::readWithPillow(folder.file("reopened.png")).rgb,
              apptest::readWithPillow(folder.file("edited.png")).rgb);
}

// The drawing's file replaced, while it was open, by a link to the image it shows: SAVE
// refuses as SAVEAS does, and the image keeps its bytes.
TEST_F(SaveFiles, SaveRefusesAFileSwappedForALinkToTheDrawingsImage)
{
    drawing();
    const std::string image = apptest::slurp(folder.file("img.tif"));
    const Outcome r = runAround("APPLOAD VexiIb\nOPEN d.pld\n", "rm d.pld && ln -s img.tif d.pld",
                                "IMAGEATTACH img.tif 70,0 1\nSAVE\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("d.pld: the drawing reads image img from that file; the file stays as it was"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(apptest::slurp(folder.file("img.tif")), image);
    EXPECT_TRUE(fs::is_symlink(folder.file("d.pld")));
}

// A drawing that cannot be written past a file-size limit, after its edited image was: SAVE
// and SAVEAS fail, and take the image's file away with them; the files there before stay.
TEST_F(SaveFiles, ADrawingNotWrittenTakesItsEditedImagesAway)
{
    drawing();
    // More images of the file make the drawing larger than the edited image's file.
    std::string more;
    for (int i = 1; i <= 40; ++i)
        more += "IMAGEATTACH img.tif " + std::to_string(70 * i) + ",0 1\n";
    writeFile("more.scr", "APPLOAD VexiIb\nOPEN d.pld\n" + more + "SAVE\nQUIT\n");
    ASSERT_EQ(run("--script more.scr").status, 0);
    const std::string drawn = apptest::slurp(folder.file("d.pld"));
    ASSERT_GT(drawn.size(), 8192u) << "the drawing is too small for the limit";
    for (const char* save : {"SAVE", "SAVEAS e.pld"}) {
        SCOPED_TRACE(save);
        const std::set<std::string> before = files();
        const Outcome r = run("", std::string("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n"
                                              "IMAGECROP 19 RECT 5,5 30,5 30,25 5,25\n") +
                                      save + "\nQUIT DISCARD\n",
                              "ulimit -f 8 &&");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(files(), before);
        EXPECT_EQ(apptest::slurp(folder.file("d.pld")), drawn);
    }
}

// SAVEAS into a folder reached through a link names the images from where the folder
// really is: the copy opens with its image wherever it is opened from.
TEST_F(SaveFiles, SaveAsThroughALinkedFolderNamesImagesFromTheRealFolder)
{
    drawing();
    make("mkdir -p deep/er && ln -s deep/er out");
    const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nSAVEAS out/c.pld\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* path : {"deep/er/c.pld", "out/c.pld"}) {
        SCOPED_TRACE(path);
        const Outcome opened =
            run("", std::string("APPLOAD VexiIb\nOPEN ") + path + "\nDISPLAY shown.png WINDOW 0,0 60,40\nQUIT\n");
        EXPECT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(opened.err, "");
        const apptest::Picture shown = apptest::readWithPillow(folder.file("shown.png"));
        ASSERT_EQ(shown.width, 60);
        EXPECT_FALSE(apptest::white(shown.at(30, 5)));
    }
}

// planora killed while it writes an edited image leaves no file under the image's name but
// a whole one: the image goes to a partial file first. The next save goes well, and leaves
// what the killed one left, which it cannot tell from a file of the user's.
TEST_F(SaveFiles, AKilledSaveLeavesNoTruncatedImage)
{
    makeBig("kill.scr");
    whileWritingBig("kill.scr", "kill -9 $pid");
    ASSERT_FALSE(fs::exists(folder.file("d.pld"))) << "planora ended before it was killed";
    if (fs::exists(folder.file("d-big.tif"))) {
        EXPECT_TRUE(PixaTest::runCommand("tiffinfo -D '" + folder.file("d-big.tif") + "' > /dev/null 2>&1"));
    }
    const std::set<std::string> left = files();
    const Outcome again = run("--script kill.scr");
    ASSERT_EQ(again.status, 0) << again.err;
    for (const std::string& name : files())
        EXPECT_TRUE(name.find(".partial-") == std::string::npos || left.count(name)) << name;
}

// planora killed while a save writes the drawing's edited image again leaves the TIFF the
// drawing on disc names, and that drawing opens as it was.
TEST_F(SaveFiles, AKilledSaveKeepsTheImageFileTheDrawingNames)
{
    makeBig("big.scr");
    ASSERT_EQ(run("--script big.scr").status, 0);
    const std::string drawn = apptest::slurp(folder.file("d.pld"));
    const std::string image = apptest::slurp(folder.file("d-big.tif"));
    writeFile("again.scr", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\nIMAGECROP 19 CIRCLE 700,500 400\n"
                           "SAVE\nQUIT\n");
    whileWritingBig("again.scr", "kill -9 $pid", "d-big-1.tif");
    ASSERT_NE(apptest::slurp(folder.file("status.txt")), "0\n") << "planora ended before it was killed";
    EXPECT_EQ(apptest::slurp(folder.file("d.pld")), drawn);
    EXPECT_EQ(apptest::slurp(folder.file("d-big.tif")), image);
    const Outcome opened = run("", "APPLOAD VexiIb\nOPEN d.pld\nDISPLAY shown.png WINDOW 0,0 3000,2000\nQUIT\n");
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
}

// Another program makes a file under the name an edited image was to take while planora
// writes the image: the file stays as it was made, the image takes the next name, and the
// drawing names that one.
TEST_F(SaveFiles, AFileAnotherMadeUnderTheImagesNameMeanwhileIsKept)
{
    makeBig("other.scr");
    whileWritingBig("other.scr", "{ set -C; printf other > d-big.tif; } 2>/dev/null");
    EXPECT_EQ(apptest::slurp(folder.file("status.txt")), "0\n") << apptest::slurp(folder.file("big.out"));
    EXPECT_EQ(apptest::slurp(folder.file("d-big.tif")), "other");
    const Outcome opened = run("", "APPLOAD VexiIb\nOPEN d.pld\nDISPLAY shown.png WINDOW 0,0 3000,2000\nQUIT\n");
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
    EXPECT_TRUE(fs::exists(folder.file("d-big-1.tif")));
}

// While another program holds the drawing's file locked (as a save does while it writes),
// SAVE waits: neither the edited image nor the drawing is written until the lock goes.
TEST_F(SaveFiles, SaveWaitsForTheLockOfTheDrawingsFile)
{
    drawing();
    const std::string drawn = apptest::slurp(folder.file("d.pld"));
    writeFile("first.txt", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\nIMAGECROP 19 RECT 5,5 50,5 50,35 5,35\n"
                           "DISPLAY marker.png\nSAVE\nQUIT\n");
    // The lock is held a second past the point where SAVE is read: a save that did not wait
    // would have written by then.
    make("flock -o d.pld sh -c '" PLANORA_EXE " --script first.txt > lock.out 2>&1 & echo $! > pid.txt; n=0; "
         "while [ ! -e marker.png ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; sleep 1; ls > during.txt; "
         "cp d.pld during.pld' && wait");
    const std::string during = apptest::slurp(folder.file("during.txt"));
    EXPECT_EQ(during.find("d-img"), std::string::npos) << during;
    EXPECT_EQ(apptest::slurp(folder.file("during.pld")), drawn);
    make("while kill -0 $(cat pid.txt) 2>/dev/null; do sleep 0.05; done");
    EXPECT_NE(apptest::slurp(folder.file("lock.out")).find("d.pld saved."), std::string::npos)
        << apptest::slurp(folder.file("lock.out"));
    EXPECT_TRUE(fs::exists(folder.file("d-img.tif")));
}

// Two programs that edited the drawing save it at once, each under the other's nose, a
// number of times: both saves succeed, every drawing written opens with its edited image,
// and each image file is whole.
TEST_F(SaveFiles, TwoProgramsSavingOneDrawingBothSucceed)
{
    drawing();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string edit = "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n"
                                 "IMAGECROP 19 RECT 5,5 50,5 50,35 5,35\nDISPLAY ready-";
        writeFile("a.txt", edit + "a.png\n");
        writeFile("b.txt", edit + "b.png\n");
        // Both wait at a pipe the test opens once both are ready: they go on together.
        const std::string one = "{ cat a.txt; cat go.fifo; echo SAVE; echo QUIT; } | " PLANORA_EXE
                                " > a.out 2>&1; echo $? > a.rc";
        const std::string two = "{ cat b.txt; cat go.fifo; echo PLXOUT d.plx; echo QUIT DISCARD; } | " PLANORA_EXE
                                " > b.out 2>&1; echo $? > b.rc";
        make("rm -f ready-*.png go.fifo && mkfifo go.fifo && { (" + one + ") & (" + two + ") & n=0; "
             "while { [ ! -e ready-a.png ] || [ ! -e ready-b.png ]; } && [ $n -lt 600 ]; do sleep 0.02; "
             "n=$((n+1)); done; : > go.fifo; wait; rm go.fifo; }");
        EXPECT_EQ(apptest::slurp(folder.file("a.rc")), "0\n") << apptest::slurp(folder.file("a.out"));
        EXPECT_EQ(apptest::slurp(folder.file("b.rc")), "0\n") << apptest::slurp(folder.file("b.out"));
        for (const char* written : {"d.pld", "d.plx"}) {
            const Outcome opened = run("", std::string("APPLOAD VexiIb\n") + (std::string(written).back() == 'd' ? "OPEN " : "PLXIN ") +
                                               written + "\nDISPLAY shown.png WINDOW 0,0 60,40\nQUIT\n");
            EXPECT_EQ(opened.status, 0) << written << opened.err;
            EXPECT_EQ(opened.err, "") << written;
        }
        for (const std::string& name : files())
            EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
    }
}

// Where the file system locks a file only through a descriptor open for writing (NFS), or
// keeps no locks at all, a drawing with edited images saves, saves as, and is written out
// as on a local disk, to the same files.
TEST_F(SaveFiles, SavesUnderEachFileSystemsLockRulesLeaveTheSameFiles)
{
    drawing();
    const std::string script = "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n"
                               "IMAGECROP 19 RECT 5,5 50,5 50,35 5,35\n"
                               "SAVE\nIMAGECROP 19 RECT 10,10 40,10 40,30 10,30\nWBLOCK w.pld\nPLXOUT p.plx\n"
                               "SAVEAS e.pld\nQUIT\n";
    std::map<std::string, std::string> local;
    for (const char* rules : {"", "VEXI_TEST_FLOCK=nfs", "VEXI_TEST_FLOCK=nolock"}) {
        SCOPED_TRACE(rules);
        const std::string sub = *rules ? std::string(rules).substr(16) : "local";
        make("mkdir " + sub + " && cp img.tif d.pld " + sub);
        const Outcome r = run("", script, "cd " + sub + " && " + (*rules ? under(rules) : ""));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::map<std::string, std::string> written = contents(sub);
        if (!*rules) {
            local = written;
            for (const char* file : {"d-img.tif", "e-img.tif", "w-img.tif", "p-img.tif", "e.pld", "w.pld", "p.plx"})
                EXPECT_TRUE(local.count(file)) << file;
        } else {
            EXPECT_TRUE(written == local);
            for (const auto& [name, bytes] : written)
                EXPECT_TRUE(local.count(name) && local.at(name) == bytes) << name;
        }
    }
}

// Each edited image's data reaches the disk before its name is given, and its name before
// the drawing file that names it is renamed into place: after a power cut the drawing names
// no empty file. As the calls show (fsync, rename).
TEST_F(SaveFiles, EditedImagesAreOnDiskBeforeTheDrawingThatNamesThem)
{
    make("convert -size 60x40 gradient:red-blue -type TrueColor -depth 8 img.tif && cp img.tif two.tif");
    const Outcome r = run("", "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nIMAGEATTACH two.tif 100,0 1\n"
                              "CMDLOAD planora-edit\nIMAGECROP 19 CIRCLE 30,20 15\nIMAGECROP 1C CIRCLE 130,20 15\n"
                              "SAVEAS d.pld\nQUIT\n",
                          under("VEXI_TEST_FS_LOG='" + folder.file("calls.txt") + "'"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Each call: its name and its paths.
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(apptest::slurp(folder.file("calls.txt")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        calls.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    const auto at = [&](const std::vector<std::string>& call, size_t from = 0) {
        return size_t(std::find(calls.begin() + std::ptrdiff_t(from), calls.end(), call) - calls.begin());
    };
    // The call that gave the name, and the file that had it before.
    const auto renamedTo = [&](const std::string& name, std::string& from) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].size() == 3 && calls[i][0].rfind("rename", 0) == 0 && calls[i][2] == folder.file(name)) {
                from = calls[i][1];
                return i;
            }
        return calls.size();
    };
    std::string partial;
    const size_t drawing = renamedTo("d.pld", partial);
    ASSERT_LT(drawing, calls.size()) << apptest::slurp(folder.file("calls.txt"));
    EXPECT_LT(at({"fsync", partial}), drawing);
    // and the drawing's own name is made durable after it is given.
    EXPECT_LT(at({"fsync", folder.path()}, drawing), calls.size());
    for (const char* image : {"d-img.tif", "d-two.tif"}) {
        SCOPED_TRACE(image);
        std::string from;
        const size_t moved = renamedTo(image, from);
        ASSERT_LT(moved, calls.size()) << apptest::slurp(folder.file("calls.txt"));
        EXPECT_LT(at({"fsync", from}), moved);
        EXPECT_LT(at({"fsync", folder.path()}, moved), drawing);
    }
}

// A disk that cannot keep an edited image's data or its name (full, or failing, as a flush
// finds it) fails the save, which says why and leaves no file of its own.
TEST_F(SaveFiles, AnEditedImageTheDiskCannotKeepFailsTheSave)
{
    drawing();
    const std::set<std::string> before = files();
    const struct {
        const char* fails;
        const char* said;
    } cases[] = {
        {"file", "cannot be written to e-img.tif: it could not be made durable (No space left on device)"},
        {"folder", "cannot be written to e-img.tif: its name could not be made durable (Input/output error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n"
                                  "IMAGECROP 19 RECT 5,5 50,5 50,35 5,35\nSAVEAS e.pld\nQUIT DISCARD\n",
                              under(std::string("VEXI_TEST_FSYNC_FAIL=") + c.fails));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(files(), before);
    }
}

// A 16-bit gray edited image, which goes to file through libtiff itself, on a disk that
// fills up (before the file's header, or with its first strip): the save fails, said once
// in planora's words with the system's and libtiff's after them, never as libtiff's own
// lines, and leaves no file of its own.
TEST_F(SaveFiles, ASixteenBitGrayImageTheDiskCannotTakeFailsTheSaveInPlanorasWords)
{
    make("convert -size 400x300 gradient:black-white -depth 16 -type Grayscale gray16.tif");
    writeFile("make.scr", "APPLOAD VexiIb\nIMAGEATTACH gray16.tif 0,0 1\nSAVEAS d.pld\nQUIT\n");
    ASSERT_EQ(run("--script make.scr").status, 0);
    const std::set<std::string> before = files();
    const struct {
        const char* room;  // bytes the disk takes of a file
        const char* said;
    } cases[] = {
        {"0", "libtiff could not make the file (No space left on device): libtiff says \"Error writing TIFF header\""},
        {"8", "libtiff could not write it (No space left on device): libtiff says \"Write error at scanline "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        const Outcome r = typed("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\nIMAGECROP 19 CIRCLE 200,150 100\n"
                                  "SAVEAS e.pld\nQUIT DISCARD\n",
                              under(std::string("VEXI_TEST_DISK_FULL=") + c.room));
        EXPECT_EQ(r.status, 1);
        const std::string problem = "SAVEAS: the edited image gray16 cannot be written to e-gray16.tif: ";
        EXPECT_EQ(r.err.rfind(problem + c.said, 0), 0u) << r.err;
        const size_t next = r.err.find(".\n");
        ASSERT_NE(next, std::string::npos) << r.err;
        // No file was there: nothing was written, and none stays as it was.
        EXPECT_EQ(r.err.substr(next), ".\nplanora: SAVEAS e.pld: the files it names beside it could not all be "
                                      "written; nothing was written\n");
        EXPECT_EQ(files(), before);
    }
}

// A save that waited for another program's lock looks at the drawing's file again once its
// turn comes: the file swapped meanwhile for a link to the drawing's image is refused, and
// the image keeps its bytes.
TEST_F(SaveFiles, ASaveThatWaitedLooksAtTheFileAgain)
{
    drawing();
    const std::string image = apptest::slurp(folder.file("img.tif"));
    writeFile("save.txt", "APPLOAD VexiIb\nOPEN d.pld\nIMAGEATTACH img.tif 70,0 1\nSAVE\nQUIT DISCARD\n");
    // The swap once planora says it waits; the lock goes as the shell ends. The holder is
    // flock, the shell's parent.
    make("flock -o d.pld sh -c '" PLANORA_EXE " --script save.txt > save.out 2> save.err & echo $! > pid.txt; "
         "echo $PPID > holder.txt; n=0; "
         "while ! grep -q \"waiting up to\" save.out && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; "
         "rm d.pld && ln -s img.tif d.pld' && while kill -0 $(cat pid.txt) 2>/dev/null; do sleep 0.05; done");
    const std::string holder = apptest::slurp(folder.file("holder.txt"));
    EXPECT_NE(apptest::slurp(folder.file("save.out"))
                  .find("SAVE: another program (process " + holder.substr(0, holder.find('\n')) +
                        ") holds d.pld locked; waiting up to 30 s for its turn.\n"),
              std::string::npos)
        << apptest::slurp(folder.file("save.out"));
    EXPECT_NE(apptest::slurp(folder.file("save.err"))
                  .find("SAVE d.pld: the drawing reads image img from that file; the file stays as it was"),
              std::string::npos)
        << apptest::slurp(folder.file("save.out")) << apptest::slurp(folder.file("save.err"));
    EXPECT_EQ(apptest::slurp(folder.file("save.out")).find("saved."), std::string::npos);
    EXPECT_EQ(apptest::slurp(folder.file("img.tif")), image);
    EXPECT_TRUE(fs::is_symlink(folder.file("d.pld")));
}

// A save does not wait for a lock for ever: it says that it waits, and for which process,
// and gives up after PLANORA_LOCK_WAIT seconds with the same words, writing nothing; the
// same where locks need a descriptor open for writing.
TEST_F(SaveFiles, ASaveGivesUpOnALockHeldTooLongAndSaysWhoHoldsIt)
{
    drawing();
    const std::string drawn = apptest::slurp(folder.file("d.pld"));
    const std::set<std::string> before = files();
    const struct {
        const char* command;
        const char* rules;
        const char* wait;  // seconds
        const char* kept;
    } cases[] = {
        {"SAVE", "", "0.25", "; the file stays as it was"},
        {"SAVEAS d.pld", "VEXI_TEST_FLOCK=nfs", "0.25", ""},
        {"SAVE", "VEXI_TEST_FLOCK=nfs", "0", "; the file stays as it was"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.rules);
        writeFile("save.txt", std::string("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n"
                                          "IMAGECROP 19 RECT 5,5 50,5 50,35 5,35\n") +
                                  c.command + "\nQUIT DISCARD\n");
        const std::string planora = (*c.rules ? under(c.rules) : std::string("env")) + " PLANORA_LOCK_WAIT=" +
                                    c.wait + " " PLANORA_EXE " --script save.txt > save.out 2> save.err";
        // The holder is flock, which ends after the run.
        make("{ flock -o d.pld sh -c '" + planora + "' & echo $! > holder.txt; wait; }");
        std::string holder = apptest::slurp(folder.file("holder.txt"));
        holder = "another program (process " + holder.substr(0, holder.find('\n')) + ")";
        const std::string word = std::string(c.command).substr(0, std::string(c.command).find(' '));
        // Told once.
        const std::string said = apptest::slurp(folder.file("save.out"));
        const std::string waits =
            word + ": " + holder + " holds d.pld locked; waiting up to " + c.wait + " s for its turn.\n";
        const size_t told = said.find(waits);
        EXPECT_NE(told, std::string::npos) << said;
        EXPECT_EQ(said.find("waiting up to", told + waits.size()), std::string::npos) << said;
        EXPECT_NE(apptest::slurp(folder.file("save.err"))
                      .find(word + " d.pld: " + holder + " still held its lock after " + c.wait + " s" + c.kept + "\n"),
                  std::string::npos)
            << apptest::slurp(folder.file("save.err"));
        EXPECT_EQ(apptest::slurp(folder.file("d.pld")), drawn);
        for (const char* run : {"save.txt", "save.out", "save.err", "holder.txt"})
            fs::remove(folder.file(run));
        EXPECT_EQ(files(), before);
    }
}

// A save removes no image file: the source image, the TIFFs of earlier saves, those of the
// drawing saved as another, of a drawing copied by hand, of copies written out or exchanged
// and of a drawing an INSERT went into all stay as they were, and each of those drawings
// still opens with the picture it had. A copy, written in the run that saved the drawing or
// of the drawing as it was read, names the files the drawing names.
TEST_F(SaveFiles, ASaveKeepsEveryImageFile)
{
    drawing();
    make("mkdir base && cp d.pld base/s.pld");
    savedEdited();
    const std::vector<std::uint8_t> first = shown("OPEN d.pld");
    ASSERT_FALSE(first.empty());
    make("mkdir -p base/sub && cp d.pld d-img.tif base && cp d.pld d-img.tif base/sub && cp img.tif base/two.tif");
    const std::string edit = "CMDLOAD planora-edit\n" + crop(1);
    const struct {
        const char* name;
        std::string script;
        std::vector<const char*> made;      // files the run made
        std::vector<const char*> drawings;  // the commands that read drawings showing the first crop
        std::vector<const char*> absent;    // files never made
        std::vector<const char*> asSaved = {};  // the commands that read drawings showing what d.pld does
    } cases[] = {
        {"the drawing's own, a folder below", "OPEN sub/d.pld\n" + edit + "SAVE\n", {"sub/d-img-1.tif"}, {}, {}},
        {"saved again unedited", "OPEN d.pld\nSAVE\n", {}, {"OPEN d.pld"}, {"d-img-1.tif"}},
        {"the source image", "OPEN s.pld\n" + edit + "SAVE\n", {"s-img.tif"}, {}, {}},
        {"the source image, saved as another", "OPEN s.pld\nSAVEAS e.pld\n", {}, {}, {"e-img.tif"}},
        {"named by another image of the drawing", "OPEN d.pld\nIMAGEATTACH d-img.tif 100,0 1\n" + edit + "SAVE\n",
         {"d-img-1.tif"}, {}, {}},
        {"saved as another, which is then saved", "OPEN d.pld\n" + edit + "SAVEAS e.pld\n" + crop(2) + "SAVE\n",
         {"e-img.tif", "e-img-1.tif"}, {"OPEN d.pld"}, {"d-img-1.tif"}},
        {"saved as another as read, the drawing then saved", "OPEN d.pld\nSAVEAS e.pld\nOPEN d.pld\n" + edit + "SAVE\n",
         {"d-img-1.tif"}, {"OPEN e.pld"}, {"e-img.tif"}},
        {"saved, then saved as another and written out in the same run",
         "OPEN d.pld\n" + edit + "SAVE\nSAVEAS e.pld\nWBLOCK w.pld\nPLXOUT p.plx\n",
         {"d-img-1.tif"}, {}, {"e-img.tif", "w-img.tif", "p-img.tif"}, {"OPEN e.pld", "OPEN w.pld", "PLXIN p.plx"}},
        {"written out and exchanged, then saved", "OPEN d.pld\nWBLOCK w.pld\nPLXOUT p.plx\n" + edit + "SAVE\n",
         {"d-img-1.tif"}, {"OPEN w.pld", "PLXIN p.plx"}, {"w-img.tif", "p-img.tif"}},
        {"another image written out alone", "OPEN d.pld\nIMAGEATTACH two.tif 100,0 1\nWBLOCK w.pld 1C\n",
         {"w.pld"}, {}, {"w-img.tif"}},
        {"inserted into another drawing, then saved",
         "NEW\nINSERT d.pld 0,0\nSAVEAS x.pld\nOPEN d.pld\n" + edit + "SAVE\n", {"d-img-1.tif"}, {"OPEN x.pld"},
         {"x-img.tif"}},
        {"copied by hand, the copy saved", "OPEN c.pld\n" + edit + "SAVE\n", {"c-img.tif"}, {"OPEN d.pld"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make("rm -rf *.pld *.plx sub d-*.tif e-*.tif w-*.tif p-*.tif x-*.tif c-*.tif s-*.tif && cp -r base/* . && "
             "cp d.pld c.pld");
        const std::map<std::string, std::string> before = contents(".");
        const Outcome r = run("", "APPLOAD VexiIb\n" + c.script + "QUIT DISCARD\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::map<std::string, std::string> after = contents(".");
        for (const auto& [name, bytes] : before)
            if (fs::path(name).extension() != ".pld" && fs::path(name).extension() != ".plx") {
                EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
            }
        for (const char* file : c.made)
            EXPECT_TRUE(fs::exists(folder.file(file))) << file;
        for (const char* file : c.absent)
            EXPECT_FALSE(fs::exists(folder.file(file))) << file;
        for (const char* read : c.drawings)
            EXPECT_TRUE(shown(read) == first) << read;
        if (!c.asSaved.empty()) {
            const std::vector<std::uint8_t> saved = shown("OPEN d.pld");
            for (const char* read : c.asSaved)
                EXPECT_TRUE(shown(read) == saved) << read;
        }
    }
}

// Where the file system keeps one name a file, a drawing saved as another in the run that
// saved the first names the TIFF the first names, as it does elsewhere (it needs neither a
// second name nor a copy), and both open with their image.
TEST_F(SaveFiles, WhereFilesTakeNoSecondNameADrawingSavedAsAnotherNamesTheSameTiff)
{
    drawing();
    const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(0) +
                                  "SAVE\nSAVEAS e.pld\nQUIT\n",
                          under("VEXI_TEST_LINKS=none"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(folder.file("e-img.tif")));
    const std::vector<std::uint8_t> first = shown("OPEN d.pld");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(shown("OPEN e.pld") == first);
}

// A save that fails keeps the TIFF the drawing on disk names, and that drawing opens as it
// was; one whose drawing's new name may not be durable is saved, and opens edited. Neither
// takes the old TIFF away: after a power cut the old drawing may be the one found.
TEST_F(SaveFiles, AFailedSaveKeepsTheImageFileTheOldDrawingNames)
{
    savedEdited();
    const std::vector<std::uint8_t> first = shown("OPEN d.pld");
    ASSERT_FALSE(first.empty());
    make("mkdir base && cp d.pld d-img.tif base");
    const struct {
        const char* fails;
        int status;
        const char* said;
    } cases[] = {
        {"folder", 1, "its name could not be made durable (Input/output error)"},
        {"folder-after-drawing", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fails);
        make("rm -f d-*.tif && cp base/* .");
        const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(1) +
                                      "SAVE\nQUIT DISCARD\n",
                              under(std::string("VEXI_TEST_FSYNC_FAIL=") + c.fails));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(apptest::slurp(folder.file("d-img.tif")), apptest::slurp(folder.file("base/d-img.tif")));
        EXPECT_EQ(shown("OPEN d.pld") == first, c.status == 1);
    }
}

// The only files of the drawing's folder a save of an edited drawing unlinks are the
// partial files it made: the TIFF of the drawing it replaces stays. As the calls show.
TEST_F(SaveFiles, ASaveUnlinksOnlyItsOwnPartialFiles)
{
    savedEdited();
    const std::string image = apptest::slurp(folder.file("d-img.tif"));
    const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\nQUIT\n",
                          under("VEXI_TEST_FS_LOG='" + folder.file("calls.txt") + "'"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(apptest::slurp(folder.file("d-img.tif")), image);
    EXPECT_TRUE(fs::exists(folder.file("d-img-1.tif")));
    std::istringstream lines(apptest::slurp(folder.file("calls.txt")));
    int unlinked = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("unlink " + folder.path() + "/", 0) == 0) {
            ++unlinked;
            EXPECT_NE(line.find("/.partial-"), std::string::npos) << line;
        }
    EXPECT_GT(unlinked, 0) << apptest::slurp(folder.file("calls.txt"));
}

// Two programs open the saved drawing; the first edits it and saves, and then the second
// saves: refused, as the file changed since it read it, then on purpose (SAVE REPLACE).
// Each save keeps the TIFFs the other's wrote or read. Edited, the drawing shows the
// second's edit; not edited, the drawing shows its image as it was, from the TIFF it read.
TEST_F(SaveFiles, TwoProgramsSavingKeepWhatTheOtherMayName)
{
    savedEdited();
    const std::vector<std::uint8_t> first = shown("OPEN d.pld");
    ASSERT_FALSE(first.empty());
    make("mkdir base && cp d.pld d-img.tif base");
    writeFile("a.scr", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(1) + "SAVE\nQUIT\n");
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "both edited" : "the second not edited");
        make("rm -f d-*.tif && cp base/* .");
        const Outcome second =
            runAround("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + (edited ? crop(2) : std::string()),
                      PLANORA_EXE " --script a.scr > a.out 2>&1", "SAVE\nSAVE REPLACE\nQUIT\n");
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err.rfind("planora: SAVE d.pld: another file took its place on disk since planora read it", 0),
                  0u)
            << second.err << apptest::slurp(folder.file("a.out"));
        ASSERT_NE(second.out.find("Command: SAVE REPLACE\nd.pld saved.\n"), std::string::npos) << second.out;
        // The first's save wrote its own TIFF; the one both read the image from stays.
        EXPECT_EQ(apptest::slurp(folder.file("d-img.tif")), apptest::slurp(folder.file("base/d-img.tif")));
        EXPECT_EQ(apptest::overWhite(folder.file("d-img-1.tif")).width, 30);
        const std::vector<std::uint8_t> now = shown("OPEN d.pld");
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(now == first, !edited);
    }
}

}  // namespace
