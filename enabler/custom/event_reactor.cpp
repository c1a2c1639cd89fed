// The colour-map dictionary reactor. Every pair it adds to a host mapping is a reference
// pair (key, value, not cloned, not primary, owner translated): the key is represented in
// the destination by the value, which this operation did not clone. The host hears of no
// failure: statuses of the merges stay here, and nothing opened stays open.
#include "enabler/custom/event_reactor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"

namespace {

// Activities of an external reference's item: bound, inserted.
constexpr int kActivityBind = 2;
// For this activity xrefBindItem takes the maps from the block's own database and cuts the block's
// name at the first '|'.
constexpr int kActivityInsert = 7;

// An object opened through the host, closed when it goes.
template <class T>
class Opened {
public:
    Opened() = default;
    explicit Opened(T* object) : object_(object) {}
    ~Opened() { close(); }
    // Two holders of one object would close it twice, so a holder cannot be copied.
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void close() { reset(nullptr); }
    // The object held before is closed first, so one holder can be refilled. close() is a reset to
    // null, which makes a second close, or the destructor after a close, do nothing.
    void reset(T* object)
    {
        if (object_)
            object_->close();
        object_ = object;
    }

private:
    T* object_ = nullptr;
};

// On failure the holder keeps what it had. The class passed to the open limits it to dictionaries,
// and the static_cast below relies on that.
Drft::ErrorStatus openDictionary(Opened<DrDbDictionary>& out, DrDbObjectId id)
{
    DrDbObject* object = nullptr;
    const Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, DrDbDictionary::desc(), DrDb::kForRead);
    if (status == Drft::eOk)
        out.reset(static_cast<DrDbDictionary*>(object));
    return status;
}

Drft::ErrorStatus assignReference(DrDbIdMapping& mapping, DrDbObjectId key, DrDbObjectId value)
{
    const Drft::ErrorStatus status = mapping.assign(DrDbIdPair(key, value, false, false, true));
    // A key that is mapped already counts as success, so a merge does not stop at pairs that
    // beginWblockObjects or an earlier merge put into the same mapping.
    return status == Drft::eAlreadyMapped ? Drft::eOk : status;
}

// The colour-map dictionary of a drawing, open for read; empty when the drawing has none.
void openColormapDictionary(DrDbDatabase* db, Opened<DrDbDictionary>& out)
{
    const DrDbObjectId id = VexiDbColormap::colormapDictionary(db);
    if (!id.isNull())
        openDictionary(out, id);
}

// The host clones an object under a dictionary by the key it has in its own dictionary;
// a map merged under a prefixed name is copied and stored here, with the pair a deep
// clone records. An object the mapping knows gives no clone, as a deep clone gives none.
Drft::ErrorStatus cloneUnderName(const DrDbObject* entry, DrDbDictionary* dest, const char* name,
                                 DrDbIdMapping& mapping, DrDbObject*& clone)
{
    // Cleared first, because the caller takes a null clone with eOk to mean that the mapping knows
    // the object, and then looks up the pair itself.
    clone = nullptr;
    DrDbIdPair known(entry->objectId(), DrDbObjectId::kNull, false);
    if (mapping.compute(known))
        return Drft::eOk;
    auto* copy = dynamic_cast<DrDbObject*>(entry->clone());
    if (!copy)
        return Drft::eFilerError;
    DrDbObjectId id;
    // Until setAt succeeds the copy belongs to no database and has to be deleted here. Afterwards
    // it is the database's object, still open, and the caller closes it.
    if (const Drft::ErrorStatus status = dest->setAt(name, copy, id)) {
        delete copy;
        return status;
    }
    mapping.assign(DrDbIdPair(entry->objectId(), id, true, true, true));
    clone = copy;
    return Drft::eOk;
}

// Maps every colour map of the source's dictionary that the merge left unmapped to
// nothing, so that the host clones none of them again.
Drft::ErrorStatus markSourceColormaps(DrDbDatabase* source, DrDbIdMapping& mapping)
{
    // Runs after the merge of the same source. An entry the merge has mapped makes assign answer
    // eAlreadyMapped, which is ignored, so just the remaining entries get a null value.
    DrDbDictionary* named = nullptr;
    if (const Drft::ErrorStatus status = source->getNamedObjectsDictionary(named, DrDb::kForRead))
        return status;
    DrDbObject* found = nullptr;
    const bool has = named->getAt(VexiDbColormap::dictionaryName(), found, DrDb::kForRead) == Drft::eOk;
    named->close();
    // A drawing without the dictionary has nothing to mark, which is success. An entry of that
    // name that is no dictionary yields no iterator and ends in eNullObjectPointer below.
    if (!has)
        return Drft::eOk;
    Opened<DrDbObject> dictionary(found);
    auto* maps = dynamic_cast<DrDbDictionary*>(found);
    std::unique_ptr<DrDbDictionaryIterator> it(maps ? maps->newIterator() : nullptr);
    if (!it)
        return Drft::eNullObjectPointer;
    Drft::ErrorStatus status = Drft::eOk;
    for (; !it->done(); it->next()) {
        DrDbObject* map = nullptr;
        // The open serves as a check that the entry is a colour map. The first entry that fails it
        // ends the walk, and its status is returned; entries before it stay marked.
        if ((status = drdbOpenDrDbObject(map, it->objectId(), VexiDbColormap::desc(), DrDb::kForRead)) != Drft::eOk)
            break;
        map->close();
        mapping.assign(DrDbIdPair(it->objectId(), DrDbObjectId::kNull, false, false, true));
    }
    return status;
}

// The name of the block of the host that stands for the external reference's drawing; empty
// when none does.
std::string boundBlockName(DrDbDatabase* host, const DrDbDatabase* xref)
{
    DrDbBlockTable* blocks = nullptr;
    if (!host || host->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return {};
    Opened<DrDbBlockTable> table(blocks);
    DrDbSymbolTableIterator* records = nullptr;
    if (blocks->newIterator(records) != Drft::eOk)
        return {};
    // The iterator is the caller's to delete, while the table it walks is closed by its holder.
    // The iterator is declared later and so goes first.
    const std::unique_ptr<DrDbSymbolTableIterator> owned(records);
    std::string name;
    // The walk ends at the first match, since that fills the name. A record that cannot be opened
    // is passed over.
    for (; name.empty() && !records->done(); records->step()) {
        DrDbSymbolTableRecord* record = nullptr;
        if (records->getRecord(record, DrDb::kForRead) != Drft::eOk)
            continue;
        Opened<DrDbSymbolTableRecord> opened(record);
        const auto* block = dynamic_cast<const DrDbBlockTableRecord*>(record);
        // Drawings are compared by address. The name is copied into the string before the record's
        // holder closes it at the end of the pass.
        if (block && block->isFromExternalReference() && block->xrefDatabase(false) == xref)
            name = block->name();
    }
    return name;
}

}  // namespace

VexiEventReactor::VexiEventReactor() = default;
VexiEventReactor::~VexiEventReactor() = default;

void VexiEventReactor::beginDeepClone(DrDbDatabase* to, DrDbIdMapping& idMap)
{
    // Destination and mapping are remembered for xrefBindItem, which gets neither as an argument.
    // A clone in another context leaves the remembered pair as it was.
    const DrDb::DeepCloneType context = idMap.deepCloneContext();
    if (context == DrDb::kDcXrefBind || context == DrDb::kDcInsert || context == DrDb::kDcWblkObjects) {
        destination_ = to;
        mapping_ = &idMap;
    }
}

void VexiEventReactor::abortDeepClone(DrDbIdMapping& idMap)
{
    // The mapping's address identifies the clone, so the end of a different clone does not clear
    // what is remembered.
    if (mapping_ == &idMap)
        destination_ = nullptr, mapping_ = nullptr;
}

void VexiEventReactor::endDeepClone(DrDbIdMapping& idMap) { abortDeepClone(idMap); }

void VexiEventReactor::otherInsert(DrDbDatabase* to, DrDbIdMapping& idMap, DrDbDatabase* from)
{
    // Without a prefix the maps keep their names, and where both drawings have GREY the
    // destination's GREY is used. The status ends here, as the host's event returns none.
    mergeColormaps(to, idMap, from, nullptr);
}

void VexiEventReactor::beginWblockObjects(DrDbDatabase* from, DrDbIdMapping& idMap)
{
    DrDbDatabase* to = nullptr;
    if (idMap.destDb(to) != Drft::eOk)
        return;
    Opened<DrDbDictionary> source, dest;
    openColormapDictionary(from, source);
    if (!source)
        return;
    openColormapDictionary(to, dest);
    if (!dest)
        return;
    // The pairs are made before the host clones, so that references to the source's dictionary and
    // to maps of the same name lead to the destination's objects. With GREY in both drawings and
    // HEAT in the source alone, GREY gets a pair and HEAT is left to the merge in
    // beginDeepCloneXlation.
    assignReference(idMap, source->objectId(), dest->objectId());
    std::unique_ptr<DrDbDictionaryIterator> it(source->newIterator());
    for (; it && !it->done(); it->next()) {
        DrDbObjectId there;
        if (dest->getAt(it->name(), there) == Drft::eOk)
            assignReference(idMap, it->objectId(), there);
    }
}

void VexiEventReactor::beginDeepCloneXlation(DrDbIdMapping& idMap, Drft::ErrorStatus*)
{
    // A bind has one source drawing and needs prefixed names, so it goes its own way. Of the other
    // contexts, just the writing out of objects is handled below.
    if (idMap.deepCloneContext() == DrDb::kDcXrefBind) {
        bindColormaps(idMap);
        return;
    }
    if (idMap.deepCloneContext() != DrDb::kDcWblkObjects)
        return;
    // The drawings are gathered first: the merges add pairs to the mapping walked here.
    std::vector<DrDbDatabase*> sources;
    DrDbIdMappingIter it(idMap);
    for (it.start(); !it.done(); it.next()) {
        DrDbIdPair pair;
        if (!it.getMap(pair))
            break;
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, pair.key(), DrDb::kForRead, true) != Drft::eOk)
            continue;
        // The database is read while the object is still open. Objects that are not colour maps
        // give null and add no source.
        DrDbDatabase* db = object->isKindOf(VexiDbColormap::desc()) ? object->database() : nullptr;
        object->close();
        // Each drawing is listed once, however many of its maps are in the mapping, so it is
        // merged once.
        if (db && std::find(sources.begin(), sources.end(), db) == sources.end())
            sources.push_back(db);
    }
    for (DrDbDatabase* from : sources) {
        DrDbDatabase* to = nullptr;
        idMap.destDb(to);
        source_ = from;
        destination_ = to;
        // The merge has to come before the marking. A map already paired with nothing would pass
        // assignReference as already mapped and never get its reference pair. After a failed merge
        // nothing is marked.
        if (mergeColormaps(to, idMap, from, nullptr) == Drft::eOk)
            markSourceColormaps(from, idMap);
    }
}

void VexiEventReactor::xrefBindItem(DrDbDatabase*, int activity, DrDbObjectId blockId)
{
    if ((activity != kActivityBind && activity != kActivityInsert) || !destination_ || !mapping_)
        return;
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, blockId, DrDb::kForRead, false) != Drft::eOk)
        return;
    Opened<DrDbObject> opened(object);
    auto* block = dynamic_cast<DrDbBlockTableRecord*>(object);
    if (!block)
        return;
    // A bound block still stands for the reference, so its maps lie in the drawing it refers to.
    // For an inserted one they lie in the database that holds the block.
    DrDbDatabase* from = activity == kActivityBind ? block->xrefDatabase(false) : block->database();
    char* name = nullptr;
    if (!from || block->getName(name) != Drft::eOk)
        return;
    // The block is closed before the merge opens dictionaries. The name stays valid, because
    // getName hands over a string of its own, which is freed below once copied.
    opened.close();
    std::string prefix(name);
    drutDelString(name);
    // SITE|DETAIL gives SITE. A name without '|' is kept whole, since find then returns npos.
    if (activity == kActivityInsert)
        prefix = prefix.substr(0, prefix.find('|'));
    mergeColormaps(destination_, *mapping_, from,
                   mapping_->deepCloneContext() == DrDb::kDcInsert ? nullptr : prefix.c_str());
}

void VexiEventReactor::bindColormaps(DrDbIdMapping& mapping)
{
    DrDbDatabase *from = nullptr, *to = nullptr;
    if (mapping.origDb(from) != Drft::eOk || mapping.destDb(to) != Drft::eOk)
        return;
    const std::string block = boundBlockName(to, from);
    // Without a block name there is no prefix to build, and after a failed merge the bound names
    // may not exist, so the definitions keep their names in both cases.
    if (block.empty() || mergeColormaps(to, mapping, from, block.c_str()) != Drft::eOk)
        return;
    // The custom definitions cloned name the maps as their drawing did: they name the
    // bound copies now, as the bind names the reference's layers and blocks.
    std::vector<DrDbObjectId> clones;
    DrDbIdMappingIter it(mapping);
    for (it.start(); !it.done(); it.next()) {
        DrDbIdPair pair;
        // The ids are gathered before a definition is opened, so the mapping is not walked while
        // objects change. Pairs that are mere references, or have no value, are left out.
        if (it.getMap(pair) && pair.isCloned() && !pair.value().isNull())
            clones.push_back(pair.value());
    }
    Opened<DrDbDictionary> maps;
    openColormapDictionary(to, maps);
    for (const DrDbObjectId& id : clones) {
        DrDbObject* object = nullptr;
        if (!maps || drdbOpenDrDbObject(object, id, DrDb::kForRead) != Drft::eOk)
            continue;
        Opened<DrDbObject> opened(object);
        auto* definition = dynamic_cast<VexiDbRasterImageDef*>(object);
        if (!definition)
            continue;
        for (int i = 0; i < definition->numColorMaps(); ++i) {
            VexiDbRasterImageDef::COLORMAPRECORD record = definition->getColorMapAt(i);
            // Block SITE and map GREY give SITE$0$GREY, the same form mergeColormapEntries stores.
            // The two must stay alike, or has() below finds nothing and the definition keeps the
            // old name.
            const std::string bound = block + "$0$" + record.name;
            // The >= leaves room for the closing zero: a name as long as the field would not fit.
            // Records of other types, and names the destination does not hold, stay unchanged.
            if (record.type != ColorMapImp::kPalette || bound.size() >= sizeof record.name ||
                !maps->has(bound.c_str()))
                continue;
            // The definition is opened for write at its first record that changes. For later
            // records the upgrade answers eWasOpenForWrite, which is as good. If it is refused,
            // the rest of this definition is skipped.
            const Drft::ErrorStatus upgraded = definition->upgradeOpen();
            if (upgraded != Drft::eOk && upgraded != Drft::eWasOpenForWrite)
                break;
            // The record is a copy, so the new name takes effect through setColorMap. The extra
            // byte is the closing zero.
            std::memcpy(record.name, bound.c_str(), bound.size() + 1);
            definition->setColorMap(record);
        }
    }
}

Drft::ErrorStatus VexiEventReactor::mergeColormaps(DrDbDatabase* to, DrDbIdMapping& mapping, DrDbDatabase* from,
                                                   const char* prefix)
{
    if (!to || !from)
        return Drft::eInvalidInput;
    Opened<DrDbDictionary> sourceNamed;
    DrDbDictionary* named = nullptr;
    if (const Drft::ErrorStatus status = from->getNamedObjectsDictionary(named, DrDb::kForRead))
        return status;
    sourceNamed.reset(named);
    const DrDbObjectId sourceId = VexiDbColormap::colormapDictionary(from);
    // A source without colour maps is a successful merge with nothing to do.
    if (sourceId.isNull())
        return Drft::eOk;
    Opened<DrDbDictionary> source;
    if (const Drft::ErrorStatus status = openDictionary(source, sourceId))
        return status;
    Opened<DrDbDictionary> destNamed;
    if (const Drft::ErrorStatus status = openDictionary(destNamed, to->namedObjectsDictionaryId()))
        return status;

    // Three cases follow: the destination has the dictionary and entries are merged into it; it
    // has none and a prefix is given, so an empty one is made and filled; or it has none and no
    // prefix, so the source's dictionary is cloned whole.
    DrDbObject* found = nullptr;
    if (destNamed->getAt(VexiDbColormap::dictionaryName(), found, DrDb::kForRead) == Drft::eOk) {
        Opened<DrDbObject> dest(found);
        auto* maps = dynamic_cast<DrDbDictionary*>(found);
        return maps ? mergeColormapEntries(prefix, maps, mapping, source.get()) : Drft::eWrongObjectType;
    }
    if (prefix) {
        // The host refuses a write open of the named objects beside a read open of them.
        destNamed.close();
        DrDbObjectId made;
        Opened<DrDbDictionary> dest;
        if (VexiDbColormap::createColormapDictionary(to, made) != Drft::eOk || made.isNull() ||
            openDictionary(dest, made) != Drft::eOk)
            return Drft::eOk;
        return mergeColormapEntries(prefix, dest.get(), mapping, source.get());
    }

    // The destination has no colour maps: the whole dictionary comes along. The host
    // places a clone into a dictionary, which must be open for write by then.
    if (const Drft::ErrorStatus status = destNamed->upgradeOpen(); status != Drft::eOk && status != Drft::eWasOpenForWrite)
        return status;
    DrDbObject* made = nullptr;
    const Drft::ErrorStatus cloned = source->deepClone(destNamed.get(), made, mapping, true);
    // The holder takes the clone before the status is tested, so it is closed on the failing path
    // too.
    Opened<DrDbObject> clone(made);
    if (cloned != Drft::eOk)
        return cloned;
    DrDbObjectId id;
    if (clone)
        return destNamed->setAt(VexiDbColormap::dictionaryName(), clone.get(), id);

    // No clone despite success means the mapping may know the dictionary already. Its value is
    // then entered in the destination, unless there is none or the destination holds it.
    DrDbIdPair pair(sourceId, DrDbObjectId::kNull, false);
    if (!mapping.compute(pair) || pair.value().isNull() || destNamed->has(pair.value()))
        return Drft::eOk;
    DrDbObject* known = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbObject(known, pair.value(), DrDb::kForWrite))
        return status;
    Opened<DrDbObject> held(known);
    if (const Drft::ErrorStatus status = destNamed->setAt(VexiDbColormap::dictionaryName(), known, id))
        return status;
    // The dictionary has just been placed under its new owner, so the pair is marked owner
    // translated and written back; pair is a local copy until change() is called.
    pair.setIsOwnerXlated(true);
    mapping.change(pair);
    return Drft::eOk;
}

Drft::ErrorStatus VexiEventReactor::mergeColormapEntries(const char* prefix, DrDbDictionary* dest,
                                                         DrDbIdMapping& mapping, DrDbDictionary* source)
{
    std::unique_ptr<DrDbDictionaryIterator> it(source->newIterator());
    if (!it)
        return Drft::eOutOfMemory;
    Drft::ErrorStatus status = dest->upgradeOpen();
    // Remembers whether this call opened the dictionary for write. One that came in writable is
    // handed back writable.
    const bool upgraded = status == Drft::eOk;
    if (status == Drft::eWasOpenForWrite)
        status = Drft::eOk;
    if (status != Drft::eOk)
        return status;
    status = assignReference(mapping, source->objectId(), dest->objectId());
    for (; status == Drft::eOk && !it->done(); it->next()) {
        // A map merged under a prefix is stored as SITE$0$GREY.
        const std::string candidate = prefix ? std::string(prefix) + "$0$" + it->name() : std::string(it->name());
        DrDbObject* there = nullptr;
        if (dest->getAt(candidate.c_str(), there, DrDb::kForRead) == Drft::eOk) {
            // The destination's map wins over the source's of the same name: nothing is copied,
            // and references to the source's map will lead to this one.
            status = assignReference(mapping, it->objectId(), there->objectId());
            there->close();
            continue;
        }
        DrDbObject* entry = nullptr;
        if ((status = it->getObject(entry, DrDb::kForRead)) != Drft::eOk)
            break;
        DrDbObject* made = nullptr;
        status = prefix ? cloneUnderName(entry, dest, candidate.c_str(), mapping, made)
                        : entry->deepClone(dest, made, mapping, true);
        // Entry and clone are both taken care of before the status is tested, so neither stays
        // open when cloning fails.
        entry->close();
        Opened<DrDbObject> clone(made);
        if (status != Drft::eOk)
            break;
        DrDbObjectId id;
        if (clone) {
            status = dest->setAt(candidate.c_str(), clone.get(), id);
            // The loop's condition tests the status, so a failed setAt ends the merge here as
            // well.
            continue;
        }
        DrDbIdPair pair(it->objectId(), DrDbObjectId::kNull, false);
        // No clone was made, so the mapping is asked for an earlier one. Pairs with no value,
        // mapped to themselves, or leading to another drawing cannot be entered in this dictionary
        // and are skipped without an error.
        if (!mapping.compute(pair) || pair.value().isNull() || pair.value() == it->objectId() ||
            pair.value().database() != dest->database())
            continue;
        Opened<VexiDbColormap> known(VexiDbColormap::openVexiDbColormap(pair.value(), DrDb::kForWrite, false));
        if (!known)
            continue;
        if ((status = dest->setAt(candidate.c_str(), known.get(), id)) == Drft::eOk) {
            pair.setIsOwnerXlated(true);
            mapping.change(pair);
        }
    }
    // Failures inside the loop leave it by break or by its condition, so they pass here too.
    // Entries merged before a failure stay.
    if (upgraded)
        dest->downgradeOpen();
    return status;
}
