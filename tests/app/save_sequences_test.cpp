// Random runs of planora over a few drawings in one folder, as users share a folder: each
// step opens a drawing, edits it, attaches files lying there, inserts another drawing, and
// writes it (SAVE, SAVEAS, WBLOCK, PLXOUT), with or without the image modules; two
// programs work on one drawing, one saving while the other holds it or both at once; and
// drawings are copied and renamed by other means. After each step every drawing file in
// the folder opens with every image it names, showing the picture it was written with, and
// every image file there before is there still. The steps follow from a seed.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/save_files.h"

namespace {

namespace fs = std::filesystem;
using apptest::Outcome;

// What every picture shows of the drawing: images lie at the origin and beside it, and
// inserted drawings above them.
constexpr char kWindow[] = " WINDOW 0,0 90,100\n";
constexpr char kEditModules[] = "APPLOAD VexiIb\nCMDLOAD planora-edit\n";

// A program's commands and what it writes: each drawing file it writes, and the picture it
// showed just before (empty for a program that shows none: the file shows what the
// drawing it read showed).
struct Session {
    std::string modules;
    std::string opened;  // the drawing file it read; empty for a new drawing
    std::string lines;
    struct Write {
        std::string command, target, picture;
    };
    std::vector<Write> writes;
};

class SaveSequences : public apptest::SaveFiles {
protected:
    std::mt19937 random;
    // Each drawing file's pictures: one, or the two of programs that saved it at once.
    std::map<std::string, std::set<std::string>> expected;
    // The handles of the images each drawing file shows at the top level.
    std::map<std::string, std::vector<std::string>> handles;
    int pictures = 0;
    std::string done;  // what the steps ran, told when a check fails

    size_t pick(size_t n) { return random() % n; }
    template <class T>
    const T& pickOf(const std::vector<T>& among)
    {
        return among[pick(among.size())];
    }
    std::vector<std::string> filesEndingIn(const std::string& ending)
    {
        std::vector<std::string> found;
        for (const std::string& name : files())
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(name);
        return found;
    }
    static std::string reads(const std::string& drawing)
    {
        return (fs::path(drawing).extension() == ".plx" ? "PLXIN " : "OPEN ") + drawing + "\n";
    }

    // A write of the drawing a session holds, the picture shown first when it can show one.
    void write(Session& session, const std::string& command, const std::string& target)
    {
        std::string picture;
        if (session.modules.find("VexiIb") != std::string::npos) {
            picture = "p" + std::to_string(++pictures) + ".png";
            session.lines += "DISPLAY " + picture + kWindow;
        }
        session.lines += command + "\n";
        session.writes.push_back({command, target, picture});
    }

    // A session that opens a drawing file (or starts a new drawing), changes it as its
    // modules allow, and writes it once or twice.
    Session session(const std::string& modules, const std::string& opened = {})
    {
        Session s;
        s.modules = modules;
        // Without the image module a program shows no picture: it writes what it read.
        const bool showing = modules.find("VexiIb") != std::string::npos;
        s.opened = !opened.empty() || (showing && pick(6) == 0) ? opened : pickOf(filesEndingIn(".pld"));
        s.lines = s.opened.empty() ? "NEW\n" : "OPEN " + s.opened + "\n";
        // Changes and writes in any order, at least one write.
        size_t changes = showing ? pick(3) + 1 : 0, writes = pick(2) + 1;
        while (changes + writes > 0)
            if (writes > 0 && (changes == 0 || pick(2) == 0)) {
                writeTo(s);
                --writes;
            } else {
                s.lines += change(s);
                --changes;
            }
        return s;
    }
    // An edit (with the edit module), an image file of the folder attached, or another
    // drawing inserted.
    std::string change(const Session& s)
    {
        const std::vector<std::string>& shown = handles[s.opened];
        if (s.modules.find("planora-edit") != std::string::npos && !shown.empty() && pick(3) != 0) {
            const std::string& handle = pickOf(shown);
            if (pick(2))
                return "IMAGERUB " + handle + " CIRCLE " + std::to_string(3 + pick(35)) + "," +
                       std::to_string(3 + pick(25)) + " " + std::to_string(2 + pick(5)) + "\n";
            const std::string left = std::to_string(1 + pick(10)), right = std::to_string(25 + pick(14));
            const std::string low = std::to_string(1 + pick(8)), high = std::to_string(20 + pick(9));
            return "IMAGECROP " + handle + " RECT " + left + "," + low + " " + right + "," + low + " " + right + "," +
                   high + " " + left + "," + high + "\n";
        }
        std::vector<std::string> others;
        for (const std::string& drawing : filesEndingIn(".pld"))
            if (drawing != s.opened)
                others.push_back(drawing);
        if (!others.empty() && pick(3) == 0)
            return "INSERT " + pickOf(others) + " 0,30\n";
        return "IMAGEATTACH " + pickOf(filesEndingIn(".tif")) + " " + (pick(2) ? "45,0" : "0,0") + " 1\n";
    }
    void writeTo(Session& s)
    {
        static const std::vector<std::string> targets = {"d0.pld", "d1.pld", "d2.pld", "d3.pld"};
        const std::string target = pickOf(targets);
        switch (pick(4)) {
        case 0:
            if (!s.opened.empty()) {
                write(s, "SAVE", s.opened);
                return;
            }
            [[fallthrough]];
        case 1: write(s, "SAVEAS " + target, target); return;
        case 2: write(s, "WBLOCK " + target, target); return;
        default: write(s, "PLXOUT " + target.substr(0, 2) + ".plx", target.substr(0, 2) + ".plx"); return;
        }
    }

    // What the session's run said of its writes: the model follows those that went well.
    void follow(const Session& s, const std::string& said)
    {
        size_t at = 0;
        std::string saved = s.opened;
        for (const Session::Write& w : s.writes) {
            at = said.find("Command: " + w.command + "\n", at);
            ASSERT_NE(at, std::string::npos) << said;
            at += w.command.size() + 10;
            // What the command said, up to the next command (a save that waits for its turn
            // says so first).
            const std::string reply = "\n" + said.substr(at, said.find("Command: ", at) - at);
            if (reply.find("\n" + w.target + " saved.\n") == std::string::npos &&
                reply.find("\n" + w.target + " saved as version") == std::string::npos &&
                reply.find("\n" + w.target + " written.\n") == std::string::npos)
                continue;
            const std::set<std::string> picture =
                w.picture.empty() ? expected[saved] : std::set<std::string>{apptest::slurp(folder.file(w.picture))};
            expected[w.target] = picture;
            if (w.command.rfind("SAVE", 0) == 0)
                saved = w.target;
        }
    }
    Outcome runSession(const Session& s)
    {
        done += s.modules + s.lines;
        return run("", s.modules + s.lines + "QUIT DISCARD\n");
    }

    // One step of the sequence.
    void step()
    {
        static const std::vector<std::string> modules = {kEditModules, kEditModules, kEditModules,
                                                         "APPLOAD VexiIb\n", ""};
        switch (pick(8)) {
        case 0:
            return byOtherMeans();
        case 1:
            return interleaved();
        case 2:
            return atOnce();
        default: {
            const Session s = session(pickOf(modules));
            follow(s, runSession(s).out);
        }
        }
    }
    // A drawing copied or renamed, or an image file copied, with the shell.
    void byOtherMeans()
    {
        const std::vector<std::string> drawings = filesEndingIn(".pld");
        const std::string to = "d" + std::to_string(pick(4)) + ".pld";
        if (pick(3) == 0) {
            make("cp " + pickOf(filesEndingIn(".tif")) + " copy" + std::to_string(pictures++) + ".tif");
            return;
        }
        const std::string from = pickOf(drawings);
        if (from == to)
            return;
        const bool move = pick(2);
        done += std::string(move ? "mv " : "cp ") + from + " " + to + "\n";
        make((move ? "mv " : "cp ") + from + " " + to);
        expected[to] = expected[from];
        handles[to] = handles[from];
        if (move)
            expected.erase(from);
    }
    // Program A holds a drawing and edits it while program B opens it, changes it and
    // writes it; then A saves.
    void interleaved()
    {
        static const std::vector<std::string> modules = {kEditModules, "APPLOAD VexiIb\n", ""};
        Session a;
        a.modules = kEditModules;
        a.opened = pickOf(filesEndingIn(".pld"));
        a.lines = "OPEN " + a.opened + "\n" + change(a);
        const Session b = session(pickOf(modules), a.opened);
        const std::string first = a.modules + a.lines;
        a.lines.clear();
        write(a, "SAVE", a.opened);
        writeFile("b.txt", b.modules + b.lines + "QUIT DISCARD\n");
        done += "A: " + first + "B: " + b.modules + b.lines + "A: " + a.lines;
        const Outcome ran = runAround(first, PLANORA_EXE " < b.txt > b.out 2> b.err", a.lines + "QUIT DISCARD\n");
        follow(b, apptest::slurp(folder.file("b.out")));
        follow(a, ran.out);
    }
    // Two programs that edited one drawing save it at the same moment.
    void atOnce()
    {
        const std::string drawing = pickOf(filesEndingIn(".pld"));
        std::vector<Session> both(2);
        for (Session& s : both) {
            s.modules = kEditModules;
            s.opened = drawing;
            s.lines = "OPEN " + drawing + "\n" + change(s);
            write(s, "SAVE", drawing);
        }
        std::string programs;
        for (size_t i = 0; i < 2; ++i) {
            const std::string who = std::to_string(i);
            const std::string lines = both[i].lines.substr(0, both[i].lines.rfind("SAVE\n"));
            writeFile("s" + who + ".txt", both[i].modules + lines + "DISPLAY ready" + who + ".png\n");
            programs += "({ cat s" + who + ".txt; cat go.fifo; echo SAVE; echo QUIT DISCARD; } | " PLANORA_EXE
                        " > s" + who + ".out 2>&1) & ";
        }
        done += "at once: " + both[0].lines + "and: " + both[1].lines;
        make("rm -f ready*.png go.fifo && mkfifo go.fifo && { " + programs +
             "n=0; while { [ ! -e ready0.png ] || [ ! -e ready1.png ]; } && [ $n -lt 600 ]; do sleep 0.02; "
             "n=$((n+1)); done; : > go.fifo; wait; rm go.fifo ready*.png; }");
        // Either save may come last.
        const std::set<std::string> before = expected[drawing];
        std::set<std::string> either;
        for (size_t i = 0; i < 2; ++i) {
            expected[drawing].clear();
            follow(both[i], apptest::slurp(folder.file("s" + std::to_string(i) + ".out")));
            either.insert(expected[drawing].begin(), expected[drawing].end());
        }
        expected[drawing] = either.empty() ? before : either;
    }

    // Every drawing file opens with all its images and shows its picture; every image file
    // there before is there still. The handles of the images each shows are learnt.
    void check(const std::set<std::string>& imagesBefore)
    {
        std::string script = "APPLOAD VexiIb\n";
        std::vector<std::string> drawings = filesEndingIn(".pld");
        for (const std::string& exchanged : filesEndingIn(".plx"))
            drawings.push_back(exchanged);
        for (const std::string& drawing : drawings)
            script += reads(drawing) + "LIST\nDISPLAY c-" + drawing + ".png" + kWindow;
        const Outcome r = run("", script + "QUIT DISCARD\n");
        SCOPED_TRACE("the steps:\n" + done);
        EXPECT_EQ(r.err, "");
        for (const std::string& drawing : drawings) {
            SCOPED_TRACE(drawing);
            ASSERT_TRUE(expected.count(drawing)) << "a drawing file no step wrote";
            const std::string shown = apptest::slurp(folder.file("c-" + drawing + ".png"));
            ASSERT_TRUE(expected[drawing].count(shown)) << "not the picture it was written with";
            expected[drawing] = {shown};
            // Its images' handles, as LIST gives them.
            const size_t from = r.out.find("Command: " + reads(drawing));
            std::istringstream listed(r.out.substr(from, r.out.find("Command: DISPLAY", from) - from));
            handles[drawing].clear();
            for (std::string line; std::getline(listed, line);)
                if (line.rfind("DrDbRasterImage  handle ", 0) == 0)
                    handles[drawing].push_back(line.substr(24));
        }
        for (const std::string& image : imagesBefore)
            EXPECT_TRUE(fs::exists(folder.file(image))) << image << " is gone";
        make("rm -f c-*.png p*.png");
    }

    void sequence(unsigned seed, int steps)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random.seed(seed);
        done.clear();
        expected.clear();
        handles.clear();
        make("rm -rf ./* && convert -size 40x30 xc:gray70 -fill black -draw 'rectangle 0,0 39,7' -type Grayscale "
             "-depth 8 s0.tif && convert -size 40x30 gradient:orange-navy -type TrueColor -depth 8 s1.tif && "
             "convert -size 40x30 xc:gray70 -fill red -draw 'circle 20,15 20,5' -type Palette -depth 8 s2.tif");
        Session first;
        first.modules = "APPLOAD VexiIb\n";
        first.lines = "IMAGEATTACH s0.tif 0,0 1\nIMAGEATTACH s1.tif 45,0 1\n";
        write(first, "SAVEAS d0.pld", "d0.pld");
        follow(first, runSession(first).out);
        check({});
        for (int i = 0; i < steps && !HasFatalFailure(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const std::vector<std::string> images = filesEndingIn(".tif");
            step();
            check({images.begin(), images.end()});
        }
    }
};

TEST_F(SaveSequences, EveryDrawingFileKeepsItsPictureThroughRandomSteps)
{
    for (const unsigned seed : {1u, 2u, 3u})
        sequence(seed, 6);
}

}  // namespace
