// Deep clones within one drawing: objects cloned with what they own, their pairs in an id
// mapping, and the references among the clones translated afterwards.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/drdb/clone_flows_p.h"
#include "host/drdb/database.h"
#include "host/drdb/database_p.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file_p.h"
#include "host/drdb/entity.h"
#include "host/drdb/event.h"
#include "host/drdb/filer.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/object_iterator.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"

namespace {

// Places a clone under its owner: a block appends an entity, a table adds a record, any
// other owner just owns it. A dictionary does not list the clone: the caller stores it
// under the key it chooses.
Drft::ErrorStatus place(DrDbObject* owner, DrDbObject* clone, DrDbObjectId& id)
{
    if (auto* block = dynamic_cast<DrDbBlockTableRecord*>(owner)) {
        auto* entity = dynamic_cast<DrDbEntity*>(clone);
        return entity ? block->appendDrDbEntity(id, entity) : Drft::eWrongObjectType;
    }
    if (auto* table = dynamic_cast<DrDbSymbolTable*>(owner)) {
        auto* record = dynamic_cast<DrDbSymbolTableRecord*>(clone);
        return record ? table->add(id, record) : Drft::eWrongObjectType;
    }
    if (Drft::ErrorStatus status = owner->database()->addDrDbObject(id, clone))
        return status;
    clone->setOwnerId(owner->objectId());
    return Drft::eOk;
}

// A filer that hands back, for every id read, what the mapping says stands for it in the
// destination. Into another drawing, an id of the source the mapping does not know (or
// knows only as left behind) cannot come along: it reads as none.
class TranslatingFiler final : public DrDbDwgMemoryFiler {
public:
    explicit TranslatingFiler(const DrDbIdMapping& mapping) : DrDbDwgMemoryFiler(DrDb::kIdXlateFiler), map_(mapping)
    {
        DrDbDatabase* dest = nullptr;
        map_.origDb(orig_);
        map_.destDb(dest);
        if (orig_ == dest)
            orig_ = nullptr;
    }

protected:
    Drft::ErrorStatus takeId(std::uint8_t tag, DrDbObjectId* id) override
    {
        const Drft::ErrorStatus status = DrDbDwgMemoryFiler::takeId(tag, id);
        if (status != Drft::eOk || id->isNull())
            return status;
        DrDbIdPair pair(*id, DrDbObjectId::kNull, false);
        if (map_.compute(pair) && !pair.value().isNull())
            *id = pair.value();
        else if (orig_ && id->database() == orig_)
            *id = DrDbObjectId::kNull;
        return status;
    }

private:
    const DrDbIdMapping& map_;
    DrDbDatabase* orig_ = nullptr;
};

}  // namespace

namespace drdb {

Drft::ErrorStatus translate(DrDbObjectId id, const DrDbIdMapping& mapping)
{
    DrDbObject* clone = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(clone, id, DrDb::kForWrite))
        return status;
    TranslatingFiler filer(mapping);
    Drft::ErrorStatus status = clone->dwgOutFields(&filer);
    if (status == Drft::eOk) {
        filer.rewind();
        status = clone->dwgInFields(&filer);
    }
    DrDbDatabase *from = nullptr, *to = nullptr;
    auto* proxy = dynamic_cast<DrDbProxyObject*>(clone);
    if (status == Drft::eOk && proxy && mapping.origDb(from) == Drft::eOk && mapping.destDb(to) == Drft::eOk)
        status = drdb::ProxyAccess::translate(proxy, from, to, mapping);
    clone->close();
    return status;
}

// Erases every clone of the run, newest first.
void eraseClones(const DrDbIdMapping& mapping)
{
    std::vector<DrDbObjectId> made;
    DrDbIdMappingIter it(mapping);
    for (; !it.done(); it.next()) {
        DrDbIdPair pair;
        it.getMap(pair);
        if (pair.isCloned() && !pair.value().isNull())
            made.push_back(pair.value());
    }
    for (auto at = made.rbegin(); at != made.rend(); ++at) {
        DrDbObject* clone = nullptr;
        if (drdbOpenDrDbObject(clone, *at, DrDb::kForWrite) == Drft::eOk) {
            clone->erase(true);
            clone->close();
        }
    }
}

Drft::ErrorStatus clonePrimaries(const DrArray<DrDbObjectId>& ids, const DrRxClass* kind, DrDbObjectId ownerId,
                                 DrDbIdMapping& mapping)
{
    DrDbObject* owner = nullptr;
    Drft::ErrorStatus status = drdbOpenDrDbObject(owner, ownerId, DrDb::kForWrite);
    for (int i = 0; status == Drft::eOk && i < ids.length(); ++i) {
        DrDbObject *source = nullptr, *clone = nullptr;
        status = kind ? drdbOpenDrDbObject(source, ids[i], kind, DrDb::kForRead)
                      : drdbOpenDrDbObject(source, ids[i], DrDb::kForRead);
        if (status != Drft::eOk)
            break;
        status = source->deepClone(owner, clone, mapping, true);
        source->close();
        if (clone)
            clone->close();
    }
    if (owner)
        owner->close();
    return status;
}

Drft::ErrorStatus translateClones(const DrDbIdMapping& mapping)
{
    DrDbIdMappingIter it(mapping);
    Drft::ErrorStatus status = Drft::eOk;
    for (; status == Drft::eOk && !it.done(); it.next()) {
        DrDbIdPair pair;
        it.getMap(pair);
        if (pair.isCloned() && !pair.value().isNull())
            status = translate(pair.value(), mapping);
    }
    return status;
}

}  // namespace drdb

namespace {

// The clone of one object under the owner, with the parts it owns (vertices, attributes,
// faces) but, for a dictionary, none of its entries: its clone starts empty, so that no two
// dictionaries ever own the same object.
Drft::ErrorStatus cloneAlone(const DrDbObject& source, DrDbObject* owner, DrDbObject*& clone,
                             DrDbIdMapping& mapping, bool isPrimary)
{
    clone = nullptr;
    if (!owner || !owner->isDatabaseResident())
        return Drft::eInvalidInput;
    DrDbIdPair known(source.objectId(), DrDbObjectId::kNull, false);
    if (mapping.compute(known))
        return Drft::eOk;
    std::unique_ptr<DrDbObject> made;
    if (const auto* dictionary = dynamic_cast<const DrDbDictionary*>(&source)) {
        auto* empty = new DrDbDictionary;
        empty->setTreatElementsAsHard(dictionary->isTreatElementsAsHard());
        made.reset(empty);
    } else {
        DrDbObject* copy = nullptr;
        if (Drft::ErrorStatus status = DrDbObjectAccess::clone(&source, copy))
            return status;
        made.reset(copy);
    }
    const auto* parts = dynamic_cast<const DrDbSubObjectOwner*>(&source);
    auto* copies = dynamic_cast<DrDbSubObjectOwner*>(made.get());
    if (parts && copies)
        if (Drft::ErrorStatus status = copies->copySubObjectsFrom(*parts))
            return status;
    DrDbObjectId id;
    if (Drft::ErrorStatus status = place(owner, made.get(), id))
        return status;
    clone = made.release();  // the drawing's now
    mapping.assign(DrDbIdPair(source.objectId(), id, true, isPrimary, true));
    // The owned objects joined with the clone, in the same order as the source's.
    if (parts && copies) {
        const std::vector<DrDbObjectId>& from = parts->ownedIds();
        const std::vector<DrDbObjectId>& to = copies->ownedIds();
        size_t k = 0;
        for (DrDbObjectId key : from)
            if (!key.isErased() && k < to.size())
                mapping.assign(DrDbIdPair(key, to[k++], true, false, true));
    }
    return Drft::eOk;
}

// The entries a dictionary owns cloned into its clone under their keys, and those of the
// dictionaries among them into theirs, however deep they nest: the walk keeps a level a
// dictionary on a stack of its own, never on the program's. A clone is open for write while
// its entries go in; the first is the caller's.
Drft::ErrorStatus cloneEntries(const DrDbDictionary& source, DrDbDictionary* clone, DrDbIdMapping& mapping)
{
    struct Level {
        std::unique_ptr<DrDbDictionaryIterator> entries;
        DrDbObjectId source;
        DrDbDictionary* clone;
    };
    std::vector<Level> levels;
    levels.push_back({std::unique_ptr<DrDbDictionaryIterator>(source.newIterator()), source.objectId(), clone});
    Drft::ErrorStatus status = Drft::eOk;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (status != Drft::eOk || !level.entries || level.entries->done()) {
            if (levels.size() > 1)
                level.clone->close();
            levels.pop_back();
            continue;
        }
        const char* name = level.entries->name();
        DrDbObject* entry = nullptr;
        status = level.entries->getObject(entry, DrDb::kForRead);
        level.entries->next();
        if (status != Drft::eOk || entry->ownerId() != level.source) {
            if (entry)
                entry->close();
            continue;
        }
        DrDbObject* made = nullptr;
        const auto* inner = dynamic_cast<const DrDbDictionary*>(entry);
        status = inner ? cloneAlone(*entry, level.clone, made, mapping, false)
                       : entry->deepClone(level.clone, made, mapping, false);
        std::unique_ptr<DrDbDictionaryIterator> innerEntries(inner && made ? inner->newIterator() : nullptr);
        const DrDbObjectId innerId = entry->objectId();
        entry->close();
        if (!made)
            continue;
        DrDbObjectId id;
        if (status == Drft::eOk)
            status = level.clone->setAt(name, made, id);
        if (status == Drft::eOk && innerEntries)
            levels.push_back({std::move(innerEntries), innerId, static_cast<DrDbDictionary*>(made)});
        else
            made->close();
    }
    return status;
}

}  // namespace

Drft::ErrorStatus DrDbObject::deepClone(DrDbObject* owner, DrDbObject*& clone, DrDbIdMapping& mapping,
                                        bool isPrimary) const
{
    assertReadEnabled();
    if (Drft::ErrorStatus status = cloneAlone(*this, owner, clone, mapping, isPrimary))
        return status;
    const auto* dictionary = dynamic_cast<const DrDbDictionary*>(this);
    if (dictionary && clone)
        return cloneEntries(*dictionary, static_cast<DrDbDictionary*>(clone), mapping);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbDatabase::deepCloneObjects(const DrArray<DrDbObjectId>& ids, DrDbObjectId ownerId,
                                                 DrDbIdMapping& mapping, bool deferXlation)
{
    DrDbDatabase* dest = nullptr;
    if ((mapping.destDb(dest) == Drft::eOk && dest != this) || mapping.deepCloneContext() != DrDb::kDcCopy)
        return Drft::eInvalidInput;
    if (ownerId.isNull())
        return Drft::eNullObjectId;
    if (ownerId.database() != this)
        return Drft::eWrongDatabase;
    for (DrDbObjectId id : ids)
        if (id.isNull() || id.database() != this)
            return id.isNull() ? Drft::eNullObjectId : Drft::eWrongDatabase;
    mapping.setDestDb(this), mapping.setOrigDb(this);
    DrRxEvent* events = drrxEvent();
    events->fire(&DrRxEventReactor::beginDeepClone, this, mapping);
    Drft::ErrorStatus status = ids.isEmpty() ? Drft::eOk : drdb::clonePrimaries(ids, nullptr, ownerId, mapping);
    if (status == Drft::eOk)
        status = drdb::cloneCarried(mapping, this);
    if (status == Drft::eOk && !deferXlation) {
        events->fire(&DrRxEventReactor::beginDeepCloneXlation, mapping, &status);
        if (status == Drft::eOk)
            status = drdb::translateClones(mapping);
    }
    if (status != Drft::eOk) {
        drdb::eraseClones(mapping);
        events->fire(&DrRxEventReactor::abortDeepClone, mapping);
        return status;
    }
    if (!deferXlation)
        events->fire(&DrRxEventReactor::endDeepClone, mapping);
    return Drft::eOk;
}

namespace {

// The two containers of a merge, the source's for read and the destination's for write,
// after the pair that maps one onto the other; nothing stays open on failure.
Drft::ErrorStatus openMerged(DrDbObjectId from, DrDbObjectId to, DrRxClass* kind, DrDbIdMapping& mapping,
                             DrDbObject*& source, DrDbObject*& dest)
{
    mapping.assign(DrDbIdPair(from, to, false, false, true));
    Drft::ErrorStatus status = drdbOpenDrDbObject(source, from, kind, DrDb::kForRead);
    if (status == Drft::eOk && (status = drdbOpenDrDbObject(dest, to, kind, DrDb::kForWrite)) != Drft::eOk)
        source->close();
    return status;
}

// The name a source record takes in the destination: its own, or behind the prefix of a
// bound external reference. The records every drawing has (layer "0", the linetypes
// ByBlock, ByLayer and Continuous) keep their names, so they map onto the destination's;
// an anonymous block keeps its leading "*".
std::string nameIn(const DrDbSymbolTableRecord& record, const std::string& prefix)
{
    const char* name = record.name();
    if (prefix.empty())
        return name;
    if (dynamic_cast<const DrDbLayerTableRecord*>(&record) && std::strcmp(name, "0") == 0)
        return name;
    if (dynamic_cast<const DrDbLinetypeTableRecord*>(&record))
        for (const char* shared : {"ByBlock", "ByLayer", "Continuous"})
            if (strcasecmp(name, shared) == 0)
                return name;
    if (name[0] == '*')
        return "*" + prefix + (name + 1);
    return prefix + name;
}

// A block the destination lacks is made anew rather than cloned, since a cloned record
// would list the source's entities as its own; they follow one by one. An external
// reference's relative path names its file from the source drawing's names folder: it
// goes whole, so that it names the same file from the destination, unless the destination
// reads its names from the same folder (a drawing written out).
Drft::ErrorStatus makeBlock(const DrDbBlockTableRecord& block, const std::string& name, DrDbSymbolTable* table,
                            DrDbIdMapping& mapping)
{
    auto* made = new DrDbBlockTableRecord;
    const char* path = "";
    Drft::ErrorStatus status = made->setName(name.c_str());
    made->setOrigin(block.origin());
    const bool sameFolder = drdbNamesFolder(block.database()) == drdbNamesFolder(table->database());
    if (block.pathName(path) == Drft::eOk && *path)
        made->setPathName(sameFolder ? path : drdb::xrefFile(path, block.database()).c_str());
    DrDbObjectId id;
    if (status == Drft::eOk)
        status = table->add(id, made);
    if (status != Drft::eOk) {
        delete made;
        return status;
    }
    mapping.assign(DrDbIdPair(block.objectId(), id, true, false, true));
    made->close();
    return Drft::eOk;
}

// A record cloned into the table, under its own name or the one it takes there.
Drft::ErrorStatus cloneRecord(const DrDbSymbolTableRecord& record, const std::string& name, DrDbSymbolTable* table,
                              DrDbIdMapping& mapping)
{
    if (name == record.name()) {
        DrDbObject* made = nullptr;
        const Drft::ErrorStatus status = record.deepClone(table, made, mapping, false);
        if (made)
            made->close();
        return status;
    }
    std::unique_ptr<DrDbObject> made(dynamic_cast<DrDbObject*>(record.clone()));
    auto* renamed = dynamic_cast<DrDbSymbolTableRecord*>(made.get());
    if (!renamed)
        return Drft::eFilerError;
    DrDbObjectId id;
    Drft::ErrorStatus status = renamed->setName(name.c_str());
    if (status == Drft::eOk)
        status = table->add(id, renamed);
    if (status != Drft::eOk)
        return status;
    made.release();  // the drawing's now
    mapping.assign(DrDbIdPair(record.objectId(), id, true, false, true));
    renamed->close();
    return Drft::eOk;
}

// A symbol table merged by name (the name the record takes in the destination): a name
// the destination has maps onto its record, others are cloned. Records the mapping knows
// already keep their pairs; a bound reference's layouts stay behind.
Drft::ErrorStatus mergeTable(DrDbObjectId from, DrDbObjectId to, DrDbIdMapping& mapping, const std::string& prefix)
{
    DrDbObject *source = nullptr, *dest = nullptr;
    Drft::ErrorStatus status = openMerged(from, to, DrDbSymbolTable::desc(), mapping, source, dest);
    if (status != Drft::eOk)
        return status;
    auto* table = static_cast<DrDbSymbolTable*>(dest);
    DrDbSymbolTableIterator* raw = nullptr;
    static_cast<DrDbSymbolTable*>(source)->newIterator(raw);
    std::unique_ptr<DrDbSymbolTableIterator> it(raw);
    for (; status == Drft::eOk && it && !it->done(); it->step()) {
        DrDbSymbolTableRecord* record = nullptr;
        if ((status = it->getRecord(record, DrDb::kForRead)) != Drft::eOk)
            break;
        auto* block = dynamic_cast<DrDbBlockTableRecord*>(record);
        DrDbIdPair known(record->objectId(), DrDbObjectId::kNull, false);
        const bool stays = mapping.compute(known) || (block && block->isLayout() && !prefix.empty());
        const std::string name = nameIn(*record, prefix);
        DrDbObjectId existing;
        if (!stays && table->getAt(name.c_str(), existing) == Drft::eOk)
            mapping.assign(DrDbIdPair(record->objectId(), existing, false, false, true));
        else if (!stays)
            status = block ? makeBlock(*block, name, table, mapping) : cloneRecord(*record, name, table, mapping);
        record->close();
    }
    dest->close();
    source->close();
    return status;
}

// The entities of a source block cloned into the block that stands for it: only into a
// layout or a block made in this run, so that a block the destination had keeps its own.
Drft::ErrorStatus cloneBlockEntities(DrDbObjectId from, DrDbIdMapping& mapping)
{
    DrDbIdPair pair(from, DrDbObjectId::kNull, false);
    DrDbObject* source = nullptr;
    if (!mapping.compute(pair) || pair.value().isNull())
        return Drft::eOk;
    Drft::ErrorStatus status = drdbOpenDrDbObject(source, from, DrDbBlockTableRecord::desc(), DrDb::kForRead);
    if (status != Drft::eOk)
        return status;
    auto* block = static_cast<DrDbBlockTableRecord*>(source);
    const bool layout = block->isLayout();
    DrDbObject* dest = nullptr;
    if (!layout && !pair.isCloned()) {
        source->close();
        return Drft::eOk;
    }
    if ((status = drdbOpenDrDbObject(dest, pair.value(), DrDb::kForWrite)) != Drft::eOk) {
        source->close();
        return status;
    }
    DrDbBlockTableRecordIterator* raw = nullptr;
    block->newIterator(raw);
    std::unique_ptr<DrDbBlockTableRecordIterator> it(raw);
    for (; status == Drft::eOk && it && !it->done(); it->step()) {
        DrDbEntity* entity = nullptr;
        if ((status = it->getEntity(entity, DrDb::kForRead)) != Drft::eOk)
            break;
        DrDbObject* made = nullptr;
        status = entity->deepClone(dest, made, mapping, layout);
        entity->close();
        if (made)
            made->close();
    }
    dest->close();
    source->close();
    return status;
}

// Where an entry of a source dictionary, under name, goes in the destination's dictionary:
// onto the entry of its name there (existing), unless that is another thing; then, as when
// the name is free, in under name, the first of it and its numbered forms that is free or
// holds the same thing. A free name is found among as many forms as the dictionary has
// entries, and one more.
void placeEntry(const DrDbDictionary& dest, const DrDbObject& entry, std::string& name, DrDbObjectId& existing)
{
    const std::string given = name;
    for (std::uint64_t n = 2;; ++n) {
        existing = DrDbObjectId::kNull;
        if (dest.getAt(name.c_str(), existing) != Drft::eOk) {
            existing = DrDbObjectId::kNull;
            return;
        }
        DrDbObject* there = nullptr;
        if (drdbOpenDrDbObject(there, existing, DrDb::kForRead) != Drft::eOk)
            return;
        const DrDbEntryMatch match = drdb::entryMatch(entry, *there);
        there->close();
        if (match != DrDbEntryMatch::other)
            return;
        name = given + "_" + std::to_string(n);
    }
}

// Two dictionaries merged by name: an entry the destination has maps onto the
// destination's (dictionaries of one name merge in turn, one level after another on a stack
// of the walk's own, however deep they nest); one it lacks is cloned in when the source
// dictionary owns it; entries the mapping knows already are left as they are.
Drft::ErrorStatus mergeDictionaryLevel(DrDbObjectId from, DrDbObjectId to, DrDbIdMapping& mapping,
                                       std::vector<std::pair<DrDbObjectId, DrDbObjectId>>& nested)
{
    DrDbObject *source = nullptr, *dest = nullptr;
    Drft::ErrorStatus status = openMerged(from, to, DrDbDictionary::desc(), mapping, source, dest);
    if (status != Drft::eOk)
        return status;
    auto* dictionary = static_cast<DrDbDictionary*>(dest);
    std::unique_ptr<DrDbDictionaryIterator> it(static_cast<DrDbDictionary*>(source)->newIterator());
    for (; status == Drft::eOk && it && !it->done(); it->next()) {
        DrDbIdPair known(it->objectId(), DrDbObjectId::kNull, false);
        if (mapping.compute(known))
            continue;
        DrDbObject* entry = nullptr;
        if ((status = it->getObject(entry, DrDb::kForRead)) != Drft::eOk)
            break;
        std::string name = it->name();
        DrDbObjectId existing;
        placeEntry(*dictionary, *entry, name, existing);
        if (!existing.isNull()) {
            DrDbObject* there = nullptr;
            const bool both = dynamic_cast<DrDbDictionary*>(entry) &&
                              drdbOpenDrDbObject(there, existing, DrDbDictionary::desc(), DrDb::kForRead) == Drft::eOk;
            if (there)
                there->close();
            if (both)
                nested.emplace_back(entry->objectId(), existing);
            else
                mapping.assign(DrDbIdPair(entry->objectId(), existing, false, false, true));
        } else if (entry->ownerId() == from) {
            DrDbObject* made = nullptr;
            status = entry->deepClone(dictionary, made, mapping, false);
            if (made) {
                if (status == Drft::eOk)
                    status = dictionary->setAt(name.c_str(), made, existing);
                made->close();
            }
        }
        entry->close();
    }
    dest->close();
    source->close();
    return status;
}

Drft::ErrorStatus mergeDictionary(DrDbObjectId from, DrDbObjectId to, DrDbIdMapping& mapping)
{
    // Each pair's nested pairs go in before the next pair of its own level, in their order.
    std::vector<std::pair<DrDbObjectId, DrDbObjectId>> pending{{from, to}}, nested;
    Drft::ErrorStatus status = Drft::eOk;
    while (status == Drft::eOk && !pending.empty()) {
        const auto [source, dest] = pending.back();
        pending.pop_back();
        nested.clear();
        status = mergeDictionaryLevel(source, dest, mapping, nested);
        pending.insert(pending.end(), nested.rbegin(), nested.rend());
    }
    return status;
}

// The entities of every block of the source cloned into what stands for the block.
Drft::ErrorStatus cloneAllBlockEntities(DrDbDatabase* from, DrDbIdMapping& mapping)
{
    DrDbObject* blocks = nullptr;
    Drft::ErrorStatus status =
        drdbOpenDrDbObject(blocks, from->blockTableId(), DrDbSymbolTable::desc(), DrDb::kForRead);
    if (status != Drft::eOk)
        return status;
    DrDbSymbolTableIterator* raw = nullptr;
    static_cast<DrDbSymbolTable*>(blocks)->newIterator(raw);
    blocks->close();
    std::unique_ptr<DrDbSymbolTableIterator> it(raw);
    for (; status == Drft::eOk && it && !it->done(); it->step()) {
        DrDbObjectId block;
        it->getRecordId(block);
        status = cloneBlockEntities(block, mapping);
    }
    return status;
}

// The ids an object files out that bring what they name along with it: what it owns, hard
// or soft, and what it hard-points to. The tags are the drawing filers' (hard pointer 15,
// soft pointer 16, hard owner 17, soft owner 18). An id filer, not a copy filer: what an
// object files for a copy (an image definition's open image and descriptor, by address)
// is the reader's to take, and nobody reads this record back.
class CarriedIds final : public DrDbDwgMemoryFiler {
public:
    explicit CarriedIds(bool hardPointers) : DrDbDwgMemoryFiler(DrDb::kIdFiler), hardPointers_(hardPointers) {}
    std::vector<DrDbObjectId> ids;

protected:
    Drft::ErrorStatus putId(std::uint8_t tag, DrDbObjectId id) override
    {
        constexpr std::uint8_t kHardPointer = 15, kHardOwner = 17, kSoftOwner = 18;
        if (!id.isNull() && (tag == kHardOwner || tag == kSoftOwner || (hardPointers_ && tag == kHardPointer)))
            ids.push_back(id);
        return DrDbDwgMemoryFiler::putId(tag, id);
    }

private:
    bool hardPointers_;
};

// Brings one object of the source into the destination, under what stands for its owner
// there: a symbol-table record or dictionary entry whose name the destination's owner has
// maps onto that object, a block is made anew (its entities follow as what it owns),
// anything else is cloned. Nothing is done when the object came with its owner's clone or
// the owner stands for nothing there.
Drft::ErrorStatus bringUnder(DrDbObjectId key, DrDbObjectId ownerKey, DrDbIdMapping& mapping)
{
    DrDbIdPair known(key, DrDbObjectId::kNull, false), owner(ownerKey, DrDbObjectId::kNull, false);
    if (mapping.compute(known) || !mapping.compute(owner) || owner.value().isNull())
        return Drft::eOk;
    DrDbObject* source = nullptr;
    Drft::ErrorStatus status = drdbOpenDrDbObject(source, key, DrDb::kForRead);
    if (status != Drft::eOk)
        return status;
    DrDbObject* dest = nullptr;
    if ((status = drdbOpenDrDbObject(dest, owner.value(), DrDb::kForWrite)) != Drft::eOk) {
        source->close();
        return status;
    }
    DrDbObjectId existing;
    auto* table = dynamic_cast<DrDbSymbolTable*>(dest);
    auto* record = dynamic_cast<DrDbSymbolTableRecord*>(source);
    auto* dictionary = dynamic_cast<DrDbDictionary*>(dest);
    if (table && record && table->getAt(record->name(), existing) == Drft::eOk) {
        mapping.assign(DrDbIdPair(key, existing, false, false, true));
    } else if (auto* block = dynamic_cast<DrDbBlockTableRecord*>(source); table && block) {
        status = makeBlock(*block, block->name(), table, mapping);
    } else {
        DrDbObject* home = nullptr;
        char* name = nullptr;
        if (dictionary && drdbOpenDrDbObject(home, ownerKey, DrDbDictionary::desc(), DrDb::kForRead) == Drft::eOk) {
            static_cast<DrDbDictionary*>(home)->nameAt(key, name);
            home->close();
        }
        const bool named = name != nullptr;
        std::string placed = named ? name : "";
        drutDelString(name);
        existing = DrDbObjectId::kNull;
        if (named)
            placeEntry(*dictionary, *source, placed, existing);
        if (!existing.isNull()) {
            mapping.assign(DrDbIdPair(key, existing, false, false, true));
        } else {
            DrDbObject* made = nullptr;
            status = source->deepClone(dest, made, mapping, false);
            if (made) {
                if (status == Drft::eOk && named)
                    status = dictionary->setAt(placed.c_str(), made, existing);
                made->close();
            }
        }
    }
    dest->close();
    source->close();
    return status;
}

// Brings an object of the source that a clone carries into the destination, with its
// owners first, the outermost the destination lacks first: owners nest as deep as a drawing
// likes, and the climb keeps them on a list of its own, not on the program's stack. An
// object without an owner there (the source's root objects, an erased object, what hangs
// below one, a ring of owners in a damaged drawing) is left behind: references to it
// translate to none.
Drft::ErrorStatus bring(DrDbObjectId key, DrDbIdMapping& mapping, DrDbDatabase* from)
{
    // Each object the mapping does not know yet, with its owner, the object first.
    std::vector<std::pair<DrDbObjectId, DrDbObjectId>> climbed;
    std::set<DrDbObjectId> met;
    for (DrDbObjectId at = key;;) {
        DrDbIdPair known(at, DrDbObjectId::kNull, false);
        if (at.isNull() || at.database() != from || mapping.compute(known))
            break;
        if (!met.insert(at).second)
            return Drft::eOk;
        DrDbObject* source = nullptr;
        const Drft::ErrorStatus status = drdbOpenDrDbObject(source, at, DrDb::kForRead);
        if (status == Drft::eWasErased)
            return Drft::eOk;
        if (status != Drft::eOk)
            return status;
        const DrDbObjectId ownerKey = source->ownerId();
        source->close();
        if (ownerKey.isNull())
            return Drft::eOk;
        climbed.emplace_back(at, ownerKey);
        at = ownerKey;
    }
    Drft::ErrorStatus status = Drft::eOk;
    for (auto it = climbed.rbegin(); status == Drft::eOk && it != climbed.rend(); ++it)
        status = bringUnder(it->first, it->second, mapping);
    return status;
}

}  // namespace

// Everything the clones carry, and what that carries in turn: the walk meets the pairs
// brought while it goes on. Within one drawing a clone carries only what it owns: what it
// points to is there already.
Drft::ErrorStatus drdb::cloneCarried(DrDbIdMapping& mapping, DrDbDatabase* from)
{
    DrDbDatabase* to = nullptr;
    mapping.destDb(to);
    Drft::ErrorStatus status = Drft::eOk;
    DrDbIdMappingIter it(mapping);
    for (; status == Drft::eOk && !it.done(); it.next()) {
        DrDbIdPair pair;
        it.getMap(pair);
        DrDbObject* source = nullptr;
        if (!pair.isCloned() || pair.value().isNull() || pair.key().database() != from)
            continue;
        if ((status = drdbOpenDrDbObject(source, pair.key(), DrDb::kForRead)) != Drft::eOk)
            break;
        CarriedIds carried(to != from);
        status = source->dwgOutFields(&carried);
        source->close();
        for (size_t k = 0; status == Drft::eOk && k < carried.ids.size(); ++k)
            status = bring(carried.ids[k], mapping, from);
    }
    return status;
}

namespace {

// The containers of the source stand for the destination's: the symbol tables and the
// named-objects dictionary, whose contents are brought by name.
void mapContainers(DrDbDatabase* from, DrDbDatabase* to, DrDbIdMapping& mapping)
{
    const std::pair<DrDbObjectId, DrDbObjectId> containers[] = {
        {from->linetypeTableId(), to->linetypeTableId()}, {from->layerTableId(), to->layerTableId()},
        {from->textStyleTableId(), to->textStyleTableId()}, {from->dimStyleTableId(), to->dimStyleTableId()},
        {from->regAppTableId(), to->regAppTableId()}, {from->UCSTableId(), to->UCSTableId()},
        {from->viewTableId(), to->viewTableId()}, {from->viewportTableId(), to->viewportTableId()},
        {from->blockTableId(), to->blockTableId()}, {from->namedObjectsDictionaryId(), to->namedObjectsDictionaryId()},
    };
    for (const auto& [source, dest] : containers)
        if (!source.isNull() && !dest.isNull())
            mapping.assign(DrDbIdPair(source, dest, false, false, true));
}

Drft::ErrorStatus blockNamed(DrDbDatabase* db, const char* name, DrDbObjectId& id)
{
    DrDbBlockTable* blocks = nullptr;
    Drft::ErrorStatus status = db->getSymbolTable(blocks, DrDb::kForRead);
    if (status == Drft::eOk) {
        status = blocks->getAt(name, id);
        blocks->close();
    }
    return status;
}

// Layouts of the source stand for the destination's (a drawing has both).
Drft::ErrorStatus mapLayouts(DrDbDatabase* from, DrDbDatabase* to, DrDbIdMapping& mapping)
{
    for (const char* layout : {kDrDbModelSpace, kDrDbPaperSpace}) {
        DrDbObjectId source, dest;
        Drft::ErrorStatus status = blockNamed(from, layout, source);
        if (status == Drft::eOk)
            status = blockNamed(to, layout, dest);
        if (status != Drft::eOk)
            return status;
        mapping.assign(DrDbIdPair(source, dest, false, false, true));
    }
    return Drft::eOk;
}

// The header variables of the source in the destination; references as the mapping
// gives them, after the objects they name were brought (the current layer and linetype
// come along), a reference the mapping leaves behind keeps the destination's own.
Drft::ErrorStatus copyHeader(DrDbDatabase* from, DrDbDatabase* to, DrDbIdMapping& mapping)
{
    const std::vector<drdb::HeaderRef> source = drdb::StoreAccess::header(from), dest = drdb::StoreAccess::header(to);
    Drft::ErrorStatus status = Drft::eOk;
    for (size_t k = 0; status == Drft::eOk && k < source.size(); ++k) {
        const drdb::HeaderRef &in = source[k], &out = dest[k];
        switch (in.kind) {
        case drdb::HeaderRef::owner: break;
        case drdb::HeaderRef::pointer: {
            DrDbIdPair pair(*static_cast<DrDbObjectId*>(in.field), DrDbObjectId::kNull, false);
            if ((status = bring(pair.key(), mapping, from)) == Drft::eOk && mapping.compute(pair) &&
                !pair.value().isNull())
                *static_cast<DrDbObjectId*>(out.field) = pair.value();
            break;
        }
        case drdb::HeaderRef::units:
            *static_cast<DrDb::UnitsValue*>(out.field) = *static_cast<DrDb::UnitsValue*>(in.field);
            break;
        case drdb::HeaderRef::int16:
            *static_cast<std::int16_t*>(out.field) = *static_cast<std::int16_t*>(in.field);
            break;
        case drdb::HeaderRef::point:
            *static_cast<DrGePoint3d*>(out.field) = *static_cast<DrGePoint3d*>(in.field);
            break;
        case drdb::HeaderRef::vector:
            *static_cast<DrGeVector3d*>(out.field) = *static_cast<DrGeVector3d*>(in.field);
            break;
        case drdb::HeaderRef::real: *static_cast<double*>(out.field) = *static_cast<double*>(in.field); break;
        }
    }
    return status;
}

}  // namespace

Drft::ErrorStatus drdb::cloneDrawingInto(DrDbIdMapping& mapping)
{
    DrDbDatabase *from = nullptr, *to = nullptr;
    if (mapping.origDb(from) != Drft::eOk || mapping.destDb(to) != Drft::eOk || from == to)
        return Drft::eInvalidInput;
    const std::pair<DrDbObjectId, DrDbObjectId> tables[] = {
        {from->linetypeTableId(), to->linetypeTableId()}, {from->layerTableId(), to->layerTableId()},
        {from->textStyleTableId(), to->textStyleTableId()}, {from->dimStyleTableId(), to->dimStyleTableId()},
        {from->regAppTableId(), to->regAppTableId()}, {from->UCSTableId(), to->UCSTableId()},
        {from->viewTableId(), to->viewTableId()}, {from->viewportTableId(), to->viewportTableId()},
        {from->blockTableId(), to->blockTableId()},
    };
    Drft::ErrorStatus status = Drft::eOk;
    for (const auto& [source, dest] : tables)
        if (status == Drft::eOk && !source.isNull() && !dest.isNull())
            status = mergeTable(source, dest, mapping, std::string());
    if (status == Drft::eOk)
        status = cloneAllBlockEntities(from, mapping);
    if (status == Drft::eOk)
        status = mergeDictionary(from->namedObjectsDictionaryId(), to->namedObjectsDictionaryId(), mapping);
    if (status == Drft::eOk)
        status = drdb::cloneCarried(mapping, from);
    if (status == Drft::eOk && mapping.deepCloneContext() == DrDb::kDcWblkObjects)
        status = copyHeader(from, to, mapping);
    return status;
}

Drft::ErrorStatus drdb::cloneObjectsInto(DrDbIdMapping& mapping, const DrArray<DrDbObjectId>& ids)
{
    DrDbDatabase *from = nullptr, *to = nullptr;
    if (mapping.origDb(from) != Drft::eOk || mapping.destDb(to) != Drft::eOk || from == to)
        return Drft::eInvalidInput;
    mapContainers(from, to, mapping);
    DrDbObjectId model;
    Drft::ErrorStatus status = mapLayouts(from, to, mapping);
    if (status == Drft::eOk && (status = blockNamed(to, kDrDbModelSpace, model)) == Drft::eOk)
        status = clonePrimaries(ids, DrDbEntity::desc(), model, mapping);
    if (status == Drft::eOk)
        status = drdb::cloneCarried(mapping, from);
    if (status == Drft::eOk)
        status = copyHeader(from, to, mapping);
    return status;
}

Drft::ErrorStatus drdb::cloneXrefInto(DrDbIdMapping& mapping, DrDbObjectId record, const std::string& prefix)
{
    DrDbDatabase *from = nullptr, *to = nullptr;
    if (mapping.origDb(from) != Drft::eOk || mapping.destDb(to) != Drft::eOk || from == to)
        return Drft::eInvalidInput;
    // The referenced drawing's model space becomes the record's contents; its paper space
    // stays behind.
    DrDbObjectId model;
    if (Drft::ErrorStatus status = blockNamed(from, kDrDbModelSpace, model))
        return status;
    mapping.assign(DrDbIdPair(model, record, false, false, true));
    mapping.assign(DrDbIdPair(from->namedObjectsDictionaryId(), to->namedObjectsDictionaryId(), false, false, true));
    const struct {
        DrDbObjectId source, dest;
        bool prefixed;
    } tables[] = {
        {from->linetypeTableId(), to->linetypeTableId(), true}, {from->layerTableId(), to->layerTableId(), true},
        {from->textStyleTableId(), to->textStyleTableId(), true},
        {from->dimStyleTableId(), to->dimStyleTableId(), true}, {from->regAppTableId(), to->regAppTableId(), false},
        {from->blockTableId(), to->blockTableId(), true},
    };
    Drft::ErrorStatus status = Drft::eOk;
    for (const auto& table : tables)
        if (status == Drft::eOk && !table.source.isNull() && !table.dest.isNull())
            status = mergeTable(table.source, table.dest, mapping, table.prefixed ? prefix : std::string());
    if (status == Drft::eOk)
        status = cloneAllBlockEntities(from, mapping);
    if (status == Drft::eOk)
        status = drdb::cloneCarried(mapping, from);
    return status;
}
