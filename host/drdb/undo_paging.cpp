// Undo groups and paging: objects filed out to memory (undo filer type 2, page filer
// type 5) and filed back in, as the host does between commands and under memory pressure.
#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <set>

#include "host/drdb/drawing_file_p.h"
#include "host/drdb/hooks.h"

namespace drdb {
namespace {

struct UndoRecord {
    enum Kind { modified, appended, erased };
    DrDbObjectId id;
    Kind kind;
    std::vector<std::uint8_t> bytes;  // the object as it was (modified)
    bool wasErased = false;           // erased
};

struct UndoLog {
    bool open = false;
    std::vector<UndoRecord> current;
    // The objects of the current group whose state before it is kept (modified or
    // appended): a command that changes many objects asks once an object.
    std::set<DrDbObjectId> kept;
    std::vector<std::vector<UndoRecord>> groups;
};

struct Paged {
    const DrRxClass* cls;
    std::vector<std::uint8_t> bytes;
    std::vector<void*> transient;  // transient reactors are no part of the record
    const DrDbDatabase* db;
    size_t slot;
};

// Made in place and never destroyed (drawings may go after the statics): a drawing that
// goes may be the first to ask, and its destructor allocates nothing.
template <typename Map>
Map& lastingMap()
{
    alignas(Map) static unsigned char place[sizeof(Map)];
    static Map* map = new (place) Map;
    return *map;
}

std::map<const DrDbDatabase*, UndoLog>& undoLogs() { return lastingMap<std::map<const DrDbDatabase*, UndoLog>>(); }
std::map<std::uint32_t, Paged>& pagedObjects() { return lastingMap<std::map<std::uint32_t, Paged>>(); }

UndoLog* openGroupOf(const DrDbObject* object)
{
    const DrDbDatabase* db = object->database();
    if (!db || !db->undoRecording())
        return nullptr;
    auto found = undoLogs().find(db);
    return found != undoLogs().end() && found->second.open ? &found->second : nullptr;
}

// The open that blocks undo or paging: 82 for a writer, 84 for readers.
Drft::ErrorStatus openStatus(const DrDbObject* object)
{
    if (!StoreAccess::isOpen(object))
        return Drft::eOk;
    return StoreAccess::isOpenForWrite(object) ? Drft::eOpenForWriteElsewhere : Drft::eWriteRefusedWhileRead;
}

Drft::ErrorStatus fileIn(DrDbObject* object, DrDb::FilerType type, const std::vector<std::uint8_t>& bytes)
{
    DrDbDwgMemoryFiler filer(type);
    filer.setBytes(bytes);
    return StoreAccess::fileIn(object, &filer);
}

Drft::ErrorStatus fileOut(const DrDbObject* object, DrDb::FilerType type, std::vector<std::uint8_t>& bytes)
{
    DrDbDwgMemoryFiler filer(type);
    const Drft::ErrorStatus status = StoreAccess::fileOut(object, &filer);
    bytes = filer.bytes();
    return status;
}

void tellErased(DrDbObject* object, bool erased)
{
    StoreAccess::forEachReactor(
        object, "erased", [&](DrDbObjectReactor* r) { r->erased(object, erased); },
        [&](DrDbObject* r) { r->erased(object, erased); });
    if (DrDbDatabase* db = object->database())
        db->notify("objectErased", object->objectId(),
                   [&](DrDbDatabaseReactor* r) { r->objectErased(db, object, erased); });
}

// The object of the id, paged in when it was paged out; null for one gone.
DrDbObject* liveObject(DrDbObjectId id)
{
    IdEntry* entry = idEntry(id);
    if (!entry || entry->gone || (!entry->object && !pageInIfPaged(id)))
        return nullptr;
    return entry->object;
}

// The object takes the undo record back and its reactors hear it; one that refuses it
// (180) stays as it was and nobody hears anything.
Drft::ErrorStatus fileBack(DrDbObject* object, const std::vector<std::uint8_t>& bytes)
{
    const Drft::ErrorStatus status = fileIn(object, DrDb::kUndoFiler, bytes);
    drdbNoteStructureChange();
    if (status != Drft::eVetoed)
        StoreAccess::forEachReactor(
            object, "modifyUndone", [&](DrDbObjectReactor* r) { r->modifyUndone(object); },
            [&](DrDbObject* r) { r->modifyUndone(object); });
    return status;
}

// What puts the object of the record back as it is now, once the record was undone: the
// object filed back from what it is (none needed for the last object filed back, after
// which nothing can refuse), its append or erasure made again.
std::function<void()> inverseOf(const UndoRecord& record, bool lastFiledBack)
{
    const DrDbObjectId id = record.id;
    DrDbObject* object = liveObject(id);
    if (!object)
        return {};
    switch (record.kind) {
    case UndoRecord::modified: {
        std::vector<std::uint8_t> now;
        if (lastFiledBack || fileOut(object, DrDb::kUndoFiler, now) != Drft::eOk)
            return {};
        return [id, now = std::move(now)] {
            if (DrDbObject* back = liveObject(id))
                fileBack(back, now);
        };
    }
    case UndoRecord::appended:
        return [id] {
            DrDbObject* back = liveObject(id);
            if (!back)
                return;
            idEntry(id)->erased = false;
            StoreAccess::forEachReactor(
                back, "reappended", [&](DrDbObjectReactor* r) { r->reappended(back); },
                [&](DrDbObject* r) { r->reappended(back); });
            if (DrDbDatabase* db = back->database())
                db->notify("objectReAppended", id, [&](DrDbDatabaseReactor* r) { r->objectReAppended(db, back); });
        };
    case UndoRecord::erased:
        return [id, erased = idEntry(id)->erased] {
            if (DrDbObject* back = liveObject(id)) {
                idEntry(id)->erased = erased;
                tellErased(back, erased);
            }
        };
    }
    return {};
}

Drft::ErrorStatus undoRecord(const UndoRecord& record)
{
    DrDbObject* object = liveObject(record.id);
    if (!object)
        return Drft::eObjectGone;
    IdEntry* entry = idEntry(record.id);
    switch (record.kind) {
    case UndoRecord::modified:
        return fileBack(object, record.bytes);
    case UndoRecord::appended: {
        // Unappended objects stay in memory, erased, as the host keeps them for a redo.
        entry->erased = true;
        StoreAccess::forEachReactor(
            object, "unappended", [&](DrDbObjectReactor* r) { r->unappended(object); },
            [&](DrDbObject* r) { r->unappended(object); });
        if (DrDbDatabase* db = object->database())
            db->notify("objectUnAppended", record.id,
                       [&](DrDbDatabaseReactor* r) { r->objectUnAppended(db, object); });
        return Drft::eOk;
    }
    case UndoRecord::erased:
        entry->erased = record.wasErased;
        tellErased(object, record.wasErased);
        return Drft::eOk;
    }
    return Drft::eOk;
}

}  // namespace

void recordModification(const DrDbObject* object, const std::vector<std::uint8_t>* found)
{
    if (filingIn())
        return;
    UndoLog* log = openGroupOf(object);
    if (!log || log->kept.count(object->objectId()))
        return;
    UndoRecord record{object->objectId(), UndoRecord::modified, {}, false};
    if (found)
        record.bytes = *found;
    if (found || fileOut(object, DrDb::kUndoFiler, record.bytes) == Drft::eOk) {
        log->current.push_back(std::move(record));
        log->kept.insert(object->objectId());
    }
}

void recordAppend(const DrDbObject* object)
{
    if (UndoLog* log = openGroupOf(object)) {
        log->current.push_back({object->objectId(), UndoRecord::appended, {}, false});
        log->kept.insert(object->objectId());
    }
}

void recordErase(const DrDbObject* object, bool wasErased)
{
    if (UndoLog* log = openGroupOf(object))
        log->current.push_back({object->objectId(), UndoRecord::erased, {}, wasErased});
}

bool pageInIfPaged(DrDbObjectId id) { return pagedObjects().count(id.serial()) && hosttest::pageIn(id) == Drft::eOk; }

DrDbObjectId pagedIdAt(const DrDbDatabase* db, size_t slot)
{
    for (const auto& [serial, paged] : pagedObjects())
        if (paged.db == db && paged.slot == slot)
            return DrDbObjectId(serial);
    return DrDbObjectId::kNull;
}

void forgetDrawing(DrDbDatabase* db)
{
    undoLogs().erase(db);
    std::vector<DrDbObjectId> ids;
    for (const auto& [serial, paged] : pagedObjects())
        if (paged.db == db)
            ids.emplace_back(serial);
    for (DrDbObjectId id : ids)
        if (hosttest::pageIn(id) != Drft::eOk)
            pagedObjects().erase(id.serial());
}

}  // namespace drdb

using namespace drdb;

Drft::ErrorStatus hosttest::beginUndoGroup(DrDbDatabase* db)
{
    if (!db)
        return Drft::eNoDatabase;
    UndoLog& log = undoLogs()[db];
    if (log.open)
        return Drft::eInvalidInput;
    log.open = true;
    log.current.clear();
    log.kept.clear();
    return Drft::eOk;
}

Drft::ErrorStatus hosttest::endUndoGroup(DrDbDatabase* db)
{
    auto found = undoLogs().find(db);
    if (found == undoLogs().end() || !found->second.open)
        return Drft::eInvalidInput;
    UndoLog& log = found->second;
    log.open = false;
    if (!log.current.empty())
        log.groups.push_back(std::move(log.current));
    log.current.clear();
    log.kept.clear();
    return Drft::eOk;
}

int hosttest::undoGroupCount(const DrDbDatabase* db)
{
    auto found = undoLogs().find(db);
    return found == undoLogs().end() ? 0 : int(found->second.groups.size());
}

Drft::ErrorStatus hosttest::undo(DrDbDatabase* db)
{
    auto found = undoLogs().find(db);
    if (found == undoLogs().end())
        return Drft::eNotApplicable;
    UndoLog& log = found->second;
    if (log.open)
        endUndoGroup(db);
    if (log.groups.empty())
        return Drft::eNotApplicable;
    const std::vector<UndoRecord>& group = log.groups.back();
    for (const UndoRecord& record : group)
        if (const IdEntry* entry = idEntry(record.id); entry && entry->object)
            if (Drft::ErrorStatus status = openStatus(entry->object))
                return status;
    // Newest first, and nothing undone is recorded again. An object may refuse its record:
    // what the group undid before it is put back as it was (objects filed back from what
    // they were just before), and the group stays to be undone.
    std::vector<UndoRecord> undoing = std::move(log.groups.back());
    log.groups.pop_back();
    const auto lastFiledBack = std::find_if(undoing.begin(), undoing.end(),
                                            [](const UndoRecord& r) { return r.kind == UndoRecord::modified; });
    std::vector<std::function<void()>> putBack;
    Drft::ErrorStatus result = Drft::eOk;
    for (auto it = undoing.rbegin(); it != undoing.rend(); ++it) {
        if (std::function<void()> back = inverseOf(*it, &*it == &*lastFiledBack))
            putBack.push_back(std::move(back));
        const Drft::ErrorStatus status = undoRecord(*it);
        if (status == Drft::eVetoed) {
            for (auto back = putBack.rbegin(); back != putBack.rend(); ++back)
                (*back)();
            log.groups.push_back(std::move(undoing));
            return status;
        }
        if (status != Drft::eOk && result == Drft::eOk)
            result = status;
    }
    return result;
}

Drft::ErrorStatus hosttest::pageOut(DrDbObjectId id)
{
    IdEntry* entry = idEntry(id);
    if (!entry || entry->gone)
        return Drft::eObjectGone;
    if (!entry->object)
        return Drft::eNotApplicable;
    DrDbObject* object = entry->object;
    if (Drft::ErrorStatus status = openStatus(object))
        return status;
    DrDbDatabase* db = entry->db;
    auto& objects = StoreAccess::objects(db);
    auto slot = std::find_if(objects.begin(), objects.end(), [&](const auto& held) { return held.get() == object; });
    if (slot == objects.end())
        return Drft::eNotApplicable;
    Paged paged{object->isA(), {}, {}, db, size_t(slot - objects.begin())};
    if (Drft::ErrorStatus status = fileOut(object, DrDb::kPageFiler, paged.bytes))
        return status;
    for (void* reactor : StoreAccess::reactors(object))
        if (!drdbIsPersistentReactor(reactor))
            paged.transient.push_back(reactor);
    // The object goes without a word; its id stays, naming the record.
    const bool erased = entry->erased;
    slot->reset();
    entry->object = nullptr;
    entry->gone = false;
    entry->erased = erased;
    pagedObjects()[id.serial()] = std::move(paged);
    return Drft::eOk;
}

Drft::ErrorStatus hosttest::pageIn(DrDbObjectId id)
{
    auto found = pagedObjects().find(id.serial());
    if (found == pagedObjects().end())
        return Drft::eNotApplicable;
    const Paged paged = std::move(found->second);
    pagedObjects().erase(found);
    DrRxObject* made = paged.cls->create();
    auto* object = dynamic_cast<DrDbObject*>(made);
    if (!object) {
        delete made;
        return Drft::eWrongObjectType;
    }
    StoreAccess::attach(const_cast<DrDbDatabase*>(paged.db), object, id, paged.slot);
    const Drft::ErrorStatus status = fileIn(object, DrDb::kPageFiler, paged.bytes);
    for (void* reactor : paged.transient)
        object->addReactor(static_cast<DrDbObjectReactor*>(reactor));
    return status;
}

bool hosttest::isPagedOut(DrDbObjectId id) { return pagedObjects().count(id.serial()) != 0; }
