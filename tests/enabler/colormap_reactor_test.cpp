// The colour-map dictionary reactor on the host's own flows (inserting a drawing, writing
// one out) and on the external-reference items a test hands it while a deep clone runs:
// maps of a name the destination holds are mapped onto the destination's, others copied,
// under a prefix when bound; every pair of a colour map leads to a map of the same name in
// the destination, and nothing stays open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/event_reactor.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/event.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"
#include "tests/drdb/file_test_object.h"
#include "tests/support/drawing_tables.h"

namespace {

// A map of the drawing's colour-map dictionary (made when missing), told apart from the
// others by its vertical exaggeration.
DrDbObjectId addMap(DrDbDatabase* db, const char* key, int marker)
{
    DrDbObjectId dictionaryId = VexiDbColormap::colormapDictionary(db);
    if (dictionaryId.isNull()) {
        EXPECT_EQ(VexiDbColormap::createColormapDictionary(db, dictionaryId), Drft::eOk);
    }
    DrDbObject* dictionary = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(dictionary, dictionaryId, DrDb::kForWrite), Drft::eOk);
    auto* map = new VexiDbColormap;
    map->setName(key);
    map->setVerticalExaggeration(marker);
    DrDbObjectId id;
    EXPECT_EQ(static_cast<DrDbDictionary*>(dictionary)->setAt(key, map, id), Drft::eOk);
    map->close();
    dictionary->close();
    return id;
}

// The entries of the drawing's colour-map dictionary, by name.
std::vector<std::pair<std::string, DrDbObjectId>> mapsOf(DrDbDatabase* db)
{
    std::vector<std::pair<std::string, DrDbObjectId>> entries;
    DrDbObject* object = nullptr;
    const DrDbObjectId id = VexiDbColormap::colormapDictionary(db);
    if (id.isNull() || drdbOpenDrDbObject(object, id, DrDb::kForRead) != Drft::eOk)
        return entries;
    std::unique_ptr<DrDbDictionaryIterator> it(static_cast<DrDbDictionary*>(object)->newIterator());
    for (; !it->done(); it->next())
        entries.emplace_back(it->name(), it->objectId());
    object->close();
    return entries;
}

DrDbObjectId entryOf(DrDbDatabase* db, const std::string& name)
{
    for (const auto& [key, id] : mapsOf(db))
        if (key == name)
            return id;
    return {};
}

// The marker of the map, -1 for what is no map.
int markerOf(DrDbObjectId id)
{
    VexiDbColormap* map = id.isNull() ? nullptr : VexiDbColormap::openVexiDbColormap(id, DrDb::kForRead);
    if (!map)
        return -1;
    const int marker = map->verticalExaggeration();
    map->close();
    return marker;
}

std::string nameOf(DrDbObjectId id)
{
    VexiDbColormap* map = id.isNull() ? nullptr : VexiDbColormap::openVexiDbColormap(id, DrDb::kForRead);
    if (!map)
        return {};
    const std::string name(map->name());
    map->close();
    return name;
}

// Listens after the reactor: checks, as each deep clone ends, that every colour map of the
// source the mapping names leads to a map of the same name in the destination or to
// nothing; and runs what a test gives it when a clone begins.
struct Observer final : DrRxEventReactor {
    std::function<void(DrDbDatabase*, DrDbIdMapping&)> onBegin;
    std::vector<std::string> faults;
    int mapsChecked = 0;

    void beginDeepClone(DrDbDatabase* to, DrDbIdMapping& mapping) override
    {
        if (onBegin)
            onBegin(to, mapping);
    }
    void endDeepClone(DrDbIdMapping& mapping) override
    {
        DrDbDatabase* to = nullptr;
        mapping.destDb(to);
        DrDbIdMappingIter it(mapping);
        for (; !it.done(); it.next()) {
            DrDbIdPair pair;
            it.getMap(pair);
            DrDbObject* key = nullptr;
            if (drdbOpenDrDbObject(key, pair.key(), DrDb::kForRead, true) != Drft::eOk)
                continue;
            auto* map = dynamic_cast<VexiDbColormap*>(key);
            const std::string name = map ? std::string(map->name()) : std::string();
            key->close();
            if (!map || pair.value().isNull())
                continue;
            ++mapsChecked;
            const std::string there = nameOf(pair.value());
            if (pair.value().database() != to || there.empty() ||
                (there != name && there.substr(there.size() - std::min(there.size(), name.size())) != name))
                faults.push_back(name + " -> " + there);
        }
    }
};

class ColormapReactor : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        VexiDbColormap::rxInit();
        from = std::make_unique<DrDbDatabase>();
        grey = addMap(from.get(), "GREY", 1);
        heat = addMap(from.get(), "HEAT", 2);
        drrxEvent()->addReactor(&reactor);
        drrxEvent()->addReactor(&observer);
    }
    void TearDown() override
    {
        drrxEvent()->removeReactor(&observer);
        drrxEvent()->removeReactor(&reactor);
        EXPECT_TRUE(observer.faults.empty()) << observer.faults.front();
        from.reset();
        DbTest::TearDown();
    }

    std::unique_ptr<DrDbDatabase> from;
    DrDbObjectId grey, heat;
    VexiEventReactor reactor;
    Observer observer;
};

TEST_F(ColormapReactor, InsertMapsANameTheDestinationHoldsAndCopiesTheOthers)
{
    const DrDbObjectId greyThere = addMap(db.get(), "GREY", 10);
    const DrDbObjectId dictionaryThere = VexiDbColormap::colormapDictionary(db.get());
    ASSERT_EQ(drdbInsertDrawing(db.get(), from.get()), Drft::eOk);
    EXPECT_EQ(VexiDbColormap::colormapDictionary(db.get()), dictionaryThere);
    const auto maps = mapsOf(db.get());
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(entryOf(db.get(), "GREY"), greyThere);
    EXPECT_EQ(markerOf(greyThere), 10);
    const DrDbObjectId heatThere = entryOf(db.get(), "HEAT");
    EXPECT_EQ(heatThere.database(), db.get());
    EXPECT_EQ(markerOf(heatThere), 2);
    EXPECT_EQ(nameOf(heatThere), "HEAT");
    EXPECT_GE(observer.mapsChecked, 2);
    // The source keeps its own.
    EXPECT_EQ(mapsOf(from.get()).size(), 2u);
    EXPECT_EQ(markerOf(grey), 1);
}

TEST_F(ColormapReactor, InsertIntoADrawingWithoutMapsCopiesTheWholeDictionary)
{
    ASSERT_EQ(drdbInsertDrawing(db.get(), from.get()), Drft::eOk);
    const DrDbObjectId dictionary = VexiDbColormap::colormapDictionary(db.get());
    ASSERT_FALSE(dictionary.isNull());
    EXPECT_NE(dictionary, VexiDbColormap::colormapDictionary(from.get()));
    EXPECT_EQ(markerOf(entryOf(db.get(), "GREY")), 1);
    EXPECT_EQ(markerOf(entryOf(db.get(), "HEAT")), 2);
    EXPECT_EQ(mapsOf(db.get()).size(), 2u);
    EXPECT_GE(observer.mapsChecked, 2);

    // A source without colour maps brings none.
    auto other = std::make_unique<DrDbDatabase>();
    ASSERT_EQ(drdbInsertDrawing(other.get(), std::make_unique<DrDbDatabase>().get()), Drft::eOk);
    EXPECT_TRUE(VexiDbColormap::colormapDictionary(other.get()).isNull());
}

TEST_F(ColormapReactor, AWrittenOutDrawingReopensWithItsMaps)
{
    filetest::ScratchFolder folder;
    const std::string file = folder.file("out.pld");
    ASSERT_EQ(drdbWblock(from.get(), file.c_str()), Drft::eOk);
    DrDbDatabase* raw = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(raw, file.c_str()), Drft::eOk);
    std::unique_ptr<DrDbDatabase> out(raw);
    EXPECT_EQ(mapsOf(out.get()).size(), 2u);
    EXPECT_EQ(markerOf(entryOf(out.get(), "GREY")), 1);
    EXPECT_EQ(markerOf(entryOf(out.get(), "HEAT")), 2);
}

TEST_F(ColormapReactor, WritingOutMapsTheDictionariesAndMergesEachSourceDrawingOnce)
{
    // beginWblockObjects maps what both drawings hold; a destination without maps gets none.
    auto out = std::make_unique<DrDbDatabase>();
    DrDbIdMapping bare;
    bare.setDestDb(out.get());
    reactor.beginWblockObjects(from.get(), bare);
    EXPECT_EQ(bare.numPairs(), 0);
    const DrDbObjectId greyOut = addMap(out.get(), "GREY", 10);
    DrDbIdMapping early;
    early.setDestDb(out.get());
    reactor.beginWblockObjects(from.get(), early);
    EXPECT_EQ(early.numPairs(), 2);
    DrDbIdPair pair(grey, {}, false);
    ASSERT_TRUE(early.compute(pair));
    EXPECT_EQ(pair.value(), greyOut);
    EXPECT_FALSE(pair.isCloned());
    pair.setKey(VexiDbColormap::colormapDictionary(from.get()));
    ASSERT_TRUE(early.compute(pair));
    EXPECT_EQ(pair.value(), VexiDbColormap::colormapDictionary(out.get()));
    pair.setKey(heat);
    EXPECT_FALSE(early.compute(pair));

    // The translation of a write-out of some objects: maps of two drawings named by several
    // pairs (a map the destination holds, maps left behind), and a pair of something else.
    // Each drawing is merged once, the destination's dictionary opened for change once for
    // each: the maps no pair names come along, with pairs leading to them.
    const DrDbObjectId flat = addMap(from.get(), "FLAT", 4);
    auto second = std::make_unique<DrDbDatabase>();
    const DrDbObjectId slope = addMap(second.get(), "SLOPE", 3);
    const DrDbObjectId aspect = addMap(second.get(), "ASPECT", 5);
    DrDbIdMapping mapping;
    mapping.setDestDb(out.get());
    mapping.setDeepCloneContext(DrDb::kDcWblkObjects);
    mapping.assign(DrDbIdPair(grey, greyOut, false));
    for (DrDbObjectId key : {flat, from->layerZero(), slope})
        mapping.assign(DrDbIdPair(key, {}, false));
    hosttest::recordDbEvents();
    reactor.beginDeepCloneXlation(mapping, nullptr);
    int changes = 0;
    const std::uint32_t dictionaryOut = VexiDbColormap::colormapDictionary(out.get()).serial();
    for (const hosttest::DbEvent& event : hosttest::dbEvents())
        changes += event.event == "objectOpenedForModify" && event.serial == dictionaryOut;
    EXPECT_EQ(changes, 2);
    const std::vector<std::pair<std::string, int>> expected{{"ASPECT", 5}, {"GREY", 10}, {"HEAT", 2}};
    std::vector<std::pair<std::string, int>> found;
    for (const auto& [name, id] : mapsOf(out.get()))
        found.emplace_back(name, markerOf(id));
    EXPECT_EQ(found, expected);
    for (const auto& [key, name] : {std::pair{heat, "HEAT"}, std::pair{aspect, "ASPECT"}}) {
        DrDbIdPair made(key, {}, false);
        ASSERT_TRUE(mapping.compute(made)) << name;
        EXPECT_EQ(made.value(), entryOf(out.get(), name));
    }

    // Other contexts are not its business.
    DrDbIdMapping insert;
    insert.setDestDb(second.get());
    insert.setDeepCloneContext(DrDb::kDcInsert);
    insert.assign(DrDbIdPair(grey, {}, false));
    reactor.beginDeepCloneXlation(insert, nullptr);
    EXPECT_EQ(mapsOf(second.get()).size(), 2u);
}

TEST_F(ColormapReactor, AWriteOutMarksTheSourcesMapsOnlyAfterItsMergeWorked)
{
    // The destination has no colour maps, so the merge copies the whole dictionary, for
    // which the destination's named objects must open for change. When they cannot, the
    // merge fails and the maps the mapping does not name stay unmapped: the host may
    // still clone them.
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the merge fails" : "the merge works");
        auto out = std::make_unique<DrDbDatabase>();
        DrDbIdMapping mapping;
        mapping.setDestDb(out.get());
        mapping.setDeepCloneContext(DrDb::kDcWblkObjects);
        mapping.assign(DrDbIdPair(grey, {}, false));
        if (fails)
            hosttest::failDatabase(hosttest::DbFault::upgradeOpen, Drft::eOpenForWriteElsewhere);
        reactor.beginDeepCloneXlation(mapping, nullptr);
        hosttest::clearDatabaseFaults();
        DrDbIdPair pair(heat, {}, false);
        EXPECT_EQ(mapping.compute(pair), !fails);
        EXPECT_EQ(VexiDbColormap::colormapDictionary(out.get()).isNull(), fails);
        if (!fails) {
            EXPECT_EQ(pair.value(), entryOf(out.get(), "HEAT"));
        }
        EXPECT_TRUE(hosttest::openObjects().empty());
    }
}

// A block record of the source drawing, standing for a reference's item.
DrDbObjectId blockOf(DrDbDatabase& db, const char* name) { return testdrawing::block(db, name); }

TEST_F(ColormapReactor, AnItemOfAReferenceMergesUnderItsPrefixWhileTheCloneRuns)
{
    const DrDbObjectId site = blockOf(*from, "SITE");
    struct Case {
        DrDb::DeepCloneType context;
        int activity;
        std::vector<std::pair<std::string, int>> expected;  // the destination's maps after
    };
    const Case cases[] = {
        {DrDb::kDcXrefBind, 7, {{"GREY", 10}, {"SITE$0$GREY", 1}, {"SITE$0$HEAT", 2}}},
        {DrDb::kDcXrefBind, 2, {{"GREY", 10}}},  // the record is no external reference
        {DrDb::kDcXrefBind, 3, {{"GREY", 10}}},
        {DrDb::kDcXrefBind, 0, {{"GREY", 10}}},
        {DrDb::kDcCopy, 7, {{"GREY", 10}}},  // nothing remembered from this clone
        {DrDb::kDcInsert, 7, {{"GREY", 10}, {"HEAT", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "context " << int(c.context) << " activity " << c.activity);
        auto to = std::make_unique<DrDbDatabase>();
        addMap(to.get(), "GREY", 10);
        DrDbIdMapping mapping;
        mapping.setDestDb(to.get());
        mapping.setDeepCloneContext(c.context);
        reactor.beginDeepClone(to.get(), mapping);
        reactor.xrefBindItem(db.get(), c.activity, site);
        std::vector<std::pair<std::string, int>> found;
        for (const auto& [name, id] : mapsOf(to.get()))
            found.emplace_back(name, markerOf(id));
        EXPECT_EQ(found, c.expected);
        // The pairs lead where the maps went.
        for (const auto& [key, name] : {std::pair{grey, std::string("GREY")}, std::pair{heat, std::string("HEAT")}}) {
            DrDbIdPair pair(key, {}, false);
            if (!mapping.compute(pair))
                continue;
            EXPECT_EQ(pair.value(), entryOf(to.get(), c.context == DrDb::kDcInsert ? name : "SITE$0$" + name));
        }
        reactor.endDeepClone(mapping);
    }
}

TEST_F(ColormapReactor, APrefixedNameTheDestinationHoldsIsMappedAndADestinationWithoutMapsGetsSome)
{
    const DrDbObjectId site = blockOf(*from, "SITE");
    // SITE$0$GREY is there already: GREY maps onto it, HEAT comes as SITE$0$HEAT.
    const DrDbObjectId held = addMap(db.get(), "SITE$0$GREY", 10);
    DrDbIdMapping mapping;
    mapping.setDestDb(db.get());
    mapping.setDeepCloneContext(DrDb::kDcXrefBind);
    reactor.beginDeepClone(db.get(), mapping);
    reactor.xrefBindItem(nullptr, 7, site);
    EXPECT_EQ(mapsOf(db.get()).size(), 2u);
    EXPECT_EQ(entryOf(db.get(), "SITE$0$GREY"), held);
    EXPECT_EQ(markerOf(held), 10);
    EXPECT_EQ(markerOf(entryOf(db.get(), "SITE$0$HEAT")), 2);
    DrDbIdPair pair(grey, {}, false);
    ASSERT_TRUE(mapping.compute(pair));
    EXPECT_EQ(pair.value(), held);
    EXPECT_FALSE(pair.isCloned());
    // Again, nothing more comes.
    reactor.xrefBindItem(nullptr, 7, site);
    EXPECT_EQ(mapsOf(db.get()).size(), 2u);
    reactor.abortDeepClone(mapping);

    // A drawing without a colour-map dictionary gets one, with the prefixed maps.
    auto bare = std::make_unique<DrDbDatabase>();
    DrDbIdMapping into;
    into.setDestDb(bare.get());
    into.setDeepCloneContext(DrDb::kDcXrefBind);
    reactor.beginDeepClone(bare.get(), into);
    reactor.xrefBindItem(nullptr, 7, site);
    EXPECT_EQ(markerOf(entryOf(bare.get(), "SITE$0$GREY")), 1);
    EXPECT_EQ(markerOf(entryOf(bare.get(), "SITE$0$HEAT")), 2);
    EXPECT_EQ(mapsOf(bare.get()).size(), 2u);
    reactor.endDeepClone(into);

    // Once the clone has ended or failed, nothing of it is used.
    auto later = std::make_unique<DrDbDatabase>();
    DrDbIdMapping ended;
    ended.setDestDb(later.get());
    ended.setDeepCloneContext(DrDb::kDcXrefBind);
    for (void (VexiEventReactor::*end)(DrDbIdMapping&) : {&VexiEventReactor::endDeepClone, &VexiEventReactor::abortDeepClone}) {
        reactor.beginDeepClone(later.get(), ended);
        (reactor.*end)(ended);
        reactor.xrefBindItem(nullptr, 7, site);
        EXPECT_TRUE(VexiDbColormap::colormapDictionary(later.get()).isNull());
    }
}

TEST_F(ColormapReactor, ABoundReferenceBringsTheMapsOfItsDrawing)
{
    filetest::ScratchFolder folder;
    const std::string file = folder.file("site.pld");
    ASSERT_EQ(drdbSaveDrawing(from.get(), file.c_str()), Drft::eOk);
    auto host = std::make_unique<DrDbDatabase>();
    const DrDbObjectId site = blockOf(*host, "SITE");
    DrDbObject* record = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(record, site, DrDb::kForWrite), Drft::eOk);
    ASSERT_EQ(static_cast<DrDbBlockTableRecord*>(record)->setPathName(file.c_str()), Drft::eOk);
    record->close();
    ASSERT_EQ(drdbResolveXrefs(host.get()), Drft::eOk);

    DrDbIdMapping mapping;
    mapping.setDestDb(host.get());
    mapping.setDeepCloneContext(DrDb::kDcXrefBind);
    reactor.beginDeepClone(host.get(), mapping);
    reactor.xrefBindItem(host.get(), 2, site);
    EXPECT_EQ(markerOf(entryOf(host.get(), "SITE$0$GREY")), 1);
    EXPECT_EQ(markerOf(entryOf(host.get(), "SITE$0$HEAT")), 2);
    reactor.endDeepClone(mapping);
}

TEST_F(ColormapReactor, TheHostsBindBringsTheMapsOfTheReferenceUnderItsName)
{
    filetest::ScratchFolder folder;
    const std::string file = folder.file("site.pld");
    ASSERT_EQ(drdbSaveDrawing(from.get(), file.c_str()), Drft::eOk);
    // The destination holds GREY and SITE$0$GREY of its own; another drawing has no maps.
    addMap(db.get(), "GREY", 10);
    const DrDbObjectId held = addMap(db.get(), "SITE$0$GREY", 20);
    auto bare = std::make_unique<DrDbDatabase>();
    for (DrDbDatabase* host : {db.get(), bare.get()}) {
        const DrDbObjectId site = blockOf(*host, "SITE");
        DrDbObject* record = nullptr;
        ASSERT_EQ(drdbOpenDrDbObject(record, site, DrDb::kForWrite), Drft::eOk);
        ASSERT_EQ(static_cast<DrDbBlockTableRecord*>(record)->setPathName(file.c_str()), Drft::eOk);
        record->close();
        ASSERT_EQ(drdbResolveXrefs(host), Drft::eOk);
        // The host tells nobody of the items it binds: the test does, while the clone runs.
        observer.onBegin = [&](DrDbDatabase* to, DrDbIdMapping&) { reactor.xrefBindItem(to, 2, site); };
        ASSERT_EQ(drdbBindXref(host, site), Drft::eOk);
    }
    observer.onBegin = nullptr;
    std::vector<std::pair<std::string, int>> found;
    for (const auto& [name, id] : mapsOf(db.get()))
        found.emplace_back(name, markerOf(id));
    EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{{"GREY", 10}, {"SITE$0$GREY", 20}, {"SITE$0$HEAT", 2}}));
    EXPECT_EQ(entryOf(db.get(), "SITE$0$GREY"), held);
    found.clear();
    for (const auto& [name, id] : mapsOf(bare.get()))
        found.emplace_back(name, markerOf(id));
    EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{{"SITE$0$GREY", 1}, {"SITE$0$HEAT", 2}}));
    EXPECT_GE(observer.mapsChecked, 2);
}

TEST_F(ColormapReactor, AnInsertedItemIsPrefixedWithTheNameBeforeItsBar)
{
    // The host's own records take no bar; a drawing file may hold one. The record of an
    // inserted item SITE|TREES is made so in the file of the source drawing.
    blockOf(*from, "SITE!TREES");
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(from.get(), 25, bytes), Drft::eOk);
    const std::string plain = "SITE!TREES";
    auto at = std::search(bytes.begin(), bytes.end(), plain.begin(), plain.end());
    ASSERT_NE(at, bytes.end());
    at[4] = '|';
    DrDbDatabase* raw = nullptr;
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), raw), Drft::eOk);
    std::unique_ptr<DrDbDatabase> source(raw);
    DrDbBlockTable* blocks = nullptr;
    ASSERT_EQ(source->getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
    DrDbObjectId trees;
    EXPECT_EQ(blocks->getAt("SITE|TREES", trees), Drft::eOk);
    blocks->close();
    ASSERT_FALSE(trees.isNull());

    DrDbIdMapping mapping;
    mapping.setDestDb(db.get());
    mapping.setDeepCloneContext(DrDb::kDcXrefBind);
    reactor.beginDeepClone(db.get(), mapping);
    reactor.xrefBindItem(db.get(), 7, trees);
    reactor.endDeepClone(mapping);
    EXPECT_EQ(markerOf(entryOf(db.get(), "SITE$0$GREY")), 1);
    EXPECT_EQ(markerOf(entryOf(db.get(), "SITE$0$HEAT")), 2);
    EXPECT_EQ(mapsOf(db.get()).size(), 2u);
}

}  // namespace
