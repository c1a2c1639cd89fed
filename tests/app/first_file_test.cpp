// An edited image's pixels come from the file it first read, whatever another program does
// to that file between the edit and a save: renames another file over it, copies another
// picture onto it, deletes it, or cuts it short. Every TIFF a save writes is the user's
// edit of the first picture (the same edit saved by a run whose file nobody touched), or the
// save says why it wrote none; no file of the user's changes but the ones the save writes.
// Images below and above the size read whole at load, each edit kind, each way of saving,
// with a display between the change and the save or without.
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/app/edited_picture.h"
#include "tests/app/save_files.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;
using apptest::Picture;
using apptest::slurp;

struct Change {
    const char* name;
    const char* shell;  // run in the folder, on img.tif; other.tif is another picture of its size
    bool firstFileStays;  // the first file's contents are still on disk, under no name or another
};
const Change kChanges[] = {
    {"renamed over", "cp other.tif img.new && mv img.new img.tif", true},
    {"copied onto", "cp other.tif img.tif", false},
    {"deleted", "rm img.tif", true},
    {"cut short", "truncate -s $(( $(stat -c %s img.tif) / 2 )) img.tif", false},
};

struct Edit {
    const char* name;
    const char* command;
};
const Edit kEdits[] = {
    {"rub", "IMAGERUB 19 CIRCLE 200,150 60"},
    {"rectangle crop", "IMAGECROP 19 RECT 50,50 350,50 350,250 50,250"},
    {"circle crop", "IMAGECROP 19 CIRCLE 200,150 100"},
    {"deskew", "IMAGEDESKEW 19 200,150 0 3"},
    {"rubber sheet", "IMAGERUBBERSHEET 19 TRIANGLES 0,0 2,1 400,0 402,1 400,300 402,301 0,300 2,301"},
};

struct Save {
    const char* name;
    const char* command;
    const char* drawing;  // the file it writes
};
const Save kSaves[] = {
    {"SAVE", "SAVE", "d.pld"},
    {"SAVEAS", "SAVEAS s.pld", "s.pld"},
    {"WBLOCK", "WBLOCK w.pld", "w.pld"},
    {"PLXOUT", "PLXOUT p.plx", "p.plx"},
};

// Below and above the 1,048,576 pixels read whole when an image is built: the big one is
// a strip TIFF whose tiles are read from the file as they are needed.
struct Size {
    const char* name;
    int width, height;
};
const Size kSizes[] = {{"400x300", 400, 300}, {"1100x1000", 1100, 1000}};

struct Case {
    const Change* change;
    const Edit* edit;
    const Save* save;
    const Size* size;
    bool displayBetween;
};

// Every change with every edit, for each size, and the saves and the displays between
// drawn with a fixed seed: each value of each axis comes up, in a sample a sanitised run
// takes in minutes.
std::vector<Case> sample()
{
    std::mt19937 draw(152);
    std::vector<Case> cases;
    for (const Size& size : kSizes)
        for (int i = 0; i < 20; ++i)
            cases.push_back({&kChanges[i % 4], &kEdits[i % 5], &kSaves[draw() % 4], &size, draw() % 2 == 0});
    // Each save and each display choice, whatever the draw gave.
    for (int i = 0; i < 4; ++i) {
        cases[size_t(i)].save = &kSaves[i];
        cases[size_t(20 + i)].save = &kSaves[3 - i];
        cases[size_t(i)].displayBetween = i % 2 == 0;
        cases[size_t(20 + i)].displayBetween = i % 2 != 0;
    }
    return cases;
}

class FirstFile : public apptest::SaveFiles {
protected:
    void SetUp() override
    {
        // Two pictures of each size whose every part tells them apart: a save of a mix shows.
        for (const Size& size : kSizes) {
            const std::string dims = std::to_string(size.width) + "," + std::to_string(size.height);
            ASSERT_TRUE(PixaTest::runPython(
                "from PIL import Image\n"
                "w, h = " + dims + "\n"
                "for name, f in (('old', lambda x, y: ((x * 7) % 256, (y * 5) % 256, (x + y) % 256)),\n"
                "                ('new', lambda x, y: (255 - (y * 3) % 256, (x * 11) % 256, 90))):\n"
                "    im = Image.new('RGB', (w, h))\n"
                "    im.putdata([f(x, y) for y in range(h) for x in range(w)])\n"
                "    im.save('%s-%s.tif' % (name, '" + size.name + "'), compression='tiff_lzw')\n",
                folder.path()));
        }
    }

    // The drawing of the size's old picture as image 19, in base/ (the files every case
    // starts from), and the TIFF a run whose file nobody touched saves of each edit.
    void prepare(const Size& size)
    {
        const std::string s = size.name;
        make("rm -rf base && mkdir base && cp old-" + s + ".tif base/img.tif && cp new-" + s +
             ".tif base/other.tif");
        writeFile("base/make.scr", "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nSAVEAS d.pld\nQUIT\n");
        const Outcome made = run("--script make.scr", "", "cd base &&");
        ASSERT_EQ(made.status, 0) << made.err;
        for (const Edit& edit : kEdits) {
            make("rm -rf oracle && cp -r base oracle");
            writeFile("oracle/edit.scr", std::string("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n") +
                                             edit.command + "\nSAVEAS control.pld\nQUIT\n");
            const Outcome r = run("--script edit.scr", "", "cd oracle &&");
            ASSERT_EQ(r.status, 0) << edit.name << ": " << r.err;
            const std::vector<std::string> written = newTiffs("oracle");
            ASSERT_EQ(written.size(), 1u) << edit.name;
            oracles_[s + edit.name] = apptest::overWhite(folder.file("oracle/" + written[0]));
            ASSERT_GT(oracles_[s + edit.name].width, 0);
        }
    }

    // The TIFFs in the folder besides the two pictures it started with.
    std::vector<std::string> newTiffs(const std::string& sub)
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.file(sub))) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".tif" && name != "img.tif" && name != "other.tif")
                found.push_back(name);
        }
        return found;
    }

    // planora in the folder run/, the first lines then the change then the rest: the mark
    // that the first are done is a display of a window no image meets.
    Outcome runChanging(const std::string& first, const std::string& between, const std::string& rest)
    {
        return runAround(first, between, rest, " WINDOW -50,-50 -40,-40 QUICK", "run");
    }

    std::map<std::string, Picture> oracles_;
};

TEST_F(FirstFile, EverySavedPictureIsTheEditOfTheFileFirstReadOrTheSaveSaysWhy)
{
    const std::vector<Case> cases = sample();
    for (const Size& size : kSizes) {
        prepare(size);
        if (HasFatalFailure())
            return;
        for (const Case& c : cases) {
            if (c.size != &size)
                continue;
            SCOPED_TRACE(std::string(c.change->name) + ", " + c.edit->name + ", " + c.save->name + ", " + size.name +
                         (c.displayBetween ? ", a display between" : ""));
            make("rm -rf run && cp -r base run");
            const Outcome r = runChanging(
                std::string("APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n") + c.edit->command + "\n",
                std::string(c.change->shell) + " && { cp img.tif img.after 2>/dev/null || true; }",
                std::string(c.displayBetween ? "DISPLAY between.png SCALE 0.25 QUICK\n" : "") + c.save->command +
                    "\nQUIT DISCARD\n");
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
            const std::vector<std::string> written = newTiffs("run");
            for (const std::string& tiff : written) {
                const Picture saved = apptest::overWhite(folder.file("run/" + tiff));
                const Picture& oracle = oracles_[std::string(size.name) + c.edit->name];
                EXPECT_TRUE(saved.width == oracle.width && saved.height == oracle.height && saved.rgb == oracle.rgb)
                    << tiff << " is not the edit of the first picture";
            }
            if (written.empty()) {
                EXPECT_NE(r.err.find("nothing is written from another file"), std::string::npos) << r.err;
            }
            // Whose contents stay on disk is read through the descriptor kept of it.
            if (c.change->firstFileStays) {
                EXPECT_FALSE(written.empty()) << r.err;
            }
            // No file of the user's changed: the image file is as the other program left it,
            // the other picture and the drawing (but for a SAVE of it) as they were.
            EXPECT_EQ(slurp(folder.file("run/img.tif")), slurp(folder.file("run/img.after")));
            EXPECT_EQ(fs::exists(folder.file("run/img.tif")), fs::exists(folder.file("run/img.after")));
            EXPECT_EQ(slurp(folder.file("run/other.tif")), slurp(folder.file("base/other.tif")));
            if (std::string(c.save->name) != "SAVE") {
                EXPECT_EQ(slurp(folder.file("run/d.pld")), slurp(folder.file("base/d.pld")));
            }
            // A saved drawing shows the picture written.
            if (!written.empty()) {
                EXPECT_TRUE(fs::exists(folder.file(std::string("run/") + c.save->drawing)));
            }
        }
    }
}

}  // namespace

namespace {

// An image nobody edited whose file is deleted shows what it read, a display between
// included, and a copy of the drawing writes its pixels anew.
TEST_F(FirstFile, AnUneditedImageWhoseFileIsDeletedIsStillSavedAnew)
{
    for (const Size& size : kSizes) {
        SCOPED_TRACE(size.name);
        make(std::string("rm -rf base run && mkdir base && cp old-") + size.name + ".tif base/img.tif && cp new-" +
             size.name + ".tif base/other.tif");
        writeFile("base/make.scr", "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nSAVEAS d.pld\nQUIT\n");
        ASSERT_EQ(run("--script make.scr", "", "cd base &&").status, 0);
        make("cp -r base run");
        const Outcome r = runChanging("APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN d.pld\nDISPLAY first.png SCALE 0.25\n",
                                      "rm img.tif",
                                      "DISPLAY between.png SCALE 0.25\nSAVEAS s.pld\nQUIT DISCARD\n");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> written = newTiffs("run");
        ASSERT_EQ(written.size(), 1u) << r.err;
        const Picture saved = apptest::overWhite(folder.file("run/" + written[0]));
        const Picture old = apptest::overWhite(folder.file(std::string("old-") + size.name + ".tif"));
        EXPECT_TRUE(saved.width == old.width && saved.height == old.height && saved.rgb == old.rgb);
    }
}

// A drawing of 2,000 small images under a limit of 256 open descriptors: each image read
// whole keeps none, so every one loads, shows, takes an edit and is saved.
TEST_F(FirstFile, TwoThousandSmallImagesLoadUnderALowDescriptorLimit)
{
    ASSERT_TRUE(PixaTest::runPython("from PIL import Image\n"
                                    "for i in range(2000):\n"
                                    "    Image.new('RGB', (6, 6), (200, 30 + i % 100, 40)).save('i%d.tif' % i)\n",
                                    folder.path()));
    std::string attach = "APPLOAD VexiIb\nIMAGEFRAME 0\n";
    for (int i = 0; i < 2000; ++i)
        attach += "IMAGEATTACH i" + std::to_string(i) + ".tif " + std::to_string(10 * (i % 50)) + "," +
                  std::to_string(10 * (i / 50)) + " 1\n";
    writeFile("make.scr", attach + "SAVEAS many.pld\nQUIT\n");
    const std::string limited = "ulimit -n 256 &&";
    const Outcome made = run("--script make.scr", "", limited);
    ASSERT_EQ(made.status, 0) << made.err.substr(0, 2000);
    const std::string said = "i1999.tif attached: image handle ";
    const size_t last = made.out.find(said);
    ASSERT_NE(last, std::string::npos);
    const std::string handle = made.out.substr(last + said.size(), made.out.find('.', last + said.size()) - last - said.size());
    writeFile("use.scr", "APPLOAD VexiIb\nOPEN many.pld\nDISPLAY all.png WINDOW 0,0 500,400\nCMDLOAD planora-edit\n"
                         "IMAGERUB " + handle + " CIRCLE 493,393 1\nSAVE\nQUIT\n");
    const Outcome used = run("--script use.scr", "", limited);
    EXPECT_EQ(used.status, 0) << used.err.substr(0, 2000);
    EXPECT_EQ(used.err.find("not loaded"), std::string::npos) << used.err.substr(0, 2000);
    const Picture all = apptest::readWithPillow(folder.file("all.png"));
    ASSERT_EQ(all.width, 500);
    ASSERT_EQ(all.height, 400);
    int shown = 0;
    // The middle of each image: 3 units in from its corner, the drawing's y upwards.
    for (int i = 0; i < 2000; ++i) {
        const std::uint8_t* p = all.at(10 * (i % 50) + 3, 400 - 1 - (10 * (i / 50) + 3));
        shown += p[0] == 200 && p[2] == 40;
    }
    EXPECT_EQ(shown, 2000);
    EXPECT_TRUE(std::filesystem::exists(folder.file("many-i1999.tif"))) << used.out.substr(used.out.size() > 500 ? used.out.size() - 500 : 0);
}

}  // namespace
