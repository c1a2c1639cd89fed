// Where planora finds the image files of a drawing: from the drawing's folder (whatever
// folder planora runs in), also for drawings inserted or referred to and for the drawing
// named at start; and what it says when an image file is missing, read by no codec or
// damaged.
#include <filesystem>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;

class ImageFiles : public apptest::Planora {
protected:
    // site/d.pld holds site/pic.tif (40 x 24, a gradient with a square) at the origin, one
    // unit a pixel; the drawing names the file from its own folder. The folder planora
    // runs in has a pic.tif of its own, another picture.
    void SetUp() override
    {
        std::filesystem::create_directory(folder.file("site"));
        ASSERT_TRUE(convert("gradient:red-blue -fill lime -draw 'rectangle 3,2 12,9'", "site/pic.tif"));
        ASSERT_TRUE(convert("xc:yellow", "pic.tif"));
        const Outcome made = run("", std::string(kEnabler) + "SAVEAS site/d.pld\nIMAGEATTACH site/pic.tif 0,0\nSAVE\n");
        ASSERT_EQ(made.status, 0) << made.err;
        site = apptest::readWithPillow(folder.file("site/pic.tif"));
        ASSERT_EQ(site.width, 40);
    }
    bool convert(const std::string& picture, const std::string& file)
    {
        return PixaTest::runCommand("/usr/bin/convert -size 40x24 " + picture + " -type TrueColor -depth 8 '" +
                                    folder.file(file) + "'");
    }
    // Whether the picture (a display at 1:1 with frames off, one pixel of margin) shows
    // the site's image, pixel for pixel as Pillow reads the file.
    ::testing::AssertionResult showsSite(const std::string& png)
    {
        const Picture shown = apptest::readWithPillow(folder.file(png));
        if (shown.width != 42 || shown.height != 26)
            return ::testing::AssertionFailure() << png << " is " << shown.width << " x " << shown.height;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                for (int c = 0; c < 3; ++c)
                    if (shown.at(x + 1, y + 1)[c] != site.at(x, y)[c])
                        return ::testing::AssertionFailure()
                               << png << " differs at " << x << "," << y << ": " << int(shown.at(x + 1, y + 1)[c])
                               << " for " << int(site.at(x, y)[c]);
        return ::testing::AssertionSuccess();
    }

    static constexpr char kEnabler[] = "APPLOAD VexiPixaDefImp\n";
    Picture site;
};

// The drawing opened from the folder above its own, which has a pic.tif too: it shows its
// own image.
TEST_F(ImageFiles, ADrawingReadsItsImagesFromItsOwnFolder)
{
    Outcome r = run("", std::string(kEnabler) + "OPEN site/d.pld\nIMAGEFRAME 0\nDISPLAY above.png\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(showsSite("above.png"));

    // Without the file beside it, the search finds the current folder's, and says so.
    std::filesystem::remove(folder.file("site/pic.tif"));
    r = run("", std::string(kEnabler) + "OPEN site/d.pld\nIMAGEFRAME 0\nUNDO\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string elsewhere = "image pic (pic.tif) is not where the drawing names it: it is read from " +
                                  (std::filesystem::canonical(folder.path()) / "pic.tif").string() + ".\n";
    const size_t told = r.err.find("OPEN: " + elsewhere);
    EXPECT_NE(told, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(elsewhere, told + 6 + elsewhere.size()), std::string::npos) << "told once\n" << r.err;
}

// An image whose folder beside the drawing is gone is looked for by its bare name: beside
// the drawing first, then in the current folder.
TEST_F(ImageFiles, AMovedImageIsFoundBesideTheDrawingFirst)
{
    std::filesystem::create_directory(folder.file("site/maps"));
    std::filesystem::copy_file(folder.file("site/pic.tif"), folder.file("site/maps/moved.tif"));
    Outcome r = run("", std::string(kEnabler) + "SAVEAS site/e.pld\nIMAGEATTACH site/maps/moved.tif 0,0\nSAVE\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::rename(folder.file("site/maps/moved.tif"), folder.file("site/moved.tif"));
    std::filesystem::copy_file(folder.file("pic.tif"), folder.file("moved.tif"));
    r = run("", std::string(kEnabler) + "OPEN site/e.pld\nIMAGEFRAME 0\nDISPLAY moved.png\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("OPEN: image moved (maps\\moved.tif) is not where the drawing names it: it is read from " +
                         (std::filesystem::canonical(folder.file("site")) / "moved.tif").string() + ".\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(showsSite("moved.png"));
}

// INSERT and XREF ATTACH from the folder above: the images of the drawing brought in come
// from its folder. An inserted image keeps the name from the drawing it came into.
TEST_F(ImageFiles, InsertedAndReferredDrawingsShowTheirImages)
{
    Outcome r = run("", std::string(kEnabler) +
                            "IMAGEFRAME 0\nINSERT site/d.pld 0,0\nDISPLAY inserted.png\nSAVEAS host.pld\nNEW\n"
                            "IMAGEFRAME 0\nXREF ATTACH site/d.pld 0,0\nDISPLAY referred.png\n"
                            "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(showsSite("inserted.png"));
    // The referred drawing draws its own frames, so only its inside is compared.
    const Picture referred = apptest::readWithPillow(folder.file("referred.png"));
    ASSERT_EQ(referred.width, 42);
    EXPECT_EQ(std::vector<std::uint8_t>(referred.at(5, 5), referred.at(5, 5) + 3),
              std::vector<std::uint8_t>(site.at(4, 4), site.at(4, 4) + 3));

    // host.pld lies beside the yellow pic.tif: it names the site's from its own folder.
    r = run("", std::string(kEnabler) + "OPEN host.pld\nIMAGEFRAME 0\nDISPLAY reopened.png\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(showsSite("reopened.png"));
}

// A drawing saved into a folder below its own or beside it, written out there (WBLOCK),
// or written as exchange text there names its image from there, and so do a new drawing
// saved there and drawings whose external reference it names: each opens, from a third
// folder that has a pic.tif of its own, with the site's picture, also once the folders
// moved together. The drawing left open after SAVEAS keeps showing its image and reading
// its reference.
TEST_F(ImageFiles, ADrawingSavedElsewhereNamesItsFilesFromThere)
{
    for (const char* made : {"site/sub", "sibling", "third", "moved"})
        std::filesystem::create_directory(folder.file(made));
    ASSERT_TRUE(convert("xc:yellow", "third/pic.tif"));
    Outcome r = run("", std::string(kEnabler) + "XREF ATTACH site/d.pld 0,0\nSAVEAS host.pld\nNEW\n"
                                                "IMAGEATTACH site/pic.tif 0,0\nSAVEAS sibling/new.pld\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("", std::string(kEnabler) +
                    "OPEN site/d.pld\nSAVEAS site/sub/below.pld\nSAVEAS sibling/beside.pld\nIMAGEFRAME 0\n"
                    "DISPLAY kept.png\nSAVE\nWBLOCK sibling/written.pld\nPLXOUT sibling/text.plx\n"
                    "OPEN host.pld\nWBLOCK sibling/whole.pld\nSAVEAS sibling/host.pld\nXREF RELOAD\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(showsSite("kept.png"));

    // Opened from the third folder, the drawing shows the site's picture (inside the frames
    // of a referred drawing) and says nothing.
    auto opensWithSite = [&](const std::string& drawing, bool referred) -> ::testing::AssertionResult {
        const std::string read = drawing.ends_with(".plx") ? "PLXIN ../" : "OPEN ../";
        const Outcome o = run("", std::string(kEnabler) + read + drawing +
                                      "\nIMAGEFRAME 0\nDISPLAY ../shown.png\nQUIT DISCARD\n",
                              "cd third &&");
        if (o.status != 0 || !o.err.empty())
            return ::testing::AssertionFailure() << drawing << ": " << o.err;
        if (!referred)
            return showsSite("shown.png") << " (" << drawing << ")";
        const Picture shown = apptest::readWithPillow(folder.file("shown.png"));
        if (shown.width != 42)
            return ::testing::AssertionFailure() << drawing << " shows " << shown.width << " columns";
        for (int y = 2; y < 24; ++y)
            for (int x = 2; x < 40; ++x)
                for (int c = 0; c < 3; ++c)
                    if (shown.at(x, y)[c] != site.at(x - 1, y - 1)[c])
                        return ::testing::AssertionFailure() << drawing << " differs at " << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    for (const char* drawing : {"sibling/new.pld", "site/sub/below.pld", "sibling/beside.pld",
                                "sibling/written.pld", "sibling/text.plx"})
        EXPECT_TRUE(opensWithSite(drawing, false));
    for (const char* drawing : {"sibling/host.pld", "sibling/whole.pld"})
        EXPECT_TRUE(opensWithSite(drawing, true));

    // The names are relative: the folders moved together still hold one another's files.
    std::filesystem::rename(folder.file("site"), folder.file("moved/site"));
    std::filesystem::rename(folder.file("sibling"), folder.file("moved/sibling"));
    EXPECT_TRUE(opensWithSite("moved/sibling/beside.pld", false));
    EXPECT_TRUE(opensWithSite("moved/sibling/whole.pld", true));
}

// planora DRAWING opens the drawing once the applications the input loads first are
// there: their implementations serve its images.
TEST_F(ImageFiles, TheDrawingNamedAtStartShowsItsImages)
{
    const Outcome r = run("site/d.pld", std::string(kEnabler) + "IMAGEFRAME 0\nDISPLAY started.png\nQUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Command: APPLOAD VexiPixaDefImp\nVexiPixaDefImp loaded.\nsite/d.pld opened.\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(showsSite("started.png"));

    // An input of nothing but APPLOAD lines, or none, opens the drawing at its end.
    for (const char* input : {"", "APPLOAD VexiPixaDefImp\n"}) {
        EXPECT_NE(run("site/d.pld", input).out.find("site/d.pld opened.\n"), std::string::npos) << input;
        const Outcome missing = run("missing.pld", input);
        EXPECT_EQ(missing.status, 1) << input;
        EXPECT_NE(missing.err.find("planora: OPEN missing.pld: no file of that name is there\n"), std::string::npos)
            << input << missing.err;
    }
}

// What OPEN and the display say of an image file that is missing, that no codec reads, or
// that its codec finds damaged (a BMP whose header promises more than the file holds).
TEST_F(ImageFiles, AnImageThatDoesNotLoadSaysWhy)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x24 xc:red '" + folder.file("whole.bmp") + "'"));
    const std::string bmp = apptest::slurp(folder.file("whole.bmp"));
    const std::string file = (std::filesystem::canonical(folder.file("site")) / "pic.tif").string();
    struct Case {
        const char* what;
        std::string content;  // empty: no file
        std::string reason;
    } cases[] = {
        {"missing", "", "not found in the drawing's folder, the current folder or the search paths"},
        {"text", "not an image\n", "no codec reads " + file},
        {"cut", bmp.substr(0, 200), file + " is damaged or cut short"},
    };
    std::filesystem::remove(folder.file("pic.tif"));
    for (const Case& c : cases) {
        std::filesystem::remove(folder.file("site/pic.tif"));
        if (!c.content.empty())
            writeFile("site/pic.tif", c.content);
        const Outcome r = run("", std::string(kEnabler) + "OPEN site/d.pld\nDISPLAY shown.png\n");
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_NE(r.err.find("OPEN: image pic (pic.tif) is not loaded: " + c.reason + ".\n"), std::string::npos)
            << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("DISPLAY: image 19 shows its frame only: its file pic.tif did not load: " + c.reason +
                             ".\n"),
                  std::string::npos)
            << c.what << "\n" << r.err;
    }
}

// IMAGES tells, for each image of the drawing in hand, the file the drawing names, where
// that is, whether it is there, and the file the image was read from: its own; another
// the search found in its place; none; and an image edited since it was read.
TEST_F(ImageFiles, ImagesListsTheFilesEachImageNamesAndWasReadFrom)
{
    const std::string site = std::filesystem::canonical(folder.file("site")).string();
    const std::string here = std::filesystem::canonical(folder.path()).string();
    const std::string names = "Image pic: names pic.tif, " + site + "/pic.tif";
    const struct {
        const char* what;
        const char* shell;  // run first
        const char* lines;  // after OPEN site/d.pld
        std::string said;
    } cases[] = {
        {"there", "", "", names + " (there); read from " + site + "/pic.tif.\n1 image definition.\n"},
        {"read from elsewhere", "mv site/pic.tif site.tif", "",
         names + " (missing; looked for at " + site + "/pic.tif and " + here + "/pic.tif); read from " + here +
             "/pic.tif.\n1 image definition.\n"},
        {"not read", "rm pic.tif", "", names + " (missing; looked for at " + site + "/pic.tif and " + here +
                                           "/pic.tif); not read.\n1 image definition.\n"},
        {"edited", "mv site.tif site/pic.tif", "CMDLOAD planora-edit\nIMAGERUB 19 CIRCLE 10,10 4\n",
         names + " (there); read from " + site + "/pic.tif; edited since: the next save writes it to a file of its "
                 "own.\n1 image definition.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.shell) {
            ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && " + c.shell));
        }
        const Outcome r = run("", std::string("APPLOAD VexiIb\nOPEN site/d.pld\n") + c.lines + "IMAGES\nQUIT DISCARD\n");
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t listed = r.out.find("Command: IMAGES\n");
        ASSERT_NE(listed, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(listed + 16, r.out.find("Command: QUIT") - listed - 16), c.said);
    }
}

// A drawing's names separate folders with '\\' (as it stores them): the places IMAGES says
// a missing file was looked for are those the search looks at, in '/'.
TEST_F(ImageFiles, ImagesShowsThePlacesSearchedAsPaths)
{
    std::filesystem::create_directory(folder.file("site/sub"));
    ASSERT_TRUE(convert("xc:navy", "site/sub/in.tif"));
    Outcome r = run("", "APPLOAD VexiIb\nOPEN site/d.pld\nIMAGEATTACH site/sub/in.tif 50,0\nSAVE\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::remove(folder.file("site/sub/in.tif"));
    r = run("", "APPLOAD VexiIb\nOPEN site/d.pld\nIMAGES\nQUIT\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string site = std::filesystem::canonical(folder.file("site")).string();
    const std::string here = std::filesystem::canonical(folder.path()).string();
    EXPECT_NE(r.out.find("Image in: names sub\\in.tif, " + site + "/sub/in.tif (missing; looked for at " + site +
                         "/sub/in.tif and " + here + "/sub/in.tif); not read.\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
