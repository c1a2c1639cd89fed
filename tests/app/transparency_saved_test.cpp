// What a transparency colour hides stays hidden once the drawing has gone to file and come
// back, over every data model: through SAVEAS and OPEN, the exchange text, INSERT into a
// new drawing and WBLOCK; what an image's own file hides comes back as it was, and no more. Each
// picture is compared with Pillow's rendering of the source over the same ground, the
// colour's pixels left out.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;
using apptest::Planora;

// The source over green, one unit a pixel, the pixels of the key (a value as Pillow reads
// the file: a palette index, a gray level, a bitonal 0 or 255, or r,g,b) left out; None
// leaves out only what the file's alpha hides.
constexpr char kRenderer[] = R"(import sys
from PIL import Image
source = Image.open(sys.argv[1])
key = eval(sys.argv[2])
rgba = source.convert('RGBA')
values, shown = source.load(), rgba.load()
for y in range(source.size[1]):
    for x in range(source.size[0]):
        value = values[x, y]
        if key is not None and (value[:3] if isinstance(value, tuple) else value) == key:
            shown[x, y] = (0, 0, 0, 0)
Image.alpha_composite(Image.new('RGBA', source.size, (0, 128, 0, 255)), rgba).convert('RGB').save(sys.argv[3])
)";

// 40 x 30 pixels, each with a black band along the top and a square of the colour hidden.
struct Source {
    const char* name;
    const char* make;  // a shell line writing the file named by $F
    const char* hide;  // the script's line hiding the colour of the image, handle 1C; empty: none
    const char* key;   // what Pillow leaves out
};

// A palette of white, magenta and black, written by Pillow so that the indices are known.
#define PALETTE_SOURCE                                                                                           \
    "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageDraw; im = Image.new('P', (40, 30), 0); "     \
    "im.putpalette([255, 255, 255, 255, 0, 255, 0, 0, 0]); d = ImageDraw.Draw(im); "                           \
    "d.rectangle((0, 0, 39, 4), fill=2); d.rectangle((5, 10, 20, 25), fill=1); im.save(sys.argv[1])\" \"$F\""

// Orange with alpha and a clear square of its own, black like the band: the first clear
// pixel's colour is one the image shows elsewhere.
#define RGBA_SOURCE                                                                                              \
    "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageDraw; im = Image.new('RGBA', (40, 30), "      \
    "(255, 165, 0, 255)); d = ImageDraw.Draw(im); d.rectangle((0, 0, 39, 4), fill=(0, 0, 0, 255)); "           \
    "d.rectangle((5, 10, 20, 25), fill=(255, 0, 255, 255)); d.rectangle((28, 12, 35, 19), fill=(0, 0, 0, 0)); " \
    "im.save(sys.argv[1])\" \"$F\""

const Source kSources[] = {
    // The module keeps no colour for bitonal images: the host shows their paper clear.
    {"bitonal",
     "convert -size 40x30 xc:white -fill black -draw 'rectangle 0,0 39,4' -draw 'rectangle 5,10 20,25' "
     "-type Bilevel -compress Group4 \"$F\"",
     "TRANSPARENCY 1C ON", "255"},
    {"gray",
     "convert -size 40x30 xc:gray70 -fill black -draw 'rectangle 0,0 39,4' -fill gray20 "
     "-draw 'rectangle 5,10 20,25' -type Grayscale -depth 8 \"$F\"",
     "IMAGETRANSPARENCY 1C 51", "51"},
    {"palette", PALETTE_SOURCE, "IMAGETRANSPARENCY 1C 1", "1"},
    {"RGB",
     "convert -size 40x30 xc:white -fill black -draw 'rectangle 0,0 39,4' -fill magenta "
     "-draw 'rectangle 5,10 20,25' -type TrueColor -depth 8 \"$F\"",
     "IMAGETRANSPARENCY 1C 255,0,255", "(255, 0, 255)"},
    {"RGBA", RGBA_SOURCE, "IMAGETRANSPARENCY 1C 255,0,255", "(255, 0, 255)"},
    // No colour set: the module's own colour for the palette (an entry it adds, black) and
    // the first clear pixel of the image with alpha hide nothing more after the trip. The
    // image's own alpha shows only while the image is drawn transparent.
    {"palette, no colour set", PALETTE_SOURCE, "", "None"},
    {"RGBA, no colour set", RGBA_SOURCE, "TRANSPARENCY 1C ON", "None"},
};

class TransparencySaved : public Planora {
protected:
    void SetUp() override
    {
        writeFile("render.py", kRenderer);
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 xc:'rgb(0,128,0)' -type TrueColor -depth 8 '" +
                                         folder.file("under.tif") + "'"));
    }
    void make(const Source& source)
    {
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && F=source.tif && " + source.make))
            << source.name;
    }
    Picture expected(const std::string& key)
    {
        EXPECT_TRUE(PixaTest::runCommand("/usr/bin/python3 '" + folder.file("render.py") + "' '" +
                                         folder.file("source.tif") + "' '" + key + "' '" +
                                         folder.file("expected.png") + "'"));
        return apptest::readWithPillow(folder.file("expected.png"));
    }
    // The edit commands loaded, the green ground (handle 19) and the source over it (1C)
    // attached; before: lines run first on the new drawing.
    static std::string attached(const std::string& before = "")
    {
        return "APPLOAD VexiIb\n" + before +
               "CMDLOAD planora-edit\nIMAGEATTACH under.tif 0,0 1\nIMAGEATTACH source.tif 0,0 1\n";
    }
    static std::string display(const std::string& png) { return "DISPLAY " + png + " WINDOW 0,0 40,30\n"; }
    // The picture equals the rendering, pixel for pixel; the first few that differ are told.
    static void expectSame(const std::string& stage, const Picture& shown, const Picture& wanted)
    {
        SCOPED_TRACE(stage);
        ASSERT_EQ(shown.width, wanted.width);
        ASSERT_EQ(shown.height, wanted.height);
        int differing = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                const std::uint8_t *a = shown.at(x, y), *b = wanted.at(x, y);
                if ((a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) && ++differing <= 3)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << int(a[0]) << "," << int(a[1]) << ","
                                  << int(a[2]) << " for " << int(b[0]) << "," << int(b[1]) << "," << int(b[2]);
            }
        EXPECT_EQ(differing, 0);
    }
};

// Set, saved and opened again; that drawing written as exchange text and read back; the
// saved drawing inserted into a new one; the whole drawing and its two images written out
// and opened: every picture is the rendering's.
TEST_F(TransparencySaved, WhatIsHiddenStaysHiddenThroughSaveExchangeTextInsertAndWblock)
{
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        make(source);
        const Picture wanted = expected(source.key);
        ASSERT_EQ(wanted.width, 40);
        writeFile("trip.scr", attached() + source.hide + "\nIMAGEFRAME 0\n" + display("set.png") +
                                  "SAVEAS saved.pld\nOPEN saved.pld\n" + display("opened.png") +
                                  "WBLOCK whole.pld\nWBLOCK part.pld 19 1C\n" + "PLXOUT saved.plx\nPLXIN saved.plx\n" +
                                  display("exchanged.png") + "NEW\nIMAGEFRAME 0\nINSERT saved.pld 0,0\n" +
                                  display("inserted.png") + "OPEN whole.pld DISCARD\n" + display("whole.png") +
                                  "OPEN part.pld\nIMAGEFRAME 0\n" + display("part.png") + "QUIT DISCARD\n");
        const Outcome r = run("--script trip.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
        for (const char* stage : {"set.png", "opened.png", "exchanged.png", "inserted.png", "whole.png", "part.png"})
            expectSame(stage, apptest::readWithPillow(folder.file(stage)), wanted);
    }
}

// The drawing keeps the colour the image has when it is written, not one it had when it
// was written before (saved, as exchange text or written out): after a colour change, an
// INSERT and a save of an image an edit changed show the new colour alone. A drawing
// read before the edit commands are loaded gets its colour when they are.
TEST_F(TransparencySaved, AColourChangedAfterTheDrawingWasWrittenIsTheOneKept)
{
    make({"palette", PALETTE_SOURCE, "", ""});
    // Black (index 2) hidden in place of magenta (1), the image cut to its lower part.
    Picture wanted = expected("2");
    ASSERT_EQ(wanted.width, 40);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = &wanted.rgb[(size_t(y) * 40 + size_t(x)) * 3];
            p[0] = 0, p[1] = 128, p[2] = 0;
        }
    const struct {
        const char* write;
        const char* read;
    } ways[] = {{"SAVEAS first.pld", "OPEN first.pld"},
                {"PLXOUT first.plx", "PLXIN first.plx"},
                {"WBLOCK first.pld", "OPEN first.pld"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.write);
        writeFile("change.scr", attached("SAVEAS empty.pld\nNEW\n") + "IMAGEFRAME 0\nIMAGETRANSPARENCY 1C 1\n" +
                                    way.write + "\nIMAGETRANSPARENCY 1C 2\nINSERT empty.pld 0,0\n" +
                                    display("inserted.png") + "IMAGECROP 1C RECT 0,0 40,0 40,25 0,25\n" +
                                    display("cropped.png") + "SAVEAS second.pld\nOPEN second.pld\n" +
                                    display("opened.png") + "QUIT\n");
        const Outcome r = run("--script change.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
        expectSame("inserted.png", apptest::readWithPillow(folder.file("inserted.png")), expected("2"));
        expectSame("cropped.png", apptest::readWithPillow(folder.file("cropped.png")), wanted);
        expectSame("opened.png", apptest::readWithPillow(folder.file("opened.png")), wanted);

        writeFile("late.scr", "APPLOAD VexiIb\n" + std::string(way.read) + "\nCMDLOAD planora-edit\n" +
                                  display("late.png") + "QUIT\n");
        const Outcome late = run("--script late.scr");
        ASSERT_EQ(late.status, 0) << late.err;
        expectSame("late.png", apptest::readWithPillow(folder.file("late.png")), expected("1"));
    }
}

// A drawing written with the colour looks the same whatever came first: the host extension
// module, the drawing (opened, read as exchange text, inserted) or the edit commands, or
// none of these; a save by the module alone keeps the colour too, and a save with the
// edit commands writes no file for an image that only shows its colour. An image drawn
// opaque when the drawing was written is drawn opaque again: the drawing keeps whether it
// is drawn transparent, and the colour taken in leaves that as it is. A drawing opened
// before the module shows its images only once it is opened again.
TEST_F(TransparencySaved, WhatIsHiddenDoesNotDependOnWhatWasLoadedFirst)
{
    const char* const orders[] = {
        "APPLOAD VexiIb\nOPEN saved.pld\n",
        "APPLOAD VexiIb\nPLXIN saved.plx\n",
        "APPLOAD VexiIb\nNEW\nIMAGEFRAME 0\nINSERT saved.pld 0,0\n",
        "APPLOAD VexiIb\nOPEN saved.pld\nSAVEAS again.pld\nOPEN again.pld\n",
        "APPLOAD VexiIb\nOPEN saved.pld\nCMDLOAD planora-edit\nSAVEAS again.pld\nOPEN again.pld\n",
        "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN saved.pld\n",
        "OPEN saved.pld\nAPPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN saved.pld\n",
        "APPLOAD VexiIb\nPLXIN marked.plx\n",
        "APPLOAD VexiIb\nCMDLOAD planora-edit\nPLXIN marked.plx\n",
    };
    // The exchange text with the highest byte of each recorded colour set, as the older
    // colour objects keep a colour method there: the colour is the lower three bytes.
    const std::string marking = "import re, sys; t = open(sys.argv[1]).read(); "
                                "open(sys.argv[2], 'w').write(re.sub(r'(\\nDrDbXrecord\\n90\\n)(\\d+)', "
                                "lambda m: m.group(1) + str(int(m.group(2)) | 0x13000000), t))";
    std::vector<Source> sources(std::begin(kSources), std::end(kSources));
    sources.push_back({"RGB, drawn opaque", kSources[3].make, "IMAGETRANSPARENCY 1C 255,0,255\nTRANSPARENCY 1C OFF",
                       "None"});
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        make(source);
        const Picture wanted = expected(source.key);
        writeFile("write.scr", attached() + source.hide + "\nIMAGEFRAME 0\nSAVEAS saved.pld\nPLXOUT saved.plx\nQUIT\n");
        const Outcome written = run("--script write.scr");
        ASSERT_EQ(written.status, 0) << written.err;
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/python3 -c \"" + marking + "\" '" + folder.file("saved.plx") +
                                         "' '" + folder.file("marked.plx") + "'"));
        for (const char* order : orders) {
            SCOPED_TRACE(order);
            writeFile("read.scr", order + display("shown.png") + "QUIT DISCARD\n");
            const Outcome r = run("--script read.scr");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            expectSame("shown.png", apptest::readWithPillow(folder.file("shown.png")), wanted);
            EXPECT_FALSE(PixaTest::fileExists(folder.file("again-source.tif")));
        }
    }
}

// An image of a drawing that another refers to hides what it hides in its own drawing,
// as the same drawing inserted does: attached as an external reference, the edit commands
// loaded before or after, read again, bound (then saved and opened, or taken back),
// referred to through another drawing, and that drawing opened or inserted.
TEST_F(TransparencySaved, AnImageOfAReferencedDrawingHidesWhatItsDrawingHides)
{
    const char* const orders[] = {
        "NEW\nIMAGEFRAME 0\nINSERT saved.pld 0,0\n",
        "NEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\n",
        "CMDLOAD planora-edit\nNEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\n",
        "NEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\nCMDLOAD planora-edit\n",
        "NEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\nXREF RELOAD\n",
        "NEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\nXREF BIND saved\n",
        "NEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\nXREF BIND saved\nUNDO\n",
        "CMDLOAD planora-edit\nNEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\nXREF BIND saved\n"
        "SAVEAS bound.pld\nOPEN bound.pld\n",
        "NEW\nIMAGEFRAME 0\nXREF ATTACH saved.pld 0,0\nXREF BIND saved\nSAVEAS bound.pld\nOPEN bound.pld\n",
        "OPEN refers.pld\n",
        "CMDLOAD planora-edit\nOPEN refers.pld\n",
        "NEW\nIMAGEFRAME 0\nXREF ATTACH refers.pld 0,0\n",
        "NEW\nIMAGEFRAME 0\nINSERT refers.pld 0,0\n",
    };
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        make(source);
        const Picture wanted = expected(source.key);
        writeFile("write.scr", attached() + source.hide +
                                   "\nIMAGEFRAME 0\nSAVEAS saved.pld\nNEW\nIMAGEFRAME 0\n"
                                   "XREF ATTACH saved.pld 0,0\nSAVEAS refers.pld\nQUIT\n");
        const Outcome written = run("--script write.scr");
        ASSERT_EQ(written.status, 0) << written.err;
        for (const char* order : orders) {
            SCOPED_TRACE(order);
            writeFile("read.scr", "APPLOAD VexiIb\n" + std::string(order) + display("shown.png") + "QUIT DISCARD\n");
            const Outcome r = run("--script read.scr");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            expectSame("shown.png", apptest::readWithPillow(folder.file("shown.png")), wanted);
        }
    }
}

// An image with no colour set, edited (cropped, rubbed, deskewed, rubber-sheeted) and each
// edit taken back, is saved and opened as it was: the colour the edits painted with, the
// module's own (for a palette an entry it adds, black), is no colour of the drawing's, and
// a record of it would hide the image's black. The image with alpha is drawn transparent
// to show its own alpha.
TEST_F(TransparencySaved, AnEditTakenBackLeavesNoColourInTheDrawing)
{
    const Source sources[] = {
        {"bitonal", kSources[0].make, "", "None"},
        {"gray", kSources[1].make, "", "None"},
        // Black and white only: Pillow cuts 16-bit levels to 255 where the image shows the
        // high bits.
        {"gray 16",
         "convert -size 40x30 xc:white -fill black -draw 'rectangle 0,0 39,4' -draw 'rectangle 5,10 20,25' "
         "-type Grayscale -depth 16 \"$F\"",
         "", "None"},
        {"palette", PALETTE_SOURCE, "", "None"},
        {"RGB", kSources[3].make, "", "None"},
        {"RGBA", RGBA_SOURCE, "TRANSPARENCY 1C ON", "None"},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        make(source);
        const Picture wanted = expected(source.key);
        writeFile("undone.scr", attached() + source.hide + "\nIMAGEFRAME 0\n" +
                                    "IMAGECROP 1C RECT 0,0 40,0 40,25 0,25\nUNDO\n"
                                    "IMAGERUB 1C WIDTH 2 LINE 2,2 38,28\nUNDO\n"
                                    "IMAGEDESKEW 1C 20,15 0 10\nUNDO\nIMAGERUBBERSHEET 1C TRIANGLES 0,0 1,1 40,0 "
                                    "39,1 40,30 40,29 0,30 1,29\nUNDO\n" + display("undone.png") +
                                    "SAVEAS saved.pld\nOPEN saved.pld\n" + display("opened.png") + "QUIT\n");
        const Outcome r = run("--script undone.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const char* stage : {"undone.png", "opened.png"})
            expectSame(stage, apptest::readWithPillow(folder.file(stage)), wanted);
        // Not even a colour that hides nothing the image shows.
        EXPECT_EQ(apptest::slurp(folder.file("saved.pld")).find("RWKV_XRTRSCLR"), std::string::npos);
    }
}

// A transparency colour taken back leaves nothing of itself in the drawing: set and undone
// (alone, or with a crop after it undone too), the image is saved and opened again, with
// the edit commands and without, as it was before; a colour changed and the change undone
// is saved as the colour before. An image that hides what its file hides shows it
// transparent throughout.
TEST_F(TransparencySaved, AColourTakenBackIsNotSaved)
{
    // The palette of PALETTE_SOURCE, white its file's transparent entry, as a PNG.
    const std::string transparentEntry =
        "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageDraw; im = Image.new('P', (40, 30), 0); "
        "im.putpalette([255, 255, 255, 255, 0, 255, 0, 0, 0]); d = ImageDraw.Draw(im); "
        "d.rectangle((0, 0, 39, 4), fill=2); d.rectangle((5, 10, 20, 25), fill=1); "
        "im.save(sys.argv[1], format='PNG', transparency=0)\" \"$F\"";
    const struct {
        const char* name;
        std::string make;
        const char* steps;  // on the image, handle 1C
        const char* key;    // what stays hidden
    } cases[] = {
        {"gray", kSources[1].make, "IMAGETRANSPARENCY 1C 51\nUNDO", "None"},
        {"palette with a transparent entry", transparentEntry, "TRANSPARENCY 1C ON\nIMAGETRANSPARENCY 1C 1\nUNDO",
         "None"},
        {"RGB, cropped", kSources[3].make,
         "IMAGETRANSPARENCY 1C 255,0,255\nIMAGECROP 1C RECT 0,0 40,0 40,25 0,25\nUNDO\nUNDO", "None"},
        {"RGBA", kSources[4].make, "TRANSPARENCY 1C ON\nIMAGETRANSPARENCY 1C 255,0,255\nUNDO", "None"},
        {"palette, changed", kSources[2].make, "IMAGETRANSPARENCY 1C 1\nIMAGETRANSPARENCY 1C 2\nUNDO", "1"},
        // An RGB colour makes the palette image RGB with alpha; taken back, the image and its
        // colour are a palette's again.
        {"palette, made colour", kSources[2].make, "IMAGETRANSPARENCY 1C 1\nIMAGETRANSPARENCY 1C 0,0,0\nUNDO", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({c.name, c.make.c_str(), "", ""});
        writeFile("undone.scr", attached() + "IMAGEFRAME 0\n" + c.steps + "\n" + display("undone.png") +
                                    "SAVEAS saved.pld\nOPEN saved.pld\n" + display("with.png") + "QUIT\n");
        const Outcome r = run("--script undone.scr");
        ASSERT_EQ(r.status, 0) << r.err;
        writeFile("read.scr", "APPLOAD VexiIb\nOPEN saved.pld\n" + display("without.png") + "QUIT\n");
        const Outcome opened = run("--script read.scr");
        ASSERT_EQ(opened.status, 0) << opened.err;
        expectSame("undone.png", apptest::readWithPillow(folder.file("undone.png")), expected(c.key));
        // The very picture: the same bytes.
        const std::string undone = apptest::slurp(folder.file("undone.png"));
        EXPECT_TRUE(apptest::slurp(folder.file("with.png")) == undone);
        EXPECT_TRUE(apptest::slurp(folder.file("without.png")) == undone);
        EXPECT_EQ(apptest::slurp(folder.file("saved.pld")).find("RWKV_XRTRSCLR") != std::string::npos,
                  c.key != std::string("None"));
    }
}

// A write that fails at its second edited image, as on a full disc, after it wrote the
// first, the image with the colour: with both edits undone, the drawing saved and opened
// again hides what the colour hides. The drawing's long name gives the first image's file
// a path of the 259 bytes a drawing reads an image by, and the second's a longer one, so
// that the second is refused; the first image is written first, its name coming first.
TEST_F(TransparencySaved, AWriteThatFailsAtALaterImageLeavesTheColourToTheNextSave)
{
    const std::string ground = "zground" + std::string(33, 'z');  // 40 characters
    ASSERT_TRUE(PixaTest::runCommand("cp '" + folder.file("under.tif") + "' '" + folder.file(ground + ".tif") + "'"));
    // The first image's file: the folder, '/', the stem, '-', "source" and ".tif".
    const size_t folderPath = std::filesystem::absolute(folder.path()).string().size();
    ASSERT_LT(folderPath, 200u);
    const std::string stem(259 - folderPath - 1 - 1 - 6 - 4, 'd');
    const struct {
        size_t source;  // in kSources
        const char* write;
        const char* extension;
    } cases[] = {{0, "SAVEAS", ".pld"}, {1, "SAVEAS", ".pld"}, {2, "SAVEAS", ".pld"}, {3, "SAVEAS", ".pld"},
                 {4, "SAVEAS", ".pld"}, {6, "PLXOUT", ".plx"}, {3, "PLXOUT", ".plx"}, {2, "WBLOCK", ".pld"}};
    for (const auto& c : cases) {
        const Source& source = kSources[c.source];
        SCOPED_TRACE(std::string(source.name) + ", " + c.write);
        make(source);
        // Read from standard input: the lines after the write that fails still run.
        const Outcome r = typed("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nIMAGEATTACH " + ground +
                                      ".tif 0,0 1\nIMAGEATTACH source.tif 0,0 1\nIMAGEFRAME 0\n" + source.hide +
                                      "\nIMAGECROP 1C RECT 0,0 40,0 40,25 0,25\nIMAGECROP 19 RECT 0,0 40,0 40,25 0,25\n" +
                                      c.write + " " + stem + c.extension + "\nUNDO\nUNDO\nSAVEAS saved.pld\n"
                                      "OPEN saved.pld\n" + display("opened.png") + "QUIT\n");
        EXPECT_NE(r.err.find("the edited image " + ground + " cannot be written"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("saved.pld opened."), std::string::npos) << r.out << r.err;
        expectSame("opened.png", apptest::readWithPillow(folder.file("opened.png")), expected(source.key));
    }
}

}  // namespace
