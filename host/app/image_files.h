#pragma once
// The files of a drawing's images that planora and planora-edit write beside a drawing file
// as it is saved or copied: "stem-key.tif", after the drawing file and the image's key in
// its dictionary, numbered "stem-key-n.tif" when a file of the drawing or on disk has the
// name. Built into both.
#include <filesystem>
#include <functional>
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

// The stem of the drawing file a save or copy of which named the file so for the image key;
// empty for a name of another form.
std::string drawingStemOf(const std::string& file, const std::string& key);

// Whether the file is one a save or copy written as the output file named for the image
// key: in its folder, under its stem.
bool writtenFor(const std::string& file, const std::string& key, const std::string& outputFile);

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

// A file written by write (given the path to write) beside the output file, under the
// first of its names that no file of the drawing has (taken, which gains the names found
// taken) and that no file has once it is complete: on disk before it has its name, and its
// name on disk before the drawing file that names it can be. Empty, or why not; nothing of
// it is left then.
std::string placeImageFile(const std::string& outputFile, const std::string& key, std::set<std::string>& taken,
                           const std::function<std::string(const std::string& path)>& write,
                           std::filesystem::path& file);

// Before a drawing file is written (the drawing saved, a copy of it, or of the entities,
// null: all): each image whose file a save or copy written as another drawing file made
// gets a name of the file's own beside it (a second link, or a copy where the file system
// keeps none), which the file names through names. Each drawing file written so names only
// such files of its own, and a later save of one, which takes away the files its drawing
// replaced, takes away nothing another names. Images whose pixels were edited are left to
// the edits' module, which writes them.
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
              DrDbNamesInFile& names, std::vector<std::string>& problems);
    // After the drawing was saved: its images name their new files from then on.
    void saved();
    // After a copy was written: the files stay with it.
    void keep() { given_.clear(); }

private:
    struct Given {
        DrDbObjectId id;
        std::filesystem::path file;
    };
    std::vector<Given> given_;
};

}  // namespace imagefiles
