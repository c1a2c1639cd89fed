// planora's commands on drawing files, run as a user runs them: each result read back (the
// files themselves, what a later OPEN finds, the picture a DISPLAY makes against
// ImageMagick), the events and messages of each flow in a script run's event log, and the
// bad input a user gives.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;

// A .pld file as its documented layout gives it: the drawing version, the handle seed, the
// header variables' bytes and, by handle, each object's class name, owner and data.
struct PldObject {
    std::string className;
    std::uint64_t owner = 0;
    std::string data;
    friend bool operator==(const PldObject&, const PldObject&) = default;
};
struct Pld {
    bool ok = false;
    std::uint32_t version = 0;
    std::uint64_t seed = 0;
    std::string header;
    std::map<std::uint64_t, PldObject> objects;
};

Pld readPld(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    const std::string file(bytes.begin(), bytes.end());
    size_t at = 0;
    auto take = [&](size_t n, std::uint64_t& value) {
        value = 0;
        if (file.size() - at < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            value |= std::uint64_t(std::uint8_t(file[at + i])) << (8 * i);
        at += n;
        return true;
    };
    auto block = [&](std::string& out) {
        std::uint64_t n = 0;
        if (!take(4, n) || file.size() - at < n)
            return false;
        out = file.substr(at, n);
        at += n;
        return true;
    };
    Pld pld;
    std::uint64_t container = 0, version = 0, count = 0;
    if (file.compare(0, 8, "PLNRDRAW") != 0)
        return pld;
    at = 8;
    if (!take(4, container) || !take(4, version) || !take(8, pld.seed) || !block(pld.header) || !take(4, count))
        return pld;
    pld.version = std::uint32_t(version);
    std::vector<std::string> classes;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string record;
        // The record starts with the C++ name: a string item (tag 9, u32 count, bytes).
        if (!block(record) || record.size() < 5 || record[0] != 9)
            return pld;
        std::uint32_t n = 0;
        std::memcpy(&n, record.data() + 1, 4);
        classes.push_back(record.substr(5, n));
    }
    if (!take(4, count))
        return pld;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t handle = 0, index = 0;
        PldObject object;
        if (!take(8, handle) || !take(4, index) || !take(8, object.owner) || !block(object.data) ||
            index >= classes.size())
            return pld;
        object.className = classes[index];
        pld.objects[handle] = object;
    }
    pld.ok = at == file.size() && container == 1;
    return pld;
}

std::string bytesOf(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The picture's pixels that are not white: their bounding box, or an empty one.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    friend bool operator==(const Box&, const Box&) = default;
};
Box inkBox(const apptest::Picture& picture)
{
    Box box;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (p[0] != 255 || p[1] != 255 || p[2] != 255)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    return box;
}

// The events of saving a drawing, as a script run's log shows them.
std::string saved(const std::string& file) { return "E 9\nE beginSave " + file + "\nE saveComplete " + file + "\n"; }
const char kReplaced[] = "E 4\nE databaseToBeDestroyed\nE 3\n";

class DrawingFiles : public apptest::Planora {
protected:
    // A 40 x 24 TIFF made by ImageMagick from its description of a picture.
    void image(const std::string& name, const std::string& picture)
    {
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x24 " + picture +
                                         " -type TrueColor -depth 8 '" + folder.file(name) + "'"));
    }
    // A drawing holding the image at the origin, one unit a pixel, saved by planora.
    void drawing(const std::string& name, const std::string& imageFile)
    {
        const Outcome r = run("", "APPLOAD VexiPixaDefImp\nIMAGEATTACH " + imageFile + " 0,0\nSAVEAS " + name + "\n");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static constexpr char kEnabler[] = "APPLOAD VexiPixaDefImp\n";
};

TEST_F(DrawingFiles, SaveAsOpenSaveAsGiveTheSameFileWithTheEventsInOrder)
{
    image("pic.tif", "gradient:red-blue");
    writeFile("files.scr", std::string("APPLOAD E\n") + kEnabler +
                               "IMAGEATTACH pic.tif 5,6 2 30\nSAVEAS a.pld\nOPEN a.pld\nSAVEAS b.pld\n"
                               "SAVEAS c.pld VERSION 21\nOPEN c.pld\nSAVE\nSAVEAS d.pld VERSION 21\nQUIT\n");
    const Outcome r = run("--script files.scr " + eventApp());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(bytesOf(folder.file("a.pld")), bytesOf(folder.file("b.pld")));
    EXPECT_EQ(bytesOf(folder.file("c.pld")), bytesOf(folder.file("d.pld")));
    const Pld a = readPld(folder.file("a.pld")), c = readPld(folder.file("c.pld"));
    ASSERT_TRUE(a.ok && c.ok);
    EXPECT_EQ(a.version, 25u);
    // SAVE keeps the version the drawing was read at.
    EXPECT_EQ(c.version, 21u);
    EXPECT_EQ(c.objects, a.objects);
    EXPECT_NE(r.out.find("Command: OPEN a.pld\na.pld opened.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("c.pld saved as version 21.\n"), std::string::npos);
    EXPECT_EQ(log(), "E 1\n" + saved("a.pld") + kReplaced + saved("b.pld") + saved("c.pld") + kReplaced +
                         saved("c.pld") + saved("d.pld") + "E 13\nE 8\nE 4\nE databaseToBeDestroyed\nE 2\n");
}

// The drawing read back from its exchange text and saved is the drawing saved before,
// object by object: tables, dictionaries, the image's definition, entity and reactor.
TEST_F(DrawingFiles, ExchangeTextOutAndInGivesTheDrawingObjectByObject)
{
    image("pic.tif", "gradient:red-blue");
    writeFile("text.scr", std::string("APPLOAD E\n") + kEnabler +
                              "IMAGEATTACH pic.tif 5,6 2 30\nIMAGEATTACH pic.tif 100,0\nIMAGECLIP 1C RECT 102,2 130,20\n"
                              "SAVEAS a.pld\nPLXOUT a.plx\nPLXIN a.plx\nSAVEAS b.pld\nQUIT\n");
    const Outcome r = run("--script text.scr " + eventApp());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("nothing changed"), std::string::npos) << r.out;
    const Pld a = readPld(folder.file("a.pld")), b = readPld(folder.file("b.pld"));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(b.version, a.version);
    EXPECT_EQ(b.seed, a.seed);
    EXPECT_EQ(b.header, a.header);
    EXPECT_EQ(b.objects.size(), a.objects.size());
    for (const auto& [handle, object] : a.objects) {
        const auto found = b.objects.find(handle);
        ASSERT_NE(found, b.objects.end()) << "handle " << std::hex << handle;
        EXPECT_EQ(found->second, object) << "handle " << std::hex << handle << " " << object.className;
    }
    EXPECT_NE(log().find("E beginDxfOut\nE dxfOutComplete\nE beginDxfIn\nE dxfInComplete\n" + std::string(kReplaced)),
              std::string::npos)
        << log();

    // The exchange text is planora's own, no DXF: the DXF commands say so and write nothing.
    const Outcome dxf = typed("", "DXFOUT a.dxf\n");
    EXPECT_NE(dxf.err.find("DXFOUT: planora reads and writes no DXF; its exchange text is .plx (PLXOUT, PLXIN)"),
              std::string::npos)
        << dxf.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("a.dxf")));

    // A drawing read from exchange text has no drawing file of its own yet.
    const Outcome unnamed = typed("", std::string(kEnabler) + "PLXIN a.plx\nSAVE\nLIST\n");
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_NE(unnamed.err.find("SAVE: the drawing has no file yet (SAVEAS one)"), std::string::npos) << unnamed.err;
    EXPECT_NE(unnamed.out.find("2 entities in model space."), std::string::npos);
}

// Each kind of drawing a user makes reads back from its exchange text as it was: written
// out again it is the same text, and it shows the same pixels, read back from the text and
// again from the drawing saved after it. (The drawing is saved and opened first, so that it
// names its files as a drawing read does.) The custom images of CUSTOMATTACH used to be
// refused as damaged text (their entity read past the end of its record), the frame
// setting was left out of the text, and a band set read back was said to be read from
// elsewhere than the drawing names it.
TEST_F(DrawingFiles, EveryKindOfDrawingReadsBackFromItsExchangeText)
{
    image("pic.tif", "gradient:red-blue -fill lime -draw 'rectangle 2,2 9,7'");
    drawing("part.pld", "pic.tif");
    auto at = [&](const std::string& name) { return " '" + folder.file(name) + "'"; };
    const std::string place = " -a_srs EPSG:32617 -a_ullr 500000 4400000 500400 4399700";
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 -seed 5 plasma:fractal -colorspace gray -depth 16" +
                                     at("dem.png")) &&
                PixaTest::runCommand("gdal_translate -q -ot Int16 -scale 0 65535 0 1500" + place + at("dem.png") +
                                     at("dem.tif")) &&
                PixaTest::runCommand("gdal_translate -q -of USGSDEM" + at("dem.tif") + at("terrain.dem")) &&
                PixaTest::runCommand("/usr/bin/convert -size 40x30 -seed 9 plasma:fractal -depth 8" + at("scene.png")) &&
                PixaTest::runCommand("gdal_translate -q" + place + at("scene.png") + at("scene.tif")));
    // The band set the custom images module shows through a band assignment.
    for (int band = 1; band <= 3; ++band)
        ASSERT_TRUE(PixaTest::runCommand("gdal_translate -q -b " + std::to_string(band) + at("scene.tif") +
                                         at("L71017033_03320020610_B" + std::to_string(band) + "0.TIF")));
    const std::string edits = "APPLOAD VexiIb\nCMDLOAD planora-edit\n"
                              "COLORMAP relief HILLSHADE INTERPOLATE 300 0,96,0 900 200,180,60 1500 255,255,255\n";
    const struct Case {
        const char* what;
        std::string arguments, commands;
        // The transparent colour's record is made anew, under a new handle, each time the
        // drawing comes in: the text differs in that handle only.
        bool sameText = true;
    } cases[] = {
        {"a USGS DEM through a colour map", "", edits + "CUSTOMATTACH terrain.dem 0,0 COLORMAP relief\n"},
        {"an integer GeoTIFF through a colour map, clipped and turned", "",
         edits + "CUSTOMATTACH dem.tif 5,5 1.5 20 COLORMAP relief\nIMAGECLIP 1B POLY 2,2 30,4 20,25\n"},
        {"a band set through a band assignment, a DEM through the module's map",
         "--app Custom=" PLANORA_CUSTOM_IMAGES_APP, "APPLOAD VexiPixaDefImp\nAPPLOAD Custom\n"},
        {"images clipped, adjusted, shown transparent, without frames", "",
         edits + "IMAGEATTACH pic.tif 0,0\nIMAGECLIP 1B POLY 1,1 30,2 20,20\nIMAGEATTACH pic.tif 50,0 2 30\n"
                 "IMAGECLIP 1E RECT 52,2 120,30\nIMAGEADJUST 1E 70 40 20\nTRANSPARENCY 1B ON\nIMAGEFRAME 0\n"},
        {"an image with a transparent colour", "",
         edits + "IMAGEATTACH pic.tif 0,0\nTRANSPARENCY 1B ON\nIMAGETRANSPARENCY 1B 255,0,0\n", false},
        {"an inserted drawing, an external reference and a custom image", "",
         edits + "INSERT part.pld 5,5\nXREF ATTACH part.pld 60,0 2\nCUSTOMATTACH terrain.dem 0,40 COLORMAP relief\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The module names the band files from the folder, by absolute names as CUSTOMATTACH does.
        const Outcome r = run(c.arguments,
                              c.commands + "SAVEAS a.pld\nOPEN a.pld\nDISPLAY a.png\nPLXOUT a.plx\nPLXIN a.plx\n"
                                           "DISPLAY b.png\nPLXOUT b.plx\nSAVEAS b.pld\nOPEN b.pld\nDISPLAY c.png\nQUIT\n",
                              "CUSTOM_IMAGES_DIR='" + folder.path() + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.status != 0)
            continue;
        EXPECT_EQ(r.err, "");
        const std::string text = bytesOf(folder.file("a.plx"));
        EXPECT_NE(text.find("\nEOF\n"), std::string::npos);
        if (c.sameText) {
            EXPECT_TRUE(bytesOf(folder.file("b.plx")) == text) << "the exchange text read back writes other text";
        }
        const apptest::Picture shown = apptest::readWithPillow(folder.file("a.png"));
        ASSERT_GT(shown.width, 0);
        EXPECT_NE(inkBox(shown), Box{});
        for (const char* again : {"b.png", "c.png"}) {
            const apptest::Picture read = apptest::readWithPillow(folder.file(again));
            EXPECT_EQ(read.width, shown.width) << again;
            EXPECT_EQ(read.height, shown.height) << again;
            EXPECT_TRUE(read.rgb == shown.rgb) << again << " shows other pixels than the drawing written";
        }
    }
}

// A drawing holding an image, inserted at (60, 10) twice its size and turned a quarter:
// the picture is ImageMagick's doubled and turned image at that place, on white, and an
// UNDO leaves white.
TEST_F(DrawingFiles, AnInsertedDrawingShowsItsImageAtTheInsertsPlaceAndScale)
{
    image("pic.tif", "gradient:red-blue -fill lime -draw 'rectangle 2,2 9,7'");
    drawing("part.pld", "pic.tif");
    writeFile("insert.scr", std::string("APPLOAD E\n") + kEnabler +
                                "IMAGEFRAME 0\nINSERT part.pld 60,10 2 90\nLIST\nDISPLAY in.png WINDOW 0,0 100,100\n"
                                "UNDO\nLIST\nDISPLAY out.png WINDOW 0,0 100,100\nQUIT DISCARD\n");
    const Outcome r = run("--script insert.scr " + eventApp());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("part.pld inserted: 1 entities.\nCommand: LIST\nDrDbRasterImage"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("INSERT undone.\nCommand: LIST\n0 entities in model space."), std::string::npos) << r.out;
    EXPECT_NE(log().find("E beginDeepClone 9\nE otherInsert\nE beginDeepCloneXlation\nE endDeepClone\n"),
              std::string::npos)
        << log();

    // The image covers x 12 to 60 and y 10 to 90 of the drawing; the picture's y runs down
    // from y = 100.
    ASSERT_TRUE(PixaTest::runCommand(
        "cd '" + folder.path() + "' && /usr/bin/convert -size 100x100 xc:white '(' pic.tif -sample 200% -rotate -90 ')' "
        "-geometry +12+10 -composite -depth 8 rgb:reference.rgb"));
    const PixaTest::Bytes expected = PixaTest::readFileBytes(folder.file("reference.rgb"));
    const apptest::Picture picture = apptest::readWithPillow(folder.file("in.png"));
    ASSERT_EQ(picture.width, 100);
    ASSERT_EQ(picture.height, 100);
    ASSERT_EQ(expected.size(), picture.rgb.size());
    double sum = 0;
    long count = 0;
    int stray = 0;
    for (int y = 1; y < 99; ++y)
        for (int x = 1; x < 99; ++x) {
            const bool inside = x >= 14 && x < 58 && y >= 12 && y < 88;
            const bool outside = x < 11 || x > 60 || y < 9 || y > 90;
            const std::uint8_t* p = picture.at(x, y);
            if (outside && (p[0] != 255 || p[1] != 255 || p[2] != 255))
                ++stray;
            if (!inside)
                continue;
            // Each pixel against the closest of the reference's pixel and its neighbours: the
            // display's resampling places an edge within a pixel of ImageMagick's.
            double best = 1e9;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::uint8_t* e = &expected[(size_t(y + dy) * 100 + size_t(x + dx)) * 3];
                    double d = 0;
                    for (int k = 0; k < 3; ++k)
                        d += double(p[k] - e[k]) * double(p[k] - e[k]);
                    best = std::min(best, d);
                }
            sum += best;
            count += 3;
        }
    EXPECT_EQ(stray, 0) << "pixels other than white outside the inserted image";
    const double mse = sum / double(count);
    EXPECT_GT(mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), 30.0);
    EXPECT_EQ(inkBox(apptest::readWithPillow(folder.file("out.png"))), Box{});
}

// Written out whole and with chosen entities only; each file opens with what was written,
// where it was. The host's own images show their frames.
TEST_F(DrawingFiles, WblockWritesADrawingThatOpensWithTheChosenEntitiesOnly)
{
    image("pic.tif", "gradient:red-blue");
    writeFile("wblock.scr", "APPLOAD E\nIMAGEATTACH pic.tif 0,0\nIMAGEATTACH pic.tif 50,0\nWBLOCK all.pld\n"
                            "WBLOCK one.pld 1C\nOPEN all.pld DISCARD\nLIST\nDISPLAY all.png WINDOW 0,0 100,30\nOPEN one.pld\nLIST\n"
                            "DISPLAY one.png WINDOW 0,0 100,30\nQUIT\n");
    const Outcome r = run("--script wblock.scr " + eventApp());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("all.pld opened.\nCommand: LIST\nDrDbRasterImage  handle 17\nDrDbRasterImage  handle 18\n"
                         "2 entities in model space."),
              std::string::npos)
        << r.out;
    const size_t one = r.out.find("one.pld opened.\nCommand: LIST\nDrDbRasterImage  handle ");
    ASSERT_NE(one, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1 entities in model space.", one), std::string::npos) << r.out;
    // The frames: both images from x = 0, the chosen one from x = 50 only.
    const Box all = inkBox(apptest::readWithPillow(folder.file("all.png")));
    const Box chosen = inkBox(apptest::readWithPillow(folder.file("one.png")));
    EXPECT_LE(all.left, 1);
    EXPECT_GE(all.right, 89);
    EXPECT_GE(chosen.left, 49);
    EXPECT_EQ(chosen.right, all.right);
    const std::string flow = "E beginWblockObjects\nE beginDeepClone 11\nE beginDeepCloneXlation\nE endDeepClone\nE endWblock\n";
    EXPECT_NE(log().find("E wblockNotice\nE beginWblock\n" + flow + "E databaseToBeDestroyed\nE wblockNotice\n"
                         "E beginWblock point\n" + flow),
              std::string::npos)
        << log();

    const Outcome wrong = typed("", "IMAGEATTACH pic.tif 0,0\nWBLOCK x.pld 19 FFFF\nWBLOCK y.pld 18\nWBLOCK z.pld 1G\n");
    EXPECT_EQ(wrong.status, 1);
    for (const char* said : {"WBLOCK x.pld: handle FFFF names no entity of the drawing",
                             "WBLOCK y.pld: handle 18 names no entity of the drawing",
                             "WBLOCK z.pld: handle 1G names no entity of the drawing"})
        EXPECT_NE(wrong.err.find(said), std::string::npos) << said << "\n" << wrong.err;
    for (const char* file : {"x.pld", "y.pld", "z.pld"})
        EXPECT_FALSE(std::filesystem::exists(folder.file(file))) << file;
}

// A bound reference is a plain block of the referenced drawing's contents: the drawing
// saved shows the image with the referenced file gone. UNDO makes it a reference again.
TEST_F(DrawingFiles, BindLeavesAPlainBlock)
{
    image("red.tif", "xc:red");
    drawing("ref.pld", "red.tif");
    writeFile("bind.scr", std::string("APPLOAD E\n") + kEnabler +
                              "XREF ATTACH ref.pld 10,20 2\nXREF BIND ref\nSAVEAS bound.pld\nUNDO\nXREF RELOAD\n"
                              "XREF BIND nosuch\n");
    const Outcome r = run("--script bind.scr " + eventApp());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("External reference ref bound: a plain block now.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("XREF undone.\nCommand: XREF RELOAD\nExternal reference ref reloaded from ref.pld.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("XREF BIND nosuch: the drawing has no block nosuch"), std::string::npos) << r.err;
    EXPECT_NE(log().find("E beginDeepClone 3\nE beginDeepCloneXlation\nE endDeepClone\n"), std::string::npos) << log();
    EXPECT_EQ(bytesOf(folder.file("bound.pld")).find("ref.pld"), std::string::npos) << "the bound block keeps a path";

    std::filesystem::remove(folder.file("ref.pld"));
    const Outcome opened = typed("", std::string(kEnabler) + "OPEN bound.pld\nLIST\nDISPLAY view.png WINDOW 0,0 100,80\n"
                                                           "XREF BIND ref\nXREF BIND *Model_Space\n");
    EXPECT_EQ(opened.status, 1);
    EXPECT_EQ(opened.err.find("unresolved"), std::string::npos) << opened.err;
    EXPECT_NE(opened.out.find("DrDbBlockReference"), std::string::npos) << opened.out;
    const apptest::Picture picture = apptest::readWithPillow(folder.file("view.png"));
    ASSERT_EQ(picture.width, 100);
    const std::uint8_t* p = picture.at(50, 36);
    EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    for (const char* said : {"XREF BIND ref: ref is no external reference",
                             "XREF BIND *Model_Space: *Model_Space is no external reference"})
        EXPECT_NE(opened.err.find(said), std::string::npos) << said << "\n" << opened.err;
}

// A drawing holding an elevation image (a custom image) written out, inserted and bound:
// each copy of the definition takes the bands the copy hands it, and gives back what it
// held before, so that the run ends with no memory lost (the sanitizer build's leak check
// fails the run otherwise; the copies used to leak a band set each). What was written out
// or inserted shows the image as the drawing did.
TEST_F(DrawingFiles, AnElevationImageWrittenOutInsertedOrBoundLosesNoMemory)
{
    ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 8x6 gradient: -colorspace gray -depth 16 '" +
                                     folder.file("heights.tif") + "'"));
    const Outcome made = run("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nCOLORMAP relief 0 0,96,0 65535 255,255,255\n"
                                 "CUSTOMATTACH heights.tif 0,0 COLORMAP relief\nIMAGEFRAME 0\n"
                                 "DISPLAY part.png WINDOW 0,0 8,6\nSAVEAS part.pld\nWBLOCK out.pld\nQUIT\n");
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome r = run("", "APPLOAD VexiIb\nOPEN out.pld\nIMAGEFRAME 0\nDISPLAY out.png WINDOW 0,0 8,6\nNEW DISCARD\n"
                              "IMAGEFRAME 0\nINSERT part.pld 0,0\nDISPLAY in.png WINDOW 0,0 8,6\nNEW DISCARD\n"
                              "XREF ATTACH part.pld 0,0\nXREF BIND part\nLIST\nQUIT DISCARD\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("External reference part bound"), std::string::npos) << r.out;
    const apptest::Picture part = apptest::readWithPillow(folder.file("part.png"));
    ASSERT_EQ(part.width, 8);
    for (const char* copy : {"out.png", "in.png"}) {
        const apptest::Picture shown = apptest::readWithPillow(folder.file(copy));
        EXPECT_EQ(shown.width, part.width) << copy;
        EXPECT_TRUE(shown.rgb == part.rgb) << copy;
    }
}

// A bound reference's drawing referred to others, each with an image: they become the
// drawing's own references, read and shown at once, as they were before the bind, after
// UNDO and once the drawing is saved and opened. The drawing bound lies in a folder of its
// own, where its references' names lead.
TEST_F(DrawingFiles, ABoundReferenceShowsTheDrawingsItReferredTo)
{
    std::filesystem::create_directory(folder.file("sub"));
    image("sub/red.tif", "xc:red");
    image("sub/blue.tif", "xc:blue -fill yellow -draw 'rectangle 5,5 15,15'");
    const Outcome made = run("", std::string(kEnabler) + "IMAGEATTACH sub/blue.tif 0,0\nSAVEAS sub/d.pld\nNEW\n"
                                                           "IMAGEATTACH sub/red.tif 0,0\nXREF ATTACH sub/d.pld 30,10\n"
                                                           "SAVEAS sub/c.pld\nNEW\nXREF ATTACH sub/c.pld 5,5\n"
                                                           "SAVEAS sub/b.pld\n");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string show = " WINDOW 0,0 80,50\n";
    const Outcome r = run("", std::string(kEnabler) + "XREF ATTACH sub/b.pld 0,0\nDISPLAY attached.png" + show +
                                  "XREF BIND b\nDISPLAY bound.png" + show + "UNDO\nDISPLAY undone.png" + show +
                                  "XREF BIND b\nSAVEAS a.pld\nOPEN a.pld\nDISPLAY opened.png" + show + "QUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Red from (5,5), blue and yellow from (35,15): y up, the picture's row 0 at y 50.
    const apptest::Picture attached = apptest::readWithPillow(folder.file("attached.png"));
    ASSERT_EQ(attached.width, 80);
    const auto colour = [&](int x, int y) {
        const std::uint8_t* p = attached.at(x, 50 - y);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    EXPECT_EQ(colour(10, 10), "255,0,0");
    EXPECT_EQ(colour(70, 20), "0,0,255");
    EXPECT_EQ(colour(45, 33), "255,255,0");
    const std::string picture = bytesOf(folder.file("attached.png"));
    for (const char* same : {"bound.png", "undone.png", "opened.png"})
        EXPECT_TRUE(bytesOf(folder.file(same)) == picture) << same;
}

// The host drawing stays open while the drawing it refers to changes on disk: planora
// reads its commands from a pipe, and the test changes the file between them.
TEST_F(DrawingFiles, AnExternalReferenceShowsItsDrawingAndReloadShowsItsChange)
{
    image("red.tif", "xc:red");
    image("blue.tif", "xc:blue");
    drawing("ref.pld", "red.tif");
    const std::string command = "cd '" + folder.path() + "' && " PLANORA_EXE " > pipe.out 2> pipe.err";
    std::FILE* input = popen(command.c_str(), "w");
    ASSERT_NE(input, nullptr);
    std::fputs("APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\nXREF ATTACH ref.pld 10,20 2\nDISPLAY one.png WINDOW 0,0 100,80\n",
               input);
    std::fflush(input);
    // The picture is renamed into place once written whole: wait for it (up to two minutes,
    // for a busy machine) before the referenced drawing changes under planora.
    const auto shown = [&] { return std::filesystem::exists(folder.file("one.png")); };
    for (int i = 0; i < 1200 && !shown(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!shown()) {
        std::fputs("QUIT DISCARD\n", input);
        pclose(input);
        FAIL() << "planora showed no first picture: " << apptest::slurp(folder.file("pipe.err"));
    }
    drawing("ref.pld", "blue.tif");
    std::fputs("XREF RELOAD\nDISPLAY two.png WINDOW 0,0 100,80\nQUIT DISCARD\n", input);
    const int raw = pclose(input);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << apptest::slurp(folder.file("pipe.err"));
    const std::string out = apptest::slurp(folder.file("pipe.out"));
    EXPECT_NE(out.find("ref.pld attached as external reference ref.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("External reference ref reloaded from ref.pld.\n"), std::string::npos) << out;

    // 80 x 48 units from (10, 20): picture columns 10 to 89, rows 80 - 68 = 12 to 59.
    struct Shown {
        const char* file;
        std::uint8_t r, b;
    };
    for (Shown shown : {Shown{"one.png", 255, 0}, Shown{"two.png", 0, 255}}) {
        const apptest::Picture picture = apptest::readWithPillow(folder.file(shown.file));
        ASSERT_EQ(picture.width, 100) << shown.file;
        // The referenced drawing draws its own frames, a pixel outside the image.
        EXPECT_EQ(inkBox(picture), (Box{9, 11, 90, 60})) << shown.file;
        const std::uint8_t* p = picture.at(50, 36);
        EXPECT_TRUE(p[0] == shown.r && p[1] == 0 && p[2] == shown.b)
            << shown.file << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
}

// An external reference whose file went missing stays unresolved: the drawing opens with
// it, shows nothing of it, and RELOAD says so.
TEST_F(DrawingFiles, AMissingExternalReferenceStaysUnresolved)
{
    image("red.tif", "xc:red");
    drawing("ref.pld", "red.tif");
    Outcome r = typed("", std::string(kEnabler) + "XREF ATTACH ref.pld 0,0\nSAVEAS host.pld\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::remove(folder.file("ref.pld"));
    r = typed("", std::string(kEnabler) + "OPEN host.pld\nLIST\nDISPLAY view.png WINDOW 0,0 40,24\nXREF RELOAD\n"
                                        "XREF ATTACH ref.pld 0,0\nXREF ATTACH host.pld 0,0\nNEW\nXREF RELOAD\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("OPEN: external reference ref (ref.pld) stays unresolved: not found.\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("DrDbBlockReference"), std::string::npos) << r.out;
    EXPECT_EQ(inkBox(apptest::readWithPillow(folder.file("view.png"))), Box{});
    for (const char* said : {"XREF RELOAD: unresolved; ref (ref.pld): not found",
                             "XREF ATTACH ref.pld: cannot read ref.pld: no file of that name is there\n",
                             "XREF ATTACH host.pld: a drawing cannot refer to itself",
                             "XREF RELOAD: the drawing has no external references"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
}

// Each UNDO takes back what one command changed, the latest first; a command that changed
// nothing (a display) is not counted, and a drawing opened starts with nothing to undo.
TEST_F(DrawingFiles, UndoTakesBackTheLastCommand)
{
    image("pic.tif", "gradient:red-blue");
    drawing("part.pld", "pic.tif");
    writeFile("undo.scr", std::string(kEnabler) +
                              "IMAGEATTACH pic.tif 0,0\nINSERT part.pld 100,0\nXREF ATTACH part.pld 0,100\n"
                              "DISPLAY all.png\nUNDO\nLIST\nUNDO\nLIST\nUNDO\nLIST\nOPEN part.pld DISCARD\nUNDO\nLIST\n");
    const Outcome r = run("--script undo.scr");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("XREF undone.\nCommand: LIST\nDrDbRasterImage  handle 19\nDrDbRasterImage  handle 1B\n"
                         "2 entities in model space.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("INSERT undone.\nCommand: LIST\nDrDbRasterImage  handle 19\n1 entities in model space.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("IMAGEATTACH undone.\nCommand: LIST\n0 entities in model space.\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("UNDO: nothing to undo"), std::string::npos) << r.err;
    // The script stopped at that UNDO.
    EXPECT_TRUE(r.out.ends_with("part.pld opened.\nCommand: UNDO\n")) << r.out;
}

TEST_F(DrawingFiles, OpenOfAMissingDamagedOrTruncatedFileSaysWhyAndKeepsTheDrawing)
{
    image("pic.tif", "gradient:red-blue");
    drawing("good.pld", "pic.tif");
    const std::string good = bytesOf(folder.file("good.pld"));
    writeFile("truncated.pld", good.substr(0, good.size() / 2));
    // The first header item's tag (after the magic, two versions, the seed and the block's
    // size) made one no item has.
    std::string damaged = good;
    damaged[28] = 0x63;
    writeFile("damaged.pld", damaged);
    writeFile("empty.pld", "");
    writeFile("broken.plx", "0\nPLNRDXF\n90\nnot a number\n");
    std::filesystem::create_directory(folder.file("folder.pld"));
    const Outcome r = typed(eventApp(), std::string("APPLOAD E\n") + kEnabler +
                                          "IMAGEATTACH pic.tif 0,0\nOPEN missing.pld DISCARD\nOPEN truncated.pld DISCARD\n"
                                          "OPEN damaged.pld DISCARD\nOPEN empty.pld DISCARD\nOPEN folder.pld DISCARD\n"
                                          "PLXIN broken.plx DISCARD\nLIST\n");
    EXPECT_EQ(r.status, 1);
    for (const char* said : {"OPEN missing.pld: no file of that name is there\n",
                             "OPEN truncated.pld: damaged or truncated, or not a drawing (eFilerError (90))",
                             "OPEN damaged.pld: damaged or truncated, or not a drawing (eFilerError (90))",
                             "OPEN empty.pld: damaged or truncated, or not a drawing (eFilerError (90))",
                             "OPEN folder.pld: a folder, not a file (eFileAccessRefused (72))",
                             "PLXIN broken.plx: damaged or truncated, or not a drawing (eFilerError (90))"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    EXPECT_NE(r.out.find("1 entities in model space."), std::string::npos) << r.out;
    // No application heard of a drawing going or coming.
    EXPECT_EQ(log(), "E 1\nE beginDxfIn\nE abortDxfIn\nE 13\nE 8\nE 4\nE databaseToBeDestroyed\nE 2\n");

    // A script stops there with status 1.
    writeFile("stop.scr", "OPEN truncated.pld\nSAVEAS never.pld\n");
    EXPECT_EQ(run("--script stop.scr").status, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("never.pld")));
}

// A save that fails part way (the file size limit stops the write) is reported as such and
// leaves the file the drawing came from as it was: no partial file beside it, and none of
// the run's temporary files.
TEST_F(DrawingFiles, ASaveThatCannotWriteKeepsTheOldFile)
{
    image("pic.tif", "gradient:red-blue");
    drawing("a.pld", "pic.tif");
    const std::string before = bytesOf(folder.file("a.pld"));
    ASSERT_LT(before.size(), 4096u);
    std::filesystem::create_directory(folder.file("tmp"));
    const Outcome r = typed("", std::string(kEnabler) + "OPEN a.pld\nIMAGEATTACH pic.tif 50,0\nIMAGEATTACH pic.tif 100,0\n"
                                                      "SAVE\nPLXOUT a.plx\nLIST\n",
                          "env TMPDIR='" + folder.file("tmp") + "' prlimit --fsize=4096");
    EXPECT_EQ(r.status, 1);
    for (const char* said : {"SAVE a.pld: cannot be written: File too large (eFileAccessRefused (72)); the file stays as it was",
                             "PLXOUT a.plx: cannot be written: File too large (eFileAccessRefused (72))"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    EXPECT_NE(r.out.find("3 entities in model space."), std::string::npos);
    EXPECT_EQ(bytesOf(folder.file("a.pld")), before);
    EXPECT_FALSE(std::filesystem::exists(folder.file("a.plx")));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    EXPECT_TRUE(std::filesystem::is_empty(folder.file("tmp")));
}

TEST_F(DrawingFiles, ADrawingIsNotInsertedOrReferredToInItself)
{
    image("pic.tif", "gradient:red-blue");
    drawing("a.pld", "pic.tif");
    const Outcome r = typed("", std::string(kEnabler) + "OPEN a.pld\nINSERT a.pld 0,0\nINSERT ./a.pld 10,10 2\n"
                                                      "XREF ATTACH ../" + std::filesystem::path(folder.path()).filename().string() +
                                                      "/a.pld 0,0\nWBLOCK a.pld\nLIST\n");
    EXPECT_EQ(r.status, 1);
    for (const char* said : {"INSERT a.pld: a drawing cannot be inserted into itself",
                             "INSERT ./a.pld: a drawing cannot be inserted into itself",
                             "a.pld: a drawing cannot refer to itself",
                             "WBLOCK a.pld: that is the drawing's own file (SAVE writes it)"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    EXPECT_NE(r.out.find("DrDbRasterImage  handle 19\n1 entities in model space."), std::string::npos) << r.out;
}

// QUIT saves nothing, and it drops changes not saved only when told to: a script stops
// there (the file as it was), typed commands go on and may save them; the end of the input
// fails as QUIT does, saving nothing.
TEST_F(DrawingFiles, QuitDropsChangesNotSavedOnlyWhenToldTo)
{
    image("pic.tif", "gradient:red-blue");
    drawing("a.pld", "pic.tif");
    const std::string before = bytesOf(folder.file("a.pld"));
    const std::string events = std::string("E 1\n") + kReplaced + "E 13\nE 8\nE 4\nE databaseToBeDestroyed\nE 2\n";
    const std::string refused = "QUIT: the drawing has changes that are not saved (";
    const std::string changed = std::string("APPLOAD E\n") + kEnabler + "OPEN a.pld\nIMAGEATTACH pic.tif 50,0\n";
    writeFile("quit.scr", changed + "QUIT\nLIST\n");
    Outcome r = run("--script quit.scr " + eventApp());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(refused + "1 command changed it since it was opened: IMAGEATTACH pic.tif 50,0): SAVE or "
                                   "SAVEAS keeps them, QUIT DISCARD ends without them"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Command: LIST"), std::string::npos) << r.out;
    EXPECT_EQ(bytesOf(folder.file("a.pld")), before);
    EXPECT_EQ(log(), events);

    writeFile("discard.scr", changed + "QUIT DISCARD\nLIST\n");
    std::filesystem::remove(folder.file("log.txt"));
    r = run("--script discard.scr " + eventApp());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Command: LIST"), std::string::npos) << r.out;
    EXPECT_EQ(bytesOf(folder.file("a.pld")), before);
    EXPECT_EQ(log(), events);

    r = run("", std::string(kEnabler) + "OPEN a.pld\nIMAGEFRAME 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the input ended without QUIT: the drawing has changes that are not saved"), std::string::npos)
        << r.err;
    EXPECT_EQ(bytesOf(folder.file("a.pld")), before);

    // What changes the drawing, and what does not.
    struct Case {
        const char* lines;
        bool changed;
    } cases[] = {
        {"IMAGEFRAME 0\n", true},      {"SETVAR LUPREC 3\n", true},        {"IMAGEFRAME 0\nSAVEAS b.pld\nUNDO\n", true},
        {"SETVAR RTDISPLAY 1\n", false}, {"DISPLAY x.png\nLIST\n", false}, {"IMAGEFRAME 0\nNEW DISCARD\n", false},
        {"IMAGEFRAME 0\nSAVEAS b.pld\n", false},
    };
    for (const Case& c : cases) {
        r = run("", std::string(kEnabler) + "OPEN a.pld\n" + c.lines + "QUIT\n");
        EXPECT_EQ(r.status, c.changed ? 1 : 0) << c.lines << r.err;
        EXPECT_EQ(r.err.find(refused) != std::string::npos, c.changed) << c.lines << r.err;
    }

    // Typed commands go on after the refusal: the changes are saved, then QUIT ends.
    r = typed(eventApp(), changed + "QUIT\nSAVE\nQUIT\nLIST\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("a.pld saved.\nCommand: QUIT\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Command: LIST"), std::string::npos) << r.out;
    EXPECT_NE(bytesOf(folder.file("a.pld")), before);
}

// planora DRAWING opens it before the first command; one that does not read stops a
// script before it starts.
TEST_F(DrawingFiles, TheDrawingArgumentOpensAtStart)
{
    // Without the object enabler: the drawing is the host's own.
    image("pic.tif", "gradient:red-blue");
    ASSERT_EQ(run("", "IMAGEATTACH pic.tif 0,0\nSAVEAS a.pld\n").status, 0);
    Outcome r = run("a.pld", "LIST\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("a.pld opened.\nCommand: LIST\nDrDbRasterImage  handle 19\n"), std::string::npos) << r.out;
    writeFile("list.scr", "LIST\n");
    r = run("--script list.scr missing.pld");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("planora: OPEN missing.pld: no file of that name is there\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Command: LIST"), std::string::npos);
    EXPECT_EQ(run("a.pld b.pld").status, 1);

    const Outcome help = run("--help");
    for (const char* command : {"[DRAWING]", "OPEN file", "SAVE ", "SAVEAS file [VERSION n]", "CLOSE", "UNDO",
                                "INSERT file x,y [scale] [angle]", "WBLOCK file", "XREF ATTACH", "XREF RELOAD",
                                "PLXOUT file", "PLXIN file"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

// After CLOSE there is no drawing: the commands on one say so, NEW or OPEN makes one, and
// QUIT has no drawing to tell the applications about.
TEST_F(DrawingFiles, CommandsOnADrawingAfterCloseSayThereIsNone)
{
    const Outcome r = typed(eventApp(), "APPLOAD E\nCLOSE\nLIST\nSAVEAS x.pld\nUNDO\nINSERT x.pld 0,0\nDISPLAY x.png\n"
                                      "CLOSE\nNEW\nLIST\nCLOSE\nQUIT\n");
    EXPECT_EQ(r.status, 1);
    for (const char* command : {"LIST", "SAVEAS", "UNDO", "INSERT", "DISPLAY", "CLOSE"})
        EXPECT_NE(r.err.find(std::string(command) + ": no drawing is open (NEW or OPEN one)"), std::string::npos)
            << command;
    EXPECT_NE(r.out.find("Command: NEW\nCommand: LIST\n0 entities in model space."), std::string::npos) << r.out;
    EXPECT_EQ(log(), "E 1\nE 4\nE databaseToBeDestroyed\nE 3\nE 4\nE databaseToBeDestroyed\nE 13\nE 8\nE 2\n");
}

TEST_F(DrawingFiles, WrongArgumentsOfTheFileCommandsPrintUsage)
{
    for (const char* line : {"OPEN", "OPEN a b", "SAVE a.pld", "SAVEAS", "SAVEAS a.pld VERSION 7",
                             "SAVEAS a.pld VERSION", "SAVEAS a.pld EDITION 21", "CLOSE now", "UNDO 2", "INSERT a.pld",
                             "INSERT a.pld 1", "INSERT a.pld 1,2 0", "INSERT a.pld 1,2 1 x", "INSERT a.pld 1,2 1 0 9",
                             "WBLOCK", "XREF", "XREF DETACH a", "XREF ATTACH a.pld", "XREF RELOAD a", "XREF BIND",
                             "XREF BIND a b",
                             "PLXOUT", "PLXIN a b", "DXFOUT a.dxf", "DXFIN a.dxf"}) {
        const Outcome r = run("", std::string(line) + "\n");
        EXPECT_EQ(r.status, 1) << line;
        // The command's own usage, no other: DXF has none.
        const std::string command(line, 0, std::string(line).find(' '));
        const bool dxf = command.compare(0, 3, "DXF") == 0;
        int usages = 0;
        for (size_t at = r.err.find("\nusage: "); at != std::string::npos; at = r.err.find("\nusage: ", at + 1)) {
            EXPECT_EQ(r.err.compare(at + 8, command.size() + 1, command + (r.err[at + 8 + command.size()] == '\n' ? "\n" : " ")), 0)
                << line << "\n" << r.err;
            ++usages;
        }
        EXPECT_EQ(usages, dxf ? 0 : command == "XREF" ? 3 : 1) << line << "\n" << r.err;
    }
}

}  // namespace
