/*
 * Holds the reactor list behind the application event source and the do-nothing defaults of its
 * notifications. A reactor overrides the notifications it wants and is passed to addReactor; the
 * fire template in the header then calls the chosen member on a snapshot of reactors_. fire first
 * asks isReserved when the notification takes no parameters, so the reserved slots stop there. The
 * list holds plain pointers and never deletes them, so a reactor must be removed before it is
 * destroyed.
 */
#include "host/drdb/event.h"

#include <algorithm>

#include "host/drdb/rx_builtin_p.h"


DrRxClass* DrRxEventReactor::isA() const { return desc(); }
DrRxClass* DrRxEventReactor::desc() { return drrx::builtinClass("DrRxEventReactor", "DrRxObject"); }
DrRxClass* DrRxEvent::isA() const { return desc(); }
DrRxClass* DrRxEvent::desc() { return drrx::builtinClass("DrRxEvent", "DrRxObject"); }

// The host's reactor hears nothing: every notification does nothing until overridden.
void DrRxEventReactor::reservedEvent6() {}
void DrRxEventReactor::reservedEvent7() {}
void DrRxEventReactor::reservedEvent8() {}
void DrRxEventReactor::databaseToBeDestroyed(DrDbDatabase*) {}
void DrRxEventReactor::beginSave(DrDbDatabase*, const char*) {}
void DrRxEventReactor::saveComplete(DrDbDatabase*, const char*) {}
void DrRxEventReactor::reservedEvent12() {}
void DrRxEventReactor::beginDxfIn(DrDbDatabase*) {}
void DrRxEventReactor::abortDxfIn(DrDbDatabase*) {}
void DrRxEventReactor::dxfInComplete(DrDbDatabase*) {}
void DrRxEventReactor::beginDxfOut(DrDbDatabase*) {}
void DrRxEventReactor::abortDxfOut(DrDbDatabase*) {}
void DrRxEventReactor::dxfOutComplete(DrDbDatabase*) {}
void DrRxEventReactor::reservedEvent19() {}
void DrRxEventReactor::reservedEvent20() {}
void DrRxEventReactor::reservedEvent21() {}
void DrRxEventReactor::reservedEvent22() {}
void DrRxEventReactor::reservedEvent23() {}
void DrRxEventReactor::wblockNotice(DrDbDatabase*) {}
void DrRxEventReactor::beginWblock(DrDbDatabase*, DrDbDatabase*) {}
void DrRxEventReactor::beginWblock(DrDbDatabase*, DrDbDatabase*, DrDbObjectId) {}
void DrRxEventReactor::beginWblock(DrDbDatabase*, DrDbDatabase*, const DrGePoint3d*&) {}
void DrRxEventReactor::beginWblockObjects(DrDbDatabase*, DrDbIdMapping&) {}
void DrRxEventReactor::abortWblock(DrDbDatabase*) {}
void DrRxEventReactor::endWblock(DrDbDatabase*) {}
void DrRxEventReactor::otherInsert(DrDbDatabase*, DrDbIdMapping&, DrDbDatabase*) {}
void DrRxEventReactor::beginDeepClone(DrDbDatabase*, DrDbIdMapping&) {}
void DrRxEventReactor::beginDeepCloneXlation(DrDbIdMapping&, Drft::ErrorStatus*) {}
void DrRxEventReactor::abortDeepClone(DrDbIdMapping&) {}
void DrRxEventReactor::endDeepClone(DrDbIdMapping&) {}
void DrRxEventReactor::xrefDatabaseRead(DrDbDatabase*, DrDbDatabase*, const char*) {}

bool DrRxEvent::isReserved(void (DrRxEventReactor::*event)())
{
    using R = DrRxEventReactor;
    // The reserved slots are exactly the ones named here; a further one has to join this list, or
    // fire would deliver it like any other parameterless notification.
    for (auto reserved : {&R::reservedEvent6, &R::reservedEvent7, &R::reservedEvent8,
                          &R::reservedEvent12, &R::reservedEvent19, &R::reservedEvent20,
                          &R::reservedEvent21, &R::reservedEvent22, &R::reservedEvent23})
        if (event == reserved)
            return true;
    return false;
}

bool DrRxEvent::isAdded(const DrRxEventReactor* reactor) const
{
    // Compares addresses, not contents, in a linear search from the oldest reactor.
    return std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end();
}

void DrRxEvent::addReactor(DrRxEventReactor* reactor)
{
    // A null is dropped here because fire calls through every pointer in the list without testing
    // it.
    if (reactor && !isAdded(reactor))
        reactors_.push_back(reactor);
}

void DrRxEvent::removeReactor(DrRxEventReactor* reactor)
{
    // Removing a null or a reactor that was never added changes nothing, and the rest keep their
    // order.
    std::erase(reactors_, reactor);
}

// Looks the source up by name at each call and keeps no copy. The cast is unchecked, so whatever
// is registered under this name must be a DrRxEvent.
DrRxEvent* drrxEvent() { return static_cast<DrRxEvent*>(drrxSysRegistry()->at("DrRxEvent")); }
