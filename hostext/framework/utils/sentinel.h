#pragma once
// Sentinels: per drawing, the ids of its objects of the watched classes, kept current by
// one module-wide database reactor. Entities are listed per layout block (model space and
// each paper space), other objects in one list; erased objects in a list of their own. Each
// change is announced on the notification bus; client reactors can be put on every listed
// object. Other modules of the product make sentinels and hand them out through the host
// application services.
#include "host/base/dr_array.h"
#include "host/drdb/database.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "kernel/draw/error_code.h"

#include <utility>
#include <vector>

class DrDbBlockTableRecord;
class DrDbObject;
class DrDbObjectReactor;
class DrRxClass;
class VexiSentinel;

class VEXI_IB_API VexiObjectList {
public:
    enum Kind : int { kEntities = 0, kSymbolTableRecords = 1, kOtherObjects = 2 };

    // Fills the list from the drawing as it is and registers it with the database reactor.
    VexiObjectList(VexiSentinel* sentinel, DrRxClass* cls, const DrArray<DrDbObjectReactor*>& reactors,
                   bool includeDerived);
    VexiObjectList(const VexiObjectList&) = delete;
    VexiObjectList& operator=(const VexiObjectList&) = delete;
    // Takes every listed object off the list (and the client reactors off it).
    virtual ~VexiObjectList();

    DrRxClass* objectClass() const { return m_class; }
    Kind kind() const { return m_kind; }

    // Files the object as live or erased by its state: 0 changed, 15 null, 35 of another
    // drawing, -2 of a class not watched, 23 already there, 22 an entity outside layouts.
    VexErrorCode putObject(const DrDbObject* object, bool attachReactors);
    VexErrorCode removeObject(const DrDbObject* object);
    // 23 when the reactor is a client already; else put on every listed object.
    VexErrorCode addReactor(DrDbObjectReactor* reactor);
    // The live ids of the layout block (entities) or of the whole list.
    DrArray<DrDbObjectId> objects(const DrDbObjectId& space) const;
    DrArray<DrDbObjectId> erasedObjects() const { return m_erasedIds; }
    DrArray<DrDbObjectId> allObjects(bool includeErased) const;
    // Follows a layout block's creation, erasure and return: 0 changed, 23 nothing to do,
    // 35 a block of another drawing.
    VexErrorCode blockRecordChanged(const DrDbBlockTableRecord* record);

private:
    using LayoutLists = std::vector<std::pair<DrDbObjectId, DrArray<DrDbObjectId>>>;

    bool accepts(const DrDbObject* object) const;
    DrArray<DrDbObjectId>* liveList(const DrDbObject* object);
    void announceAppended(const DrDbObject* object, bool attachReactors);
    VexErrorCode putOpened(const DrDbObjectId& id);

    bool m_includeDerived;
    Kind m_kind;
    DrRxClass* m_class;
    VexiSentinel* m_sentinel;
    DrArray<DrDbObjectReactor*> m_reactors{0, 8};
    DrArray<DrDbObjectId> m_erasedIds{0, 8};
    DrArray<DrDbObjectId> m_ids{0, 8};
    LayoutLists m_layoutLists;
    LayoutLists m_erasedLayoutLists;
};

class VEXI_IB_API VexiSentinel {
public:
    explicit VexiSentinel(DrDbDatabase* database) : m_database(database) {}
    VexiSentinel(const VexiSentinel&) = delete;
    VexiSentinel& operator=(const VexiSentinel&) = delete;
    virtual ~VexiSentinel();

    DrDbDatabase* database() const { return m_database; }
    // 15 for null.
    VexErrorCode setDatabase(DrDbDatabase* database);

    // A list for the class (null: nothing), or the reactors added to the one there is.
    void addObjectList(DrRxClass* cls, DrDbObjectReactor** reactors, int count, bool includeDerived);
    void removeObjectList(DrRxClass* cls);
    void removeAllObjects(DrRxClass* cls);
    void getDrRxClassPtrList(DrArray<DrRxClass*>& classes) const;

    // The ids of the first list whose class the class (null: raster images) is or derives
    // from; empty without one. Entities without a space are those of the current space.
    DrArray<DrDbObjectId> objects(DrRxClass* cls) const;
    DrArray<DrDbObjectId> objects(const DrDbObjectId& space, DrRxClass* cls) const;
    DrArray<DrDbObjectId> erasedObjects(DrRxClass* cls) const;
    DrArray<DrDbObjectId> allObjects(DrRxClass* cls, bool includeErased) const;

    // To the list of the object's class (0 without one); the id forms open the object for
    // read, erased ones too (0 when it does not open).
    VexErrorCode putObject(const DrDbObject* object, bool attachReactors);
    VexErrorCode putObject(const DrDbObjectId& id, bool attachReactors);
    VexErrorCode removeObject(const DrDbObject* object);
    VexErrorCode removeObject(const DrDbObjectId& id);

private:
    VexiObjectList* findObjectList(const DrRxClass* cls) const;

    DrDbDatabase* m_database;
    DrArray<VexiObjectList*> m_lists{0, 8};
};

// The module-wide database reactor that keeps every object list current; a client of the
// database reactor manager from module start to shutdown.
class VEXI_IB_API VexiObjectListDbReactor : public DrDbDatabaseReactor {
public:
    void objectAppended(const DrDbDatabase* db, const DrDbObject* object) override;
    void objectErased(const DrDbDatabase* db, const DrDbObject* object, bool erased = true) override;

    void addList(VexiObjectList* list);
    void removeList(VexiObjectList* list);

    // Made once and registered; unregistered and deleted.
    static void create();
    static void destroy();
    static VexiObjectListDbReactor* instance();

private:
    void fileObject(const DrDbObject* object);

    DrArray<VexiObjectList*> m_lists{0, 8};
};
