#include "host/app/image_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/output_file.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"

namespace imagefiles {

namespace fs = std::filesystem;

namespace {

// A drawing's image is read by a path of at most this many bytes.
constexpr size_t kLongestImagePath = 259;

// The definitions the entities show, themselves or through the blocks they place, each
// block walked once; the entities still to look at wait on a list of the walk's own, so that
// blocks nested however deep take no more of the program's stack.
std::set<DrDbObjectId> definitionsShownBy(std::vector<DrDbObjectId> pending)
{
    std::set<DrDbObjectId> definitions, blocks;
    while (!pending.empty()) {
        const DrDbObjectId id = pending.back();
        pending.pop_back();
        DrDbEntity* entity = nullptr;
        if (drdbOpenDrDbEntity(entity, id, DrDb::kForRead) != Drft::eOk)
            continue;
        DrDbObjectId block;
        if (const auto* image = dynamic_cast<const DrDbRasterImage*>(entity))
            definitions.insert(image->imageDefId());
        else if (const auto* reference = dynamic_cast<const DrDbBlockReference*>(entity))
            block = reference->blockTableRecord();
        entity->close();
        DrDbObject* object = nullptr;
        if (block.isNull() || !blocks.insert(block).second ||
            drdbOpenDrDbObject(object, block, DrDb::kForRead) != Drft::eOk)
            continue;
        DrDbBlockTableRecordIterator* it = nullptr;
        if (auto* record = dynamic_cast<DrDbBlockTableRecord*>(object); record && record->newIterator(it) == Drft::eOk) {
            for (; !it->done(); it->step())
                if (DrDbObjectId entityId; it->getEntityId(entityId) == Drft::eOk)
                    pending.push_back(entityId);
            delete it;
        }
        object->close();
    }
    return definitions;
}

bool fileThere(const fs::path& file)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(file, error));
}

// Whether a world file that GIS programs or the codec library would read for the TIFF is
// there: a TIFF of ours under the name would be placed by another's numbers.
bool worldFileThere(const fs::path& tiff)
{
    for (const char* extension : {".tfw", ".tiw", ".tifw", ".wld", ".TFW", ".TIW", ".TIFW", ".WLD"})
        if (fileThere(fs::path(tiff).replace_extension(extension)))
            return true;
    return false;
}

// Beside the output file, named after it and the definition: the first of the name and its
// numbered forms that no file of the drawing has (taken) and that names no file that
// exists, nor a world file: an image's file takes the place of no other file.
fs::path imageFileFor(const std::string& outputFile, const std::string& key, const std::set<std::string>& taken)
{
    const fs::path output(outputFile);
    const std::string stem = output.stem().string() + "-" + key;
    fs::path file = output.parent_path() / (stem + ".tif");
    for (int n = 1; taken.count(file.filename().string()) || fileThere(file) || worldFileThere(file); ++n)
        file = output.parent_path() / (stem + "-" + std::to_string(n) + ".tif");
    return file;
}

// A folder of our own beside the image's file, where it is written (the codec makes only
// new files): a write that fails or is killed leaves no TIFF under a name a drawing reads.
// Named as the drawing's partial files are; what it holds goes with it.
class PartialImage {
public:
    explicit PartialImage(std::string name = "image.tif") : name_(std::move(name)) {}
    PartialImage(const PartialImage&) = delete;
    PartialImage& operator=(const PartialImage&) = delete;
    ~PartialImage()
    {
        if (!folder_.empty()) {
            ::unlink(file().c_str());
            ::rmdir(folder_.c_str());
        }
    }

    // Empty, or why no folder could be made.
    std::string open(const fs::path& beside)
    {
        std::string folder = drdb::partialPattern(beside.string());
        if (!::mkdtemp(folder.data()))
            return std::strerror(errno);
        folder_ = std::move(folder);
        return {};
    }
    std::string file() const { return folder_ + "/" + name_; }

private:
    std::string name_;
    std::string folder_;
};

// Whether the two files hold the same bytes.
bool sameBytes(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second)
        return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

std::string text(const char* name) { return name ? name : ""; }

// The real path of the file a write of the name lands in, or of a file not there yet: the
// one way of naming it whatever the name, its folder's links and its own followed.
std::string realPathOf(const std::string& name)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(drdb::outputTarget(name).path, error);
    const fs::path real = fs::weakly_canonical(absolute, error);
    return (error ? absolute : real).string();
}

// The file under a second name: a link where the file system keeps them, a copy where it
// does not or the name lies on another. Empty, or why not.
std::string linkOrCopy(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return {};
    std::error_code error;
    if (fs::copy_file(from, to, error))
        return {};
    return "its file " + from + " could not be copied (" + error.message() + ")";
}

}  // namespace

std::string baseName(const std::string& name) { return name.substr(name.find_last_of("/\\") + 1); }

bool sameFile(const fs::path& a, const std::string& b)
{
    std::error_code error;
    return !b.empty() && fs::equivalent(a, fs::path(b), error);
}

bool identityOf(const std::string& path, FileIdentity& identity)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

void removeMade(const std::string& path, const FileIdentity& made)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && FileIdentity{info.st_dev, info.st_ino} == made)
        ::unlink(path.c_str());
}

void forEachDefinition(DrDbDatabase* db,
                       const std::function<void(const std::string&, const DrDbObjectId&, DrDbRasterImageDef&)>& visit)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, DrDbRasterImageDef::imageDictionary(db), DrDb::kForRead) != Drft::eOk)
        return;
    std::vector<std::pair<std::string, DrDbObjectId>> entries;
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object)) {
        std::unique_ptr<DrDbDictionaryIterator> it(dictionary->newIterator());
        for (; !it->done(); it->next())
            entries.emplace_back(it->name(), it->objectId());
    }
    object->close();
    for (const auto& [key, id] : entries) {
        DrDbObject* opened = nullptr;
        if (drdbOpenDrDbObject(opened, id, DrDb::kForRead) != Drft::eOk)
            continue;
        if (auto* definition = dynamic_cast<DrDbRasterImageDef*>(opened))
            visit(key, id, *definition);
        opened->close();
    }
}

std::set<std::string> namesOfFiles(DrDbDatabase* db)
{
    std::set<std::string> names;
    forEachDefinition(db, [&](const std::string&, const DrDbObjectId&, DrDbRasterImageDef& definition) {
        for (const char* name : {definition.sourceFileName(), definition.activeFileName()})
            if (name && *name)
                names.insert(baseName(name));
    });
    return names;
}

std::set<DrDbObjectId> definitionsShown(const DrArray<DrDbObjectId>& entities)
{
    return definitionsShownBy(std::vector<DrDbObjectId>(entities.begin(), entities.end()));
}

std::string namedFile(DrDbDatabase* db, const char* name)
{
    std::string given = name ? name : "";
    if (given.empty())
        return {};
    std::replace(given.begin(), given.end(), '\\', '/');
    fs::path path(given);
    if (path.is_relative()) {
        std::error_code error;
        const std::string folder = drdbNamesFolder(db);
        path = (folder.empty() ? fs::current_path(error) : fs::path(folder)) / path;
    }
    return path.lexically_normal().string();
}

std::string nameFromDrawing(DrDbDatabase* db, const fs::path& file)
{
    std::error_code error;
    const fs::path real = fs::weakly_canonical(fs::absolute(file, error), error);
    const std::string folder = drdbNamesFolder(db);
    const fs::path relative = folder.empty() ? fs::path() : real.lexically_relative(fs::weakly_canonical(folder, error));
    return (relative.empty() || error ? real : relative).string();
}

std::string placeImageFile(const std::string& outputFile, const std::string& key, std::set<std::string>& taken,
                           const std::function<std::string(const std::string&)>& write, fs::path& file,
                           FileIdentity& made)
{
    // Beside the file the drawing's bytes go to: a drawing written through a link names
    // its images from where it really is.
    const std::string beside = drdb::outputTarget(outputFile).path;
    file = imageFileFor(beside, key, taken);
    // A file under a longer path would be written and named, and never read back.
    const auto readable = [](const fs::path& name) {
        std::error_code ignored;
        return fs::absolute(name, ignored).string().size() <= kLongestImagePath;
    };
    if (!readable(file))
        return "its path would be longer than the " + std::to_string(kLongestImagePath) +
               " bytes a drawing reads an image by";
    PartialImage partial;
    if (const std::string error = partial.open(file); !error.empty())
        return "no partial file could be made beside it (" + error + ")";
    if (const std::string error = write(partial.file()); !error.empty())
        return error;
    // On disk before its name, and its name before the drawing's file that names it: after a
    // power cut the drawing names no empty file.
    if (const std::string error = drdb::syncFile(partial.file()); !error.empty())
        return "it could not be made durable (" + error + ")";
    if (!identityOf(partial.file(), made))
        return "it could not be found once written (" + std::string(std::strerror(errno)) + ")";
    // Another writer may have taken the name since it was chosen: the next one is tried.
    for (bool nameTaken = true; nameTaken; file = imageFileFor(beside, key, taken)) {
        if (!readable(file))
            return "the names it could take were taken, the next longer than a drawing reads an image by";
        if (const std::string error = drdb::moveToNewName(partial.file(), file.string(), nameTaken); error.empty()) {
            const std::string unsynced = drdb::syncFolderOf(file.string());
            if (unsynced.empty())
                return {};
            removeMade(file.string(), made);
            return "its name could not be made durable (" + unsynced + ")";
        } else if (!nameTaken)
            return "it could not be given its name (" + error + ")";
        taken.insert(file.filename().string());
    }
    return {};
}

std::string placeSideFile(const fs::path& imageFile, const std::string& extension,
                          const std::function<std::string(const std::string&)>& write, SidePlacement& placement,
                          FileIdentity& made)
{
    placement = SidePlacement::placed;
    const fs::path file = fs::path(imageFile).replace_extension(extension);
    PartialImage partial("side" + extension);
    if (const std::string error = partial.open(file); !error.empty())
        return "no partial file could be made beside " + file.string() + " (" + error + ")";
    if (const std::string error = write(partial.file()); !error.empty())
        return error;
    if (const std::string error = drdb::syncFile(partial.file()); !error.empty())
        return file.string() + " could not be made durable (" + error + ")";
    if (!identityOf(partial.file(), made))
        return file.string() + " could not be found once written (" + std::string(std::strerror(errno)) + ")";
    bool taken = false;
    if (const std::string error = drdb::moveToNewName(partial.file(), file.string(), taken); !error.empty()) {
        if (!taken)
            return file.string() + " could not be given its name (" + error + ")";
        // Another's file is never replaced; one of the very bytes does what ours would.
        placement = sameBytes(partial.file(), file.string()) ? SidePlacement::sameThere : SidePlacement::otherThere;
        made = FileIdentity();
        return {};
    }
    if (const std::string unsynced = drdb::syncFolderOf(file.string()); !unsynced.empty()) {
        removeMade(file.string(), made);
        return "the name of " + file.string() + " could not be made durable (" + unsynced + ")";
    }
    return {};
}

std::string otherWorldFile(const fs::path& imageFile)
{
    return "another file has the name of the world file of " + imageFile.string() + ", " +
           fs::path(imageFile).replace_extension(kWorldFileExtension).string() +
           ": it is left as it is, and programs that read it place the image by its numbers";
}

void PlacedFiles::placedFor(DrDbDatabase* db, const std::string& drawingFile, const DrDbNamesInFile& names)
{
    const std::string drawing = realPathOf(drawingFile);
    const fs::path folder = fs::path(drawing).parent_path();
    forEachDefinition(db, [&](const std::string&, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        const std::string* name = names.find(id, text(definition.sourceFileName()));
        if (!name)
            return;
        const std::string file = fs::path(*name).is_absolute() ? *name : (folder / *name).string();
        if (FileIdentity identity; identityOf(file, identity))
            placed_[realPathOf(file)] = {identity, drawing};
    });
}

bool PlacedFiles::placedForAnother(const std::string& imageFile, const std::string& drawingFile) const
{
    const auto found = placed_.find(realPathOf(imageFile));
    FileIdentity now;
    return found != placed_.end() && identityOf(imageFile, now) && now == found->second.identity &&
           found->second.drawingFile != realPathOf(drawingFile);
}

OwnImageFiles::~OwnImageFiles()
{
    // A write removes only what it made itself.
    for (const Given& given : given_) {
        removeMade(given.file.string(), given.made);
        if (!given.world.empty())
            removeMade(given.world.string(), given.worldMade);
    }
}

bool OwnImageFiles::give(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                         const PlacedFiles& placed, DrDbNamesInFile& names, std::vector<std::string>& problems)
{
    if (!db)
        return true;
    db_ = db;
    const std::set<DrDbObjectId> shown = entities ? definitionsShown(*entities) : std::set<DrDbObjectId>();
    struct Shared {
        std::string key;
        DrDbObjectId id;
        std::string read, sourceFile;
    };
    std::vector<Shared> shared;
    forEachDefinition(db, [&](const std::string& key, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        const std::string source = text(definition.sourceFileName());
        if ((entities && !shown.count(id)) || names.find(id, source))
            return;
        // The file the copy would name, which another may have been placed for.
        const std::string named = namedFile(db, definition.sourceFileName());
        std::error_code error;
        if (fs::is_regular_file(named, error) && placed.placedForAnother(named, file))
            shared.push_back({key, id, named, source});
    });
    std::set<std::string> taken = namesOfFiles(db);
    for (const Shared& image : shared) {
        fs::path own;
        FileIdentity made;
        const std::string error = placeImageFile(
            file, image.key, taken, [&](const std::string& path) { return linkOrCopy(image.read, path); }, own,
            made);
        if (!error.empty()) {
            problems.push_back("the image " + image.key + "'s file cannot be given the name " + own.string() + ": " +
                               error);
            return false;
        }
        given_.push_back({image.id, own, made, {}, {}});
        names.add(image.id, image.sourceFile, own.filename().string());
        // The world file placed with it goes with it: the file of the new name is placed
        // where the first one is.
        const fs::path world = fs::path(image.read).replace_extension(kWorldFileExtension);
        std::error_code ignored;
        if (!fs::is_regular_file(world, ignored))
            continue;
        SidePlacement placement = SidePlacement::placed;
        FileIdentity worldMade;
        const std::string worldError = placeSideFile(
            own, kWorldFileExtension, [&](const std::string& path) { return linkOrCopy(world.string(), path); },
            placement, worldMade);
        if (!worldError.empty()) {
            problems.push_back("the world file of image " + image.key + "'s file cannot be given a name beside " +
                               own.string() + ": " + worldError);
            return false;
        }
        if (placement == SidePlacement::placed) {
            given_.back().world = fs::path(own).replace_extension(kWorldFileExtension);
            given_.back().worldMade = worldMade;
        } else if (placement == SidePlacement::otherThere) {
            problems.push_back(otherWorldFile(own));
        }
    }
    return true;
}

void OwnImageFiles::saved()
{
    for (const Given& given : std::exchange(given_, {})) {
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, given.id, DrDb::kForWrite) != Drft::eOk)
            continue;
        if (auto* definition = dynamic_cast<DrDbRasterImageDef*>(object))
            definition->setSourceFileName(nameFromDrawing(db_, given.file).c_str());
        object->close();
    }
}

void FilesRead::note(DrDbDatabase* db)
{
    forEachDefinition(db, [&](const std::string&, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        const std::string file = namedFile(db, definition.sourceFileName());
        std::error_code error;
        if (fs::is_regular_file(file, error))
            read_.insert({id, file});
    });
}

bool FilesRead::gone(DrDbDatabase* db, const DrDbObjectId& id, const DrDbRasterImageDef& definition) const
{
    const std::string file = namedFile(db, definition.sourceFileName());
    std::error_code error;
    return read_.count({id, file}) && !fs::is_regular_file(file, error);
}

void FilesRead::forEachGone(
    DrDbDatabase* db, const DrArray<DrDbObjectId>* entities,
    const std::function<void(const std::string&, const DrDbObjectId&, DrDbRasterImageDef&)>& visit) const
{
    if (!db)
        return;
    const std::set<DrDbObjectId> shown = entities ? definitionsShown(*entities) : std::set<DrDbObjectId>();
    forEachDefinition(db, [&](const std::string& key, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        if ((!entities || shown.count(id)) && gone(db, id, definition))
            visit(key, id, definition);
    });
}

void FilesRead::markGoneAsChanged(DrDbDatabase* db, const DrArray<DrDbObjectId>* entities) const
{
    std::vector<DrDbObjectId> gone;
    forEachGone(db, entities,
                [&](const std::string&, const DrDbObjectId& id, DrDbRasterImageDef&) { gone.push_back(id); });
    for (const DrDbObjectId& id : gone) {
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, id, DrDb::kForWrite) != Drft::eOk)
            continue;
        if (auto* definition = dynamic_cast<DrDbRasterImageDef*>(object))
            definition->setImageModified(1);
        object->close();
    }
}

bool FilesRead::allThere(DrDbDatabase* db, const DrArray<DrDbObjectId>* entities, const DrDbNamesInFile& names,
                         std::vector<std::string>& problems) const
{
    bool there = true;
    forEachGone(db, entities, [&](const std::string& key, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        if (names.find(id, text(definition.sourceFileName())))
            return;
        problems.push_back("the file of image " + key + ", " + namedFile(db, definition.sourceFileName()) +
                           ", is gone, and no module loaded writes the image anew (CMDLOAD planora-edit does)");
        there = false;
    });
    return there;
}

}  // namespace imagefiles
