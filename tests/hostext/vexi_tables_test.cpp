// Vexi's symbol tables, blocks, spaces and layers: the tables by record class, names and
// ids, blocks defined anew or emptied, appends with their messages (and the entity deleted
// when the append fails), and the layer queries. Every test ends with nothing left open.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drdb/output.h"
#include "host/drdb/table_records.h"
#include "kernel/draw/error_code.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/host_reports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using hostexttest::boxTexts;
using hostexttest::expectedMessage;
using hostexttest::hostAlert;
using hostexttest::hostError;

// Copies the names in their order into standard strings, so that a whole list can be compared with
// one EXPECT_EQ and printed when it differs. The comparisons built on it therefore check the order
// of the records too.
std::vector<std::string> texts(const DrArray<VexiRmCString>& names)
{
    std::vector<std::string> out;
    for (const VexiRmCString& name : names)
        out.emplace_back(static_cast<const char*>(name));
    return out;
}

// Holds one drawing whose database also serves as the working database: calls given nullptr and
// calls given &db() reach the same tables. A test that sets the working database to null does so
// in its last steps, because the nullptr calls before it depend on it.
class VexiTables : public hostexttest::HostExtTest {
protected:
    // Clears planted database failures first, so that neither the base class's TearDown nor the
    // destruction of the drawing, which comes after it, runs into one.
    void TearDown() override
    {
        hosttest::clearDatabaseFaults();
        HostExtTest::TearDown();
    }

    DrDbDatabase& db() { return *drawing.db; }
    // The line belongs to the caller until an append takes it. The AndClose functions take it over
    // whether they succeed or fail; after the plain ones the test still has to close it.
    static DrDbLine* newLine() { return new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 0, 0)); }
    // The entities of the block, erased ones too when asked.
    std::vector<DrDbObjectId> entitiesOf(DrDbObjectId block, bool skipErased = true)
    {
        std::vector<DrDbObjectId> ids;
        // Opens the block for read, so a test must close a block it holds for write before it asks
        // for the entities.
        drawing.with<DrDbBlockTableRecord>(block, DrDb::kForRead, [&](DrDbBlockTableRecord* record) {
            DrArray<DrDbObjectId> all;
            Vexi::collectBlkEnts(record, all, skipErased);
            ids.assign(all.begin(), all.end());
        });
        return ids;
    }
    // Uses EXPECT because ASSERT macros cannot be used in a function that returns a value. After a
    // failed lookup the test goes on with whatever id holds.
    DrDbObjectId blockId(const char* name)
    {
        DrDbObjectId id;
        EXPECT_EQ(Vexi::nameToSymbolId(DrDbBlockTableRecord::desc(), name, id, nullptr), Drft::eOk);
        return id;
    }

    hostexttest::TestDrawing drawing;
};

// Goes from successful opens, which show no alert, to three kinds of failure: a class that has no
// table, a table held open elsewhere, and no working database. The boxes are cleared in between
// because the checks compare the complete list or its size.
TEST_F(VexiTables, TablesByTheirRecordClass)
{
    const struct {
        DrRxClass* record;
        DrDbObjectId table;
    } cases[] = {
        {DrDbBlockTableRecord::desc(), db().blockTableId()},
        {DrDbDimStyleTableRecord::desc(), db().dimStyleTableId()},
        {DrDbLayerTableRecord::desc(), db().layerTableId()},
        {DrDbLinetypeTableRecord::desc(), db().linetypeTableId()},
        {DrDbTextStyleTableRecord::desc(), db().textStyleTableId()},
        {DrDbRegAppTableRecord::desc(), db().regAppTableId()},
        {DrDbUCSTableRecord::desc(), db().UCSTableId()},
        {DrDbViewTableRecord::desc(), db().viewTableId()},
        {DrDbViewportTableRecord::desc(), db().viewportTableId()},
    };
    for (const auto& c : cases) {
        DrDbSymbolTable* table = Vexi::openSymbolTable(c.record, DrDb::kForWrite, nullptr);
        // ASSERT rather than EXPECT, since the lines below dereference the table.
        ASSERT_NE(table, nullptr) << c.record->name();
        EXPECT_EQ(table->objectId(), c.table);
        EXPECT_EQ(table->recordClass(), c.record);
        EXPECT_TRUE(table->isWriteEnabled());
        // Without this close the read opens in the next loop would fail, as a table open for write
        // refuses a second open.
        table->close();
    }
    // The three shortcuts share one signature, which lets a list of function pointers drive them.
    // Here the database is passed explicitly, where the loop above left it null.
    for (const auto& open : {&Vexi::openLayerTable, &Vexi::openLinetypeTable, &Vexi::openBlockTable}) {
        DrDbSymbolTable* table = open(DrDb::kForRead, &db());
        ASSERT_NE(table, nullptr);
        table->close();
    }
    EXPECT_TRUE(boxTexts().empty());

    // DrDbEntity is a class of the host but not a symbol table record, so the answer is a null
    // table and exactly one alert.
    EXPECT_EQ(Vexi::openSymbolTable(DrDbEntity::desc(), DrDb::kForRead, nullptr), nullptr);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{hostAlert(Drft::eInvalidInput)});
    platform::clearMessageBoxes();
    // Keeps the layer table open for write while the calls inside try to open it again. Each of
    // the two fails and shows a box, hence the count of 2 afterwards.
    drawing.with(db().layerTableId(), DrDb::kForWrite, [&](DrDbObject*) {
        EXPECT_EQ(Vexi::openLayerTable(DrDb::kForRead, nullptr), nullptr);
        DrDbObjectId id;
        // The returned status is the general eInvalidInput; that the table was open elsewhere is
        // not visible in it.
        EXPECT_EQ(Vexi::nameToSymbolId(DrDbLayerTableRecord::desc(), "0", id, nullptr), Drft::eInvalidInput);
    });
    EXPECT_EQ(boxTexts().size(), 2u);
    EXPECT_EQ(boxTexts()[0], hostAlert(Drft::eOpenForWriteElsewhere));
    platform::clearMessageBoxes();
    // With no working database nullptr stands for nothing. The open returns null but, unlike the
    // failures above, shows no alert.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(Vexi::openBlockTable(DrDb::kForRead, nullptr), nullptr);
    EXPECT_TRUE(boxTexts().empty());
}

// Follows layers 0 and A through the lookups in both directions, with the erased layer B as the
// counterexample, and then adds records by hand.
TEST_F(VexiTables, NamesAndIdsOfRecords)
{
    testdrawing::layer(db(), "A", 1);
    // The erased record stays out of the collected names and ids, and a lookup by name answers
    // eKeyNotFound, as if it had never existed.
    drawing.erase(testdrawing::layer(db(), "B", 2));
    DrArray<VexiRmCString> names;
    EXPECT_EQ(Vexi::collectSymbolIds(DrDbLayerTableRecord::desc(), names, nullptr), Drft::eOk);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"0", "A"}));
    DrArray<DrDbObjectId> ids;
    EXPECT_EQ(Vexi::collectSymbolIds(DrDbLayerTableRecord::desc(), ids, &db()), Drft::eOk);
    // Guards the indexing below: ids[0] is layer 0 and ids[1] is A, whose id the later checks use.
    ASSERT_EQ(ids.length(), 2);
    EXPECT_EQ(ids[0], db().layerZero());
    // A refused call must leave the array alone, since ids[1] is read again further down.
    EXPECT_EQ(Vexi::collectSymbolIds(DrDbCircle::desc(), ids, nullptr), Drft::eInvalidInput);

    DrDbObjectId id;
    // The lookup ignores case: "a" finds the layer created as "A".
    EXPECT_EQ(Vexi::nameToSymbolId(DrDbLayerTableRecord::desc(), "a", id, nullptr), Drft::eOk);
    EXPECT_EQ(id, ids[1]);
    EXPECT_EQ(Vexi::nameToSymbolId(DrDbLayerTableRecord::desc(), "B", id, nullptr), Drft::eKeyNotFound);
    EXPECT_EQ(Vexi::symbolExists(DrDbLayerTableRecord::desc(), "A", nullptr), 1);
    EXPECT_EQ(Vexi::symbolExists(DrDbLayerTableRecord::desc(), "B", nullptr), 0);

    VexiRmCString name;
    EXPECT_EQ(Vexi::symbolIdToName(ids[1], name), Drft::eOk);
    EXPECT_STREQ(name, "A");
    EXPECT_EQ(Vexi::symbolIdToName(DrDbObjectId(), name), Drft::eNullObjectId);
    // For a null id the name is not left as it was but overwritten with this text, so a caller has
    // to look at the status and not at the name.
    EXPECT_STREQ(name, "DrDbObjectId::kNull");
    EXPECT_EQ(commandLine(), "");
    // The id of a dictionary gives two different codes: eInvalidInput as the status,
    // eWrongObjectType on the command line.
    EXPECT_EQ(Vexi::symbolIdToName(db().namedObjectsDictionaryId(), name), Drft::eInvalidInput);
    EXPECT_EQ(commandLine(), hostError(Drft::eWrongObjectType));

    // The command line collects text, and the check below compares all of it, so the earlier error
    // has to go first.
    hosttest::clearCommandLine();
    EXPECT_EQ(Vexi::mlineStyleIdToName(db().cmlstyleID(), name), Drft::eOk);
    EXPECT_STRNE(name, "");
    EXPECT_EQ(Vexi::mlineStyleIdToName(db().layerZero(), name), Drft::eInvalidInput);
    EXPECT_EQ(commandLine(), hostError(Drft::eWrongObjectType));

    // A record that cannot be added is deleted (the leak check would tell otherwise).
    DrDbSymbolTable* layers = Vexi::openLayerTable(DrDb::kForWrite, nullptr);
    ASSERT_NE(layers, nullptr);
    // The call below takes the record over even when it refuses it, so nothing here deletes or
    // closes it.
    auto* duplicate = new DrDbLayerTableRecord;
    duplicate->setName("A");
    EXPECT_EQ(Vexi::addNewSymbolAndClose(layers, duplicate), Drft::eDuplicateKey);
    auto* fresh = new DrDbLayerTableRecord;
    fresh->setName("C");
    EXPECT_EQ(Vexi::addNewSymbolAndClose(layers, fresh), Drft::eOk);
    // The AndClose in the name refers to the record. The table stays open over both additions and
    // must be closed here before symbolExists can read it.
    layers->close();
    EXPECT_EQ(Vexi::symbolExists(DrDbLayerTableRecord::desc(), "C", nullptr), 1);
}

// Defines a block, fills it and defines it again under the same name, then tries the overloads
// that return the block, its id or both, and the anonymous blocks.
TEST_F(VexiTables, DefiningAnExistingBlockEmptiesIt)
{
    DrDbBlockTableRecord* block = nullptr;
    DrDbObjectId id;
    ASSERT_EQ(Vexi::defineNewBlock("PART", block, id, nullptr), Drft::eOk);
    ASSERT_NE(block, nullptr);
    // The block comes back open for write, and closing it is up to the caller.
    EXPECT_TRUE(block->isWriteEnabled());
    EXPECT_EQ(block->objectId(), id);
    // Only the line is closed by this call; the block stays open and takes the second line as
    // well.
    EXPECT_EQ(Vexi::addToBlockRecAndClose(newLine(), block), Drft::eOk);
    EXPECT_EQ(Vexi::addToBlockRecAndClose(newLine(), block), Drft::eOk);
    block->close();
    ASSERT_EQ(entitiesOf(id).size(), 2u);

    DrDbObjectId again;
    // The name matches without regard to case, so "part" gives the id of "PART" instead of a
    // second block. References to that id remain valid.
    ASSERT_EQ(Vexi::defineNewBlock("part", block, again, nullptr), Drft::eOk);
    EXPECT_EQ(again, id);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isWriteEnabled());
    block->close();
    EXPECT_TRUE(entitiesOf(id).empty());
    // With erased entities included both lines are still found: 0 live ones, 2 in all.
    EXPECT_EQ(entitiesOf(id, false).size(), 2u) << "erased, not removed";

    ASSERT_EQ(Vexi::defineNewBlock("PART", block, nullptr), Drft::eOk);
    block->close();
    // The character < is not allowed in a symbol name, so the block is refused and the error goes
    // to the command line.
    EXPECT_EQ(Vexi::defineNewBlock("bad<name", again, nullptr), Drft::eInvalidInput);
    EXPECT_EQ(commandLine(), hostError(Drft::eInvalidInput));

    // Anonymous blocks number themselves.
    DrDbObjectId first, second;
    ASSERT_EQ(Vexi::defineNewAnonymousBlock(first, nullptr), Drft::eOk);
    ASSERT_EQ(Vexi::defineNewAnonymousBlock(block, second, nullptr), Drft::eOk);
    EXPECT_TRUE(block->isAnonymous());
    block->close();
    VexiRmCString one, two;
    Vexi::symbolIdToName(first, one);
    Vexi::symbolIdToName(second, two);
    // The number counts up within the drawing, which had no anonymous block before, so the two get
    // 1 and 2.
    EXPECT_STREQ(one, "*U1");
    EXPECT_STREQ(two, "*U2");

    hosttest::failDatabase(hosttest::DbFault::addObject, Drft::eOutOfMemory);
    // A pointer that is not null and is never dereferenced. It shows that the failing call itself
    // writes null, where a null start value would pass even if the call left it untouched.
    block = reinterpret_cast<DrDbBlockTableRecord*>(1);
    EXPECT_EQ(Vexi::defineNewAnonymousBlock(block, nullptr), Drft::eOutOfMemory);
    EXPECT_EQ(block, nullptr);
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(Vexi::defineNewBlock("X", again, nullptr), Drft::eInvalidInput);
}

// Runs four ways of appending through the same success and failure, then the plain forms, an
// entity that already has an owner, and the calls without a working database.
TEST_F(VexiTables, AppendsToSpacesAndBlocks)
{
    const DrDbObjectId model = blockId(kDrDbModelSpace), paper = blockId(kDrDbPaperSpace);
    DrDbObjectId part;
    ASSERT_EQ(Vexi::defineNewBlock("PART", part, nullptr), Drft::eOk);
    // Opens and closes the block around the append, because addToBlockRecAndClose expects an open
    // block and entitiesOf could not read one still held for write. It has the signature of the
    // other cases, so one loop serves all four.
    const auto toPart = [&](DrDbEntity* entity) {
        DrDbObject* block = nullptr;
        EXPECT_EQ(drdbOpenDrDbObject(block, part, DrDb::kForWrite), Drft::eOk);
        const int status = Vexi::addToBlockRecAndClose(entity, static_cast<DrDbBlockTableRecord*>(block));
        block->close();
        return status;
    };
    // Each row names the block where the line must land and the number of the catalogue text
    // printed on failure. The current space is model space here, yet it has a message of its own.
    const struct {
        const char* what;
        std::function<int(DrDbEntity*)> add;
        DrDbObjectId block;
        unsigned message;
    } cases[] = {
        {"model space", [](DrDbEntity* e) { return Vexi::addToModelSpaceAndClose(e, nullptr); }, model, 14031},
        {"paper space", [](DrDbEntity* e) { return Vexi::addToPaperSpaceAndClose(e, nullptr); }, paper, 14032},
        {"current space", [](DrDbEntity* e) { return Vexi::addToCurrentSpaceAndClose(e); }, model, 14030},
        {"block", toPart, part, 14029},
    };
    for (const auto& c : cases) {
        hosttest::clearCommandLine();
        // Counted afresh in each round because model space is used by two rows and already holds a
        // line when the second one comes.
        const size_t before = entitiesOf(c.block).size();
        EXPECT_EQ(c.add(newLine()), Drft::eOk) << c.what;
        EXPECT_EQ(entitiesOf(c.block).size(), before + 1) << c.what;
        // The append fails: its message, the status, and the entity is deleted (the leak
        // check tells otherwise).
        hosttest::failDatabase(hosttest::DbFault::addObject, Drft::eOutOfMemory);
        // The planted failure must be used up by this one append, since the next round starts with
        // an append that has to succeed and nothing clears the fault in between.
        EXPECT_EQ(c.add(newLine()), Drft::eOutOfMemory) << c.what;
        // The catalogue text comes first and the host's error follows. The whole command line is
        // compared, so the successful append before it must have printed nothing.
        EXPECT_EQ(commandLine(), expectedMessage(c.message) + hostError(Drft::eOutOfMemory)) << c.what;
        EXPECT_EQ(entitiesOf(c.block).size(), before + 1) << c.what;
    }

    // The plain forms leave the entity to the caller; by id through the block table.
    DrDbLine* line = newLine();
    // The loop left one line in the block, and this one makes it two.
    EXPECT_EQ(Vexi::addToBlockRec(line, part), Drft::eOk);
    line->close();
    EXPECT_EQ(entitiesOf(part).size(), 2u);
    // One line goes through two refusals and is appended by the third call. That works only
    // because the plain forms neither delete nor close an entity they could not add.
    line = newLine();
    EXPECT_EQ(Vexi::addToBlockRec(line, DrDbObjectId()), Drft::eNullObjectPointer);
    EXPECT_EQ(Vexi::addToBlockRec(line, db().layerZero()), Drft::eKeyNotFound);
    // Moves the current space from model to paper, so the next append must land there: one line
    // from the loop and this one give 2.
    ASSERT_EQ(db().setCurrentSpaceId(paper), Drft::eOk);
    EXPECT_EQ(Vexi::addToCurrentSpace(line), Drft::eOk);
    line->close();
    EXPECT_EQ(entitiesOf(paper).size(), 2u);

    // An entity of a drawing already is closed, not deleted.
    DrDbEntity* resident = nullptr;
    // This line already lives in paper space, so model space refuses it. The call closes it all
    // the same, which is why no close follows here.
    ASSERT_EQ(drdbOpenDrDbEntity(resident, entitiesOf(paper)[0], DrDb::kForWrite), Drft::eOk);
    EXPECT_EQ(Vexi::addToModelSpaceAndClose(resident, nullptr), Drft::eInvalidInput);
    // From here on nullptr finds no database. The calls answer with a status or a null block and
    // print nothing, unlike the failed appends above.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    hosttest::clearCommandLine();
    EXPECT_EQ(Vexi::addToCurrentSpaceAndClose(newLine()), Drft::eInvalidInput);
    EXPECT_EQ(Vexi::addToModelSpace(nullptr, nullptr), Drft::eInvalidInput);
    EXPECT_EQ(Vexi::openCurrentSpaceBlock(DrDb::kForRead), nullptr);
    EXPECT_EQ(commandLine(), "");
}

TEST_F(VexiTables, StandardLayersAndLinetypes)
{
    DrDbObjectId layer0, continuous, byLayer, byBlock;
    Vexi::getHardwiredLayerLtype(layer0, continuous, byLayer, byBlock, nullptr);
    EXPECT_EQ(layer0, db().layerZero());
    EXPECT_EQ(continuous, db().continuousLinetype());
    EXPECT_EQ(byLayer, db().byLayerLinetype());
    EXPECT_EQ(byBlock, db().byBlockLinetype());

    // Erasing one of the four shows that they are looked up independently: the continuous linetype
    // comes back null and the other three are still filled in.
    drawing.erase(db().continuousLinetype());
    Vexi::getHardwiredLayerLtype(layer0, continuous, byLayer, byBlock, &db());
    // The variable held a valid id from the first call, so null here means that the function
    // resets it.
    EXPECT_TRUE(continuous.isNull());
    EXPECT_EQ(layer0, db().layerZero());
    EXPECT_EQ(byLayer, db().byLayerLinetype());
    EXPECT_EQ(byBlock, db().byBlockLinetype());
    DrDbObjectId layer, linetype;
    Vexi::getSubentLayerLtypeDefaults(layer, linetype, nullptr);
    EXPECT_EQ(layer, db().layerZero());
    EXPECT_EQ(linetype, db().byBlockLinetype());
    // A linetype that is not in the drawing gives a null id; it is not loaded on demand.
    EXPECT_TRUE(Vexi::getLtypeId("DASHED", nullptr).isNull());
}

// Covers the lock query, which starts from an entity, and the off and frozen queries, which start
// from a layer.
TEST_F(VexiTables, LockedOffAndFrozenLayers)
{
    const DrDbObjectId locked = testdrawing::layer(db(), "LOCKED", 1);
    drawing.with<DrDbLayerTableRecord>(locked, DrDb::kForWrite, [](DrDbLayerTableRecord* r) { r->setIsLocked(true); });
    const DrDbObjectId off = testdrawing::layer(db(), "OFF", 2, true);
    const DrDbObjectId frozen = testdrawing::layer(db(), "FROZEN", 3, false, true);
    const auto onLayer = [&](DrDbObjectId layer) {
        DrDbLine* line = newLine();
        line->setLayer(layer);
        return drawing.append(line);
    };
    DrDbObjectId onLocked = onLayer(locked), onZero = onLayer(db().layerZero());
    // The second argument decides whether a locked layer is announced. The two calls on the locked
    // line below differ only in it: 0 stays silent, 1 prints message 14047.
    EXPECT_EQ(Vexi::isOnLockedLayer(onZero, 1), 0);
    EXPECT_EQ(Vexi::isOnLockedLayer(onLocked, 0), 1);
    EXPECT_EQ(commandLine(), "");
    EXPECT_EQ(Vexi::isOnLockedLayer(onLocked, 1), 1);
    EXPECT_EQ(commandLine(), expectedMessage(14047));
    hosttest::clearCommandLine();
    drawing.erase(onZero);
    EXPECT_EQ(Vexi::isOnLockedLayer(onZero, 1), 1) << "what cannot be opened counts as locked";
    EXPECT_EQ(commandLine(), hostError(Drft::eWasErased));
    hosttest::clearCommandLine();
    // Holding the layer for write keeps the query from reading it. The answer is then 0, although
    // the layer is locked, whereas an entity that cannot be opened gives 1. The error is printed
    // even with the message argument at 0.
    drawing.with(locked, DrDb::kForWrite, [&](DrDbObject*) { EXPECT_EQ(Vexi::isOnLockedLayer(onLocked, 0), 0); });
    EXPECT_EQ(commandLine(), hostError(Drft::eOpenForWriteElsewhere));

    // A null id and the id of a linetype both give status 3 with the flags at 0, so the flags
    // alone cannot tell a bad id from a layer that is on and thawed.
    const struct {
        DrDbObjectId layer;
        int status, off, frozen, offOrFrozen;
    } cases[] = {
        {db().layerZero(), 0, 0, 0, 0},
        {off, 0, 1, 0, 1},
        {frozen, 0, 0, 1, 1},
        {DrDbObjectId(), 3, 0, 0, 0},
        {db().continuousLinetype(), 3, 0, 0, 0},
    };
    for (const auto& c : cases)
        for (int viewport : {0, 1}) {
            // Starting from 7 proves that both results are written each time, even when the status
            // is 3.
            int isOff = 7, isFrozen = 7;
            EXPECT_EQ(Vexi::getLayerState(c.layer, isOff, isFrozen, viewport), c.status);
            EXPECT_EQ(isOff, c.off);
            EXPECT_EQ(isFrozen, c.frozen);
            EXPECT_EQ(Vexi::layerIsOffOrFrozen(c.layer, viewport), c.offOrFrozen);
        }
}

// These functions report through their return codes alone: after all the failures in the first
// part, the command line and the boxes are still empty.
TEST_F(VexiTables, LayerQueriesAnswerWithCodes)
{
    const DrDbObjectId heavy = testdrawing::layer(db(), "HEAVY", 1);
    drawing.with<DrDbLayerTableRecord>(heavy, DrDb::kForWrite, [&](DrDbLayerTableRecord* r) {
        r->setLineWeight(DrDb::kLnWt050);
        r->setLinetypeObjectId(db().byBlockLinetype());
    });
    // Differs from the weight given to the layer, so kLnWt050 can only come from the query.
    DrDb::LineWeight weight = DrDb::kLnWt000;
    DrDbObjectId linetype;
    EXPECT_EQ(Vexi::getLineweightOfLayer("heavy", nullptr, weight), eOk);
    EXPECT_EQ(weight, DrDb::kLnWt050);
    EXPECT_EQ(Vexi::getLinetypeIdOfLayer("HEAVY", &db(), linetype), eOk);
    EXPECT_EQ(linetype, db().byBlockLinetype());
    EXPECT_EQ(Vexi::getLineweightOfLayer("NONE", nullptr, weight), eInvalidParameter);
    EXPECT_EQ(Vexi::getLinetypeIdOfLayer("NONE", nullptr, linetype), eInvalidParameter);
    EXPECT_TRUE(Vexi::layerExists("HEAVY", nullptr));
    EXPECT_FALSE(Vexi::layerExists("NONE", nullptr));
    // A layer table that cannot be opened gives the same code as an unknown layer, so
    // eInvalidParameter does not prove that the layer is missing.
    drawing.with(db().layerTableId(), DrDb::kForWrite, [&](DrDbObject*) {
        EXPECT_EQ(Vexi::getLineweightOfLayer("HEAVY", nullptr, weight), eInvalidParameter);
        EXPECT_EQ(Vexi::getLinetypeIdOfLayer("HEAVY", nullptr, linetype), eInvalidParameter);
    });

    EXPECT_EQ(Vexi::createLayer("", nullptr), eInvalidParameter);
    // Creating a layer that exists already counts as success.
    EXPECT_EQ(Vexi::createLayer("HEAVY", nullptr), eOk);
    EXPECT_EQ(Vexi::createLayer("NEW", nullptr), eOk);
    EXPECT_TRUE(Vexi::layerExists("NEW", nullptr));
    // The status of a layer that could not be made comes back.
    hosttest::failDatabase(hosttest::DbFault::addObject, Drft::eOutOfMemory);
    // Host statuses are passed on as VexErrorCode by number, hence the casts here and below.
    EXPECT_EQ(Vexi::createLayer("LOST", nullptr), static_cast<VexErrorCode>(Drft::eOutOfMemory));
    EXPECT_FALSE(Vexi::layerExists("LOST", nullptr));
    EXPECT_EQ(Vexi::createLayer("bad<name", nullptr), static_cast<VexErrorCode>(Drft::eInvalidInput));
    // Even a reader blocks the creation, because adding a record needs the table open for write.
    drawing.with(db().layerTableId(), DrDb::kForRead, [&](DrDbObject*) {
        EXPECT_EQ(Vexi::createLayer("LATER", nullptr), static_cast<VexErrorCode>(Drft::eWriteRefusedWhileRead));
    });
    EXPECT_EQ(commandLine(), "");
    EXPECT_TRUE(boxTexts().empty());

    drawing.erase(heavy);
    DrArray<VexiRmCString> names;
    // Must be gone afterwards: the query replaces the contents of the list and does not append to
    // them. Erased HEAVY and the three layers that failed are missing as well, which leaves "0"
    // and "NEW".
    names.append("stale");
    EXPECT_EQ(Vexi::queryLayers(names, nullptr), eOk);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"0", "NEW"}));

    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(Vexi::createLayer("NEW", nullptr), static_cast<VexErrorCode>(Drft::eNoDatabase));
    // Without a database this still answers eOk and empties the list, while createLayer reports
    // eNoDatabase. Success here does not mean that any layer was found.
    EXPECT_EQ(Vexi::queryLayers(names, nullptr), eOk);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(Vexi::getLineweightOfLayer("0", nullptr, weight), eInvalidParameter);
    EXPECT_FALSE(Vexi::layerExists("0", nullptr));
}

}  // namespace
