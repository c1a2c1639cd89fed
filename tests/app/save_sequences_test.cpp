// Random runs of planora over a few drawings in one folder, as users share a folder: each
// step opens a drawing, edits it, attaches files lying there, inserts another drawing,
// tries to replace it (OPEN, NEW, CLOSE, PLXIN) with the changes not saved, and writes it
// (SAVE, SAVEAS, twice in a row too, WBLOCK, PLXOUT; over drawings, and over an image, a
// picture and exchange text lying there), with or without the image modules; two programs
// work on one drawing, one saving while the other holds it or both at once; drawings are
// copied and renamed by other means, and image files rewritten in place. After each step
// every drawing file in the folder opens with every image it names, showing the picture
// it was written with, every image file has one name, and no file changed but those the
// step meant to write. The steps follow from a seed.
#include <sys/stat.h>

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
    std::string opened;   // the drawing file it read; empty for a new drawing
    std::string current;  // the file SAVE writes as the lines stand; empty for none
    std::string holding;  // the drawing file whose images' handles the lines may use
    std::string lines;
    struct Write {
        std::string command, target, picture;
    };
    std::vector<Write> writes;
    std::vector<std::string> refused;  // commands that met changes not saved
};

class SaveSequences : public apptest::SaveFiles {
protected:
    std::mt19937 random;
    // Each drawing file's pictures: one, or the two of programs that saved it at once.
    std::map<std::string, std::set<std::string>> expected;
    // The handles of the images each drawing file shows at the top level.
    std::map<std::string, std::vector<std::string>> handles;
    // The image files each drawing file names, as IMAGES gives them.
    std::map<std::string, std::set<std::string>> named;
    // The files the step meant to write or change.
    std::set<std::string> meant;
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
        s.current = s.holding = s.opened;
        s.lines = s.opened.empty() ? "NEW\n" : "OPEN " + s.opened + "\n";
        // Changes and writes in any order, at least one write.
        size_t changes = showing ? pick(3) + 1 : 0, writes = pick(2) + 1;
        while (changes + writes > 0)
            if (writes > 0 && (changes == 0 || pick(2) == 0)) {
                writeTo(s);
                --writes;
            } else {
                s.lines += pick(3) == 0 ? replaceOverChanges(s) : change(s);
                --changes;
            }
        return s;
    }
    // An edit (with the edit module), an image file of the folder attached, or another
    // drawing inserted.
    std::string change(const Session& s)
    {
        const std::vector<std::string>& shown = handles[s.holding];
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
            if (drawing != s.current)
                others.push_back(drawing);
        if (!others.empty() && pick(3) == 0)
            return "INSERT " + pickOf(others) + " 0,30\n";
        return "IMAGEATTACH " + pickOf(filesEndingIn(".tif")) + " " + (pick(2) ? "45,0" : "0,0") + " 1\n";
    }
    // A change, then a command that would replace the drawing: refused, the change kept;
    // half the time then dropped on purpose (DISCARD), the drawing replaced.
    std::string replaceOverChanges(Session& s)
    {
        std::string lines = "IMAGEATTACH " + pickOf(filesEndingIn(".tif")) + " 45,0 1\n";
        const std::vector<std::string> drawings = filesEndingIn(".pld"), texts = filesEndingIn(".plx");
        const std::string drawing = pickOf(drawings);
        std::string command;
        switch (pick(4)) {
        case 0: command = "OPEN " + drawing; break;
        case 1: command = "NEW"; break;
        case 2: command = "CLOSE"; break;
        default: command = texts.empty() ? "NEW" : "PLXIN " + pickOf(texts); break;
        }
        lines += command + "\n";
        s.refused.push_back(command);
        if (pick(2))
            return lines;
        lines += command + " DISCARD\n";
        if (command == "CLOSE") {
            lines += "OPEN " + drawing + "\n";
            s.current = s.holding = drawing;
        } else if (command.rfind("PLXIN ", 0) == 0) {
            s.current.clear();
            s.holding = command.substr(6);
        } else {
            s.current = s.holding = command == "NEW" ? std::string() : drawing;
        }
        return lines;
    }
    void writeTo(Session& s)
    {
        // Drawing files, and files of other kinds lying there: an image the drawings show,
        // a picture, and exchange text once there is some.
        std::vector<std::string> targets = {"d0.pld", "d1.pld", "d2.pld", "d3.pld", "s0.tif", "k.png"};
        if (fs::exists(folder.file("d0.plx")))
            targets.push_back("d0.plx");
        const std::string target = pickOf(targets);
        const auto saveAs = [&](const std::string& to) {
            write(s, "SAVEAS " + to, to);
            if (fs::path(to).extension() == ".pld")
                s.current = to;
        };
        switch (pick(5)) {
        case 0:
            if (!s.current.empty()) {
                write(s, "SAVE", s.current);
                return;
            }
            [[fallthrough]];
        case 1: saveAs(target); return;
        case 2: write(s, "WBLOCK " + target, target); return;
        case 3:
            // Twice in a row: the images stay loaded, and show as they did.
            saveAs(target);
            saveAs(pickOf(targets));
            if (s.modules.find("VexiIb") != std::string::npos)
                s.lines += "DISPLAY p" + std::to_string(++pictures) + ".png" + kWindow;
            return;
        default: write(s, "PLXOUT " + target.substr(0, 2) + ".plx", target.substr(0, 2) + ".plx"); return;
        }
    }

    // What the session's run said of its writes: the model follows those that went well,
    // which it answers. The commands that met changes not saved were refused; no image
    // showed its frame only.
    std::set<std::string> follow(const Session& s, const std::string& said, const std::string& err)
    {
        std::set<std::string> written;
        for (const std::string& command : s.refused)
            EXPECT_NE(err.find("planora: " + command + ": the drawing has changes that are not saved ("),
                      std::string::npos)
                << err;
        EXPECT_EQ(err.find("shows its frame only"), std::string::npos) << err;
        EXPECT_EQ(err.find("did not load"), std::string::npos) << err;
        size_t at = 0;
        std::string saved = s.opened;
        for (const Session::Write& w : s.writes) {
            at = said.find("Command: " + w.command + "\n", at);
            if (at == std::string::npos) {
                ADD_FAILURE() << w.command << " was not run:\n" << said;
                return written;
            }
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
            written.insert(w.target);
            meant.insert(w.target);
            if (w.command.rfind("SAVE", 0) == 0)
                saved = w.target;
        }
        return written;
    }
    Outcome runSession(const Session& s)
    {
        done += s.modules + s.lines;
        return typed("", s.modules + s.lines + "QUIT DISCARD\n");
    }

    // One step of the sequence.
    void step()
    {
        static const std::vector<std::string> modules = {kEditModules, kEditModules, kEditModules,
                                                         "APPLOAD VexiIb\n", ""};
        switch (pick(10)) {
        case 0:
        case 1:
            return byOtherMeans();
        case 2:
            return interleaved();
        case 3:
            return atOnce();
        default: {
            const Session s = session(pickOf(modules));
            const Outcome ran = runSession(s);
            follow(s, ran.out, ran.err);
        }
        }
    }
    // A drawing copied or renamed, an image file copied, or one a save wrote rewritten in
    // place (as cp does), with the shell: drawings that name that file show another picture,
    // no other does.
    void byOtherMeans()
    {
        const std::vector<std::string> drawings = filesEndingIn(".pld");
        const std::string to = "d" + std::to_string(pick(4)) + ".pld";
        if (pick(2) == 0) {
            std::vector<std::string> saved;
            for (const std::string& image : filesEndingIn(".tif"))
                if (image.find('-') != std::string::npos)
                    saved.push_back(image);
            if (saved.empty() || pick(4) == 0) {
                const std::string copy = "cp " + pickOf(filesEndingIn(".tif")) + " copy" + std::to_string(pictures++) + ".tif";
                done += copy + "\n";
                make(copy);
                return;
            }
            const std::string image = pickOf(saved);
            done += "cp s2.tif " + image + "\n";
            make("cp s2.tif " + image);
            meant.insert(image);
            const std::string path = fs::canonical(folder.file(image)).string();
            for (const auto& [drawing, files] : named)
                if (files.count(path))
                    expected[drawing].clear();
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
        named[to] = named[from];
        meant.insert({from, to});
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
        done += "A: " + first + "B: " + b.modules + b.lines + "A: " + a.lines;
        // B is typed at a terminal of its own, as A is: a refused command is followed by the next.
        fs::create_directories(folder.file("b"));
        const std::string typeB =
            apptest::terminalLine(folder.file("b"), b.modules + b.lines + "QUIT DISCARD\n", "cd .. && " PLANORA_EXE);
        const Outcome ran = runAround(first, "(" + typeB + ")", a.lines + "QUIT DISCARD\n");
        const bool changed =
            follow(b, apptest::slurp(folder.file("b/out.txt")), apptest::slurp(folder.file("b/err.txt"))).count(a.opened);
        fs::remove_all(folder.file("b"));
        follow(a, ran.out, ran.err);
        // A's SAVE is refused just where B wrote the file A read meanwhile.
        EXPECT_EQ(ran.err.find("planora: SAVE " + a.opened + ": the file changed on disk since planora read it") !=
                          std::string::npos ||
                      ran.err.find("planora: SAVE " + a.opened + ": another file took its place on disk") !=
                          std::string::npos,
                  changed)
            << ran.err;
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
        // Each typed at a terminal of its own, in a folder of its own, planora in the
        // drawings' folder; both saves are typed once both are ready.
        std::string programs;
        for (size_t i = 0; i < 2; ++i) {
            const std::string who = "t" + std::to_string(i);
            const std::string lines = both[i].lines.substr(0, both[i].lines.rfind("SAVE\n"));
            fs::create_directories(folder.file(who));
            programs += "(" +
                        apptest::terminalLine(folder.file(who), both[i].modules + lines, "cd .. && " PLANORA_EXE,
                                              "n=0; while [ ! -e ../go ] && [ $n -lt 1500 ]; do sleep 0.02; "
                                              "n=$((n+1)); done",
                                              "SAVE\nQUIT DISCARD\n", "DISPLAY " + who + "/marker.png\n") +
                        ") & ";
        }
        done += "at once: " + both[0].lines + "and: " + both[1].lines;
        make("rm -f go && { " + programs +
             "n=0; while { [ ! -e t0/marker.png ] || [ ! -e t1/marker.png ]; } && [ $n -lt 1500 ]; do sleep 0.02; "
             "n=$((n+1)); done; : > go; wait; rm go; }");
        // Either save may come last.
        const std::set<std::string> before = expected[drawing];
        std::set<std::string> either;
        size_t saves = 0;
        for (size_t i = 0; i < 2; ++i) {
            expected[drawing].clear();
            saves += follow(both[i], apptest::slurp(folder.file("t" + std::to_string(i) + "/out.txt")), "").size();
            either.insert(expected[drawing].begin(), expected[drawing].end());
        }
        // The later save finds the file the first wrote, and is refused.
        EXPECT_EQ(saves, 1u);
        fs::remove_all(folder.file("t0"));
        fs::remove_all(folder.file("t1"));
        expected[drawing] = either.empty() ? before : either;
    }

    // The files a step may leave as they were, with their contents: drawings, exchange
    // text, images and the picture lying there.
    std::map<std::string, std::string> kept()
    {
        std::map<std::string, std::string> found;
        for (const auto& [name, bytes] : contents("."))
            if (fs::path(name).extension() != ".png" || name == "k.png")
                if (std::set<std::string>{".pld", ".plx", ".tif", ".png"}.count(fs::path(name).extension().string()))
                    found[name] = bytes;
        return found;
    }

    // Every drawing file opens with all its images and shows its picture; every file there
    // before the step is as it was but those the step meant to write; every image file has
    // one name. The handles of the images each shows, and the files they name, are learnt.
    void check(const std::map<std::string, std::string>& before)
    {
        std::string script = "APPLOAD VexiIb\n";
        std::vector<std::string> drawings = filesEndingIn(".pld");
        for (const std::string& exchanged : filesEndingIn(".plx"))
            drawings.push_back(exchanged);
        for (const std::string& drawing : drawings)
            script += reads(drawing) + "LIST\nIMAGES\nDISPLAY c-" + drawing + ".png" + kWindow;
        const Outcome r = typed("", script + "QUIT DISCARD\n");
        SCOPED_TRACE("the steps:\n" + done);
        EXPECT_EQ(r.err, "");
        for (const std::string& drawing : drawings) {
            SCOPED_TRACE(drawing);
            ASSERT_TRUE(expected.count(drawing)) << "a drawing file no step wrote";
            const std::string shown = apptest::slurp(folder.file("c-" + drawing + ".png"));
            // A drawing whose image file was rewritten in place shows what it holds now.
            if (!expected[drawing].empty()) {
                ASSERT_TRUE(expected[drawing].count(shown)) << "not the picture it was written with";
            }
            expected[drawing] = {shown};
            // Its images' handles, as LIST gives them, and their files, as IMAGES does.
            const size_t from = r.out.find("Command: " + reads(drawing));
            std::istringstream listed(r.out.substr(from, r.out.find("Command: DISPLAY", from) - from));
            handles[drawing].clear();
            named[drawing].clear();
            for (std::string line; std::getline(listed, line);)
                if (line.rfind("DrDbRasterImage  handle ", 0) == 0)
                    handles[drawing].push_back(line.substr(24));
                else if (const size_t names = line.find(": names "); line.rfind("Image ", 0) == 0 && names != std::string::npos)
                    named[drawing].insert(line.substr(line.find(", ", names) + 2,
                                                      line.find(" (", names) - line.find(", ", names) - 2));
        }
        const std::map<std::string, std::string> after = kept();
        for (const auto& [name, bytes] : before)
            if (!meant.count(name)) {
                EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed";
            }
        for (const std::string& image : filesEndingIn(".tif")) {
            struct stat info {};
            EXPECT_TRUE(::stat(folder.file(image).c_str(), &info) == 0 && info.st_nlink == 1) << image;
        }
        meant.clear();
        make("rm -f c-*.png p*.png");
    }

    void sequence(unsigned seed, int steps)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random.seed(seed);
        done.clear();
        expected.clear();
        handles.clear();
        named.clear();
        meant.clear();
        make("rm -rf ./* && convert -size 40x30 xc:gray70 -fill black -draw 'rectangle 0,0 39,7' -type Grayscale "
             "-depth 8 s0.tif && convert -size 40x30 gradient:orange-navy -type TrueColor -depth 8 s1.tif && "
             "convert -size 40x30 xc:gray70 -fill red -draw 'circle 20,15 20,5' -type Palette -depth 8 s2.tif && "
             "convert -size 8x8 xc:blue k.png");
        Session first;
        first.modules = "APPLOAD VexiIb\n";
        first.lines = "IMAGEATTACH s0.tif 0,0 1\nIMAGEATTACH s1.tif 45,0 1\n";
        write(first, "SAVEAS d0.pld", "d0.pld");
        const Outcome made = runSession(first);
        follow(first, made.out, made.err);
        check(kept());
        for (int i = 0; i < steps && !HasFatalFailure(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const std::map<std::string, std::string> before = kept();
            step();
            check(before);
        }
    }
};

TEST_F(SaveSequences, EveryDrawingFileKeepsItsPictureThroughRandomSteps)
{
    // Seeds that between them take every kind of step: each replacing command refused, a
    // DISCARD, SAVEAS and WBLOCK over an image and a picture, SAVEAS twice, an image file
    // rewritten in place, two programs one after the other and at once.
    for (const unsigned seed : {9u, 10u, 11u, 12u})
        sequence(seed, 6);
}

}  // namespace
