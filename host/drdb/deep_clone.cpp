// Deep clones within one drawing: objects cloned with what they own, their pairs in an id
// mapping, and the references among the clones translated afterwards.
#include <cstring>
#include <memory>

#include "host/drdb/clone_flows_p.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/entity.h"
#include "host/drdb/event.h"
#include "host/drdb/filer.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/object_iterator.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"

namespace {

// Places a clone under its owner: a block appends an entity, a dictionary takes it under
// the key the source has in its own dictionary, any other owner just owns it.
Drft::ErrorStatus place(const DrDbObject& source, DrDbObject* owner, DrDbObject* clone, DrDbObjectId& id)
{
    if (auto* block = dynamic_cast<DrDbBlockTableRecord*>(owner)) {
        auto* entity = dynamic_cast<DrDbEntity*>(clone);
        return entity ? block->appendDrDbEntity(id, entity) : Drft::eWrongObjectType;
    }
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(owner)) {
        DrDbObject* home = nullptr;
        if (drdbOpenDrDbObject(home, source.ownerId(), DrDbDictionary::desc(), DrDb::kForRead) != Drft::eOk)
            return Drft::eKeyNotFound;
        char* name = nullptr;
        const Drft::ErrorStatus found = static_cast<DrDbDictionary*>(home)->nameAt(source.objectId(), name);
        home->close();
        if (found != Drft::eOk)
            return found;
        // A key the owner holds already cannot take the clone.
        DrDbObjectId existing;
        Drft::ErrorStatus status = dictionary->getAt(name, existing) == Drft::eOk
                                       ? Drft::eDuplicateKey
                                       : dictionary->setAt(name, clone, id);
        drutDelString(name);
        return status;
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

// A dictionary's clone starts empty: the entries it owns are cloned into it one by one, so
// that no two dictionaries ever own the same object.
Drft::ErrorStatus cloneEntries(const DrDbDictionary& source, DrDbDictionary* clone, DrDbIdMapping& mapping)
{
    std::unique_ptr<DrDbDictionaryIterator> it(source.newIterator());
    Drft::ErrorStatus status = Drft::eOk;
    for (; status == Drft::eOk && it && !it->done(); it->next()) {
        DrDbObject* entry = nullptr;
        if ((status = it->getObject(entry, DrDb::kForRead)) != Drft::eOk)
            break;
        DrDbObject* made = nullptr;
        if (entry->ownerId() == source.objectId())
            status = entry->deepClone(clone, made, mapping, false);
        entry->close();
        if (made)
            made->close();
    }
    return status;
}

}  // namespace

Drft::ErrorStatus DrDbObject::deepClone(DrDbObject* owner, DrDbObject*& clone, DrDbIdMapping& mapping,
                                        bool isPrimary) const
{
    assertReadEnabled();
    clone = nullptr;
    if (!owner || !owner->isDatabaseResident())
        return Drft::eInvalidInput;
    DrDbIdPair known(objectId(), DrDbObjectId::kNull, false);
    if (mapping.compute(known))
        return Drft::eOk;
    const auto* dictionary = dynamic_cast<const DrDbDictionary*>(this);
    std::unique_ptr<DrDbObject> made;
    if (dictionary) {
        auto* empty = new DrDbDictionary;
        empty->setTreatElementsAsHard(dictionary->isTreatElementsAsHard());
        made.reset(empty);
    } else {
        made.reset(dynamic_cast<DrDbObject*>(this->clone()));
    }
    if (!made)
        return Drft::eFilerError;
    const auto* source = dynamic_cast<const DrDbSubObjectOwner*>(this);
    auto* copies = dynamic_cast<DrDbSubObjectOwner*>(made.get());
    if (source && copies)
        if (Drft::ErrorStatus status = copies->copySubObjectsFrom(*source))
            return status;
    DrDbObjectId id;
    if (Drft::ErrorStatus status = place(*this, owner, made.get(), id))
        return status;
    DrDbObject* placed = made.release();  // the drawing's now
    mapping.assign(DrDbIdPair(objectId(), id, true, isPrimary, true));
    // The owned objects joined with the clone, in the same order as the source's.
    if (source && copies) {
        const std::vector<DrDbObjectId>& from = source->ownedIds();
        const std::vector<DrDbObjectId>& to = copies->ownedIds();
        size_t k = 0;
        for (DrDbObjectId key : from)
            if (!key.isErased() && k < to.size())
                mapping.assign(DrDbIdPair(key, to[k++], true, false, true));
    }
    clone = placed;
    if (dictionary)
        return cloneEntries(*dictionary, static_cast<DrDbDictionary*>(placed), mapping);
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
    DrDbObject* owner = nullptr;
    Drft::ErrorStatus status = ids.isEmpty() ? Drft::eOk : drdbOpenDrDbObject(owner, ownerId, DrDb::kForWrite);
    for (int i = 0; status == Drft::eOk && i < ids.length(); ++i) {
        DrDbObject* source = nullptr;
        if ((status = drdbOpenDrDbObject(source, ids[i], DrDb::kForRead)) != Drft::eOk)
            break;
        DrDbObject* clone = nullptr;
        status = source->deepClone(owner, clone, mapping, true);
        source->close();
        if (clone)
            clone->close();
    }
    if (owner)
        owner->close();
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

// A symbol table merged by name. A block the destination lacks is made anew rather than
// cloned, since a cloned record would list the source's entities as its own.
Drft::ErrorStatus mergeTable(DrDbObjectId from, DrDbObjectId to, DrDbIdMapping& mapping)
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
        DrDbObjectId existing;
        if (table->getAt(record->name(), existing) == Drft::eOk) {
            mapping.assign(DrDbIdPair(record->objectId(), existing, false, false, true));
        } else if (auto* block = dynamic_cast<DrDbBlockTableRecord*>(record)) {
            auto* made = new DrDbBlockTableRecord;
            const char* path = "";
            made->setName(block->name());
            made->setOrigin(block->origin());
            if (block->pathName(path) == Drft::eOk && *path)
                made->setPathName(path);
            DrDbObjectId id;
            status = table->add(id, made);
            if (status == Drft::eOk) {
                mapping.assign(DrDbIdPair(block->objectId(), id, true, false, true));
                made->close();
            } else {
                delete made;
            }
        } else {
            DrDbObject* made = nullptr;
            status = record->deepClone(table, made, mapping, false);
            if (made)
                made->close();
        }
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

// Two dictionaries merged by name: an entry the destination has maps onto the
// destination's (dictionaries of one name merge in turn); one it lacks is cloned in when
// the source dictionary owns it; entries the mapping knows already are left as they are.
Drft::ErrorStatus mergeDictionary(DrDbObjectId from, DrDbObjectId to, DrDbIdMapping& mapping)
{
    DrDbObject *source = nullptr, *dest = nullptr;
    Drft::ErrorStatus status = openMerged(from, to, DrDbDictionary::desc(), mapping, source, dest);
    if (status != Drft::eOk)
        return status;
    auto* dictionary = static_cast<DrDbDictionary*>(dest);
    std::unique_ptr<DrDbDictionaryIterator> it(static_cast<DrDbDictionary*>(source)->newIterator());
    std::vector<std::pair<DrDbObjectId, DrDbObjectId>> nested;
    for (; status == Drft::eOk && it && !it->done(); it->next()) {
        DrDbIdPair known(it->objectId(), DrDbObjectId::kNull, false);
        if (mapping.compute(known))
            continue;
        DrDbObject* entry = nullptr;
        if ((status = it->getObject(entry, DrDb::kForRead)) != Drft::eOk)
            break;
        DrDbObjectId existing;
        if (dictionary->getAt(it->name(), existing) == Drft::eOk) {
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
            if (made)
                made->close();
        }
        entry->close();
    }
    dest->close();
    source->close();
    for (size_t k = 0; status == Drft::eOk && k < nested.size(); ++k)
        status = mergeDictionary(nested[k].first, nested[k].second, mapping);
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
            status = mergeTable(source, dest, mapping);
    if (status == Drft::eOk) {
        DrDbObject* blocks = nullptr;
        status = drdbOpenDrDbObject(blocks, from->blockTableId(), DrDbSymbolTable::desc(), DrDb::kForRead);
        DrDbSymbolTableIterator* raw = nullptr;
        if (status == Drft::eOk) {
            static_cast<DrDbSymbolTable*>(blocks)->newIterator(raw);
            blocks->close();
        }
        std::unique_ptr<DrDbSymbolTableIterator> it(raw);
        for (; status == Drft::eOk && it && !it->done(); it->step()) {
            DrDbObjectId block;
            it->getRecordId(block);
            status = cloneBlockEntities(block, mapping);
        }
    }
    if (status == Drft::eOk)
        status = mergeDictionary(from->namedObjectsDictionaryId(), to->namedObjectsDictionaryId(), mapping);
    return status;
}
