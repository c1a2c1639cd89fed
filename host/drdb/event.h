#pragma once
// The application event source ("DrRxEvent" in the system registry) and its reactors:
// drawing-wide notifications of saving, exchange files, write-blocks, inserts and deep
// clones, external references read. Slots 6-8, 12 and 19-23 are kept for the host and
// never fired.
#include <vector>

#include "host/base/list_snapshot.h"
#include "host/drdb/object_id.h"
#include "host/drdb/rx_object.h"

class DrDbDatabase;
class DrDbIdMapping;
class DrGePoint3d;

class DRDB_API DrRxEventReactor : public DrRxObject {
public:
    DRRX_DECLARE_MEMBERS(DrRxEventReactor);
    virtual void reservedEvent6();
    virtual void reservedEvent7();
    virtual void reservedEvent8();
    virtual void databaseToBeDestroyed(DrDbDatabase* db);
    virtual void beginSave(DrDbDatabase* db, const char* fileName);
    virtual void saveComplete(DrDbDatabase* db, const char* fileName);
    virtual void reservedEvent12();
    virtual void beginDxfIn(DrDbDatabase* db);
    virtual void abortDxfIn(DrDbDatabase* db);
    virtual void dxfInComplete(DrDbDatabase* db);
    virtual void beginDxfOut(DrDbDatabase* db);
    virtual void abortDxfOut(DrDbDatabase* db);
    virtual void dxfOutComplete(DrDbDatabase* db);
    virtual void reservedEvent19();
    virtual void reservedEvent20();
    virtual void reservedEvent21();
    virtual void reservedEvent22();
    virtual void reservedEvent23();
    virtual void wblockNotice(DrDbDatabase* db);
    virtual void beginWblock(DrDbDatabase* to, DrDbDatabase* from);
    virtual void beginWblock(DrDbDatabase* to, DrDbDatabase* from, DrDbObjectId blockId);
    virtual void beginWblock(DrDbDatabase* to, DrDbDatabase* from,
                             const DrGePoint3d*& insertionPoint);
    virtual void beginWblockObjects(DrDbDatabase* from, DrDbIdMapping& idMap);
    virtual void abortWblock(DrDbDatabase* to);
    virtual void endWblock(DrDbDatabase* to);
    virtual void otherInsert(DrDbDatabase* to, DrDbIdMapping& idMap, DrDbDatabase* from);
    virtual void beginDeepClone(DrDbDatabase* to, DrDbIdMapping& idMap);
    virtual void beginDeepCloneXlation(DrDbIdMapping& idMap, Drft::ErrorStatus* status);
    virtual void abortDeepClone(DrDbIdMapping& idMap);
    virtual void endDeepClone(DrDbIdMapping& idMap);
    // A drawing file read for an external reference of another drawing (to), or of a
    // drawing that one refers to: from holds what the file holds, before anything of it is
    // shown. Told again each time the references are read again.
    virtual void xrefDatabaseRead(DrDbDatabase* to, DrDbDatabase* from, const char* fileName);
};

class DRDB_API DrRxEvent : public DrRxObject {
public:
    DRRX_DECLARE_MEMBERS(DrRxEvent);
    // A reactor added twice is told once.
    virtual void addReactor(DrRxEventReactor* reactor);
    virtual void removeReactor(DrRxEventReactor* reactor);

    // Tells every reactor, in the order they were added. The delivery runs over the list
    // as it stood when it began: a reactor added or removed during it changes the next
    // delivery, not this one. The host's reserved slots are never delivered: false.
    template <typename... Params, typename... Args>
    bool fire(void (DrRxEventReactor::*event)(Params...), Args&&... args)
    {
        if constexpr (sizeof...(Params) == 0)
            if (isReserved(event))
                return false;
        const ListSnapshot<DrRxEventReactor*> snapshot(reactors_);
        for (DrRxEventReactor* reactor : snapshot)
            (reactor->*event)(args...);
        return true;
    }
    static bool isReserved(void (DrRxEventReactor::*event)());

    bool isAdded(const DrRxEventReactor* reactor) const;

private:
    std::vector<DrRxEventReactor*> reactors_;
};

DRDB_API DrRxEvent* drrxEvent();
