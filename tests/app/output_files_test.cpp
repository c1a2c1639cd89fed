// What planora's file commands (SAVEAS, WBLOCK, PLXOUT, DISPLAY) do to the names they are
// given, run as a user runs them: what they refuse leaves every file as it was; what they
// replace with consent keeps its mode and its links; a killed run leaves no temporary file
// behind; a write removes only what it made; the longest names are written.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;

std::string bytesOf(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// What stands at each name of a folder (but the files of the run itself): its type, mode,
// link target and contents.
struct Entry {
    fs::file_type type;
    fs::perms mode;
    std::string link, bytes;
    friend bool operator==(const Entry&, const Entry&) = default;
};
std::map<std::string, Entry> snapshot(const std::string& folder)
{
    std::map<std::string, Entry> entries;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name == "stdin.txt" || name == "out.txt" || name == "err.txt" || name == "log.txt" ||
            name == "terminal.py" || name == "rest.txt" || name == "between.sh")
            continue;
        const fs::file_status status = fs::symlink_status(item.path());
        Entry entry{status.type(), status.permissions(), {}, {}};
        if (status.type() == fs::file_type::symlink)
            entry.link = fs::read_symlink(item.path()).string();
        else if (status.type() == fs::file_type::regular)
            entry.bytes = bytesOf(item.path().string());
        entries[name] = entry;
    }
    return entries;
}

class OutputFiles : public apptest::Planora {
protected:
    void SetUp() override { fs::create_directory(folder.file("tmp")); }

    void image(const std::string& name, const std::string& picture)
    {
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 16x12 " + picture + " -type TrueColor -depth 8 '" +
                                         folder.file(name) + "'"));
    }
    // site.pld shows pic.tif and refers to b.pld, which shows other.tif.
    void site()
    {
        image("pic.tif", "gradient:red-blue");
        image("other.tif", "gradient:white-green");
        Outcome r = run("", std::string(kEnabler) + "IMAGEATTACH other.tif 0,0\nSAVEAS b.pld\n");
        ASSERT_EQ(r.status, 0) << r.err;
        r = run("", std::string(kEnabler) + "IMAGEATTACH pic.tif 0,0\nXREF ATTACH b.pld 50,0\nSAVEAS site.pld\n");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // planora's temporary folder is the test's own, to see what it leaves there.
    std::string ownTemporaryFolder() const { return "env TMPDIR='" + folder.file("tmp") + "'"; }
    static constexpr char kEnabler[] = "APPLOAD VexiPixaDefImp\n";
};

// Devices, pipes, links to nothing, read-only files, folders, and the files the drawing
// reads (its images, its external reference's drawing and that drawing's image, the
// drawing's own file for all but SAVEAS) are refused by every command, and stay as they were.
TEST_F(OutputFiles, EveryFileCommandRefusesWhatItMustNotReplace)
{
    site();
    ASSERT_EQ(::mkfifo(folder.file("pipe.pld").c_str(), 0644), 0);
    // A device of the test's own (where we may make one), never a system one: a fault here
    // must not replace a device others use.
    const bool device = ::mknod(folder.file("dev.pld").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    fs::create_symlink("pipe.pld", folder.file("pipe-link.pld"));
    fs::create_symlink("missing.pld", folder.file("gone.pld"));
    fs::create_symlink("pic.tif", folder.file("pic-link.tif"));
    fs::create_directory(folder.file("dir.pld"));
    writeFile("ro.pld", "keep");
    fs::permissions(folder.file("ro.pld"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::map<std::string, std::string> refused = {
        {"pipe.pld", "not a regular file"},
        {"pipe-link.pld", "not a regular file"},
        {"gone.pld", "a link to a missing file"},
        {"dir.pld", "a folder, not a file"},
        {"ro.pld", "read-only"},
        {"pic.tif", "the drawing reads image pic from that file"},
        {"pic-link.tif", "the drawing reads image pic from that file"},
        {"b.pld", "the drawing reads external reference b from that file"},
        {"other.tif", "the drawing reads image other from that file"},
        {"site.pld", "that is the drawing's own file (SAVE writes it)"},
    };
    if (device)
        refused["dev.pld"] = "not a regular file";
    // DISPLAY writes names that end in .png: it meets each through a link of such a name.
    for (const auto& [target, reason] : refused)
        fs::create_symlink(target, folder.file(target + ".png"));
    const auto named = [](const std::string& command, const std::string& target) {
        return command == "DISPLAY" ? target + ".png" : target;
    };
    std::string input = std::string(kEnabler) + "OPEN site.pld\n";
    for (const char* command : {"SAVEAS", "WBLOCK", "PLXOUT", "DISPLAY"})
        for (const auto& [target, reason] : refused)
            if (target != "site.pld" || std::string(command) != "SAVEAS")
                input += std::string(command) + " " + named(command, target) + "\n";
    const auto before = snapshot(folder.path());
    // Typed, each refused command is followed by the next.
    const Outcome r = typed("", input + "QUIT DISCARD\n", ownTemporaryFolder());
    EXPECT_EQ(r.status, 1);
    for (const char* command : {"SAVEAS", "WBLOCK", "PLXOUT", "DISPLAY"})
        for (const auto& [target, reason] : refused) {
            if (target == "site.pld" && std::string(command) == "SAVEAS")
                continue;
            const std::string said = std::string(command) == "DISPLAY"
                                         ? "planora: DISPLAY: cannot write " + target + ".png: " + reason + "\n"
                                         : "planora: " + std::string(command) + " " + target + ": " + reason + "\n";
            EXPECT_NE(r.err.find(said), std::string::npos) << said << r.err;
        }
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
    // Nothing changed, was added or was left behind.
    const auto after = snapshot(folder.path());
    for (const auto& [name, entry] : after)
        EXPECT_TRUE(before.count(name) && before.at(name) == entry) << name << " was changed or left behind";
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(fs::is_empty(folder.file("tmp")));
}

// A file replaced with consent keeps its permissions and owner; a link to a regular file is written
// through, as editors write it: the link stays and names the new contents. (Each old file
// starts as files of its kind do: a write replaces no other.)
TEST_F(OutputFiles, AReplacedFileKeepsItsModeAndALinkIsWrittenThrough)
{
    site();
    fs::create_directory(folder.file("real"));
    // DISPLAY replaces only a picture it wrote.
    ASSERT_EQ(run("", std::string(kEnabler) + "OPEN b.pld\nDISPLAY real/a.png\nQUIT\n").status, 0);
    const std::map<std::string, std::string> old = {{"pld", "PLNRDRAW old contents"},
                                                    {"plx", "0\nPLNRDXF\nold contents"},
                                                    {"png", bytesOf(folder.file("real/a.png"))}};
    for (const char* name : {"old.pld", "real/a.pld", "real/a.plx"})
        writeFile(name, old.at(fs::path(name).extension().string().substr(1)));
    const fs::perms mode640 = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    const fs::perms mode604 = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(folder.file("old.pld"), mode640);
    // Another user's file stays theirs where we may give it back.
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        ASSERT_EQ(::chown(folder.file("old.pld").c_str(), 12345, 23456), 0);
    }
    for (const char* name : {"real/a.pld", "real/a.plx", "real/a.png"})
        fs::permissions(folder.file(name), mode604);
    for (const char* ext : {"pld", "plx", "png"})
        fs::create_symlink(std::string("real/a.") + ext, folder.file(std::string("link.") + ext));

    const Outcome r = run("", std::string(kEnabler) +
                                  "OPEN site.pld\nSAVEAS old.pld\nSAVEAS link.pld\nPLXOUT link.plx\nDISPLAY link.png\n"
                                  "DISPLAY direct.png\nOPEN link.pld\nLIST\nQUIT\n",
                          ownTemporaryFolder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(folder.file("old.pld")).permissions(), mode640);
    struct stat owner {};
    ASSERT_EQ(::stat(folder.file("old.pld").c_str(), &owner), 0);
    if (superuser) {
        EXPECT_TRUE(owner.st_uid == 12345 && owner.st_gid == 23456) << owner.st_uid << ":" << owner.st_gid;
    }
    EXPECT_EQ(bytesOf(folder.file("old.pld")).compare(0, 8, "PLNRDRAW"), 0);
    for (const char* ext : {"pld", "plx", "png"}) {
        const std::string link = folder.file(std::string("link.") + ext), real = folder.file(std::string("real/a.") + ext);
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), fs::path(std::string("real/a.") + ext));
        EXPECT_EQ(fs::status(real).permissions(), mode604) << real;
        EXPECT_NE(bytesOf(real), old.at(ext)) << real;
    }
    EXPECT_EQ(bytesOf(folder.file("real/a.pld")).compare(0, 8, "PLNRDRAW"), 0);
    const apptest::Picture through = apptest::readWithPillow(folder.file("real/a.png"));
    EXPECT_GT(through.width, 0);
    EXPECT_EQ(through.rgb, apptest::readWithPillow(folder.file("direct.png")).rgb);
    EXPECT_NE(r.out.find("link.pld opened."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 entities in model space."), std::string::npos) << r.out;
    // Nothing beside the files written.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    EXPECT_TRUE(fs::is_empty(folder.file("tmp")));
}

// A run killed while it holds the object enabler leaves none of its temporary files: the
// engine's checkpoint file and the session's paging file are gone as the process goes.
TEST_F(OutputFiles, AKilledRunLeavesNoTemporaryFile)
{
    const std::string f = folder.path();
    const std::string script =
        "cd '" + f + "' && mkfifo in && { " + ownTemporaryFolder() + " " PLANORA_EXE " < in > out.txt 2> err.txt & " +
        "echo $! > pid; } && exec 3> in && printf 'APPLOAD VexiPixaDefImp\\nDISPLAY ready.png\\n' >&3 && i=0 && "
        "while [ ! -e ready.png ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; kill -9 $(cat pid); wait";
    EXPECT_NE(std::system(script.c_str()), -1);
    ASSERT_TRUE(fs::exists(folder.file("ready.png"))) << apptest::slurp(folder.file("err.txt"));
    for (const auto& entry : fs::directory_iterator(folder.file("tmp")))
        ADD_FAILURE() << entry.path() << " outlived the killed run";
}

// A write removes nothing it did not make: files and folders of the user's named as partial
// files are or were named, unlocked as a dead writer's would be, stay as they were, with
// what they hold; the writes leave nothing else behind.
TEST_F(OutputFiles, AWriteRemovesOnlyWhatItMade)
{
    image("pic.tif", "gradient:red-blue");
    const std::vector<std::string> theirs = {"x.pld.partial-Ab12Cd", "out.png.partial-Qw3r7Z", "x.plx.partial-000000",
                                             ".partial-Ab12Cd", ".partial-000000"};
    for (const std::string& name : theirs)
        writeFile(name, "another file");
    for (const char* folderOfTheirs : {"x-pic.tif.partial-Ab12Cd", ".partial-Zx98Yw"}) {
        fs::create_directory(folder.file(folderOfTheirs));
        writeFile(std::string(folderOfTheirs) + "/image.tif", "another file");
    }
    const auto before = snapshot(folder.path());
    const Outcome r = run("", "APPLOAD VexiIb\nIMAGEATTACH pic.tif 0,0\nCMDLOAD planora-edit\n"
                              "IMAGECROP 19 CIRCLE 8,6 5\nSAVEAS x.pld\nIMAGECROP 19 CIRCLE 8,6 4\nPLXOUT x.plx\n"
                              "DISPLAY out.png\nQUIT DISCARD\n",
                          ownTemporaryFolder());
    ASSERT_EQ(r.status, 0) << r.err;
    auto after = snapshot(folder.path());
    for (const auto& [name, entry] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_TRUE(after.at(name) == entry) << name;
        after.erase(name);
    }
    for (const char* folderOfTheirs : {"x-pic.tif.partial-Ab12Cd", ".partial-Zx98Yw"})
        EXPECT_EQ(bytesOf(folder.file(std::string(folderOfTheirs) + "/image.tif")), "another file") << folderOfTheirs;
    std::set<std::string> made;
    for (const auto& [name, entry] : after)
        made.insert(name);
    EXPECT_EQ(made, (std::set<std::string>{"x.pld", "x-pic.tif", "x.plx", "x-pic-1.tif", "out.png"}));
}

// DISPLAY replaces only a picture it wrote, which it marks (a text chunk Pillow reads,
// beside the same pixels): a PNG of the user's, one another program wrote, or any other file
// under the name stays as it was, the refusal naming it and the ways on; a new name, or its
// own picture, is written.
TEST_F(OutputFiles, DisplayReplacesOnlyAPictureItWrote)
{
    site();
    image("photo.png", "gradient:red-blue");
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && cp pic.tif scan.png && : > empty.png"));
    writeFile("notes.png", "notes");
    const std::string theirs[] = {"photo.png", "scan.png", "empty.png", "notes.png"};
    std::string input = std::string(kEnabler) + "OPEN site.pld\nIMAGEFRAME 0\nDISPLAY new.png\nDISPLAY new.png\n";
    for (const std::string& name : theirs)
        input += "DISPLAY " + name + " SCALE 0.5\n";
    const auto before = snapshot(folder.path());
    const Outcome r = typed("", input + "QUIT DISCARD\n");
    EXPECT_EQ(r.status, 1);
    const std::string what[] = {"a PNG picture", "a TIFF image", "an empty file", "a file of another kind"};
    for (size_t i = 0; i < std::size(theirs); ++i)
        EXPECT_NE(r.err.find("planora: DISPLAY: cannot write " + theirs[i] + ": that is " + what[i] +
                             "; planora's DISPLAY did not write it, and replaces only the pictures it wrote: name "
                             "another file, or remove " + theirs[i] + " yourself if it is to go\n"),
                  std::string::npos)
            << r.err;
    for (const std::string& name : theirs)
        EXPECT_TRUE(snapshot(folder.path()).at(name) == before.at(name)) << name;
    // Written twice: the second replaced the first.
    const size_t first = r.out.find("new.png: ");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("new.png: ", first + 1), std::string::npos) << r.out;
    std::string printed;
    ASSERT_TRUE(PixaTest::runPythonFor("import sys\nfrom PIL import Image\n"
                                       "print(repr(Image.open(sys.argv[1]).text))\n",
                                       folder.path(), {folder.file("new.png")}, printed));
    EXPECT_EQ(printed, "{'Software': 'planora DISPLAY'}\n");
    // The mark changes no pixel: the picture shows the drawing's image as the file holds it.
    const apptest::Picture shown = apptest::readWithPillow(folder.file("new.png"));
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert pic.tif -depth 8 pic.png"));
    const apptest::Picture pic = apptest::readWithPillow(folder.file("pic.png"));
    ASSERT_EQ(pic.width, 16);
    ASSERT_GT(shown.width, 17);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(std::vector<int>(shown.at(x + 1, shown.height - 13 + y), shown.at(x + 1, shown.height - 13 + y) + 3),
                      std::vector<int>(pic.at(x, y), pic.at(x, y) + 3))
                << x << "," << y;
}

// A drawing written over another drawing (or exchange text over exchange text) says which
// it replaced; over the drawing's own file, or a name no file has, it says nothing of it.
// A copy in another folder than the drawing's names the image files outside it; a write
// into a folder that is not there says so, and that nothing was written.
TEST_F(OutputFiles, WritesSayWhatTheyReplacedAndWhichImagesLieOutsideTheirFolder)
{
    site();
    fs::create_directory(folder.file("B"));
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && cp b.pld other2.pld && cp b.pld other3.pld"));
    ASSERT_EQ(run("", std::string(kEnabler) + "OPEN b.pld\nPLXOUT other.plx\nQUIT\n").status, 0);
    const Outcome r = run("", std::string(kEnabler) +
                                  "OPEN site.pld\nSAVEAS other2.pld\nWBLOCK other3.pld\nPLXOUT other.plx\nSAVE\n"
                                  "SAVEAS new.pld\nWBLOCK B/w.pld\nPLXOUT B/x.plx\nSAVEAS B/c.pld\nWBLOCK w2.pld\n"
                                  "QUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [command, file] : std::map<std::string, std::string>{
             {"SAVEAS", "the drawing that was in other2.pld"},
             {"WBLOCK", "the drawing that was in other3.pld"},
             {"PLXOUT", "the exchange text that was in other.plx"}})
        EXPECT_NE(r.out.find(command + ": it replaced " + file + ".\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("replaced", r.out.find("Command: SAVE\n")), std::string::npos) << r.out;
    const std::string outside =
        " names image files outside its folder: " + fs::path(folder.file("pic.tif")).lexically_normal().string() + ".\n";
    for (const char* copy : {"WBLOCK: B/w.pld", "PLXOUT: B/x.plx", "SAVEAS: B/c.pld"})
        EXPECT_NE(r.out.find(copy + outside), std::string::npos) << r.out;
    // Saved into B, the drawing's names are B's: a copy back beside pic.tif names nothing
    // outside its folder.
    EXPECT_EQ(r.out.find("outside", r.out.find("Command: WBLOCK w2.pld")), std::string::npos) << r.out;

    const auto before = snapshot(folder.path());
    for (const char* command : {"SAVEAS", "WBLOCK", "PLXOUT"}) {
        SCOPED_TRACE(command);
        const Outcome missing = run("", std::string(kEnabler) + "OPEN site.pld\n" + command + " out/a2.pld\n");
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err, "planora: " + std::string(command) + " out/a2.pld: there is no folder " +
                                   fs::path(folder.file("out")).lexically_normal().string() +
                                   ": make it, or name a file in a folder that is there; nothing was written\n");
        EXPECT_TRUE(snapshot(folder.path()) == before);
    }
}

// Names as long as the file system takes (255 bytes) are written as any other: what is
// written first goes under a short name of its own beside them.
TEST_F(OutputFiles, TheLongestNamesAreWritten)
{
    image("pic.tif", "gradient:red-blue");
    const std::string longest(251, 'n'), copy = "w" + longest.substr(1);
    const Outcome r = run("", std::string(kEnabler) + "IMAGEATTACH pic.tif 0,0\nSAVEAS " + longest + ".pld\nWBLOCK " +
                                  copy + ".pld\nPLXOUT " + longest + ".plx\nDISPLAY " + longest + ".png\nOPEN " +
                                  copy + ".pld\nLIST\nQUIT\n",
                          ownTemporaryFolder());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("1 entities in model space."), std::string::npos) << r.out;
    for (const std::string& name : {longest + ".pld", copy + ".pld", longest + ".plx", longest + ".png"})
        EXPECT_TRUE(fs::is_regular_file(folder.file(name)))
            << name.substr(0, 8) << "... of " << name.size() << " bytes";
}

}  // namespace
