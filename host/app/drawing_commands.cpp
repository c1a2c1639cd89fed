#include "host/app/drawing_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include <strings.h>

#include "host/app/file_reason.h"
#include "host/app/image_attach.h"
#include "host/app/status_words.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/event.h"
#include "host/drdb/host_services.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/output.h"
#include "host/drdb/output_file.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/pxs_utils.h"

namespace {

namespace fs = std::filesystem;

std::string statusName(Drft::ErrorStatus status)
{
    return std::string(drftErrorStatusText(status)) + " (" + std::to_string(int(status)) + ")";
}

// Why a change of the drawing failed: in words where the status has them.
std::string whyNot(Drft::ErrorStatus status)
{
    if (status == Drft::eOutOfMemory)
        return "memory ran out (" + statusName(status) + ")";
    const std::string words = statusWords(status);
    return words.empty() ? statusName(status) : words;
}

void renameFromDrawing(DrDbDatabase* db, const fs::path& folder, const std::vector<DrDbObjectId>& clones);

// The clones a deep clone made of the objects it was asked for: for an inserted drawing,
// the entities of its layouts. It listens from its making to its end: however the insert
// ends (memory running out in it too), no drawing going later tells a reactor that is gone.
class PrimaryClones final : public DrRxEventReactor {
public:
    // folder: the one the drawing cloned from reads its names from; its images' clones in
    // db name their files from db's instead (none given: they keep their names).
    explicit PrimaryClones(DrDbDatabase* db = nullptr, fs::path folder = {}) : db_(db), folder_(std::move(folder))
    {
        drrxEvent()->addReactor(this);
    }
    ~PrimaryClones() override { drrxEvent()->removeReactor(this); }
    PrimaryClones(const PrimaryClones&) = delete;
    PrimaryClones& operator=(const PrimaryClones&) = delete;

    // Renamed before the clone ends: a loaded definition given a name its file does not open
    // under (any relative one) is unloaded, and unloaded after the end it would lose what the
    // modules gave it there (the colours a bind applies from the bound drawing's records);
    // unloaded before, it takes those up as it loads again.
    void beginDeepCloneXlation(DrDbIdMapping& mapping, Drft::ErrorStatus*) override
    {
        if (!db_ || folder_.empty())
            return;
        collect(mapping);
        renameFromDrawing(db_, folder_, all);
    }
    void endDeepClone(DrDbIdMapping& mapping) override { collect(mapping); }
    std::vector<DrDbObjectId> ids;
    std::vector<DrDbObjectId> all;  // what they own and refer to as well

private:
    void collect(DrDbIdMapping& mapping)
    {
        ids.clear();
        all.clear();
        DrDbIdMappingIter it(mapping);
        for (; !it.done(); it.next()) {
            DrDbIdPair pair;
            it.getMap(pair);
            if (!pair.isCloned() || pair.value().isNull())
                continue;
            all.push_back(pair.value());
            if (pair.isPrimary())
                ids.push_back(pair.value());
        }
    }
    DrDbDatabase* db_;
    fs::path folder_;
};

DrGeMatrix3d placement(const Placement& at)
{
    return DrGeMatrix3d::translation(DrGeVector3d(at.x, at.y, 0)) *
           DrGeMatrix3d::rotation(at.angle, DrGeVector3d(0, 0, 1)) * DrGeMatrix3d::scaling(at.scale);
}

// The file an external reference's path names: a relative path from the folder the
// referring drawing reads its names from, from the working folder for a drawing not read
// from a file.
std::string fileOfXref(const DrDbDatabase* db, const std::string& path)
{
    const fs::path named(path), folder(drdbNamesFolder(db));
    return named.is_relative() && !folder.empty() ? (folder / named).string() : path;
}

// The path from the folder the drawing reads its names from (the current folder for one
// not read from a file) to the file.
std::string pathFromDrawing(const DrDbDatabase* db, const fs::path& file)
{
    std::error_code error;
    const std::string names = drdbNamesFolder(db);
    const fs::path folder = !names.empty() ? fs::path(names) : fs::current_path(error);
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    if (error)
        return file.string();
    const fs::path relative = absolute.lexically_relative(folder);
    return relative.empty() ? absolute.string() : relative.string();
}

// The folders of a name a drawing keeps, as this system writes them.
std::string localPath(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The definitions whose file the user was told is read from elsewhere than the drawing
// names, by their ids' serials.
std::set<std::uint32_t>& toldElsewhere()
{
    static std::set<std::uint32_t> told;
    return told;
}

// The file a drawing's name stands for: from the folder it reads its names from (the
// current folder for one not read from a file).
std::string namedFile(const DrDbDatabase* db, const std::string& name)
{
    const fs::path path(localPath(name));
    const std::string folder = drdbNamesFolder(db);
    return path.is_absolute() || folder.empty() ? path.string() : (fs::path(folder) / path).string();
}

// The image dictionary's entries: names and definition ids, read before any is opened.
std::vector<std::pair<std::string, DrDbObjectId>> imageEntries(DrDbDatabase* db)
{
    std::vector<std::pair<std::string, DrDbObjectId>> entries;
    DrDbObject* object = nullptr;
    const DrDbObjectId dictionaryId = DrDbRasterImageDef::imageDictionary(db);
    if (dictionaryId.isNull() || drdbOpenDrDbObject(object, dictionaryId, DrDb::kForRead) != Drft::eOk)
        return entries;
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object)) {
        std::unique_ptr<DrDbDictionaryIterator> it(dictionary->newIterator());
        for (; it && !it->done(); it->next())
            entries.emplace_back(it->name(), it->objectId());
    }
    object->close();
    return entries;
}

// Calls visit(block, path) for each block of the drawing that stands for an external
// reference, the block open for read meanwhile.
template <typename Visit>
void forEachXrefBlock(DrDbDatabase* db, Visit&& visit)
{
    DrDbBlockTable* blocks = nullptr;
    if (db->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return;
    DrDbSymbolTableIterator* raw = nullptr;
    blocks->newIterator(raw);
    blocks->close();
    std::unique_ptr<DrDbSymbolTableIterator> it(raw);
    for (; it && !it->done(); it->step()) {
        DrDbSymbolTableRecord* record = nullptr;
        if (it->getRecord(record, DrDb::kForRead) != Drft::eOk)
            continue;
        auto* block = static_cast<DrDbBlockTableRecord*>(record);
        const char* path = "";
        if (block->pathName(path) == Drft::eOk && *path)
            visit(block, path);
        record->close();
    }
}

// An inserted or bound drawing's images name their files from its folder (given): their
// clones name them from the folder of the drawing they came into.
void renameFromDrawing(DrDbDatabase* db, const fs::path& folder, const std::vector<DrDbObjectId>& clones)
{
    if (folder.empty())
        return;
    for (DrDbObjectId id : clones) {
        DrDbRasterImageDef* definition = PXSUtils::openImageDef(id, DrDb::kForWrite);
        if (!definition)
            continue;
        const std::string source = localPath(definition->sourceFileName() ? definition->sourceFileName() : "");
        if (!source.empty() && fs::path(source).is_relative() && !s_pServices->isURL(source.c_str()))
            definition->setSourceFileName(pathFromDrawing(db, folder / source).c_str());
        definition->close();
    }
}

// Reads the file's drawing only to learn whether it reads: an error text, or empty.
std::string readable(const std::string& file)
{
    DrDbDatabase* read = nullptr;
    const Drft::ErrorStatus status = drdbReadDrawingFile(read, file.c_str());
    delete read;
    return status == Drft::eOk ? std::string() : "cannot read " + file + ": " + drawingFileReason(file, status);
}

}  // namespace

std::string drawingFileReason(const std::string& file, Drft::ErrorStatus status, bool writing)
{
    const std::string failure = writing ? drdb::takeWriteFailure() : std::string();
    std::string reason = status == Drft::eOutOfMemory ? std::string("memory ran out as it was ") +
                                                            (writing ? "written" : "read")
                         : writing                     ? "cannot be written" + (failure.empty() ? "" : ": " + failure)
                         : status == Drft::eFilerError ? "damaged or truncated, or not a drawing"
                                                       : unreadableReason(file);
    if (reason.empty())
        reason = "cannot be read";
    // A name that leads to no file is said plainly: the status would speak of access.
    if (!writing && reason == kNotFound)
        return "no file of that name is there";
    return reason + " (" + statusName(status) + ")";
}

std::string pathKeptBy(const DrDbDatabase* db, const std::string& file)
{
    return fs::path(file).is_relative() && !drdbNamesFolder(db).empty() ? pathFromDrawing(db, file) : file;
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, error) && !error;
}

namespace {

// The same file, or the same name of no file: a band set's name stands for its bands.
bool samePlace(const std::string& a, const std::string& b)
{
    std::error_code errorA, errorB;
    const fs::path placeA = fs::weakly_canonical(fs::absolute(a, errorA), errorA);
    const fs::path placeB = fs::weakly_canonical(fs::absolute(b, errorB), errorB);
    return sameFile(a, b) || (!errorA && !errorB && !a.empty() && placeA == placeB);
}

// The files the drawing reads from, each with what it is to the drawing; the drawings of its
// external references are followed once each.
void filesReadBy(DrDbDatabase* db, std::vector<std::pair<std::string, std::string>>& files,
                 std::set<const DrDbDatabase*>& seen)
{
    if (!db || !seen.insert(db).second)
        return;
    for (const auto& [name, id] : imageEntries(db)) {
        DrDbRasterImageDef* definition = PXSUtils::openImageDef(id, DrDb::kForRead);
        if (!definition)
            continue;
        const std::string what = "image " + name;
        if (const char* source = definition->sourceFileName(); source && *source)
            files.emplace_back(namedFile(db, source), what);
        if (const char* active = definition->activeFileName(); active && *active)
            files.emplace_back(localPath(active), what);
        definition->close();
    }
    std::vector<DrDbDatabase*> referenced;
    forEachXrefBlock(db, [&](DrDbBlockTableRecord* block, const char* path) {
        files.emplace_back(fileOfXref(db, path), std::string("external reference ") + block->name());
        referenced.push_back(block->xrefDatabase());
    });
    for (DrDbDatabase* xref : referenced)
        filesReadBy(xref, files, seen);
}

// The name of the drawing's external reference to file (the file as it is or as it will
// be named), or empty when it has none.
std::string referenceTo(DrDbDatabase* db, const std::string& file)
{
    // A file not written yet is named alike when the two names lead to one place.
    std::error_code error;
    const auto place = [&](const std::string& given) {
        return fs::weakly_canonical(fs::absolute(given, error), error);
    };
    const fs::path wanted = place(file);
    std::string name;
    forEachXrefBlock(db, [&](DrDbBlockTableRecord* block, const char* path) {
        const std::string referred = fileOfXref(db, path);
        if (name.empty() && (sameFile(referred, file) || (!error && place(referred) == wanted && !error)))
            name = block->name();
    });
    return name;
}

}  // namespace

std::string writeRefusal(DrDbDatabase* db, const std::string& file, const std::string& ownFile, WrittenAs written)
{
    const drdb::OutputTarget target = drdb::outputTarget(file);
    if (!target.refusal.empty())
        return target.refusal;
    if (target.exists) {
        if (written != WrittenAs::drawing && sameFile(file, ownFile))
            return "that is the drawing's own file (SAVE writes it)";
        std::vector<std::pair<std::string, std::string>> files;
        std::set<const DrDbDatabase*> seen;
        filesReadBy(db, files, seen);
        for (const auto& [read, what] : files)
            if (sameFile(file, read))
                return "the drawing reads " + what + " from that file";
    }
    if (written != WrittenAs::other)
        if (const std::string name = referenceTo(db, file); !name.empty())
            return "the drawing refers to that file (external reference " + name +
                   "); a drawing cannot refer to itself";
    return {};
}

DrDbBlockTableRecord* openModelSpace(DrDbDatabase* db)
{
    DrDbBlockTable* blocks = nullptr;
    if (!db || db->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return nullptr;
    DrDbSymbolTableRecord* record = nullptr;
    Drft::ErrorStatus status = blocks->getAt(kDrDbModelSpace, record, DrDb::kForWrite);
    blocks->close();
    return status == Drft::eOk ? static_cast<DrDbBlockTableRecord*>(record) : nullptr;
}

std::vector<std::string> loadImages(DrDbDatabase* db)
{
    std::vector<std::string> problems;
    for (const auto& [name, id] : imageEntries(db)) {
        DrDbRasterImageDef* definition = PXSUtils::openImageDef(id, DrDb::kForWrite);
        if (!definition)
            continue;
        const std::string source = definition->sourceFileName() ? definition->sourceFileName() : "";
        std::string reason;
        if (!definition->isLoaded())
            if (const Drft::ErrorStatus status = definition->load(); status != Drft::eOk)
                reason = imageLoadFailure(definition, status);
        if (reason.empty())
            reason = imageRefusal(definition);
        rememberLoadFailure(id, reason);
        if (!reason.empty())
            problems.push_back("image " + name + " (" + source + ") is not loaded: " + reason);
        // A file the search found elsewhere may be another picture of the same name: the
        // user hears of it once.
        const std::string read = localPath(definition->activeFileName() ? definition->activeFileName() : "");
        if (definition->isLoaded() && !read.empty() && !s_pServices->isURL(source.c_str()) &&
            !samePlace(namedFile(db, source), read) && toldElsewhere().insert(id.serial()).second)
            problems.push_back("image " + name + " (" + source + ") is not where the drawing names it: it is read from " +
                               read);
        definition->close();
    }
    return problems;
}

std::vector<XrefState> resolveXrefs(DrDbDatabase* db, std::vector<std::string>& problems)
{
    std::vector<XrefState> states;
    drdbResolveXrefs(db);
    std::set<DrDbDatabase*> read;
    forEachXrefBlock(db, [&](DrDbBlockTableRecord* block, const char* path) {
        XrefState state{block->name(), path, {}};
        if (DrDbDatabase* xref = block->xrefDatabase())
            read.insert(xref);
        else if (state.problem = unreadableReason(fileOfXref(db, path)); state.problem.empty())
            state.problem = "damaged or truncated, or not a drawing";
        states.push_back(std::move(state));
    });
    // The drawings read refer to others in turn: those are read too, and show images.
    for (DrDbDatabase* xref : read)
        for (std::string& problem : loadImages(xref))
            problems.push_back(std::move(problem));
    return states;
}

std::vector<std::string> bringInReferences(DrDbDatabase* db)
{
    std::vector<std::string> problems;
    for (const XrefState& state : resolveXrefs(db, problems))
        if (!state.problem.empty())
            problems.push_back("external reference " + state.name + " (" + state.path +
                               ") stays unresolved: " + state.problem);
    for (std::string& problem : loadImages(db))
        problems.push_back(std::move(problem));
    return problems;
}

std::vector<std::string> unknownEntities(DrDbDatabase* db)
{
    DrDbBlockTableRecord* space = nullptr;
    DrDbBlockTable* blocks = nullptr;
    if (!db || db->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return {};
    DrDbSymbolTableRecord* record = nullptr;
    if (blocks->getAt(kDrDbModelSpace, record, DrDb::kForRead) == Drft::eOk)
        space = static_cast<DrDbBlockTableRecord*>(record);
    blocks->close();
    if (!space)
        return {};
    // By class: how many, and the module the file names for it ("VEXIIB|maker").
    std::map<std::string, std::pair<int, std::string>> unknown;
    DrDbBlockTableRecordIterator* raw = nullptr;
    space->newIterator(raw);
    for (std::unique_ptr<DrDbBlockTableRecordIterator> it(raw); it && !it->done(); it->step()) {
        DrDbObjectId id;
        DrDbObject* object = nullptr;
        if (it->getEntityId(id) != Drft::eOk || drdbOpenDrDbObject(object, id, DrDb::kForRead) != Drft::eOk)
            continue;
        if (const auto* proxy = dynamic_cast<const DrDbProxyObject*>(object)) {
            auto& [count, module] = unknown[proxy->originalClassName()];
            ++count;
            module = proxy->originalClass().appName.substr(0, proxy->originalClass().appName.find('|'));
        }
        object->close();
    }
    space->close();
    std::vector<std::string> problems;
    for (const auto& [name, found] : unknown) {
        const auto& [count, module] = found;
        // The object enabler's classes come with the host extension module, which loads it.
        const bool enabler = strcasecmp(module.c_str(), "VEXIIB") == 0;
        problems.push_back(std::to_string(count) + (count == 1 ? " entity" : " entities") + " of class " + name +
                           " in model space " + (count == 1 ? "is" : "are") + " of a module not loaded" +
                           (module.empty() || enabler ? std::string() : " (" + module + ")") +
                           ": kept as read, but shown as nothing; " +
                           (enabler ? "APPLOAD VexiIb" : std::string("load that module")) +
                           ", then read the drawing again");
    }
    return problems;
}

namespace {

constexpr const char* kUnplaceable =
    "the scale and the place put the drawing beyond the coordinates a drawing can hold; nothing changed";

// The box of a block's entities in the block's own coordinates. A block reference adds the
// box of its block through its transform, one to an external reference the box of that
// drawing's model space: nested placements compose. Each block is boxed once; a block met
// again on its own path (drawings that refer to each other) adds nothing. The blocks being
// boxed are kept on a stack of their own, not the machine's: blocks nest as deep as a
// drawing likes.
class BlockBoxes {
public:
    struct Box {
        DrDbExtents extents;
        bool unbounded = false;  // some point holds no number
    };
    Box of(DrDbBlockTableRecord* block);

private:
    // A block being boxed: its entities still to add, and the transform of the reference
    // whose block is being boxed above it.
    struct Frame {
        DrDbObjectId id;
        std::unique_ptr<DrDbBlockTableRecordIterator> entities;
        Box box;
        DrGeMatrix3d inner;
    };
    void enter(DrDbBlockTableRecord* block, std::vector<Frame>& frames);
    void addEntity(DrDbEntity* entity, std::vector<Frame>& frames);

    std::map<DrDbObjectId, Box> boxed_;
    std::set<DrDbObjectId> open_;
};

// The inner box's corners, through m, added to the box.
void addCorners(BlockBoxes::Box& box, const BlockBoxes::Box& inner, const DrGeMatrix3d& m)
{
    box.unbounded = box.unbounded || inner.unbounded;
    if (inner.extents.isEmpty())
        return;
    const DrGePoint3d& lo = inner.extents.minPoint();
    const DrGePoint3d& hi = inner.extents.maxPoint();
    for (int corner = 0; corner < 8; ++corner) {
        DrGePoint3d p(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z);
        p.transformBy(m);
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            box.extents.addPoint(p);
        else
            box.unbounded = true;
    }
}

DrDbBlockTableRecord* modelSpaceForRead(DrDbDatabase* db)
{
    DrDbBlockTable* blocks = nullptr;
    if (!db || db->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return nullptr;
    DrDbSymbolTableRecord* record = nullptr;
    const Drft::ErrorStatus status = blocks->getAt(kDrDbModelSpace, record, DrDb::kForRead);
    blocks->close();
    return status == Drft::eOk ? static_cast<DrDbBlockTableRecord*>(record) : nullptr;
}

void BlockBoxes::enter(DrDbBlockTableRecord* block, std::vector<Frame>& frames)
{
    DrDbBlockTableRecordIterator* it = nullptr;
    if (block->newIterator(it) != Drft::eOk)
        it = nullptr;
    frames.push_back({block->objectId(), std::unique_ptr<DrDbBlockTableRecordIterator>(it), {}, {}});
    open_.insert(block->objectId());
}

// Adds the entity's box to the block on top, or enters the block a reference shows.
void BlockBoxes::addEntity(DrDbEntity* entity, std::vector<Frame>& frames)
{
    Frame& frame = frames.back();
    const auto* reference = dynamic_cast<DrDbBlockReference*>(entity);
    if (!reference) {
        Box own;
        if (entity->getGeomExtents(own.extents) != Drft::eOk)
            own.extents = DrDbExtents();
        entity->close();
        addCorners(frame.box, own, DrGeMatrix3d());
        return;
    }
    const DrDbObjectId shown = reference->blockTableRecord();
    const DrGeMatrix3d transform = reference->blockTransform();
    entity->close();
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, shown, DrDb::kForRead) != Drft::eOk)
        return;
    DrDbBlockTableRecord* inner = dynamic_cast<DrDbBlockTableRecord*>(object);
    DrDbBlockTableRecord* space = nullptr;
    if (DrDbDatabase* xref = inner ? inner->xrefDatabase() : nullptr)
        inner = space = modelSpaceForRead(xref);
    if (inner) {
        if (const auto found = boxed_.find(inner->objectId()); found != boxed_.end()) {
            addCorners(frame.box, found->second, transform);
        } else if (!open_.count(inner->objectId())) {
            frame.inner = transform;
            enter(inner, frames);
        }
    }
    if (space)
        space->close();
    object->close();
}

BlockBoxes::Box BlockBoxes::of(DrDbBlockTableRecord* block)
{
    if (const auto found = boxed_.find(block->objectId()); found != boxed_.end())
        return found->second;
    std::vector<Frame> frames;
    enter(block, frames);
    for (;;) {
        Frame& frame = frames.back();
        if (frame.entities && !frame.entities->done()) {
            DrDbEntity* entity = nullptr;
            const bool opened = frame.entities->getEntity(entity, DrDb::kForRead) == Drft::eOk;
            frame.entities->step();
            if (opened)
                addEntity(entity, frames);
            continue;
        }
        const Box box = frame.box;
        open_.erase(frame.id);
        boxed_[frame.id] = box;
        frames.pop_back();
        if (frames.empty())
            return box;
        addCorners(frames.back().box, box, frames.back().inner);
    }
}

// Whether the drawing's model space, placed so, keeps coordinates the display and the
// entities can work with, through the blocks and external references it shows as well. A
// scale or a place beyond them would leave the inserted entities nowhere (infinities, then
// no numbers at all).
bool placeable(DrDbDatabase* source, const DrGeMatrix3d& m)
{
    // The drawings its external references stand for are read to be measured.
    drdbResolveXrefs(source);
    DrDbBlockTableRecord* space = modelSpaceForRead(source);
    if (!space)
        return true;
    BlockBoxes boxes;
    BlockBoxes::Box placed;
    addCorners(placed, boxes.of(space), m);
    space->close();
    if (placed.unbounded)
        return false;
    if (placed.extents.isEmpty())
        return true;
    const auto near = [](const DrGePoint3d& p) {
        return std::fabs(p.x) <= kFarthestCoordinate && std::fabs(p.y) <= kFarthestCoordinate &&
               std::fabs(p.z) <= kFarthestCoordinate;
    };
    return near(placed.extents.minPoint()) && near(placed.extents.maxPoint());
}

}  // namespace

std::string insertDrawing(DrDbDatabase* db, const std::string& file, const Placement& at, int& count)
{
    count = 0;
    DrDbDatabase* read = nullptr;
    if (const Drft::ErrorStatus status = drdbReadDrawingFile(read, file.c_str()))
        return "cannot read " + file + ": " + drawingFileReason(file, status);
    std::unique_ptr<DrDbDatabase> source(read);
    const DrGeMatrix3d m = placement(at);
    if (!placeable(source.get(), m))
        return kUnplaceable;
    PrimaryClones clones(db, drdbNamesFolder(source.get()));
    const Drft::ErrorStatus status = drdbInsertDrawing(db, source.get());
    if (status != Drft::eOk)
        return "the drawing cannot be inserted: " + whyNot(status);
    int refused = 0;
    for (DrDbObjectId id : clones.ids) {
        DrDbEntity* entity = nullptr;
        if (drdbOpenDrDbEntity(entity, id, DrDb::kForWrite) != Drft::eOk)
            continue;
        if (entity->transformBy(m) == Drft::eOk)
            ++count;
        else
            ++refused;
        entity->close();
    }
    if (refused)
        return std::to_string(refused) + " inserted entities cannot be placed and stay where the drawing had them";
    return {};
}

std::string attachXref(DrDbDatabase* db, const std::string& file, const Placement& at, std::string& name)
{
    if (std::string error = readable(file); !error.empty())
        return error;
    DrDbDatabase* read = nullptr;
    if (drdbReadDrawingFile(read, file.c_str()) == Drft::eOk) {
        const std::unique_ptr<DrDbDatabase> source(read);
        if (!placeable(source.get(), placement(at)))
            return kUnplaceable;
    }
    name = fs::path(file).stem().string();
    DrDbBlockTable* blocks = nullptr;
    if (db->getSymbolTable(blocks, DrDb::kForWrite) != Drft::eOk)
        return "the drawing's blocks cannot be opened";
    DrDbObjectId blockId;
    std::string error;
    if (blocks->getAt(name.c_str(), blockId) == Drft::eOk) {
        DrDbObject* object = nullptr;
        const char* path = "";
        if (drdbOpenDrDbObject(object, blockId, DrDbBlockTableRecord::desc(), DrDb::kForRead) == Drft::eOk) {
            if (static_cast<DrDbBlockTableRecord*>(object)->pathName(path) != Drft::eOk ||
                !sameFile(fileOfXref(db, path), file))
                error = "a block named " + name + " is in the drawing already";
            object->close();
        }
    } else {
        const std::string path = pathKeptBy(db, file);
        auto* block = new DrDbBlockTableRecord;
        Drft::ErrorStatus status = block->setName(name.c_str());
        if (status == Drft::eOk)
            status = block->setPathName(path.c_str());
        if (status == Drft::eOk)
            status = blocks->add(blockId, block);
        if (status == Drft::eOk)
            block->close();
        else
            delete block;
        if (status != Drft::eOk)
            error = name + " cannot name a block: " + whyNot(status);
    }
    blocks->close();
    if (!error.empty())
        return error;

    DrDbBlockTableRecord* space = openModelSpace(db);
    if (!space)
        return "the drawing has no model space";
    auto* reference = new DrDbBlockReference(DrGePoint3d(at.x, at.y, 0), blockId);
    reference->setDatabaseDefaults(db);
    reference->setScaleFactors(DrGeScale3d(at.scale, at.scale, at.scale));
    reference->setRotation(at.angle);
    DrDbObjectId referenceId;
    const Drft::ErrorStatus status = space->appendDrDbEntity(referenceId, reference);
    space->close();
    if (status != Drft::eOk) {
        delete reference;
        return "the reference cannot be added: " + whyNot(status);
    }
    reference->close();
    return {};
}

std::string bindXref(DrDbDatabase* db, const std::string& name)
{
    DrDbBlockTable* blocks = nullptr;
    if (db->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return "the drawing's blocks cannot be read";
    DrDbObjectId blockId;
    const Drft::ErrorStatus found = blocks->getAt(name.c_str(), blockId);
    blocks->close();
    if (found != Drft::eOk)
        return "the drawing has no block " + name;
    // The folder the drawing it stands for reads its names from, which its images' clones
    // leave for the host's.
    std::string folder;
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, blockId, DrDbBlockTableRecord::desc(), DrDb::kForRead) == Drft::eOk) {
        folder = drdbNamesFolder(static_cast<DrDbBlockTableRecord*>(object)->xrefDatabase());
        object->close();
    }
    PrimaryClones clones(db, folder);
    switch (const Drft::ErrorStatus status = drdbBindXref(db, blockId)) {
    case Drft::eOk:
        return {};
    case Drft::eInvalidInput:
        return name + " is no external reference";
    case Drft::eKeyNotFound:
    case Drft::eFileAccessRefused:
    case Drft::eFilerError:
        return name + " is unresolved: its drawing did not read (" + statusName(status) + ")";
    default:
        return "the reference cannot be bound: " + whyNot(status);
    }
}

std::string entitiesOfHandles(DrDbDatabase* db, const std::vector<std::string>& handles, DrArray<DrDbObjectId>& ids)
{
    for (const std::string& handle : handles) {
        DrDbObjectId id;
        DrDbEntity* entity = nullptr;
        if (handle.empty() || handle.size() > 16 || handle.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
            db->getDrDbObjectId(id, false, DrDbHandle(handle.c_str())) != Drft::eOk ||
            drdbOpenDrDbEntity(entity, id, DrDb::kForRead) != Drft::eOk)
            return "handle " + handle + " names no entity of the drawing";
        entity->close();
        ids.append(id);
    }
    return {};
}
