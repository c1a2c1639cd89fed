// Drawings of many images: what a command does with image files follows what it touches,
// not the size of the drawing. A command that touches no image looks at no image file, and
// a display looks at a file once however many entities show it. Counted by the calls that
// look at files of the images' names (tests/support/preload/file_calls.c).
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;

class ManyImages : public apptest::Planora {
protected:
    // tile.tif, 24 x 16, and count copies of it, tile0.tif, tile1.tif, ...
    void tiles(int count)
    {
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() +
                                         "' && /usr/bin/convert -size 24x16 gradient:orange-navy -type TrueColor "
                                         "-depth 8 tile.tif"));
        for (int i = 0; i < count; ++i)
            std::filesystem::copy_file(folder.file("tile.tif"), folder.file("tile" + std::to_string(i) + ".tif"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // The script's run, with its lines after them: the calls that looked at and that
    // opened files whose name holds "tile".
    struct Calls {
        unsigned long long looks = 0, opens = 0;
    };
    Calls calls(const std::string& script)
    {
        const std::string log = folder.file("calls.txt");
        std::filesystem::remove(log);
        const Outcome r = run("", script + "QUIT DISCARD\n",
                              "env LD_PRELOAD='" PLANORA_FILE_CALLS "' ASAN_OPTIONS=\"$ASAN_OPTIONS:"
                              "verify_asan_link_order=0\" VEXI_TEST_CALLS_PATH=tile VEXI_TEST_CALLS_LOG='" +
                                  log + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Calls counted;
        std::istringstream(apptest::slurp(log)) >> counted.looks >> counted.opens;
        EXPECT_GT(counted.looks + counted.opens, 0u) << "nothing counted";
        return counted;
    }
};

// 200 commands that touch no image (GETVAR, SETVAR) on a drawing of 10 and of 40
// images: they look at no image file, whatever the drawing's size.
TEST_F(ManyImages, CommandsThatTouchNoImageLookAtNoImageFile)
{
    tiles(40);
    std::string cheap;
    for (int i = 0; i < 200; ++i)
        cheap += i % 4 == 0 ? "SETVAR ANGDIR 0\n" : i % 4 == 1 ? "GETVAR LUNITS\n" : "GETVAR INSUNITS\n";
    for (const int count : {10, 40}) {
        SCOPED_TRACE(count);
        std::string attach = "APPLOAD VexiIb\n";
        for (int i = 0; i < count; ++i)
            attach += "IMAGEATTACH tile" + std::to_string(i) + ".tif " + std::to_string(30 * i) + ",0 1\n";
        const std::string drawing = "d" + std::to_string(count) + ".pld";
        ASSERT_EQ(run("", attach + "SAVEAS " + drawing + "\nQUIT\n").status, 0);
        const std::string open = "APPLOAD VexiIb\nOPEN " + drawing + "\n";
        const Calls opened = calls(open);
        EXPECT_EQ(calls(open + cheap).looks, opened.looks);
    }
}

// A display of 5 and of 50 entities of one image, with each renderer: the image's file is
// looked at a few times a display, however many entities show it.
TEST_F(ManyImages, ADisplayLooksAtAnImagesFileOncePerCommand)
{
    tiles(0);
    ASSERT_EQ(run("", "APPLOAD VexiIb\nIMAGEATTACH tile.tif 0,0 1\nSAVEAS one.pld\nQUIT\n").status, 0);
    for (const char* way : {"", " QUICK", " ENGINE"}) {
        SCOPED_TRACE(way);
        for (const int count : {5, 50}) {
            SCOPED_TRACE(count);
            std::string script = "APPLOAD VexiIb\nIMAGEFRAME 0\n";
            for (int i = 0; i < count; ++i)
                script += "XREF ATTACH one.pld " + std::to_string(3 * (i % 10)) + "," + std::to_string(2 * (i / 10)) +
                          " 0.1\n";
            const Calls read = calls(script);
            const Calls shown = calls(script + "DISPLAY shown.png SCALE 4" + way + "\n");
            EXPECT_LE(shown.looks - read.looks, 4u);
        }
    }
}

}  // namespace
