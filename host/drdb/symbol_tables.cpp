/*
 * Keeps a drawing's named records (blocks, layers, linetypes and text styles) in tables, and moves
 * them to and from drawing files and exchange text. A table holds an ordered list of record ids
 * plus an index by case-folded name, built at the first lookup and dropped when a record is
 * renamed or the list is read anew. Lookups check index hits against the records themselves and
 * rebuild once when one is out of date. Field methods call their base class first, so writing and
 * reading must keep the same order down the chain. Iterators walk copies of the id lists.
 */
#include "host/drdb/symbol_tables.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "host/drdb/database_p.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/entity_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/hooks.h"
#include "host/drdb/output.h"
#include "host/drdb/rx_builtin_p.h"

const char* const kDrDbModelSpace = "*Model_Space";
const char* const kDrDbPaperSpace = "*Paper_Space";

using drdb::make;

namespace {

// Refuses null, the empty name, the listed punctuation and control characters below 0x20. A star
// may stand only first: "*U1" passes and "A*1" fails. The unsigned cast matters where char is
// signed, since bytes of 0x80 and up would otherwise compare as negative and be refused as control
// characters.
bool validName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (std::strchr("<>/\\\":;?|,=`", *c) || (*c == '*' && c != name) ||
            static_cast<unsigned char>(*c) < 0x20)
            return false;
    return true;
}

// The table that owns a record, reached without opening it: the caller may hold it open.
const DrDbSymbolTable* owningTable(const DrDbObject* record)
{
    const drdb::IdEntry* entry = drdb::idEntry(record->ownerId());
    return entry && entry->object ? dynamic_cast<const DrDbSymbolTable*>(entry->object) : nullptr;
}

// Reads the id's entry instead of opening the object, so an object someone holds open can still be
// looked at. An erased object is returned; a gone one, or an id without an entry, gives null.
// Callers test isErased themselves.
const DrDbObject* objectOf(DrDbObjectId id)
{
    const drdb::IdEntry* entry = drdb::idEntry(id);
    return entry && !entry->gone ? entry->object : nullptr;
}

// Names match without regard to case, as strcasecmp has it.
std::string folded(const char* name)
{
    // tolower needs an unsigned char value; a negative char from a byte such as 0xE9 would be
    // undefined. Keys and lookups both pass here, so "Walls" and "WALLS" meet under "walls".
    std::string key(name);
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::atomic<std::uint64_t> g_recordsLookedAt{0};

}  // namespace

std::uint64_t hosttest::recordsLookedAt() { return g_recordsLookedAt; }

namespace {

}  // namespace

// ---- records --------------------------------------------------------------------------

DrDbSymbolTableRecord::DrDbSymbolTableRecord() = default;
DrDbSymbolTableRecord::~DrDbSymbolTableRecord() = default;
DrRxClass* DrDbSymbolTableRecord::isA() const { return desc(); }
DrRxClass* DrDbSymbolTableRecord::desc() { return drrx::builtinClass("DrDbSymbolTableRecord", "DrDbObject"); }

const char* DrDbSymbolTableRecord::name() const
{
    assertReadEnabled();
    return name_.c_str();
}

Drft::ErrorStatus DrDbSymbolTableRecord::getName(char*& name) const
{
    name = drutNewString(this->name());
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSymbolTableRecord::getName(const char*& name) const
{
    name = this->name();
    return Drft::eOk;
}

// A malformed name is refused before write access is asserted. The duplicate test needs an owning
// table, so a record not yet added takes whatever valid name it is given, and add makes the test
// later.
Drft::ErrorStatus DrDbSymbolTableRecord::setName(const char* name)
{
    if (!validName(name))
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    // The record finding itself is no clash: renaming "Walls" to "WALLS" makes getAt return this
    // record's own id, which passes. Erased records are not found here, so their names can be
    // taken again.
    if (const DrDbSymbolTable* table = owningTable(this)) {
        DrDbObjectId other;
        if (table->getAt(name, other) == Drft::eOk && other != objectId())
            return Drft::eDuplicateKey;
    }
    const std::string before = std::move(name_);
    name_ = name;
    renamed(before);
    return Drft::eOk;
}

// Drops the owning table's index, where this record still sits under its old key. The rebuild
// waits for the next lookup, so a run of renames costs one rebuild. Call it after name_ has its
// new value, or the comparison sees no change.
void DrDbSymbolTableRecord::renamed(const std::string& before) const
{
    if (before != name_)
        if (const DrDbSymbolTable* table = owningTable(this))
            table->indexed_ = false;
}

Drft::ErrorStatus DrDbSymbolTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    filer->writeString(name_.c_str());
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbSymbolTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    char* name = nullptr;
    if (filer->readString(&name) == Drft::eOk) {
        // The old name is kept for renamed, which compares it with the new one; a name read back
        // unchanged leaves the table's index standing.
        const std::string before = std::move(name_);
        name_ = name ? name : "";
        renamed(before);
    }
    drutDelString(name);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbSymbolTableRecord::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbSymbolTableRecord");
    filer->writeString(2, name_.c_str());
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbSymbolTableRecord::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    resbuf item{};
    // The name is required in exchange text: a missing marker, a missing item or a group other
    // than 2 is reported as eInvalidInput, and the old name stays.
    if (!filer->atSubclassData("DrDbSymbolTableRecord") || filer->readItem(&item) != Drft::eOk ||
        item.restype != 2)
        return filer->setError(Drft::eInvalidInput, "no symbol name");
    const std::string before = std::move(name_);
    name_ = item.resval.rstring;
    renamed(before);
    return Drft::eOk;
}

// ---- tables ---------------------------------------------------------------------------

DrDbSymbolTable::DrDbSymbolTable() = default;
DrDbSymbolTable::~DrDbSymbolTable() = default;
DrRxClass* DrDbSymbolTable::isA() const { return desc(); }
DrRxClass* DrDbSymbolTable::desc() { return drrx::builtinClass("DrDbSymbolTable", "DrDbObject"); }
const DrRxClass* DrDbSymbolTable::recordClass() const { return DrDbSymbolTableRecord::desc(); }

// Builds the index when needed and hands out the ids under the folded name, in the order of
// records_. The reference points into byName_ or to the shared empty list, so it must not be used
// past a rebuild. Erased records whose object still exists are indexed as well, because getAt may
// be asked for one.
const std::vector<DrDbObjectId>& DrDbSymbolTable::recordsNamed(const char* name) const
{
    // The index also lapses when drdb::idsRebound moves on from the value stored at the last
    // build, since the ids may then lead to other objects than those whose names were taken.
    if (!indexed_ || indexedAt_ != drdb::idsRebound()) {
        byName_.clear();
        indexedAt_ = drdb::idsRebound();
        for (DrDbObjectId record : records_)
            if (const auto* held = dynamic_cast<const DrDbSymbolTableRecord*>(objectOf(record)))
                byName_[folded(held->name_.c_str())].push_back(record);
        indexed_ = true;
    }
    static const std::vector<DrDbObjectId> none;
    const auto found = byName_.find(folded(name));
    return found == byName_.end() ? none : found->second;
}

// Searches in at most two passes. A live record wins at once; an erased one is remembered and used
// only when getErased is set and the pass met no live one, the last of several winning. On failure
// id is left untouched.
Drft::ErrorStatus DrDbSymbolTable::getAt(const char* name, DrDbObjectId& id, bool getErased) const
{
    assertReadEnabled();
    if (!name)
        return Drft::eInvalidInput;
    for (int pass = 0; pass < 2; ++pass) {
        DrDbObjectId erased;
        bool stale = false;
        for (DrDbObjectId record : recordsNamed(name)) {
            ++g_recordsLookedAt;
            const auto* held = dynamic_cast<const DrDbSymbolTableRecord*>(objectOf(record));
            // The hit is compared with the record's present name, because the record may be gone
            // or carry another name since the index was built. Such a hit marks the index stale
            // and is passed over.
            if (!held || strcasecmp(held->name_.c_str(), name) != 0) {
                stale = true;
                continue;
            }
            if (!record.isErased()) {
                id = record;
                return Drft::eOk;
            }
            erased = record;
        }
        if (getErased && !erased.isNull()) {
            id = erased;
            return Drft::eOk;
        }
        // Without a stale hit the miss is final. Otherwise the index is dropped for the second
        // pass, and only here, after the loop, since a rebuild would clear the vector being
        // walked.
        if (!stale)
            break;
        indexed_ = false;
    }
    return Drft::eKeyNotFound;
}

// openErased goes to both steps: it lets the lookup return an erased id and asks the open to
// accept it. The downcast relies on getAt returning only ids whose object it has seen to be a
// DrDbSymbolTableRecord. On failure record stays null; on success the caller must close it.
Drft::ErrorStatus DrDbSymbolTable::getAt(const char* name, DrDbSymbolTableRecord*& record,
                                         DrDb::OpenMode mode, bool openErased) const
{
    record = nullptr;
    DrDbObjectId id;
    if (Drft::ErrorStatus status = getAt(name, id, openErased))
        return status;
    DrDbObject* object = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, mode, openErased))
        return status;
    record = static_cast<DrDbSymbolTableRecord*>(object);
    return Drft::eOk;
}

bool DrDbSymbolTable::has(const char* name) const
{
    DrDbObjectId id;
    return getAt(name, id) == Drft::eOk;
}

bool DrDbSymbolTable::has(DrDbObjectId id) const
{
    assertReadEnabled();
    return !id.isErased() && std::find(records_.begin(), records_.end(), id) != records_.end();
}

// Takes a record that is in no database into this one and then into the table. The checks come
// before anything is added: kind, residence, form of the name, duplicate name, then the table's
// own database. A refused record is not listed.
Drft::ErrorStatus DrDbSymbolTable::add(DrDbObjectId& id, DrDbSymbolTableRecord* record)
{
    if (!record)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    if (!record->isKindOf(recordClass()))
        return Drft::eWrongObjectType;
    if (record->isDatabaseResident())
        return record->database() == database() ? Drft::eInvalidInput : Drft::eWrongDatabase;
    if (!validName(record->name_.c_str()))
        return Drft::eInvalidInput;
    // An anonymous block asked for by its kind alone ("*U") gets the first number free.
    if (strcasecmp(record->name_.c_str(), "*U") == 0 && record->isKindOf(DrDbBlockTableRecord::desc()))
        for (int n = 1; n == 1 || has(record->name_.c_str()); ++n)
            record->name_ = "*U" + std::to_string(n);
    // The "*U" loop above writes a name first and then tests it: n = 1 gives "*U1", and if that is
    // taken the loop goes on to "*U2". It ends on a free name, so this test matters for names the
    // caller chose.
    if (has(record->name_.c_str()))
        return Drft::eDuplicateKey;
    DrDbDatabase* db = database();
    if (!db)
        return Drft::eNoDatabase;
    // addDrDbObject fills in id, which the list and the index below need. The owner is set and the
    // record listed only after it succeeds, so a refusal leaves records_ as it was.
    if (Drft::ErrorStatus status = db->addDrDbObject(id, record))
        return status;
    record->setOwnerId(objectId());
    records_.push_back(id);
    // An index that is not built is left alone: the next lookup builds it from records_, which now
    // holds the id. A built one must gain the key here, or getAt would miss the new record without
    // meeting a stale hit.
    if (indexed_)
        byName_[folded(record->name_.c_str())].push_back(id);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSymbolTable::add(DrDbSymbolTableRecord* record)
{
    DrDbObjectId ignored;
    return add(ignored, record);
}

// The iterator receives a copy of records_, so records added during a walk do not show up in it.
// It is allocated here, and the caller has to delete it.
Drft::ErrorStatus DrDbSymbolTable::newIterator(DrDbSymbolTableIterator*& iterator, bool atBeginning,
                                               bool skipErased) const
{
    assertReadEnabled();
    iterator = new DrDbSymbolTableIterator(records_, atBeginning, skipErased);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSymbolTable::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    filer->writeUInt32(std::uint32_t(records_.size()));
    for (DrDbObjectId id : records_)
        filer->writeHardOwnershipId(id);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbSymbolTable::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    std::uint32_t count = 0;
    std::vector<DrDbObjectId> records;
    filer->readUInt32(&count);
    // The loop ends at the filer's first error and nothing is reserved from the count, so a
    // damaged count costs no more than the data present. The ids gather in a local list that
    // replaces records_ only when the whole read succeeded.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Drft::eOk; ++i) {
        DrDbObjectId id;
        if (filer->readHardOwnershipId(&id) == Drft::eOk)
            records.push_back(id);
    }
    if (filer->filerStatus() == Drft::eOk) {
        records_ = std::move(records);
        indexed_ = false;
    }
    return filer->filerStatus();
}

// In exchange text the records, as the entities of a block, are a count (90) and that
// many owned objects (360) after the subclass marker.
static void dxfOutIds(DrDbDxfFiler* filer, const char* subclass, const std::vector<DrDbObjectId>& ids)
{
    filer->writeString(100, subclass);
    filer->writeInt32(90, std::int32_t(ids.size()));
    for (DrDbObjectId id : ids)
        filer->writeObjectId(360, id);
}

// Reads what dxfOutIds writes: for two records, the marker, a 90 holding 2, then two 360 items. A
// negative count is refused and zero gives no ids. The list may be partly filled when an item is
// wrong, so callers pass a local one and take it over only on success.
static Drft::ErrorStatus dxfInIds(DrDbDxfFiler* filer, const char* subclass, std::vector<DrDbObjectId>& ids)
{
    resbuf item{};
    if (!filer->atSubclassData(subclass) || filer->readItem(&item) != Drft::eOk || item.restype != 90 ||
        item.resval.rlong < 0)
        return filer->setError(Drft::eFilerError, "no %s data", subclass);
    // Every id is an item of the filer: a damaged count ends at its end.
    for (std::int32_t i = item.resval.rlong; i > 0; --i) {
        if (filer->readItem(&item) != Drft::eOk || item.restype != 360)
            return filer->setError(Drft::eFilerError, "%s: an owned object expected", subclass);
        ids.emplace_back(static_cast<std::uint32_t>(item.resval.rlname[0]));
    }
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSymbolTable::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    dxfOutIds(filer, "DrDbSymbolTable", records_);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbSymbolTable::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    std::vector<DrDbObjectId> records;
    if (Drft::ErrorStatus status = dxfInIds(filer, "DrDbSymbolTable", records))
        return status;
    records_ = std::move(records);
    indexed_ = false;
    return Drft::eOk;
}

DrDbSymbolTableIterator::DrDbSymbolTableIterator(std::vector<DrDbObjectId> ids, bool atBeginning,
                                                 bool skipErased)
    : ids_(std::move(ids))
{
    start(atBeginning, skipErased);
}

// Moves on from erased ids in the walk's direction until a live one or an end is reached. With
// three ids and the middle one erased, a forward step from 0 lands on 1 and is carried to 2.
void DrDbSymbolTableIterator::skip(bool forward, bool skipErased)
{
    while (skipErased && !done() && ids_[size_t(at_)].isErased())
        at_ += forward ? 1 : -1;
}

void DrDbSymbolTableIterator::start(bool atBeginning, bool skipErased)
{
    // An empty list is done from either side: from the beginning at_ is 0, which is not below the
    // size, and from the end it is -1. The size is made signed before the subtraction, which would
    // otherwise wrap around.
    at_ = atBeginning ? 0 : long(ids_.size()) - 1;
    skip(atBeginning, skipErased);
}

bool DrDbSymbolTableIterator::done() const { return at_ < 0 || at_ >= long(ids_.size()); }

void DrDbSymbolTableIterator::step(bool forward, bool skipErased)
{
    // Past either end the iterator stays there; a step in the other direction does not bring it
    // back, only start does.
    if (done())
        return;
    at_ += forward ? 1 : -1;
    skip(forward, skipErased);
}

Drft::ErrorStatus DrDbSymbolTableIterator::getRecordId(DrDbObjectId& id) const
{
    if (done())
        return Drft::eInvalidInput;
    id = ids_[size_t(at_)];
    return Drft::eOk;
}

Drft::ErrorStatus DrDbSymbolTableIterator::getRecord(DrDbSymbolTableRecord*& record, DrDb::OpenMode mode,
                                                     bool openErased) const
{
    record = nullptr;
    DrDbObjectId id;
    if (Drft::ErrorStatus status = getRecordId(id))
        return status;
    DrDbObject* object = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, DrDbSymbolTableRecord::desc(), mode, openErased))
        return status;
    record = static_cast<DrDbSymbolTableRecord*>(object);
    return Drft::eOk;
}

// Defines the runtime class and the record class of one table. The registered class name is
// spelled from the type itself, and recordClass is what add checks, so DrDbLayerTable refuses a
// linetype record with eWrongObjectType.
#define DR_TABLE(Table, Record, Name)                                                       \
    DrRxClass* Table::isA() const { return desc(); }                                        \
    DrRxClass* Table::desc() { return drrx::builtinClass(#Table, "DrDbSymbolTable", make<Table>, Name); } \
    const DrRxClass* Table::recordClass() const { return Record::desc(); }
DR_TABLE(DrDbBlockTable, DrDbBlockTableRecord, "TABLE")
DR_TABLE(DrDbLayerTable, DrDbLayerTableRecord, "TABLE")
DR_TABLE(DrDbLinetypeTable, DrDbLinetypeTableRecord, "TABLE")
DR_TABLE(DrDbTextStyleTable, DrDbTextStyleTableRecord, "TABLE")
#undef DR_TABLE

// ---- blocks ---------------------------------------------------------------------------

DrDbBlockTableRecord::DrDbBlockTableRecord() = default;
DrDbBlockTableRecord::~DrDbBlockTableRecord() = default;
DrRxClass* DrDbBlockTableRecord::isA() const { return desc(); }
DrRxClass* DrDbBlockTableRecord::desc()
{
    return drrx::builtinClass("DrDbBlockTableRecord", "DrDbSymbolTableRecord", make<DrDbBlockTableRecord>, "BLOCK_RECORD");
}

Drft::ErrorStatus DrDbBlockTableRecord::appendDrDbEntity(DrDbObjectId& id, DrDbEntity* entity)
{
    if (!entity)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    DrDbDatabase* db = database();
    if (!db)
        return Drft::eNoDatabase;
    if (entity->isDatabaseResident())
        return entity->database() == db ? Drft::eInvalidInput : Drft::eWrongDatabase;
    // The owner is known when the drawing's reactors hear of the append, as in the host.
    const DrDbObjectId previousOwner = entity->ownerId();
    entity->setOwnerId(objectId());
    if (Drft::ErrorStatus status = db->addDrDbObject(id, entity)) {
        // Undoes the early change of owner, so a refused entity does not go on naming a block that
        // does not list it.
        entity->setOwnerId(previousOwner);
        return status;
    }
    entities_.push_back(id);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbBlockTableRecord::appendDrDbEntity(DrDbEntity* entity)
{
    DrDbObjectId ignored;
    return appendDrDbEntity(ignored, entity);
}

Drft::ErrorStatus DrDbBlockTableRecord::newIterator(DrDbBlockTableRecordIterator*& iterator, bool atBeginning,
                                                    bool skipErased) const
{
    assertReadEnabled();
    iterator = new DrDbBlockTableRecordIterator(entities_, atBeginning, skipErased);
    return Drft::eOk;
}

// Gives the entities to show for a block: its own, or those in the model space of the external
// drawing when xrefDatabase has one. The result is null when that model space cannot be opened, so
// callers must test it. The caller deletes the iterator.
DrDbBlockTableRecordIterator* DrDbBlockTableRecord::newShownIterator() const
{
    DrDbBlockTableRecordIterator* iterator = nullptr;
    DrDbDatabase* xref = xrefDatabase();
    if (!xref) {
        newIterator(iterator);
        return iterator;
    }
    DrDbBlockTable* blocks = nullptr;
    DrDbSymbolTableRecord* space = nullptr;
    if (xref->getSymbolTable(blocks, DrDb::kForRead) == Drft::eOk) {
        blocks->getAt(kDrDbModelSpace, space, DrDb::kForRead);
        blocks->close();
    }
    // The table could be closed as soon as the record was open, and the record can be closed as
    // soon as the iterator exists, because the iterator carries its own copy of the ids.
    if (space) {
        static_cast<DrDbBlockTableRecord*>(space)->newIterator(iterator);
        space->close();
    }
    return iterator;
}

// Finds references by scanning every object id of the database, so the cost grows with the whole
// drawing. objectOf looks without opening, so references held open elsewhere are found too; erased
// ones are left out. The iterator holds the ids found at this moment.
Drft::ErrorStatus DrDbBlockTableRecord::newBlockReferenceIdIterator(DrDbBlockReferenceIdIterator*& iterator) const
{
    assertReadEnabled();
    iterator = nullptr;
    DrDbDatabase* db = database();
    if (!db)
        return Drft::eNoDatabase;
    std::vector<DrDbObjectId> references;
    for (DrDbObjectId id : db->objectIds()) {
        const auto* reference = dynamic_cast<const DrDbBlockReference*>(objectOf(id));
        if (reference && !id.isErased() && drdb::blockOfReference(reference) == objectId())
            references.push_back(id);
    }
    iterator = new DrDbBlockReferenceIdIterator(std::move(references));
    return Drft::eOk;
}

// Compares only as many characters as the fixed name has, without regard to case, so numbered
// spaces such as "*Paper_Space0" count as layouts too.
bool DrDbBlockTableRecord::isLayout() const
{
    const char* n = name();
    return strncasecmp(n, kDrDbModelSpace, std::strlen(kDrDbModelSpace)) == 0 ||
           strncasecmp(n, kDrDbPaperSpace, std::strlen(kDrDbPaperSpace)) == 0;
}

bool DrDbBlockTableRecord::isAnonymous() const
{
    const char* n = name();
    return n[0] == '*' && !isLayout();
}

DrGePoint3d DrDbBlockTableRecord::origin() const
{
    assertReadEnabled();
    return origin_;
}
Drft::ErrorStatus DrDbBlockTableRecord::setOrigin(const DrGePoint3d& origin)
{
    assertWriteEnabled(true, true);
    origin_ = origin;
    return Drft::eOk;
}
Drft::ErrorStatus DrDbBlockTableRecord::pathName(const char*& path) const
{
    assertReadEnabled();
    path = path_.c_str();
    return Drft::eOk;
}
Drft::ErrorStatus DrDbBlockTableRecord::setPathName(const char* path)
{
    assertWriteEnabled(true, true);
    path_ = path ? path : "";
    return Drft::eOk;
}
// The path alone decides this: setPathName with null or an empty text makes the block an ordinary
// one again.
bool DrDbBlockTableRecord::isFromExternalReference() const
{
    assertReadEnabled();
    return !path_.empty();
}

Drft::ErrorStatus DrDbBlockTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgOutFields(filer))
        return status;
    filer->writePoint3d(origin_);
    // The path goes through drdbNameInFile with the filer and the database, so the text written
    // can differ from path_. The string returned is a temporary that lives until the end of the
    // statement, long enough for writeString.
    filer->writeString(drdbNameInFile(filer, database(), path_.c_str()).c_str());
    filer->writeUInt32(std::uint32_t(entities_.size()));
    for (DrDbObjectId id : entities_)
        filer->writeHardOwnershipId(id);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbBlockTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgInFields(filer))
        return status;
    DrGePoint3d origin;
    char* path = nullptr;
    std::uint32_t count = 0;
    std::vector<DrDbObjectId> entities;
    filer->readPoint3d(&origin);
    filer->readString(&path);
    filer->readUInt32(&count);
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Drft::eOk; ++i) {
        DrDbObjectId id;
        if (filer->readHardOwnershipId(&id) == Drft::eOk)
            entities.push_back(id);
    }
    // Origin, path and entities are taken over together or not at all, so a read that fails
    // half-way does not mix old and new values. The name read by the base class is already in
    // place by then.
    if (filer->filerStatus() == Drft::eOk) {
        origin_ = origin;
        path_ = path ? path : "";
        entities_ = std::move(entities);
    }
    drutDelString(path);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbBlockTableRecord::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbBlockTableRecord");
    filer->writePoint3d(10, origin_);
    filer->writeString(1, drdbNameInFile(filer, database(), path_.c_str()).c_str());
    dxfOutIds(filer, "DrDbBlockTableRecordEntities", entities_);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbBlockTableRecord::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfInFields(filer))
        return status;
    resbuf origin{}, path{};
    // The order is fixed, unlike in the layer and text style readers: origin 10, path 1, then the
    // entity ids under a marker of their own. The three fields change only after the last id has
    // been read.
    if (!filer->atSubclassData("DrDbBlockTableRecord") || filer->readItem(&origin) != Drft::eOk ||
        origin.restype != 10)
        return filer->setError(Drft::eFilerError, "no block origin");
    const DrGePoint3d at(origin.resval.rpoint[0], origin.resval.rpoint[1], origin.resval.rpoint[2]);
    if (filer->readItem(&path) != Drft::eOk || path.restype != 1)
        return filer->setError(Drft::eFilerError, "no block path");
    std::string pathName = path.resval.rstring;
    std::vector<DrDbObjectId> entities;
    if (Drft::ErrorStatus status = dxfInIds(filer, "DrDbBlockTableRecordEntities", entities))
        return status;
    origin_ = at;
    path_ = std::move(pathName);
    entities_ = std::move(entities);
    return Drft::eOk;
}

DrDbBlockTableRecordIterator::DrDbBlockTableRecordIterator(std::vector<DrDbObjectId> ids, bool atBeginning,
                                                           bool skipErased)
    : ids_(std::move(ids), atBeginning, skipErased)
{
}
void DrDbBlockTableRecordIterator::start(bool atBeginning, bool skipErased) { ids_.start(atBeginning, skipErased); }
bool DrDbBlockTableRecordIterator::done() const { return ids_.done(); }
void DrDbBlockTableRecordIterator::step(bool forward, bool skipErased) { ids_.step(forward, skipErased); }
Drft::ErrorStatus DrDbBlockTableRecordIterator::getEntityId(DrDbObjectId& id) const { return ids_.getRecordId(id); }
Drft::ErrorStatus DrDbBlockTableRecordIterator::getEntity(DrDbEntity*& entity, DrDb::OpenMode mode,
                                                          bool openErased) const
{
    entity = nullptr;
    DrDbObjectId id;
    if (Drft::ErrorStatus status = getEntityId(id))
        return status;
    return drdbOpenDrDbEntity(entity, id, mode, openErased);
}

DrDbBlockReferenceIdIterator::DrDbBlockReferenceIdIterator(std::vector<DrDbObjectId> ids) : ids_(std::move(ids)) {}
Drft::ErrorStatus DrDbBlockReferenceIdIterator::getBlockReferenceId(DrDbObjectId& id) const
{
    if (done())
        return Drft::eInvalidInput;
    id = ids_[at_];
    return Drft::eOk;
}

// ---- layers, linetypes, text styles ---------------------------------------------------

DrDbLayerTableRecord::DrDbLayerTableRecord() = default;
DrDbLayerTableRecord::~DrDbLayerTableRecord() = default;
DrRxClass* DrDbLayerTableRecord::isA() const { return desc(); }
DrRxClass* DrDbLayerTableRecord::desc()
{
    return drrx::builtinClass("DrDbLayerTableRecord", "DrDbSymbolTableRecord", make<DrDbLayerTableRecord>, "LAYER");
}

bool DrDbLayerTableRecord::isOff() const { assertReadEnabled(); return off_; }
void DrDbLayerTableRecord::setIsOff(bool off) { assertWriteEnabled(true, true); off_ = off; }
bool DrDbLayerTableRecord::isFrozen() const { assertReadEnabled(); return frozen_; }
// The current layer cannot be frozen.
Drft::ErrorStatus DrDbLayerTableRecord::setIsFrozen(bool frozen)
{
    assertWriteEnabled(true, true);
    // Only freezing is tested, so thawing goes through for the current layer as well. A layer
    // outside a database has no current layer to be compared with.
    if (frozen && database() && database()->clayer() == objectId())
        return Drft::eInvalidInput;
    frozen_ = frozen;
    return Drft::eOk;
}
bool DrDbLayerTableRecord::isLocked() const { assertReadEnabled(); return locked_; }
void DrDbLayerTableRecord::setIsLocked(bool locked) { assertWriteEnabled(true, true); locked_ = locked; }
std::int16_t DrDbLayerTableRecord::colorIndex() const { assertReadEnabled(); return color_; }
// Takes 1 to 255, so 0 and 256 fail. The test stands before assertWriteEnabled, so a refused value
// does not touch the object.
Drft::ErrorStatus DrDbLayerTableRecord::setColorIndex(std::int16_t index)
{
    if (index < 1 || index > 255)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    color_ = index;
    return Drft::eOk;
}
DrDbObjectId DrDbLayerTableRecord::linetypeObjectId() const { assertReadEnabled(); return linetype_; }
Drft::ErrorStatus DrDbLayerTableRecord::setLinetypeObjectId(DrDbObjectId linetype)
{
    if (linetype.isNull())
        return Drft::eNullObjectId;
    if (isDatabaseResident() && linetype.database() != database())
        return Drft::eWrongDatabase;
    assertWriteEnabled(true, true);
    linetype_ = linetype;
    return Drft::eOk;
}
DrDb::LineWeight DrDbLayerTableRecord::lineWeight() const { assertReadEnabled(); return lineWeight_; }
// A layer's own weight: a real weight or the default, never by layer or by block.
Drft::ErrorStatus DrDbLayerTableRecord::setLineWeight(DrDb::LineWeight weight)
{
    if (weight < DrDb::kLnWtByLwDefault || weight > DrDb::kLnWt211 || weight == DrDb::kLnWtByLayer ||
        weight == DrDb::kLnWtByBlock)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    lineWeight_ = weight;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbLayerTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgOutFields(filer))
        return status;
    // Packs three switches into one byte: off and locked without frozen gives 1 | 4 = 5.
    // dwgInFields unpacks the same bits, so their values are part of the stored format.
    filer->writeUInt8(std::uint8_t((off_ ? 1 : 0) | (frozen_ ? 2 : 0) | (locked_ ? 4 : 0)));
    filer->writeInt16(color_);
    filer->writeHardPointerId(linetype_);
    filer->writeInt16(std::int16_t(lineWeight_));
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbLayerTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgInFields(filer))
        return status;
    std::uint8_t flags = 0;
    std::int16_t color = 0, weight = 0;
    DrDbObjectId linetype;
    filer->readUInt8(&flags);
    filer->readInt16(&color);
    filer->readHardPointerId(&linetype);
    filer->readInt16(&weight);
    if (filer->filerStatus() == Drft::eOk) {
        off_ = flags & 1, frozen_ = flags & 2, locked_ = flags & 4;
        color_ = color, linetype_ = linetype, lineWeight_ = DrDb::LineWeight(weight);
    }
    return filer->filerStatus();
}

// The exchange text: flags 70 (off 1, frozen 2, locked 4), colour 62, linetype 347, line
// weight 370. A text that gives the name only leaves the defaults.
Drft::ErrorStatus DrDbLayerTableRecord::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbLayerTableRecord");
    filer->writeInt16(70, std::int16_t((off_ ? 1 : 0) | (frozen_ ? 2 : 0) | (locked_ ? 4 : 0)));
    filer->writeInt16(62, color_);
    filer->writeObjectId(347, linetype_);
    filer->writeInt16(370, std::int16_t(lineWeight_));
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbLayerTableRecord::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfInFields(filer))
        return status;
    if (!filer->atSubclassData("DrDbLayerTableRecord"))
        return filer->filerStatus();
    resbuf item{};
    drdb::CodesOnce once;
    // The four groups may come in whatever order, and one left out keeps its value. The first
    // other group ends the record and is pushed back for whoever reads next.
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        switch (item.restype) {
        case 70: off_ = item.resval.rint & 1, frozen_ = item.resval.rint & 2, locked_ = item.resval.rint & 4; break;
        case 62: color_ = item.resval.rint; break;
        case 347: linetype_ = DrDbObjectId(static_cast<std::uint32_t>(item.resval.rlname[0])); break;
        case 370: lineWeight_ = DrDb::LineWeight(item.resval.rint); break;
        default: filer->pushBackItem(); return filer->filerStatus();
        }
        if (!once.first(item.restype))
            return filer->setError(Drft::eFilerError, "layer group %d twice", int(item.restype));
    }
    return filer->filerStatus();
}

DrDbLinetypeTableRecord::DrDbLinetypeTableRecord() = default;
DrDbLinetypeTableRecord::~DrDbLinetypeTableRecord() = default;
DrRxClass* DrDbLinetypeTableRecord::isA() const { return desc(); }
DrRxClass* DrDbLinetypeTableRecord::desc()
{
    return drrx::builtinClass("DrDbLinetypeTableRecord", "DrDbSymbolTableRecord", make<DrDbLinetypeTableRecord>, "LTYPE");
}
const char* DrDbLinetypeTableRecord::comments() const { assertReadEnabled(); return comments_.c_str(); }
Drft::ErrorStatus DrDbLinetypeTableRecord::setComments(const char* text)
{
    assertWriteEnabled(true, true);
    comments_ = text ? text : "";
    return Drft::eOk;
}
int DrDbLinetypeTableRecord::numDashes() const { assertReadEnabled(); return int(dashes_.size()); }
// An index outside the pattern gives 0.0 instead of an error, the same value a dash of zero length
// has.
double DrDbLinetypeTableRecord::dashLengthAt(int index) const
{
    assertReadEnabled();
    return index >= 0 && index < int(dashes_.size()) ? dashes_[size_t(index)] : 0.0;
}
Drft::ErrorStatus DrDbLinetypeTableRecord::setDashes(const std::vector<double>& dashes)
{
    // Both readers apply the same limit of 12, so a longer pattern accepted here could not be read
    // back. The count also has to fit the one byte dwgOutFields writes.
    if (dashes.size() > 12)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    dashes_ = dashes;
    return Drft::eOk;
}
// Sums magnitudes, so that negative lengths, which stand for gaps, add to the total: 0.5, -0.25,
// 0, -0.25 gives 1.0.
double DrDbLinetypeTableRecord::patternLength() const
{
    assertReadEnabled();
    double length = 0;
    for (double dash : dashes_)
        length += dash < 0 ? -dash : dash;
    return length;
}

Drft::ErrorStatus DrDbLinetypeTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgOutFields(filer))
        return status;
    filer->writeString(comments_.c_str());
    filer->writeUInt8(std::uint8_t(dashes_.size()));
    for (double dash : dashes_)
        filer->writeDouble(dash);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbLinetypeTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgInFields(filer))
        return status;
    char* comments = nullptr;
    std::uint8_t count = 0;
    filer->readString(&comments);
    filer->readUInt8(&count);
    // The count is judged before its dashes are read: above 12 the list stays empty, so the loop
    // reads nothing, and the filer error keeps the old comments and dashes.
    std::vector<double> dashes(count > 12 ? 0 : count);
    if (count > 12)
        filer->setFilerStatus(Drft::eFilerError);
    for (double& dash : dashes)
        filer->readDouble(&dash);
    if (filer->filerStatus() == Drft::eOk) {
        comments_ = comments ? comments : "";
        dashes_ = std::move(dashes);
    }
    drutDelString(comments);
    return filer->filerStatus();
}

// The exchange text: comments 3, the dash count 73 and each dash 49.
Drft::ErrorStatus DrDbLinetypeTableRecord::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbLinetypeTableRecord");
    filer->writeString(3, comments_.c_str());
    filer->writeInt16(73, std::int16_t(dashes_.size()));
    for (double dash : dashes_)
        filer->writeDouble(49, dash);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbLinetypeTableRecord::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfInFields(filer))
        return status;
    if (!filer->atSubclassData("DrDbLinetypeTableRecord"))
        return filer->filerStatus();
    resbuf item{};
    int count = 0;
    std::vector<double> dashes;
    // Group 73 has to come before the dashes, because count starts at 0 and a 49 is taken only
    // while fewer than count are held. With 73 as 2, a third 49 is pushed back and ends the loop.
    // A dash that is not finite ends it as well.
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        if (item.restype == 3) {
            comments_ = item.resval.rstring ? item.resval.rstring : "";
        } else if (item.restype == 73) {
            count = item.resval.rint;
        } else if (item.restype == 49 && int(dashes.size()) < count && std::isfinite(item.resval.rreal)) {
            dashes.push_back(item.resval.rreal);
        } else {
            filer->pushBackItem();
            break;
        }
    }
    // Catches a pattern cut short: a 73 of 3 followed by two dashes fails here, and dashes_ keeps
    // its old content.
    if (count < 0 || count > 12 || int(dashes.size()) != count)
        return filer->setError(Drft::eFilerError, "%d dashes of a linetype", count);
    dashes_ = std::move(dashes);
    return filer->filerStatus();
}

DrDbTextStyleTableRecord::DrDbTextStyleTableRecord() = default;
DrDbTextStyleTableRecord::~DrDbTextStyleTableRecord() = default;
DrRxClass* DrDbTextStyleTableRecord::isA() const { return desc(); }
DrRxClass* DrDbTextStyleTableRecord::desc()
{
    return drrx::builtinClass("DrDbTextStyleTableRecord", "DrDbSymbolTableRecord", make<DrDbTextStyleTableRecord>, "STYLE");
}
double DrDbTextStyleTableRecord::textSize() const { assertReadEnabled(); return size_; }
Drft::ErrorStatus DrDbTextStyleTableRecord::setTextSize(double size)
{
    // Written as a negation so that NaN, for which the comparison is false, is refused too; a test
    // for size < 0 would let it through. Zero is allowed here, while setXScale needs more than
    // zero.
    if (!(size >= 0))
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    size_ = size;
    return Drft::eOk;
}
double DrDbTextStyleTableRecord::xScale() const { assertReadEnabled(); return xScale_; }
Drft::ErrorStatus DrDbTextStyleTableRecord::setXScale(double scale)
{
    if (!(scale > 0))
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    xScale_ = scale;
    return Drft::eOk;
}
double DrDbTextStyleTableRecord::obliquingAngle() const { assertReadEnabled(); return oblique_; }
Drft::ErrorStatus DrDbTextStyleTableRecord::setObliquingAngle(double angle)
{
    assertWriteEnabled(true, true);
    oblique_ = angle;
    return Drft::eOk;
}
const char* DrDbTextStyleTableRecord::fileName() const { assertReadEnabled(); return file_.c_str(); }
Drft::ErrorStatus DrDbTextStyleTableRecord::setFileName(const char* file)
{
    assertWriteEnabled(true, true);
    file_ = file ? file : "";
    return Drft::eOk;
}
bool DrDbTextStyleTableRecord::isVertical() const { assertReadEnabled(); return vertical_; }
void DrDbTextStyleTableRecord::setIsVertical(bool vertical) { assertWriteEnabled(true, true); vertical_ = vertical; }
std::uint8_t DrDbTextStyleTableRecord::flagBits() const { assertReadEnabled(); return flags_; }
void DrDbTextStyleTableRecord::setFlagBits(std::uint8_t bits) { assertWriteEnabled(true, true); flags_ = bits; }
const char* DrDbTextStyleTableRecord::bigFontFileName() const { assertReadEnabled(); return bigFont_.c_str(); }
Drft::ErrorStatus DrDbTextStyleTableRecord::setBigFontFileName(const char* file)
{
    assertWriteEnabled(true, true);
    bigFont_ = file ? file : "";
    return Drft::eOk;
}

Drft::ErrorStatus DrDbTextStyleTableRecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgOutFields(filer))
        return status;
    filer->writeDouble(size_);
    filer->writeDouble(xScale_);
    filer->writeDouble(oblique_);
    filer->writeString(file_.c_str());
    filer->writeBool(vertical_);
    // Written as 16 bits although flags_ holds 8, and dwgInFields reads 16; the widths must match,
    // or the big font name after it is read from the wrong place.
    filer->writeInt16(flags_);
    filer->writeString(bigFont_.c_str());
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbTextStyleTableRecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dwgInFields(filer))
        return status;
    double size = 0, scale = 0, oblique = 0;
    char* file = nullptr;
    char* bigFont = nullptr;
    bool vertical = false;
    std::int16_t flags = 0;
    filer->readDouble(&size);
    filer->readDouble(&scale);
    filer->readDouble(&oblique);
    filer->readString(&file);
    filer->readBool(&vertical);
    filer->readInt16(&flags);
    filer->readString(&bigFont);
    if (filer->filerStatus() == Drft::eOk) {
        size_ = size, xScale_ = scale, oblique_ = oblique, vertical_ = vertical;
        // Bits other than kBackward and kUpsideDown are dropped, here and in the exchange reader,
        // whatever the file holds.
        flags_ = std::uint8_t(flags & (kBackward | kUpsideDown));
        file_ = file ? file : "";
        bigFont_ = bigFont ? bigFont : "";
    }
    drutDelString(file);
    drutDelString(bigFont);
    return filer->filerStatus();
}

// The exchange text: size 40, width factor 41, obliquing angle 50, font file 3, vertical 290,
// generation flags 71, big font file 4.
Drft::ErrorStatus DrDbTextStyleTableRecord::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbTextStyleTableRecord");
    filer->writeDouble(40, size_);
    filer->writeDouble(41, xScale_);
    filer->writeDouble(50, oblique_);
    filer->writeString(3, file_.c_str());
    filer->writeBool(290, vertical_);
    filer->writeInt16(71, flags_);
    filer->writeString(4, bigFont_.c_str());
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbTextStyleTableRecord::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbSymbolTableRecord::dxfInFields(filer))
        return status;
    if (!filer->atSubclassData("DrDbTextStyleTableRecord"))
        return filer->filerStatus();
    resbuf item{};
    drdb::CodesOnce once;
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        const double value = item.resval.rreal;
        if ((item.restype == 40 || item.restype == 41 || item.restype == 50) && !std::isfinite(value))
            return filer->setError(Drft::eFilerError, "a value that is not finite");
        switch (item.restype) {
        case 40: size_ = value; break;
        case 41: xScale_ = value; break;
        case 50: oblique_ = value; break;
        case 3: file_ = item.resval.rstring ? item.resval.rstring : ""; break;
        case 290: vertical_ = item.resval.rint != 0; break;
        case 71: flags_ = std::uint8_t(item.resval.rint & (kBackward | kUpsideDown)); break;
        case 4: bigFont_ = item.resval.rstring ? item.resval.rstring : ""; break;
        default: filer->pushBackItem(); return filer->filerStatus();
        }
        // Reached only for the known groups, since default returns; a style may give each of them
        // once.
        if (!once.first(item.restype))
            return filer->setError(Drft::eFilerError, "text style group %d twice", int(item.restype));
    }
    return filer->filerStatus();
}
