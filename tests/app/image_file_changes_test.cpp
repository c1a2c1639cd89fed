// Image files that change on disk between two displays of one planora run: copied over in
// place (a time that differs by nanoseconds only, or none at all), another file renamed over
// the name (the same size and time), or a picture of another size written in place (the same time); a
// TIFF and a PNG of each, and a TIFF too big to be read whole, whose tiles come from the
// file as they are drawn. Every renderer then shows what a fresh run shows of the drawing.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/app/planora_run.h"
#include "tests/support/replaced_files.h"

namespace {

using apptest::Outcome;
using apptest::slurp;

using Change = PixaTest::Replacement;

// What each image of the drawing is, where it stands, and how its file changes.
struct Shown {
    const char* file;
    const char* replacement;
    Change change;
    const char* placement;  // IMAGEATTACH's x,y and scale
};
const Shown kShown[] = {
    {"copied.tif", "new.tif", Change::inPlaceAnotherTime, "0,0 1"},
    {"renamed.tif", "new.tif", Change::renamedOverSameTime, "15,0 1"},
    {"other.tif", "gray.tif", Change::inPlaceSameTime, "30,0 1"},
    {"copied.png", "new.png", Change::inPlaceAnotherTime, "0,12 1"},
    {"renamed.png", "new.png", Change::renamedOverSameTime, "15,12 1"},
    {"other.png", "gray.png", Change::inPlaceSameTime, "30,12 1"},
    {"big.tif", "bignew.tif", Change::inPlaceAnotherTime, "45,0 0.02"},
    // Copied in place with its size and time kept (cp -p, a restore): only the file's
    // change time tells.
    {"kept.tif", "new.tif", Change::inPlaceSameTime, "0,24 1"},
    {"kept.png", "new.png", Change::inPlaceSameTime, "15,24 1"},
};

class ImageFileChanges : public apptest::Planora {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PixaTest::makeReplacementPictures(folder.path()));
        ASSERT_TRUE(PixaTest::runPython(
            "from PIL import Image\n"
            "Image.new('RGB', (1100, 1000), (30, 160, 40)).save('bigold.tif', compression='tiff_lzw')\n"
            "Image.new('RGB', (1100, 1000), (220, 40, 200)).save('bignew.tif', compression='tiff_lzw')\n",
            folder.path()));
        ASSERT_EQ(std::filesystem::file_size(folder.file("old.png")), std::filesystem::file_size(folder.file("new.png")));
        ASSERT_EQ(std::filesystem::file_size(folder.file("old.tif")), std::filesystem::file_size(folder.file("new.tif")));
        ASSERT_EQ(std::filesystem::file_size(folder.file("bigold.tif")),
                  std::filesystem::file_size(folder.file("bignew.tif")));
    }

    // Every shown file as it was first.
    void putBack()
    {
        for (const Shown& shown : kShown) {
            const std::string file = shown.file;
            const std::string old = file == "big.tif" ? "bigold.tif" : "old" + file.substr(file.rfind('.'));
            std::filesystem::remove(folder.file(file));
            std::filesystem::copy_file(folder.file(old), folder.file(file));
        }
    }

    // planora reading its commands from a pipe: displays before, changes the files once the
    // first display is written, and displays after. The drawing is saved first, for a
    // fresh run to open.
    void displayAcrossTheChange(const std::string& way)
    {
        putBack();
        for (const char* left : {"live.out", "live.err", "before.png", "after.png", "fresh.png"})
            std::filesystem::remove(folder.file(left));
        std::string commands = "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\n";
        for (const Shown& shown : kShown)
            commands += "IMAGEATTACH " + std::string(shown.file) + " " + shown.placement + "\n";
        commands += "SAVEAS d.pld\nDISPLAY before.png SCALE 2" + way + "\n";
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        FILE* planora = ::popen(("cd '" + folder.path() + "' && exec " PLANORA_EXE " > live.out 2> live.err").c_str(),
                                "w");
        ASSERT_NE(planora, nullptr);
        std::fputs(commands.c_str(), planora);
        std::fflush(planora);
        bool shown = false;
        for (int wait = 0; wait < 6000 && !shown; ++wait) {
            shown = slurp(folder.file("live.out")).find("before.png:") != std::string::npos;
            if (!shown)
                ::usleep(20000);
        }
        EXPECT_TRUE(shown) << slurp(folder.file("live.err"));
        for (const Shown& shown : kShown)
            EXPECT_TRUE(PixaTest::replaceFile(folder.file(shown.file), folder.file(shown.replacement), shown.change));
        std::fputs(("DISPLAY after.png SCALE 2" + way + "\nQUIT\n").c_str(), planora);
        const int status = ::pclose(planora);
        std::signal(SIGPIPE, previous);
        EXPECT_EQ(status, 0) << slurp(folder.file("live.err"));
        EXPECT_EQ(slurp(folder.file("live.err")), "");
    }
};

TEST_F(ImageFileChanges, EveryRendererShowsTheFilesAsTheyAreNow)
{
    for (const std::string way : {"", " QUICK", " ENGINE"}) {
        SCOPED_TRACE(way);
        displayAcrossTheChange(way);
        const Outcome fresh = run("", "APPLOAD VexiPixaDefImp\nOPEN d.pld\nDISPLAY fresh.png SCALE 2" + way + "\n");
        ASSERT_EQ(fresh.status, 0) << fresh.err;
        EXPECT_EQ(fresh.err, "");
        const std::string after = slurp(folder.file("after.png"));
        EXPECT_FALSE(after.empty());
        EXPECT_EQ(after, slurp(folder.file("fresh.png")));
        EXPECT_NE(after, slurp(folder.file("before.png")));
    }
}

}  // namespace
