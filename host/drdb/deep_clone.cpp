// Deep clones within one drawing: objects cloned with what they own, their pairs in an id
// mapping, and the references among the clones translated afterwards.
#include <cstring>
#include <memory>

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
    if (Drft::ErrorStatus status = owner->database()->addDrDbObject(id, clone))
        return status;
    clone->setOwnerId(owner->objectId());
    return Drft::eOk;
}

// A filer that hands back, for every id read, the clone the mapping made of it.
class TranslatingFiler final : public DrDbDwgMemoryFiler {
public:
    explicit TranslatingFiler(const DrDbIdMapping& mapping) : DrDbDwgMemoryFiler(DrDb::kIdXlateFiler), map_(mapping) {}

protected:
    Drft::ErrorStatus takeId(std::uint8_t tag, DrDbObjectId* id) override
    {
        const Drft::ErrorStatus status = DrDbDwgMemoryFiler::takeId(tag, id);
        DrDbIdPair pair(*id, DrDbObjectId::kNull, false);
        if (status == Drft::eOk && !id->isNull() && map_.compute(pair) && pair.isCloned() && !pair.value().isNull())
            *id = pair.value();
        return status;
    }

private:
    const DrDbIdMapping& map_;
};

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
    std::unique_ptr<DrDbObject> made(dynamic_cast<DrDbObject*>(this->clone()));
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
        DrDbIdMappingIter it(mapping);
        for (; status == Drft::eOk && !it.done(); it.next()) {
            DrDbIdPair pair;
            it.getMap(pair);
            if (pair.isCloned() && !pair.value().isNull())
                status = translate(pair.value(), mapping);
        }
    }
    if (status != Drft::eOk) {
        eraseClones(mapping);
        events->fire(&DrRxEventReactor::abortDeepClone, mapping);
        return status;
    }
    if (!deferXlation)
        events->fire(&DrRxEventReactor::endDeepClone, mapping);
    return Drft::eOk;
}
