// APPUNLOAD of a module whose code the drawing's images run: refused with a word while the
// drawing holds them, so that what follows (a display, a list, a close, the end) finds the
// module still there; once the drawing is closed the module goes and comes back. The object
// enabler stays while the host extension module, which needs it, is loaded.
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"
#include "tests/app/text_file.h"

namespace {

using apptest::Outcome;
using apptest::Planora;
using apptest::slurp;

constexpr char kRefused[] = "planora: APPUNLOAD VexiIb: the drawing's objects run its code; CLOSE the drawing first\n";

class ModuleUnload : public Planora {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 gradient:red-blue -depth 8 '" +
                                         folder.file("grad.tif") + "'"));
        writeFile("make.scr", "APPLOAD VexiIb\nIMAGEATTACH grad.tif 0,0\nSAVEAS site.pld\nQUIT\n");
        const Outcome made = run("--script make.scr");
        ASSERT_EQ(made.status, 0) << made.err;
        drawing = slurp(folder.file("site.pld"));
        image = slurp(folder.file("grad.tif"));
        ASSERT_FALSE(drawing.empty());
    }
    // The drawing and its image are as they were made.
    void expectFilesKept(const std::string& what)
    {
        EXPECT_EQ(slurp(folder.file("site.pld")), drawing) << what;
        EXPECT_EQ(slurp(folder.file("grad.tif")), image) << what;
    }

    std::string drawing, image;
};

// Each command after the refused unload runs on the module still loaded; standard input
// goes on past a failure, and the run ends with status 1 for it.
TEST_F(ModuleUnload, WhileTheDrawingHoldsItsImagesTheModuleStays)
{
    const std::string start = "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN site.pld\nDISPLAY before.png\nLIST\n"
                              "APPUNLOAD VexiIb\n";
    const struct Case {
        const char* then;
        const char* printed;  // what the commands after the refusal print
    } cases[] = {
        {"DISPLAY after.png\nQUIT\n", "after.png: 42 x 32 pixels."},
        {"LIST\nQUIT\n", "Command: LIST\nDrDbRasterImage  handle 19\n"},
        // Closed, the drawing holds nothing of the module.
        {"CLOSE\nAPPUNLOAD VexiIb\nQUIT\n", "Command: APPUNLOAD VexiIb\nplanora-edit unloaded.\nVexiIb unloaded."},
        {"QUIT\n", "Command: QUIT\nVexiIb unloaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        const Outcome r = typed("", start + c.then);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, kRefused);
        // The refusal leaves the edit commands with the module they work through.
        const size_t refused = r.out.find("Command: APPUNLOAD VexiIb\n");
        ASSERT_NE(refused, std::string::npos) << r.out;
        const std::string next = "Command: APPUNLOAD VexiIb\nCommand: ";
        EXPECT_EQ(r.out.compare(refused, next.size(), next), 0) << r.out;
        EXPECT_NE(r.out.find(c.printed, refused + 1), std::string::npos) << r.out;
        expectFilesKept(c.then);
    }
    // The display after the refusal is the one before it.
    const apptest::Picture before = apptest::readWithPillow(folder.file("before.png"));
    const apptest::Picture after = apptest::readWithPillow(folder.file("after.png"));
    ASSERT_GT(before.width, 0);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.rgb, before.rgb);
}

// A script stops at the refusal, with the drawing's edit still unsaved and the files kept.
TEST_F(ModuleUnload, AScriptStopsAtTheRefusal)
{
    writeFile("stop.scr",
              "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN site.pld\nIMAGECROP 19 CIRCLE 20,15 10\nAPPUNLOAD VexiIb\n"
              "SAVE\nQUIT\n");
    const Outcome r = run("--script stop.scr");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kRefused);
    EXPECT_NE(r.out.find("IMAGECROP: done."), std::string::npos) << r.out;
    expectFilesKept("script");
}

// With the drawing closed nothing runs the module's code: it goes, comes back, and serves
// the drawing opened again.
TEST_F(ModuleUnload, OnceTheDrawingIsClosedTheModuleGoesAndComesBack)
{
    writeFile("round.scr", "APPLOAD VexiIb\nOPEN site.pld\nDISPLAY before.png\nCLOSE\nAPPUNLOAD VexiIb\n"
                           "APPLOAD VexiIb\nOPEN site.pld\nDISPLAY after.png\nQUIT\n");
    const Outcome r = run("--script round.scr");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const size_t gone = r.out.find("VexiIb unloaded.");
    ASSERT_NE(gone, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VexiIb loaded.", gone), std::string::npos) << r.out;
    const apptest::Picture before = apptest::readWithPillow(folder.file("before.png"));
    const apptest::Picture after = apptest::readWithPillow(folder.file("after.png"));
    ASSERT_GT(before.width, 0);
    EXPECT_EQ(after.rgb, before.rgb);
    expectFilesKept("closed first");
}

// Images read before the module was loaded run none of its code: they do not hold it.
TEST_F(ModuleUnload, ImagesReadBeforeTheModuleCameDoNotHoldIt)
{
    writeFile("host.scr", "OPEN site.pld\nAPPLOAD VexiIb\nAPPUNLOAD VexiIb\nDISPLAY host.png\nQUIT\n");
    const Outcome r = run("--script host.scr");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("VexiIb unloaded."), std::string::npos) << r.out;
    EXPECT_GT(apptest::readWithPillow(folder.file("host.png")).width, 0);
    expectFilesKept("read before");
}

// The host extension module works through the object enabler it loaded: unloading the
// enabler from under it is refused, naming it, and the user's own load of the enabler comes
// and goes beside the module's. It used to go, and the module's crop then failed with 1,
// the module's next unload took the user's load of the enabler with it and images attached
// after showed their frames only.
TEST_F(ModuleUnload, TheObjectEnablerStaysWhileTheModuleThatNeedsItIsLoaded)
{
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() +
                                     "' && convert -size 40x30 gradient:black-white -depth 16 -type Grayscale "
                                     "gray16.tif && gdal_translate -q -ot Float32 gray16.tif float.tif"));
    const Outcome r = typed("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nAPPUNLOAD VexiPixaDefImp\nAPPUNLOAD PXS\n"
                              "APPLOAD VexiPixaDefImp\nAPPUNLOAD VexiPixaDefImp\nAPPLOAD VexiPixaDefImp\n"
                              "IMAGEATTACH grad.tif 0,0\nIMAGECROP 19 CIRCLE 20,15 10\nCUSTOMATTACH float.tif 100,0\n"
                              "CLOSE DISCARD\nAPPUNLOAD VexiIb\nAPPLOAD VexiIb\nAPPUNLOAD VexiIb\nNEW\n"
                              "IMAGEATTACH grad.tif 0,0\nDISPLAY after.png\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "planora: APPUNLOAD VexiPixaDefImp: VexiIb needs it; APPUNLOAD VexiIb first\n"
                     "planora: APPUNLOAD PXS: VexiPixaDefImp needs it; APPUNLOAD VexiPixaDefImp first\n");
    for (const char* said : {"Command: APPUNLOAD VexiPixaDefImp\nVexiPixaDefImp stays loaded: VexiIb needs it.\n",
                             "IMAGECROP: done.", "float.tif attached as custom image",
                             "Command: APPUNLOAD VexiIb\nVexiIb unloaded.\nCommand: NEW\n"})
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    // The user's load of the enabler outlived the module's: the last image shows its pixels.
    const apptest::Picture after = apptest::readWithPillow(folder.file("after.png"));
    ASSERT_EQ(after.width, 42);
    const std::uint8_t* middle = after.at(21, 16);
    EXPECT_FALSE(middle[0] == 255 && middle[1] == 255 && middle[2] == 255) << "the frame only";
}

}  // namespace
