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
#include <set>
#include <string>

#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;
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

}  // namespace imagefiles
