/*
 * Checks the reactor interface from two sides: where its virtual methods sit in the vtable, and
 * what happens when events are fired through them. Recorder turns a notification into its slot
 * number and can change the source's reactor list from inside a delivery. The delivery tests share
 * the source that drrxEvent() returns, so a reactor on a test's stack has to be off its list
 * before the test ends. Recorder and the expected list use the host's slot numbers; the layout
 * test adds one to them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/drdb/event.h"
#include "tests/drdb/vtable_slot.h"

namespace {

// Records the vtable slot of every notification it hears.
struct Recorder : DrRxEventReactor {
    std::vector<int> heard;
    // Has to be set whenever toAdd or toRemove is, since note() calls through it without a check.
    DrRxEvent* source = nullptr;
    DrRxEventReactor* toAdd = nullptr;
    DrRxEventReactor* toRemove = nullptr;

    // Records first and edits the reactor list afterwards. While toAdd or toRemove stays set, the
    // edit is repeated on each notification.
    void note(int slot)
    {
        heard.push_back(slot);
        if (toAdd)
            source->addReactor(toAdd);
        if (toRemove)
            source->removeReactor(toRemove);
    }
    void databaseToBeDestroyed(DrDbDatabase*) override { note(9); }
    void beginSave(DrDbDatabase*, const char*) override { note(10); }
    void saveComplete(DrDbDatabase*, const char*) override { note(11); }
    void beginDxfIn(DrDbDatabase*) override { note(13); }
    void abortDxfIn(DrDbDatabase*) override { note(14); }
    void dxfInComplete(DrDbDatabase*) override { note(15); }
    void beginDxfOut(DrDbDatabase*) override { note(16); }
    void abortDxfOut(DrDbDatabase*) override { note(17); }
    void dxfOutComplete(DrDbDatabase*) override { note(18); }
    void wblockNotice(DrDbDatabase*) override { note(24); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*) override { note(25); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*, DrDbObjectId) override { note(26); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*, const DrGePoint3d*&) override { note(27); }
    void beginWblockObjects(DrDbDatabase*, DrDbIdMapping&) override { note(28); }
    void abortWblock(DrDbDatabase*) override { note(29); }
    void endWblock(DrDbDatabase*) override { note(30); }
    void otherInsert(DrDbDatabase*, DrDbIdMapping&, DrDbDatabase*) override { note(31); }
    void beginDeepClone(DrDbDatabase*, DrDbIdMapping&) override { note(32); }
    void beginDeepCloneXlation(DrDbIdMapping&, Drft::ErrorStatus*) override { note(33); }
    void abortDeepClone(DrDbIdMapping&) override { note(34); }
    void endDeepClone(DrDbIdMapping&) override { note(35); }
    void xrefDatabaseRead(DrDbDatabase*, DrDbDatabase*, const char*) override { note(36); }
};

using slots::itaniumIndex;

using R = DrRxEventReactor;

// Pins the declaration order of the virtual methods: inserting, removing or moving one shifts
// those behind it, and a caller built against the old layout would land in the wrong method.
TEST(DrRxEventSlots, NotificationsSitAtTheHostSlots)
{
    using Wblock2 = void (R::*)(DrDbDatabase*, DrDbDatabase*);
    using Wblock3 = void (R::*)(DrDbDatabase*, DrDbDatabase*, DrDbObjectId);
    using WblockP = void (R::*)(DrDbDatabase*, DrDbDatabase*, const DrGePoint3d*&);
    // The first number is the host's slot, the second an offset: the Itanium C++ ABI gives a
    // virtual destructor two vtable entries, so the methods behind it move up by one. isA, at host
    // slot 1, is thus expected at index 2.
    EXPECT_EQ(itaniumIndex(&R::isA), 1 + 1);
    EXPECT_EQ(itaniumIndex(&R::comparedTo), 5 + 1);
    EXPECT_EQ(itaniumIndex(&R::reservedEvent6), 6 + 1);
    EXPECT_EQ(itaniumIndex(&R::databaseToBeDestroyed), 9 + 1);
    EXPECT_EQ(itaniumIndex(&R::saveComplete), 11 + 1);
    EXPECT_EQ(itaniumIndex(&R::beginDxfIn), 13 + 1);
    EXPECT_EQ(itaniumIndex(&R::dxfOutComplete), 18 + 1);
    EXPECT_EQ(itaniumIndex(&R::wblockNotice), 24 + 1);
    // The cast picks one overload, as the bare name is ambiguous. The three take neighbouring
    // slots, 25 to 27, so swapping their declarations would fail here.
    EXPECT_EQ(itaniumIndex(static_cast<Wblock2>(&R::beginWblock)), 25 + 1);
    EXPECT_EQ(itaniumIndex(static_cast<Wblock3>(&R::beginWblock)), 26 + 1);
    EXPECT_EQ(itaniumIndex(static_cast<WblockP>(&R::beginWblock)), 27 + 1);
    EXPECT_EQ(itaniumIndex(&R::beginWblockObjects), 28 + 1);
    EXPECT_EQ(itaniumIndex(&R::otherInsert), 31 + 1);
    EXPECT_EQ(itaniumIndex(&R::beginDeepClone), 32 + 1);
    EXPECT_EQ(itaniumIndex(&R::endDeepClone), 35 + 1);
    EXPECT_EQ(itaniumIndex(&R::xrefDatabaseRead), 36 + 1);
}

// Fires the events in rising slot order, so that a recorder's list can be compared as a whole and
// a missing, doubled or misrouted delivery shows up.
TEST(DrRxEventDelivery, EveryEventReachesItsSlotOverASnapshot)
{
    DrRxEvent* source = drrxEvent();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->isKindOf(DrRxEvent::desc()));
    Recorder first, second, late;
    first.source = source;
    first.toAdd = &late;        // added during a delivery: hears the next one
    first.toRemove = &second;   // removed during it: still hears this one
    source->addReactor(&first);
    source->addReactor(&second);
    // Registered a second time on purpose: first is still expected to hear each event just once.
    source->addReactor(&first);
    DrDbDatabase* db = nullptr;
    DrDbIdMapping* map = reinterpret_cast<DrDbIdMapping*>(&first);  // only passed through
    const DrGePoint3d* base = nullptr;
    Drft::ErrorStatus status = Drft::eOk;
    source->fire(&R::databaseToBeDestroyed, db);
    EXPECT_EQ(second.heard, std::vector<int>{9});
    EXPECT_TRUE(late.heard.empty());
    // Otherwise each later event would add late and remove second again.
    first.toAdd = first.toRemove = nullptr;
    source->fire(&R::beginSave, db, "a.pld");
    source->fire(&R::saveComplete, db, "a.pld");
    // These members share one signature, which lets the braced list deduce a single pointer type.
    // abortWblock and endWblock have it too, but are fired further down to keep the slot order.
    for (auto event : {&R::beginDxfIn, &R::abortDxfIn, &R::dxfInComplete, &R::beginDxfOut,
                       &R::abortDxfOut, &R::dxfOutComplete, &R::wblockNotice})
        source->fire(event, db);
    source->fire(static_cast<void (R::*)(DrDbDatabase*, DrDbDatabase*)>(&R::beginWblock), db, db);
    source->fire(static_cast<void (R::*)(DrDbDatabase*, DrDbDatabase*, DrDbObjectId)>(&R::beginWblock),
                 db, db, DrDbObjectId(7));
    source->fire(static_cast<void (R::*)(DrDbDatabase*, DrDbDatabase*, const DrGePoint3d*&)>(
                     &R::beginWblock), db, db, base);
    source->fire(&R::beginWblockObjects, db, *map);
    source->fire(&R::abortWblock, db);
    source->fire(&R::endWblock, db);
    source->fire(&R::otherInsert, db, *map, db);
    source->fire(&R::beginDeepClone, db, *map);
    source->fire(&R::beginDeepCloneXlation, *map, &status);
    source->fire(&R::abortDeepClone, *map);
    source->fire(&R::endDeepClone, *map);
    source->fire(&R::xrefDatabaseRead, db, db, "a.pld");
    // second left the list during the first delivery, so these two locals are what remains to be
    // taken off.
    source->removeReactor(&first);
    source->removeReactor(&late);
    // The gaps at 12 and at 19 to 23 are reserved slots.
    const std::vector<int> all{9,  10, 11, 13, 14, 15, 16, 17, 18, 24, 25,
                               26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    EXPECT_EQ(first.heard, all);
    // late joined while 9 was being delivered, so it is expected to have the same list without the
    // first entry.
    EXPECT_EQ(late.heard, std::vector<int>(all.begin() + 1, all.end()));
    EXPECT_EQ(second.heard, std::vector<int>{9});
}

// For a reserved slot, fire has to return false and leave the reactors alone. The return value is
// checked for nine slots, the counter for the three that Counting overrides.
TEST(DrRxEventDelivery, ReservedSlotsAreNeverDelivered)
{
    struct Counting : DrRxEventReactor {
        int heard = 0;
        void reservedEvent6() override { ++heard; }
        void reservedEvent12() override { ++heard; }
        void reservedEvent23() override { ++heard; }
    } reactor;
    DrRxEvent* source = drrxEvent();
    source->addReactor(&reactor);
    for (auto reserved : {&R::reservedEvent6, &R::reservedEvent7, &R::reservedEvent8,
                          &R::reservedEvent12, &R::reservedEvent19, &R::reservedEvent20,
                          &R::reservedEvent21, &R::reservedEvent22, &R::reservedEvent23})
        EXPECT_FALSE(source->fire(reserved));
    // The same reactor is still registered, and a real event gives true although Counting does not
    // override it. So the false results above come from the slots and not from an empty reactor
    // list.
    EXPECT_TRUE(source->fire(&R::beginDxfIn, static_cast<DrDbDatabase*>(nullptr)));
    source->removeReactor(&reactor);
    EXPECT_EQ(reactor.heard, 0);
}

}  // namespace
