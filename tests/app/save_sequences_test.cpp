// Random runs of planora over a few drawings in one folder, as users share a folder: each
// step opens a drawing, edits it, attaches files lying there, inserts another drawing,
// tries to replace it (OPEN, NEW, CLOSE, PLXIN) with the changes not saved, and writes it
// (SAVE, SAVEAS, twice in a row too, WBLOCK, PLXOUT; over drawings, and over an image, a
// picture and exchange text lying there), with or without the image modules; two programs
// work on one drawing, one saving while the other holds it or both at once; drawings are
// copied and renamed by other means, and image files rewritten in place; another program
// replaces, copies onto, deletes or cuts short image files and drawing files, between two
// steps and while a program holds an edited image of the file. After each step every
// drawing file in the folder opens with every image it names, showing the picture it was
// written with (an image whose file is gone or cut short not loaded, told of as such and
// nothing else), every image file has one name, and no file changed but those the step
// meant to write. The steps follow from a seed.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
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
    // The files another program deleted (none) or cut short (what is left), while they are so.
    std::map<std::string, std::optional<std::string>> cut;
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
    // The files of the ending that another program did not leave deleted or cut short.
    std::vector<std::string> whole(const std::string& ending)
    {
        std::vector<std::string> found;
        for (const std::string& name : filesEndingIn(ending))
            if (!lost(name))
                found.push_back(name);
        return found;
    }
    // Whether another program's deletion or cut still stands: a write since makes it whole.
    bool lost(const std::string& name)
    {
        const auto at = cut.find(name);
        if (at == cut.end())
            return false;
        const bool there = fs::exists(folder.file(name));
        if (at->second ? there && apptest::slurp(folder.file(name)) == *at->second : !there)
            return true;
        cut.erase(at);
        return false;
    }
    // The error output but the lines that tell of an image not loaded because its file is
    // lost, naming that file.
    std::string apart(const std::string& err)
    {
        std::vector<std::string> gone;
        for (const auto& [name, left] : std::map(cut))
            if (lost(name))
                gone.push_back(name);
        std::istringstream lines(err);
        std::string rest;
        for (std::string line; std::getline(lines, line);) {
            bool told = false;
            if (line.find(" is not loaded") != std::string::npos || line.find(" did not load") != std::string::npos ||
                line.find(" shows its frame only") != std::string::npos)
                for (const std::string& name : gone)
                    for (const char* before : {"(", " ", "/"})
                        told = told || line.find(before + name + (before[0] == '(' ? ")" : "")) != std::string::npos;
            if (!told)
                rest += line + "\n";
        }
        return rest;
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
        s.opened = !opened.empty() || (showing && pick(6) == 0) ? opened : pickOf(whole(".pld"));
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
        if (s.modules.find("planora-edit") != std::string::npos && !shown.empty() && pick(3) != 0)
            return edit(pickOf(shown));
        std::vector<std::string> others;
        for (const std::string& drawing : whole(".pld"))
            if (drawing != s.current)
                others.push_back(drawing);
        if (!others.empty() && pick(3) == 0)
            return "INSERT " + pickOf(others) + " 0,30\n";
        return "IMAGEATTACH " + pickOf(whole(".tif")) + " " + (pick(2) ? "45,0" : "0,0") + " 1\n";
    }
    // An edit of the image shown as the handle: a hole rubbed out or a crop.
    std::string edit(const std::string& handle)
    {
        if (pick(2))
            return "IMAGERUB " + handle + " CIRCLE " + std::to_string(3 + pick(35)) + "," +
                   std::to_string(3 + pick(25)) + " " + std::to_string(2 + pick(5)) + "\n";
        const std::string left = std::to_string(1 + pick(10)), right = std::to_string(25 + pick(14));
        const std::string low = std::to_string(1 + pick(8)), high = std::to_string(20 + pick(9));
        return "IMAGECROP " + handle + " RECT " + left + "," + low + " " + right + "," + low + " " + right + "," +
               high + " " + left + "," + high + "\n";
    }
    // A change, then a command that would replace the drawing: refused, the change kept;
    // half the time then dropped on purpose (DISCARD), the drawing replaced.
    std::string replaceOverChanges(Session& s)
    {
        std::string lines = "IMAGEATTACH " + pickOf(whole(".tif")) + " 45,0 1\n";
        const std::vector<std::string> drawings = whole(".pld"), texts = filesEndingIn(".plx");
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
        EXPECT_EQ(apart(err).find("shows its frame only"), std::string::npos) << err;
        EXPECT_EQ(apart(err).find("did not load"), std::string::npos) << err;
        EXPECT_EQ(apart(err).find("is not loaded"), std::string::npos) << err;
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
            return byOtherMeans();
        case 1:
            return anotherProgram();
        case 2:
        case 3:
            return interleaved();
        case 4:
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
        const std::vector<std::string> drawings = whole(".pld");
        const std::string to = "d" + std::to_string(pick(4)) + ".pld";
        if (pick(2) == 0) {
            std::vector<std::string> saved;
            for (const std::string& image : whole(".tif"))
                if (image.find('-') != std::string::npos)
                    saved.push_back(image);
            if (saved.empty() || pick(4) == 0) {
                const std::string copy = "cp " + pickOf(whole(".tif")) + " copy" + std::to_string(pictures++) + ".tif";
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
    // Another program replaces (a new file renamed over it), copies onto, deletes or cuts
    // short an image file or a drawing file: an image file takes the picture of s2.tif, a
    // drawing file that of another drawing. The shell line, the model made to follow it.
    std::string anotherProgram(const std::string& file, size_t how)
    {
        const bool image = fs::path(file).extension() != ".pld";
        std::vector<std::string> others;
        for (const std::string& drawing : whole(".pld"))
            if (drawing != file)
                others.push_back(drawing);
        const std::string from = image ? "s2.tif" : how < 2 ? pickOf(others) : std::string();
        const std::string path = fs::canonical(folder.file(file)).string();
        const std::string bytes = apptest::slurp(folder.file(file));
        const size_t left = pick(3) == 0 ? 0 : bytes.size() / 2;
        const std::string line = how == 0   ? "cp " + from + " .other && mv .other " + file
                                 : how == 1 ? "cp " + from + " " + file
                                 : how == 2 ? "rm " + file
                                            : "truncate -s " + std::to_string(left) + " " + file;
        meant.insert(file);
        if (how < 2)
            cut.erase(file);
        else
            cut[file] = how == 2 ? std::nullopt : std::optional<std::string>(bytes.substr(0, left));
        if (image) {
            // The drawings that name it show what it holds now, or its frame.
            for (const auto& [drawing, files] : named)
                if (files.count(path))
                    expected[drawing].clear();
        } else if (how < 2) {
            expected[file] = expected[from];
            handles[file] = handles[from];
            named[file] = named[from];
        } else {
            expected.erase(file);
            handles.erase(file);
            named.erase(file);
        }
        return line;
    }
    // The image files another program may take: not s0.tif, which saves try to write
    // over, nor s2.tif, the picture it copies.
    std::vector<std::string> takenImages()
    {
        std::vector<std::string> images;
        for (const std::string& image : whole(".tif"))
            if (image != "s0.tif" && image != "s2.tif")
                images.push_back(image);
        return images;
    }
    void anotherProgram()
    {
        // One drawing is always left whole, for the steps to open.
        const std::vector<std::string> images = takenImages(), drawings = whole(".pld");
        if (images.empty() && drawings.size() < 2)
            return;
        const std::string& file = drawings.size() < 2 || (!images.empty() && pick(2)) ? pickOf(images) : pickOf(drawings);
        const std::string line = anotherProgram(file, pick(4));
        done += line + "\n";
        make(line);
    }
    // Program A holds a drawing and edits it while program B opens it, changes it and
    // writes it, or another program takes an image file the drawing names; then A saves.
    void interleaved()
    {
        if (pick(2))
            return aroundAnotherProgram();
        static const std::vector<std::string> modules = {kEditModules, "APPLOAD VexiIb\n", ""};
        Session a;
        a.modules = kEditModules;
        a.opened = pickOf(whole(".pld"));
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
    // Another program takes the file of an image A attached and edited, before A saves: A
    // writes its edited picture, from the file it was edited on, or refuses, naming the
    // file; with the file put back as it was, the drawing A wrote shows just what A showed
    // once edited. The image is large enough that its pixels are read from its file as
    // they are needed, not whole when it loads.
    void aroundAnotherProgram()
    {
        Session a;
        a.modules = kEditModules;
        a.opened = pickOf(whole(".pld"));
        const std::string image = "big" + std::to_string(pictures++) + ".tiff";
        make("convert -size 1040x1040 gradient:gray20-gray90 -type Grayscale -depth 8 " + image);
        a.lines = "OPEN " + a.opened + "\nIMAGEATTACH " + image + " 0,30 0.04\n";
        // Its handle: the last a run of the same lines lists.
        const Outcome listed = typed("", "APPLOAD VexiIb\n" + a.lines + "LIST\nQUIT DISCARD\n");
        const size_t last = listed.out.rfind("DrDbRasterImage  handle ");
        ASSERT_NE(last, std::string::npos) << listed.out;
        const std::string handle = listed.out.substr(last + 24, listed.out.find('\n', last) - last - 24);
        a.lines += "IMAGERUB " + handle + " CIRCLE " + std::to_string(5 + pick(30)) + "," +
                   std::to_string(35 + pick(30)) + " " + std::to_string(2 + pick(5)) + "\n";
        const std::string first = a.modules + a.lines;
        a.lines.clear();
        write(a, "SAVE", a.opened);
        const std::string original = apptest::slurp(folder.file(image));
        const std::string between = anotherProgram(image, pick(4));
        done += "A: " + first + "other: " + between + "\nA: " + a.lines;
        const std::string window = kWindow;
        const Outcome ran = runAround(first, between, a.lines + "QUIT DISCARD\n", window.substr(0, window.size() - 1));
        const std::string edited = apptest::slurp(folder.file("marker.png"));
        // Once the file changed, the edited image shows its frame only: its rows are not
        // made from another file.
        std::istringstream lines(ran.err);
        std::string told;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("DISPLAY: image " + handle + " shows its frame only: ", 0) != 0)
                told += line + "\n";
        if (follow(a, ran.out, told).count(a.opened) == 0) {
            EXPECT_NE(told.find("planora: SAVE " + a.opened + ": "), std::string::npos) << told;
            const size_t why = told.find("SAVE: the edited image " + fs::path(image).stem().string() + " cannot be written");
            ASSERT_NE(why, std::string::npos) << told;
            EXPECT_NE(told.substr(why, told.find('\n', why) - why).find("/" + image + " "), std::string::npos) << told;
            return;
        }
        make("{ mv " + image + " .taken 2>/dev/null || rm -f .taken; }");
        writeFile(image, original);
        const Outcome shown =
            typed("", "APPLOAD VexiIb\nOPEN " + a.opened + "\nDISPLAY o.png" + kWindow + "QUIT DISCARD\n");
        EXPECT_EQ(shown.err.find(image), std::string::npos) << shown.err;
        EXPECT_TRUE(apptest::slurp(folder.file("o.png")) == edited) << "not the picture A showed edited";
        make("rm -f o.png " + image + " && { [ ! -e .taken ] || mv .taken " + image + "; }");
        // It shows what the files hold now.
        expected[a.opened].clear();
    }
    // Two programs that edited one drawing save it at the same moment.
    void atOnce()
    {
        const std::string drawing = pickOf(whole(".pld"));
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
        std::vector<std::string> drawings = whole(".pld");
        for (const std::string& exchanged : filesEndingIn(".plx"))
            drawings.push_back(exchanged);
        for (const std::string& drawing : drawings)
            script += reads(drawing) + "LIST\nIMAGES\nDISPLAY c-" + drawing + ".png" + kWindow;
        const Outcome r = typed("", script + "QUIT DISCARD\n");
        SCOPED_TRACE("the steps:\n" + done);
        EXPECT_EQ(apart(r.err), "");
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
                else if (const size_t names = line.find(": names "); line.rfind("Image ", 0) == 0 && names != std::string::npos) {
                    const std::string file = line.substr(line.find(", ", names) + 2,
                                                         line.find(" (", names) - line.find(", ", names) - 2);
                    named[drawing].insert(file);
                    // An image loads just when its file is whole.
                    EXPECT_EQ(line.find("; not read") != std::string::npos,
                              lost(fs::path(file).filename().string()))
                        << line;
                }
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
        cut.clear();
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
    // rewritten in place, two programs one after the other and at once; another program
    // replacing, copying onto and cutting short an image file and deleting one a program
    // holds edited, deleting an image file, copying onto and cutting short a drawing file.
    for (const unsigned seed : {3u, 5u, 9u, 12u, 14u})
        sequence(seed, 6);
}

}  // namespace
