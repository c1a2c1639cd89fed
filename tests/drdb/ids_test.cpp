/*
 * Takes a drawing's objects through their other forms and back: an id through its hexadecimal
 * handle and its two-integer entity name, an object's data through a memory filer. The fixture
 * supplies the drawing in db, and its layer zero serves as an object that is already there.
 * Handles are also pushed to the top of their 64-bit range to see when the drawing stops giving
 * them out. The filing tests write, rewind, then read into new objects in the order of the
 * writing.
 */
#include <gtest/gtest.h>

#include "host/drdb/dictionary.h"
#include "host/drdb/entity.h"
#include "host/drdb/filer.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"

namespace {

using Ids = dbtest::DbTest;

TEST_F(Ids, HandlesAndEntityNamesLeadBackToTheId)
{
    const DrDbObjectId zero = db->layerZero();
    // Sixteen hexadecimal digits cover 64 bits, and the terminator makes seventeen.
    char text[17];
    ASSERT_TRUE(zero.handle().getIntoAsciiBuffer(text, sizeof text));
    EXPECT_FALSE(zero.handle().getIntoAsciiBuffer(text, 1));
    DrDbObjectId found;
    ASSERT_EQ(db->getDrDbObjectId(found, false, DrDbHandle(text)), Drft::eOk);
    EXPECT_EQ(found, zero);
    EXPECT_EQ(DrDbHandle("ff").value(), 0xFFu);
    // One bad digit makes the whole handle null; it is not read as 12 up to the G.
    EXPECT_TRUE(DrDbHandle("12G").isNull());
    EXPECT_TRUE(DrDbHandle("11112222333344445").isNull());  // more than 64 bits
    EXPECT_EQ(db->getDrDbObjectId(found, false, DrDbHandle("12G")), Drft::eInvalidInput);
    // A well-formed handle that is not in use gives a different error from a null one. With true
    // the same call makes an id for it, which has no object behind it yet.
    EXPECT_EQ(db->getDrDbObjectId(found, false, DrDbHandle("FFFFF")), Drft::eKeyNotFound);
    ASSERT_EQ(db->getDrDbObjectId(found, true, DrDbHandle("FFFFF")), Drft::eOk);
    DrDbObject* object = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(object, found, DrDb::kForRead), Drft::eNullObjectPointer);  // nothing read yet

    // Filled with -1 so that the 0 expected in the second element must have been written by the
    // call.
    std::int32_t name[2] = {-1, -1};
    ASSERT_EQ(drdbGetAdsName(name, zero), Drft::eOk);
    EXPECT_EQ(name[0], std::int32_t(zero.serial()));
    EXPECT_EQ(name[1], 0);
    DrDbObjectId back;
    ASSERT_EQ(drdbGetObjectId(back, name), Drft::eOk);
    EXPECT_EQ(back, zero);
    EXPECT_EQ(drdbGetAdsName(name, DrDbObjectId::kNull), Drft::eNullObjectId);
}

// Handles never wrap round: the last one is only ever a reference, and a drawing that has
// given out every other handle takes no new object, where the next would have been the
// null handle and then its tables' handles again.
TEST_F(Ids, AddingPastTheLastHandleIsRefused)
{
    DrDbObjectId id, referenced;
    // Reserving FFFFFFFFFFFFFFFD by reference moves the next free handle up to the one ending in
    // E, so one object still fits and the one after it is refused.
    ASSERT_EQ(db->getDrDbObjectId(referenced, true, DrDbHandle("FFFFFFFFFFFFFFFD")), Drft::eOk);
    DrDbXrecord* last = new DrDbXrecord;
    ASSERT_EQ(db->addDrDbObject(id, last), Drft::eOk);
    EXPECT_EQ(id.handle().value(), 0xFFFFFFFFFFFFFFFEu);
    last->close();
    auto* refused = new DrDbXrecord;
    EXPECT_EQ(db->addDrDbObject(id, refused), Drft::eNoMemoryForObject);
    // A refused object never joined the drawing, so it still belongs to the caller, who deletes
    // it.
    EXPECT_FALSE(refused->isDatabaseResident());
    delete refused;

    // A reference to the last handle leaves none for a new object either.
    DrDbDatabase other(false);
    ASSERT_EQ(other.getDrDbObjectId(referenced, true, DrDbHandle("FFFFFFFFFFFFFFFF")), Drft::eOk);
    refused = new DrDbXrecord;
    EXPECT_EQ(other.addDrDbObject(id, refused), Drft::eNoMemoryForObject);
    delete refused;
}

TEST_F(Ids, ExchangeFilingRoundTripsEntitiesDictionariesAndRecords)
{
    DrDbBlockReference reference({1, 2, 3}, DrDbObjectId::kNull);
    reference.setColorIndex(5);
    reference.setLineWeight(DrDb::kLnWt070);
    DrDbDictionary* root = nullptr;
    db->getNamedObjectsDictionary(root, DrDb::kForRead);
    // One filer takes all three objects back to back. Being at its end after three reads shows
    // that the readers together took exactly what was written.
    DrDbDxfMemoryFiler filer;
    ASSERT_EQ(reference.dxfOutFields(&filer), Drft::eOk);
    ASSERT_EQ(root->dxfOutFields(&filer), Drft::eOk);
    auto* layer = open<DrDbLayerTableRecord>(db->layerZero(), DrDb::kForRead);
    ASSERT_EQ(layer->dxfOutFields(&filer), Drft::eOk);
    layer->close();
    filer.rewind();
    DrDbBlockReference entity;
    DrDbDictionary dictionary;
    DrDbLayerTableRecord record;
    ASSERT_EQ(entity.dxfInFields(&filer), Drft::eOk);
    ASSERT_EQ(dictionary.dxfInFields(&filer), Drft::eOk);
    ASSERT_EQ(record.dxfInFields(&filer), Drft::eOk);
    EXPECT_TRUE(filer.atEOF());
    EXPECT_EQ(entity.colorIndex(), 5);
    EXPECT_EQ(entity.lineWeight(), DrDb::kLnWt070);
    EXPECT_EQ(dictionary.numEntries(), root->numEntries());
    EXPECT_STREQ(record.name(), "0");
    root->close();

    // Reading what is not there sets the filer's error.
    DrDbDxfMemoryFiler other;
    other.writeString(100, "Something");
    other.rewind();
    DrDbXrecord xrecord;
    EXPECT_EQ(xrecord.dxfInFields(&other), Drft::eInvalidInput);
    EXPECT_STREQ(other.errorMessage(), "no xrecord data");
}

TEST_F(Ids, TextStylesKeepTheirSettings)
{
    DrDbTextStyleTable* styles = nullptr;
    ASSERT_EQ(db->getSymbolTable(styles, DrDb::kForWrite), Drft::eOk);
    auto* style = new DrDbTextStyleTableRecord;
    style->setName("Notes");
    DrDbObjectId id;
    ASSERT_EQ(styles->add(id, style), Drft::eOk);
    // The refused 0 does no harm to the style: the 0.8 set next is what the copy reads back.
    EXPECT_EQ(style->setXScale(0), Drft::eInvalidInput);
    style->setTextSize(2.5);
    style->setXScale(0.8);
    style->setFileName("romans.shx");
    style->setIsVertical(true);
    DrDbDwgMemoryFiler filer(DrDb::kCopyFiler);
    style->dwgOutFields(&filer);
    style->close();
    styles->close();
    filer.rewind();
    DrDbTextStyleTableRecord copy;
    ASSERT_EQ(copy.dwgInFields(&filer), Drft::eOk);
    EXPECT_STREQ(copy.name(), "Notes");
    EXPECT_EQ(copy.textSize(), 2.5);
    EXPECT_EQ(copy.xScale(), 0.8);
    EXPECT_STREQ(copy.fileName(), "romans.shx");
    EXPECT_TRUE(copy.isVertical());
}

}  // namespace
