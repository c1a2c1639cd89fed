#pragma once
// The files of a drawing's images that planora and planora-edit write beside a drawing file
// as it is saved or copied: "stem-key.tif", after the drawing file and the image's key in
// its dictionary, numbered "stem-key-n.tif" when a file of the drawing or on disk has the
// name. A write never takes a name a file has, and removes no file it did not make itself:
// once a file has been on disk under a name anyone may have attached it to a drawing, so a
// file no drawing names any more stays until the user deletes it. Built into both.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;
class DrDbNamesInFile;
class DrDbRasterImageDef;

namespace imagefiles {

// The name without its folders, which drawings may separate with '\\' as well as '/'.
std::string baseName(const std::string& name);

bool sameFile(const std::filesystem::path& a, const std::string& b);

// Which file a name leads to, whatever the name: a file put under the name meanwhile is
// another.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};
// The identity of the file the path leads to (links followed); false when it leads to none.
bool identityOf(const std::string& path, FileIdentity& identity);
// Removes the name when it still leads to the file made: what another put there stays.
void removeMade(const std::string& path, const FileIdentity& made);

// Each definition of the drawing's image dictionary, opened for reading, with its key.
void forEachDefinition(DrDbDatabase* db,
                       const std::function<void(const std::string& key, const DrDbObjectId& id,
                                                DrDbRasterImageDef& definition)>& visit);

// The names, folders left out, of the files the drawing's images name or read from: an
// image whose file is not where it is named is looked for by its name in the drawing's
// folder, so a file written under that name could take its place.
std::set<std::string> namesOfFiles(DrDbDatabase* db);

// The definitions of the images among the entities, and among those of the blocks they
// insert: what a write-out of the entities takes along.
std::set<DrDbObjectId> definitionsShown(const DrArray<DrDbObjectId>& entities);

// The file a drawing file written from the drawing leads a reader to by the image's name:
// a relative name from the drawing's folder, which a file written elsewhere names the same
// file from its own; empty for no name (a URL leads to no file).
std::string namedFile(DrDbDatabase* db, const char* name);

// The name by which the drawing's images name the file from then on: from the drawing's
// folder, as its other names are.
std::string nameFromDrawing(DrDbDatabase* db, const std::filesystem::path& file);

// A file written by write (given the path to write) beside the file that a write of the
// output file lands in (a link's target), under the first of its names that no file of the
// drawing has (taken, which gains the names found taken) and that no file has once it is
// complete: on disk before it has its name, and its name on disk before the drawing file
// that names it can be. Empty, or why not; nothing of it is left then. made is the file's
// identity.
std::string placeImageFile(const std::string& outputFile, const std::string& key, std::set<std::string>& taken,
                           const std::function<std::string(const std::string& path)>& write,
                           std::filesystem::path& file, FileIdentity& made);

// The world file placed beside an image file of ours, and the one the codec library reads
// for it first.
constexpr const char* kWorldFileExtension = ".tfw";

// A side file of an image file placed beside it (its name the image's with the
// extension), written by write (given the path to write) on disk before it has its name,
// and its name on disk before the drawing file can name the image. Never over a file:
// where one has the name, it stays as it is, and placement says whether it holds the very
// bytes written. Empty, or why not; nothing of it is left then. made is the identity of a
// file placed.
enum class SidePlacement { placed, sameThere, otherThere };
std::string placeSideFile(const std::filesystem::path& imageFile, const std::string& extension,
                          const std::function<std::string(const std::string& path)>& write, SidePlacement& placement,
                          FileIdentity& made);

// The words for a side file not placed as another file has its name.
std::string otherWorldFile(const std::filesystem::path& imageFile);

// What this run placed beside drawing files, and for which: the image files (the files,
// not their names) written or given a name for a drawing file. A drawing file's own image
// files are those placed for it; no name says whose a file is.
class PlacedFiles {
public:
    // After the drawing file was written: the files it names through names were placed
    // for it.
    void placedFor(DrDbDatabase* db, const std::string& drawingFile, const DrDbNamesInFile& names);
    // Whether the file there now was placed for a drawing file, and for another than this.
    bool placedForAnother(const std::string& imageFile, const std::string& drawingFile) const;

private:
    struct Placed {
        FileIdentity identity;
        std::string drawingFile;  // the real file
    };
    std::map<std::string, Placed> placed_;  // by the real path of the image file
};

// Before a drawing file is written (the drawing saved, a copy of it, or of the entities,
// null: all): each image whose file this run placed for another drawing file gets a name
// of the file's own beside it (a second link, or a copy where the file system keeps none),
// which the file names through names: each drawing file keeps the files placed for it.
// Images the edits' module wrote for the file already are left as they are.
class OwnImageFiles {
public:
    OwnImageFiles() = default;
    OwnImageFiles(const OwnImageFiles&) = delete;
    OwnImageFiles& operator=(const OwnImageFiles&) = delete;
    // The files given and not kept go.
    ~OwnImageFiles();

    // False, with what failed told in problems and none of the files left, when one could
    // not be given: the drawing file must not be written.
    bool give(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
              const PlacedFiles& placed, DrDbNamesInFile& names, std::vector<std::string>& problems);
    // After the drawing was saved: its images name their new files from then on.
    void saved();
    // After a copy was written: the files stay with it.
    void keep() { given_.clear(); }

private:
    struct Given {
        DrDbObjectId id;
        std::filesystem::path file;
        FileIdentity made;
        // The world file placed beside it, when one was (the file read had one).
        std::filesystem::path world;
        FileIdentity worldMade;
    };
    DrDbDatabase* db_ = nullptr;
    std::vector<Given> given_;
};

// The files the drawing's images were read from, each by the name the image has from the
// drawing's folder, noted while they are there: a file of those gone later (moved or
// deleted by other means while the drawing is open) is one a drawing file written now
// would name in vain. Names that never led to a file (a band set's scene, an image not
// found) are never noted, and named as they are.
class FilesRead {
public:
    // Notes the files the drawing's images read now.
    void note(DrDbDatabase* db);
    void clear() { read_.clear(); }
    // Before a drawing file is written (of the images among the entities, null: all): the
    // images whose file has gone are marked changed, so that the edits' module writes them
    // anew beside it, as it writes edited ones (those it holds loaded).
    void markGoneAsChanged(DrDbDatabase* db, const DrArray<DrDbObjectId>* entities) const;
    // The last look before the file is written, whatever module is loaded: false, with
    // which told in problems, when an image's file has gone and nothing wrote it anew for
    // the file (names gives it no other). The file would name a file that is not there, and
    // the image would be lost.
    bool allThere(DrDbDatabase* db, const DrArray<DrDbObjectId>* entities, const DrDbNamesInFile& names,
                  std::vector<std::string>& problems) const;

private:
    // Whether the definition's file, noted when it was read, has gone since.
    bool gone(DrDbDatabase* db, const DrDbObjectId& id, const DrDbRasterImageDef& definition) const;
    // Visits the definitions among the entities (null: all) whose file has gone.
    void forEachGone(DrDbDatabase* db, const DrArray<DrDbObjectId>* entities,
                     const std::function<void(const std::string& key, const DrDbObjectId& id,
                                              DrDbRasterImageDef& definition)>& visit) const;

    std::set<std::pair<DrDbObjectId, std::string>> read_;  // the definition, and the file it named
};

}  // namespace imagefiles
