// Where a drawing's relative file names are read from, and how a file the drawing is
// written to keeps them: from its own folder, naming the same files.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/drdb/drawing_file_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/host_services.h"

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

const Write* writeOf(const DrDbDatabase* db)
{
    const std::vector<Write>& all = writes();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->db == db)
            return &*it;
    return nullptr;
}

fs::path folderOfFile(const std::string& absoluteFileName) { return fs::path(absoluteFileName).parent_path(); }

std::string nameInFile(bool fileFiler, const DrDbDatabase* db, const char* name)
{
    const std::string given = name ? name : "";
    const Write* write = writeOf(db);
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
    writes().push_back({db, fs::path(StoreAccess::namesFolder(db)), folderOfFile(absolutePath(fileName))});
}

drdb::WritingTo::~WritingTo() { writes().pop_back(); }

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
