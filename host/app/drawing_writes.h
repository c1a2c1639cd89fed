#pragma once
// How planora writes the drawing in hand to a file, in one sequence: the target decided and
// checked (what stands there, whether another program changed the drawing's own file since
// planora read or wrote it), the image files planned and written (edited images, and images
// whose file went while their pixels are loaded), the drawing written, what was written
// made the drawing's own, and the user told. A write removes nothing it did not make: a
// copy names the image files the drawing names, and an image file that is not there is
// named as the drawing read it, the user told where it was looked for.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "host/drdb/output_file.h"

class CommandModules;
class DrDbDatabase;

// What a command writes over a file of the name: a drawing file (SAVE, SAVEAS, WBLOCK) or
// exchange text (PLXOUT). An existing file of another kind is never replaced (nor, by
// DISPLAY, any file it did not write itself: display.h).
enum class FileKind { drawing, exchangeText };

// What the file at the name is, in words ("a drawing file", "a TIFF image", "an empty
// file", ...), as far as its first bytes tell; empty when nothing is there.
std::string whatFileIs(const std::string& name);

// Why a command writing files of the kind may not replace what stands at the name: the
// file and what it is, and what to do. Empty where nothing is there or a file of the kind.
std::string kindRefusal(const std::string& name, FileKind kind);

// A drawing file as it stands on disk: which file, its size, when it last changed.
using DiskState = drdb::WrittenFile;
// The state of the file at the name now (known false when nothing is there).
DiskState diskStateOf(const std::string& name);

// The places the host's search looks for an image file the drawing names (from the
// drawing's folder first, then from the current one), absolute and each once.
std::vector<std::string> searchedPlaces(DrDbDatabase* db, const std::string& name);

// What did not come along with a drawing, or a write, told one line each after the
// command's name; the drawing is usable without it.
void tellProblems(const std::string& command, const std::vector<std::string>& problems);

// IMAGES: each image definition of the drawing, with the file it names, the file it was read
// from, and whether that is there, one line each.
void listImageFiles(DrDbDatabase* db);

class DrawingWrites {
public:
    enum class Output { saved, copy, entities, exchangeText };
    struct Request {
        Request(std::string command, std::string file) : command(std::move(command)), file(std::move(file)) {}
        std::string command;  // as the user typed it, upper case: SAVE, SAVEAS, WBLOCK, PLXOUT
        std::string file;
        Output output = Output::saved;
        int version = 25;                              // of a drawing saved
        const DrArray<DrDbObjectId>* entities = nullptr;  // WBLOCK's, for Output::entities
        bool replaceChanged = false;                   // SAVE REPLACE
        std::string done;                              // the line that says it went
    };

    DrawingWrites(CommandModules& modules, double lockWait) : modules_(modules), lockWait_(lockWait) {}

    // The drawing in hand came from the file (empty: from none), whose state before it was
    // read was the one given; what was noted of the last one goes.
    void replaced(const std::string& file, const DiskState& before);
    // Notes the files the drawing's images read now, while they are there.
    void noteFilesRead(DrDbDatabase* db);
    // The file SAVE writes (empty: none yet).
    const std::string& ownFile() const { return ownFile_; }

    // Writes the drawing (or a copy of it) to the request's file; empty, or why not, said
    // after "COMMAND file: ". On success the request's line is printed, then what the file
    // names that is not there.
    std::string write(DrDbDatabase* db, const Request& request);

private:
    std::string targetRefusal(DrDbDatabase* db, const Request& request) const;
    std::string changedOnDisk(const Request& request) const;
    bool savesOwnFile(const Request& request) const;

    CommandModules& modules_;
    double lockWait_;
    std::string ownFile_;
    DiskState ownState_;    // as planora read or last wrote it
    bool ownWritten_ = false;  // wrote it, rather than read it
    // The definitions whose files were read, and those files, by the name from the
    // drawing's folder, while they were there.
    std::set<std::pair<DrDbObjectId, std::string>> read_;
};
