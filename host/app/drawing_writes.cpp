#include "host/app/drawing_writes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/app/command_modules.h"
#include "host/app/drawing_commands.h"
#include "host/app/image_files.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image_def.h"

namespace fs = std::filesystem;

namespace {

std::string text(const char* name) { return name ? name : ""; }

// Why a drawing was not written when a command module could not write the files the drawing
// would name (its problems say which and why).
constexpr char kFilesNotWritten[] = "the files it names beside it could not all be written";

struct Signature {
    const char* bytes;
    size_t size;
    const char* what;
};
// The first bytes of the files a user keeps beside drawings, and what they say a file is.
const Signature kSignatures[] = {
    {"PLNRDRAW", 8, "a drawing file"},
    {"\x89PNG\r\n\x1a\n", 8, "a PNG picture"},
    {"II*\0", 4, "a TIFF image"},
    {"MM\0*", 4, "a TIFF image"},
    {"II+\0", 4, "a TIFF image"},
    {"MM\0+", 4, "a TIFF image"},
    {"\xff\xd8\xff", 3, "a JPEG image"},
    {"GIF8", 4, "a GIF image"},
};

// Exchange text starts with its marker, group code 0 and "PLNRDXF", each on a line of its
// own, whatever the blanks around them and the lines' ends.
bool isExchangeText(const std::string& start)
{
    const auto trimmed = [](std::string line) {
        const size_t first = line.find_first_not_of(" \t\r");
        const size_t last = line.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    };
    const size_t end = start.find('\n');
    if (end == std::string::npos)
        return false;
    const size_t next = start.find('\n', end + 1);
    return trimmed(start.substr(0, end)) == "0" &&
           trimmed(start.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1)) == "PLNRDXF";
}

const char* kindWords(FileKind kind)
{
    switch (kind) {
    case FileKind::drawing: return "a drawing file";
    case FileKind::exchangeText: return "exchange text";
    }
    return "";
}

std::string lockHolderText(pid_t holder)
{
    return holder > 0 ? "another program (process " + std::to_string(holder) + ")" : std::string("another program");
}

// A moment on the file's clock, to the millisecond: two saves in one second differ.
std::string timeText(const timespec& at)
{
    std::tm local{};
    const std::time_t seconds = at.tv_sec;
    char text[64] = "";
    if (localtime_r(&seconds, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    char millis[24];
    std::snprintf(millis, sizeof millis, ".%03ld", at.tv_nsec / 1000000);
    return text + std::string(millis);
}

// withChange: the time the file itself last changed too, for two states that differ in
// nothing else (a copy in place that kept the size and the time).
std::string stateText(const DiskState& state, bool withChange)
{
    return std::to_string(state.size) + " bytes, modified " + timeText(state.modified) +
           (withChange ? ", its file changed " + timeText(state.changed) : "");
}

bool sameState(const DiskState& a, const DiskState& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// The definitions a write takes: the drawing's, or those the entities show.
bool takes(const std::set<DrDbObjectId>* among, const DrDbObjectId& id) { return !among || among->count(id); }

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// Marks the loaded images among the definitions changed (or not); those whose mark
// changed.
std::vector<DrDbObjectId> markModified(const std::vector<DrDbObjectId>& ids, bool modified)
{
    std::vector<DrDbObjectId> changed;
    for (const DrDbObjectId& id : ids) {
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, id, DrDb::kForWrite) != Drft::eOk)
            continue;
        if (auto* definition = dynamic_cast<DrDbRasterImageDef*>(object);
            definition && definition->isLoaded() && (definition->imageModified() != 0) != modified) {
            definition->setImageModified(modified ? 1 : 0);
            changed.push_back(id);
        }
        object->close();
    }
    return changed;
}

std::string sourceOf(const DrDbObjectId& id)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForRead) != Drft::eOk)
        return {};
    const auto* definition = dynamic_cast<DrDbRasterImageDef*>(object);
    const std::string source = definition ? text(definition->sourceFileName()) : std::string();
    object->close();
    return source;
}

// The folder a file is or would be in, links and dots resolved.
fs::path folderOf(const std::string& file)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(file.empty() ? std::string(".") : file, error);
    return fs::weakly_canonical(absolute.parent_path(), error);
}

bool inFolder(const std::string& file, const fs::path& folder) { return folderOf(file) == folder; }

std::string namesFolder(DrDbDatabase* db)
{
    const std::string folder = drdbNamesFolder(db);
    return folder.empty() ? std::string(".") : folder;
}

const char* replacedWhat(const DrawingWrites::Request& request)
{
    return request.output == DrawingWrites::Output::exchangeText ? "the exchange text" : "the drawing";
}

}  // namespace

std::string whatFileIs(const std::string& name)
{
    std::error_code error;
    if (!fs::exists(name, error))
        return {};
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return "a file planora cannot read to tell what it is";
    std::string start(64, '\0');
    in.read(start.data(), std::streamsize(start.size()));
    start.resize(size_t(in.gcount()));
    if (start.empty())
        return "an empty file";
    for (const Signature& signature : kSignatures)
        if (start.compare(0, signature.size, signature.bytes, signature.size) == 0)
            return signature.what;
    if (isExchangeText(start))
        return "exchange text";
    return "a file of another kind";
}

std::string kindRefusal(const std::string& name, FileKind kind)
{
    const std::string what = whatFileIs(name);
    if (what.empty() || what == kindWords(kind))
        return {};
    return "that file is " + what + ", not " + kindWords(kind) + ": only " + kindWords(kind) +
           " is replaced by one; name another file";
}

DiskState diskStateOf(const std::string& name)
{
    struct stat info {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::vector<std::string> searchedPlaces(DrDbDatabase* db, const std::string& name)
{
    std::vector<std::string> places;
    const auto add = [&](const std::string& place) {
        if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    };
    add(imagefiles::namedFile(db, name.c_str()));
    // A '\\' in a drawing's name separates folders, wherever the name was written.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::error_code error;
    if (const fs::path absolute = fs::absolute(slashed, error); !error)
        add(absolute.lexically_normal().string());
    return places;
}

void tellProblems(const std::string& command, const std::vector<std::string>& problems)
{
    // After what the command printed before them, in a log of both outputs.
    std::fflush(stdout);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s: %s.\n", command.c_str(), problem.c_str());
}

namespace {

std::string placesText(const std::vector<std::string>& places)
{
    std::string listed;
    for (size_t i = 0; i < places.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
    return listed;
}

}  // namespace

void listImageFiles(DrDbDatabase* db)
{
    int count = 0;
    imagefiles::forEachDefinition(db, [&](const std::string& key, const DrDbObjectId&, DrDbRasterImageDef& definition) {
        ++count;
        const std::string source = text(definition.sourceFileName());
        std::string line = "Image " + key + ": ";
        if (source.empty()) {
            line += "names no file";
        } else {
            const std::string named = imagefiles::namedFile(db, source.c_str());
            line += "names " + source + ", " + named;
            if (isRegularFile(named))
                line += " (there)";
            else
                line += " (missing; looked for at " + placesText(searchedPlaces(db, source)) + ")";
        }
        const std::string read = text(definition.activeFileName());
        line += definition.isLoaded() && !read.empty() ? "; read from " + read : std::string("; not read");
        if (definition.isLoaded() && definition.imageModified())
            line += "; edited since: the next save writes it to a file of its own";
        drutPrintf("%s.\n", line.c_str());
    });
    drutPrintf("%d image definition%s.\n", count, count == 1 ? "" : "s");
}

void DrawingWrites::replaced(const std::string& file, const DiskState& before)
{
    read_.clear();
    ownFile_ = file;
    ownState_ = before;
    ownWritten_ = false;
}

void DrawingWrites::noteFilesRead(DrDbDatabase* db)
{
    imagefiles::forEachDefinition(db, [&](const std::string&, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        const std::string file = imagefiles::namedFile(db, definition.sourceFileName());
        if (isRegularFile(file))
            read_.insert({id, file});
    });
}

bool DrawingWrites::savesOwnFile(const Request& request) const
{
    return request.output == Output::saved && sameFile(request.file, ownFile_);
}

std::string DrawingWrites::targetRefusal(DrDbDatabase* db, const Request& request) const
{
    const WrittenAs written = request.output == Output::saved  ? WrittenAs::drawing
                              : request.output == Output::copy ? WrittenAs::drawingCopy
                                                               : WrittenAs::other;
    if (std::string refusal = writeRefusal(db, request.file, ownFile_, written); !refusal.empty())
        return refusal;
    return kindRefusal(request.file, request.output == Output::exchangeText ? FileKind::exchangeText : FileKind::drawing);
}

std::string DrawingWrites::changedOnDisk(const Request& request) const
{
    if (request.replaceChanged || !ownState_.known || !savesOwnFile(request))
        return {};
    const DiskState now = diskStateOf(request.file);
    if (!now.known || sameState(now, ownState_))
        return {};
    const bool another = now.device != ownState_.device || now.inode != ownState_.inode;
    const bool onlyChanged = stateText(now, false) == stateText(ownState_, false);
    return std::string(another ? "another file took its place" : "the file changed") + " on disk since planora " +
           (ownWritten_ ? "last wrote it" : "read it") + " (then " + stateText(ownState_, onlyChanged) + "; now " +
           stateText(now, onlyChanged) + "): another program may have saved it. SAVE REPLACE replaces it all the same, SAVEAS " +
           "another file keeps both; the file stays as it was";
}

std::string DrawingWrites::write(DrDbDatabase* db, const Request& request)
{
    const std::string& file = request.file;
    const bool saving = request.output == Output::saved;
    const std::string kept = request.command == "SAVE" ? "; the file stays as it was" : "";
    // What a write that failed left: the file that was there, or no file at all.
    const drdb::OutputTarget target = drdb::outputTarget(file);
    const std::string left = target.exists ? "; the file stays as it was" : "; nothing was written";
    const std::string ownFileBefore = ownFile_;

    // The target: what stands there, looked at again once this program's turn at it came
    // (another program writing it meanwhile may have put something else there).
    if (std::string refusal = targetRefusal(db, request); !refusal.empty())
        return refusal + kept;
    if (std::error_code error; !fs::is_directory(fs::absolute(target.path, error).parent_path(), error))
        return "there is no folder " + fs::absolute(target.path, error).parent_path().lexically_normal().string() +
               ": make it, or name a file in a folder that is there; nothing was written";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", lockWait_);
    const drdb::FileLock turn(file, std::chrono::milliseconds(std::llround(lockWait_ * 1000)), [&](pid_t holder) {
        drutPrintf("%s: %s holds %s locked; waiting up to %s s for its turn.\n", request.command.c_str(),
                   lockHolderText(holder).c_str(), file.c_str(), seconds);
        std::fflush(stdout);
    });
    if (turn.state() == drdb::FileLock::State::timedOut)
        return lockHolderText(turn.holder()) + " still held its lock after " + seconds + " s" + kept;
    if (std::string refusal = targetRefusal(db, request); !refusal.empty())
        return refusal + kept;
    if (std::string changed = changedOnDisk(request); !changed.empty())
        return changed;

    // The images: those whose file went since it was read are written anew where their
    // pixels are loaded, as edited ones are; the others are named as the drawing read them.
    const std::set<DrDbObjectId> shown =
        request.entities ? imagefiles::definitionsShown(*request.entities) : std::set<DrDbObjectId>();
    const std::set<DrDbObjectId>* among = request.entities ? &shown : nullptr;
    std::vector<DrDbObjectId> gone;
    imagefiles::forEachDefinition(db, [&](const std::string&, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
        const std::string named = imagefiles::namedFile(db, definition.sourceFileName());
        if (takes(among, id) && read_.count({id, named}) && !isRegularFile(named))
            gone.push_back(id);
    });
    const std::vector<DrDbObjectId> marked = markModified(gone, true);

    std::vector<std::string> problems, missing;
    // A copy in another folder names the image files where they are: a user clearing a
    // folder of files its own drawings do not name is told of the drawings elsewhere that
    // name them.
    const fs::path folder = folderOf(target.path);
    const bool intoOtherFolder = request.command != "SAVE" && folder != folderOf(namesFolder(db) + "/.");
    std::vector<std::string> outside;
    bool ready = false;
    Drft::ErrorStatus status = Drft::eOk;
    {
        DrDbNamesInFile names(db);
        // The images the command modules keep changed go to files of their own beside it,
        // which it names: one call, whatever files each image takes.
        ready = saving ? modules_.beforeSave(db, file, names, problems)
                       : modules_.beforeCopy(db, file, request.entities, names, problems);
        // An image no module could write anew is named as read, and was not changed.
        std::vector<DrDbObjectId> unwritten;
        for (const DrDbObjectId& id : marked)
            if (!names.find(id, sourceOf(id)))
                unwritten.push_back(id);
        markModified(unwritten, false);
        // What the file will name that is not there: said once it is written.
        imagefiles::forEachDefinition(
            db, [&](const std::string& key, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
                const std::string source = text(definition.sourceFileName());
                if (!takes(among, id) || source.empty() || names.find(id, source))
                    return;
                if (const std::string named = imagefiles::namedFile(db, source.c_str());
                    intoOtherFolder && !inFolder(named, folder) &&
                    std::find(outside.begin(), outside.end(), named) == outside.end())
                    outside.push_back(named);
                const std::vector<std::string> places = searchedPlaces(db, source);
                const bool goneSince = read_.count({id, places.front()}) != 0;
                if ((goneSince || !definition.isLoaded()) &&
                    std::none_of(places.begin(), places.end(), isRegularFile))
                    missing.push_back("image " + key + "'s file is missing (looked for at " + placesText(places) +
                                      "): " + file + " names it as the drawing read it, " + source);
            });
        if (ready) {
            switch (request.output) {
            case Output::saved: status = drdbSaveDrawing(db, file.c_str(), request.version); break;
            case Output::copy: status = drdbWblock(db, file.c_str()); break;
            case Output::entities: status = drdbWblockObjects(db, *request.entities, file.c_str()); break;
            case Output::exchangeText: status = drdbDxfOut(db, file.c_str()); break;
            }
        }
    }
    const bool written = ready && status == Drft::eOk;
    const drdb::WrittenFile state = drdb::lastWrittenFile();
    const std::string failure = ready && !written ? drawingFileReason(file, status, true) : std::string();

    // What was written is the drawing's own: a saved drawing names its new image files from
    // then on, and SAVE writes the file; what a failed write made goes.
    if (saving)
        modules_.afterSave(db, written, problems);
    else
        modules_.afterCopy(db, written, problems);
    if (written && saving) {
        ownFile_ = file;
        ownState_ = state;
        ownWritten_ = true;
    }

    tellProblems(request.command, problems);
    if (!ready)
        return kFilesNotWritten + left;
    if (!written)
        return failure + left;
    drutPrintf("%s\n", request.done.c_str());
    // Another drawing (or text) the user may have wanted stood there: it is gone now.
    if (target.exists && !sameFile(file, ownFileBefore))
        drutPrintf("%s: it replaced %s that was in %s.\n", request.command.c_str(), replacedWhat(request),
                   target.path.c_str());
    if (!outside.empty()) {
        std::string listed;
        for (const std::string& named : outside)
            listed += (listed.empty() ? "" : ", ") + named;
        drutPrintf("%s: %s names image files outside its folder: %s.\n", request.command.c_str(), file.c_str(),
                   listed.c_str());
    }
    std::fflush(stdout);
    tellProblems(request.command, missing);
    return {};
}
