// planora given files that are no drawings or images to read to their end: a device that
// never ends, a FIFO whose open waits for a writer, a drawing that names one as its
// external reference; and drawings whose handle seed leaves no handle for the next
// object. Each is refused with its reason, and leaves the files as they were.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/app/status_words.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/dictionary.h"
#include "tests/app/planora_run.h"
#include "tests/support/sanitizer_build.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;

// A run that would wait for ever or take all memory ends in a kill or an allocation
// refused, and fails, rather than holding up the suite or the machine.
#ifdef VEXI_TEST_ASAN
constexpr char kGuard[] = "ASAN_OPTIONS=\"$ASAN_OPTIONS:max_allocation_size_mb=256\" timeout -s KILL 120";
#else
constexpr char kGuard[] = "ulimit -v 2000000 && timeout -s KILL 120";
#endif

class DrawingInput : public apptest::Planora {
protected:
    // What the folder holds: each regular file's bytes, and what kind any other file is
    // (a FIFO is never opened).
    std::map<std::string, std::string> files()
    {
        std::map<std::string, std::string> held;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "stdin.txt" || name == "out.txt" || name == "err.txt" || name == "log.txt" ||
                name == "terminal.py" || name == "rest.txt" || name == "between.sh")
                continue;
            const fs::file_status status = fs::symlink_status(entry.path());
            held[name] = fs::is_regular_file(status) ? apptest::slurp(entry.path().string())
                         : fs::is_symlink(status)    ? "link to " + fs::read_symlink(entry.path()).string()
                                                     : "kind " + std::to_string(int(status.type()));
        }
        return held;
    }
    void makeFifo(const std::string& name) { ASSERT_EQ(::mkfifo(folder.file(name).c_str(), 0600), 0); }
    void makeLink(const std::string& name, const std::string& to)
    {
        fs::remove(folder.file(name));
        fs::create_symlink(to, folder.file(name));
    }
    // A 40 x 24 TIFF, and site.pld holding it and an external reference to part.pld.
    void makeSite()
    {
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x24 gradient:red-blue -type TrueColor -depth 8 '" +
                                         folder.file("pic.tif") + "'"));
        const Outcome part = run("", "APPLOAD VexiIb\nIMAGEATTACH pic.tif 0,0\nSAVEAS part.pld\n");
        ASSERT_EQ(part.status, 0) << part.err;
        const Outcome site = run("", "APPLOAD VexiIb\nIMAGEATTACH pic.tif 0,0\nXREF ATTACH part.pld 50,0\n"
                                     "SAVEAS site.pld\nPLXOUT site.plx\n");
        ASSERT_EQ(site.status, 0) << site.err;
    }
};

// Every command that reads a drawing or an image refuses a device and a FIFO before it
// reads, says so, and the drawing open stays as it was.
TEST_F(DrawingInput, DevicesAndFifosAreRefusedBeforeTheyAreRead)
{
    makeSite();
    makeFifo("pipe.pld");
    makeLink("zero.pld", "/dev/zero");
    for (const std::string name : {"/dev/zero", "zero.pld", "pipe.pld"}) {
        const std::map<std::string, std::string> before = files();
        const Outcome r = typed("", "APPLOAD VexiIb\nOPEN site.pld\nOPEN " + name + "\nPLXIN " + name + "\nINSERT " +
                                      name + " 0,0\nXREF ATTACH " + name + " 0,0\nIMAGEATTACH " + name +
                                      " 0,0\nLIST\nSAVEAS copy.pld\n",
                              kGuard);
        EXPECT_EQ(r.status, 1) << name << r.err;
        for (const std::string& said :
             {"OPEN " + name + ": not a regular file (eFileAccessRefused (72))",
              "PLXIN " + name + ": not a regular file (eFileAccessRefused (72))",
              "INSERT " + name + ": cannot read " + name + ": not a regular file (eFileAccessRefused (72))",
              "XREF ATTACH " + name + ": cannot read " + name + ": not a regular file (eFileAccessRefused (72))",
              "IMAGEATTACH: cannot load " + name + ": not a regular file"})
            EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        // The image and the reference, as the drawing was saved.
        EXPECT_NE(r.out.find("2 entities in model space."), std::string::npos) << name << r.out;
        std::map<std::string, std::string> after = files();
        EXPECT_EQ(after.count("copy.pld"), 1u) << name;
        after.erase("copy.pld");
        EXPECT_EQ(after, before) << name;
        fs::remove(folder.file("copy.pld"));
    }
}

// A drawing whose external reference or image is now a device or a FIFO opens without
// them, and says why.
TEST_F(DrawingInput, ReferencesAndImagesThatBecameDevicesOrFifosStayUnresolved)
{
    makeSite();
    for (const bool fifo : {false, true}) {
        for (const char* name : {"part.pld", "pic.tif"}) {
            const std::string kept = apptest::slurp(folder.file(name));
            fs::remove(folder.file(name));
            if (fifo)
                makeFifo(name);
            else
                makeLink(name, "/dev/zero");
        }
        const std::map<std::string, std::string> before = files();
        for (const char* open : {"OPEN site.pld", "PLXIN site.plx"}) {
            const Outcome r = run("", std::string("APPLOAD VexiIb\n") + open + "\nLIST\nDISPLAY site.png\n", kGuard);
            EXPECT_EQ(r.status, 0) << open << fifo << r.err;
            EXPECT_NE(r.err.find("external reference part (part.pld) stays unresolved: not a regular file"),
                      std::string::npos)
                << open << fifo << r.err;
            EXPECT_NE(r.err.find("pic.tif: not a regular file"), std::string::npos) << open << fifo << r.err;
            EXPECT_NE(r.out.find("2 entities in model space."), std::string::npos) << open << r.out;
            fs::remove(folder.file("site.png"));
            EXPECT_EQ(files(), before) << open << fifo;
        }
        for (const char* name : {"part.pld", "pic.tif"})
            fs::remove(folder.file(name));
        if (!fifo)
            makeSite();
    }
}

// A drawing whose handle seed is the last handle opens, but takes no new object: the
// command that would add one fails and adds nothing, and what is saved then opens again.
// The seed used to wrap round, and the next objects took the handles of the drawing's
// own tables.
TEST_F(DrawingInput, ADrawingWithoutHandlesLeftRefusesNewObjectsAndSavesWhatItHas)
{
    makeSite();
    std::string text = apptest::slurp(folder.file("site.plx"));
    // The seed is the fourth item, after the magic and the two versions.
    size_t at = 0;
    for (int line = 0; line < 7; ++line)
        at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, "FFFFFFFFFFFFFFFF");
    writeFile("last.plx", text);
    std::string bytes = apptest::slurp(folder.file("site.pld"));
    bytes.replace(16, 8, 8, '\xff');
    writeFile("last.pld", bytes);
    for (const char* read : {"PLXIN last.plx", "OPEN last.pld"}) {
        const Outcome r = typed("", std::string("APPLOAD VexiIb\n") + read +
                                      "\nIMAGEATTACH pic.tif 100,0\nSAVEAS out.pld\nOPEN out.pld\nLIST\n");
        EXPECT_EQ(r.status, 1) << read << r.err;
        EXPECT_NE(r.err.find("IMAGEATTACH: the image cannot be added: the drawing has given out its last handle "
                             "(status 20)"),
                  std::string::npos)
            << read << r.err;
        EXPECT_NE(r.out.find("out.pld opened."), std::string::npos) << read << r.out << r.err;
        EXPECT_NE(r.out.find("2 entities in model space."), std::string::npos) << read << r.out;
    }
}

// A command that fails part way, when the drawing gives out its last handle, leaves nothing
// behind: what it added before is taken back, so the drawing saved after it is the one
// saved before it (but for the seed, as a handle given out is not given again), and
// nothing of it is marked to be saved or undone. Each case runs out of handles at a
// different object of the command, the last of them too. They used to leave the image
// dictionary, the definition, the custom image's definition, the colour-map dictionary or
// the external reference's block behind, all saved with the drawing. IMAGEATTACH counts the
// handles it takes before it takes one: it used to use up the last handle as it failed.
TEST_F(DrawingInput, ACommandThatRunsOutOfHandlesLeavesNothingBehind)
{
    makeSite();
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() +
                                     "' && convert -size 40x30 gradient:black-white -depth 16 -type Grayscale "
                                     "gray16.tif && gdal_translate -q -ot Float32 gray16.tif float.tif"));
    ASSERT_EQ(typed("", "NEW\nSAVEAS empty.pld\nPLXOUT empty.plx\n").status, 0);
    // The drawing of the file with its seed so many handles before the end; .pld keeps the
    // seed after the magic and two versions, .plx on its eighth line.
    auto withHandlesLeft = [&](const std::string& from, int left) {
        std::string bytes = apptest::slurp(folder.file(from));
        const std::uint64_t seed = ~std::uint64_t(0) - std::uint64_t(left);
        if (from.ends_with(".pld")) {
            for (int i = 0; i < 8; ++i)
                bytes[size_t(16 + i)] = char(seed >> (8 * i));
        } else {
            size_t at = 0;
            for (int line = 0; line < 7; ++line)
                at = bytes.find('\n', at) + 1;
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(seed));
            bytes.replace(at, bytes.find('\n', at) - at, hex);
        }
        writeFile("d" + from.substr(from.size() - 4), bytes);
    };
    const struct Case {
        const char* drawing;
        int left;  // handles before the seed reaches the last one
        const char* command;
        const char* said;
    } cases[] = {
        {"site.pld", 1, "IMAGEATTACH pic.tif 0,0", "IMAGEATTACH: the image takes 3 new objects and the drawing has "
                                                   "handles left for 1 (status 20); nothing was added"},
        {"site.pld", 2, "IMAGEATTACH pic.tif 0,0", "the image takes 3 new objects and the drawing has handles left for 2"},
        {"empty.pld", 1, "IMAGEATTACH pic.tif 0,0", "the image takes 4 new objects and the drawing has handles left for 1"},
        {"empty.plx", 2, "IMAGEATTACH pic.tif 0,0", "takes 4 new objects and the drawing has handles left for 2"},
        {"empty.pld", 3, "IMAGEATTACH pic.tif 0,0", "takes 4 new objects and the drawing has handles left for 3"},
        {"empty.pld", 0, "CUSTOMATTACH float.tif 0,0", "float.tif cannot be attached: the drawing has given out its "
                                                       "last handle (-30 eUnableToGetSuggestedName)"},
        {"empty.pld", 1, "CUSTOMATTACH float.tif 0,0", "float.tif cannot be attached: the drawing has given out its "
                                                       "last handle (20 eNoMemoryForObject)"},
        {"empty.pld", 2, "CUSTOMATTACH float.tif 0,0", "the drawing has given out its last handle (20 "},
        {"empty.pld", 3, "CUSTOMATTACH float.tif 0,0", "the drawing has given out its last handle (20 "},
        {"empty.pld", 0, "COLORMAP relief 0 1,2,3", "COLORMAP: the drawing's colour maps cannot be opened: the drawing "
                                                    "has given out its last handle; nothing changed"},
        {"empty.pld", 1, "COLORMAP relief 0 1,2,3", "colour maps cannot be opened: the drawing has given out"},
        {"empty.pld", 0, "IMAGEFRAME 0", "IMAGEFRAME: the drawing's raster settings cannot be changed: the drawing has "
                                         "given out its last handle; nothing changed"},
        {"empty.pld", 0, "XREF ATTACH part.pld 0,0", "part cannot name a block: the drawing has given out its last "
                                                     "handle (status 20)"},
        {"empty.pld", 1, "XREF ATTACH part.pld 0,0", "the reference cannot be added: the drawing has given out its "
                                                     "last handle (status 20)"},
        {"site.pld", 1, "XREF BIND part", "the reference cannot be bound: the drawing has given out its last handle "
                                          "(status 20)"},
        {"empty.pld", 2, "INSERT part.pld 0,0", "the drawing cannot be inserted: the drawing has given out its last "
                                                "handle (status 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drawing) + " " + std::to_string(c.left) + " " + c.command);
        withHandlesLeft(c.drawing, c.left);
        const std::string read =
            std::string("APPLOAD VexiIb\nCMDLOAD planora-edit\n") +
            (std::string(c.drawing).ends_with(".pld") ? "OPEN d.pld\n" : "PLXIN d.plx\n");
        ASSERT_EQ(typed("", read + "SAVEAS keep.pld\nQUIT\n").status, 0);
        const Outcome r = typed("", read + c.command + "\nSAVEAS out.pld\nOPEN out.pld\nQUIT\n");
        EXPECT_EQ(r.status, 1);
        // The command's failure, and nothing after it: no unsaved change holds up QUIT.
        const std::string command = std::string(c.command).substr(0, std::string(c.command).find(' ', 5));
        EXPECT_EQ(r.err.rfind("planora: " + command, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.out.find("out.pld opened."), std::string::npos) << r.out;
        std::string kept = apptest::slurp(folder.file("keep.pld"));
        std::string saved = apptest::slurp(folder.file("out.pld"));
        ASSERT_GT(kept.size(), 24u);
        ASSERT_GT(saved.size(), 24u);
        // An attach counts its handles first and takes none.
        if (command != "IMAGEATTACH") {
            kept.replace(16, 8, 8, '\0');
            saved.replace(16, 8, 8, '\0');
        }
        EXPECT_TRUE(kept == saved) << "the drawing saved after the failure differs from the one before it";
    }
    // The handle an attach could not use is the next command's: the raster settings take it.
    withHandlesLeft("empty.pld", 1);
    const Outcome next = typed("", "APPLOAD VexiIb\nOPEN d.pld\nIMAGEATTACH pic.tif 0,0\nIMAGEFRAME 0\nQUIT DISCARD\n");
    EXPECT_EQ(next.status, 1);
    EXPECT_EQ(next.err.find("IMAGEFRAME"), std::string::npos) << next.err;
    // Four handles are just enough.
    withHandlesLeft("empty.pld", 4);
    const Outcome enough = typed("", "APPLOAD VexiIb\nOPEN d.pld\nIMAGEATTACH pic.tif 0,0\nQUIT DISCARD\n");
    EXPECT_EQ(enough.status, 0) << enough.err;
    // A command that fails before it changes anything takes back nothing of those before it.
    const Outcome r =
        typed("", "APPLOAD VexiIb\nIMAGEATTACH pic.tif 0,0\nIMAGEATTACH missing.tif 0,0\nLIST\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("planora: IMAGEATTACH: ", 0), 0u) << r.err;
    EXPECT_NE(r.out.find("1 entities in model space."), std::string::npos) << r.out;
}

// A drawing has given out its last handle once its seed is the last handle, and not before:
// the words are for a drawing that takes no new object, never for one that takes one more.
TEST(LastHandle, IsGivenOutWhenTheSeedReachesTheLastHandle)
{
    DrDbDatabase empty(false);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(&empty, 25, bytes), Drft::eOk);
    // The seed, little-endian, after the magic and the two versions: one handle left.
    for (size_t i = 0; i < 8; ++i)
        bytes[16 + i] = std::uint8_t(i == 0 ? 0xFE : 0xFF);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
    const std::unique_ptr<DrDbDatabase> owned(read);
    EXPECT_FALSE(lastHandleGivenOut(read));
    DrDbObjectId id;
    auto* record = new DrDbXrecord;
    ASSERT_EQ(read->addDrDbObject(id, record), Drft::eOk);
    record->close();
    EXPECT_TRUE(lastHandleGivenOut(read));
    EXPECT_FALSE(lastHandleGivenOut(nullptr));
    EXPECT_EQ(statusWords(Drft::eNoMemoryForObject), "the drawing has given out its last handle (status 20)");
    EXPECT_EQ(statusWords(Drft::eOutOfMemory), "");
}

}  // namespace
