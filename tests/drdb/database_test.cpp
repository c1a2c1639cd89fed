/*
 * Runs a drawing database through its public interface and checks the status or state each step
 * leaves. Tests reach objects by id through the fixture's database: they open an object for read
 * or write, use it and close it, while objects taken from a transaction are left for the
 * transaction to close. New objects belong to the test until a container or the database accepts
 * them, so accepted ones are closed and refused ones deleted. The later tests cover what a nested,
 * ended or aborted transaction does, and how armed faults come back as statuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/entity.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"

namespace {

using dbtest::DbTest;

// The helpers check with EXPECT, not ASSERT, because a GoogleTest ASSERT returns from the function
// without a value and these return one.
class Drawing : public DbTest {
protected:
    // Returns the record still open in the given mode, so the caller must close it. The block
    // table is needed only for the look-up and is closed before returning. The downcast holds
    // because the records of a block table are block table records.
    DrDbBlockTableRecord* openSpace(const char* name, DrDb::OpenMode mode)
    {
        DrDbBlockTable* blocks = nullptr;
        EXPECT_EQ(db->getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
        DrDbSymbolTableRecord* record = nullptr;
        EXPECT_EQ(blocks->getAt(name, record, mode), Drft::eOk);
        blocks->close();
        return static_cast<DrDbBlockTableRecord*>(record);
    }
    // Appending hands the new reference to the space, so it is closed here, not deleted, and the
    // returned id is the way back to it. With the default null block id the reference shows no
    // block.
    DrDbObjectId appendReference(DrDbBlockTableRecord* space, DrDbObjectId block = {})
    {
        auto* reference = new DrDbBlockReference(DrGePoint3d(1, 2, 3), block);
        DrDbObjectId id;
        EXPECT_EQ(space->appendDrDbEntity(id, reference), Drft::eOk);
        reference->close();
        return id;
    }
    // The space must already be open and stays open. The iterator belongs to the caller and is
    // deleted once the ids are copied out.
    std::vector<DrDbObjectId> entitiesOf(DrDbBlockTableRecord* space)
    {
        std::vector<DrDbObjectId> ids;
        DrDbBlockTableRecordIterator* it = nullptr;
        EXPECT_EQ(space->newIterator(it), Drft::eOk);
        for (; !it->done(); it->step()) {
            DrDbObjectId id;
            it->getEntityId(id);
            ids.push_back(id);
        }
        delete it;
        return ids;
    }
};

TEST_F(Drawing, StandardRecordsAndHeaderVariables)
{
    struct Named {
        DrDbObjectId table;
        const char* name;
    };
    for (const Named& n : {Named{db->blockTableId(), "*MODEL_SPACE"}, Named{db->blockTableId(), "*Paper_Space"},
                           Named{db->layerTableId(), "0"}, Named{db->linetypeTableId(), "BYLAYER"},
                           Named{db->linetypeTableId(), "ByBlock"}, Named{db->linetypeTableId(), "continuous"},
                           Named{db->textStyleTableId(), "Standard"}}) {
        // Opening through the base class lets one loop check four kinds of table. The assertion
        // stops the test before a null table is used.
        auto* table = open<DrDbSymbolTable>(n.table, DrDb::kForRead);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->has(n.name)) << n.name;
        table->close();
    }
    EXPECT_EQ(db->clayer(), db->layerZero());
    EXPECT_EQ(db->celtype(), db->byLayerLinetype());
    auto* layer = open<DrDbLayerTableRecord>(db->layerZero(), DrDb::kForRead);
    EXPECT_EQ(layer->linetypeObjectId(), db->continuousLinetype());
    layer->close();

    EXPECT_EQ(db->setInsunits(DrDb::kUnitsMillimeters), Drft::eOk);
    EXPECT_EQ(db->insunits(), DrDb::kUnitsMillimeters);
    EXPECT_EQ(db->setInsunits(DrDb::UnitsValue(21)), Drft::eInvalidInput);
    // The two axes are perpendicular: 0*-1 + 1*0 + 0*0 = 0. The refused call further down passes
    // the same axis twice, which spans no plane.
    EXPECT_EQ(db->setUcs({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}), Drft::eOk);
    EXPECT_EQ(db->ucsorg().y, 2.0);
    EXPECT_EQ(db->setUcs({}, {1, 0, 0}, {1, 0, 0}), Drft::eInvalidInput);
    EXPECT_EQ(db->setIsolines(4000), Drft::eInvalidInput);
    EXPECT_EQ(db->setAttmode(2), Drft::eOk);
    EXPECT_EQ(db->setCecolor(257), Drft::eInvalidInput);
    // This id is in the right database but names a linetype. The next check is the reverse, a real
    // layer from another database, so type and database are tested separately.
    EXPECT_EQ(db->setClayer(db->byLayerLinetype()), Drft::eWrongObjectType);
    DrDbDatabase other;
    EXPECT_EQ(db->setClayer(other.layerZero()), Drft::eWrongDatabase);
    EXPECT_EQ(db->setCeltype(db->continuousLinetype()), Drft::eOk);
    EXPECT_TRUE(db->undoRecording());
    // The argument means disable, so passing true makes undoRecording() read false.
    db->disableUndoRecording(true);
    EXPECT_FALSE(db->undoRecording());
    EXPECT_EQ(db->originalFileVersion(), 25);
}

TEST_F(Drawing, FileDependenciesCountReferences)
{
    DrDbFileDependencyManager* files = db->fileDependencyManager();
    // An index of 0 means no entry, so the first real one is 1. The same path in capitals finds
    // that entry again and raises its count from 1 to 2. With the last argument true the entry is
    // found but the count stays at 2.
    const int first = files->createEntry("Drft:Image", "/img/site.tif", false, false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(files->createEntry("Drft:Image", "/IMG/SITE.TIF", false, false), first);
    EXPECT_EQ(files->referenceCount(first), 2);
    EXPECT_EQ(files->createEntry("Drft:Image", "/img/site.tif", false, true), first);
    EXPECT_EQ(files->referenceCount(first), 2);
    EXPECT_EQ(files->createEntry("Drft:Image", "/img/other.tif"), 2);
    EXPECT_EQ(files->countEntries(), 2);
    // The entry goes at once although two references were counted. Only the other file remains,
    // and looking up the erased path gives 0.
    EXPECT_EQ(files->eraseEntry(first, true), Drft::eOk);
    EXPECT_EQ(files->countEntries(), 1);
    EXPECT_EQ(files->findEntry("Drft:Image", "/img/site.tif"), 0);
    EXPECT_EQ(files->createEntry("", "x"), 0);
}

TEST_F(Drawing, ModelSpaceEntitiesAndBlockReferences)
{
    DrDbBlockTableRecord* model = openSpace(kDrDbModelSpace, DrDb::kForWrite);
    EXPECT_TRUE(model->isLayout());
    EXPECT_EQ(model->xrefDatabase(false), nullptr);
    const DrDbObjectId first = appendReference(model);
    const DrDbObjectId second = appendReference(model);
    auto* reference = open<DrDbBlockReference>(first, DrDb::kForWrite);
    EXPECT_EQ(reference->blockId(), model->objectId());
    // A newly appended reference has no layer of its own. It gets one from setDatabaseDefaults,
    // which takes the current layer, here layer zero.
    EXPECT_EQ(reference->layerId(), DrDbObjectId::kNull);
    reference->setDatabaseDefaults(db.get());
    EXPECT_EQ(reference->layerId(), db->layerZero());
    EXPECT_EQ(reference->setLayer(db->continuousLinetype()), Drft::eWrongObjectType);
    reference->erase();
    reference->close();
    // The erased reference was appended first, yet the walk yields only the second, so iteration
    // must pass over erased entities.
    EXPECT_EQ(entitiesOf(model), std::vector<DrDbObjectId>{second});
    DrDbEntity* entity = nullptr;
    // A layer record is a valid object but not an entity, so the entity opener has to check the
    // class and not just the id.
    EXPECT_EQ(drdbOpenDrDbEntity(entity, db->layerZero(), DrDb::kForRead), Drft::eWrongObjectType);
    ASSERT_EQ(drdbOpenDrDbEntity(entity, second, DrDb::kForRead), Drft::eOk);
    entity->close();

    // A block of the drawing's own, shown by the second reference.
    DrDbBlockTable* blocks = nullptr;
    ASSERT_EQ(db->getSymbolTable(blocks, DrDb::kForWrite), Drft::eOk);
    auto* block = new DrDbBlockTableRecord;
    // The name is set before the add because the table files the record under it. After a
    // successful add the database owns the record, so it is closed and not deleted.
    ASSERT_EQ(block->setName("Door"), Drft::eOk);
    DrDbObjectId blockId;
    ASSERT_EQ(blocks->add(blockId, block), Drft::eOk);
    block->close();
    auto* duplicate = new DrDbBlockTableRecord;
    // Differs from "Door" only in case and must still count as a duplicate. A refused add leaves
    // the record with the test, which deletes it. The same goes for the layer record below,
    // refused for its type.
    duplicate->setName("DOOR");
    EXPECT_EQ(blocks->add(duplicate), Drft::eDuplicateKey);
    delete duplicate;
    auto* layerRecord = new DrDbLayerTableRecord;
    layerRecord->setName("L");
    EXPECT_EQ(blocks->add(layerRecord), Drft::eWrongObjectType);
    delete layerRecord;
    blocks->close();
    reference = open<DrDbBlockReference>(second, DrDb::kForWrite);
    // Only this reference is pointed at the block, so the block's own list of references, walked
    // below, must hold exactly this id.
    ASSERT_EQ(reference->setBlockTableRecord(blockId), Drft::eOk);
    reference->close();
    DrDbBlockReferenceIdIterator* shown = nullptr;
    block = open<DrDbBlockTableRecord>(blockId, DrDb::kForRead);
    ASSERT_EQ(block->newBlockReferenceIdIterator(shown), Drft::eOk);
    std::vector<DrDbObjectId> references;
    for (shown->start(); !shown->done(); shown->step()) {
        DrDbObjectId id;
        shown->getBlockReferenceId(id);
        references.push_back(id);
    }
    delete shown;
    EXPECT_EQ(references, std::vector<DrDbObjectId>{second});
    block->close();

    DrDbDatabase other;
    // This reference is first made resident in the other database, so the final append is refused
    // for where it already lives. A reference with no database would be accepted, as the earlier
    // ones were.
    auto* foreign = new DrDbBlockReference;
    DrDbBlockTable* otherBlocks = nullptr;
    other.getSymbolTable(otherBlocks, DrDb::kForRead);
    DrDbSymbolTableRecord* otherModel = nullptr;
    otherBlocks->getAt(kDrDbModelSpace, otherModel, DrDb::kForWrite);
    otherBlocks->close();
    static_cast<DrDbBlockTableRecord*>(otherModel)->appendDrDbEntity(foreign);
    foreign->close();
    otherModel->close();
    EXPECT_EQ(model->appendDrDbEntity(foreign), Drft::eWrongDatabase);
    model->close();
}

TEST_F(Drawing, LayersAndLookUpsThatSkipErasedRecords)
{
    DrDbLayerTable* layers = nullptr;
    ASSERT_EQ(db->getSymbolTable(layers, DrDb::kForWrite), Drft::eOk);
    auto* layer = new DrDbLayerTableRecord;
    // A refused name does not spoil the record: the next call names it and the add goes through.
    EXPECT_EQ(layer->setName("bad|name"), Drft::eInvalidInput);
    ASSERT_EQ(layer->setName("Walls"), Drft::eOk);
    DrDbObjectId walls;
    ASSERT_EQ(layers->add(walls, layer), Drft::eOk);
    // The record stays open for write after the add, so its properties can still be set. They are
    // read back after a close and a fresh open, which shows that they were kept.
    layer->setIsOff(true);
    layer->setIsLocked(true);
    EXPECT_EQ(layer->setColorIndex(0), Drft::eInvalidInput);
    EXPECT_EQ(layer->setColorIndex(5), Drft::eOk);
    EXPECT_EQ(layer->setLinetypeObjectId(db->continuousLinetype()), Drft::eOk);
    // By-layer makes sense for an entity, which can ask its layer. A layer has nothing further to
    // ask, so it needs a definite weight.
    EXPECT_EQ(layer->setLineWeight(DrDb::kLnWtByLayer), Drft::eInvalidInput);
    EXPECT_EQ(layer->setLineWeight(DrDb::kLnWt035), Drft::eOk);
    layer->close();
    layers->close();

    layer = open<DrDbLayerTableRecord>(walls, DrDb::kForRead);
    EXPECT_TRUE(layer->isOff());
    EXPECT_FALSE(layer->isFrozen());
    EXPECT_TRUE(layer->isLocked());
    EXPECT_EQ(layer->colorIndex(), 5);
    EXPECT_EQ(layer->lineWeight(), DrDb::kLnWt035);
    layer->close();
    auto* zero = open<DrDbLayerTableRecord>(db->layerZero(), DrDb::kForWrite);
    EXPECT_EQ(zero->setIsFrozen(true), Drft::eInvalidInput);  // the current layer
    zero->close();

    layer = open<DrDbLayerTableRecord>(walls, DrDb::kForWrite);
    layer->erase();
    layer->close();
    layers = open<DrDbLayerTable>(db->layerTableId(), DrDb::kForRead);
    DrDbObjectId found;
    // Erasing leaves the record in the table but hides it from a plain look-up. The third argument
    // brings erased records back into the search, and the same id is found.
    EXPECT_EQ(layers->getAt("walls", found), Drft::eKeyNotFound);
    EXPECT_EQ(layers->getAt("walls", found, true), Drft::eOk);
    EXPECT_EQ(found, walls);
    DrDbSymbolTableIterator* it = nullptr;
    layers->newIterator(it);
    int live = 0;
    for (; !it->done(); it->step())
        ++live;
    delete it;
    // Two records are in the table, layer zero and the erased "Walls". The iterator skips the
    // erased one, leaving 1.
    EXPECT_EQ(live, 1);
    layers->close();
}

TEST_F(Drawing, DictionariesAndXrecords)
{
    DrDbDictionary* root = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(root, DrDb::kForWrite), Drft::eOk);
    auto* images = new DrDbDictionary;
    DrDbObjectId imagesId;
    // The dictionary becomes the owner and fills in the id, while the new object stays open for
    // write and must still be closed.
    ASSERT_EQ(root->setAt("DR_IMAGE_DICT", images, imagesId), Drft::eOk);
    EXPECT_EQ(images->ownerId(), root->objectId());
    images->setTreatElementsAsHard(true);
    for (const char* name : {"zeta", "Alpha", "mid"}) {
        auto* record = new DrDbXrecord;
        // A chain of one link on the stack, gone at the end of each pass. The record is read long
        // after that, so it must keep its own copy of the link.
        resbuf text{nullptr, 1, {}};
        text.resval.rstring = const_cast<char*>(name);
        DrDbObjectId id;
        ASSERT_EQ(images->setAt(name, record, id), Drft::eOk);
        record->setFromRbChain(&text);
        record->close();
    }
    images->close();
    root->close();

    images = open<DrDbDictionary>(imagesId, DrDb::kForRead);
    EXPECT_TRUE(images->isTreatElementsAsHard());
    EXPECT_EQ(images->numEntries(), 3u);
    EXPECT_TRUE(images->has("ALPHA"));
    std::vector<std::string> order;
    DrDbDictionaryIterator* it = images->newIterator();
    DrDbObjectId midId;
    for (; !it->done(); it->next()) {
        order.push_back(it->name());
        if (order.back() == "mid")
            midId = it->objectId();
    }
    delete it;
    // The entries went in as zeta, Alpha, mid, so the order seen here comes from sorting by name
    // and not from insertion.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "mid", "zeta"}));
    char* name = nullptr;
    ASSERT_EQ(images->nameAt(midId, name), Drft::eOk);
    EXPECT_STREQ(name, "mid");
    // The name was allocated for the caller and is freed here. The pointer still holds the old
    // address, so the null check after the failed call shows that a miss clears it.
    drutDelString(name);
    EXPECT_EQ(images->nameAt(db->layerZero(), name), Drft::eKeyNotFound);
    EXPECT_EQ(name, nullptr);
    DrDbObject* object = nullptr;
    ASSERT_EQ(images->getAt("Zeta", object, DrDb::kForRead), Drft::eOk);
    resbuf* chain = nullptr;
    static_cast<DrDbXrecord*>(object)->rbChain(&chain);
    EXPECT_STREQ(chain->resval.rstring, "zeta");
    // The chain is also the caller's to release. The string must be compared before that.
    drutRelRb(chain);
    object->close();
    EXPECT_EQ(images->getAt("none", object, DrDb::kForRead), Drft::eKeyNotFound);
    images->close();

    images = open<DrDbDictionary>(imagesId, DrDb::kForWrite);
    DrDbObjectId removed;
    // Removing detaches without erasing: the id can still be opened at the end of the test, where
    // the object has no owner.
    EXPECT_EQ(images->remove("MID", removed), Drft::eOk);
    EXPECT_EQ(removed, midId);
    EXPECT_EQ(images->remove("MID"), Drft::eKeyNotFound);
    auto* replacement = new DrDbXrecord;
    DrDbObjectId replacementId, zetaId;
    // Read the old id before the replacement, because afterwards the name leads to the new record.
    images->getAt("zeta", zetaId);
    ASSERT_EQ(images->setAt("zeta", replacement, replacementId), Drft::eOk);
    replacement->close();
    EXPECT_TRUE(zetaId.isErased());  // the dictionary owned what it replaced
    images->close();
    object = open(midId, DrDb::kForRead);
    EXPECT_EQ(object->ownerId(), DrDbObjectId::kNull);
    object->close();
}

TEST_F(Drawing, TransactionsHoldObjectsUntilTheyEnd)
{
    DrDbTransactionManager* transactions = s_pServices->transactionManager();
    ASSERT_EQ(transactions, db->transactionManager());
    DrDbObject* object = nullptr;
    // No transaction is active yet, so there is nothing to hold the object and the request is
    // refused.
    EXPECT_EQ(transactions->getObject(object, db->layerZero(), DrDb::kForRead), Drft::eInvalidInput);
    transactions->startTransaction();
    ASSERT_EQ(transactions->getObject(object, db->layerZero(), DrDb::kForRead), Drft::eOk);
    EXPECT_TRUE(object->isTransactionResident());
    DrDbObject* again = nullptr;
    // Asking again for write returns the same pointer and upgrades it, so the earlier read pointer
    // can be written through. Neither request is paired with a close.
    ASSERT_EQ(transactions->getObject(again, db->layerZero(), DrDb::kForWrite), Drft::eOk);
    EXPECT_EQ(again, object);
    EXPECT_TRUE(object->isWriteEnabled());
    static_cast<DrDbLayerTableRecord*>(object)->setColorIndex(1);
    auto* made = new DrDbXrecord;
    DrDbObjectId madeId;
    db->addDrDbObject(madeId, made);
    // Adding to the database alone does not tie the object to the transaction. This call does, and
    // so the abort erases it.
    ASSERT_EQ(transactions->addNewlyCreatedDrDbObject(made), Drft::eOk);
    transactions->startTransaction();  // nested: its objects pass to the outer one
    DrDbObject* inner = nullptr;
    ASSERT_EQ(transactions->getObject(inner, db->continuousLinetype(), DrDb::kForRead), Drft::eOk);
    EXPECT_EQ(transactions->endTransaction(), Drft::eOk);
    // The inner transaction has ended, yet its object is still open because the outer one now
    // holds it. Ending one and aborting the other brings the count of active transactions from 2
    // to 0.
    EXPECT_TRUE(inner->isReadEnabled());
    EXPECT_EQ(transactions->abortTransaction(), Drft::eOk);
    EXPECT_EQ(transactions->numActiveTransactions(), 0);
    EXPECT_TRUE(madeId.isErased());
    auto* zero = open<DrDbLayerTableRecord>(db->layerZero(), DrDb::kForRead);
    EXPECT_EQ(zero->colorIndex(), 7);  // the abort put it back
    EXPECT_FALSE(zero->isTransactionResident());
    zero->close();

    // The same change again, but ended instead of aborted, so colour 2 stays.
    transactions->startTransaction();
    ASSERT_EQ(transactions->getObject(object, db->layerZero(), DrDb::kForWrite), Drft::eOk);
    static_cast<DrDbLayerTableRecord*>(object)->setColorIndex(2);
    EXPECT_EQ(transactions->endTransaction(), Drft::eOk);
    zero = open<DrDbLayerTableRecord>(db->layerZero(), DrDb::kForRead);
    EXPECT_EQ(zero->colorIndex(), 2);
    zero->close();
}

// What a module does to keep data under an object it holds in a transaction: the object's
// extension dictionary and a sub-dictionary made inside the transaction and left to it.
// An abort takes all of it back and leaves nothing open.
TEST_F(Drawing, AnAbortTakesBackADictionaryMadeUnderATransactionResidentObject)
{
    DrDbTransactionManager* transactions = db->transactionManager();
    const size_t before = db->objectIds().size();
    transactions->startTransaction();
    DrDbObject* zero = nullptr;
    ASSERT_EQ(transactions->getObject(zero, db->layerZero(), DrDb::kForWrite), Drft::eOk);
    ASSERT_EQ(zero->createExtensionDictionary(), Drft::eOk);
    const DrDbObjectId extension = zero->extensionDictionary();
    DrDbObject* dictionary = nullptr;
    // Taken through the transaction so that it is closed, and undone, together with the layer.
    ASSERT_EQ(transactions->getObject(dictionary, extension, DrDb::kForWrite), Drft::eOk);
    auto* sub = new DrDbDictionary;
    DrDbObjectId subId;
    ASSERT_EQ(static_cast<DrDbDictionary*>(dictionary)->setAt("SUB", sub, subId), Drft::eOk);
    // The new dictionary is still open from setAt. Handing it to the transaction takes the place
    // of a close.
    ASSERT_EQ(transactions->addNewlyCreatedDrDbObject(sub), Drft::eOk);
    EXPECT_TRUE(sub->isTransactionResident());
    EXPECT_EQ(transactions->abortTransaction(), Drft::eOk);

    EXPECT_TRUE(subId.isErased());
    EXPECT_TRUE(extension.isErased());
    auto* layer = open<DrDbObject>(db->layerZero(), DrDb::kForRead);
    EXPECT_TRUE(layer->extensionDictionary().isNull());
    layer->close();
    size_t live = 0;
    // Erased objects can still be listed by id, so only those not erased are counted, each adding
    // 1. The total must match the count taken before the transaction.
    for (DrDbObjectId id : db->objectIds())
        live += !id.isErased();
    EXPECT_EQ(live, before);
}

TEST_F(Drawing, InjectedFaultsArriveAsStatusesWithNothingLeftOpen)
{
    const DrDbObjectId zero = db->layerZero();
    DrDbObject* object = nullptr;
    // Arms a fault for a coming open by id. It is used up by the next such call, so later opens of
    // the same layer work again.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eObjectGone);
    EXPECT_EQ(drdbOpenDrDbObject(object, zero, DrDb::kForRead), Drft::eObjectGone);
    EXPECT_EQ(object, nullptr);
    hosttest::failDatabase(hosttest::DbFault::openByClass, Drft::eWasErased);
    EXPECT_EQ(drdbOpenDrDbObject(object, zero, DrDbLayerTableRecord::desc(), DrDb::kForRead), Drft::eWasErased);

    auto* record = new DrDbXrecord;
    DrDbObjectId id;
    // One record serves both refused adds. Each must leave it outside the database, so it can be
    // offered again and finally deleted by the test.
    hosttest::failDatabase(hosttest::DbFault::addObject, Drft::eOutOfMemory);
    EXPECT_EQ(db->addDrDbObject(id, record), Drft::eOutOfMemory);
    EXPECT_FALSE(record->isDatabaseResident());

    DrDbDictionary* root = nullptr;
    db->getNamedObjectsDictionary(root, DrDb::kForWrite);
    hosttest::failDatabase(hosttest::DbFault::dictionarySetAt, Drft::eOutOfMemory);
    EXPECT_EQ(root->setAt("X", record, id), Drft::eOutOfMemory);
    EXPECT_FALSE(record->isDatabaseResident());
    EXPECT_FALSE(root->has("X"));
    root->close();
    delete record;

    object = open(zero, DrDb::kForRead);
    // A refused upgrade must leave the object open for read as it was, so it still needs its
    // close.
    hosttest::failDatabase(hosttest::DbFault::upgradeOpen, Drft::eWriteRefusedWhileRead);
    EXPECT_EQ(object->upgradeOpen(), Drft::eWriteRefusedWhileRead);
    EXPECT_FALSE(object->isWriteEnabled());
    object->close();
    // A fault after the first open: the second open of the same call fails.
    hosttest::failDatabase(hosttest::DbFault::openById, Drft::eObjectGone, 1, 1);
    // open() counts as an open by id, so this is the one that gets through and the direct call
    // after it meets the fault.
    EXPECT_EQ(open(zero, DrDb::kForRead)->close(), Drft::eOk);
    EXPECT_EQ(drdbOpenDrDbObject(object, zero, DrDb::kForRead), Drft::eObjectGone);
}

}  // namespace
