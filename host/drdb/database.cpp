/*
 * Stores a drawing's objects under ids and handles, tells reactors of changes, and keeps header
 * variables, file dependencies and transactions. An object joins through addDrDbObject, which
 * takes the next handle, makes an id, stores the object and announces it through notify. Header
 * setters check their value first and then go through setHeader, which tells the reactors before
 * and after the write. Transactions belong to no single drawing: one manager for the process holds
 * a stack of levels, so startTransaction has to come before getObject. Teardown keeps a strict
 * order: goodbyes, ids marked gone, objects destroyed, id entries released.
 */
#include "host/drdb/database.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/base/list_snapshot.h"
#include "host/drdb/database_p.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/event.h"
#include "host/drdb/object_iterator.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/table_records.h"

// ---- reactors -------------------------------------------------------------------------

DrRxClass* DrDbDatabaseReactor::isA() const { return desc(); }
DrRxClass* DrDbDatabaseReactor::desc() { return drrx::builtinClass("DrDbDatabaseReactor", "DrRxObject"); }
// The notifications do nothing here, so a derived reactor overrides just the ones it cares about.
void DrDbDatabaseReactor::objectAppended(const DrDbDatabase*, const DrDbObject*) {}
void DrDbDatabaseReactor::objectUnAppended(const DrDbDatabase*, const DrDbObject*) {}
void DrDbDatabaseReactor::objectReAppended(const DrDbDatabase*, const DrDbObject*) {}
void DrDbDatabaseReactor::objectOpenedForModify(const DrDbDatabase*, const DrDbObject*) {}
void DrDbDatabaseReactor::objectModified(const DrDbDatabase*, const DrDbObject*) {}
void DrDbDatabaseReactor::objectErased(const DrDbDatabase*, const DrDbObject*, bool) {}
void DrDbDatabaseReactor::headerSysVarWillChange(const DrDbDatabase*, const char*) {}
void DrDbDatabaseReactor::headerSysVarChanged(const DrDbDatabase*, const char*, bool) {}
void DrDbDatabaseReactor::reservedDatabaseEvent14() {}
void DrDbDatabaseReactor::reservedDatabaseEvent15() {}

// ---- file dependencies ----------------------------------------------------------------

int DrDbFileDependencyManager::findEntry(const char* feature, const char* fullFileName) const
{
    if (!feature || !fullFileName)
        return 0;
    // Entries without references are passed over, so an erased file is no longer found. The
    // feature must match exactly while the file name matches in any case: "A.png" finds "a.PNG".
    // The answer is the slot plus one, which leaves 0 free to mean none.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].references > 0 && entries_[i].feature == feature &&
            strcasecmp(entries_[i].file.c_str(), fullFileName) == 0)
            return int(i) + 1;
    return 0;
}

int DrDbFileDependencyManager::createEntry(const char* feature, const char* fullFileName,
                                           bool affectsGraphics, bool noIncrement)
{
    if (!feature || !*feature || !fullFileName || !*fullFileName)
        return 0;
    // An entry already there keeps its affectsGraphics, whatever this call passes. Its index is
    // returned with or without the extra reference.
    if (int index = findEntry(feature, fullFileName)) {
        if (!noIncrement)
            ++entries_[size_t(index) - 1].references;
        return index;
    }
    // A new entry goes at the end even when an erased one left its slot unused, so an index handed
    // out earlier never comes to mean another file. With a single entry erased, adding the same
    // file again gives index 2.
    entries_.push_back({feature, fullFileName, affectsGraphics, 1});
    return int(entries_.size());
}

Drft::ErrorStatus DrDbFileDependencyManager::eraseEntry(int index, bool forceRemove)
{
    // An entry already erased is refused like an index out of range, which keeps the count from
    // going below zero.
    if (index < 1 || index > int(entries_.size()) || entries_[size_t(index) - 1].references == 0)
        return Drft::eInvalidInput;
    Entry& entry = entries_[size_t(index) - 1];
    // The slot stays in place so later indexes do not shift. From 2 references a plain erase
    // leaves 1, a forced one leaves 0 at once.
    entry.references = forceRemove ? 0 : entry.references - 1;
    return Drft::eOk;
}

int DrDbFileDependencyManager::countEntries() const
{
    // This can be less than the highest index in use: with the second of three entries erased it
    // gives 2, though the last index is still 3.
    return int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.references > 0; }));
}

int DrDbFileDependencyManager::referenceCount(int index) const
{
    return index >= 1 && index <= int(entries_.size()) ? entries_[size_t(index) - 1].references : 0;
}

// ---- transactions ---------------------------------------------------------------------

DrDbTransactionManager* drdbTransactionManager()
{
    // Made on the first call and never deleted, so it stays usable while other statics are
    // destroyed at exit.
    static auto* manager = new DrDbTransactionManager;
    return manager;
}

// Objects opened from here on go to this new, innermost level until it ends.
void DrDbTransactionManager::startTransaction() { levels_.emplace_back(); }

Drft::ErrorStatus DrDbTransactionManager::getObject(DrDbObject*& object, DrDbObjectId id, DrDb::OpenMode mode,
                                                    bool openErased)
{
    // Cleared first, so the caller holds null after any failure below.
    object = nullptr;
    if (levels_.empty())
        return Drft::eInvalidInput;
    // All levels are searched, not just the innermost: an object already held is handed out again
    // instead of being opened twice, and it stays with the level that took it first.
    for (auto& level : levels_)
        for (Held& held : level)
            if (held.object->objectId() == id) {
                // A held object can have been erased since it was opened, so the erased state is
                // asked for again on each request.
                if (id.isErased() && !openErased)
                    return Drft::eWasErased;
                // An object held for read is upgraded in place, and the same pointer then serves
                // earlier callers too. Being told that it was already open for write counts as
                // success.
                if (mode == DrDb::kForWrite && !held.object->isWriteEnabled()) {
                    const Drft::ErrorStatus status = held.object->upgradeOpen();
                    if (status != Drft::eOk && status != Drft::eWasOpenForWrite)
                        return status;
                }
                object = held.object;
                return Drft::eOk;
            }
    DrDbObject* opened = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(opened, id, mode, openErased))
        return status;
    opened->transactionResident_ = true;
    // Marked as not created here: an abort cancels its changes but does not erase it.
    levels_.back().push_back({opened, false});
    object = opened;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbTransactionManager::addNewlyCreatedDrDbObject(DrDbObject* object, bool add)
{
    if (levels_.empty() || !object || !object->isDatabaseResident())
        return Drft::eInvalidInput;
    // An object already held is not listed a second time, since finish would then close it twice.
    // With add false it is taken off the list without being closed, and closing it falls to the
    // caller.
    for (auto& level : levels_)
        for (auto it = level.begin(); it != level.end(); ++it)
            if (it->object == object) {
                if (!add) {
                    object->transactionResident_ = false;
                    // The erase invalidates the iterator, so the loops must be left right after
                    // it, as the return below does.
                    level.erase(it);
                }
                return Drft::eOk;
            }
    if (!add)
        return Drft::eKeyNotFound;
    if (!object->isWriteEnabled())
        return Drft::eInvalidInput;
    object->transactionResident_ = true;
    // Marked as created, which is what makes finish erase it on an abort.
    levels_.back().push_back({object, true});
    return Drft::eOk;
}

// An inner transaction hands what it holds to the one around it; the outermost closes it.
void DrDbTransactionManager::finish(bool aborting)
{
    // The callers have checked that a level exists, as back() needs one. The level leaves the
    // stack before its objects are closed, so code run by those closes no longer finds this
    // transaction active.
    std::vector<Held> level = std::move(levels_.back());
    levels_.pop_back();
    // The inner objects go behind the outer ones, which keeps the order of opening: an outer A
    // with an inner B and C becomes A, B, C, and the outermost end closes C, B, A.
    if (!aborting && !levels_.empty()) {
        levels_.back().insert(levels_.back().end(), level.begin(), level.end());
        return;
    }
    for (auto it = level.rbegin(); it != level.rend(); ++it) {
        DrDbObject* object = it->object;
        object->transactionResident_ = false;
        // On an abort, an object created in the transaction is erased, one open for write has its
        // changes cancelled, and one open only for read is simply closed. Without an abort each
        // one is just closed.
        if (aborting && it->created) {
            object->erase();
            object->close();
        } else if (aborting && object->isWriteEnabled()) {
            object->cancel();
        } else {
            object->close();
        }
    }
}

Drft::ErrorStatus DrDbTransactionManager::endTransaction()
{
    if (levels_.empty())
        return Drft::eInvalidInput;
    finish(false);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbTransactionManager::abortTransaction()
{
    if (levels_.empty())
        return Drft::eInvalidInput;
    finish(true);
    return Drft::eOk;
}

// ---- the drawing ----------------------------------------------------------------------

namespace {

// Only a reference names it: the seed stops there, and no new object gets it.
constexpr std::uint64_t kLastHandle = UINT64_MAX;

}  // namespace

DrRxClass* DrDbDatabase::isA() const { return desc(); }
DrRxClass* DrDbDatabase::desc() { return drrx::builtinClass("DrDbDatabase", "DrRxObject"); }

// The second argument is ignored. Without buildDefault the table ids stay null until a reader sets
// them.
DrDbDatabase::DrDbDatabase(bool buildDefault, bool)
{
    if (buildDefault)
        buildDefaultDrawing();
}

// Objects are told goodbye while all of them still exist, then their ids are gone.
DrDbDatabase::~DrDbDatabase()
{
    drdb::forgetDrawing(this);
    drdb::forgetXrefs(this);
    // A discarded drawing sends neither this event nor the goodbyes below.
    DrRxEvent* events = discarded_ ? nullptr : drrxEvent();
    if (events)
        events->fire(&DrRxEventReactor::databaseToBeDestroyed, this);
    // A slot is empty only when an object paged out could not be paged back in.
    for (auto it = objects_.rbegin(); it != objects_.rend() && !discarded_; ++it) {
        const DrDbObject* object = it->get();
        if (!object)
            continue;
        // Reactors come in two kinds, plain reactors and other objects, and each kind needs its
        // own call.
        object->forEachReactor(
            "goodbye", [&](DrDbObjectReactor* r) { r->goodbye(object); },
            [&](DrDbObject* r) { r->goodbye(object); });
    }
    // Marked before the first object is destroyed, so a destructor that looks up another object's
    // id finds it already gone.
    for (const auto& object : objects_)
        if (drdb::IdEntry* entry = object ? drdb::idEntry(object->objectId()) : nullptr)
            entry->gone = true;
    // This second pass reaches ids that have no object in memory: those of objects paged out and
    // those made for a handle alone by getDrDbObjectId.
    for (const auto& [handle, id] : handles_)
        if (drdb::IdEntry* entry = drdb::idEntry(id))
            entry->gone = true;
    // Popping from the back destroys the objects in the reverse of the order they were added;
    // clear() would promise no order.
    while (!objects_.empty())
        objects_.pop_back();
    // Every id of the drawing has its handle here; their entries go with the drawing.
    for (const auto& [handle, id] : handles_)
        drdb::releaseId(id);
}

// On success the drawing owns the object and the caller must still close it. On a failure status
// nothing has been stored and the object remains the caller's.
Drft::ErrorStatus DrDbDatabase::addDrDbObject(DrDbObjectId& id, DrDbObject* object)
{
    if (!object || object->isDatabaseResident())
        return Drft::eInvalidInput;
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::addObject))
        return fault;
    // The seed never wraps: past the last handle it would give 0, the null handle, and then
    // the handles of the drawing's first objects again.
    if (handseed_ == kLastHandle)
        return Drft::eNoMemoryForObject;
    const std::uint64_t handle = handseed_;
    // The seed moves on only after the id exists, so a failed id uses up no handle. With the seed
    // at 5 the object gets handle 5 and the next one 6.
    id = drdb::newId(this, object, handle);
    if (id.isNull())
        return Drft::eNoMemoryForObject;
    ++handseed_;
    object->id_ = id;
    // The list of opens starts afresh with a single write open, the one the caller's close ends.
    object->opens_ = DrDbOpenModes();
    object->opens_.push_back(DrDb::kForWrite);
    object->toldOpenedForModify_ = true;  // new: nothing to tell, nothing to go back to
    object->appendedOpen_ = true;
    objects_.emplace_back(object);
    handles_[handle] = id;
    // Sent once the object can be found by id and by handle, so a reactor may look it up.
    notify("objectAppended", id, [&](DrDbDatabaseReactor* r) { r->objectAppended(this, object); });
    // Vertices, faces and attributes made before their owner joined come along with it; one
    // that cannot join stays with the owner, outside the drawing, and the owner is added.
    if (auto* owner = dynamic_cast<DrDbSubObjectOwner*>(object))
        owner->joinPending(object);
    drdb::recordAppend(object);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDatabase::getDrDbObjectId(DrDbObjectId& id, bool createIfNotFound, const DrDbHandle& handle)
{
    if (handle.isNull())
        return Drft::eInvalidInput;
    // A known handle gives its existing id, even one that has no object yet.
    if (auto found = handles_.find(handle.value()); found != handles_.end()) {
        id = found->second;
        return Drft::eOk;
    }
    if (!createIfNotFound)
        return Drft::eKeyNotFound;
    // The id is made with no object behind it, so a reference can be held to a handle whose object
    // has not arrived.
    id = drdb::newId(this, nullptr, handle.value());
    if (id.isNull())
        return Drft::eNoMemoryForObject;
    handles_[handle.value()] = id;
    // Keeps the seed past every handle in use, so that no new object is given this one. With the
    // seed at 10, handle 40 moves it to 41, while handle 7 leaves it at 10. Adding 1 to the last
    // handle would wrap to 0, so there the seed stays on the handle itself.
    handseed_ = std::max(handseed_, handle.value() == kLastHandle ? kLastHandle : handle.value() + 1);
    return Drft::eOk;
}

std::vector<DrDbObjectId> DrDbDatabase::objectIds() const
{
    std::vector<DrDbObjectId> ids;
    ids.reserve(objects_.size());
    // An empty slot belongs to an object paged out, whose id comes from the paging records, so the
    // list has one id for each slot.
    for (size_t slot = 0; slot < objects_.size(); ++slot)
        ids.push_back(objects_[slot] ? objects_[slot]->objectId() : drdb::pagedIdAt(this, slot));
    return ids;
}

void DrDbDatabase::addReactor(DrDbDatabaseReactor* reactor)
{
    // Null and repeated reactors are dropped, so each is told once of an event. The list holds
    // plain pointers and owns none of them: a reactor has to be removed before it is destroyed.
    if (reactor && std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end())
        reactors_.push_back(reactor);
}

void DrDbDatabase::removeReactor(DrDbDatabaseReactor* reactor) { std::erase(reactors_, reactor); }

// The event name does more than feed the log: a name beginning with "object" moves the structure
// count, apart from the two excluded below. So "objectErased" counts and "headerSysVarChanged"
// does not, and a new event's name decides whether it counts.
void DrDbDatabase::notify(const char* event, DrDbObjectId about,
                          const std::function<void(DrDbDatabaseReactor*)>& call) const
{
    drdb::logEvent(event, about);
    // Changes of objects are counted where the object's kind is known (DrDbObject's close).
    if (std::strncmp(event, "object", 6) == 0 && std::strcmp(event, "objectModified") != 0 &&
        std::strcmp(event, "objectOpenedForModify") != 0)
        drdbNoteStructureChange();
    // A reactor may add or remove reactors while it is being told, which would invalidate a loop
    // over reactors_ itself.
    const ListSnapshot<DrDbDatabaseReactor*> snapshot(reactors_);
    for (DrDbDatabaseReactor* reactor : snapshot)
        call(reactor);
}

// Shared by the symbol tables and the named-objects dictionary. Passing the class to the open is
// what makes the static_cast valid: an id that leads to some other kind of object comes back as an
// error, with the table left null.
template <typename Table>
Drft::ErrorStatus DrDbDatabase::openTable(Table*& table, DrDbObjectId id, DrDb::OpenMode mode)
{
    table = nullptr;
    DrDbObject* object = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, Table::desc(), mode))
        return status;
    table = static_cast<Table*>(object);
    return Drft::eOk;
}

// The type of the pointer passed picks the table in this and the following overloads. A table
// opened this way must be closed by the caller.
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbBlockTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, blockTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbLayerTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, layerTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbLinetypeTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, linetypeTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbTextStyleTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, textStyleTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbDimStyleTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, dimStyleTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbRegAppTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, regAppTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbUCSTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, ucsTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbViewTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, viewTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getSymbolTable(DrDbViewportTable*& table, DrDb::OpenMode mode)
{
    return openTable(table, viewportTable_, mode);
}
Drft::ErrorStatus DrDbDatabase::getNamedObjectsDictionary(DrDbDictionary*& dictionary, DrDb::OpenMode mode)
{
    return openTable(dictionary, namedObjects_, mode);
}

namespace {

// Adds a new object owned by nothing and closes it.
template <typename T>
DrDbObjectId addClosed(DrDbDatabase* db, T* object)
{
    DrDbObjectId id;
    db->addDrDbObject(id, object);
    object->close();
    return id;
}

// Expects the table to be open for write. The name is set before the table takes the record, while
// fill runs afterwards, with the record already added and still open. The record is closed here,
// so callers keep only its id.
template <typename Record>
DrDbObjectId addRecord(DrDbSymbolTable* table, const char* name, const std::function<void(Record*)>& fill = {})
{
    auto* record = new Record;
    record->setName(name);
    DrDbObjectId id;
    table->add(id, record);
    if (fill)
        fill(record);
    record->close();
    return id;
}

}  // namespace

// Handles follow the order of creation, starting with 1 for the block table, so moving these steps
// changes the handles in every new drawing.
void DrDbDatabase::buildDefaultDrawing()
{
    blockTable_ = addClosed(this, new DrDbBlockTable);
    layerTable_ = addClosed(this, new DrDbLayerTable);
    linetypeTable_ = addClosed(this, new DrDbLinetypeTable);
    textStyleTable_ = addClosed(this, new DrDbTextStyleTable);
    namedObjects_ = addClosed(this, new DrDbDictionary);

    // Linetypes come before layers because layer "0" refers to Continuous by its id.
    DrDbLinetypeTable* linetypes = nullptr;
    getSymbolTable(linetypes, DrDb::kForWrite);
    byBlock_ = addRecord<DrDbLinetypeTableRecord>(linetypes, "ByBlock");
    byLayer_ = addRecord<DrDbLinetypeTableRecord>(linetypes, "ByLayer");
    continuous_ = addRecord<DrDbLinetypeTableRecord>(
        linetypes, "Continuous", [](DrDbLinetypeTableRecord* r) { r->setComments("Solid line"); });
    linetypes->close();

    DrDbLayerTable* layers = nullptr;
    getSymbolTable(layers, DrDb::kForWrite);
    const DrDbObjectId continuous = continuous_;
    layerZero_ = addRecord<DrDbLayerTableRecord>(
        layers, "0", [&](DrDbLayerTableRecord* r) { r->setLinetypeObjectId(continuous); });
    layers->close();

    DrDbBlockTable* blocks = nullptr;
    getSymbolTable(blocks, DrDb::kForWrite);
    // Model space becomes the current space; the id of paper space is not kept, so it has to be
    // looked up by name.
    currentSpace_ = addRecord<DrDbBlockTableRecord>(blocks, kDrDbModelSpace);
    addRecord<DrDbBlockTableRecord>(blocks, kDrDbPaperSpace);
    blocks->close();

    DrDbTextStyleTable* styles = nullptr;
    getSymbolTable(styles, DrDb::kForWrite);
    standardStyle_ = addRecord<DrDbTextStyleTableRecord>(styles, "Standard");
    styles->close();
    buildMoreTables();

    // Written straight to the fields, without the setters' checks and notifications, as both
    // records were made just above.
    clayer_ = layerZero_;
    celtype_ = byLayer_;
}

// ---- header variables -----------------------------------------------------------------

template <typename T>
Drft::ErrorStatus DrDbDatabase::setHeader(const char* name, T& field, const T& value)
{
    // Reactors told here still read the old value from the drawing, and those told after the write
    // read the new one. Both calls are made even when the value does not change.
    notify("headerSysVarWillChange", DrDbObjectId::kNull,
           [&](DrDbDatabaseReactor* r) { r->headerSysVarWillChange(this, name); });
    field = value;
    notify("headerSysVarChanged", DrDbObjectId::kNull,
           [&](DrDbDatabaseReactor* r) { r->headerSysVarChanged(this, name, true); });
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDatabase::setInsunits(DrDb::UnitsValue units)
{
    // An enum variable can hold a number outside its names, so the range is checked: 20 is the
    // last one allowed and 21 is refused. As in the setters below, a refused value is not
    // announced.
    if (units < DrDb::kUnitsUndefined || units > DrDb::kUnitsMax)
        return Drft::eInvalidInput;
    return setHeader("INSUNITS", insunits_, units);
}
// The two points are not compared with each other, so the inverted starting pair, 1e20 for the
// minimum and -1e20 for the maximum, can be set again.
Drft::ErrorStatus DrDbDatabase::setExtmin(const DrGePoint3d& point) { return setHeader("EXTMIN", extmin_, point); }
Drft::ErrorStatus DrDbDatabase::setExtmax(const DrGePoint3d& point) { return setHeader("EXTMAX", extmax_, point); }

DrDbObjectId DrDbDatabase::currentSpaceId() const
{
    // An id never set, no longer valid or erased leads to the lookup by name. What is found there
    // is not stored, so the lookup is repeated on each call.
    if (!currentSpace_.isNull() && currentSpace_.isValid() && !currentSpace_.isErased())
        return currentSpace_;
    // A drawing read from a file knows its model space by the record's name alone.
    DrDbObjectId modelSpace;
    DrDbObject* blocks = nullptr;
    // If the block table cannot be opened or has no such record, the id stays null and is returned
    // so.
    if (drdbOpenDrDbObject(blocks, blockTable_, DrDb::kForRead) == Drft::eOk) {
        static_cast<const DrDbSymbolTable*>(blocks)->getAt(kDrDbModelSpace, modelSpace);
        blocks->close();
    }
    return modelSpace;
}

Drft::ErrorStatus DrDbDatabase::setCurrentSpaceId(DrDbObjectId block)
{
    // A null id passes this test and is left for the open below to answer.
    if (!block.isNull() && block.database() != this)
        return Drft::eWrongDatabase;
    DrDbObject* record = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(record, block, DrDbBlockTableRecord::desc(), DrDb::kForRead))
        return status;
    const bool layout = static_cast<const DrDbBlockTableRecord*>(record)->isLayout();
    // Closed before the answer is acted on, so the early return does not leave the record open.
    record->close();
    if (!layout)
        return Drft::eWrongObjectType;
    currentSpace_ = block;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDatabase::setUcs(const DrGePoint3d& origin, const DrGeVector3d& xAxis, const DrGeVector3d& yAxis)
{
    // Compares the squared length with 1, which needs no square root: a length of 1.001 gives
    // 1.002001 and is refused. A NaN component fails the comparison and is refused as well.
    auto unit = [](const DrGeVector3d& v) { return std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0) < 1e-9; };
    // The dot product of perpendicular unit vectors is 0. The axes (1,0,0) and (0.6,0.8,0) both
    // have length 1 but give 0.6, so they are refused.
    const double dot = xAxis.x * yAxis.x + xAxis.y * yAxis.y + xAxis.z * yAxis.z;
    if (!unit(xAxis) || !unit(yAxis) || std::fabs(dot) > 1e-9)
        return Drft::eInvalidInput;
    // All checks are done by now, so the three variables change together or not at all. They are
    // still announced one by one: a reactor told of UCSORG sees the old axes.
    setHeader("UCSORG", ucsorg_, origin);
    setHeader("UCSXDIR", ucsxdir_, xAxis);
    return setHeader("UCSYDIR", ucsydir_, yAxis);
}

Drft::ErrorStatus DrDbDatabase::setFacetres(double value)
{
    // Written as a negated range so that NaN is refused; testing for below 0.01 or above 10 would
    // let it through.
    if (!(value >= 0.01 && value <= 10.0))
        return Drft::eInvalidInput;
    return setHeader("FACETRES", facetres_, value);
}
Drft::ErrorStatus DrDbDatabase::setIsolines(std::int16_t value)
{
    if (value < 0 || value > 2047)
        return Drft::eInvalidInput;
    return setHeader("ISOLINES", isolines_, value);
}
Drft::ErrorStatus DrDbDatabase::setAttmode(std::int16_t value)
{
    if (value < 0 || value > 2)
        return Drft::eInvalidInput;
    return setHeader("ATTMODE", attmode_, value);
}
Drft::ErrorStatus DrDbDatabase::setLunits(std::int16_t value)
{
    if (value < 1 || value > 5)
        return Drft::eInvalidInput;
    return setHeader("LUNITS", lunits_, value);
}
Drft::ErrorStatus DrDbDatabase::setLuprec(std::int16_t value)
{
    if (value < 0 || value > 8)
        return Drft::eInvalidInput;
    return setHeader("LUPREC", luprec_, value);
}
Drft::ErrorStatus DrDbDatabase::setCecolor(std::int16_t colorIndex)
{
    // The upper limit takes in 256, the by-layer value and the default.
    if (colorIndex < 0 || colorIndex > 256)
        return Drft::eInvalidInput;
    return setHeader("CECOLOR", cecolor_, colorIndex);
}

Drft::ErrorStatus DrDbDatabase::setClayer(DrDbObjectId layer)
{
    // The id is checked against this drawing and the layer record class before any reactor is
    // told.
    if (Drft::ErrorStatus status = drdb::checkReference(this, layer, DrDbLayerTableRecord::desc()))
        return status;
    return setHeader("CLAYER", clayer_, layer);
}
Drft::ErrorStatus DrDbDatabase::setCeltype(DrDbObjectId linetype)
{
    // ByLayer and ByBlock are ordinary records of the linetype table, so they pass the same check
    // as any other linetype.
    if (Drft::ErrorStatus status = drdb::checkReference(this, linetype, DrDbLinetypeTableRecord::desc()))
        return status;
    return setHeader("CELTYPE", celtype_, linetype);
}
