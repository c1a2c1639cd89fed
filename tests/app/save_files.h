#pragma once
// planora runs around saves of drawings with images, in a test's own folder: the files the
// folder holds, a drawing of a gray image, saves of it edited, runs that another program
// interrupts, and the pictures the drawings written show.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/app/edited_picture.h"
#include "tests/app/planora_run.h"

namespace apptest {

class SaveFiles : public Planora {
protected:
    std::set<std::string> files()
    {
        std::set<std::string> names;
        for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder.path()))
            names.insert(entry.path().lexically_relative(folder.path()).string());
        for (const char* ours : {"stdin.txt", "out.txt", "err.txt", "log.txt", "status.txt", "terminal.py", "rest.txt", "between.sh", "marker.png"})
            names.erase(ours);
        return names;
    }
    void make(const std::string& shell) { ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && " + shell)); }
    // The gray source image, 60 x 40, and a drawing d.pld that shows it at the origin as
    // handle 19.
    void drawing()
    {
        make("convert -size 60x40 xc:gray70 -fill black -draw 'rectangle 0,0 59,9' -type Grayscale -depth 8 img.tif");
        writeFile("make.scr", "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nSAVEAS d.pld\nQUIT\n");
        const Outcome r = run("--script make.scr");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // planora fed the first lines, then, once they are done, the shell line, then the rest,
    // typed at a terminal (atTerminal): a refused command is followed by the next; its exit
    // status and what it wrote to standard error. The first lines end in the marker's
    // display (of the whole drawing, or of the window given), and planora runs in the
    // folder's sub folder.
    Outcome runAround(const std::string& first, const std::string& between, const std::string& rest,
                      const std::string& markerWindow = "", const std::string& sub = ".")
    {
        Outcome result;
        result.status = atTerminal(folder.file(sub), first, PLANORA_EXE, between, rest,
                                   "DISPLAY marker.png" + markerWindow + "\n");
        result.out = slurp(folder.file(sub + "/out.txt"));
        result.err = slurp(folder.file(sub + "/err.txt"));
        return result;
    }
    // A script that crops big.tif, an image whose edited file takes a while to write, and
    // saves d.pld, which writes the image to d-big.tif.
    void makeBig(const std::string& script)
    {
        // Noise, which Deflate takes its time over: the write lasts long enough to be caught.
        make("convert -size 3000x2000 gradient:orange-navy +noise Gaussian -type TrueColor -depth 8 big.tif");
        writeFile(script, "APPLOAD VexiIb\nIMAGEATTACH big.tif 0,0 1\nCMDLOAD planora-edit\n"
                          "IMAGECROP 19 CIRCLE 700,500 450\nSAVEAS d.pld\nQUIT\n");
    }
    // planora runs the script; once something of d-big.tif (or of the file named) is on
    // disc, the shell line runs ($pid is planora's); planora's exit status goes to status.txt.
    void whileWritingBig(const std::string& script, const std::string& then, const std::string& image = "d-big.tif")
    {
        make("{ " PLANORA_EXE " --script " + script + " > big.out 2>&1 & pid=$!; "
             "while kill -0 $pid 2>/dev/null && [ ! -e " + image + " ] && ! ls -d .partial-* >/dev/null 2>&1; "
             "do :; done; " + then + "; wait $pid; echo $? > status.txt; }");
    }
    // d.pld as drawing() makes it, saved again with image 19 cropped: it names d-img.tif.
    void savedEdited()
    {
        drawing();
        const Outcome r = run("", "APPLOAD VexiIb\nOPEN d.pld\nCMDLOAD planora-edit\n" + crop(0) + "SAVE\nQUIT\n");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(std::filesystem::exists(folder.file("d-img.tif")));
    }
    // Crops of image 19, each its own shape.
    static std::string crop(int which)
    {
        const char* shapes[] = {"RECT 5,5 50,5 50,35 5,35", "RECT 10,10 40,10 40,30 10,30", "CIRCLE 30,20 12"};
        return std::string("IMAGECROP 19 ") + shapes[which] + "\n";
    }
    // The picture the drawing, read by the command (OPEN, PLXIN), shows of image 19's
    // place; empty, with a failure added, when it did not come whole.
    std::vector<std::uint8_t> shown(const std::string& read)
    {
        const Outcome r = run("", "APPLOAD VexiIb\n" + read + "\nDISPLAY shown.png WINDOW 0,0 60,40\nQUIT\n");
        EXPECT_EQ(r.status, 0) << read << r.err;
        EXPECT_EQ(r.err, "") << read;
        return r.status == 0 && r.err.empty() ? readWithPillow(folder.file("shown.png")).rgb
                                               : std::vector<std::uint8_t>();
    }
    // Each file below the folder, but the run's own, with its contents.
    std::map<std::string, std::string> contents(const std::string& sub)
    {
        std::map<std::string, std::string> found;
        for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder.file(sub)))
            found[entry.path().lexically_relative(folder.file(sub)).string()] =
                entry.is_regular_file() ? slurp(entry.path().string()) : "(not a file)";
        for (const char* ours : {"stdin.txt", "out.txt", "err.txt", "log.txt", "status.txt", "terminal.py", "rest.txt", "between.sh", "marker.png"})
            found.erase(ours);
        return found;
    }
};

}  // namespace apptest
