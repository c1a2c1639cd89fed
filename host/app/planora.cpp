#include "host/app/planora.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <set>

#include "host/app/command_modules.h"
#include "host/app/display.h"
#include "host/app/drawing_commands.h"
#include "host/app/drawing_writes.h"
#include "host/app/image_attach.h"
#include "host/app/image_commands.h"
#include "host/app/words.h"
#include "host/app/variables.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/entity.h"
#include "host/drdb/hooks.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image_def.h"
#include "platform/volume_file.h"

namespace {

const char kUsage[] =
    "usage: planora [--script FILE] [--app NAME=PATH]... [--registry-root DIR] [DRAWING]\n"
    "Reads commands, one a line, from FILE or standard input. DRAWING (a .pld file) opens\n"
    "once the APPLOAD commands the input starts with have loaded their applications, so\n"
    "that those serve its images:\n"
    "  NEW [DISCARD]             replace the working drawing with a new one\n"
    "  OPEN file [DISCARD]       replace it with the drawing of a .pld file\n"
    "  SAVE [REPLACE]            write it to the file it came from or was saved as\n"
    "                            (REPLACE: even where another program changed that\n"
    "                            file since planora read or wrote it)\n"
    "  SAVEAS file [VERSION n]   write it to a .pld file, as drawing version 25 or 21\n"
    "  CLOSE [DISCARD]           close it, leaving no working drawing\n"
    "  PLXOUT file               write it as .plx exchange text (planora's own text\n"
    "                            form of a drawing; no DXF)\n"
    "  PLXIN file [DISCARD]      replace it with the drawing of .plx exchange text\n"
    "  INSERT file x,y [scale] [angle]\n"
    "                            bring a .pld drawing in, its origin at x,y, scaled and\n"
    "                            turned by angle degrees\n"
    "  WBLOCK file [handle ...]  write the drawing, or the entities of the handles, to a\n"
    "                            new .pld file\n"
    "  XREF ATTACH file x,y [scale] [angle]\n"
    "                            show a .pld drawing as an external reference\n"
    "  XREF RELOAD               read the external references' drawings again\n"
    "  XREF BIND name            make an external reference a plain block\n"
    "  UNDO                      take back what the last command changed (an edit of\n"
    "                            planora-edit too, unless SAVE or SAVEAS came since)\n"
    "  APPLOAD name              load an application module\n"
    "  APPUNLOAD name            unload it\n"
    "  CMDLOAD planora-edit      add the image edits of the host extension module\n"
    "                            (after APPLOAD VexiIb); it lists what it adds:\n"
    "                            IMAGECROP, IMAGERUB, IMAGEDESKEW, IMAGERUBBERSHEET,\n"
    "                            IMAGETRANSPARENCY, COLORMAP, CUSTOMATTACH\n"
    "  IMAGEATTACH file x,y [scale] [angle]\n"
    "                            place an image file, scale units a pixel, turned by\n"
    "                            angle degrees\n"
    "  DISPLAY out.png [SCALE s] [WINDOW x1,y1 x2,y2] [ORG n] [ENGINE] [QUICK]\n"
    "                            draw the model space into a PNG file (QUICK: as\n"
    "                            in real-time display, images sampled plainly)\n"
    "  IMAGECLIP handle RECT x1,y1 x2,y2 | POLY x1,y1 x2,y2 x3,y3 ... | OFF\n"
    "                            clip an image to a rectangle or polygon (drawing\n"
    "                            units), or show it whole again\n"
    "  TRANSPARENCY handle ON|OFF  show an image's transparent pixels as such or not\n"
    "  IMAGEADJUST handle brightness contrast fade\n"
    "                            an image's settings, each 0 to 100 (50 50 0 neutral)\n"
    "  IMAGEFRAME 0|1            hide or draw the frames of images\n"
    "  LIST                      list the model space's entities\n"
    "  IMAGES                    list the drawing's images: the file each names, the\n"
    "                            file it was read from, and whether that is there\n"
    "  SETVAR name value         set a variable\n"
    "  GETVAR name               show a variable as modules read it (dredGetVar)\n"
    "  QUIT [DISCARD]            end; with changes not saved yet, only with DISCARD (the\n"
    "                            end of the input with them ends with status 1, saving\n"
    "                            nothing; at a terminal the second end in a row does)\n"
    "NEW, OPEN, CLOSE and PLXIN, like QUIT, refuse while the drawing has changes not\n"
    "saved yet, saying which commands made them; DISCARD drops them. File names with\n"
    "blanks go in double quotes. A script, and standard input that is not a terminal (a\n"
    "pipe, a file), stop with status 1 at their first failing command, whether its\n"
    "words are wrong or the drawing or a module refuses it; commands typed at a terminal\n"
    "go on after one, and planora ends with status 1. A save waits up to\n"
    "PLANORA_LOCK_WAIT seconds (0 to 86400; 30 when unset) for another program's turn\n"
    "at its file.\n";

// The host's state: real-time display is on while a QUICK display draws, as while the user
// pans or zooms; every other question gets the host's usual answer.
class PlanoraState final : public DrHostState {
public:
    int query(int what) const override { return what == 1 ? (realTime ? 1 : 0) : DrHostState::query(what); }
    bool realTime = false;
};

// The host's services, answering the program's own working drawing.
class PlanoraServices final : public DrHostAppServices {
public:
    DrDbDatabase* workingDatabase() const override { return drawing.get(); }
    DrHostState* stateObject() override { return &state; }
    std::unique_ptr<DrDbDatabase> drawing;
    PlanoraState state;
};

struct Failure {
    std::string text;
    std::string usage;  // the lines of the command's usage that follow the text, or empty
};

// A new drawing: the user names its files from the current folder, and a file it is saved
// to names them from its own.
std::unique_ptr<DrDbDatabase> drawingOfCurrentFolder()
{
    auto db = std::make_unique<DrDbDatabase>();
    std::error_code error;
    drdbSetNamesFolder(db.get(), std::filesystem::current_path(error).c_str());
    return db;
}

class Session {
public:
    Session(ScanLineSource* source, double lockWait) : source_(source), writes_(commands_, lockWait)
    {
        previous_ = s_pServices;
        s_pServices = &services_;
        services_.drawing = drawingOfCurrentFolder();
    }
    ~Session()
    {
        if (!quit_)
            quit();
        s_pServices = previous_;
    }

    // Runs one command line; false with the failure set when it failed.
    bool run(const std::string& line, Failure& failure);
    // Replaces the working drawing by the one of the file; with changes not saved yet, only
    // when told to discard them.
    bool open(const std::string& file, bool discard, Failure& failure);
    bool quitting() const { return quit_; }
    bool unsaved() const { return unsaved_ && services_.drawing; }
    // The refusal of a command that would drop the changes not saved yet (after "COMMAND: "),
    // then what changed, ways to keep them and, after "; ", the way to drop them.
    std::string unsavedRefusal(const std::string& dropping) const;
    // The commands that changed the drawing since it was opened, made, read or saved.
    std::string changesText() const;

    // 13 and 8 to every application, 4 for the drawing, which then closes, then each
    // application is unloaded (message 2), the last loaded first: those the user loaded
    // before the ones they loaded in turn, which they unload themselves.
    void quit()
    {
        quit_ = true;
        // Command modules work through the applications: they go first.
        commands_.unloadAll();
        DrRxDynamicLinker* linker = drrxDynamicLinker();
        linker->sendAppMessage(DrRx::kPreQuitMsg);
        linker->sendAppMessage(DrRx::kQuitMsg);
        // Nothing is saved: the drawing goes as it is.
        drdbCloseDrawing(services_.drawing);
        auto unloadAll = [linker](const std::vector<std::string>& apps) {
            for (auto it = apps.rbegin(); it != apps.rend(); ++it)
                while (linker->isAppLoaded(it->c_str()) && linker->unloadApp(it->c_str(), false)) {
                }
        };
        unloadAll(userLoaded_);
        unloadAll(linker->loadedApps());
        drutEndLine();
    }

private:
    PlanoraServices services_;
    DrHostAppServices* previous_;
    ScanLineSource* source_;
    bool quit_ = false;
    std::vector<std::string> userLoaded_;  // by APPLOAD, in order
    std::set<std::string> explained_;      // handles of images whose frame-only display was explained
    std::vector<std::string> undoable_;    // the commands of the drawing's undo groups, oldest first
    // How many of them came before the drawing was last saved, and by which command: a save
    // hands the edited images over whole, and their states from before it go.
    size_t savedAfter_ = 0;
    std::string savedBy_;
    bool unsaved_ = false;                 // the drawing changed since it was opened, made or saved
    // The command lines that changed it since, and how it came: told when a command would
    // drop the changes.
    std::vector<std::string> changes_;
    std::string since_ = "made";
    int changeMarks_ = 0;                  // how many times it changed, ever
    void changed()
    {
        unsaved_ = true;
        ++changeMarks_;
    }
    // Runs the command of the line; run() notes the line where it changed the drawing.
    bool runCommand(const std::string& command, const std::vector<std::string>& args, Failure& failure);
    CommandModules commands_;              // by CMDLOAD
    DrawingWrites writes_;                 // where SAVE writes, and how the drawing goes to files

    bool dispatch(const std::string& command, const std::vector<std::string>& args, Failure& failure);
    // The working drawing was replaced (or closed): what was known of the old one goes.
    void replaced(const std::string& fileName, const DiskState& before = {});
    // Whether a command that replaces the drawing may drop its changes not saved yet: with
    // the user's word only (the form of the command that says it); otherwise the failure
    // says so.
    bool mayReplace(const std::string& command, bool discard, const std::string& discarding, Failure& failure);
    bool newDrawing(bool discard, Failure& failure);
    bool save(const std::vector<std::string>& args, Failure& failure);
    bool saveAs(const std::vector<std::string>& args, Failure& failure);
    // The drawing was saved by the command: it has no changes that are not saved, and the
    // image edits before it are no longer taken back.
    void saved(const std::string& command);
    bool close(bool discard, Failure& failure);
    bool undo(Failure& failure);
    bool insert(const std::vector<std::string>& args, Failure& failure);
    bool wblock(const std::vector<std::string>& args, Failure& failure);
    bool xref(const std::vector<std::string>& args, Failure& failure);
    bool plxOut(const std::vector<std::string>& args, Failure& failure);
    bool plxIn(const std::vector<std::string>& args, Failure& failure);
    bool appLoad(const std::vector<std::string>& args, Failure& failure);
    bool appUnload(const std::vector<std::string>& args, Failure& failure);
    bool cmdLoad(const std::vector<std::string>& args, Failure& failure);
    bool moduleCommand(const std::string& command, const std::vector<std::string>& args, Failure& failure);
    bool imageAttach(const std::vector<std::string>& args, Failure& failure);
    bool displayCommand(const std::vector<std::string>& args, Failure& failure);
    bool list(Failure& failure);
    bool images(Failure& failure);
    bool setVar(const std::vector<std::string>& args, Failure& failure);
    bool getVar(const std::vector<std::string>& args, Failure& failure);
    bool imageCommand(const std::string& command, const std::vector<std::string>& args, Failure& failure);
};

// The synopses of the command in the usage text, one a line: "  SAVEAS file [VERSION n]   write
// it ..." gives "SAVEAS file [VERSION n]"; XREF has three.
std::string usageOf(const std::string& command)
{
    std::string lines;
    const std::string text = kUsage;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 2, "  ") != 0 || line.compare(2, command.size(), command) != 0 ||
            (line.size() > command.size() + 2 && line[command.size() + 2] != ' '))
            continue;
        const size_t gap = line.find("  ", 2);
        lines += "usage: " + line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2) + "\n";
    }
    return lines;
}

// Words the command cannot use: the text, then the command's usage.
bool usageFailure(Failure& failure, const std::string& command, const std::string& text)
{
    failure = {text, usageOf(command)};
    return false;
}

bool fail(Failure& failure, const std::string& text)
{
    failure = {text, {}};
    return false;
}

// Words split on blanks; what stands in double quotes keeps its blanks ("my plan.png").
// False when a quote is left open.
bool split(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return !quoted;
}

// An APPLOAD line, or one that holds no command: what may come before the drawing named at
// start opens.
bool loadsAnApplication(const std::string& line)
{
    std::vector<std::string> words;
    if (!split(line, words))
        return false;
    return words.empty() || words[0][0] == ';' || words[0][0] == '#' || strcasecmp(words[0].c_str(), "APPLOAD") == 0;
}

// Commands that work on the working drawing, and those of them whose changes UNDO takes
// back. Commands that replace the drawing start its undo anew.
const std::set<std::string> kOnDrawing = {"IMAGEATTACH", "DISPLAY", "IMAGECLIP", "TRANSPARENCY", "IMAGEADJUST",
                                          "IMAGEFRAME", "LIST", "IMAGES", "SAVE", "SAVEAS", "CLOSE", "UNDO",
                                          "INSERT", "WBLOCK", "XREF", "PLXOUT"};
// Commands that attach, open, bring in, load or write no image, and give none another
// file: after them the files the drawing's images read are as they were.
const std::set<std::string> kTouchesNoImageFile = {"GETVAR", "SETVAR", "LIST", "IMAGES", "DISPLAY",
                                                   "IMAGEFRAME", "IMAGECLIP", "IMAGEADJUST", "TRANSPARENCY"};
const std::set<std::string> kUndoable = {"IMAGEATTACH", "IMAGECLIP", "TRANSPARENCY", "IMAGEADJUST",
                                         "IMAGEFRAME", "INSERT", "XREF"};

bool Session::run(const std::string& line, Failure& failure)
{
    std::vector<std::string> words;
    const bool closed = split(line, words);
    if (words.empty() || words[0][0] == ';' || words[0][0] == '#')
        return true;
    if (!closed)
        return fail(failure, "a double quote is left open");
    drutPrintf("Command: %s\n", line.c_str());
    drdbStartCommand();
    std::string command = words[0];
    for (char& c : command)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> args(words.begin() + 1, words.end());
    const int marks = changeMarks_;
    const bool done = runCommand(command, args, failure);
    if (changeMarks_ != marks && unsaved_)
        changes_.push_back(line);
    return done;
}

bool Session::runCommand(const std::string& command, const std::vector<std::string>& args, Failure& failure)
{
    DrDbDatabase* db = services_.drawing.get();
    if (!db && kOnDrawing.count(command))
        return fail(failure, command + ": no drawing is open (NEW or OPEN one)");
    // What the drawing's images read after the command is noted, whatever it did, where
    // it may have attached, opened, brought in or loaded images: a command that changed no
    // definition and names no file among those that touch none looks at no image file.
    const struct NoteFilesRead {
        Session& session;
        bool touchesNoFile;
        std::uint64_t changes = DrDbRasterImageDef::changeCount();
        ~NoteFilesRead()
        {
            if (touchesNoFile && DrDbRasterImageDef::changeCount() == changes)
                return;
            // Where no memory is left for the notes, those of earlier commands stand: a
            // file not noted is named by a save as the drawing names it.
            try {
                if (session.services_.drawing)
                    session.writes_.noteFilesRead(session.services_.drawing.get());
            } catch (const std::bad_alloc&) {
            }
        }
    } noted{*this, kTouchesNoImageFile.count(command) != 0};
    // The command modules' edits are taken back as the host's own commands are: the
    // objects they change file themselves into the command's undo group.
    if (!db || (!kUndoable.count(command) && !commands_.find(command)))
        return dispatch(command, args, failure);
    // A group that recorded nothing is not kept: only commands that changed the drawing
    // are taken back.
    const int groups = hosttest::undoGroupCount(db);
    hosttest::beginUndoGroup(db);
    const bool done = dispatch(command, args, failure);
    hosttest::endUndoGroup(db);
    // A command that failed part way leaves nothing behind: what it added, and what it
    // changed to hold it, is taken back as UNDO would, before a save can keep it.
    if (!done && hosttest::undoGroupCount(db) > groups)
        hosttest::undo(db);
    if (hosttest::undoGroupCount(db) > groups) {
        undoable_.push_back(command);
        changed();
    }
    return done;
}

bool Session::dispatch(const std::string& command, const std::vector<std::string>& args, Failure& failure)
{
    auto noArguments = [&](bool (Session::*run)(Failure&)) {
        return args.empty() ? (this->*run)(failure) : usageFailure(failure, command, command + " takes no arguments");
    };
    // The word after the arguments a command takes, in any case: DISCARD, REPLACE.
    const auto saysLast = [&](size_t taken, const char* word) {
        return args.size() == taken + 1 && strcasecmp(args[taken].c_str(), word) == 0;
    };
    const auto mayDiscard = [&](size_t taken, const std::string& words, const std::function<bool(bool)>& run) {
        if (args.size() == taken || saysLast(taken, "DISCARD"))
            return run(args.size() > taken);
        return usageFailure(failure, command, command + " takes " + words);
    };
    if (command == "NEW")
        return mayDiscard(0, "no arguments, or DISCARD", [&](bool discard) { return newDrawing(discard, failure); });
    if (command == "OPEN")
        return mayDiscard(1, "one file, and DISCARD to drop the changes not saved",
                          [&](bool discard) { return open(args[0], discard, failure); });
    if (command == "SAVE")
        return save(args, failure);
    if (command == "SAVEAS")
        return saveAs(args, failure);
    if (command == "CLOSE")
        return mayDiscard(0, "no arguments, or DISCARD", [&](bool discard) { return close(discard, failure); });
    if (command == "UNDO")
        return noArguments(&Session::undo);
    if (command == "INSERT")
        return insert(args, failure);
    if (command == "WBLOCK")
        return wblock(args, failure);
    if (command == "XREF")
        return xref(args, failure);
    if (command == "PLXOUT")
        return plxOut(args, failure);
    if (command == "PLXIN")
        return plxIn(args, failure);
    if (command == "DXFOUT" || command == "DXFIN")
        return fail(failure, command + ": planora reads and writes no DXF; its exchange text is .plx (PLXOUT, "
                                               "PLXIN)");
    if (command == "APPLOAD")
        return appLoad(args, failure);
    if (command == "APPUNLOAD")
        return appUnload(args, failure);
    if (command == "CMDLOAD")
        return cmdLoad(args, failure);
    if (command == "IMAGEATTACH")
        return imageAttach(args, failure);
    if (command == "DISPLAY")
        return displayCommand(args, failure);
    if (command == "IMAGECLIP" || command == "TRANSPARENCY" || command == "IMAGEADJUST" || command == "IMAGEFRAME")
        return imageCommand(command, args, failure);
    if (command == "LIST")
        return noArguments(&Session::list);
    if (command == "IMAGES")
        return noArguments(&Session::images);
    if (command == "SETVAR")
        return setVar(args, failure);
    if (command == "GETVAR")
        return getVar(args, failure);
    if (command == "QUIT") {
        const bool discard = args.size() == 1 && strcasecmp(args[0].c_str(), "DISCARD") == 0;
        if (!args.empty() && !discard)
            return usageFailure(failure, "QUIT", "QUIT takes no arguments, or DISCARD");
        // Nothing is saved on the way out: changes not saved yet are dropped only when the
        // user says so.
        if (unsaved() && !discard)
            return fail(failure, "QUIT: " + unsavedRefusal("QUIT DISCARD ends without them"));
        quit();
        return true;
    }
    if (commands_.find(command))
        return moduleCommand(command, args, failure);
    if (isEditModuleCommand(command))
        return fail(failure, command + ": a command of " + kEditModule + ", which is not loaded: " +
                                 (drrxDynamicLinker()->isAppLoaded(kEditModuleHost)
                                      ? std::string()
                                      : "APPLOAD " + std::string(kEditModuleHost) + ", then ") +
                                 "CMDLOAD " + kEditModule + " adds it");
    return fail(failure, "unknown command " + command + " (planora --help lists the commands)");
}

void Session::replaced(const std::string& fileName, const DiskState& before)
{
    writes_.replaced(fileName, before);
    unsaved_ = false;
    changes_.clear();
    since_ = fileName.empty() ? "made" : "opened";
    explained_.clear();  // the new drawing's handles name other images
    undoable_.clear();
    savedAfter_ = 0;
}

bool Session::mayReplace(const std::string& command, bool discard, const std::string& discarding, Failure& failure)
{
    if (discard || !unsaved())
        return true;
    return fail(failure, command + ": " + unsavedRefusal(discarding));
}

std::string Session::unsavedRefusal(const std::string& dropping) const
{
    return "the drawing has changes that are not saved (" + changesText() + "): SAVE or SAVEAS keeps them, " +
           dropping;
}

std::string Session::changesText() const
{
    // The commands themselves, as the user typed them; a long run of them by its last few.
    constexpr size_t kShown = 5;
    std::string listed;
    const size_t first = changes_.size() > kShown ? changes_.size() - kShown : 0;
    for (size_t i = first; i < changes_.size(); ++i)
        listed += (i == first ? "" : "; ") + changes_[i];
    return std::to_string(changes_.size()) + (changes_.size() == 1 ? " command" : " commands") +
           " changed it since it was " + since_ + (first ? ", the last " + std::to_string(kShown) + " of them: " : ": ") +
           listed;
}

// The applications hear 4 for the drawing going and 3 for the new one.
bool Session::newDrawing(bool discard, Failure& failure)
{
    if (!mayReplace("NEW", discard, "NEW DISCARD starts a new drawing without them", failure))
        return false;
    DrRxDynamicLinker* linker = drrxDynamicLinker();
    drdbCloseDrawing(services_.drawing);
    services_.drawing = drawingOfCurrentFolder();
    replaced({});
    linker->sendAppMessage(DrRx::kLoadDwgMsg);
    return true;
}

bool Session::open(const std::string& file, bool discard, Failure& failure)
{
    if (!mayReplace("OPEN " + file, discard, "OPEN " + file + " DISCARD opens it without them", failure))
        return false;
    // As it stood before it was read: a change while it is read is one SAVE is told of.
    const DiskState before = diskStateOf(file);
    if (const Drft::ErrorStatus status = drdbOpenDrawing(services_.drawing, file.c_str()))
        return fail(failure, "OPEN " + file + ": " + drawingFileReason(file, status));
    replaced(file, before);
    tellProblems("OPEN", unknownEntities(services_.drawing.get()));
    tellProblems("OPEN", bringInReferences(services_.drawing.get()));
    commands_.afterRead(services_.drawing.get());
    drutPrintf("%s opened.\n", file.c_str());
    return true;
}

bool Session::save(const std::vector<std::string>& args, Failure& failure)
{
    const bool replace = args.size() == 1 && strcasecmp(args[0].c_str(), "REPLACE") == 0;
    if (!args.empty() && !replace)
        return usageFailure(failure, "SAVE", "SAVE takes no arguments, or REPLACE; SAVEAS takes a file");
    const std::string file = writes_.ownFile();
    if (file.empty())
        return fail(failure, "SAVE: the drawing has no file yet (SAVEAS one)");
    DrawingWrites::Request request{"SAVE", file};
    request.version = services_.drawing->originalFileVersion();
    request.replaceChanged = replace;
    request.done = file + " saved.";
    if (const std::string error = writes_.write(services_.drawing.get(), request); !error.empty())
        return fail(failure, "SAVE " + file + ": " + error);
    saved("SAVE");
    return true;
}

bool Session::saveAs(const std::vector<std::string>& args, Failure& failure)
{
    double version = 25;
    if (args.size() == 3) {
        std::string word = args[1];
        for (char& c : word)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (word != "VERSION" || !parseNumber(args[2], version) || (version != 21 && version != 25))
            return usageFailure(failure, "SAVEAS", "SAVEAS takes a file and VERSION 21 or 25");
    } else if (args.size() != 1) {
        return usageFailure(failure, "SAVEAS", "SAVEAS takes a file and VERSION 21 or 25");
    }
    DrawingWrites::Request request{"SAVEAS", args[0]};
    request.version = int(version);
    request.done = args[0] + " saved as version " + std::to_string(int(version)) + ".";
    if (const std::string error = writes_.write(services_.drawing.get(), request); !error.empty())
        return fail(failure, "SAVEAS " + args[0] + ": " + error);
    saved("SAVEAS");
    return true;
}

void Session::saved(const std::string& command)
{
    unsaved_ = false;
    changes_.clear();
    since_ = "saved";
    savedAfter_ = undoable_.size();
    savedBy_ = command;
}

bool Session::close(bool discard, Failure& failure)
{
    if (!mayReplace("CLOSE", discard, "CLOSE DISCARD closes it without them", failure))
        return false;
    drdbCloseDrawing(services_.drawing);
    replaced({});
    return true;
}

bool Session::undo(Failure& failure)
{
    switch (const Drft::ErrorStatus status = hosttest::undo(services_.drawing.get())) {
    case Drft::eOk:
        break;
    case Drft::eNotApplicable:
        return fail(failure, "UNDO: nothing to undo");
    case Drft::eVetoed: {
        // An image keeps its states from before the last few changes only, and none from
        // before the drawing was saved.
        const std::string last = undoable_.empty() ? std::string("the last command") : undoable_.back();
        if (undoable_.size() <= savedAfter_)
            return fail(failure, "UNDO: " + last + " cannot be undone: the " + savedBy_ +
                                     " after it ended UNDO of the image edits before it; nothing was undone");
        return fail(failure, "UNDO: " + last +
                                 " cannot be undone: an image it changed no longer holds its state from before it; "
                                 "nothing was undone");
    }
    default:
        return fail(failure, std::string("UNDO: an object the last command changed is still open (") +
                                 drftErrorStatusText(status) + ")");
    }
    changed();
    drutPrintf("%s undone.\n", undoable_.empty() ? "Command" : undoable_.back().c_str());
    if (!undoable_.empty())
        undoable_.pop_back();
    savedAfter_ = std::min(savedAfter_, undoable_.size());
    // A block made an external reference again (a bind taken back) is read again.
    tellProblems("UNDO", bringInReferences(services_.drawing.get()));
    return true;
}

// "file x,y [scale] [angle]", as INSERT and XREF ATTACH take them.
bool parsePlacement(const std::vector<std::string>& args, size_t first, Placement& at)
{
    constexpr double kPi = 3.14159265358979323846;
    double degrees = 0;
    const size_t n = args.size() - first;
    if (args.size() < first + 2 || n > 4 || !parsePoint(args[first + 1], at.x, at.y) ||
        (n > 2 && (!parseNumber(args[first + 2], at.scale) || at.scale <= 0)) ||
        (n > 3 && !parseNumber(args[first + 3], degrees)))
        return false;
    at.angle = degrees * kPi / 180.0;
    return true;
}

bool Session::insert(const std::vector<std::string>& args, Failure& failure)
{
    Placement at;
    if (!parsePlacement(args, 0, at))
        return usageFailure(failure, "INSERT", "INSERT takes a file, x,y, and a positive scale and an angle");
    if (sameFile(args[0], writes_.ownFile()))
        return fail(failure, "INSERT " + args[0] + ": a drawing cannot be inserted into itself");
    DrDbDatabase* db = services_.drawing.get();
    int count = 0;
    const std::string error = insertDrawing(db, args[0], at, count);
    if (!error.empty())
        return fail(failure, "INSERT " + args[0] + ": " + error);
    tellProblems("INSERT", bringInReferences(db));
    commands_.afterRead(db);
    drutPrintf("%s inserted: %d entities.\n", args[0].c_str(), count);
    return true;
}

bool Session::wblock(const std::vector<std::string>& args, Failure& failure)
{
    if (args.empty())
        return usageFailure(failure, "WBLOCK", "WBLOCK takes a file, and the handles of the entities to write (none: all)");
    DrDbDatabase* db = services_.drawing.get();
    DrArray<DrDbObjectId> ids;
    DrawingWrites::Request request{"WBLOCK", args[0]};
    request.output = DrawingWrites::Output::copy;
    if (args.size() > 1) {
        if (const std::string error = entitiesOfHandles(db, {args.begin() + 1, args.end()}, ids); !error.empty())
            return fail(failure, "WBLOCK " + args[0] + ": " + error);
        request.output = DrawingWrites::Output::entities;
        request.entities = &ids;
    }
    request.done = args[0] + " written.";
    if (const std::string error = writes_.write(db, request); !error.empty())
        return fail(failure, "WBLOCK " + args[0] + ": " + error);
    return true;
}

bool Session::xref(const std::vector<std::string>& args, Failure& failure)
{
    std::string action = args.empty() ? std::string() : args[0];
    for (char& c : action)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    DrDbDatabase* db = services_.drawing.get();
    if (action == "ATTACH") {
        Placement at;
        if (!parsePlacement(args, 1, at))
            return usageFailure(failure, "XREF", "XREF ATTACH takes a file, x,y, and a positive scale and an angle");
        if (sameFile(args[1], writes_.ownFile()))
            return fail(failure, "XREF ATTACH " + args[1] + ": a drawing cannot refer to itself");
        std::string name;
        const std::string error = attachXref(db, args[1], at, name);
        if (!error.empty())
            return fail(failure, "XREF ATTACH " + args[1] + ": " + error);
        tellProblems("XREF", bringInReferences(db));
        drutPrintf("%s attached as external reference %s.\n", args[1].c_str(), name.c_str());
        return true;
    }
    if (action == "RELOAD") {
        if (args.size() != 1)
            return usageFailure(failure, "XREF", "XREF RELOAD takes no more arguments");
        std::vector<std::string> problems;
        const std::vector<XrefState> states = resolveXrefs(db, problems);
        tellProblems("XREF", problems);
        if (states.empty())
            return fail(failure, "XREF RELOAD: the drawing has no external references");
        std::string unresolved;
        for (const XrefState& state : states) {
            if (state.problem.empty())
                drutPrintf("External reference %s reloaded from %s.\n", state.name.c_str(), state.path.c_str());
            else
                unresolved += "; " + state.name + " (" + state.path + "): " + state.problem;
        }
        if (!unresolved.empty())
            return fail(failure, "XREF RELOAD: unresolved" + unresolved);
        return true;
    }
    if (action == "BIND") {
        if (args.size() != 2)
            return usageFailure(failure, "XREF", "XREF BIND takes the name of an external reference");
        const std::string error = bindXref(db, args[1]);
        if (!error.empty())
            return fail(failure, "XREF BIND " + args[1] + ": " + error);
        tellProblems("XREF", loadImages(db));
        drutPrintf("External reference %s bound: a plain block now.\n", args[1].c_str());
        return true;
    }
    return usageFailure(failure, "XREF", "XREF takes ATTACH, RELOAD or BIND");
}

bool Session::plxOut(const std::vector<std::string>& args, Failure& failure)
{
    if (args.size() != 1)
        return usageFailure(failure, "PLXOUT", "PLXOUT takes one file");
    DrawingWrites::Request request{"PLXOUT", args[0]};
    request.output = DrawingWrites::Output::exchangeText;
    request.done = args[0] + " written.";
    if (const std::string error = writes_.write(services_.drawing.get(), request); !error.empty())
        return fail(failure, "PLXOUT " + args[0] + ": " + error);
    return true;
}

// The drawing read from exchange text has no drawing file: SAVEAS gives it one.
bool Session::plxIn(const std::vector<std::string>& args, Failure& failure)
{
    const bool discard = args.size() == 2 && strcasecmp(args[1].c_str(), "DISCARD") == 0;
    if (args.size() != 1 && !discard)
        return usageFailure(failure, "PLXIN", "PLXIN takes one file, and DISCARD to drop the changes not saved");
    if (!mayReplace("PLXIN " + args[0], discard, "PLXIN " + args[0] + " DISCARD reads it without them", failure))
        return false;
    if (const Drft::ErrorStatus status = drdbDxfIn(services_.drawing, args[0].c_str()))
        return fail(failure, "PLXIN " + args[0] + ": " + drawingFileReason(args[0], status));
    replaced({});
    since_ = "read";
    tellProblems("PLXIN", unknownEntities(services_.drawing.get()));
    tellProblems("PLXIN", bringInReferences(services_.drawing.get()));
    commands_.afterRead(services_.drawing.get());
    drutPrintf("%s read.\n", args[0].c_str());
    return true;
}

// The image modules keep the pixels they hold no room for in a paging file of the temporary
// folder, and refuse to start without one: why the folder cannot hold it, after "; ", or empty.
std::string temporaryFolderProblem()
{
    const std::string folder = platform::temporaryFolder();
    std::string name = folder + "/planoraXXXXXX";
    const int file = mkstemp(name.data());
    if (file >= 0) {
        close(file);
        unlink(name.c_str());
        return {};
    }
    return "; the temporary folder " + folder + " (TMPDIR) cannot hold the paging file of the image modules: " +
           std::strerror(errno);
}

// An application that said what became of it on the command line since printed was
// counted is not announced a second time.
void announce(std::uint64_t printed, const std::string& text)
{
    if (hosttest::printedCount() == printed)
        drutPrintf("%s\n", text.c_str());
}

bool Session::appLoad(const std::vector<std::string>& args, Failure& failure)
{
    if (args.size() != 1)
        return usageFailure(failure, "APPLOAD", "APPLOAD takes one application name");
    DrRxDynamicLinker* linker = drrxDynamicLinker();
    bool loaded = false;
    const std::uint64_t printed = hosttest::printedCount();
    try {
        loaded = linker->loadApp(args[0].c_str(), DrftApp::kOnLoadRequest, true, true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        return fail(failure, "APPLOAD " + args[0] + ": " + error.what());
    }
    if (!loaded)
        return fail(failure, "APPLOAD " + args[0] + ": " + linker->lastError() + temporaryFolderProblem());
    userLoaded_.push_back(args[0]);
    announce(printed, args[0] + " loaded.");
    return true;
}

bool Session::appUnload(const std::vector<std::string>& args, Failure& failure)
{
    if (args.size() != 1)
        return usageFailure(failure, "APPUNLOAD", "APPUNLOAD takes one application name");
    DrRxDynamicLinker* linker = drrxDynamicLinker();
    if (!linker->isAppLoaded(args[0].c_str()))
        return fail(failure, "APPUNLOAD " + args[0] + ": not loaded");
    if (const std::string needing = linker->neededBy(args[0].c_str()); !needing.empty())
        return fail(failure, "APPUNLOAD " + args[0] + ": " + needing + " needs it; APPUNLOAD " + needing + " first");
    // Asked before the command modules go: a refused unload leaves everything as it was.
    if (linker->loadCount(args[0].c_str()) == 1 && linker->unloadStrandsObjects(args[0].c_str()))
        return fail(failure, "APPUNLOAD " + args[0] + ": the drawing's objects run its code; CLOSE the drawing first");
    // The command modules work through the host extension module: when it goes, they go
    // before it.
    if (args[0] == kEditModuleHost && linker->loadCount(kEditModuleHost) == 1 && !linker->isAppLocked(kEditModuleHost))
        for (const std::string& name : commands_.unloadAll())
            drutPrintf("%s unloaded.\n", name.c_str());
    const std::uint64_t printed = hosttest::printedCount();
    if (!linker->unloadApp(args[0].c_str(), true))
        return fail(failure, "APPUNLOAD " + args[0] + ": the application refused to unload");
    // The user's load is taken back; one an application asked for is that application's.
    if (const std::string needing = linker->neededBy(args[0].c_str()); !needing.empty())
        announce(printed, args[0] + " stays loaded: " + needing + " needs it.");
    else
        announce(printed, args[0] + " unloaded.");
    return true;
}

bool Session::cmdLoad(const std::vector<std::string>& args, Failure& failure)
{
    if (args.size() != 1)
        return usageFailure(failure, "CMDLOAD", "CMDLOAD takes one command module name");
    bool loaded = false;
    std::string reason;
    if (!commands_.load(args[0], services_.drawing.get(), loaded, reason))
        return fail(failure, "CMDLOAD " + args[0] + ": " + reason);
    if (!loaded) {
        drutPrintf("%s is already loaded.\n", args[0].c_str());
        return true;
    }
    drutPrintf("%s loaded. Its commands:\n", args[0].c_str());
    for (const std::string& usage : commands_.usages(args[0]))
        drutPrintf("  %s\n", usage.c_str());
    return true;
}

// The module prints what the drawing did with the command; words it cannot use and
// refusals stop a script as the host's own commands do.
bool Session::moduleCommand(const std::string& command, const std::vector<std::string>& args, Failure& failure)
{
    if (!services_.drawing)
        return fail(failure, command + ": no drawing is open (NEW or OPEN one)");
    const planora::Command* found = commands_.find(command);
    const planora::Answer answer = found->run(services_.drawing.get(), args);
    if (answer.text.empty())
        return true;
    failure = {command + ": " + answer.text, answer.wrongWords ? "usage: " + std::string(found->usage) + "\n" : ""};
    return false;
}

bool Session::imageAttach(const std::vector<std::string>& args, Failure& failure)
{
    double x = 0, y = 0, scale = 1, degrees = 0;
    if (args.size() < 2 || args.size() > 4 || !parsePoint(args[1], x, y) ||
        (args.size() > 2 && (!parseNumber(args[2], scale) || scale <= 0)) ||
        (args.size() > 3 && !parseNumber(args[3], degrees)))
        return usageFailure(failure, "IMAGEATTACH", "IMAGEATTACH takes a file, x,y, and a positive scale and an angle");
    constexpr double kPi = 3.14159265358979323846;
    DrDbObjectId entity;
    std::string error = attachImage(services_.drawing.get(), args[0], x, y, scale, degrees * kPi / 180.0, &entity);
    if (!error.empty())
        return fail(failure, "IMAGEATTACH: " + error);
    // The other commands name the image by its handle.
    char handle[32] = "";
    entity.handle().getIntoAsciiBuffer(handle, sizeof handle);
    drutPrintf("%s attached: image handle %s.\n", args[0].c_str(), handle);
    return true;
}

bool Session::displayCommand(const std::vector<std::string>& args, Failure& failure)
{
    if (args.empty())
        return usageFailure(failure, "DISPLAY", "DISPLAY needs an output file");
    DisplayOptions options;
    options.output = args[0];
    // A picture under another kind's name would be opened as that kind, and fail.
    if (const std::string ending = std::filesystem::path(args[0]).extension().string();
        strcasecmp(ending.c_str(), ".png") != 0)
        return usageFailure(failure, "DISPLAY", "DISPLAY writes PNG pictures: the file's name ends in .png");
    bool quick = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string word = args[i];
        for (char& c : word)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (word == "SCALE" && i + 1 < args.size()) {
            if (!parseNumber(args[++i], options.scale) || options.scale <= 0)
                return usageFailure(failure, "DISPLAY", "SCALE takes a positive number");
        } else if (word == "WINDOW" && i + 2 < args.size()) {
            std::array<double, 4> w{};
            if (!parsePoint(args[i + 1], w[0], w[1]) || !parsePoint(args[i + 2], w[2], w[3]))
                return usageFailure(failure, "DISPLAY", "WINDOW takes two corners x,y");
            if (w[0] > w[2])
                std::swap(w[0], w[2]);
            if (w[1] > w[3])
                std::swap(w[1], w[3]);
            if (w[0] == w[2] || w[1] == w[3])
                return usageFailure(failure, "DISPLAY", "WINDOW must have an area");
            options.window = w;
            i += 2;
        } else if (word == "ORG" && i + 1 < args.size()) {
            double org = 0;
            if (!parseNumber(args[++i], org) || org < double(kDrGiRGBA) || org > double(kDrGiRGB) ||
                org != std::floor(org))
                return usageFailure(failure, "DISPLAY", "ORG takes an organisation from 3 to 8");
            options.organization = DrGiImageOrg(org);
        } else if (word == "ENGINE") {
            options.engine = true;
        } else if (word == "QUICK") {
            quick = true;
        } else {
            return usageFailure(failure, "DISPLAY", "DISPLAY does not take " + args[i]);
        }
    }
    if (const std::string refusal =
            writeRefusal(services_.drawing.get(), options.output, writes_.ownFile(), WrittenAs::other);
        !refusal.empty())
        return fail(failure, "DISPLAY: cannot write " + options.output + ": " + refusal);
    // A picture of the user's under the name is theirs to keep, whatever it is.
    if (const std::string what = whatFileIs(options.output); !what.empty() && !writtenByDisplay(options.output))
        return fail(failure, "DISPLAY: cannot write " + options.output + ": that is " + what + "; " +
                                 displayReplaceRefusal(options.output));
    services_.state.realTime = quick;
    DisplayResult result = display(services_.drawing.get(), options, source_);
    services_.state.realTime = false;
    // Each image that shows its frame only is explained once.
    for (const DisplayResult::FrameOnly& shown : result.frameOnly) {
        char handle[32] = "";
        shown.entity.handle().getIntoAsciiBuffer(handle, sizeof handle);
        if (explained_.insert(handle).second) {
            std::fflush(stdout);
            std::fprintf(stderr, "DISPLAY: image %s shows its frame only: %s.\n", handle,
                         frameOnlyReason(shown.entity, shown.error, services_.drawing.get()).c_str());
        }
    }
    if (!result.ok)
        return fail(failure, "DISPLAY: " + result.error);
    drutPrintf("%s: %d x %d pixels.\n", options.output.c_str(), result.width, result.height);
    return true;
}

// Commands on images: what an image refuses, as words of the wrong form, stops a script.
bool Session::imageCommand(const std::string& command, const std::vector<std::string>& args, Failure& failure)
{
    DrDbDatabase* db = services_.drawing.get();
    const std::string refused = command == "IMAGECLIP"      ? clipImage(db, args)
                                : command == "TRANSPARENCY" ? setImageTransparency(db, args)
                                : command == "IMAGEADJUST"  ? adjustImage(db, args)
                                                            : setImageFrames(db, args);
    if (!refused.empty())
        return fail(failure, command + ": " + refused + "; nothing changed");
    return true;
}

bool Session::list(Failure& failure)
{
    DrDbBlockTable* blocks = nullptr;
    if (services_.drawing->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return fail(failure, "LIST: the drawing's blocks cannot be read");
    DrDbSymbolTableRecord* record = nullptr;
    Drft::ErrorStatus status = blocks->getAt(kDrDbModelSpace, record, DrDb::kForRead);
    blocks->close();
    if (status != Drft::eOk)
        return fail(failure, "LIST: the drawing has no model space");
    auto* space = static_cast<DrDbBlockTableRecord*>(record);
    DrDbBlockTableRecordIterator* it = nullptr;
    int count = 0;
    if (space->newIterator(it) == Drft::eOk) {
        for (; !it->done(); it->step()) {
            DrDbEntity* entity = nullptr;
            if (it->getEntity(entity, DrDb::kForRead) != Drft::eOk)
                continue;
            char handle[32] = "";
            entity->getDrDbHandle().getIntoAsciiBuffer(handle, sizeof handle);
            drutPrintf("%s  handle %s\n", entity->isA()->name(), handle);
            entity->close();
            ++count;
        }
        delete it;
    }
    space->close();
    drutPrintf("%d entities in model space.\n", count);
    return true;
}

bool Session::images(Failure&)
{
    listImageFiles(services_.drawing.get());
    return true;
}

bool Session::setVar(const std::vector<std::string>& args, Failure& failure)
{
    if (args.size() != 2)
        return usageFailure(failure, "SETVAR", "SETVAR takes a name and a value");
    std::string error = setVariable(args[0], args[1]);
    if (!error.empty())
        return fail(failure, "SETVAR: " + error);
    if (!isHostVariable(args[0]))
        changed();
    return true;
}

// Reads the variable back the way modules do: dredGetVar looked up by name in the program.
bool Session::getVar(const std::vector<std::string>& args, Failure& failure)
{
    if (args.size() != 1)
        return usageFailure(failure, "GETVAR", "GETVAR takes a name");
    using GetVar = int (*)(const char*, resbuf*);
    auto getVar = reinterpret_cast<GetVar>(dlsym(RTLD_DEFAULT, "dredGetVar"));
    if (!getVar)
        return fail(failure, "GETVAR: dredGetVar is not exported");
    resbuf value{};
    if (getVar(args[0].c_str(), &value) != RTNORM)
        return fail(failure, "GETVAR: unknown variable " + args[0]);
    switch (value.restype) {
    case RTSHORT:
        drutPrintf("%s = %d\n", args[0].c_str(), value.resval.rint);
        break;
    case RT3DPOINT:
        drutPrintf("%s = %g,%g,%g\n", args[0].c_str(), value.resval.rpoint[0], value.resval.rpoint[1],
                   value.resval.rpoint[2]);
        break;
    default:
        drutPrintf("%s = %g\n", args[0].c_str(), value.resval.rreal);
        break;
    }
    return true;
}

}  // namespace

const char* planoraUsage() { return kUsage; }

// A lock wait in seconds, from 0 to a day; false, seconds untouched, for anything else.
static bool readLockWait(const char* given, double& seconds)
{
    // strtod alone would take leading blanks ("nan" and "inf" fail the range).
    if (!*given || std::isspace(static_cast<unsigned char>(*given)))
        return false;
    char* end = nullptr;
    const double read = std::strtod(given, &end);
    if (*end != '\0' || !(read >= 0 && read <= kLockWaitMost))
        return false;
    seconds = read;
    return true;
}

int parseArguments(int argc, char** argv, PlanoraOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        if (arg == "--script" && i + 1 < argc) {
            options.script = argv[++i];
        } else if (arg == "--app" && i + 1 < argc) {
            std::string spec = argv[++i];
            size_t eq = spec.find('=');
            if (eq == 0 || eq == std::string::npos || eq + 1 == spec.size()) {
                std::fprintf(stderr, "planora: --app takes NAME=PATH\n%s", kUsage);
                return 1;
            }
            options.apps.emplace_back(spec.substr(0, eq), spec.substr(eq + 1));
        } else if (arg == "--registry-root" && i + 1 < argc) {
            options.registryRoot = argv[++i];
        } else if (options.drawing.empty() && !arg.empty() && arg[0] != '-') {
            options.drawing = arg;
        } else {
            std::fprintf(stderr, "planora: unexpected argument %s\n%s", arg.c_str(), kUsage);
            return 1;
        }
    }
    const char* lockWait = std::getenv("PLANORA_LOCK_WAIT");
    if (lockWait && !readLockWait(lockWait, options.lockWait)) {
        std::fprintf(stderr,
                     "planora: PLANORA_LOCK_WAIT is \"%s\"; it takes a number of seconds from 0 to %g (%g when "
                     "unset)\n",
                     lockWait, kLockWaitMost, kLockWaitDefault);
        return 1;
    }
    return 0;
}

namespace {

// Memory ran out in the middle of what planora was doing: how much of it was done is not
// known, so planora does nothing more, not even close the drawing (which could meet it
// half made), and ends with the word why. The files are as the last save left them.
[[noreturn]] void endForWantOfMemory(const std::string& doing)
{
    std::fflush(stdout);
    std::fprintf(stderr,
                 "planora: %s: out of memory (eOutOfMemory); planora ends here, and the drawing's changes that "
                 "were not saved are dropped\n",
                 doing.c_str());
    std::_Exit(1);
}

// Whether what is left of the input holds a command: a stop then leaves commands not run.
bool commandsLeft(std::istream& input)
{
    std::string line;
    std::vector<std::string> words;
    while (std::getline(input, line))
        if (!split(line, words) || (!words.empty() && words[0][0] != ';' && words[0][0] != '#'))
            return true;
    return false;
}

// The commands of the input, one a line. Where memory runs out, the command being run is
// named as the program ends.
int runCommands(Session& session, const PlanoraOptions& options, std::istream& input)
{
    const bool script = !options.script.empty();
    int status = 0;
    std::string line;
    int lineNumber = 0;
    const std::string openCommand = "OPEN " + options.drawing, quitCommand = "QUIT";
    const std::string* doing = &line;
    // Each refusal follows the lines the command printed before it, in a log of both.
    const auto tell = [](const std::string& text) {
        std::fflush(stdout);
        std::fputs(text.c_str(), stderr);
    };
    try {
        auto end = [&] {
            doing = &quitCommand;
            if (!session.quitting())
                session.quit();
            return status;
        };
        // Input not typed at a terminal was written before it ran: a command after a failing
        // one was meant for a drawing as it would have been, and is not run. A script always
        // stopped so; other input is told why it stops now.
        auto stop = [&] {
            if (script)
                return end();
            std::string stopped = "planora: stopped at line " + std::to_string(lineNumber) +
                                  ", the first that failed (input that is not a terminal stops so, as --script does)";
            const bool left = commandsLeft(input);
            if (left)
                stopped += ": the commands after it were not run";
            if (session.unsaved())
                stopped += std::string(left ? ", and " : ": ") + "the drawing's changes that are not saved go " +
                           "unsaved (" + session.changesText() + ")";
            if (left || session.unsaved())
                tell(stopped + ".\n");
            return end();
        };
        // The drawing named at start opens once the applications the input loads first are
        // there, as a host loads its start-up applications before the drawing: their
        // implementations then serve the drawing's images from the start.
        bool drawingToOpen = !options.drawing.empty();
        auto openDrawing = [&] {
            drawingToOpen = false;
            doing = &openCommand;
            Failure failure;
            const bool opened = session.open(options.drawing, false, failure);
            doing = &line;
            if (opened)
                return true;
            tell("planora: " + failure.text + "\n");
            status = 1;
            return !options.stopAtFailure;
        };
        // At a terminal the first end of the input with changes not saved is refused, as
        // QUIT is: a key pressed by mistake drops no work. The next one ends.
        bool endRefused = false;
        while (!session.quitting()) {
            if (!std::getline(input, line)) {
                if (!options.terminal || endRefused || !session.unsaved() || drawingToOpen)
                    break;
                tell("planora: end of input: " +
                     session.unsavedRefusal("QUIT DISCARD, or the end of input again, ends without them") + "\n");
                endRefused = true;
                input.clear();
                // The terminal's end of input holds for one read: standard input's own
                // end-of-file mark goes too, or every later read would meet it.
                if (&input == &std::cin)
                    std::clearerr(stdin);
                continue;
            }
            endRefused = false;
            ++lineNumber;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (drawingToOpen && !loadsAnApplication(line) && !openDrawing())
                return stop();
            Failure failure;
            const bool done = session.run(line, failure);
            // What a module printed may have left the line open.
            drutEndLine();
            if (done)
                continue;
            tell("planora: " + failure.text + "\n" + failure.usage);
            status = 1;
            if (options.stopAtFailure)
                return stop();
        }
        if (drawingToOpen && !session.quitting())
            openDrawing();
        // Nothing is written unasked: changes the input did not save or discard are lost,
        // and the run failed.
        if (!session.quitting() && session.unsaved()) {
            tell("planora: the input ended without QUIT: " +
                 session.unsavedRefusal("QUIT DISCARD ends without them") +
                 "; planora writes nothing it is not told to, so they were not saved.\n");
            status = 1;
        }
        return end();
    } catch (const std::bad_alloc&) {
        endForWantOfMemory(*doing);
    }
}

}  // namespace

int runPlanora(const PlanoraOptions& options, std::istream& input, ScanLineSource* source)
{
    if (!options.registryRoot.empty())
        setenv("VEXI_REGISTRY_ROOT", options.registryRoot.c_str(), 1);
    for (const auto& [name, path] : options.apps)
        hosttest::setAppFile(name, path);
    std::unique_ptr<Session> session;
    try {
        session = std::make_unique<Session>(source, options.lockWait);
    } catch (const std::bad_alloc&) {
        endForWantOfMemory("starting");
    }
    return runCommands(*session, options, input);
}
