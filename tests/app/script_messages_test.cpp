// What a script hears when a command fails and why: refusals of the modules stop it as the
// host's own failures do, each with its own reason (the file, the paging file, the temporary
// folder, a name or a place a drawing cannot keep), and the lines the modules print begin
// and end where they should.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using PixaTest::runCommand;

class ScriptMessages : public apptest::Planora {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runCommand("cd '" + folder.path() +
                               "' && /usr/bin/convert -size 40x30 gradient:red-blue -depth 8 -type TrueColor rgb.tif && "
                               "/usr/bin/convert -size 40x30 xc:white -fill black -draw 'rectangle 10,8 29,21' "
                               "-type Bilevel -compress Group4 ink.tif"));
    }
    // A USGS DEM of 40 x 30 cells written by GDAL.
    void makeDem()
    {
        ASSERT_TRUE(runCommand("cd '" + folder.path() +
                               "' && /usr/bin/convert -size 40x30 -seed 5 plasma:fractal -colorspace gray -depth 16 "
                               "dem.png && gdal_translate -q -ot Int16 -scale 0 65535 0 1500 -a_srs EPSG:32617 "
                               "-a_ullr 500000 4400000 500400 4399700 dem.png dem.tif && "
                               "gdal_translate -q -of USGSDEM dem.tif terrain.dem"));
    }
    bool exists(const std::string& name) { return std::filesystem::exists(folder.file(name)); }
    static constexpr const char* kEdits = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";
};

// A command refused inside a module or by an image stops the script with status 1 and its
// reason; what follows (a save) does not run and the image file is untouched.
TEST_F(ScriptMessages, ARefusedCommandStopsTheScript)
{
    const std::string image = apptest::slurp(folder.file("rgb.tif"));
    const std::pair<const char*, const char*> cases[] = {
        {"IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,1 10,10 11,11 20,20 21,21",
         "IMAGERUBBERSHEET: the points make no triangles to map the image by: fewer than three lie off one line, "
         "within rounding, in the image or in the drawing, a triangle inside the others has its corners on one line, "
         "or a point is beyond what numbers hold; the image is as it was (-46 eInvalidTransformation)\n"},
        {"IMAGEADJUST 19 150 50 0",
         "IMAGEADJUST: the brightness must be a whole number from 0 to 100, not 150; nothing changed\n"},
        {"TRANSPARENCY 19 MAYBE", "TRANSPARENCY: TRANSPARENCY takes a handle and ON or OFF; nothing changed\n"},
        {"IMAGECROP 19 CIRCLE 500,500 3", "IMAGECROP: the disc lies outside the image: the crop would keep nothing "
                                          "of it; the image is as it was (-8 eNoImagesIntersected)\n"},
        {"IMAGEDESKEW FFFF 0,0 0 10", "IMAGEDESKEW: no object has the handle FFFF; nothing changed\n"},
    };
    for (const auto& [line, said] : cases) {
        writeFile("refused.scr", std::string(kEdits) + "IMAGEATTACH rgb.tif 0,0\n" + line + "\nSAVEAS after.pld\n");
        const Outcome r = run("--script refused.scr");
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.err, std::string("planora: ") + said) << line;
        EXPECT_EQ(r.out.find("Command: SAVEAS"), std::string::npos) << line;
        EXPECT_FALSE(exists("after.pld")) << line;
        EXPECT_EQ(apptest::slurp(folder.file("rgb.tif")), image) << line;
    }
}

// The modules' messages begin a line of their own without leaving one empty, and a line a
// module leaves open is ended before the command's report.
TEST_F(ScriptMessages, ModuleLinesBeginAndEndInPlace)
{
    const Outcome r = typed("", std::string(kEdits) + "IMAGEATTACH rgb.tif 0,0\n"
                                                    "IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,0 10,0 11,0 20,30 21,30\n"
                                                    "QUIT DISCARD\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Command: APPLOAD VexiIb\nVexiIb loaded.\nCommand: CMDLOAD"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Command: IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,0 10,0 11,0 20,30 21,30\n"
                         "Rubber sheeting the image...\nIMAGERUBBERSHEET: done.\nCommand: QUIT DISCARD\n"
                         "VexiIb unloaded.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\n\n"), std::string::npos) << r.out;

    // Refused once its line began (the rows of the fax fail), the line says that it stopped,
    // in a script and typed alike; the refusal says why.
    ASSERT_TRUE(runCommand("cp '" VEXI_CORPUS_DIR "/tiff/testfax3_bug54_1dnoEOL.tif' '" + folder.file("fax.tif") + "'"));
    const std::string refused = std::string(kEdits) + "IMAGEATTACH fax.tif 0,0\n"
                                                      "IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,0 10,0 11,0 20,30 21,30\n";
    writeFile("refused.scr", refused);
    for (const Outcome& stopped : {run("--script refused.scr"), typed("", refused + "QUIT DISCARD\n")}) {
        EXPECT_EQ(stopped.status, 1);
        EXPECT_NE(stopped.out.find("Command: IMAGERUBBERSHEET 19 TRIANGLES 0,0 1,0 10,0 11,0 20,30 21,30\n"
                                   "Rubber sheeting the image... stopped.\n"),
                  std::string::npos)
            << stopped.out;
        EXPECT_EQ(stopped.err.rfind("planora: IMAGERUBBERSHEET: ", 0), 0u) << stopped.err;
        EXPECT_EQ(stopped.out.find("\n\n"), std::string::npos) << stopped.out;
    }
    // Refused before any line began, nothing is said to have stopped.
    const Outcome early = typed("", std::string(kEdits) + "IMAGEATTACH rgb.tif 0,0\nIMAGECROP 19 CIRCLE 500,500 3\n"
                                                        "QUIT DISCARD\n");
    EXPECT_EQ(early.status, 1);
    EXPECT_NE(early.out.find("Command: IMAGECROP 19 CIRCLE 500,500 3\nCommand: QUIT DISCARD\n"), std::string::npos)
        << early.out;
}

// Without the object enabler an image shows its frame only: the user is told to load it,
// not that it is loaded.
TEST_F(ScriptMessages, AFrameWithoutTheEnablerSaysItIsNotLoaded)
{
    const Outcome r = run("", "IMAGEATTACH rgb.tif 0,0\nDISPLAY frame.png\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "DISPLAY: image 19 shows its frame only: no object enabler implementation draws its pixels: "
                     "VexiPixaDefImp is not loaded (APPLOAD VexiPixaDefImp, or VexiIb, which loads it, then attach "
                     "the image again or OPEN its drawing).\n");
}

// A drawing read before the object enabler was loaded shows its images' frames only: the
// user hears what makes them show, reading the drawing again (OPEN, or XREF RELOAD for an
// external reference's), not that they attached something; read again, they show.
TEST_F(ScriptMessages, AnImageReadBeforeTheEnablerSaysHowToReadItAgain)
{
    const Outcome made = run("", "APPLOAD VexiIb\nIMAGEATTACH rgb.tif 0,0\nSAVEAS image.pld\nNEW\n"
                                 "XREF ATTACH image.pld 0,0\nSAVEAS refers.pld\nQUIT\n");
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome opened = run("", "OPEN image.pld\nAPPLOAD VexiIb\nDISPLAY before.png\nOPEN image.pld\n"
                                   "DISPLAY after.png\nQUIT\n");
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "DISPLAY: image 19 shows its frame only: no object enabler implementation draws its "
                          "pixels: it was attached, or its drawing read, before VexiPixaDefImp was loaded (or loaded "
                          "again); OPEN the saved drawing again, or attach the image again, now that VexiPixaDefImp "
                          "is loaded.\n");
    const Outcome referred = run("", "OPEN refers.pld\nAPPLOAD VexiIb\nDISPLAY before.png\nXREF RELOAD\n"
                                     "DISPLAY after.png\nQUIT\n");
    EXPECT_EQ(referred.status, 0) << referred.err;
    EXPECT_EQ(referred.err, "DISPLAY: image 19 shows its frame only: no object enabler implementation draws its "
                            "pixels: the drawing it comes from, an external reference, was read before "
                            "VexiPixaDefImp was loaded (or loaded again); XREF RELOAD reads it again.\n");
    EXPECT_NE(apptest::slurp(folder.file("before.png")), apptest::slurp(folder.file("after.png")));
}

// A drawing with a custom image read (OPEN, PLXIN) before the module that knows the image's
// class keeps it as read, but shows nothing of it: the user hears so, and what to load.
TEST_F(ScriptMessages, AnEntityOfAModuleNotLoadedIsToldWhenItsDrawingIsRead)
{
    makeDem();
    const Outcome made = run("", std::string(kEdits) + "COLORMAP heights 500 0,0,255 1500 255,0,0\n"
                                                       "CUSTOMATTACH dem.tif 0,0 1 COLORMAP heights\nSAVEAS custom.pld\n"
                                                       "PLXOUT custom.plx\nQUIT\n");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string told = "1 entity of class VexiDbRasterImage in model space is of a module not loaded: kept as "
                             "read, but shown as nothing; APPLOAD VexiIb, then read the drawing again.\n";
    const Outcome r = run("", "OPEN custom.pld\nPLXIN custom.plx\nAPPLOAD VexiIb\nOPEN custom.pld\nPLXIN custom.plx\n"
                              "LIST\nQUIT\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "OPEN: " + told + "PLXIN: " + told);
    EXPECT_NE(r.out.find("VexiDbRasterImage  handle"), std::string::npos) << r.out;
}

// A process that can open no more files (a `ulimit -n` that leaves it few) says so at
// IMAGEATTACH, whichever of the files an attach opens is refused: not that the image is
// damaged or that no codec reads it. As it is left more, the image attaches.
TEST_F(ScriptMessages, NoMoreFilesIsNoFaultOfTheImage)
{
    const std::string limit = "LD_PRELOAD='" PLANORA_FS_RULES "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" "
                              "VEXI_TEST_FILES_LEFT=";
    int refused = 0;
    for (int left = 1; left <= 16; ++left) {
        const Outcome r = typed("", "APPLOAD VexiIb\nIMAGEATTACH rgb.tif 0,0\nQUIT DISCARD\n", limit + std::to_string(left));
        if (r.status == 0) {
            EXPECT_EQ(r.err, "");
            break;
        }
        ++refused;
        EXPECT_EQ(r.err, "planora: IMAGEATTACH: cannot load rgb.tif: no more files can be opened: planora has as "
                         "many open as it may (ulimit -n)\n")
            << left << " left";
    }
    // The attach opens more than one file at once (the image file, held once for all that
    // read it, beside the others): more than one count refuses it.
    EXPECT_GE(refused, 2);
    EXPECT_LT(refused, 16);
}

// libtiff's own lines (of a tag it does not know, of a directory it cannot read) are not
// planora's: the engine the host reads images through without the object enabler reads a
// file without a word of libtiff's, and what it cannot read the refusal says.
TEST_F(ScriptMessages, LibtiffSaysNothingOfItsOwn)
{
    // The first directory said to lie past the end of the file.
    PixaTest::Bytes bytes = PixaTest::readFileBytes(folder.file("rgb.tif"));
    ASSERT_GT(bytes.size(), 8u);
    ASSERT_EQ(bytes[0], 'I') << "ImageMagick writes little-endian TIFFs here";
    const std::uint32_t past = std::uint32_t(bytes.size() + 100);
    for (int i = 0; i < 4; ++i)
        bytes[size_t(4 + i)] = std::uint8_t(past >> (8 * i));
    ASSERT_TRUE(PixaTest::writeFileBytes(folder.file("lost.tif"), bytes));
    const Outcome lost = run("", "IMAGEATTACH lost.tif 0,0\nQUIT DISCARD\n");
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err.find("TIFF"), std::string::npos) << lost.err;
    EXPECT_NE(lost.err.find("planora: IMAGEATTACH: cannot load lost.tif: "), std::string::npos) << lost.err;

    ASSERT_TRUE(runCommand("/usr/bin/python3 -c \"from PIL import Image, TiffImagePlugin; "
                           "tags = TiffImagePlugin.ImageFileDirectory_v2(); tags[65000] = 'private'; "
                           "tags.tagtype[65000] = 2; Image.new('RGB', (40, 30), (200, 10, 10)).save('" +
                           folder.file("tagged.tif") + "', tiffinfo=tags)\""));
    ASSERT_TRUE(runCommand("/usr/bin/tiffinfo '" + folder.file("tagged.tif") + "' 2>&1 | grep -q 65000"))
        << "libtiff has a word for the tag";
    const Outcome r = run("", "IMAGEATTACH tagged.tif 0,0\nDISPLAY frame.png\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("TIFF"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("65000"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("65000"), std::string::npos) << r.out;
}

// A tile of the file that cannot be read is told in the same words however the image is
// shown: sampled plainly (QUICK) as filtered, through the engine or not.
TEST_F(ScriptMessages, ADamagedTileIsToldAlikeByEveryDisplay)
{
    ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && /usr/bin/convert -size 400x300 gradient:red-blue -depth 8 "
                           "-type TrueColor -compress lzw -define tiff:tile-geometry=64x64 tiles.tif"));
    ASSERT_EQ(run("", "APPLOAD VexiIb\nIMAGEATTACH tiles.tif 0,0\nSAVEAS tiles.pld\nQUIT\n").status, 0);
    // The tiles' data garbled, the header and the tile tables at the end kept.
    PixaTest::Bytes bytes = PixaTest::readFileBytes(folder.file("tiles.tif"));
    ASSERT_GT(bytes.size(), 8000u);
    for (size_t i = 3000; i < bytes.size() - 3000; ++i)
        bytes[i] ^= 0x5a;
    ASSERT_TRUE(PixaTest::writeFileBytes(folder.file("tiles.tif"), bytes));
    for (const char* how : {"", " QUICK", " ENGINE", " ENGINE QUICK"}) {
        const Outcome r = run("", "APPLOAD VexiIb\nOPEN tiles.pld\nDISPLAY shown.png" + std::string(how) +
                                      "\nQUIT DISCARD\n");
        EXPECT_EQ(r.status, 0) << how << r.err;
        EXPECT_EQ(r.err, "DISPLAY: image 19 shows its frame only: its rows could not be made: it is damaged: a tile of "
                         "it cannot be read.\n")
            << how;
    }
}

// A colour map's name goes whole into the images that show it: 127 bytes and their
// terminator fill the record. One more is refused, and nothing is made.
TEST_F(ScriptMessages, ColourMapNamesAreKeptWholeOrRefused)
{
    makeDem();
    const std::string longest(127, 'm'), tooLong(128, 'm');
    const Outcome kept = typed("", std::string(kEdits) + "COLORMAP " + longest + " 100 0,96,0 2000 255,255,255\n"
                                 "CUSTOMATTACH terrain.dem 0,0 COLORMAP " + longest + "\nDISPLAY kept.png\nQUIT DISCARD\n");
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    EXPECT_NE(kept.out.find("kept.png: "), std::string::npos) << kept.out;

    const Outcome refused = typed("", std::string(kEdits) + "COLORMAP " + tooLong + " 100 0,96,0 2000 255,255,255\n"
                                    "CUSTOMATTACH terrain.dem 0,0 COLORMAP " + tooLong + "\nLIST\nQUIT DISCARD\n");
    EXPECT_EQ(refused.status, 1);
    for (const char* command : {"COLORMAP", "CUSTOMATTACH"})
        EXPECT_NE(refused.err.find(std::string("planora: ") + command +
                                   ": a colour map's name has 127 bytes at most (images keep no more)\nusage: " +
                                   command + " "),
                  std::string::npos)
            << refused.err;
    EXPECT_NE(refused.out.find("0 entities in model space."), std::string::npos) << refused.out;
}

// A DEM cut short, or text, is refused by CUSTOMATTACH in the words IMAGEATTACH uses for it,
// the codec's own; nothing is attached.
TEST_F(ScriptMessages, CustomAttachSaysWhyAFileIsRefused)
{
    makeDem();
    const std::string dem = apptest::slurp(folder.file("terrain.dem"));
    writeFile("cut.dem", dem.substr(0, 3000));
    writeFile("text.dem", "not an elevation grid, but long enough for every codec to look at\n");
    for (const char* file : {"cut.dem", "text.dem"}) {
        const Outcome host = typed("", "APPLOAD VexiIb\nIMAGEATTACH " + std::string(file) + " 0,0\n");
        const std::string prefix = "planora: IMAGEATTACH: ";
        ASSERT_EQ(host.err.compare(0, prefix.size(), prefix), 0) << host.err;
        const std::string said = host.err.substr(prefix.size());
        EXPECT_NE(said.find("cannot load " + std::string(file) + ": "), std::string::npos) << said;

        const Outcome r = typed("", std::string(kEdits) + "CUSTOMATTACH " + file + " 0,0\nLIST\nQUIT DISCARD\n");
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.err, "planora: CUSTOMATTACH: " + said) << file;
        EXPECT_NE(r.out.find("0 entities in model space."), std::string::npos) << r.out;
    }
}

// No placement puts a coordinate beyond 1e150: not a custom image's, nor one composed of
// external references in each other, each within reach alone.
TEST_F(ScriptMessages, PlacementsBeyondReachAreRefusedAlsoWhenComposed)
{
    makeDem();
    const Outcome custom = typed("", std::string(kEdits) + "CUSTOMATTACH terrain.dem 0,0 1e308\n"
                                   "CUSTOMATTACH terrain.dem 1e308,0\nCUSTOMATTACH terrain.dem -1e149,0 2e148\n"
                                   "CUSTOMATTACH terrain.dem -9.5e149,0 1e147\n"
                                   "CUSTOMATTACH terrain.dem 1e140,0 1e138\nLIST\nQUIT DISCARD\n");
    EXPECT_EQ(custom.status, 1);
    const std::string beyond = "planora: CUSTOMATTACH: the scale and the place put the image beyond the coordinates a "
                               "drawing can hold; nothing attached\n";
    EXPECT_EQ(custom.err, beyond + beyond + beyond + beyond);
    EXPECT_NE(custom.out.find("1 entities in model space."), std::string::npos) << custom.out;

    ASSERT_EQ(typed("", "APPLOAD VexiPixaDefImp\nIMAGEATTACH rgb.tif 0,0\nSAVEAS c.pld\nQUIT\n").status, 0);
    ASSERT_EQ(typed("", "XREF ATTACH c.pld 0,0 1e140\nSAVEAS b.pld\nQUIT\n").status, 0);
    const std::string before = apptest::slurp(folder.file("b.pld"));
    const Outcome nested = typed("", "XREF ATTACH b.pld 0,0 1e140\nINSERT b.pld 0,0 1e140\nXREF ATTACH b.pld 0,0 1e5\n"
                                   "LIST\nQUIT DISCARD\n");
    EXPECT_EQ(nested.status, 1);
    const std::string refused = ": the scale and the place put the drawing beyond the coordinates a drawing can "
                                "hold; nothing changed\n";
    EXPECT_EQ(nested.err, "planora: XREF ATTACH b.pld" + refused + "planora: INSERT b.pld" + refused);
    EXPECT_NE(nested.out.find("b.pld attached as external reference b.\nCommand: LIST\nDrDbBlockReference  handle "),
              std::string::npos)
        << nested.out;
    EXPECT_NE(nested.out.find("1 entities in model space."), std::string::npos) << nested.out;
    EXPECT_EQ(apptest::slurp(folder.file("b.pld")), before);
}

// A paging file that cannot be written (a file-size limit) is no damage of the image: the
// user hears of the paging file and its folder. A temporary folder that is missing keeps
// the image modules from starting, and the user hears which folder and why.
TEST_F(ScriptMessages, PagingAndTemporaryFolderFailuresNameThemselves)
{
    ASSERT_TRUE(runCommand("cd '" + folder.path() + "' && /usr/bin/convert -size 6000x4000 gradient:red-blue big.png"));
    std::filesystem::create_directory(folder.file("paging"));
    const Outcome limited = typed("", "APPLOAD VexiIb\nIMAGEATTACH big.png 0,0\nQUIT DISCARD\n",
                                "trap '' XFSZ; ulimit -f 4000; TMPDIR='" + folder.file("paging") + "'");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "planora: IMAGEATTACH: cannot load big.png: the imaging library's paging file in the "
                           "temporary folder " + folder.file("paging") + " failed: Unable to write to paging file\n");

    const Outcome missing = typed("", "APPLOAD VexiIb\nQUIT\n", "TMPDIR='" + folder.file("missing") + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "planora: APPLOAD VexiIb: VexiIb: initialisation refused; the temporary folder " +
                               folder.file("missing") +
                               " (TMPDIR) cannot hold the paging file of the image modules: No such file or directory\n");
    // The modules say what did not load, and nothing of what never loaded, so did not unload.
    EXPECT_NE(missing.out.find("Command: APPLOAD VexiIb\nRequired application \"VexiPixaDefImp\" not loaded.\n"),
              std::string::npos)
        << missing.out;
    EXPECT_EQ(missing.out.find("not unloaded"), std::string::npos) << missing.out;
}

// The display adjusts no bitonal image (its two colours are the drawing's): IMAGEADJUST
// keeps the settings and says so; the picture is the same as before, and a colour image
// beside it does change.
TEST_F(ScriptMessages, AdjustingABitonalImageSaysItShowsUnadjusted)
{
    const Outcome r = run("", "APPLOAD VexiIb\nIMAGEATTACH ink.tif 0,0\nIMAGEATTACH rgb.tif 50,0\nIMAGEFRAME 0\n"
                              "DISPLAY before.png\nIMAGEADJUST 19 80 90 30\nIMAGEADJUST 1C 80 90 30\n"
                              "DISPLAY after.png\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Command: IMAGEADJUST 19 80 90 30\nIMAGEADJUST: image 19 is bitonal: it keeps the settings, "
                         "but shows in its two colours unadjusted.\nCommand: IMAGEADJUST 1C 80 90 30\nCommand: DISPLAY"),
              std::string::npos)
        << r.out;
    const apptest::Picture before = apptest::readWithPillow(folder.file("before.png"));
    const apptest::Picture after = apptest::readWithPillow(folder.file("after.png"));
    ASSERT_EQ(before.width, 92);
    ASSERT_EQ(after.width, 92);
    int inkChanged = 0, colourChanged = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            for (int c = 0; c < 3; ++c)
                (x < 45 ? inkChanged : colourChanged) += before.at(x, y)[c] != after.at(x, y)[c];
    EXPECT_EQ(inkChanged, 0);
    EXPECT_GT(colourChanged, 0);
}

}  // namespace
