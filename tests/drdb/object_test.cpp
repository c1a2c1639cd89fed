/*
 * Sets out the rules for opening, changing and closing a drawing's objects, and the notifications
 * that follow. Most tests put an object into the fixture's drawing, keep its id and open it again
 * through that, closing it after use so that later opens are not refused. What is announced is
 * read in two places: the hosttest log, which names the event and a serial, and a Watcher hung on
 * the object itself. Some notifications wait for the close, so the tests close before they
 * compare. One test needs no drawing and checks where the reactors' virtual methods sit in their
 * tables.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/entity.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"
#include "tests/drdb/vtable_slot.h"

namespace {

using dbtest::DbTest;
using hosttest::DbEvent;

// Adds an xrecord to the drawing and closes it.
DrDbObjectId addXrecord(DrDbDatabase* db)
{
    // The drawing takes the record over and leaves it open, so it is closed here and not deleted.
    auto* record = new DrDbXrecord;
    DrDbObjectId id;
    EXPECT_EQ(db->addDrDbObject(id, record), Drft::eOk);
    record->close();
    return id;
}

using Objects = DbTest;

TEST_F(Objects, OpenModesAsOneTable)
{
    struct Case {
        std::vector<DrDb::OpenMode> held;  // opened first, in order
        DrDb::OpenMode mode;
        Drft::ErrorStatus expected;
    };
    using enum DrDb::OpenMode;
    // In these rows a notify open goes beside a read or a write, readers share, and a writer and a
    // reader shut each other out.
    const Case cases[] = {
        {{}, kForRead, Drft::eOk},
        {{kForRead, kForRead}, kForRead, Drft::eOk},
        {{kForRead}, kForWrite, Drft::eWriteRefusedWhileRead},
        {{kForWrite}, kForRead, Drft::eOpenForWriteElsewhere},
        {{kForWrite}, kForWrite, Drft::eOpenForWriteElsewhere},
        {{kForWrite}, kForNotify, Drft::eOk},
        {{kForRead}, kForNotify, Drft::eOk},
        {{kForNotify}, kForWrite, Drft::eOk},
        // Opens nested deeper than an object keeps in place.
        {std::vector<DrDb::OpenMode>(40, kForRead), kForWrite, Drft::eWriteRefusedWhileRead},
        {[] {
             // The write open is the 36th, behind 35 that block nothing, so the refusal shows that
             // opens beyond those kept in place are looked at too.
             std::vector<DrDb::OpenMode> held(35, kForNotify);
             held.push_back(kForWrite);
             return held;
         }(),
         kForRead, Drft::eOpenForWriteElsewhere},
    };
    const DrDbObjectId id = addXrecord(db.get());
    for (const Case& c : cases) {
        std::vector<DrDbObject*> held;
        for (DrDb::OpenMode mode : c.held)
            held.push_back(open(id, mode));
        DrDbObject* object = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(object, id, c.mode), c.expected)
            << c.held.size() << " held, mode " << c.mode;
        if (object)
            object->close();
        else
            EXPECT_EQ(object, nullptr);
        // All rows use the one object, so what a row opened is closed before the next begins, last
        // opened first. A refused open has added nothing to close.
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            (*it)->close();
    }
    // An open takes the place of one closed, and is of its own mode only.
    DrDbObject* reader = open(id, kForRead);
    EXPECT_EQ(reader->openMode(), kForRead);
    EXPECT_FALSE(reader->isNotifyEnabled());
    reader->close();
}

TEST_F(Objects, UpgradeAndDowngrade)
{
    const DrDbObjectId id = addXrecord(db.get());
    DrDbObject* writer = open(id, DrDb::kForWrite);
    EXPECT_EQ(writer->upgradeOpen(), Drft::eWasOpenForWrite);
    EXPECT_EQ(writer->downgradeOpen(), Drft::eOk);
    EXPECT_FALSE(writer->isWriteEnabled());
    DrDbObject* second = open(id, DrDb::kForRead);
    // Two readers are open here. The upgrade needs the object to have just one, which is why the
    // same call succeeds after the close below.
    EXPECT_EQ(second->upgradeOpen(), Drft::eWriteRefusedWhileRead);
    second->close();
    EXPECT_EQ(writer->upgradeOpen(), Drft::eOk);
    EXPECT_TRUE(writer->isWriteEnabled());
    writer->close();
}

TEST_F(Objects, ErasedGoneNullAndWrongClass)
{
    const DrDbObjectId id = addXrecord(db.get());
    DrDbObject* object = open(id, DrDb::kForWrite);
    ASSERT_EQ(object->erase(), Drft::eOk);
    object->close();
    EXPECT_TRUE(id.isErased());
    EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForRead), Drft::eWasErased);
    // An erased object opens when asked for with true, which is how it can be reached and brought
    // back by erase(false). Without the flag the open fails with eWasErased.
    object = open(id, DrDb::kForWrite, true);
    ASSERT_EQ(object->erase(false), Drft::eOk);
    object->close();
    EXPECT_FALSE(id.isErased());

    EXPECT_EQ(drdbOpenDrDbObject(object, DrDbObjectId::kNull, DrDb::kForRead), Drft::eNullObjectId);
    EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDbDictionary::desc(), DrDb::kForRead), Drft::eWrongObjectType);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDbXrecord::desc(), DrDb::kForRead), Drft::eOk);
    object->close();

    DrDbDatabase* drawing = id.database();
    EXPECT_EQ(drawing, db.get());
    db.reset();
    // The id outlives its drawing. It can still be asked, and gives an error of its own, not the
    // one for a null id.
    EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForRead), Drft::eObjectGone);
    EXPECT_FALSE(id.isValid());
    db = std::make_unique<DrDbDatabase>();
}

TEST_F(Objects, NotifyOpensAreNeverWritable)
{
    const DrDbObjectId id = addXrecord(db.get());
    DrDbObject* object = open(id, DrDb::kForNotify);
    EXPECT_TRUE(object->isNotifyEnabled());
    EXPECT_THROW(object->assertWriteEnabled(), dbtest::Violation);
    object->close();
    // The drawing still owns the object after the close, so the pointer is good, but without an
    // open even reading is a violation.
    EXPECT_THROW(object->assertReadEnabled(), dbtest::Violation);
}

TEST_F(Objects, TheCensusFindsObjectsLeftOpen)
{
    const DrDbObjectId id = addXrecord(db.get());
    DrDbObject* object = open(id, DrDb::kForRead);
    // The macro expects the census to fail with this text and turns that failure into a pass. The
    // object is closed afterwards so that it is not left open in earnest.
    EXPECT_NONFATAL_FAILURE(dbtest::expectNothingOpen(), "left open");
    object->close();
}

// Hears every object notification and records it with the slot it came in on.
struct Watcher : DrDbEntityReactor {
    std::vector<std::string> heard;
    void cancelled(const DrDbObject*) override { heard.push_back("cancelled"); }
    void copied(const DrDbObject*, const DrDbObject*) override { heard.push_back("copied"); }
    void erased(const DrDbObject*, bool erasing) override { heard.push_back(erasing ? "erased" : "unerased"); }
    void goodbye(const DrDbObject*) override { heard.push_back("goodbye"); }
    void openedForModify(const DrDbObject*) override { heard.push_back("openedForModify"); }
    void modified(const DrDbObject*) override { heard.push_back("modified"); }
    void modifiedXData(const DrDbObject*) override { heard.push_back("modifiedXData"); }
    void objectClosed(DrDbObjectId) override { heard.push_back("objectClosed"); }
    void modifiedGraphics(const DrDbEntity*) override { heard.push_back("modifiedGraphics"); }
};

// A drawing object listening persistently: it must be open for notification when told.
struct PersistentWatcher : DrDbXrecord {
    int told = 0;
    // One notification that finds the object not open for notify turns this false for good, so a
    // single check at the end covers them all.
    bool notifyOpen = true;
    void modified(const DrDbObject*) override
    {
        ++told;
        notifyOpen = notifyOpen && isNotifyEnabled();
    }
};

TEST_F(Objects, ReactorsMixTransientAndPersistentEntries)
{
    DrDbObjectId id = addXrecord(db.get());
    auto* listener = new PersistentWatcher;
    DrDbObjectId listenerId;
    ASSERT_EQ(db->addDrDbObject(listenerId, listener), Drft::eOk);
    listener->close();
    Watcher transient;
    DrDbObject* object = open(id, DrDb::kForWrite);
    object->addReactor(&transient);
    object->addPersistentReactor(listenerId);
    const DrArray<void*>& entries = *object->reactors();
    ASSERT_EQ(entries.length(), 2);
    EXPECT_FALSE(drdbIsPersistentReactor(entries[0]));
    EXPECT_EQ(entries[0], &transient);
    EXPECT_TRUE(drdbIsPersistentReactor(entries[1]));
    // A persistent entry is the listener's serial moved up one bit with the lowest bit set, so
    // serial 5 is stored as 11. Object pointers are aligned and have that bit clear, which is how
    // the two kinds can be told apart.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(entries[1]), std::uintptr_t(listenerId.serial()) << 1 | 1);
    EXPECT_EQ(drdbPersistentReactorObjectId(entries[1]), listenerId);
    EXPECT_EQ(drdbPersistentReactorObjectId(entries[0]), DrDbObjectId::kNull);
    object->close();
    EXPECT_EQ(listener->told, 1);
    EXPECT_TRUE(listener->notifyOpen);
    object = open(id, DrDb::kForWrite);
    object->removeReactor(&transient);
    EXPECT_EQ(object->removePersistentReactor(listenerId), Drft::eOk);
    EXPECT_EQ(object->removePersistentReactor(listenerId), Drft::eKeyNotFound);
    object->close();
}

using slots::itaniumIndex;

TEST(DrDbReactorSlots, NotificationsSitAtTheHostSlots)
{
    using O = DrDbObjectReactor;
    using E = DrDbEntityReactor;
    using D = DrDbDatabaseReactor;
    // Itanium counts two destructor entries, so every slot is one further on.
    const long objectSlots[] = {
        itaniumIndex(&O::cancelled),     itaniumIndex(&O::copied),
        itaniumIndex(&O::erased),        itaniumIndex(&O::goodbye),
        itaniumIndex(&O::openedForModify), itaniumIndex(&O::modified),
        itaniumIndex(&O::subObjModified), itaniumIndex(&O::modifyUndone),
        itaniumIndex(&O::modifiedXData), itaniumIndex(&O::unappended),
        itaniumIndex(&O::reappended),    itaniumIndex(&O::objectClosed),
        itaniumIndex(&E::modifiedGraphics), itaniumIndex(&E::reservedEntityEvent19)};
    // Inserting, removing or reordering a virtual method moves those behind it, and this fails.
    // For i = 0 cancelled is expected at 6 + 0 + 1 = 7, for i = 13 the last one at 20.
    for (long i = 0; i < 14; ++i)
        EXPECT_EQ(objectSlots[i], 6 + i + 1) << i;
    const long databaseSlots[] = {
        itaniumIndex(&D::objectAppended),   itaniumIndex(&D::objectUnAppended),
        itaniumIndex(&D::objectReAppended), itaniumIndex(&D::objectOpenedForModify),
        itaniumIndex(&D::objectModified),   itaniumIndex(&D::objectErased),
        itaniumIndex(&D::headerSysVarWillChange), itaniumIndex(&D::headerSysVarChanged),
        itaniumIndex(&D::reservedDatabaseEvent14), itaniumIndex(&D::reservedDatabaseEvent15)};
    for (long i = 0; i < 10; ++i)
        EXPECT_EQ(databaseSlots[i], 6 + i + 1) << i;
}

TEST_F(Objects, EventOrderOfWritesErasesAppendsAndHeaderSetters)
{
    DrDbBlockTableRecord* space = nullptr;
    DrDbBlockTable* blocks = nullptr;
    ASSERT_EQ(db->getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
    DrDbSymbolTableRecord* record = nullptr;
    ASSERT_EQ(blocks->getAt(kDrDbModelSpace, record, DrDb::kForWrite), Drft::eOk);
    blocks->close();
    space = static_cast<DrDbBlockTableRecord*>(record);
    auto* entity = new DrDbBlockReference;
    DrDbObjectId id;
    // Starts the log afresh after the opens above, so that it holds what the append and the closes
    // cause.
    hosttest::recordDbEvents();
    ASSERT_EQ(space->appendDrDbEntity(id, entity), Drft::eOk);
    entity->close();
    space->close();
    const std::uint32_t s = id.serial();
    const std::uint32_t b = space->objectId().serial();
    // The entity is closed first, so its events come first. It is announced as appended and not as
    // modified; the block that took it in is what was modified.
    EXPECT_EQ(hosttest::dbEvents(), (std::vector<DbEvent>{{"objectAppended", s},
                                                           {"objectClosed", s},
                                                           {"modified", b},
                                                           {"objectModified", b},
                                                           {"objectClosed", b}}));

    Watcher watcher;
    hosttest::recordDbEvents();
    entity = open<DrDbBlockReference>(id, DrDb::kForWrite);
    entity->addReactor(&watcher);
    entity->setColorIndex(3);
    entity->close();
    EXPECT_EQ(hosttest::dbEvents(), (std::vector<DbEvent>{{"objectOpenedForModify", s},
                                                           {"openedForModify", s},
                                                           {"modified", s},
                                                           {"objectModified", s},
                                                           {"modifiedGraphics", s},
                                                           {"objectClosed", s}}));
    // The watcher missed openedForModify, which the log above has, because it went out before the
    // watcher was on the list.
    EXPECT_EQ(watcher.heard, (std::vector<std::string>{"modified", "modifiedGraphics", "objectClosed"}));

    watcher.heard.clear();
    hosttest::recordDbEvents();
    entity = open<DrDbBlockReference>(id, DrDb::kForWrite);
    entity->erase();
    entity->erase(false);
    entity->close();
    // Erasing and unerasing are told one by one, modified only at the close and only once,
    // although the two changes cancel out.
    EXPECT_EQ(watcher.heard, (std::vector<std::string>{"openedForModify", "erased", "unerased",
                                                       "modified", "modifiedGraphics", "objectClosed"}));
    const std::vector<DbEvent> events = hosttest::dbEvents();
    // The first two entries announce the opening for modify; then the object's own erased comes
    // before the drawing's objectErased.
    EXPECT_EQ(events[2], (DbEvent{"erased", s}));
    EXPECT_EQ(events[3], (DbEvent{"objectErased", s}));

    hosttest::recordDbEvents();
    EXPECT_EQ(db->setFacetres(2.0), Drft::eOk);
    // The value is refused without any announcement, so the pair below comes from the first call
    // alone. A header variable belongs to no object, and its events carry serial 0.
    EXPECT_EQ(db->setFacetres(20.0), Drft::eInvalidInput);
    EXPECT_EQ(hosttest::dbEvents(), (std::vector<DbEvent>{{"headerSysVarWillChange", 0},
                                                           {"headerSysVarChanged", 0}}));
    // The watcher is on the stack and the entity lives on in the drawing, so it must come off
    // before the test ends. A read open is enough for that.
    entity = open<DrDbBlockReference>(id, DrDb::kForRead);
    entity->removeReactor(&watcher);
    entity->close();
}

TEST_F(Objects, DeliveriesRunOverASnapshotOfTheReactors)
{
    struct Remover : DrDbObjectReactor {
        const DrDbObject* from = nullptr;
        DrDbObjectReactor* other = nullptr;
        void modified(const DrDbObject*) override { from->removeReactor(other); }
    };
    const DrDbObjectId id = addXrecord(db.get());
    Watcher late;
    Remover remover;
    DrDbObject* object = open(id, DrDb::kForWrite);
    remover.from = object;
    remover.other = &late;
    object->addReactor(&remover);
    object->addReactor(&late);
    object->assertWriteEnabled();
    object->close();  // the remover takes the watcher off during modified
    // Delivery follows a copy of the list, so the watcher hears modified although it was removed
    // just before. It is off the object by now, which leaves only the remover to take off below.
    EXPECT_EQ(late.heard, std::vector<std::string>{"modified"});
    object = open(id, DrDb::kForRead);
    object->removeReactor(&remover);
    object->close();
}

TEST_F(Objects, CancelPutsTheObjectBack)
{
    const DrDbObjectId id = addXrecord(db.get());
    auto* record = open<DrDbXrecord>(id, DrDb::kForWrite);
    resbuf text{nullptr, 1, {}};
    text.resval.rstring = const_cast<char*>("kept");
    ASSERT_EQ(record->setFromRbChain(&text), Drft::eOk);
    record->close();
    record = open<DrDbXrecord>(id, DrDb::kForWrite);
    resbuf number{nullptr, 70, {}};
    number.resval.rint = 5;
    record->setFromRbChain(&number);
    // Cancel also ends the open, so no close follows and the next open for read is not refused.
    ASSERT_EQ(record->cancel(), Drft::eOk);
    record = open<DrDbXrecord>(id, DrDb::kForRead);
    resbuf* chain = nullptr;
    record->rbChain(&chain);
    ASSERT_NE(chain, nullptr);
    EXPECT_STREQ(chain->resval.rstring, "kept");
    // The chain was made for the caller, who has to free it.
    drutRelRb(chain);
    record->close();
}

TEST_F(Objects, XDataPerApplication)
{
    const DrDbObjectId id = addXrecord(db.get());
    DrDbObject* object = open(id, DrDb::kForWrite);
    resbuf value{nullptr, 1070, {}};
    value.resval.rint = 42;
    // Built back to front, since the application's item points at the value that follows it.
    resbuf app{&value, 1001, {}};
    app.resval.rstring = const_cast<char*>("VEXI");
    ASSERT_EQ(object->setXData(&app), Drft::eOk);
    // Group 10 lies outside the codes from 1000 up that extended data uses, so the chain is
    // refused, and the 42 set before is still there afterwards.
    resbuf bad{nullptr, 10, {}};
    app.rbnext = &bad;
    EXPECT_EQ(object->setXData(&app), Drft::eInvalidInput);
    // The application's name is matched without regard to case.
    resbuf* chain = object->xData("vexi");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->restype, 1001);
    ASSERT_NE(chain->rbnext, nullptr);
    EXPECT_EQ(chain->rbnext->resval.rint, 42);
    drutRelRb(chain);
    EXPECT_EQ(object->xData("OTHER"), nullptr);
    object->close();
}

}  // namespace
