// Inserting a drawing into another and writing a drawing out: the events in order, a
// reactor that merges a dictionary of its own by name, symbol tables merged, what objects
// own cloned along, references translated, and failures that leave everything as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/event.h"
#include "host/drdb/hooks.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/polylines.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"
#include "tests/drdb/file_test_object.h"
#include "tests/support/drawing_tables.h"

namespace {

constexpr const char* kMaps = "CMAP_DICT";

DrDbObjectId entryOf(DrDbObjectId dictionaryId, const char* name)
{
    DrDbObject* object = nullptr;
    DrDbObjectId id;
    if (drdbOpenDrDbObject(object, dictionaryId, DrDbDictionary::desc(), DrDb::kForRead) == Drft::eOk) {
        static_cast<DrDbDictionary*>(object)->getAt(name, id);
        object->close();
    }
    return id;
}

DrDbObjectId mapsOf(DrDbDatabase* db) { return entryOf(db->namedObjectsDictionaryId(), kMaps); }

// Does with a dictionary of xrecords what the image enabler does with its colour maps: on
// an insert merges the source's maps into the destination's by name (a name there already
// maps onto the destination's map, reference pairs only), on a write-out maps the
// dictionaries onto each other before the clone and merges each source drawing once when
// the translation begins. It logs every event it hears.
struct MapMerger final : DrRxEventReactor {
    std::vector<std::string> events;
    int merges = 0;
    // A fault armed when the clone begins, so that it lands in the clone and not in what
    // the flow did before.
    std::optional<hosttest::DbFault> fault;
    int skip = 0, count = 1;

    void wblockNotice(DrDbDatabase*) override { events.push_back("wblockNotice"); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*) override { events.push_back("beginWblock"); }
    void beginWblockObjects(DrDbDatabase* from, DrDbIdMapping& mapping) override
    {
        events.push_back("beginWblockObjects");
        DrDbDatabase* to = nullptr;
        if (mapping.destDb(to) == Drft::eOk && !mapsOf(from).isNull() && !mapsOf(to).isNull())
            mergeEntries(mapsOf(from), mapsOf(to), mapping, false);
    }
    void abortWblock(DrDbDatabase*) override { events.push_back("abortWblock"); }
    void endWblock(DrDbDatabase*) override { events.push_back("endWblock"); }
    void otherInsert(DrDbDatabase* to, DrDbIdMapping& mapping, DrDbDatabase* from) override
    {
        events.push_back("otherInsert");
        merge(to, mapping, from);
        arm();
    }
    void beginDeepClone(DrDbDatabase*, DrDbIdMapping& mapping) override
    {
        events.push_back("beginDeepClone " + std::to_string(mapping.deepCloneContext()));
        if (mapping.deepCloneContext() == DrDb::kDcWblkObjects)
            arm();
    }
    void beginDeepCloneXlation(DrDbIdMapping& mapping, Drft::ErrorStatus*) override
    {
        events.push_back("beginDeepCloneXlation");
        if (mapping.deepCloneContext() != DrDb::kDcWblkObjects)
            return;
        // Merges assign pairs while the walk goes on.
        std::vector<DrDbDatabase*> done;
        DrDbDatabase* to = nullptr;
        mapping.destDb(to);
        DrDbIdMappingIter it(mapping);
        for (; !it.done(); it.next()) {
            DrDbIdPair pair;
            it.getMap(pair);
            DrDbDatabase* from = pair.key().database();
            if (from && from != to && std::find(done.begin(), done.end(), from) == done.end() &&
                pair.key() == mapsOf(from)) {
                done.push_back(from);
                merge(to, mapping, from);
            }
        }
    }
    void abortDeepClone(DrDbIdMapping&) override { events.push_back("abortDeepClone"); }
    void endDeepClone(DrDbIdMapping&) override { events.push_back("endDeepClone"); }

    void arm()
    {
        if (fault)
            hosttest::failDatabase(*fault, Drft::eOutOfMemory, count, skip);
    }
    // Like the image enabler's, these drop what fails: the host hears nothing of it.
    void merge(DrDbDatabase* to, DrDbIdMapping& mapping, DrDbDatabase* from)
    {
        const DrDbObjectId source = mapsOf(from);
        if (source.isNull())
            return;
        ++merges;
        if (!mapsOf(to).isNull()) {
            mergeEntries(source, mapsOf(to), mapping, true);
            return;
        }
        // The destination has none: the whole dictionary comes along.
        DrDbObject *maps = nullptr, *named = nullptr, *made = nullptr;
        if (drdbOpenDrDbObject(maps, source, DrDb::kForRead) != Drft::eOk)
            return;
        if (drdbOpenDrDbObject(named, to->namedObjectsDictionaryId(), DrDb::kForWrite) == Drft::eOk) {
            maps->deepClone(named, made, mapping, true);
            if (made)
                made->close();
            named->close();
        }
        maps->close();
    }
    void mergeEntries(DrDbObjectId source, DrDbObjectId dest, DrDbIdMapping& mapping, bool copy)
    {
        mapping.assign(DrDbIdPair(source, dest, false, false, true));
        DrDbObject *from = nullptr, *to = nullptr;
        if (drdbOpenDrDbObject(from, source, DrDb::kForRead) != Drft::eOk)
            return;
        if (drdbOpenDrDbObject(to, dest, DrDb::kForWrite) != Drft::eOk) {
            from->close();
            return;
        }
        std::unique_ptr<DrDbDictionaryIterator> it(static_cast<DrDbDictionary*>(from)->newIterator());
        for (; !it->done(); it->next()) {
            DrDbObjectId there;
            if (static_cast<DrDbDictionary*>(to)->getAt(it->name(), there) == Drft::eOk) {
                mapping.assign(DrDbIdPair(it->objectId(), there, false, false, true));
            } else if (copy) {
                DrDbObject *entry = nullptr, *made = nullptr;
                if (it->getObject(entry, DrDb::kForRead) != Drft::eOk)
                    break;
                entry->deepClone(to, made, mapping, true);
                entry->close();
                if (made)
                    made->close();
            }
        }
        to->close();
        from->close();
    }
};

DrDbObjectId addMap(DrDbDatabase* db, const char* name, int value)
{
    DrDbObjectId maps = mapsOf(db);
    DrDbObject* dictionary = nullptr;
    if (maps.isNull()) {
        EXPECT_EQ(drdbOpenDrDbObject(dictionary, db->namedObjectsDictionaryId(), DrDb::kForWrite), Drft::eOk);
        auto* made = new DrDbDictionary;
        maps = filetest::addTo(static_cast<DrDbDictionary*>(dictionary), kMaps, made);
        made->close();
        dictionary->close();
    }
    EXPECT_EQ(drdbOpenDrDbObject(dictionary, maps, DrDb::kForWrite), Drft::eOk);
    auto* map = new DrDbXrecord;
    const DrDbObjectId id = filetest::addTo(static_cast<DrDbDictionary*>(dictionary), name, map);
    resbuf* chain = drutNewRb(RTLONG);
    chain->resval.rlong = value;
    map->setFromRbChain(chain);
    drutRelRb(chain);
    map->close();
    dictionary->close();
    return id;
}

long mapValue(DrDbObjectId id)
{
    DrDbObject* object = nullptr;
    long value = -1;
    if (drdbOpenDrDbObject(object, id, DrDbXrecord::desc(), DrDb::kForRead) != Drft::eOk)
        return value;
    resbuf* chain = nullptr;
    static_cast<DrDbXrecord*>(object)->rbChain(&chain);
    if (chain)
        value = chain->resval.rlong;
    drutRelRb(chain);
    object->close();
    return value;
}

size_t live(const DrDbDatabase* db)
{
    size_t n = 0;
    for (DrDbObjectId id : db->objectIds())
        n += !id.isErased();
    return n;
}

// The source drawing: a line on layer "Walls", a 3-D polyline of two vertices, the maps
// GREY and HEAT, and a custom object that points at the line (soft) and at HEAT (hard).
struct Source {
    DrDbObjectId walls, line, polyline, grey, heat, custom;
};

class CloneFlows : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        filetest::FileTestObject::registerClass();
        from = std::make_unique<DrDbDatabase>();
        drrxEvent()->addReactor(&merger);
        s.walls = testdrawing::layer(*from, "Walls", 1);
        const DrDbObjectId model = testdrawing::block(*from, kDrDbModelSpace);
        auto* line = new DrDbLine({0, 0, 0}, {1, 0, 0});
        line->setLayer(s.walls);
        s.line = testdrawing::append(model, line);
        auto* pline = new DrDb3dPolyline;
        pline->appendVertex(new DrDb3dPolylineVertex({0, 0, 0}));
        pline->appendVertex(new DrDb3dPolylineVertex({1, 1, 1}));
        s.polyline = testdrawing::append(model, pline);
        s.grey = addMap(from.get(), "GREY", 1);
        s.heat = addMap(from.get(), "HEAT", 2);
        DrDbObject* named = nullptr;
        ASSERT_EQ(drdbOpenDrDbObject(named, from->namedObjectsDictionaryId(), DrDb::kForWrite), Drft::eOk);
        auto* custom = new filetest::FileTestObject;
        custom->real = 7.5;
        custom->softPointer = s.line;
        custom->hardPointer = s.heat;
        s.custom = filetest::addTo(static_cast<DrDbDictionary*>(named), "TESTS", custom);
        custom->close();
        named->close();
    }
    void TearDown() override
    {
        drrxEvent()->removeReactor(&merger);
        from.reset();
        DbTest::TearDown();
        filetest::FileTestObject::unregisterClass();
    }
    std::unique_ptr<DrDbDatabase> from;
    Source s;
    MapMerger merger;
};

// What the tests find of the source in a destination drawing.
struct Found {
    DrDbObjectId line, walls, custom;
    int lines = 0, vertices = 0;
    double customReal = 0;
    DrDbObjectId customSoft, customHard, lineOwner;
};

Found look(DrDbDatabase* db)
{
    Found found;
    DrDbLayerTable* layers = nullptr;
    EXPECT_EQ(db->getSymbolTable(layers, DrDb::kForRead), Drft::eOk);
    layers->getAt("Walls", found.walls);
    layers->close();
    const DrDbObjectId model = testdrawing::block(*db, kDrDbModelSpace);
    DrDbObject* block = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(block, model, DrDb::kForRead), Drft::eOk);
    DrDbBlockTableRecordIterator* raw = nullptr;
    static_cast<DrDbBlockTableRecord*>(block)->newIterator(raw);
    std::unique_ptr<DrDbBlockTableRecordIterator> it(raw);
    for (; !it->done(); it->step()) {
        DrDbEntity* entity = nullptr;
        EXPECT_EQ(it->getEntity(entity, DrDb::kForRead), Drft::eOk);
        if (auto* line = dynamic_cast<DrDbLine*>(entity)) {
            ++found.lines;
            found.line = line->objectId();
            found.lineOwner = line->ownerId();
            EXPECT_EQ(line->layerId(), found.walls);
        } else if (auto* pline = dynamic_cast<DrDb3dPolyline*>(entity)) {
            DrDbObjectIterator* vertices = pline->vertexIterator();
            for (; !vertices->done(); vertices->step())
                ++found.vertices;
            delete vertices;
        }
        entity->close();
    }
    block->close();
    found.custom = entryOf(db->namedObjectsDictionaryId(), "TESTS");
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, found.custom, DrDb::kForRead) == Drft::eOk) {
        if (auto* custom = dynamic_cast<filetest::FileTestObject*>(object)) {
            found.customReal = custom->real;
            found.customSoft = custom->softPointer;
            found.customHard = custom->hardPointer;
        }
        object->close();
    }
    return found;
}

TEST_F(CloneFlows, InsertMergesByNameClonesWhatIsOwnedAndTranslatesReferences)
{
    // The destination has GREY (of another value) and a layer "Walls" of its own.
    const DrDbObjectId greyThere = addMap(db.get(), "GREY", 10);
    const DrDbObjectId wallsThere = testdrawing::layer(*db, "Walls", 3);
    const DrDbObjectId mapsThere = mapsOf(db.get());
    ASSERT_EQ(drdbInsertDrawing(db.get(), from.get()), Drft::eOk);
    EXPECT_EQ(merger.events, (std::vector<std::string>{"beginDeepClone 9", "otherInsert", "beginDeepCloneXlation",
                                                       "endDeepClone"}));
    // GREY maps onto the destination's, HEAT is copied with its value.
    EXPECT_EQ(mapsOf(db.get()), mapsThere);
    EXPECT_EQ(entryOf(mapsThere, "GREY"), greyThere);
    EXPECT_EQ(mapValue(greyThere), 10);
    const DrDbObjectId heat = entryOf(mapsThere, "HEAT");
    ASSERT_FALSE(heat.isNull());
    EXPECT_NE(heat, s.heat);
    EXPECT_EQ(mapValue(heat), 2);

    const Found found = look(db.get());
    EXPECT_EQ(found.walls, wallsThere);
    EXPECT_EQ(found.lines, 1);
    EXPECT_EQ(found.vertices, 2);
    EXPECT_EQ(found.line.database(), db.get());
    // The custom object came with its data; its pointers lead to the clones.
    EXPECT_EQ(found.customReal, 7.5);
    EXPECT_EQ(found.customSoft, found.line);
    EXPECT_EQ(found.customHard, heat);
    // The source is as it was.
    EXPECT_EQ(mapValue(s.heat), 2);
    EXPECT_EQ(look(from.get()).line, s.line);

    // Into a drawing without the maps the whole dictionary comes, once.
    auto other = std::make_unique<DrDbDatabase>();
    merger.merges = 0;
    ASSERT_EQ(drdbInsertDrawing(other.get(), from.get()), Drft::eOk);
    EXPECT_EQ(merger.merges, 1);
    EXPECT_EQ(mapValue(entryOf(mapsOf(other.get()), "GREY")), 1);
    EXPECT_EQ(mapValue(entryOf(mapsOf(other.get()), "HEAT")), 2);
    EXPECT_EQ(look(other.get()).customHard, entryOf(mapsOf(other.get()), "HEAT"));
    EXPECT_EQ(drdbInsertDrawing(db.get(), db.get()), Drft::eInvalidInput);
}

TEST_F(CloneFlows, WriteOutMakesAFileThatReopensWithTheClones)
{
    filetest::ScratchFolder folder;
    const std::string file = folder.file("out.pld");
    ASSERT_EQ(drdbWblock(from.get(), file.c_str()), Drft::eOk);
    EXPECT_EQ(merger.events,
              (std::vector<std::string>{"wblockNotice", "beginWblock", "beginWblockObjects", "beginDeepClone 11",
                                        "beginDeepCloneXlation", "endDeepClone", "endWblock"}));
    EXPECT_EQ(merger.merges, 1);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(read, file.c_str()), Drft::eOk);
    std::unique_ptr<DrDbDatabase> out(read);
    const Found found = look(out.get());
    EXPECT_FALSE(found.walls.isNull());
    EXPECT_EQ(found.lines, 1);
    EXPECT_EQ(found.vertices, 2);
    EXPECT_EQ(found.lineOwner, testdrawing::block(*out, kDrDbModelSpace));
    EXPECT_EQ(found.customReal, 7.5);
    EXPECT_EQ(found.customSoft, found.line);
    EXPECT_EQ(found.customHard, entryOf(mapsOf(out.get()), "HEAT"));
    EXPECT_EQ(mapValue(entryOf(mapsOf(out.get()), "GREY")), 1);
}

TEST_F(CloneFlows, AProxyClonesWithItsDataAndItsReferencesTranslated)
{
    // Read without its class, the custom object is a proxy; inserted elsewhere, saved and
    // read with the class again, it points at the clones in its new drawing.
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(from.get(), 25, bytes), Drft::eOk);
    filetest::FileTestObject::unregisterClass();
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
    std::unique_ptr<DrDbDatabase> proxied(read);
    // Handles of the destination that the source's would hit.
    for (int k = 0; k < 40; ++k)
        testdrawing::append(testdrawing::block(*db, kDrDbModelSpace), new DrDbPoint({double(k), 0, 0}));
    ASSERT_EQ(drdbInsertDrawing(db.get(), proxied.get()), Drft::eOk);
    DrDbObject* clone = open(look(db.get()).custom, DrDb::kForRead);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->isProxy());
    clone->close();
    proxied.reset();
    bytes.clear();
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, bytes), Drft::eOk);
    filetest::FileTestObject::registerClass();
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
    std::unique_ptr<DrDbDatabase> again(read);
    const Found found = look(again.get());
    EXPECT_EQ(found.customReal, 7.5);
    EXPECT_EQ(found.customSoft, found.line);
    EXPECT_FALSE(found.line.isNull());
    EXPECT_EQ(found.customHard, entryOf(mapsOf(again.get()), "HEAT"));
}

TEST_F(CloneFlows, AFaultLeavesTheDestinationAsItWasAndWritesNoFile)
{
    struct Case {
        hosttest::DbFault site;
        int skip, count;
        bool inClone;  // the clone fails, not the file
    };
    const Case cases[] = {
        {hosttest::DbFault::addObject, 2, 1, true},
        {hosttest::DbFault::openById, 5, 1, true},
        {hosttest::DbFault::openByClass, 3, 1, true},
        // Every item from the 20th on: a clone's copy, its translation or the file's.
        {hosttest::DbFault::filerItem, 20, 1 << 20, true},
        {hosttest::DbFault::fileSave, 0, 1, false},
    };
    filetest::ScratchFolder folder;
    const std::string file = folder.file("out.pld");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.site));
        merger.events.clear();
        merger.fault = c.site, merger.skip = c.skip, merger.count = c.count;
        EXPECT_NE(drdbWblock(from.get(), file.c_str()), Drft::eOk);
        hosttest::clearDatabaseFaults();
        const std::vector<std::string> tail = c.inClone ? std::vector<std::string>{"abortDeepClone", "abortWblock"}
                                                        : std::vector<std::string>{"endDeepClone", "abortWblock"};
        ASSERT_GE(merger.events.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(merger.events.end() - 2, merger.events.end()), tail);
        EXPECT_TRUE(folder.names().empty());
        dbtest::expectNothingOpen();
        if (!c.inClone)
            continue;
        merger.events.clear();
        const size_t before = live(db.get());
        EXPECT_NE(drdbInsertDrawing(db.get(), from.get()), Drft::eOk);
        hosttest::clearDatabaseFaults();
        EXPECT_EQ(merger.events.back(), "abortDeepClone");
        EXPECT_EQ(live(db.get()), before);
        EXPECT_TRUE(look(db.get()).custom.isNull());
        EXPECT_TRUE(mapsOf(db.get()).isNull());
        dbtest::expectNothingOpen();
    }
    merger.fault.reset();
}

}  // namespace
