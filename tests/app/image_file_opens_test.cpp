// OPEN of a drawing of several images opens each image's file a few times, however many
// steps of the load ask about it, and looks for each side file by each of its names once:
// the opens are counted per path (tests/support/file_system_rules.c).
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;

class ImageFileOpens : public apptest::Planora {
protected:
    // a.tif, b.tif and c.tif, 16 x 12; b.tif with a world file b.tfw.
    void SetUp() override
    {
        for (const char* name : {"a", "b", "c"})
            ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 16x12 xc:red -depth 8 -type TrueColor '" +
                                             folder.file(std::string(name) + ".tif") + "'"));
        writeFile("b.tfw", "2\n0\n0\n-2\n100\n200\n");
        const Outcome made = run("", std::string(kEnabler) +
                                         "IMAGEATTACH a.tif 0,0\nIMAGEATTACH b.tif 20,0\nIMAGEATTACH c.tif 40,0\n"
                                         "SAVEAS three.pld\n");
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // How often each path was opened, or an open of it tried, by a run of the script; what
    // the run wrote goes to out.
    std::map<std::string, int> opens(const std::string& script, std::string& out)
    {
        const std::string log = folder.file("opens.txt");
        std::remove(log.c_str());
        const Outcome r = run("", script + "QUIT DISCARD\n", under("VEXI_TEST_OPEN_LOG='" + log + "'"));
        EXPECT_EQ(r.status, 0) << r.err;
        out = r.out;
        std::map<std::string, int> counts;
        std::istringstream lines(apptest::slurp(log));
        for (std::string line; std::getline(lines, line);)
            ++counts[line];
        return counts;
    }

    static constexpr char kEnabler[] = "APPLOAD VexiPixaDefImp\n";
};

TEST_F(ImageFileOpens, OpenTouchesEachImageFileAFewTimesAndEachSideFileNameOnce)
{
    std::string out;
    // IMAGES says which file each image was read from: the images loaded.
    std::map<std::string, int> counts = opens(std::string(kEnabler) + "OPEN three.pld\nIMAGES\n", out);
    // Found by the codec lookup (the bitmap codec's look and the TIFF codec's), then read:
    // the reader's directories and its frame (one handle), the pixels, and a frame for the
    // image's own reader and for each copy of it the host takes (two).
    constexpr int kMostImageOpens = 7;
    const std::string here = std::filesystem::canonical(folder.path()).string() + "/";
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        const std::string base = here + name;
        EXPECT_NE(out.find("; read from " + base + ".tif."), std::string::npos) << out;
        EXPECT_LE(counts[base + ".tif"], kMostImageOpens);
        // The world file's names for .tif, then the .res and .tab side files, as given and
        // in capitals; the one that is there is opened again to be read.
        for (const char* extension : {".tiw", ".TIW", ".tfw", ".TFW", ".res", ".RES", ".tab", ".TAB"}) {
            SCOPED_TRACE(extension);
            const bool there = std::string(name) == "b" && std::string(extension) == ".tfw";
            EXPECT_LE(counts[base + extension], there ? 2 : 1);
        }
    }
    EXPECT_EQ(counts[here + "b.tfw"], 2) << "the world file is found and read";
    EXPECT_EQ(counts[here + "b.TFW"], 0) << "a name found is the one read";
}

}  // namespace
