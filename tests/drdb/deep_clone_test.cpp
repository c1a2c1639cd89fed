// Deep clones within one drawing: the events in order, the pairs with their flags, owned
// objects cloned along, references among the clones translated, and a failure that takes
// back what was cloned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/event.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"
#include "tests/support/drawing_tables.h"

namespace {

// Each callback adds one string to a single list, so a test can compare the whole sequence at
// once. An event out of order, missing or repeated among these four then fails the comparison.
struct Log final : DrRxEventReactor {
    std::vector<std::string> events;
    void beginDeepClone(DrDbDatabase*, DrDbIdMapping& m) override
    {
        events.push_back("beginDeepClone " + std::to_string(m.deepCloneContext()));
    }
    void beginDeepCloneXlation(DrDbIdMapping& m, Drft::ErrorStatus*) override
    {
        // The pair count is read during the callback, so it shows how much had been cloned when
        // translation began, not the final size of the mapping.
        events.push_back("beginDeepCloneXlation " + std::to_string(m.numPairs()));
    }
    void abortDeepClone(DrDbIdMapping&) override { events.push_back("abortDeepClone"); }
    void endDeepClone(DrDbIdMapping&) override { events.push_back("endDeepClone"); }
};

// The fixture listens for clone events for the whole of each test and keeps the id of model space,
// which serves both as owner of the sources and as the destination of the clones.
class DeepClone : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        // The base creates the drawing, so it has to run before model space can be looked up in
        // it.
        DbTest::SetUp();
        drrxEvent()->addReactor(&log);
        model = testdrawing::block(*db, kDrDbModelSpace);
    }
    void TearDown() override
    {
        // The event source holds a plain pointer to the log member, so the log is taken off before
        // the fixture is destroyed.
        drrxEvent()->removeReactor(&log);
        DbTest::TearDown();
    }
    DrDbObjectId append(DrDbEntity* entity) { return testdrawing::append(model, entity); }
    size_t live() const
    {
        size_t n = 0;
        // An erased object keeps its id in the list, so only ids not erased add one to the count.
        for (DrDbObjectId id : db->objectIds())
            n += !id.isErased();
        return n;
    }
    Log log;
    DrDbObjectId model;
};

TEST_F(DeepClone, ClonesWithPairsOwnedObjectsAndTranslatedReferences)
{
    const DrDbObjectId line = append(new DrDbLine({0, 0, 0}, {1, 0, 0}));
    auto* pline = new DrDb3dPolyline;
    pline->appendVertex(new DrDb3dPolylineVertex({0, 0, 0}));
    pline->appendVertex(new DrDb3dPolylineVertex({1, 1, 1}));
    const DrDbObjectId polyline = append(pline);
    // The line hears the polyline: the line's clone must hear the polyline's clone.
    auto* source = open<DrDbObject>(polyline, DrDb::kForWrite);
    source->addPersistentReactor(line);
    source->close();
    // The line owns an extension dictionary with an xrecord: its clone owns copies of both.
    source = open<DrDbObject>(line, DrDb::kForWrite);
    ASSERT_EQ(source->createExtensionDictionary(), Drft::eOk);
    const DrDbObjectId extension = source->extensionDictionary();
    source->close();
    auto* dictionary = open<DrDbDictionary>(extension, DrDb::kForWrite);
    DrDbObjectId note;
    auto* xrecord = new DrDbXrecord;
    ASSERT_EQ(dictionary->setAt("NOTE", xrecord, note), Drft::eOk);
    // The xrecord is still open after it joins the dictionary; left so, it would fail the census
    // at teardown.
    xrecord->close();
    dictionary->close();

    DrDbIdMapping mapping;
    DrArray<DrDbObjectId> ids;
    ids.append(line), ids.append(polyline);
    ASSERT_EQ(db->deepCloneObjects(ids, model, mapping), Drft::eOk);
    // Six pairs exist before translation starts: the line, the polyline, its two vertices, the
    // extension dictionary and its xrecord.
    EXPECT_EQ(log.events, (std::vector<std::string>{"beginDeepClone 1", "beginDeepCloneXlation 6", "endDeepClone"}));
    DrDbDatabase* dest = nullptr;
    EXPECT_EQ(mapping.destDb(dest), Drft::eOk);
    EXPECT_EQ(dest, db.get());

    // Each pair starts with only its key; compute looks that key up and fills in the clone's id
    // and the flags.
    DrDbIdPair linePair(line, {}, false), plinePair(polyline, {}, false);
    ASSERT_TRUE(mapping.compute(linePair) && mapping.compute(plinePair));
    EXPECT_TRUE(linePair.isCloned() && linePair.isPrimary());
    EXPECT_NE(linePair.value(), line);
    // The vertices and what the line owns cloned along: pairs of their own, not primary.
    int along = 0;
    DrDbIdMappingIter it(mapping);
    for (; !it.done(); it.next()) {
        DrDbIdPair pair;
        it.getMap(pair);
        if (pair.key() != line && pair.key() != polyline) {
            ++along;
            EXPECT_TRUE(pair.isCloned());
            EXPECT_FALSE(pair.isPrimary());
        }
    }
    // Six pairs less the two requested leave four. A pair for model space, the destination, would
    // make it five.
    EXPECT_EQ(along, 4);
    DrDbIdPair extensionPair(extension, {}, false), notePair(note, {}, false);
    ASSERT_TRUE(mapping.compute(extensionPair) && mapping.compute(notePair));
    auto* lineClone = open<DrDbObject>(linePair.value(), DrDb::kForRead);
    EXPECT_EQ(lineClone->extensionDictionary(), extensionPair.value());
    lineClone->close();
    auto* extensionClone = open<DrDbDictionary>(extensionPair.value(), DrDb::kForRead);
    DrDbObjectId noteClone;
    EXPECT_EQ(extensionClone->getAt("NOTE", noteClone), Drft::eOk);
    EXPECT_EQ(noteClone, notePair.value());
    EXPECT_EQ(extensionClone->ownerId(), linePair.value());
    extensionClone->close();
    auto* clone = open<DrDb3dPolyline>(plinePair.value(), DrDb::kForRead);
    ASSERT_NE(clone, nullptr);
    DrDbExtents box;
    ASSERT_EQ(clone->getGeomExtents(box), Drft::eOk);
    // Only the second vertex, at (1, 1, 1), has a z of 1, so the box shows that the cloned
    // polyline has its vertices.
    EXPECT_EQ(box.maxPoint().z, 1.0);
    // A count of one shows that the translated reactor took the place of the source line and was
    // not added beside it.
    ASSERT_EQ(clone->reactors()->length(), 1);
    EXPECT_EQ(drdbPersistentReactorObjectId((*clone->reactors())[0]), linePair.value());
    clone->close();
    // An object already in the mapping is not cloned again.
    log.events.clear();
    const size_t before = live();
    ASSERT_EQ(db->deepCloneObjects(ids, model, mapping), Drft::eOk);
    EXPECT_EQ(live(), before);
}

TEST_F(DeepClone, AFailureTakesBackWhatWasClonedAndFiresAbort)
{
    DrArray<DrDbObjectId> ids;
    ids.append(append(new DrDbLine({0, 0, 0}, {1, 0, 0})));
    ids.append(append(new DrDbCircle({0, 0, 0}, {0, 0, 1}, 2)));
    // Counted once both sources are in the drawing, so a later difference can come only from the
    // clone calls.
    const size_t before = live();
    // The second clone cannot join the drawing.
    hosttest::failDatabase(hosttest::DbFault::addObject, Drft::eOutOfMemory, 1, 1);
    DrDbIdMapping mapping;
    EXPECT_EQ(db->deepCloneObjects(ids, model, mapping), Drft::eOutOfMemory);
    hosttest::clearDatabaseFaults();
    // The failure comes while objects are still being cloned, so abort follows begin with no
    // translation event between.
    EXPECT_EQ(log.events, (std::vector<std::string>{"beginDeepClone 1", "abortDeepClone"}));
    EXPECT_EQ(live(), before);
    // A mapping of another context, or an owner of no drawing, is refused before anything.
    DrDbIdMapping other;
    // The clone above reported context 1; a mapping set to the insert context does not fit a clone
    // within one drawing.
    other.setDeepCloneContext(DrDb::kDcInsert);
    log.events.clear();
    EXPECT_EQ(db->deepCloneObjects(ids, model, other), Drft::eInvalidInput);
    EXPECT_EQ(db->deepCloneObjects(ids, DrDbObjectId::kNull, mapping), Drft::eNullObjectId);
    // No begin was fired for either refusal, so no abort is due.
    EXPECT_TRUE(log.events.empty());
}

}  // namespace
