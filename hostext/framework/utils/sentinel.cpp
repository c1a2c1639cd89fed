/*
 * Files object ids under the sentinel list that watches their class and keeps them current as the
 * drawing changes. Database events enter through the reactor's fileObject, which sends block table
 * records to blockRecordChanged and other objects to putObject; direct calls on a sentinel first
 * pick a list with findObjectList. A list joins the shared g_dbReactor at the end of its
 * constructor and leaves it at the start of its destructor, so the reactor has to be created
 * before the lists it is to keep current. Ids are stored rather than pointers, so every later step
 * on an object reopens it.
 */
#include "hostext/framework/utils/sentinel.h"

#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/reactors/database_reactor_manager.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/vexi/vexi.h"

#include <algorithm>
#include <memory>

namespace {

constexpr VexErrorCode kDone = VexErrorCode(0);
constexpr VexErrorCode kNullObject = VexErrorCode(15);
constexpr VexErrorCode kNotALayout = VexErrorCode(22);
constexpr VexErrorCode kAlreadyListed = VexErrorCode(23);
constexpr VexErrorCode kOtherDrawing = VexErrorCode(35);
constexpr VexErrorCode kClassNotWatched = VexErrorCode(-2);

// Null before create and after destroy. A list built while it is null is filled once from the
// drawing but receives no later database events.
VexiObjectListDbReactor* g_dbReactor = nullptr;

// A template so that const and non-const members get the matching iterator. The end iterator means
// the block has no entry, and a result is valid only until that vector next changes.
template <typename Lists>
auto findLayout(Lists& lists, const DrDbObjectId& block)
{
    return std::find_if(lists.begin(), lists.end(), [&](const auto& entry) { return entry.first == block; });
}

// Runs the change on the object opened for read, erased ones too; false when it does not
// open.
template <typename Change>
bool withObject(const DrDbObjectId& id, Change change)
{
    // Read mode is enough even for attaching and detaching reactors, since both are done through
    // const objects in this code.
    DrDbObject* object = hostext::openObject(id, DrDb::kForRead, true, nullptr);
    if (!object)
        return false;
    change(object);
    object->close();
    return true;
}

// May be null, so callers test it before announcing; filing goes on without the announcement.
VexiBaseReactorManager* bus() { return VexiBaseReactorManager::instance(); }

}  // namespace

// The class decides the storage: entities are filed per layout block, the two other kinds in
// m_ids. The entity branch opens the block table and lets blockRecordChanged scan each layout, the
// same path a later block event takes.
VexiObjectList::VexiObjectList(VexiSentinel* sentinel, DrRxClass* cls, const DrArray<DrDbObjectReactor*>& reactors,
                               bool includeDerived)
    : m_includeDerived(includeDerived),
      m_kind(cls->isDerivedFrom(DrDbEntity::desc())                 ? kEntities
             : cls->isDerivedFrom(DrDbSymbolTableRecord::desc()) ? kSymbolTableRecords
                                                                  : kOtherObjects),
      m_class(cls),
      m_sentinel(sentinel)
{
    // Stored before the drawing is scanned, because announceAppended attaches whatever m_reactors
    // holds at the time each object is filed.
    m_reactors.append(reactors);
    DrDbDatabase* database = sentinel->database();
    VexiHostApplicationServices* services = VexiHostApplicationServices::service();
    if (m_kind != kEntities) {
        DrArray<DrDbObjectId> found;
        if (services && database)
            services->scanDatabase(database, 1, cls, found, true);
        // putOpened sends each found id through the full checks of putObject, so an id found twice
        // is listed once.
        for (const DrDbObjectId& id : found)
            putOpened(id);
    } else if (DrDbSymbolTable* table = database ? Vexi::openBlockTable(DrDb::kForRead, database) : nullptr) {
        DrDbSymbolTableIterator* iterator = nullptr;
        if (table->newIterator(iterator, true, false) == Drft::eOk) {
            // Owns the iterator so that it is deleted when this block ends, before the table is
            // closed.
            std::unique_ptr<DrDbSymbolTableIterator> owned(iterator);
            for (; !iterator->done(); iterator->step(true, false)) {
                DrDbObjectId id;
                // Records already erased are opened too, but blockRecordChanged makes no list for
                // them; should such a layout come back later, it is scanned then as a new one.
                if (iterator->getRecordId(id) == Drft::eOk)
                    hostext::withOpenedForRead<DrDbBlockTableRecord>(id, true, kDone, [&](auto* record) {
                        return blockRecordChanged(record);
                    });
            }
        }
        table->close();
    }
    if (g_dbReactor)
        g_dbReactor->addList(this);
}

// The ids are gathered into a copy first, because removeObject edits the very lists they come
// from.
VexiObjectList::~VexiObjectList()
{
    // Leaving the reactor first keeps database events from reaching a list that is being taken
    // apart.
    if (g_dbReactor)
        g_dbReactor->removeList(this);
    DrArray<DrDbObjectId> ids = allObjects(true);
    // allObjects leaves out the lists of erased layouts, yet their objects still carry the client
    // reactors, so these ids are added by hand.
    for (const auto& [block, list] : m_erasedLayoutLists)
        ids.append(list);
    for (const DrDbObjectId& id : ids)
        withObject(id, [&](DrDbObject* object) { removeObject(object); });
}

// Without m_includeDerived only an exact class match passes; with it, an object of a subclass
// passes too.
bool VexiObjectList::accepts(const DrDbObject* object) const
{
    return object->isA() == m_class || (m_includeDerived && object->isKindOf(m_class));
}

// The result points into the list's own storage, so it must not be kept across a change to
// m_layoutLists. It is null for an entity whose owner is not a live layout block, such as one
// inside an ordinary block definition.
DrArray<DrDbObjectId>* VexiObjectList::liveList(const DrDbObject* object)
{
    if (m_kind != kEntities)
        return &m_ids;
    const auto layout = findLayout(m_layoutLists, object->ownerId());
    return layout == m_layoutLists.end() ? nullptr : &layout->second;
}

// Runs only when an id is new to the list; a move between live and erased keeps the reactors
// already attached.
void VexiObjectList::announceAppended(const DrDbObject* object, bool attachReactors)
{
    if (bus())
        bus()->appendedToSentinel(m_sentinel, object);
    if (attachReactors)
        for (DrDbObjectReactor* reactor : m_reactors)
            object->addReactor(reactor);
}

// The checks run from null to drawing to class to layout, and nothing is changed until all have
// passed. An erased entity also needs a live layout list for its owner, else the answer is
// kNotALayout.
VexErrorCode VexiObjectList::putObject(const DrDbObject* object, bool attachReactors)
{
    if (!object)
        return kNullObject;
    if (object->database() != m_sentinel->database())
        return kOtherDrawing;
    if (!accepts(object))
        return kClassNotWatched;
    DrArray<DrDbObjectId>* live = liveList(object);
    if (!live)
        return kNotALayout;
    const DrDbObjectId id = object->objectId();
    // The object's present state picks the direction. When a listed object is erased, its id is
    // appended to m_erasedIds and removed from the live list; when it returns, the two swap roles.
    DrArray<DrDbObjectId>& to = object->isErased() ? m_erasedIds : *live;
    DrArray<DrDbObjectId>& from = object->isErased() ? *live : m_erasedIds;
    // Makes a repeated event for the same state harmless: no second id and no second announcement.
    if (to.contains(id))
        return kAlreadyListed;
    to.append(id);
    // Found on the other side means a change of state, announced as a list change; not found means
    // a first listing, announced as an append.
    if (from.remove(id)) {
        if (bus())
            bus()->sentinelListChange(m_sentinel, object);
    } else {
        announceAppended(object, attachReactors);
    }
    return kDone;
}

// Clears the id from both sides, whichever holds it. Reactors are detached and the removal
// announced even when the id was in neither.
VexErrorCode VexiObjectList::removeObject(const DrDbObject* object)
{
    if (!object)
        return kNullObject;
    const DrDbObjectId id = object->objectId();
    if (DrArray<DrDbObjectId>* live = liveList(object))
        live->remove(id);
    m_erasedIds.remove(id);
    for (DrDbObjectReactor* reactor : m_reactors)
        object->removeReactor(reactor);
    if (bus())
        bus()->unappendedFromSentinel(m_sentinel, object);
    return kDone;
}

// The duplicate test keeps one reactor from being attached twice to the same object. Objects filed
// later get it from m_reactors.
VexErrorCode VexiObjectList::addReactor(DrDbObjectReactor* reactor)
{
    if (m_reactors.contains(reactor))
        return kAlreadyListed;
    m_reactors.append(reactor);
    for (const DrDbObjectId& id : allObjects(true))
        withObject(id, [&](DrDbObject* object) { object->addReactor(reactor); });
    return kDone;
}

DrArray<DrDbObjectId> VexiObjectList::objects(const DrDbObjectId& space) const
{
    if (m_kind != kEntities)
        return m_ids;
    const auto layout = findLayout(m_layoutLists, space);
    return layout == m_layoutLists.end() ? DrArray<DrDbObjectId>() : layout->second;
}

// Only one of m_ids and the layout lists is ever filled, depending on the kind, so joining them
// gives the whole live list. Ids held for erased layouts are not included, even with
// includeErased.
DrArray<DrDbObjectId> VexiObjectList::allObjects(bool includeErased) const
{
    DrArray<DrDbObjectId> ids = m_ids;
    for (const auto& [block, list] : m_layoutLists)
        ids.append(list);
    if (includeErased)
        ids.append(m_erasedIds);
    return ids;
}

// kNullObject also stands for an id that does not open.
VexErrorCode VexiObjectList::putOpened(const DrDbObjectId& id)
{
    VexErrorCode result = kNullObject;
    withObject(id, [&](DrDbObject* object) { result = putObject(object, true); });
    return result;
}

// A layout block has its entry in one of the two vectors at a time. Erasing the block moves the
// entry with all its ids to m_erasedLayoutLists, its return moves it back, and a block in neither
// is scanned if it is a layout. The moves announce nothing for the single entities.
VexErrorCode VexiObjectList::blockRecordChanged(const DrDbBlockTableRecord* record)
{
    if (m_kind != kEntities || !record)
        return kAlreadyListed;
    if (record->database() != m_sentinel->database())
        return kOtherDrawing;
    const DrDbObjectId block = record->objectId();
    const auto live = findLayout(m_layoutLists, block);
    const auto erased = findLayout(m_erasedLayoutLists, block);
    if (record->isErased() && live != m_layoutLists.end()) {
        // The push goes to the other vector, so the live iterator still holds for the erase that
        // follows.
        m_erasedLayoutLists.push_back(std::move(*live));
        m_layoutLists.erase(live);
        return kDone;
    }
    if (record->isErased())
        return kAlreadyListed;
    if (erased != m_erasedLayoutLists.end()) {
        m_layoutLists.push_back(std::move(*erased));
        m_erasedLayoutLists.erase(erased);
        return kDone;
    }
    if (live != m_layoutLists.end() || !record->isLayout())
        return kAlreadyListed;
    // The empty list has to be there before the scan results are filed, or putObject would answer
    // kNotALayout for each of them.
    m_layoutLists.emplace_back(block, DrArray<DrDbObjectId>(0, 8));
    DrArray<DrDbObjectId> found;
    if (VexiHostApplicationServices* services = VexiHostApplicationServices::service())
        services->scanBlockTable(const_cast<DrDbBlockTableRecord*>(record), m_class, found, true);
    for (const DrDbObjectId& id : found)
        putOpened(id);
    return kDone;
}

VexiSentinel::~VexiSentinel()
{
    // Each list is deleted while the sentinel still stands, because the list's destructor
    // announces its removals with the sentinel as argument.
    while (!m_lists.isEmpty()) {
        delete m_lists.last();
        m_lists.removeLast();
    }
}

// Only the pointer changes. Lists already there are not scanned again, but putObject compares
// against the new drawing from then on.
VexErrorCode VexiSentinel::setDatabase(DrDbDatabase* database)
{
    if (!database)
        return kNullObject;
    m_database = database;
    return kDone;
}

// One list per exact class. If the class has a list already, only the reactors are added and
// includeDerived is ignored. A null reactors array is allowed and counts as none.
void VexiSentinel::addObjectList(DrRxClass* cls, DrDbObjectReactor** reactors, int count, bool includeDerived)
{
    if (!cls)
        return;
    DrArray<DrDbObjectReactor*> given;
    for (int i = 0; reactors && i < count; ++i)
        given.append(reactors[i]);
    for (VexiObjectList* list : m_lists) {
        if (list->objectClass() == cls) {
            for (DrDbObjectReactor* reactor : given)
                list->addReactor(reactor);
            return;
        }
    }
    m_lists.append(new VexiObjectList(this, cls, given, includeDerived));
}

// Matches the exact class, unlike findObjectList, so asking for a subclass does not remove the
// list of its base.
void VexiSentinel::removeObjectList(DrRxClass* cls)
{
    for (int i = 0; i < m_lists.length(); ++i) {
        if (m_lists[i]->objectClass() == cls) {
            delete m_lists[i];
            m_lists.removeAt(i);
            return;
        }
    }
}

// Empties the list but leaves it registered, so objects appended later are filed again.
void VexiSentinel::removeAllObjects(DrRxClass* cls)
{
    if (VexiObjectList* list = findObjectList(cls))
        for (const DrDbObjectId& id : list->allObjects(true))
            withObject(id, [&](DrDbObject* object) { list->removeObject(object); });
}

void VexiSentinel::getDrRxClassPtrList(DrArray<DrRxClass*>& classes) const
{
    for (const VexiObjectList* list : m_lists)
        classes.append(list->objectClass());
}

// The first match in order of addition wins. With a list for DrDbEntity added before one for
// DrDbRasterImage, raster images are looked up in the entity list.
VexiObjectList* VexiSentinel::findObjectList(const DrRxClass* cls) const
{
    if (!cls)
        cls = DrDbRasterImage::desc();
    for (VexiObjectList* list : m_lists)
        if (cls->isDerivedFrom(list->objectClass()))
            return list;
    return nullptr;
}

DrArray<DrDbObjectId> VexiSentinel::objects(DrRxClass* cls) const
{
    // Entities of the space the drawing shows.
    return objects(m_database ? m_database->currentSpaceId() : DrDbObjectId(), cls);
}

DrArray<DrDbObjectId> VexiSentinel::objects(const DrDbObjectId& space, DrRxClass* cls) const
{
    const VexiObjectList* list = findObjectList(cls);
    return list ? list->objects(space) : DrArray<DrDbObjectId>();
}

DrArray<DrDbObjectId> VexiSentinel::erasedObjects(DrRxClass* cls) const
{
    const VexiObjectList* list = findObjectList(cls);
    return list ? list->erasedObjects() : DrArray<DrDbObjectId>();
}

DrArray<DrDbObjectId> VexiSentinel::allObjects(DrRxClass* cls, bool includeErased) const
{
    const VexiObjectList* list = findObjectList(cls);
    return list ? list->allObjects(includeErased) : DrArray<DrDbObjectId>();
}

VexErrorCode VexiSentinel::putObject(const DrDbObject* object, bool attachReactors)
{
    VexiObjectList* list = object ? findObjectList(object->isA()) : nullptr;
    return list ? list->putObject(object, attachReactors) : kDone;
}

VexErrorCode VexiSentinel::putObject(const DrDbObjectId& id, bool attachReactors)
{
    VexErrorCode result = kDone;
    withObject(id, [&](DrDbObject* object) { result = putObject(object, attachReactors); });
    return result;
}

VexErrorCode VexiSentinel::removeObject(const DrDbObject* object)
{
    if (VexiObjectList* list = object ? findObjectList(object->isA()) : nullptr)
        list->removeObject(object);
    return kDone;
}

VexErrorCode VexiSentinel::removeObject(const DrDbObjectId& id)
{
    withObject(id, [&](DrDbObject* object) { removeObject(object); });
    return kDone;
}

void VexiObjectListDbReactor::objectAppended(const DrDbDatabase*, const DrDbObject* object) { fileObject(object); }

// The erased flag is not needed: putObject reads the state from the object itself, so erasing and
// its undoing share one path.
void VexiObjectListDbReactor::objectErased(const DrDbDatabase*, const DrDbObject* object, bool)
{
    fileObject(object);
}

void VexiObjectListDbReactor::fileObject(const DrDbObject* object)
{
    // A list may go while another list's announcement runs: walk a copy.
    const DrArray<VexiObjectList*> lists = m_lists;
    if (const auto* record = dynamic_cast<const DrDbBlockTableRecord*>(object)) {
        for (VexiObjectList* list : lists)
            list->blockRecordChanged(record);
        return;
    }
    // Each list is offered the object and turns away other drawings and classes itself, so the
    // answers can be dropped.
    for (VexiObjectList* list : lists)
        list->putObject(object, true);
}

void VexiObjectListDbReactor::addList(VexiObjectList* list)
{
    if (!m_lists.contains(list))
        m_lists.append(list);
}

void VexiObjectListDbReactor::removeList(VexiObjectList* list) { m_lists.remove(list); }

// Repeated calls keep the first reactor, and with it the lists already registered.
void VexiObjectListDbReactor::create()
{
    if (g_dbReactor)
        return;
    g_dbReactor = new VexiObjectListDbReactor;
    if (VexiDatabaseReactorManager* manager = VexiDatabaseReactorManager::instance())
        manager->registerReactor(g_dbReactor);
}

void VexiObjectListDbReactor::destroy()
{
    if (!g_dbReactor)
        return;
    // Unregistered before deletion, so the manager is not left with a pointer to a deleted
    // reactor.
    if (VexiDatabaseReactorManager* manager = VexiDatabaseReactorManager::instance())
        manager->unregisterReactor(g_dbReactor);
    delete g_dbReactor;
    // Lists that outlive the reactor test this in their destructors and then skip removeList.
    g_dbReactor = nullptr;
}

VexiObjectListDbReactor* VexiObjectListDbReactor::instance() { return g_dbReactor; }
