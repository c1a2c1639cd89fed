// The drawing's other symbol tables and the multiline styles: what a new drawing holds, look-ups
// that pass over erased records, the records' checks, and their filing.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/table_records.h"
#include "tests/drdb/db_fixture.h"
#include "tests/support/fixture_files.h"

namespace {

using dbtest::DbTest;

// Finds a table by the kind of record it takes, so that one test can run the same steps over
// several tables without naming their types.
class Tables : public DbTest {
protected:
    // Opens one of the drawing's tables by its record class.
    DrDbSymbolTable* openTable(const DrRxClass* recordClass, DrDb::OpenMode mode)
    {
        // The tables searched; the block table is not among them, and asking for its record class
        // would end in the failure below.
        DrDbObjectId ids[] = {db->dimStyleTableId(), db->regAppTableId(), db->UCSTableId(), db->viewTableId(),
                              db->viewportTableId(), db->layerTableId(), db->linetypeTableId()};
        // Each table has to be opened to learn its record class. The one that matches is returned
        // still open in the mode asked for, and the caller closes it; the others are closed on the
        // way.
        for (DrDbObjectId id : ids) {
            auto* table = open<DrDbSymbolTable>(id, mode);
            if (table && table->recordClass() == recordClass)
                return table;
            if (table)
                table->close();
        }
        ADD_FAILURE() << "no table of " << recordClass->name();
        return nullptr;
    }
};

// One row of the table-driven test below: a label for failure messages, a maker of blank records,
// and the record to be expected in a new drawing.
struct TableCase {
    const char* what;
    // Gives a new record that belongs to the caller until a table has accepted it.
    std::function<DrDbSymbolTableRecord*()> make;
    const char* standard;  // the record a new drawing has, or null
};

const TableCase kTables[] = {
    {"dimension styles", [] { return new DrDbDimStyleTableRecord; }, "Standard"},
    {"applications", [] { return new DrDbRegAppTableRecord; }, "DRFT"},
    {"user coordinate systems", [] { return new DrDbUCSTableRecord; }, nullptr},
    {"views", [] { return new DrDbViewTableRecord; }, nullptr},
    {"viewports", [] { return new DrDbViewportTableRecord; }, "*ACTIVE"},
};

TEST_F(Tables, EachTableTakesItsRecordsAndItsLookUpsPassOverErasedOnes)
{
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(c.what);
        // Serves only to learn the record class through isA(). It never enters a drawing, so the
        // unique_ptr deletes it.
        std::unique_ptr<DrDbSymbolTableRecord> probe(c.make());
        DrDbSymbolTable* table = openTable(probe->isA(), DrDb::kForWrite);
        ASSERT_NE(table, nullptr);
        if (c.standard) {
            EXPECT_TRUE(table->has(c.standard));
        }

        DrDbSymbolTableRecord* record = c.make();
        ASSERT_EQ(record->setName("Mine"), Drft::eOk);
        DrDbObjectId id;
        ASSERT_EQ(table->add(id, record), Drft::eOk);
        // Once add has succeeded the drawing owns the record, so it is closed and not deleted. The
        // refused ones below stay with the caller, who has to delete them.
        record->close();
        // A second of the name, in any case, and a record of another kind are refused.
        DrDbSymbolTableRecord* twin = c.make();
        twin->setName("MINE");
        EXPECT_EQ(table->add(twin), Drft::eDuplicateKey);
        delete twin;
        auto* layer = new DrDbLayerTableRecord;
        layer->setName("Other");
        EXPECT_EQ(table->add(layer), Drft::eWrongObjectType);
        delete layer;

        // The record was closed above, so it is opened again by its id to be erased, while its
        // table stays open for writing.
        DrDbObject* object = open(id, DrDb::kForWrite);
        ASSERT_EQ(object->erase(), Drft::eOk);
        object->close();
        DrDbObjectId found;
        EXPECT_EQ(table->getAt("mine", found), Drft::eKeyNotFound);
        // The third argument lets erased records be found too. That the same id comes back shows
        // that erasing marks the record and leaves it in the table.
        EXPECT_EQ(table->getAt("mine", found, true), Drft::eOk);
        EXPECT_EQ(found, id);
        // The erased name is free again.
        DrDbSymbolTableRecord* again = c.make();
        again->setName("Mine");
        EXPECT_EQ(table->add(again), Drft::eOk);
        again->close();
        DrDbSymbolTableIterator* it = nullptr;
        ASSERT_EQ(table->newIterator(it), Drft::eOk);
        // The iterator passes over the erased record by default, while the new one of the same
        // name has an id of its own and may turn up.
        for (; !it->done(); it->step()) {
            DrDbObjectId each;
            it->getRecordId(each);
            EXPECT_NE(each, id);
        }
        delete it;
        table->close();
    }
}

TEST_F(Tables, ANewDrawingFindsItsActiveViewportAndAViewportFreezesLayersOfItsOwn)
{
    DrDbViewportTable* viewports = nullptr;
    ASSERT_EQ(db->getSymbolTable(viewports, DrDb::kForRead), Drft::eOk);
    DrDbSymbolTableRecord* record = nullptr;
    ASSERT_EQ(viewports->getAt(kDrDbActiveViewport, record, DrDb::kForWrite), Drft::eOk);
    // The table can be closed at once: the record has been opened by itself and is closed
    // separately at the end.
    viewports->close();
    auto* active = dynamic_cast<DrDbViewportTableRecord*>(record);
    ASSERT_NE(active, nullptr);
    // Frozen layers are kept in the viewport record and asked for there, so the test starts from
    // layer zero not being frozen and returns to that by thawing it.
    EXPECT_FALSE(active->isLayerFrozenInViewport(db->layerZero()));
    EXPECT_EQ(active->freezeLayersInViewport({db->layerZero()}), Drft::eOk);
    EXPECT_TRUE(active->isLayerFrozenInViewport(db->layerZero()));
    // What is no layer freezes nothing.
    EXPECT_EQ(active->freezeLayersInViewport({db->continuousLinetype()}), Drft::eWrongObjectType);
    EXPECT_EQ(active->thawLayersInViewport({db->layerZero()}), Drft::eOk);
    EXPECT_FALSE(active->isLayerFrozenInViewport(db->layerZero()));
    EXPECT_EQ(active->setCorners({0, 0}, {0.5, 1}), Drft::eOk);
    // The corners have to span an area within 0 to 1. Here x runs from 0.5 to 0.5 and leaves no
    // width; in the next call it reaches 1.5. Both are refused, and the corner set first, with x
    // at 0.5, stays.
    EXPECT_EQ(active->setCorners({0.5, 0}, {0.5, 1}), Drft::eInvalidInput);
    EXPECT_EQ(active->setCorners({0, 0}, {1.5, 1}), Drft::eInvalidInput);
    EXPECT_EQ(active->upperRightCorner().x, 0.5);
    active->close();
}

TEST_F(Tables, AStandardRecordErasedIsNotFoundWhileTheOthersAre)
{
    DrDbLinetypeTable* linetypes = nullptr;
    ASSERT_EQ(db->getSymbolTable(linetypes, DrDb::kForRead), Drft::eOk);
    // Erased while the table is already open for reading, so the look-ups below have to notice a
    // change made after the table was opened.
    DrDbObject* continuous = open(db->continuousLinetype(), DrDb::kForWrite);
    ASSERT_EQ(continuous->erase(), Drft::eOk);
    continuous->close();
    DrDbObjectId id;
    EXPECT_EQ(linetypes->getAt("CONTINUOUS", id), Drft::eKeyNotFound);
    EXPECT_EQ(linetypes->getAt("BYLAYER", id), Drft::eOk);
    EXPECT_EQ(linetypes->getAt("BYBLOCK", id), Drft::eOk);
    linetypes->close();
}

TEST_F(Tables, RecordsRefuseWhatTheyCannotHoldAndKeepWhatTheyHad)
{
    DrDbDimStyleTableRecord dim;
    // Three values out of range are refused before one good value is set. The text height still
    // reads 0.18 afterwards, what the new record began with, and not the 0 that was tried.
    EXPECT_EQ(dim.setDimtxt(0), Drft::eInvalidInput);
    EXPECT_EQ(dim.setDimdec(9), Drft::eInvalidInput);
    EXPECT_EQ(dim.setDimscale(-1), Drft::eInvalidInput);
    EXPECT_EQ(dim.setDimasz(0.5), Drft::eOk);
    EXPECT_EQ(dim.dimtxt(), 0.18);
    EXPECT_EQ(dim.dimasz(), 0.5);

    DrDbUCSTableRecord ucs;
    // Fails because the axes are not at right angles: their dot product is 1. The next pair is
    // perpendicular, but its first axis has length 2, so unit length is required as well.
    EXPECT_EQ(ucs.setAxes({1, 0, 0}, {1, 1, 0}), Drft::eInvalidInput);
    EXPECT_EQ(ucs.setAxes({2, 0, 0}, {0, 1, 0}), Drft::eInvalidInput);
    EXPECT_EQ(ucs.setAxes({0, 1, 0}, {0, 0, 1}), Drft::eOk);
    EXPECT_EQ(ucs.xAxis(), DrGeVector3d(0, 1, 0));

    DrDbViewTableRecord view;
    // A zero vector has no direction, so it is refused and the view keeps the direction (0, 0, 1)
    // it was made with.
    EXPECT_EQ(view.setViewDirection({0, 0, 0}), Drft::eInvalidInput);
    EXPECT_EQ(view.setHeight(0), Drft::eInvalidInput);
    EXPECT_EQ(view.setLensLength(35), Drft::eOk);
    EXPECT_EQ(view.viewDirection(), DrGeVector3d(0, 0, 1));
}

TEST_F(Tables, RecordsCopyTheirDataThroughTheirFiling)
{
    DrDbViewportTableRecord viewport;
    // Neither this record nor the copy is added to a table; the name, the numbers and the layer id
    // are carried over by clone alone.
    viewport.setName("Left");
    viewport.setCenterPoint({3, 4});
    viewport.setHeight(12);
    viewport.setViewTwist(0.25);
    viewport.setCorners({0, 0}, {0.5, 1});
    viewport.freezeLayersInViewport({db->layerZero()});
    // The clone belongs to the caller and comes back as a base pointer, so it is cast to its class
    // and put straight into a unique_ptr.
    std::unique_ptr<DrDbViewportTableRecord> copy(static_cast<DrDbViewportTableRecord*>(viewport.clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name(), "Left");
    EXPECT_EQ(copy->centerPoint(), DrGePoint2d(3, 4));
    EXPECT_EQ(copy->height(), 12);
    EXPECT_EQ(copy->viewTwist(), 0.25);
    EXPECT_EQ(copy->upperRightCorner(), DrGePoint2d(0.5, 1));
    // The frozen layer is held as an id, and the copy refers to the same layer of the same
    // drawing, not to a copy of it.
    EXPECT_TRUE(copy->isLayerFrozenInViewport(db->layerZero()));

    DrDbDimStyleTableRecord dim;
    dim.setDimdec(2);
    dim.setDimtxsty(db->textStyleStandard());
    std::unique_ptr<DrDbDimStyleTableRecord> dimCopy(static_cast<DrDbDimStyleTableRecord*>(dim.clone()));
    ASSERT_NE(dimCopy, nullptr);
    EXPECT_EQ(dimCopy->dimdec(), 2);
    EXPECT_EQ(dimCopy->dimtxsty(), db->textStyleStandard());
}

TEST_F(Tables, MultilineStylesLiveInTheirDictionaryWithTheStandardStyle)
{
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(named, DrDb::kForRead), Drft::eOk);
    DrDbObjectId stylesId;
    ASSERT_EQ(named->getAt(kDrDbMlineStyleDictionary, stylesId), Drft::eOk);
    named->close();
    // The way through the named objects dictionary and the drawing's own accessor have to lead to
    // one and the same dictionary.
    EXPECT_EQ(stylesId, db->mLStyleDictionaryId());
    auto* styles = open<DrDbDictionary>(stylesId, DrDb::kForRead);
    ASSERT_NE(styles, nullptr);
    DrDbObjectId standardId;
    ASSERT_EQ(styles->getAt("Standard", standardId), Drft::eOk);
    styles->close();
    // The standard style is also the current one in a new drawing.
    EXPECT_EQ(standardId, db->cmlstyleID());

    auto* standard = open<DrDbMlineStyle>(standardId, DrDb::kForWrite);
    ASSERT_NE(standard, nullptr);
    ASSERT_EQ(standard->numElements(), 2);
    double offset = 0;
    DrCmColor color;
    DrDbObjectId linetype;
    // A new standard style has two lines, at 0.5 and -0.5, so index 0 is the one with the larger
    // offset.
    ASSERT_EQ(standard->getElementAt(0, offset, color, linetype), Drft::eOk);
    EXPECT_EQ(offset, 0.5);
    EXPECT_TRUE(color.isByBlock());
    EXPECT_EQ(linetype, db->byBlockLinetype());
    // Lines keep the order of their offsets, largest first.
    int index = -1;
    DrCmColor red;
    red.setColorIndex(1);
    // The offset 0.0 falls between 0.5 and -0.5, so the new line gets index 1 and the one at -0.5
    // moves from 1 to 2. An index held across an addition may therefore point at another line.
    ASSERT_EQ(standard->addElement(index, 0.0, red, db->continuousLinetype()), Drft::eOk);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(standard->getElementAt(2, offset, color, linetype), Drft::eOk);
    EXPECT_EQ(offset, -0.5);
    EXPECT_EQ(standard->getElementAt(3, offset, color, linetype), Drft::eInvalidInput);
    // Thirteen more lines take the style from 3 to its limit of 16, and the next one is refused.
    // They share the offset 1.0, so equal offsets are allowed.
    while (standard->numElements() < 16)
        standard->addElement(index, 1.0, red, linetype);
    EXPECT_EQ(standard->addElement(index, 1.0, red, linetype), Drft::eInvalidInput);
    standard->close();
}

}  // namespace

namespace {

// The id of a block of the drawing by name, read through its table.
DrDbObjectId blockNamed(DrDbDatabase& drawing, const char* name)
{
    DrDbBlockTable* blocks = nullptr;
    EXPECT_EQ(drawing.getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
    DrDbObjectId id;
    // The result is a null id when the table cannot be opened or has no such block. Two failed
    // look-ups would thus compare equal, which a caller has to rule out where it matters.
    if (blocks) {
        blocks->getAt(name, id);
        blocks->close();
    }
    return id;
}

TEST_F(Tables, TheCurrentSpaceIsModelSpaceUntilAnotherLayoutIsMadeCurrent)
{
    const DrDbObjectId model = blockNamed(*db, kDrDbModelSpace), paper = blockNamed(*db, kDrDbPaperSpace);
    EXPECT_EQ(db->currentSpaceId(), model);
    EXPECT_EQ(db->setCurrentSpaceId(paper), Drft::eOk);
    EXPECT_EQ(db->currentSpaceId(), paper);
    // Only a block can be the current space: a layer's id and a null id are refused with different
    // errors, and the paper space set before stays current.
    EXPECT_EQ(db->setCurrentSpaceId(db->layerZero()), Drft::eWrongObjectType);
    EXPECT_EQ(db->setCurrentSpaceId(DrDbObjectId()), Drft::eNullObjectId);
    EXPECT_EQ(db->currentSpaceId(), paper);
    // The current space is erased behind the drawing's back: nothing calls setCurrentSpaceId, yet
    // the next query has to answer model space again.
    auto* erasing = open<DrDbObject>(paper, DrDb::kForWrite);
    ASSERT_EQ(erasing->erase(), Drft::eOk);
    erasing->close();
    EXPECT_EQ(db->currentSpaceId(), model) << "an erased layout is current no more";

    // A drawing read from a file starts in its model space too.
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, bytes), Drft::eOk);
    DrDbDatabase* read = nullptr;
    // The reader makes the drawing and hands it over through the pointer, so the test deletes it
    // at the end.
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
    EXPECT_EQ(read->currentSpaceId(), blockNamed(*read, kDrDbModelSpace));
    // Guards the comparison above, which would also hold if both sides were null.
    EXPECT_FALSE(read->currentSpaceId().isNull());
    delete read;
}

TEST_F(Tables, AnonymousBlocksNumberThemselves)
{
    DrDbBlockTable* blocks = open<DrDbBlockTable>(db->blockTableId(), DrDb::kForWrite);
    ASSERT_NE(blocks, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        auto* block = new DrDbBlockTableRecord;
        // A bare *U asks for a number, in either case. The middle block is given a small u and
        // still comes out as *U2, so the three share one count and one spelling.
        ASSERT_EQ(block->setName(i == 1 ? "*u" : "*U"), Drft::eOk);
        ASSERT_EQ(blocks->add(block), Drft::eOk);
        // Read after add, because the number is given when the block joins the table.
        names.emplace_back(block->name());
        block->close();
    }
    blocks->close();
    EXPECT_EQ(names, (std::vector<std::string>{"*U1", "*U2", "*U3"}));
}


// The record a look-up by name should find, read from the table record by record as the
// drawing has them: the first of the name, in any case, that is not erased.
DrDbObjectId scanFor(DrDbDatabase& drawing, const std::string& name)
{
    DrDbBlockTable* blocks = nullptr;
    EXPECT_EQ(drawing.getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
    DrDbSymbolTableIterator* it = nullptr;
    // The iterator goes on working after its table is closed, so the table need not stay open
    // during the scan.
    blocks->newIterator(it);
    blocks->close();
    DrDbObjectId found;
    for (; found.isNull() && !it->done(); it->step()) {
        DrDbSymbolTableRecord* record = nullptr;
        // A record that cannot be opened is passed over; continue still runs the step of the loop,
        // so the scan moves on.
        if (it->getRecord(record, DrDb::kForRead) != Drft::eOk)
            continue;
        // Compares the names one by one on purpose: the result has to be independent of the
        // table's look-up, which it is used to check.
        if (strcasecmp(record->name(), name.c_str()) == 0)
            found = record->objectId();
        record->close();
    }
    delete it;
    return found;
}

// Renamed with its table open, which looks the name up.
void rename(DrDbDatabase& drawing, DrDbObjectId id, const char* name)
{
    DrDbBlockTable* blocks = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
    DrDbObject* object = nullptr;
    // The record is opened for writing while its table is open for reading, so the new name is set
    // under a table that is in use.
    ASSERT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForWrite), Drft::eOk);
    EXPECT_EQ(static_cast<DrDbSymbolTableRecord*>(object)->setName(name), Drft::eOk);
    object->close();
    blocks->close();
}

// Whatever changes the names or the records, the look-ups find what reading the table
// through finds.
TEST_F(Tables, LookUpsByNameFollowRenamesUndoPagingAndSwaps)
{
    DrDbBlockTable* blocks = open<DrDbBlockTable>(db->blockTableId(), DrDb::kForWrite);
    ASSERT_NE(blocks, nullptr);
    std::vector<DrDbObjectId> ids;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        auto* block = new DrDbBlockTableRecord;
        block->setName(name);
        // Makes an empty id for add to fill, so that ids keeps the blocks in the order of their
        // names above.
        ids.emplace_back();
        ASSERT_EQ(blocks->add(ids.back(), block), Drft::eOk);
        block->close();
    }
    blocks->close();
    const DrDbObjectId a = ids[0], b = ids[1], c = ids[2];
    // The name a change brings goes first: a look-up that meets a record whose name changed
    // makes the look-ups of every other name sound again.
    const auto expectFound = [&](const char* after, const std::string& first) {
        SCOPED_TRACE(after);
        DrDbBlockTable* table = open<DrDbBlockTable>(db->blockTableId(), DrDb::kForRead);
        ASSERT_NE(table, nullptr);
        for (const std::string& name :
             {first, std::string("alpha"), std::string("BETA"), std::string("Gamma"), std::string("Delta"),
              std::string("Epsilon"), std::string("Zeta"), std::string("*model_space")}) {
            // The expectation is worked out anew at each check and not written down, so the same
            // list of names serves after every change, including names that no record has at that
            // moment.
            const DrDbObjectId expected = scanFor(*db, name);
            DrDbObjectId id;
            // The status is left aside: id starts out null and scanFor gives null for a missing
            // name, so not found on both sides counts as agreement.
            table->getAt(name.c_str(), id);
            EXPECT_EQ(id, expected) << name;
        }
        table->close();
    };
    expectFound("made", "Gamma");

    rename(*db, a, "Delta");
    expectFound("renamed", "Delta");
    // The group holds the second rename alone, so the undo brings Beta back and leaves the first
    // block as Delta.
    ASSERT_EQ(hosttest::beginUndoGroup(db.get()), Drft::eOk);
    rename(*db, b, "Epsilon");
    ASSERT_EQ(hosttest::endUndoGroup(db.get()), Drft::eOk);
    expectFound("renamed again", "Epsilon");
    ASSERT_EQ(hosttest::undo(db.get()), Drft::eOk);
    expectFound("undone", "Beta");
    // The record leaves memory here while its id stays valid, so the look-up of Gamma has to work
    // for a record that must first be brought back.
    ASSERT_EQ(hosttest::pageOut(c), Drft::eOk);
    expectFound("paged out, and in again by the look-ups", "Gamma");
    DrDbObject* first = open(a, DrDb::kForWrite);
    ASSERT_NE(first, nullptr);
    // After the swap the two ids have changed records: a leads to Gamma and c to Delta, though
    // neither name was set anew.
    EXPECT_EQ(first->swapIdWith(c), Drft::eOk);
    first->close();
    expectFound("swapped", "Gamma");

    // A record of the drawing but of no table swapped in: its name is the table's now, and
    // the table takes no second record of it.
    auto* outside = new DrDbBlockTableRecord;
    outside->setName("Zeta");
    DrDbObjectId zeta;
    // Adding to the drawing gives the record an id but puts it in no table, so Zeta cannot be
    // found by name until the swap.
    ASSERT_EQ(db->addDrDbObject(zeta, outside), Drft::eOk);
    outside->close();
    DrDbObject* inside = open(b, DrDb::kForWrite);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->swapIdWith(zeta), Drft::eOk);
    inside->close();
    expectFound("swapped in from outside", "Zeta");
    // States the id outright, since the check above would also pass if both the scan and the
    // look-up found nothing. The id b, once Beta, is in the table and now leads to the record
    // named Zeta.
    EXPECT_EQ(scanFor(*db, "Zeta"), b);
    blocks = open<DrDbBlockTable>(db->blockTableId(), DrDb::kForWrite);
    ASSERT_NE(blocks, nullptr);
    auto* again = new DrDbBlockTableRecord;
    again->setName("Zeta");
    EXPECT_EQ(blocks->add(again), Drft::eDuplicateKey);
    delete again;
    blocks->close();
}

// The block takes over the entity, so it is closed here and not deleted.
void appendClosed(DrDbBlockTableRecord* block, DrDbEntity* entity)
{
    EXPECT_EQ(block->appendDrDbEntity(entity), Drft::eOk);
    entity->close();
}

// Writing out or inserting a drawing of many blocks looks each block up by name a few
// times, not once for every other block.
TEST_F(Tables, ADrawingOfManyBlocksIsLookedUpOnceABlock)
{
    constexpr int kBlocks = 500;
    // Each block shows the one before, model space the last: all are in use.
    std::vector<DrDbObjectId> ids(kBlocks);
    DrDbBlockTable* blocks = open<DrDbBlockTable>(db->blockTableId(), DrDb::kForWrite);
    ASSERT_NE(blocks, nullptr);
    for (int k = 0; k < kBlocks; ++k) {
        auto* block = new DrDbBlockTableRecord;
        block->setName(("Part" + std::to_string(k)).c_str());
        ASSERT_EQ(blocks->add(ids[size_t(k)], block), Drft::eOk);
        // Part1 refers to Part0, Part2 to Part1, and so on up to Part499. Part0 has nothing before
        // it, so it stays empty.
        if (k > 0)
            appendClosed(block, new DrDbBlockReference({}, ids[size_t(k) - 1]));
        block->close();
    }
    DrDbSymbolTableRecord* model = nullptr;
    ASSERT_EQ(blocks->getAt(kDrDbModelSpace, model, DrDb::kForWrite), Drft::eOk);
    appendClosed(static_cast<DrDbBlockTableRecord*>(model), new DrDbBlockReference({}, ids.back()));
    model->close();
    blocks->close();
    PixaTest::TemporaryFolder folder;
    // The counter runs on from earlier work, so only differences count: the first covers the
    // writing, and the second takes that off to leave the insertion.
    const std::uint64_t before = hosttest::recordsLookedAt();
    ASSERT_EQ(drdbWblock(db.get(), folder.file("parts.pld").c_str()), Drft::eOk);
    const std::uint64_t written = hosttest::recordsLookedAt() - before;
    DrDbDatabase into;
    ASSERT_EQ(drdbInsertDrawing(&into, db.get()), Drft::eOk);
    const std::uint64_t inserted = hosttest::recordsLookedAt() - before - written;
    // The limit is 4 times 500, or 2000 records. Going through the whole table for every block
    // would look at about 500 times 500, or 250000, so a return to that is caught by a wide
    // margin.
    EXPECT_LE(written, 4u * kBlocks);
    EXPECT_LE(inserted, 4u * kBlocks);
    // The last block shows that the insertion brought the blocks over, so a low count cannot come
    // from work left undone. The file is read back for the same reason.
    EXPECT_FALSE(scanFor(into, "Part499").isNull());
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(read, folder.file("parts.pld").c_str()), Drft::eOk);
    EXPECT_FALSE(scanFor(*read, "Part499").isNull());
    delete read;
}

}  // namespace
