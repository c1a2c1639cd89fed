// planora where memory is short: drawings made to take much of it (objects of a class
// nobody registered, by the thousand; dictionaries nested deep; an image's recorded colour
// followed by many more items) read, shown, written out and copied under heap limits. Each
// takes memory in proportion to what the drawing holds, and a command that finds none left
// ends with the words that memory ran out, never a signal, leaving the files as they were.
// The limit is a heap limit of a library put before the C library (an address-space limit
// would leave the sanitizer's build no room to start).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/app/planora_run.h"
#include "tests/app/text_file.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;

std::string hex(std::uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%" PRIX64, value);
    return text;
}

// Exchange text as planora wrote it, with objects added: each added object takes the next
// handle from the text's seed, which moves past them.
class MoreObjects {
public:
    explicit MoreObjects(std::string text) : text_(std::move(text))
    {
        // The seed is the eighth line, after the magic and the two versions.
        seedAt_ = 0;
        for (int line = 0; line < 7; ++line)
            seedAt_ = text_.find('\n', seedAt_) + 1;
        next_ = std::stoull(text_.substr(seedAt_, text_.find('\n', seedAt_) - seedAt_), nullptr, 16);
    }
    std::uint64_t take() { return next_++; }
    // An entry of the named objects' dictionary (handle 5).
    void name(const std::string& key, std::uint64_t handle)
    {
        const std::string named = "0\nDrDbDictionary\n5\n5\n330\n0\n100\nDrDbDictionary\n280\n0\n";
        const size_t at = text_.find(named);
        ASSERT_NE(at, std::string::npos);
        text_.insert(at + named.size(), "3\n" + key + "\n350\n" + hex(handle) + "\n");
    }
    void add(const std::string& object) { objects_ += object; }
    // Items after the first of the image's recorded transparency colour.
    void addToColourRecord(const std::string& items)
    {
        const size_t at = text_.find("100\nDrDbXrecord\n90\n");
        ASSERT_NE(at, std::string::npos);
        text_.insert(text_.find('\n', at + 19) + 1, items);
    }
    std::string text()
    {
        std::string out = text_;
        out.replace(seedAt_, out.find('\n', seedAt_) - seedAt_, hex(next_));
        out.insert(out.find("0\nEOF\n"), objects_);
        return out;
    }

private:
    std::string text_, objects_;
    size_t seedAt_ = 0;
    std::uint64_t next_ = 0;
};

// A dictionary "PROXIES" of count objects of a class no module registers, each with a
// text of its own.
void addProxies(MoreObjects& drawing, int count)
{
    const std::uint64_t holder = drawing.take();
    drawing.name("PROXIES", holder);
    std::string entries, objects;
    for (int k = 0; k < count; ++k) {
        const std::uint64_t proxy = drawing.take();
        entries += "3\nP" + std::to_string(k) + "\n350\n" + hex(proxy) + "\n";
        objects += "0\nVexiTestProxy\n5\n" + hex(proxy) + "\n330\n" + hex(holder) + "\n1\nproxy data\n";
    }
    drawing.add("0\nDrDbDictionary\n5\n" + hex(holder) + "\n330\n5\n100\nDrDbDictionary\n280\n0\n" + entries + objects);
}

// A dictionary "CHAIN" holding a dictionary "D", and so on depth dictionaries deep.
void addChain(MoreObjects& drawing, int depth)
{
    std::uint64_t owner = 5, handle = drawing.take();
    drawing.name("CHAIN", handle);
    for (int k = 0; k < depth; ++k) {
        const std::uint64_t inner = drawing.take();
        std::string dictionary = "0\nDrDbDictionary\n5\n" + hex(handle) + "\n330\n" + hex(owner) +
                                 "\n100\nDrDbDictionary\n280\n0\n";
        if (k + 1 < depth)
            dictionary += "3\nD\n350\n" + hex(inner) + "\n";
        drawing.add(dictionary);
        owner = handle, handle = inner;
    }
}

// count items of text after the first of the image's recorded colour.
std::string colourItems(int count)
{
    std::string items;
    for (int k = 0; k < count; ++k)
        items += "1\nitem" + std::to_string(k) + "\n";
    return items;
}

// What goes before planora's command to run it under a heap limit of so many bytes (none
// for 0), the most it held written to peak.txt in the folder. The sanitizer's leak check
// stays on, but for what the dynamic linker allocates as it loads a library (the sanitizer
// knows the linker's blocks by their caller, which the limit's library stands in for), and
// for the TIFF library's own structure, which it leaks where memory runs out while it opens
// a file, and the table it grows in place (a failed realloc loses the old block inside
// libtiff, which hands out no other): the folder's leaks.supp says so.
std::string underHeapLimit(const std::string& folder, std::int64_t limit)
{
    std::ofstream(folder + "/leaks.supp") << "leak:_dl_map_object_deps\nleak:TIFFClientOpenExt\nleak:_TIFFCheckRealloc\n";
    return "env LD_PRELOAD='" PLANORA_HEAP_LIMIT "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" "
           "LSAN_OPTIONS=suppressions='" +
           folder + "/leaks.supp' VEXI_TEST_HEAP_LIMIT=" + std::to_string(limit) + " VEXI_TEST_HEAP_PEAK='" + folder +
           "/peak.txt'";
}

class MemoryLimits : public apptest::Planora {
protected:
    // planora run under a heap limit of so many bytes (none for 0); the most it held is
    // read back into peak.
    Outcome runLimited(const std::string& input, std::int64_t limit, std::int64_t* peak = nullptr)
    {
        const std::string peakFile = folder.file("peak.txt");
        fs::remove(peakFile);
        const Outcome r = run("", input, underHeapLimit(folder.path(), limit));
        if (peak)
            *peak = std::stoll("0" + apptest::slurp(peakFile));
        return r;
    }
    // Exchange text of a new drawing.
    std::string emptyDrawing()
    {
        EXPECT_EQ(run("", "NEW\nPLXOUT empty.plx\nQUIT\n").status, 0);
        return apptest::slurp(folder.file("empty.plx"));
    }
    // Exchange text of a drawing of an image whose transparency colour the drawing records.
    std::string drawingWithColour()
    {
        EXPECT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 xc:gray60 -fill red -draw 'rectangle 0,0 "
                                         "10,10' -depth 8 -type TrueColor '" +
                                         folder.file("pic.tif") + "'"));
        const Outcome made = run("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nIMAGEATTACH pic.tif 0,0\n"
                                     "IMAGETRANSPARENCY 19 255,0,0\nSAVEAS colour.pld\nPLXOUT colour.plx\nQUIT\n");
        EXPECT_EQ(made.status, 0) << made.err;
        return apptest::slurp(folder.file("colour.plx"));
    }
};

// Objects of a class nobody registered take memory in proportion to their text: read, and
// through every command after. Each used to cost some 500 bytes beside its data (its class
// record copied into each, a handle index, open modes and reactor lists on the heap) and
// the commands after to copy the drawing whole (the file written built in memory, an
// object's items gathered before they were written, a drawing file read copied again
// object by object): the read took 7.5 times its text, the commands 20 times.
TEST_F(MemoryLimits, ProxiesTakeMemoryInProportionToTheirText)
{
    MoreObjects drawing(emptyDrawing());
    addProxies(drawing, 20000);
    const std::string text = drawing.text();
    writeFile("proxies.plx", text);
    const auto size = std::int64_t(text.size());
    const Outcome read = runLimited("PLXIN proxies.plx\nQUIT DISCARD\n", 6 * size);
    EXPECT_EQ(read.status, 0) << read.err;
    const Outcome chain = runLimited("PLXIN proxies.plx\nDISPLAY shown.png\nSAVEAS saved.pld\nOPEN saved.pld\n"
                                     "PLXOUT again.plx\nWBLOCK whole.pld\nQUIT\n",
                                     16 * size);
    EXPECT_EQ(chain.status, 0) << chain.err;
    // Every one went through.
    const std::string again = apptest::slurp(folder.file("again.plx"));
    int proxies = 0;
    for (size_t at = again.find("0\nVexiTestProxy\n5\n"); at != std::string::npos;
         at = again.find("0\nVexiTestProxy\n5\n", at + 1))
        ++proxies;
    EXPECT_EQ(proxies, 20000);
}

// The colour a drawing records for an image is its record's first item: a record of many
// more items takes no memory beyond what the drawing keeps of them. The whole record used
// to be copied, item by item, as the drawing came in, and where memory ran out in the
// middle of the copy it wrote through a null pointer.
TEST_F(MemoryLimits, ARecordedColourIsReadFromItsFirstItemAlone)
{
    const std::string plain = drawingWithColour();
    MoreObjects drawing(plain);
    const std::string items = colourItems(100000);
    drawing.addToColourRecord(items);
    writeFile("plain.plx", plain);
    writeFile("long.plx", drawing.text());
    std::int64_t plainPeak = 0, longPeak = 0;
    const Outcome few = runLimited("APPLOAD VexiIb\nPLXIN plain.plx\nDISPLAY plain.png\nQUIT DISCARD\n", 0, &plainPeak);
    ASSERT_EQ(few.status, 0) << few.err;
    const Outcome many = runLimited("APPLOAD VexiIb\nPLXIN long.plx\nDISPLAY long.png\nQUIT DISCARD\n", 0, &longPeak);
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_LT(longPeak - plainPeak, 3 * std::int64_t(items.size()));
    EXPECT_EQ(apptest::slurp(folder.file("long.png")), apptest::slurp(folder.file("plain.png")));
}

// Each command made to run out of memory, under heap limits stepped through what it takes
// beyond what the commands before it took: it does its work or ends saying that memory ran
// out, never with a signal, and the drawings read are as they were, no partial file left.
// Where memory ran out copying the colour record's items, the copy wrote through a null
// pointer; where it ran out elsewhere in a command, std::bad_alloc ended the program.
TEST_F(MemoryLimits, ACommandThatFindsNoMemoryEndsSayingSo)
{
    MoreObjects drawing(drawingWithColour());
    addChain(drawing, 300);
    addProxies(drawing, 1000);
    drawing.addToColourRecord(colourItems(10000));
    const std::string text = drawing.text();
    writeFile("hostile.plx", text);
    const std::string start = "APPLOAD VexiIb\n", read = start + "PLXIN hostile.plx\n";
    ASSERT_EQ(runLimited(read + "WBLOCK part.pld\nQUIT DISCARD\n", 0).status, 0);
    const std::string part = apptest::slurp(folder.file("part.pld"));
    const struct {
        std::string before, command;
    } cases[] = {
        {start, "PLXIN hostile.plx"},
        {read, "DISPLAY full.png SCALE 10"},
        {read, "DISPLAY engine.png SCALE 14 ENGINE"},
        {read, "DISPLAY quick.png SCALE 18 QUICK"},
        {read, "WBLOCK whole.pld"},
        {start, "INSERT part.pld 0,0"},
    };
    std::map<std::string, std::int64_t> peaks;
    const auto peakOf = [&](const std::string& input) {
        if (!peaks.count(input)) {
            const Outcome r = runLimited(input, 0, &peaks[input]);
            EXPECT_EQ(r.status, 0) << input << r.err;
        }
        return peaks[input];
    };
    for (const auto& c : cases) {
        const std::string input = c.before + c.command + "\nQUIT DISCARD\n";
        const std::int64_t before = peakOf(c.before + "QUIT DISCARD\n"), all = peakOf(input);
        EXPECT_GT(all, before) << c.command << " takes no memory of its own";
        for (int step = 1; step <= 3; ++step) {
            const std::int64_t limit = before + (all - before) * step / 4;
            SCOPED_TRACE(c.command + " under a heap of " + std::to_string(limit) + " bytes");
            const Outcome r = runLimited(input, limit);
            // A signal ends the shell's child without a status of its own (-1 here); the
            // sanitizers' reports end it with 1 and their words.
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            if (r.status != 0) {
                EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
            }
            EXPECT_TRUE(apptest::slurp(folder.file("hostile.plx")) == text);
            EXPECT_TRUE(apptest::slurp(folder.file("part.pld")) == part);
            for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
                EXPECT_NE(entry.path().filename().string().rfind(".partial-", 0), 0u) << entry.path();
        }
    }
}

// An image whose rows find no memory as a display makes them: the display shows the
// picture or ends saying that memory ran out, in every renderer; it never shows the frame
// alone as if the file were damaged. Memory that ran out inside libtiff's decoder, or in
// the rows the enabler or the engine makes, used to be told as "it is damaged", "a tile of
// it cannot be read" or "no rows (status 6)", with the frame drawn and the command done;
// and where it ran out as the quick display began on an image of many strips, a context
// given up wrote its tile back as the failure unwound, found no memory for it either, and
// the program was aborted.
TEST_F(MemoryLimits, AnImageWhoseRowsFindNoMemoryIsNotCalledDamaged)
{
    const struct {
        std::string name, size, rowsPerStrip;
    } images[] = {
        // Strips of 2.2 MB, which libtiff reads whole into a buffer of its own: most limits
        // below what the display takes leave libtiff, not the display, without memory.
        {"wide", "1500x1000", "500"},
        // Sixteen thousand strips, whose offsets every open of the file reads.
        {"tall", "64x16000", "1"},
    };
    for (const auto& image : images) {
        const std::string tif = folder.file(image.name + ".tif");
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size " + image.size +
                                         " gradient:red-blue -depth 8 -type TrueColor -compress none -define "
                                         "tiff:rows-per-strip=" +
                                         image.rowsPerStrip + " '" + tif + "'"));
        ASSERT_EQ(run("", "APPLOAD VexiIb\nIMAGEATTACH " + tif + " 0,0\nSAVEAS " + image.name + ".pld\nQUIT\n").status,
                  0);
        const std::string open = "APPLOAD VexiIb\nOPEN " + image.name + ".pld\n";
        std::int64_t before = 0;
        const Outcome opened = runLimited(open + "QUIT\n", 0, &before);
        ASSERT_EQ(opened.status, 0) << opened.err;
        for (const std::string renderer : {"", " QUICK", " ENGINE"}) {
            const std::string input = open + "DISPLAY shown.png SCALE 0.5" + renderer + "\nQUIT\n";
            std::int64_t all = 0;
            const Outcome plain = runLimited(input, 0, &all);
            ASSERT_EQ(plain.status, 0) << plain.err;
            const std::string whole = apptest::slurp(folder.file("shown.png"));
            ASSERT_GT(all, before);
            int ended = 0;
            // Just above what opening took, where the display's first steps find no memory,
            // and on through what it takes.
            for (const double part : {0.02, 1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0}) {
                const std::int64_t limit = before + std::int64_t(double(all - before) * part);
                SCOPED_TRACE(image.name + ": DISPLAY" + renderer + " under a heap of " + std::to_string(limit) +
                             " bytes");
                std::filesystem::remove(folder.file("shown.png"));
                const Outcome r = runLimited(input, limit);
                EXPECT_EQ(r.err.find("frame only"), std::string::npos) << r.err;
                if (r.status == 0) {
                    EXPECT_TRUE(apptest::slurp(folder.file("shown.png")) == whole);
                } else {
                    ++ended;
                    EXPECT_EQ(r.status, 1) << r.err;
                    EXPECT_NE(r.err.find("planora: DISPLAY"), std::string::npos) << r.err;
                    EXPECT_NE(r.err.find("out of memory (eOutOfMemory)"), std::string::npos) << r.err;
                    EXPECT_FALSE(std::filesystem::exists(folder.file("shown.png")));
                }
            }
            // The lowest limits leave the rows too little.
            EXPECT_GT(ended, 0) << renderer;
        }
    }
}

// planora run in a folder of its own under a heap limit, so that runs may go several at
// once; the status is the shell's, 128 and more for a signal.
Outcome runInFolder(const std::string& folder, const std::string& input, std::int64_t limit)
{
    // Typed at a terminal: a step refused for want of memory is followed by the next.
    Outcome r;
    r.status = apptest::atTerminal(folder, input, underHeapLimit(folder, limit) + " " PLANORA_EXE);
    r.err = apptest::slurp(folder + "/err.txt");
    return r;
}

// Edits, a rubber sheeting, saves, copies and displays of an image in every renderer,
// where memory runs out at any step: each run does its work or ends saying that memory
// ran out, never with a signal, and never blames the file. Where it ran out, a rubber
// sheeting given up restored its image as the failure unwound and aborted the program;
// libpng, its chunk settings made outside the guard that catches its errors, aborted it;
// a TIFF handle opened without the options it could not allocate, and an image without
// the locks the run time could not make, crashed it; edits said "it failed:
// std::bad_alloc", and images not loaded said that their file could not be read or had
// no pixel layout a display shows.
TEST_F(MemoryLimits, EditsAndCopiesThatFindNoMemoryEndSayingSo)
{
    const std::string script =
        "APPLOAD VexiIb\nCMDLOAD planora-edit\nIMAGEATTACH picture 0,0\nIMAGECROP 19 CIRCLE 300,200 150\n"
        "IMAGERUB 19 CIRCLE 300,200 40\n"
        "IMAGERUBBERSHEET 19 POLYNOMIAL 1 0,0 0,0 600,0 610,0 0,400 0,410 600,400 620,420\n"
        "SAVEAS x.pld\nOPEN x.pld\nDISPLAY s.png SCALE 0.5 ENGINE\nNEW\nINSERT x.pld 10,10\nXREF ATTACH x.pld 0,0\n"
        "DISPLAY i.png SCALE 0.4\nPLXOUT i.plx\nNEW DISCARD\nPLXIN i.plx\nDISPLAY j.png SCALE 0.4 QUICK\nQUIT DISCARD\n";
    const struct {
        std::string name, made;
    } pictures[] = {
        {"palette.png", "gradient:red-blue -colors 16 -type Palette"},
        {"fax.tif", "pattern:checkerboard -monochrome -compress Group4"},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const std::string made = folder.file(picture.name);
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 600x400 " + picture.made + " '" + made + "'"));
        std::string input = script;
        input.replace(input.find("picture"), 7, picture.name);
        const auto prepared = [&](const std::string& name) {
            const std::string sub = folder.file(picture.name + "-" + name);
            fs::create_directory(sub);
            fs::copy_file(made, sub + "/" + picture.name, fs::copy_options::overwrite_existing);
            return sub;
        };
        const std::string whole = prepared("whole");
        const Outcome plain = runInFolder(whole, input, 0);
        ASSERT_EQ(plain.status, 0) << plain.err;
        const std::int64_t peak = std::stoll("0" + apptest::slurp(whole + "/peak.txt"));
        ASSERT_GT(peak, 0);
        // From where little more than the modules fit to all the run takes, a few runs at
        // once.
        constexpr int kLimits = 100, kAtOnce = 4;
        for (int first = 0; first < kLimits; first += kAtOnce) {
            std::vector<std::future<Outcome>> runs;
            std::vector<std::int64_t> limits;
            for (int k = first; k < std::min(first + kAtOnce, kLimits); ++k) {
                limits.push_back(peak / 5 + (peak - peak / 5) * k / kLimits);
                runs.push_back(std::async(std::launch::async, runInFolder, prepared(std::to_string(k)), input,
                                          limits.back()));
            }
            for (size_t i = 0; i < runs.size(); ++i) {
                const Outcome r = runs[i].get();
                SCOPED_TRACE("under a heap of " + std::to_string(limits[i]) + " bytes");
                EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
                for (const char* words : {"Sanitizer", "runtime error", "terminate", "damaged", "frame only",
                                          "could not read", "no pixel layout", "it failed"})
                    EXPECT_EQ(r.err.find(words), std::string::npos) << r.err;
                if (r.status != 0) {
                    EXPECT_NE(r.err.find("memory"), std::string::npos) << r.err;
                }
            }
        }
    }
}

// Every edit of every data model where memory runs out as it goes, from its first step
// (the image made ready for the edit colour) to its last: the run ends with status 0 or 1,
// saying that memory ran out, never with a signal; an edit refused leaves the image as it
// was, so that the drawing saved after it names the source and no edited picture. Memory
// that ran out while the edit colour was set up used to end planora with SIGABRT, the
// edit's clean-up allocating again as the failure unwound.
TEST_F(MemoryLimits, EveryEditOfEveryModelThatFindsNoMemoryLeavesTheImageAsItWas)
{
    const struct {
        const char* name;
        std::string made;
    } models[] = {
        {"bitonal", "xc:white -fill black -draw 'circle 30,20 30,8' -type Bilevel -compress Group4"},
        {"gray", "gradient:black-gray90 -type Grayscale -depth 8"},
        {"gray 16", "gradient:black-gray90 -type Grayscale -depth 16"},
        {"palette", "gradient:red-blue -colors 16 -type Palette -depth 8"},
        {"RGB", "gradient:orange-navy -type TrueColor -depth 8"},
        {"RGBA", "gradient:orange-navy -alpha set -channel A -evaluate set 60% +channel -type TrueColorAlpha -depth 8"},
    };
    const char* const edits[] = {
        "IMAGERUB 19 CIRCLE 30,20 5",
        "IMAGECROP 19 RECT 10,5 50,5 50,35 10,35",
        "IMAGECROP 19 CIRCLE 30,20 15",
        "IMAGEDESKEW 19 30,20 0 10",
        "IMAGERUBBERSHEET 19 POLYNOMIAL 1 0,0 0,0 60,0 62,0 0,40 0,41 60,40 63,42",
        "IMAGERUBBERSHEET 19 TRIANGLES 0,0 0,0 60,0 62,0 0,40 0,41 60,40 63,42",
        "IMAGECLIP 19 RECT 5,5 40,30",
    };
    const std::string attach = "APPLOAD VexiIb\nCMDLOAD planora-edit\nIMAGEATTACH source.tif 0,0\n";
    int run = 0;
    for (const auto& model : models) {
        const std::string made = folder.file(std::string(model.name) + ".tif");
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 60x40 " + model.made + " '" + made + "'"));
        // A folder of its own for each run, with the source in it.
        const auto prepared = [&] {
            const std::string sub = folder.file("run-" + std::to_string(run++));
            fs::create_directory(sub);
            fs::copy_file(made, sub + "/source.tif");
            return sub;
        };
        const auto peakOf = [&](const std::string& input) {
            const std::string sub = prepared();
            const Outcome r = runInFolder(sub, input, 0);
            EXPECT_EQ(r.status, 0) << model.name << "\n" << input << r.err;
            return std::stoll("0" + apptest::slurp(sub + "/peak.txt"));
        };
        const std::int64_t before = peakOf(attach + "QUIT DISCARD\n");
        for (const char* edit : edits) {
            const std::string input = attach + "DISPLAY before.png\n" + edit +
                                      "\nDISPLAY after.png\nSAVEAS after.pld\nQUIT DISCARD\n";
            const std::int64_t all = peakOf(input);
            // From just above the attached image's peak, where the edit's first steps find no
            // memory, to near what it takes, a few runs at once.
            std::vector<std::string> folders;
            std::vector<std::int64_t> limits;
            std::vector<std::future<Outcome>> runs;
            for (int step = 0; step < 4; ++step) {
                folders.push_back(prepared());
                limits.push_back(before + (all - before) * (2 * step + 1) / 8);
                runs.push_back(std::async(std::launch::async, runInFolder, folders.back(), input, limits.back()));
            }
            for (size_t i = 0; i < runs.size(); ++i) {
                const Outcome r = runs[i].get();
                SCOPED_TRACE(std::string(model.name) + ": " + edit + " under a heap of " + std::to_string(limits[i]) +
                             " bytes");
                EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
                for (const char* words : {"Sanitizer", "runtime error", "terminate"})
                    EXPECT_EQ(r.err.find(words), std::string::npos) << r.err;
                // "memory ran out", "out of memory", or the module's code "(6 eOutOfMemory)".
                if (r.status != 0) {
                    EXPECT_NE(r.err.find("emory"), std::string::npos) << r.err;
                }
                // Refused, the edit left the image as it was: it shows as before (where the
                // displays found memory), and the drawing saved after it writes no edited
                // picture.
                if (r.err.find("the image is as it was") != std::string::npos) {
                    const std::string shown = apptest::slurp(folders[i] + "/after.png");
                    if (!shown.empty()) {
                        EXPECT_TRUE(shown == apptest::slurp(folders[i] + "/before.png"));
                    }
                    for (const fs::directory_entry& entry : fs::directory_iterator(folders[i])) {
                        EXPECT_NE(entry.path().filename().string().rfind("after-", 0), 0u) << entry.path();
                    }
                }
            }
        }
    }
}

}  // namespace
