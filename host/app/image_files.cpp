#include "host/app/image_files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Beside the output file, named after it and the definition: the first of the name and its
// numbered forms that no file of the drawing has (taken) and that names no file that
// exists: an image's file takes the place of no other file.
fs::path imageFileFor(const std::string& outputFile, const std::string& key, const std::set<std::string>& taken)
{
    const fs::path output(outputFile);
    const std::string stem = output.stem().string() + "-" + key;
    fs::path file = output.parent_path() / (stem + ".tif");
    std::error_code error;
    for (int n = 1; taken.count(file.filename().string()) || fs::exists(fs::symlink_status(file, error)); ++n)
        file = output.parent_path() / (stem + "-" + std::to_string(n) + ".tif");
    return file;
}

// A folder of our own beside the image's file, where it is written (the codec makes only
// new files): a write that fails or is killed leaves no TIFF under a name a drawing reads.
// Named as the drawing's partial files are; what it holds goes with it.
class PartialImage {
public:
    PartialImage() = default;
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
    std::string file() const { return folder_ + "/image.tif"; }

private:
    std::string folder_;
};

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

std::string drawingStemOf(const std::string& file, const std::string& key)
{
    const std::string name = baseName(file), suffix = ".tif";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    const std::string bare = name.substr(0, name.size() - suffix.size());
    const auto stemBefore = [&](const std::string& end) {
        const std::string tail = "-" + key + end;
        return bare.size() > tail.size() && bare.compare(bare.size() - tail.size(), tail.size(), tail) == 0
                   ? bare.substr(0, bare.size() - tail.size())
                   : std::string();
    };
    if (std::string stem = stemBefore(""); !stem.empty())
        return stem;
    // The numbers imageFileFor gives: 1 and up, in decimal.
    const size_t dash = bare.rfind('-');
    const std::string number = dash == std::string::npos ? std::string() : bare.substr(dash + 1);
    if (number.empty() || number[0] == '0' ||
        !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return {};
    return stemBefore("-" + number);
}

bool writtenFor(const std::string& file, const std::string& key, const std::string& outputFile)
{
    const auto folderOf = [](const std::string& path) {
        const fs::path folder = fs::path(path).parent_path();
        return folder.empty() ? fs::path(".") : folder;
    };
    return drawingStemOf(file, key) == fs::path(outputFile).stem().string() &&
           sameFile(folderOf(outputFile), folderOf(file).string());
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

std::string placeImageFile(const std::string& outputFile, const std::string& key, std::set<std::string>& taken,
                           const std::function<std::string(const std::string&)>& write, fs::path& file)
{
    file = imageFileFor(outputFile, key, taken);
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
    // Another writer may have taken the name since it was chosen: the next one is tried.
    for (bool nameTaken = true; nameTaken; file = imageFileFor(outputFile, key, taken)) {
        if (!readable(file))
            return "the names it could take were taken, the next longer than a drawing reads an image by";
        if (const std::string error = drdb::moveToNewName(partial.file(), file.string(), nameTaken); error.empty()) {
            const std::string unsynced = drdb::syncFolderOf(file.string());
            if (unsynced.empty())
                return {};
            std::error_code ignored;
            fs::remove(file, ignored);
            return "its name could not be made durable (" + unsynced + ")";
        } else if (!nameTaken)
            return "it could not be given its name (" + error + ")";
        taken.insert(file.filename().string());
    }
    return {};
}

OwnImageFiles::~OwnImageFiles()
{
    // A write removes only what it made itself.
    std::error_code ignored;
    for (const Given& given : given_)
        fs::remove(given.file, ignored);
}

bool OwnImageFiles::give(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                         DrDbNamesInFile& names, std::vector<std::string>& problems)
{
    if (!db)
        return true;
    const std::set<DrDbObjectId> shown = entities ? definitionsShown(*entities) : std::set<DrDbObjectId>();
    struct Shared {
        std::string key;
        DrDbObjectId id;
        std::string activeFile, sourceFile;
    };
    std::vector<Shared> shared;
    forEachDefinition(db, [&](const std::string& key, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        const std::string active = definition.activeFileName() ? definition.activeFileName() : "";
        std::error_code error;
        if ((!entities || shown.count(id)) && !(definition.isLoaded() && definition.imageModified()) &&
            fs::is_regular_file(active, error) && !drawingStemOf(active, key).empty() && !writtenFor(active, key, file))
            shared.push_back({key, id, active, definition.sourceFileName() ? definition.sourceFileName() : ""});
    });
    std::set<std::string> taken = namesOfFiles(db);
    for (const Shared& image : shared) {
        fs::path own;
        const std::string error = placeImageFile(
            file, image.key, taken, [&](const std::string& path) { return linkOrCopy(image.activeFile, path); }, own);
        if (!error.empty()) {
            problems.push_back("the image " + image.key + "'s file cannot be given the name " + own.string() + ": " +
                               error);
            return false;
        }
        given_.push_back({image.id, own});
        names.add(image.id, image.sourceFile, own.filename().string());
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
            definition->setSourceFileName(given.file.string().c_str());
        object->close();
    }
}

}  // namespace imagefiles
