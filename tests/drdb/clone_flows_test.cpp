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
#include "host/drdb/entity.h"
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

using testdrawing::entryOf;

DrDbObjectId mapsOf(DrDbDatabase* db) { return entryOf(db->namedObjectsDictionaryId(), kMaps); }

// Does with a dictionary of xrecords what the image enabler does with its colour maps: on
// an insert merges the source's maps into the destination's by name (a name there already
// maps onto the destination's map, reference pairs only), on a write-out maps the
// dictionaries onto each other before the clone and merges each source drawing once when
// the translation begins. It logs every event it hears.
struct MapMerger final : DrRxEventReactor {
    std::vector<std::string> events;
    int merges = 0;
    Drft::ErrorStatus refused = Drft::eOk;  // the write open a prefixed merge was refused
    // A fault armed when the clone begins, so that it lands in the clone and not in what
    // the flow did before.
    std::optional<hosttest::DbFault> fault;
    int skip = 0, count = 1;

    void wblockNotice(DrDbDatabase*) override { events.push_back("wblockNotice"); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*) override { events.push_back("beginWblock"); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*, const DrGePoint3d*& at) override
    {
        events.push_back(at && *at == DrGePoint3d() ? "beginWblock at the origin" : "beginWblock elsewhere");
    }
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
        if (mapping.deepCloneContext() == DrDb::kDcWblkObjects || mapping.deepCloneContext() == DrDb::kDcXrefBind)
            arm();
    }
    void beginDeepCloneXlation(DrDbIdMapping& mapping, Drft::ErrorStatus*) override
    {
        events.push_back("beginDeepCloneXlation");
        if (mapping.deepCloneContext() == DrDb::kDcXrefBind)
            bind(mapping);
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

    // Binding, what the image enabler's reactor does when told of the record being bound:
    // the maps of the drawing it stands for merged under the record's name. The record is
    // what the referenced drawing's model space maps onto.
    void bind(DrDbIdMapping& mapping)
    {
        DrDbDatabase *from = nullptr, *to = nullptr;
        mapping.origDb(from), mapping.destDb(to);
        DrDbIdPair model(blockIn(from, kDrDbModelSpace), DrDbObjectId::kNull, false);
        DrDbObject* record = nullptr;
        if (!mapping.compute(model) ||
            drdbOpenDrDbObject(record, model.value(), DrDbBlockTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
            return;
        const std::string prefix = static_cast<DrDbBlockTableRecord*>(record)->name();
        DrDbDatabase* source = static_cast<DrDbBlockTableRecord*>(record)->xrefDatabase(false);
        record->close();
        if (!source || mapsOf(source).isNull())
            return;
        ++merges;
        if (!mapsOf(to).isNull()) {
            mergeEntries(mapsOf(source), mapsOf(to), mapping, true, prefix);
            return;
        }
        // The enabler's reactor makes the dictionary while it holds the named objects open
        // for read: this host refuses the write open beside it, and nothing is merged.
        DrDbObject *named = nullptr, *writing = nullptr;
        if (drdbOpenDrDbObject(named, to->namedObjectsDictionaryId(), DrDb::kForRead) != Drft::eOk)
            return;
        refused = drdbOpenDrDbObject(writing, to->namedObjectsDictionaryId(), DrDb::kForWrite);
        if (writing)
            writing->close();
        named->close();
    }
    static DrDbObjectId blockIn(DrDbDatabase* db, const char* name)
    {
        DrDbBlockTable* blocks = nullptr;
        DrDbObjectId id;
        if (db->getSymbolTable(blocks, DrDb::kForRead) == Drft::eOk) {
            blocks->getAt(name, id);
            blocks->close();
        }
        return id;
    }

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
            DrDbObjectId id;
            if (made) {
                static_cast<DrDbDictionary*>(named)->setAt(kMaps, made, id);
                made->close();
            }
            named->close();
        }
        maps->close();
    }
    // With a prefix (binding), an entry GREY goes under PREFIX$0$GREY.
    void mergeEntries(DrDbObjectId source, DrDbObjectId dest, DrDbIdMapping& mapping, bool copy,
                      const std::string& prefix = std::string())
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
            const std::string name = prefix.empty() ? it->name() : prefix + "$0$" + it->name();
            if (static_cast<DrDbDictionary*>(to)->getAt(name.c_str(), there) == Drft::eOk) {
                mapping.assign(DrDbIdPair(it->objectId(), there, false, false, true));
            } else if (copy) {
                DrDbObject *entry = nullptr, *made = nullptr;
                if (it->getObject(entry, DrDb::kForRead) != Drft::eOk)
                    break;
                entry->deepClone(to, made, mapping, true);
                entry->close();
                if (made) {
                    static_cast<DrDbDictionary*>(to)->setAt(name.c_str(), made, there);
                    made->close();
                }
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

// What a block holds, by kind; the layer of its line and the block its reference shows.
struct Contents {
    int lines = 0, vertices = 0, references = 0, circles = 0, points = 0;
    DrDbObjectId line, lineLayer, lineOwner, shown;
};

Contents contentsOf(DrDbObjectId blockId)
{
    Contents found;
    DrDbObject* block = nullptr;
    if (drdbOpenDrDbObject(block, blockId, DrDbBlockTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
        return found;
    DrDbBlockTableRecordIterator* raw = nullptr;
    static_cast<DrDbBlockTableRecord*>(block)->newIterator(raw);
    std::unique_ptr<DrDbBlockTableRecordIterator> it(raw);
    for (; !it->done(); it->step()) {
        DrDbEntity* entity = nullptr;
        EXPECT_EQ(it->getEntity(entity, DrDb::kForRead), Drft::eOk);
        if (auto* line = dynamic_cast<DrDbLine*>(entity)) {
            ++found.lines;
            found.line = line->objectId();
            found.lineLayer = line->layerId();
            found.lineOwner = line->ownerId();
        } else if (auto* pline = dynamic_cast<DrDb3dPolyline*>(entity)) {
            std::unique_ptr<DrDbObjectIterator> vertices(pline->vertexIterator());
            for (; !vertices->done(); vertices->step())
                ++found.vertices;
        } else if (auto* reference = dynamic_cast<DrDbBlockReference*>(entity)) {
            ++found.references;
            found.shown = reference->blockTableRecord();
        }
        found.circles += dynamic_cast<DrDbCircle*>(entity) != nullptr;
        found.points += dynamic_cast<DrDbPoint*>(entity) != nullptr;
        entity->close();
    }
    block->close();
    return found;
}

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
    const Contents model = contentsOf(testdrawing::block(*db, kDrDbModelSpace));
    found.lines = model.lines, found.vertices = model.vertices;
    found.line = model.line, found.lineOwner = model.lineOwner;
    if (!model.line.isNull()) {
        EXPECT_EQ(model.lineLayer, found.walls);
    }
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

DrDbObjectId recordNamed(DrDbDatabase* db, DrDbObjectId tableId, const char* name)
{
    DrDbObject* table = nullptr;
    DrDbObjectId id;
    EXPECT_EQ(drdbOpenDrDbObject(table, tableId, DrDbSymbolTable::desc(), DrDb::kForRead), Drft::eOk);
    static_cast<DrDbSymbolTable*>(table)->getAt(name, id);
    table->close();
    EXPECT_TRUE(id.isNull() || id.database() == db);
    return id;
}

// The source with a block TREE (a circle) shown once in model space and a point in paper
// space, saved where a drawing's external reference SITE finds it.
class BindFlows : public CloneFlows {
protected:
    void SetUp() override
    {
        CloneFlows::SetUp();
        const DrDbObjectId tree = testdrawing::block(*from, "TREE");
        testdrawing::append(tree, new DrDbCircle({0, 0, 0}, {0, 0, 1}, 2));
        testdrawing::append(testdrawing::block(*from, kDrDbModelSpace), new DrDbBlockReference({5, 5, 0}, tree));
        testdrawing::append(testdrawing::block(*from, kDrDbPaperSpace), new DrDbPoint({1, 1, 0}));
        ASSERT_EQ(drdbSaveDrawing(from.get(), file.c_str()), Drft::eOk);
    }
    DrDbObjectId attach(DrDbDatabase& host)
    {
        const DrDbObjectId site = testdrawing::block(host, "SITE");
        DrDbBlockTableRecord* record = open<DrDbBlockTableRecord>(site, DrDb::kForWrite);
        record->setPathName(file.c_str());
        record->close();
        EXPECT_EQ(drdbResolveXrefs(&host), Drft::eOk);
        return site;
    }
    // What the record stands for, and its path.
    std::pair<DrDbDatabase*, std::string> referenceOf(DrDbObjectId site)
    {
        DrDbBlockTableRecord* record = open<DrDbBlockTableRecord>(site, DrDb::kForRead);
        const char* path = "";
        record->pathName(path);
        std::pair<DrDbDatabase*, std::string> found(record->xrefDatabase(false), path);
        record->close();
        return found;
    }
    filetest::ScratchFolder folder;
    const std::string file = folder.file("site.pld");
};

TEST_F(BindFlows, TheReferenceBecomesAPlainBlockWithItsRecordsPrefixed)
{
    // The drawing has SITE$0$GREY and a layer SITE$0$Walls of its own already.
    const DrDbObjectId greyThere = addMap(db.get(), "SITE$0$GREY", 10);
    const DrDbObjectId wallsThere = testdrawing::layer(*db, "SITE$0$Walls", 3);
    const DrDbObjectId site = attach(*db);
    const int modelLines = contentsOf(testdrawing::block(*db, kDrDbModelSpace)).lines;
    ASSERT_NE(referenceOf(site).first, nullptr);
    merger.events.clear();
    ASSERT_EQ(drdbBindXref(db.get(), site), Drft::eOk);
    EXPECT_EQ(merger.events,
              (std::vector<std::string>{"beginDeepClone 3", "beginDeepCloneXlation", "endDeepClone"}));
    EXPECT_EQ(referenceOf(site), (std::pair<DrDbDatabase*, std::string>(nullptr, "")));

    // The record holds model space's entities: the line on the prefixed layer that was
    // there, the polyline with its vertices, the reference showing the prefixed TREE.
    const Contents inside = contentsOf(site);
    EXPECT_EQ(inside.lines, 1);
    EXPECT_EQ(inside.vertices, 2);
    EXPECT_EQ(inside.lineLayer, wallsThere);
    EXPECT_EQ(inside.points, 0);
    ASSERT_EQ(inside.references, 1);
    const DrDbObjectId tree = recordNamed(db.get(), db->blockTableId(), "SITE$0$TREE");
    EXPECT_EQ(inside.shown, tree);
    EXPECT_EQ(contentsOf(tree).circles, 1);
    EXPECT_EQ(contentsOf(testdrawing::block(*db, kDrDbModelSpace)).lines, modelLines);
    // Records every drawing has keep their names; paper space stays behind.
    EXPECT_TRUE(recordNamed(db.get(), db->layerTableId(), "SITE$0$0").isNull());
    EXPECT_TRUE(recordNamed(db.get(), db->blockTableId(), "*SITE$0$Paper_Space").isNull());
    EXPECT_TRUE(recordNamed(db.get(), db->blockTableId(), "TREE").isNull());
    EXPECT_TRUE(recordNamed(db.get(), db->linetypeTableId(), "SITE$0$ByLayer").isNull());
    EXPECT_FALSE(recordNamed(db.get(), db->textStyleTableId(), "SITE$0$Standard").isNull());

    // The maps merged under the prefix: SITE$0$GREY mapped onto the one there, HEAT copied.
    EXPECT_EQ(merger.merges, 1);
    EXPECT_EQ(entryOf(mapsOf(db.get()), "SITE$0$GREY"), greyThere);
    EXPECT_EQ(mapValue(greyThere), 10);
    EXPECT_EQ(mapValue(entryOf(mapsOf(db.get()), "SITE$0$HEAT")), 2);
    EXPECT_TRUE(entryOf(mapsOf(db.get()), "HEAT").isNull());
    // Nothing carried the custom object along.
    EXPECT_TRUE(entryOf(db->namedObjectsDictionaryId(), "TESTS").isNull());

    // Into a drawing without the maps, the prefixed merge is refused its write open
    // and merges nothing; the bind goes on.
    DrDbDatabase other;
    const DrDbObjectId otherSite = attach(other);
    merger.merges = 0;
    ASSERT_EQ(drdbBindXref(&other, otherSite), Drft::eOk);
    EXPECT_EQ(merger.merges, 1);
    EXPECT_EQ(merger.refused, Drft::eWriteRefusedWhileRead);
    EXPECT_TRUE(mapsOf(&other).isNull());
    EXPECT_EQ(contentsOf(otherSite).lines, 1);
}

// The bound drawing's own references come along as references of the host, resolved at
// once to the drawings read for them already (none is read again); one whose file did not
// read stays unresolved, and the bind goes on.
TEST_F(BindFlows, TheReferencesOfTheBoundDrawingAreTheHostsAtOnce)
{
    DrDbDatabase middle;
    for (const auto& [name, path] : {std::pair<const char*, std::string>{"INNER", file},
                                     std::pair<const char*, std::string>{"GONE", folder.file("gone.pld")}}) {
        DrDbBlockTableRecord* record = open<DrDbBlockTableRecord>(testdrawing::block(middle, name), DrDb::kForWrite);
        record->setPathName(path.c_str());
        record->close();
    }
    const std::string middleFile = folder.file("middle.pld");
    ASSERT_EQ(drdbSaveDrawing(&middle, middleFile.c_str()), Drft::eOk);
    const DrDbObjectId site = testdrawing::block(*db, "MIDDLE");
    DrDbBlockTableRecord* record = open<DrDbBlockTableRecord>(site, DrDb::kForWrite);
    record->setPathName(middleFile.c_str());
    record->close();
    EXPECT_EQ(drdbResolveXrefs(db.get()), Drft::eFileAccessRefused);
    DrDbDatabase* read = referenceOf(site).first;
    ASSERT_NE(read, nullptr);
    DrDbDatabase* inner = referenceOf(recordNamed(read, read->blockTableId(), "INNER")).first;
    ASSERT_NE(inner, nullptr);

    ASSERT_EQ(drdbBindXref(db.get(), site), Drft::eOk);
    EXPECT_EQ(referenceOf(recordNamed(db.get(), db->blockTableId(), "MIDDLE$0$INNER")),
              (std::pair<DrDbDatabase*, std::string>(inner, file)));
    EXPECT_EQ(referenceOf(recordNamed(db.get(), db->blockTableId(), "MIDDLE$0$GONE")).first, nullptr);
}

TEST_F(BindFlows, OnlyAResolvedReferenceBinds)
{
    const DrDbObjectId site = testdrawing::block(*db, "SITE");
    // Not a reference; then one never resolved; then one to a missing file.
    EXPECT_EQ(drdbBindXref(db.get(), site), Drft::eInvalidInput);
    DrDbBlockTableRecord* record = open<DrDbBlockTableRecord>(site, DrDb::kForWrite);
    record->setPathName(folder.file("missing.pld").c_str());
    record->close();
    EXPECT_EQ(drdbBindXref(db.get(), site), Drft::eKeyNotFound);
    EXPECT_EQ(drdbResolveXrefs(db.get()), Drft::eFileAccessRefused);
    EXPECT_EQ(drdbBindXref(db.get(), site), Drft::eFileAccessRefused);
    EXPECT_EQ(drdbBindXref(db.get(), DrDbObjectId::kNull), Drft::eNullObjectId);
    EXPECT_EQ(drdbBindXref(from.get(), site), Drft::eWrongDatabase);
    EXPECT_TRUE(merger.events.empty());
}

TEST_F(CloneFlows, WriteOutMakesAFileThatReopensWithTheClones)
{
    filetest::ScratchFolder folder;
    const std::string file = folder.file("out.pld");
    ASSERT_EQ(from->setInsunits(DrDb::kUnitsFeet), Drft::eOk);
    ASSERT_EQ(from->setClayer(s.walls), Drft::eOk);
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
    EXPECT_EQ(out->clayer(), found.walls);
    EXPECT_EQ(out->insunits(), DrDb::kUnitsFeet);
    EXPECT_EQ(found.lines, 1);
    EXPECT_EQ(found.vertices, 2);
    EXPECT_EQ(found.lineOwner, testdrawing::block(*out, kDrDbModelSpace));
    EXPECT_EQ(found.customReal, 7.5);
    EXPECT_EQ(found.customSoft, found.line);
    EXPECT_EQ(found.customHard, entryOf(mapsOf(out.get()), "HEAT"));
    EXPECT_EQ(mapValue(entryOf(mapsOf(out.get()), "GREY")), 1);
}

// A drawing through a drawing file's bytes or through exchange text, and back.
std::string written(DrDbDatabase* db, bool asText)
{
    std::string text;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(asText ? drdbWriteDrawingText(db, text) : drdbWriteDrawing(db, 25, bytes), Drft::eOk);
    return asText ? text : std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<DrDbDatabase> readBack(const std::string& data, bool asText)
{
    DrDbDatabase* read = nullptr;
    EXPECT_EQ(asText ? drdbReadDrawingText(data.data(), data.size(), read)
                     : drdbReadDrawing(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), read),
              Drft::eOk);
    return std::unique_ptr<DrDbDatabase>(read);
}

TEST_F(CloneFlows, WritingEntitiesOutBringsWhatTheyCarryAndTheHeader)
{
    const DrDbObjectId model = testdrawing::block(*from, kDrDbModelSpace), tree = testdrawing::block(*from, "TREE");
    testdrawing::append(tree, new DrDbCircle({0, 0, 0}, {0, 0, 1}, 2));
    const DrDbObjectId reference = testdrawing::append(model, new DrDbBlockReference({5, 5, 0}, tree));
    // The line's extension dictionary holds a note that points at GREY (hard) and at the
    // polyline (soft), which stays behind.
    DrDbObject* line = open(s.line, DrDb::kForWrite);
    ASSERT_EQ(line->createExtensionDictionary(), Drft::eOk);
    const DrDbObjectId extension = line->extensionDictionary();
    line->close();
    auto* note = new filetest::FileTestObject;
    note->real = 1.25, note->hardPointer = s.grey, note->softPointer = s.polyline;
    DrDbDictionary* dictionary = open<DrDbDictionary>(extension, DrDb::kForWrite);
    filetest::addTo(dictionary, "NOTE", note);
    note->close();
    dictionary->close();
    ASSERT_EQ(from->setInsunits(DrDb::kUnitsMeters), Drft::eOk);
    ASSERT_EQ(from->setClayer(s.walls), Drft::eOk);
    ASSERT_EQ(from->setFacetres(2.5), Drft::eOk);

    filetest::ScratchFolder folder;
    const std::string file = folder.file("chosen.pld");
    DrArray<DrDbObjectId> ids;
    ids.append(s.line), ids.append(reference);
    ASSERT_EQ(drdbWblockObjects(from.get(), ids, file.c_str()), Drft::eOk);
    EXPECT_EQ(merger.events, (std::vector<std::string>{"wblockNotice", "beginWblock at the origin",
                                                       "beginWblockObjects", "beginDeepClone 11",
                                                       "beginDeepCloneXlation", "endDeepClone", "endWblock"}));
    // GREY's drawing is merged once, however many pairs draw on it.
    EXPECT_EQ(merger.merges, 1);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(read, file.c_str()), Drft::eOk);
    std::unique_ptr<DrDbDatabase> out(read);

    // The chosen entities only, with the layer and the block they carry.
    const Contents inside = contentsOf(testdrawing::block(*out, kDrDbModelSpace));
    EXPECT_EQ(inside.lines, 1);
    EXPECT_EQ(inside.references, 1);
    EXPECT_EQ(inside.vertices + inside.circles, 0);
    const DrDbObjectId walls = recordNamed(out.get(), out->layerTableId(), "Walls");
    EXPECT_EQ(inside.lineLayer, walls);
    EXPECT_EQ(inside.shown, recordNamed(out.get(), out->blockTableId(), "TREE"));
    EXPECT_EQ(contentsOf(inside.shown).circles, 1);
    // The header, the current layer brought over.
    EXPECT_EQ(out->clayer(), walls);
    EXPECT_EQ(out->insunits(), DrDb::kUnitsMeters);
    EXPECT_EQ(out->facetres(), 2.5);
    // The note came in the line's own dictionary, its hard pointer brought GREY (and the
    // maps' dictionary with it), its soft pointer found nothing.
    DrDbObject* lineOut = open(inside.line, DrDb::kForRead);
    const DrDbObjectId noteOut = entryOf(lineOut->extensionDictionary(), "NOTE");
    lineOut->close();
    auto* noteRead = open<filetest::FileTestObject>(noteOut, DrDb::kForRead);
    ASSERT_NE(noteRead, nullptr);
    EXPECT_EQ(noteRead->real, 1.25);
    EXPECT_EQ(noteRead->hardPointer, entryOf(mapsOf(out.get()), "GREY"));
    EXPECT_TRUE(noteRead->softPointer.isNull());
    noteRead->close();
    EXPECT_EQ(mapValue(entryOf(mapsOf(out.get()), "GREY")), 1);
    EXPECT_TRUE(entryOf(out->namedObjectsDictionaryId(), "TESTS").isNull());

    // Only entities of the drawing, and some.
    ids.append(s.custom);
    EXPECT_EQ(drdbWblockObjects(from.get(), ids, file.c_str()), Drft::eWrongObjectType);
    ids[2] = testdrawing::block(*db, kDrDbModelSpace);
    EXPECT_EQ(drdbWblockObjects(from.get(), ids, file.c_str()), Drft::eWrongDatabase);
    EXPECT_EQ(drdbWblockObjects(from.get(), DrArray<DrDbObjectId>(), file.c_str()), Drft::eInvalidInput);
}

TEST_F(CloneFlows, AProxyClonesWithItsDataAndItsReferencesTranslated)
{
    // Read without its class, the custom object is a proxy; inserted elsewhere, written and
    // read with the class again, it points at the clones in its new drawing.
    for (bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "exchange text" : "drawing file");
        const std::string source = written(from.get(), asText);
        filetest::FileTestObject::unregisterClass();
        std::unique_ptr<DrDbDatabase> proxied = readBack(source, asText);
        ASSERT_NE(proxied, nullptr);
        // Handles and ids of the destination that the source's would hit.
        DrDbDatabase dest;
        for (int k = 0; k < 40; ++k)
            testdrawing::append(testdrawing::block(dest, kDrDbModelSpace), new DrDbPoint({double(k), 0, 0}));
        ASSERT_EQ(drdbInsertDrawing(&dest, proxied.get()), Drft::eOk);
        DrDbObject* clone = open(look(&dest).custom, DrDb::kForRead);
        ASSERT_NE(clone, nullptr);
        EXPECT_TRUE(clone->isProxy());
        clone->close();
        proxied.reset();
        const std::string out = written(&dest, asText);
        filetest::FileTestObject::registerClass();
        std::unique_ptr<DrDbDatabase> again = readBack(out, asText);
        ASSERT_NE(again, nullptr);
        const Found found = look(again.get());
        EXPECT_EQ(found.customReal, 7.5);
        EXPECT_EQ(found.customSoft, found.line);
        EXPECT_FALSE(found.line.isNull());
        EXPECT_EQ(found.customHard, entryOf(mapsOf(again.get()), "HEAT"));
    }
}

struct FaultCase {
    hosttest::DbFault site;
    int skip, count;
    bool inClone;  // the clone fails, not the file
};
const FaultCase kFaults[] = {
    {hosttest::DbFault::addObject, 1, 1, true},
    {hosttest::DbFault::openById, 5, 1, true},
    {hosttest::DbFault::openByClass, 1, 1, true},
    // Every item from the 20th on: a clone's copy, its translation or the file's.
    {hosttest::DbFault::filerItem, 20, 1 << 20, true},
    {hosttest::DbFault::fileSave, 0, 1, false},
};

TEST_F(BindFlows, AFaultLeavesTheReferenceAsItWas)
{
    const DrDbObjectId site = attach(*db);
    const auto before = referenceOf(site);
    const size_t objects = live(db.get());
    for (const FaultCase& c : kFaults) {
        if (!c.inClone)
            continue;
        SCOPED_TRACE(int(c.site));
        merger.events.clear();
        merger.fault = c.site, merger.skip = c.skip, merger.count = c.count;
        EXPECT_NE(drdbBindXref(db.get(), site), Drft::eOk);
        hosttest::clearDatabaseFaults();
        ASSERT_FALSE(merger.events.empty());
        EXPECT_EQ(merger.events.back(), "abortDeepClone");
        EXPECT_EQ(live(db.get()), objects);
        EXPECT_EQ(referenceOf(site), before);
        EXPECT_EQ(contentsOf(site).lines, 0);
        dbtest::expectNothingOpen();
    }
    merger.fault.reset();
    EXPECT_EQ(drdbBindXref(db.get(), site), Drft::eOk);
}

TEST_F(CloneFlows, AFaultLeavesTheDestinationAsItWasAndWritesNoFile)
{
    const auto& cases = kFaults;
    filetest::ScratchFolder folder;
    const std::string file = folder.file("out.pld");
    DrArray<DrDbObjectId> chosen;
    chosen.append(s.line), chosen.append(s.polyline);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(int(c.site));
        const std::vector<std::string> tail = c.inClone ? std::vector<std::string>{"abortDeepClone", "abortWblock"}
                                                        : std::vector<std::string>{"endDeepClone", "abortWblock"};
        for (bool whole : {true, false}) {
            SCOPED_TRACE(whole ? "whole" : "chosen");
            merger.events.clear();
            merger.fault = c.site, merger.skip = c.skip, merger.count = c.count;
            EXPECT_NE(whole ? drdbWblock(from.get(), file.c_str()) : drdbWblockObjects(from.get(), chosen, file.c_str()),
                      Drft::eOk);
            hosttest::clearDatabaseFaults();
            ASSERT_GE(merger.events.size(), 2u);
            EXPECT_EQ(std::vector<std::string>(merger.events.end() - 2, merger.events.end()), tail);
            EXPECT_TRUE(folder.names().empty());
            dbtest::expectNothingOpen();
        }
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
