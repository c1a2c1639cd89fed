// An edited image goes with every file its drawing is written to: the exchange text and a
// write-out of the whole drawing or of chosen entities get the edited pixels in TIFFs
// beside them, over every data model, while the drawing still open keeps naming its own
// files. And a save that cannot write an edited image fails, leaving the files as they were;
// the file it writes never takes the place of another.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/edited_picture.h"
#include "tests/app/planora_run.h"
#include "tests/app/text_file.h"

namespace {

using apptest::Outcome;
using apptest::Picture;
using apptest::Source;
using apptest::Planora;

using apptest::overWhite;

// Sources of 60 x 40 pixels, dark where the edits keep pixels and without white; attached
// at the origin, one unit a pixel, as handle 19.
const Source kSources[] = {
    {"bitonal", "convert -size 60x40 xc:white -fill black -draw 'rectangle 0,0 59,9' -draw 'circle 30,20 30,13' "
                "-type Bilevel -compress Group4 \"$F\""},
    {"gray", "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -fill gray20 "
             "-draw 'rectangle 0,30 59,39' -type Grayscale -depth 8 \"$F\""},
    {"palette", "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -fill red "
                "-draw 'rectangle 0,30 59,39' -type Palette -depth 8 \"$F\""},
    {"RGB", "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -fill blue "
            "-draw 'rectangle 0,30 59,39' -type TrueColor -depth 8 \"$F\""},
};

class EditCopiedImages : public Planora {
protected:
    void make(const char* shell, const std::string& file)
    {
        ASSERT_TRUE(apptest::makeFile(folder, shell, file)) << shell;
    }
    static std::string display(const std::string& png) { return "DISPLAY " + png + " WINDOW 0,0 60,40\n"; }
};

// Cropped to a disc with a hole rubbed in it, then written as exchange text (into a folder
// of its own), written out whole and with the image alone: each read back (PLXIN into a new
// drawing, OPEN, INSERT into a new drawing) shows the edited picture pixel for pixel, the
// TIFFs beside the copies hold it, the drawing still open shows it too, a later save writes
// the edit for the drawing itself, and the source stays as it was.
TEST_F(EditCopiedImages, ExchangeTextAndWriteOutsCarryTheEditedPixels)
{
    std::filesystem::create_directory(folder.file("sub"));
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        for (const char* old : {"sub/copy-source.tif", "whole-source.tif", "part-source.tif", "later-source.tif"})
            std::filesystem::remove(folder.file(old));
        make(source.make, "source.tif");
        const std::string kept = apptest::slurp(folder.file("source.tif"));
        const Picture original = overWhite(folder.file("source.tif"));
        writeFile("copy.scr", "APPLOAD VexiIb\nIMAGEATTACH source.tif 0,0 1\nCMDLOAD planora-edit\n"
                              "IMAGECROP 19 CIRCLE 30,20 18\nIMAGERUB 19 CIRCLE 40,25 5\nIMAGEFRAME 0\n" +
                                  display("edited.png") +
                                  "PLXOUT sub/copy.plx\nWBLOCK whole.pld\nWBLOCK part.pld 19\n" + display("still.png") +
                                  "SAVEAS later.pld\n"
                                  "NEW\nPLXIN sub/copy.plx\nIMAGEFRAME 0\n" + display("exchanged.png") +
                                  "OPEN whole.pld DISCARD\nIMAGEFRAME 0\n" + display("whole.png") +
                                  "OPEN part.pld DISCARD\nIMAGEFRAME 0\n" + display("part.png") +
                                  "NEW DISCARD\nIMAGEFRAME 0\nINSERT part.pld 0,0\n" + display("inserted.png") +
                                  "OPEN later.pld DISCARD\nIMAGEFRAME 0\n" + display("later.png") + "QUIT DISCARD\n");
        const Outcome r = run("--script copy.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
        const Picture edited = apptest::readWithPillow(folder.file("edited.png"));
        apptest::expectDiscWithHole(edited, original);
        for (const char* stage : {"still.png", "exchanged.png", "whole.png", "part.png", "inserted.png", "later.png"})
            EXPECT_EQ(apptest::readWithPillow(folder.file(stage)).rgb, edited.rgb) << stage;
        // The copies' TIFFs, as Pillow reads them, hold the same picture as the save's.
        const Picture saved = overWhite(folder.file("later-source.tif"));
        ASSERT_GT(saved.width, 30);
        for (const char* tiff : {"sub/copy-source.tif", "whole-source.tif", "part-source.tif"}) {
            const Picture copied = overWhite(folder.file(tiff));
            EXPECT_EQ(copied.width, saved.width) << tiff;
            EXPECT_EQ(copied.rgb, saved.rgb) << tiff;
        }
        // The copy in its own folder names its TIFF by its name alone.
        EXPECT_NE(apptest::slurp(folder.file("sub/copy.plx")).find("\ncopy-source.tif\n"), std::string::npos);
        EXPECT_EQ(apptest::slurp(folder.file("source.tif")), kept);
    }
}

// A save whose edited image cannot be written (its path, the drawing's and the image's
// names together, is longer than a drawing reads an image by) fails, telling which file
// and why, and leaves the drawing file, the source and the folder as they were, without
// the other edited image's file; so does a copy, which is not written at all.
TEST_F(EditCopiedImages, AWriteThatCannotWriteAnEditedImageFailsAndChangesNoFile)
{
    const std::string image(200, 'l'), site(60, 's');
    const char* gray = "convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -type Grayscale -depth 8 "
                       "\"$F\"";
    make(gray, image + ".tif");
    // Another edited image, written before the long one: it goes again.
    make(gray, "a.tif");
    writeFile("site.scr", "APPLOAD VexiIb\nIMAGEATTACH " + image + ".tif 0,0 1\nIMAGEATTACH a.tif 100,0 1\nSAVEAS " +
                              site + ".pld\nQUIT\n");
    ASSERT_EQ(run("--script site.scr").status, 0);
    const std::string drawing = apptest::slurp(folder.file(site + ".pld"));
    const std::string source = apptest::slurp(folder.file(image + ".tif"));
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = files();
    const struct {
        std::string write;
        std::string said;  // the command's failure
        std::string tiff;  // the TIFF it could not write
    } ways[] = {
        {"SAVE", "SAVE " + site + ".pld: ", site},
        {"SAVEAS " + site + ".pld", "SAVEAS " + site + ".pld: ", site},
        {"SAVEAS new" + site + ".pld", "SAVEAS new" + site + ".pld: ", "new" + site},
        {"PLXOUT " + site + ".plx", "PLXOUT " + site + ".plx: ", site},
        {"WBLOCK whole" + site + ".pld", "WBLOCK whole" + site + ".pld: ", "whole" + site},
        {"WBLOCK part" + site + ".pld 19", "WBLOCK part" + site + ".pld: ", "part" + site},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.write);
        writeFile("full.scr", "APPLOAD VexiIb\nOPEN " + site + ".pld\nCMDLOAD planora-edit\n"
                              "IMAGECROP 19 RECT 10,10 50,10 50,30 10,30\nIMAGECROP 1C RECT 110,10 150,10 150,30 110,30\n" + way.write + "\nQUIT DISCARD\n");
        const Outcome r = run("--script full.scr");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(way.said + "the files it names beside it could not all be written"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("cannot be written to " + way.tiff + "-" + image +
                             ".tif: its path would be longer than the 259 bytes a drawing reads an image by"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(apptest::slurp(folder.file(site + ".pld")), drawing);
        EXPECT_EQ(apptest::slurp(folder.file(image + ".tif")), source);
        std::filesystem::remove(folder.file("full.scr"));
        EXPECT_EQ(files(), before);
    }
}

// A drawing reads an image by a path of 259 bytes at most: an edited image whose path would
// take 259 is saved and read back edited; one byte more and the save is refused before it
// writes anything, where it used to write the image, name it in the drawing and say
// "saved", leaving a drawing that shows the image's frame only.
TEST_F(EditCopiedImages, AnEditedImageIsSavedOnlyUnderAPathTheDrawingReadsItBy)
{
    make(kSources[3].make, "source.tif");
    const Picture original = overWhite(folder.file("source.tif"));
    const size_t folderPath = std::filesystem::absolute(folder.path()).string().size();
    ASSERT_LT(folderPath, 200u);
    for (const size_t path : {size_t(259), size_t(260)}) {
        SCOPED_TRACE(path);
        // The image's file: the folder, '/', the drawing's stem, '-', "source" and ".tif".
        const std::string stem(path - folderPath - 1 - 1 - 6 - 4, 's');
        const Outcome r = run("", "APPLOAD VexiIb\nIMAGEATTACH source.tif 0,0 1\nCMDLOAD planora-edit\n"
                                  "IMAGECROP 19 CIRCLE 30,20 18\nIMAGEFRAME 0\n" + display("edited.png") +
                                  "SAVEAS " + stem + ".pld\nOPEN " + stem + ".pld\nIMAGEFRAME 0\n" +
                                  display("opened.png") + "QUIT DISCARD\n");
        const std::string image = folder.file(stem + "-source.tif");
        ASSERT_EQ(std::filesystem::absolute(image).string().size(), path);
        if (path == 259) {
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const Picture opened = apptest::readWithPillow(folder.file("opened.png"));
            EXPECT_EQ(opened.rgb, apptest::readWithPillow(folder.file("edited.png")).rgb);
            EXPECT_NE(opened.rgb, original.rgb);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot be written to " + stem + "-source.tif: its path would be longer than the 259 "
                             "bytes a drawing reads an image by"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(image));
        EXPECT_FALSE(std::filesystem::exists(folder.file(stem + ".pld")));
    }
}

// Cropping image "logo" and saving site.pld, or writing a copy, would write site-logo.tif:
// when another image of the drawing reads from that name, or a file not the edit's lies
// there, the edited image goes to a name of its own, and both pictures come back.
TEST_F(EditCopiedImages, AnEditedImageNeverTakesTheNameOfAnotherFile)
{
    make("convert -size 200x150 gradient:orange-navy -type TrueColor -depth 8 \"$F\"", "other.tif");
    make("convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -type Grayscale -depth 8 \"$F\"",
         "logo.tif");
    const Picture other = overWhite(folder.file("other.tif"));
    const struct {
        const char* name;
        const char* before;  // lines before the edit: the other picture attached, or the file made
        const char* write;
        const char* read;
        const char* taken;   // the name already taken
        const char* own;     // the edited image's name
    } cases[] = {
        {"another image reads from it", "IMAGEATTACH site-logo.tif 100,0 1\n", "SAVEAS site.pld", "OPEN site.pld",
         "site-logo.tif", "site-logo-1.tif"},
        {"another image reads from it, a copy", "IMAGEATTACH site-logo.tif 100,0 1\n", "PLXOUT site.plx",
         "PLXIN site.plx", "site-logo.tif", "site-logo-1.tif"},
        {"a file not the drawing's", "", "WBLOCK site.pld", "OPEN site.pld", "site-logo.tif", "site-logo-1.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* old : {"site-logo.tif", "site-logo-1.tif", "site.pld", "site.plx"})
            std::filesystem::remove(folder.file(old));
        std::filesystem::copy_file(folder.file("other.tif"), folder.file(c.taken));
        const std::string kept = apptest::slurp(folder.file(c.taken));
        writeFile("name.scr", std::string("APPLOAD VexiIb\nIMAGEATTACH logo.tif 0,0 1\n") + c.before +
                                  "CMDLOAD planora-edit\nIMAGECROP 19 RECT 0,0 30,0 30,40 0,40\nIMAGEFRAME 0\n"
                                  "DISPLAY edited.png WINDOW 0,0 300,150\n" +
                                  c.write + "\nNEW DISCARD\n" + c.read +
                                  "\nIMAGEFRAME 0\nDISPLAY read.png WINDOW 0,0 300,150\nQUIT DISCARD\n");
        const Outcome r = run("--script name.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(apptest::slurp(folder.file(c.taken)), kept);
        EXPECT_EQ(overWhite(folder.file(c.taken)).rgb, other.rgb);
        EXPECT_EQ(overWhite(folder.file(c.own)).width, 30);
        EXPECT_EQ(apptest::readWithPillow(folder.file("read.png")).rgb,
                  apptest::readWithPillow(folder.file("edited.png")).rgb);
    }
}

// An image of the drawing whose file is not where the drawing names it is looked for by
// its name in the drawing's folder: the edited image is not written under that name either,
// and the image stays unloaded once the saved drawing is opened again.
TEST_F(EditCopiedImages, AnEditedImageTakesNotTheNameOfAnImageNotFound)
{
    std::filesystem::create_directory(folder.file("sub"));
    make("convert -size 200x150 gradient:orange-navy -type TrueColor -depth 8 \"$F\"", "sub/site-logo.tif");
    make("convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -type Grayscale -depth 8 \"$F\"",
         "logo.tif");
    writeFile("base.scr", "APPLOAD VexiIb\nIMAGEATTACH sub/site-logo.tif 100,0 1\nSAVEAS base.pld\nQUIT\n");
    ASSERT_EQ(run("--script base.scr").status, 0);
    std::filesystem::remove(folder.file("sub/site-logo.tif"));
    writeFile("edit.scr", "APPLOAD VexiIb\nOPEN base.pld\nIMAGEATTACH logo.tif 0,0 1\nCMDLOAD planora-edit\n"
                          "IMAGECROP 1C RECT 0,0 30,0 30,40 0,40\nSAVEAS site.pld\nOPEN site.pld\nQUIT\n");
    const Outcome r = run("--script edit.scr");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("site-logo.tif")));
    EXPECT_EQ(overWhite(folder.file("site-logo-1.tif")).width, 30);
    EXPECT_EQ(r.err.find("read from"), std::string::npos) << r.err;
}

}  // namespace
