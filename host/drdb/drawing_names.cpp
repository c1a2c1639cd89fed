// Where a drawing's relative file names are read from, and how a file the drawing is
// written to keeps them: from its own folder, naming the same files.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/drdb/drawing_file_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/host_services.h"
#include "host/drdb/id_mapping.h"

namespace {

namespace fs = std::filesystem;

// The write in progress: the drawing, the folder its names are read from and the folder
// of the file it goes to.
struct Write {
    const DrDbDatabase* db;
    fs::path from, to;
};

// Innermost last: a reactor may write a drawing while another is written.
std::vector<Write>& writes()
{
    static std::vector<Write> inProgress;
    return inProgress;
}

// The innermost of the entries that belong to the drawing, or null.
template <class Entry, class DrawingOf>
const Entry* innermost(const std::vector<Entry>& all, const DrDbDatabase* db, DrawingOf drawingOf)
{
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (drawingOf(*it) == db)
            return &*it;
    return nullptr;
}

const Write* writeOf(const DrDbDatabase* db)
{
    return innermost(writes(), db, [](const Write& write) { return write.db; });
}

// Innermost last, as the writes.
std::vector<const DrDbNamesInFile*>& namesGiven()
{
    static std::vector<const DrDbNamesInFile*> alive;
    return alive;
}

const DrDbNamesInFile* namesOf(const DrDbDatabase* db)
{
    const auto* found =
        innermost(namesGiven(), db, [](const DrDbNamesInFile* names) { return drdb::NamesAccess::database(*names); });
    return found ? *found : nullptr;
}

// The objects filed out to files, innermost last.
std::vector<const DrDbObject*>& filing()
{
    static std::vector<const DrDbObject*> objects;
    return objects;
}

const DrDbObject* filedOut(const DrDbDatabase* db)
{
    const auto* found = innermost(filing(), db, [](const DrDbObject* object) { return object->database(); });
    return found ? *found : nullptr;
}

// The folder or file as the system finds it, links resolved: a name relative to a folder
// reached through a link leads from where the link points, which the folder's text does not
// say.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    const fs::path real = path.empty() ? path : fs::weakly_canonical(path, error);
    return error ? path : real;
}

// The folder of the file itself, a link to it followed: a drawing is read and written where
// it really lies, and its names lead from there, not from the link's folder.
fs::path folderOfFile(const std::string& absoluteFileName) { return resolved(absoluteFileName).parent_path(); }

std::string nameInFile(bool fileFiler, const DrDbDatabase* db, const char* name)
{
    const std::string given = name ? name : "";
    const Write* write = writeOf(db);
    if (fileFiler && write && !given.empty()) {
        const DrDbNamesInFile* names = namesOf(db);
        const DrDbObject* object = filedOut(db);
        if (const std::string* other = names && object ? names->find(object->objectId(), given) : nullptr)
            return *other;
    }
    if (!fileFiler || !write || given.empty() || write->from == write->to ||
        (s_pServices && s_pServices->isURL(given.c_str())))
        return given;
    std::string slashed = given;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (fs::path(slashed).is_absolute() || write->from.empty() || write->to.empty())
        return given;
    const fs::path file = (write->from / slashed).lexically_normal();
    fs::path relative = file.lexically_relative(write->to);
    std::string kept = relative.empty() ? file.string() : relative.string();
    if (given.find('\\') != std::string::npos)
        std::replace(kept.begin(), kept.end(), '/', '\\');
    return kept;
}

}  // namespace

void drdb::setReadFrom(DrDbDatabase* db, const std::string& absoluteFileName)
{
    StoreAccess::setFileName(db, absoluteFileName);
    StoreAccess::setNamesFolder(db, folderOfFile(absoluteFileName).string());
}

drdb::WritingTo::WritingTo(const DrDbDatabase* db, const char* fileName)
{
    writes().push_back({db, resolved(StoreAccess::namesFolder(db)), folderOfFile(absolutePath(fileName))});
}

drdb::WritingTo::~WritingTo() { writes().pop_back(); }

drdb::FilingOut::FilingOut(const DrDbObject* object) { filing().push_back(object); }

drdb::FilingOut::~FilingOut() { filing().pop_back(); }

void drdb::NamesAccess::giveToClones(const DrDbIdMapping& mapping, DrDbNamesInFile& clones)
{
    DrDbDatabase* from = nullptr;
    const DrDbNamesInFile* names = mapping.origDb(from) == Drft::eOk ? namesOf(from) : nullptr;
    if (!names || names->names_.empty())
        return;
    DrDbIdMappingIter it(mapping);
    for (; !it.done(); it.next()) {
        DrDbIdPair pair;
        if (!it.getMap(pair) || !pair.isCloned() || pair.value().isNull())
            continue;
        for (auto at = names->names_.lower_bound({pair.key(), std::string()});
             at != names->names_.end() && at->first.first == pair.key(); ++at)
            clones.add(pair.value(), at->first.second, at->second);
    }
}

DrDbNamesInFile::DrDbNamesInFile(const DrDbDatabase* db) : db_(db) { namesGiven().push_back(this); }

DrDbNamesInFile::~DrDbNamesInFile()
{
    auto& all = namesGiven();
    all.erase(std::find(all.begin(), all.end(), this));
}

void DrDbNamesInFile::add(DrDbObjectId object, const std::string& name, const std::string& written)
{
    names_[{object, name}] = written;
}

const std::string* DrDbNamesInFile::find(DrDbObjectId object, const std::string& name) const
{
    const auto found = names_.find({object, name});
    return found == names_.end() ? nullptr : &found->second;
}

std::string drdbNamesFolder(const DrDbDatabase* db) { return db ? drdb::StoreAccess::namesFolder(db) : std::string(); }

void drdbSetNamesFolder(DrDbDatabase* db, const char* folder)
{
    if (!db)
        return;
    fs::path path = folder && *folder ? fs::path(drdb::absolutePath(folder)) : fs::path();
    if (!path.empty() && !path.has_filename())
        path = path.parent_path();
    drdb::StoreAccess::setNamesFolder(db, path.string());
}

std::string drdbNameInFile(const DrDbDwgFiler* filer, const DrDbDatabase* db, const char* name)
{
    return nameInFile(filer && filer->filerType() == DrDb::kFileFiler, db, name);
}

std::string drdbNameInFile(const DrDbDxfFiler* filer, const DrDbDatabase* db, const char* name)
{
    return nameInFile(filer && filer->filerType() == DrDb::kFileFiler, db, name);
}
