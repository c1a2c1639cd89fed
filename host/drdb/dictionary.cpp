/*
 * Implements two database containers and their iterators: a dictionary that maps names to object
 * ids, and an xrecord that keeps a resbuf chain as encoded bytes. Dictionary lookups skip entries
 * whose object is erased, although those entries stay in the map and are still written out. Both
 * containers read their DWG and DXF fields into local storage and move it into the member at the
 * end, so a failed read keeps the previous entries or chain. Each field method calls its
 * DrDbObject counterpart first, and the read and write sides must keep the same field order. A
 * separate list of match tests lets other code decide how two objects compare.
 */
#include "host/drdb/dictionary.h"

#include <strings.h>

#include <vector>

#include "host/drdb/clone_flows_p.h"
#include "host/drdb/database.h"
#include "host/drdb/database_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/drdb/resbuf_codec_p.h"
#include "host/drdb/rx_builtin_p.h"

// Names that differ just in case are one key: "Plan" and "PLAN" compare as neither less than the
// other, so the map treats them as equal.
bool DrDbNameLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

std::vector<DrDbEntryMatchTest>& entryMatchTests()
{
    // Created on first call, so tests can be registered from static initializers in any order. The
    // vector is never deleted and therefore stays usable during program exit.
    static auto* tests = new std::vector<DrDbEntryMatchTest>;
    return *tests;
}

}  // namespace

void drdbAddEntryMatchTest(DrDbEntryMatchTest test) { entryMatchTests().push_back(test); }

// Asks the tests in registration order, and the first answer other than unknown wins, so an
// earlier test overrides a later one. With no tests registered the result is unknown.
DrDbEntryMatch drdb::entryMatch(const DrDbObject& brought, const DrDbObject& there)
{
    for (DrDbEntryMatchTest test : entryMatchTests())
        if (const DrDbEntryMatch match = test(brought, there); match != DrDbEntryMatch::unknown)
            return match;
    return DrDbEntryMatch::unknown;
}

static DrRxObject* makeDictionary() { return new DrDbDictionary; }
static DrRxObject* makeXrecord() { return new DrDbXrecord; }

DrDbDictionary::DrDbDictionary() = default;
DrDbDictionary::~DrDbDictionary() = default;
DrRxClass* DrDbDictionary::isA() const { return desc(); }
DrRxClass* DrDbDictionary::desc()
{
    return drrx::builtinClass("DrDbDictionary", "DrDbObject", makeDictionary, "DICTIONARY");
}

Drft::ErrorStatus DrDbDictionary::getAt(const char* name, DrDbObjectId& id) const
{
    assertReadEnabled();
    // A null name must not reach find(), which would build a std::string from it; it is treated as
    // a name that isn't there.
    auto found = name ? entries_.find(name) : entries_.end();
    // An entry whose object is erased counts as missing, and id is left as the caller passed it.
    if (found == entries_.end() || found->second.isErased())
        return Drft::eKeyNotFound;
    id = found->second;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDictionary::getAt(const char* name, DrDbObject*& object, DrDb::OpenMode mode) const
{
    // Cleared first so that a failed lookup leaves the caller with null instead of a stale
    // pointer.
    object = nullptr;
    DrDbObjectId id;
    if (Drft::ErrorStatus status = getAt(name, id))
        return status;
    return drdbOpenDrDbObject(object, id, mode);
}

bool DrDbDictionary::has(const char* name) const
{
    DrDbObjectId id;
    return getAt(name, id) == Drft::eOk;
}

bool DrDbDictionary::has(DrDbObjectId id) const
{
    assertReadEnabled();
    for (const auto& [name, held] : entries_)
        if (held == id && !held.isErased())
            return true;
    return false;
}

// Scans the map in name order, so an object filed under several names yields the first of them.
// The name is a new string that the caller must free; it is null when nothing matches.
Drft::ErrorStatus DrDbDictionary::nameAt(DrDbObjectId id, char*& name) const
{
    assertReadEnabled();
    name = nullptr;
    for (const auto& [key, held] : entries_)
        if (held == id && !held.isErased()) {
            name = drutNewString(key.c_str());
            return Drft::eOk;
        }
    return Drft::eKeyNotFound;
}

// Files the object under the name, adding it to this dictionary's database first if it isn't
// resident yet. The checks come before the first change, so a rejected call leaves the entries as
// they were.
Drft::ErrorStatus DrDbDictionary::setAt(const char* name, DrDbObject* object, DrDbObjectId& id)
{
    if (!name || !*name || !object)
        return Drft::eInvalidInput;
    assertWriteEnabled(true, true);
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::dictionarySetAt))
        return fault;
    DrDbDatabase* db = database();
    if (object->isDatabaseResident() && object->database() != db)
        return Drft::eWrongDatabase;
    // Adding has to come before the steps below, because they use the object id that residency
    // gives.
    if (!object->isDatabaseResident()) {
        if (!db)
            return Drft::eNoDatabase;
        DrDbObjectId added;
        if (Drft::ErrorStatus status = db->addDrDbObject(added, object))
            return status;
    }
    // Ownership moves here when the object is open for write. Otherwise it is still listed, but
    // keeps its present owner.
    if (object->isWriteEnabled())
        object->setOwnerId(objectId());
    auto held = entries_.find(name);
    // Setting the same object under its own name again must not erase it, hence the id comparison.
    if (held != entries_.end() && held->second != object->objectId()) {
        DrDbObject* old = nullptr;
        if (drdbOpenDrDbObject(old, held->second, DrDb::kForWrite) == Drft::eOk) {
            // A displaced object is erased if this dictionary owns it; one owned elsewhere just
            // loses its entry. If it can't be opened, the entry is replaced all the same.
            if (old->ownerId() == objectId())
                old->erase();
            old->close();
        }
    }
    // Assigning to an existing key keeps the key's first spelling: after "Plan", setting "PLAN"
    // changes the id but the stored name remains "Plan".
    entries_[name] = object->objectId();
    id = object->objectId();
    return Drft::eOk;
}

// Takes the entry out without erasing the object. Unlike getAt(), it also finds entries whose
// object is erased.
Drft::ErrorStatus DrDbDictionary::remove(const char* name, DrDbObjectId& id)
{
    assertWriteEnabled(true, true);
    auto found = name ? entries_.find(name) : entries_.end();
    if (found == entries_.end())
        return Drft::eKeyNotFound;
    id = found->second;
    entries_.erase(found);
    DrDbObject* object = nullptr;
    // The entry is already gone by now, so failing to open the object doesn't change the eOk
    // result. The owner is cleared when it was this dictionary, and another owner is left alone.
    if (drdbOpenDrDbObject(object, id, DrDb::kForWrite, true) == Drft::eOk) {
        if (object->ownerId() == objectId())
            object->setOwnerId(DrDbObjectId::kNull);
        object->close();
    }
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDictionary::remove(const char* name)
{
    DrDbObjectId ignored;
    return remove(name, ignored);
}

// Counts live entries by walking the whole map, so the cost grows with its size.
std::uint32_t DrDbDictionary::numEntries() const
{
    assertReadEnabled();
    std::uint32_t n = 0;
    for (const auto& entry : entries_)
        n += entry.second.isErased() ? 0 : 1;
    return n;
}

bool DrDbDictionary::isTreatElementsAsHard() const
{
    assertReadEnabled();
    return hard_;
}

void DrDbDictionary::setTreatElementsAsHard(bool hard)
{
    assertWriteEnabled(true, true);
    hard_ = hard;
}

// The iterator gets its own copy of the live entries, so later changes to the dictionary neither
// disturb it nor show up in it.
DrDbDictionaryIterator* DrDbDictionary::newIterator() const
{
    assertReadEnabled();
    std::vector<std::pair<std::string, DrDbObjectId>> live;
    for (const auto& entry : entries_)
        if (!entry.second.isErased())
            live.push_back(entry);
    return new DrDbDictionaryIterator(std::move(live));
}

Drft::ErrorStatus DrDbDictionary::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    filer->writeBool(hard_);
    // The count includes erased entries because the loop below writes them too. With three
    // entries, one of them erased, numEntries() gives 2 but 3 is written here.
    filer->writeUInt32(std::uint32_t(entries_.size()));
    for (const auto& [name, id] : entries_) {
        filer->writeString(name.c_str());
        // The flag picks the kind of reference for every id, which is why it is written ahead of
        // them: the reader needs it to choose the matching read call.
        if (hard_)
            filer->writeHardOwnershipId(id);
        else
            filer->writeSoftOwnershipId(id);
    }
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbDictionary::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    bool hard = false;
    std::uint32_t count = 0;
    filer->readBool(&hard);
    filer->readUInt32(&count);
    std::map<std::string, DrDbObjectId, DrDbNameLess> entries;
    // Testing the filer status on each pass ends the loop at the first read error, however large
    // the count is.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Drft::eOk; ++i) {
        char* name = nullptr;
        DrDbObjectId id;
        filer->readString(&name);
        if (hard)
            filer->readHardOwnershipId(&id);
        else
            filer->readSoftOwnershipId(&id);
        // Names equal but for case fall together here, with the last id winning. The string is
        // freed below whether or not the entry was kept.
        if (filer->filerStatus() == Drft::eOk && name)
            entries[name] = id;
        drutDelString(name);
    }
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    hard_ = hard;
    entries_ = std::move(entries);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDictionary::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbDictionary");
    filer->writeInt16(280, hard_ ? 1 : 0);
    for (const auto& [name, id] : entries_) {
        filer->writeString(3, name.c_str());
        // Group 360 marks a hard owner reference and 350 a soft one; each follows the group 3 name
        // it belongs to.
        filer->writeObjectId(hard_ ? 360 : 350, id);
    }
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbDictionary::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    if (!filer->atSubclassData("DrDbDictionary"))
        return filer->setError(Drft::eInvalidInput, "no dictionary data");
    std::map<std::string, DrDbObjectId, DrDbNameLess> entries;
    bool hard = false;
    std::string name;
    resbuf item{};
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        if (item.restype == 280)
            hard = item.resval.rint != 0;
        else if (item.restype == 3)
            name = item.resval.rstring;
        else if (item.restype == 350 || item.restype == 360)
            entries[name] = DrDbObjectId(static_cast<std::uint32_t>(item.resval.rlname[0]));
        else {
            // An item of another group isn't part of the dictionary, so it is handed back for the
            // next reader.
            filer->pushBackItem();
            break;
        }
    }
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    hard_ = hard;
    entries_ = std::move(entries);
    return Drft::eOk;
}

DrDbDictionaryIterator::DrDbDictionaryIterator(std::vector<std::pair<std::string, DrDbObjectId>> entries)
    : entries_(std::move(entries))
{
}

// Returns whether there is a current entry after the step: from the last entry it moves past the
// end and gives false, and further calls stay there.
bool DrDbDictionaryIterator::next()
{
    if (!done())
        ++at_;
    return !done();
}

// The pointer refers to the iterator's own copy of the name, so it must not be used after the
// iterator is destroyed.
const char* DrDbDictionaryIterator::name() const { return done() ? nullptr : entries_[at_].first.c_str(); }
DrDbObjectId DrDbDictionaryIterator::objectId() const
{
    return done() ? DrDbObjectId::kNull : entries_[at_].second;
}
Drft::ErrorStatus DrDbDictionaryIterator::getObject(DrDbObject*& object, DrDb::OpenMode mode) const
{
    object = nullptr;
    if (done())
        return Drft::eInvalidInput;
    return drdbOpenDrDbObject(object, entries_[at_].second, mode);
}

DrDbXrecord::DrDbXrecord() = default;
DrDbXrecord::~DrDbXrecord() = default;
DrRxClass* DrDbXrecord::isA() const { return desc(); }
DrRxClass* DrDbXrecord::desc() { return drrx::builtinClass("DrDbXrecord", "DrDbObject", makeXrecord, "XRECORD"); }

Drft::ErrorStatus DrDbXrecord::rbChain(resbuf** chain) const
{
    assertReadEnabled();
    if (!chain)
        return Drft::eInvalidInput;
    return drdb::decodeChain(chain_, *chain);
}

DrDbXrecordIterator* DrDbXrecord::newIterator() const
{
    assertReadEnabled();
    return new DrDbXrecordIterator(chain_);
}

// Decodes the current node just to move at_ to the next one. Stepping off the last node still
// returns eOk, so callers must test done() before reading.
Drft::ErrorStatus DrDbXrecordIterator::next()
{
    if (done())
        return Drft::eInvalidInput;
    resbuf skipped{};
    drdb::decodeNode(chain_, at_, skipped, false);
    return Drft::eOk;
}

int DrDbXrecordIterator::curRestype() const
{
    if (done())
        return 0;
    resbuf item{};
    // decodeNode() advances the position it is given, so a copy is passed to keep the iterator
    // where it is.
    size_t at = at_;
    drdb::decodeNode(chain_, at, item, false);
    return item.restype;
}

Drft::ErrorStatus DrDbXrecordIterator::getCurResbuf(resbuf& item) const
{
    if (done())
        return Drft::eInvalidInput;
    size_t at = at_;
    item = resbuf{};
    return drdb::decodeNode(chain_, at, item, true) ? Drft::eOk : Drft::eOutOfMemory;
}

Drft::ErrorStatus DrDbXrecord::setFromRbChain(const resbuf* chain)
{
    assertWriteEnabled(true, true);
    std::vector<std::uint8_t> bytes;
    // Encoding goes to a local buffer, so a chain that can't be encoded leaves the stored one in
    // place.
    if (Drft::ErrorStatus status = drdb::encodeChain(chain, nullptr, bytes))
        return status;
    chain_ = std::move(bytes);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbXrecord::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    return drdb::writeChain(filer, chain_);
}

Drft::ErrorStatus DrDbXrecord::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    resbuf* chain = nullptr;
    if (Drft::ErrorStatus status = drdb::readChain(filer, chain))
        return status;
    std::vector<std::uint8_t> bytes;
    const Drft::ErrorStatus status = drdb::encodeChain(chain, nullptr, bytes);
    // The decoded list is released before the status is examined, so both the failing and the
    // successful path free it.
    drutRelRb(chain);
    if (status != Drft::eOk) {
        // The failure is recorded on the filer as well, so code that checks filerStatus() instead
        // of the return value sees it.
        filer->setFilerStatus(Drft::eFilerError);
        return Drft::eFilerError;
    }
    chain_ = std::move(bytes);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbXrecord::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbXrecord");
    return drdb::writeItems(filer, chain_);
}

Drft::ErrorStatus DrDbXrecord::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    if (!filer->atSubclassData("DrDbXrecord"))
        return filer->setError(Drft::eInvalidInput, "no xrecord data");
    // The rest of the object's items are the chain.
    std::vector<std::uint8_t> bytes, one;
    resbuf item{};
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        // Items are encoded one at a time and their bytes joined in reading order. One that can't
        // be encoded fails the whole read, and the items gathered so far are dropped.
        if (drdb::encodeChain(&item, nullptr, one) != Drft::eOk)
            return filer->setError(Drft::eInvalidInput, "group %d has no value", item.restype);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    chain_ = std::move(bytes);
    return Drft::eOk;
}
