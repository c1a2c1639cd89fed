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
    // Each object is closed however the walk ends (a visit may run out of memory): one left
    // open would refuse every later write of it.
    const auto closer = [](DrDbObject* opened) { opened->close(); };
    std::vector<std::pair<std::string, DrDbObjectId>> entries;
    {
        const std::unique_ptr<DrDbObject, decltype(closer)> closing(object, closer);
        if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object)) {
            std::unique_ptr<DrDbDictionaryIterator> it(dictionary->newIterator());
            for (; !it->done(); it->next())
                entries.emplace_back(it->name(), it->objectId());
        }
    }
    for (const auto& [key, id] : entries) {
        DrDbObject* opened = nullptr;
        if (drdbOpenDrDbObject(opened, id, DrDb::kForRead) != Drft::eOk)
            continue;
        const std::unique_ptr<DrDbObject, decltype(closer)> closing(opened, closer);
        if (auto* definition = dynamic_cast<DrDbRasterImageDef*>(opened))
            visit(key, id, *definition);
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

}  // namespace imagefiles
