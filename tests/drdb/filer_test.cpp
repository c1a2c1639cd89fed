/*
 * Checks that what the database filers write can be read back unchanged, and that a bad read or an
 * injected fault ends in a kept error. The memory filer tests write items into a byte stream,
 * rewind and read them in the same order, sometimes damaging the bytes in between. The object
 * tests build an entity, a dictionary and a record in a fixture database, file them out, and file
 * them into fresh objects that never join that database. Faults are set through free functions
 * that reach filers made later, so a test that sets one also clears it. The last test does the
 * same for the group-coded filer, which returns its items as resbufs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/entity.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"

namespace {

using dbtest::DbTest;

// The round-trip tests loop over this list, so a filer type added here is covered by the item,
// entity and dictionary tests at once.
const DrDb::FilerType kTypes[] = {DrDb::kFileFiler, DrDb::kCopyFiler,  DrDb::kUndoFiler,
                                  DrDb::kIdXlateFiler, DrDb::kPageFiler, DrDb::kPurgeFiler,
                                  DrDb::kWblockCloneFiler};

// The stream carries no field names, so the reads in the test below must follow this exact order.
// The integers are picked to show a lost sign or width: 65000 does not fit a signed 16-bit value,
// 4000000000 does not fit a signed 32-bit one, and -1.25e300 is beyond a float.
void writeEveryItem(DrDbDwgFiler& f, const void* address)
{
    // The zero sits in the middle on purpose: a copy that stopped at it, as a string copy would,
    // loses the 255 that the test looks for at index 3.
    const std::uint8_t bytes[5] = {1, 2, 0, 255, 7};
    f.writeInt8(-5);
    f.writeUInt8(250);
    f.writeInt16(-30000);
    f.writeUInt16(65000);
    f.writeInt32(-2000000000);
    f.writeUInt32(4000000000u);
    f.writeBool(true);
    f.writeDouble(-1.25e300);
    f.writeString("text \xC3\xA9");
    // A null string is a legal item. It comes back as an allocated empty string, not as null, so
    // the reader has to free it like the other one.
    f.writeString(nullptr);
    f.writeBytes(bytes, sizeof bytes);
    f.writePoint2d({1.5, -2});
    f.writePoint3d({1, 2, 3});
    f.writeVector2d({0, -1});
    f.writeVector3d({0.5, 0.25, -8});
    f.writeHardPointerId(DrDbObjectId(11));
    f.writeSoftPointerId(DrDbObjectId(12));
    f.writeHardOwnershipId(DrDbObjectId(13));
    f.writeSoftOwnershipId(DrDbObjectId::kNull);
    // The pointer's own value is filed, so it means something only inside the running process.
    f.writeAddress(address);
}

TEST(DwgMemoryFiler, EveryItemRoundTripsOnEveryFilerType)
{
    // Used for its address alone; its value is not read.
    int marker = 0;
    for (DrDb::FilerType type : kTypes) {
        DrDbDwgMemoryFiler f(type);
        EXPECT_EQ(f.filerType(), type);
        writeEveryItem(f, &marker);
        // The filer keeps its first error, so one check here speaks for the twenty writes before
        // it.
        ASSERT_EQ(f.filerStatus(), Drft::eOk);
        f.rewind();
        std::int8_t i8 = 0;
        std::uint8_t u8 = 0;
        std::int16_t i16 = 0;
        std::uint16_t u16 = 0;
        std::int32_t i32 = 0;
        std::uint32_t u32 = 0;
        bool b = false;
        double d = 0;
        char* text = nullptr;
        char* empty = nullptr;
        std::uint8_t bytes[5] = {};
        DrGePoint2d p2;
        DrGePoint3d p3;
        DrGeVector2d v2;
        DrGeVector3d v3;
        // The last id starts as 99 because a null id is expected for it: left at a null default,
        // it would pass even if the read stored nothing.
        DrDbObjectId hp, sp, ho, so(99);
        void* address = nullptr;
        f.readInt8(&i8);
        f.readUInt8(&u8);
        f.readInt16(&i16);
        f.readUInt16(&u16);
        f.readInt32(&i32);
        f.readUInt32(&u32);
        f.readBool(&b);
        f.readDouble(&d);
        f.readString(&text);
        f.readString(&empty);
        f.readBytes(bytes, sizeof bytes);
        f.readPoint2d(&p2);
        f.readPoint3d(&p3);
        f.readVector2d(&v2);
        f.readVector3d(&v3);
        f.readHardPointerId(&hp);
        f.readSoftPointerId(&sp);
        f.readHardOwnershipId(&ho);
        f.readSoftOwnershipId(&so);
        f.readAddress(&address);
        ASSERT_EQ(f.filerStatus(), Drft::eOk) << type;
        // Being at the end shows that the reads consumed exactly what the writes produced, with no
        // bytes left over.
        EXPECT_TRUE(f.atEnd());
        EXPECT_EQ(i8, -5);
        EXPECT_EQ(u8, 250);
        EXPECT_EQ(i16, -30000);
        EXPECT_EQ(u16, 65000);
        EXPECT_EQ(i32, -2000000000);
        EXPECT_EQ(u32, 4000000000u);
        EXPECT_TRUE(b);
        EXPECT_EQ(d, -1.25e300);
        EXPECT_STREQ(text, "text \xC3\xA9");
        EXPECT_STREQ(empty, "");
        EXPECT_EQ(bytes[3], 255);
        EXPECT_EQ(p2.y, -2.0);
        EXPECT_EQ(p3.z, 3.0);
        EXPECT_EQ(v2.y, -1.0);
        EXPECT_EQ(v3.z, -8.0);
        EXPECT_EQ(hp.serial(), 11u);
        EXPECT_EQ(sp.serial(), 12u);
        EXPECT_EQ(ho.serial(), 13u);
        EXPECT_TRUE(so.isNull());
        EXPECT_EQ(address, &marker);
        drutDelString(text);  // the host's strings, freed the host's way
        drutDelString(empty);
    }
}

TEST(DwgMemoryFiler, AReadOfAnotherWidthOrPastTheEndFailsAndKeepsFailing)
{
    // The lambdas capture nothing, so they convert to plain function pointers, and each case gets
    // a filer of its own in the loop.
    struct Case {
        const char* what;
        void (*write)(DrDbDwgFiler&);
        Drft::ErrorStatus (*read)(DrDbDwgFiler&);
    };
    // Several pairs have the same size in memory, such as int32 against uint32 or a soft against a
    // hard pointer id. Counting bytes could not tell them apart, so the kind of item has to be
    // checked as well.
    const Case cases[] = {
        {"16 read as 32", [](DrDbDwgFiler& f) { f.writeInt16(1); },
         [](DrDbDwgFiler& f) { std::int32_t v; return f.readInt32(&v); }},
        {"signed read as unsigned", [](DrDbDwgFiler& f) { f.writeInt32(1); },
         [](DrDbDwgFiler& f) { std::uint32_t v; return f.readUInt32(&v); }},
        {"8 read as bool", [](DrDbDwgFiler& f) { f.writeUInt8(1); },
         [](DrDbDwgFiler& f) { bool v; return f.readBool(&v); }},
        {"soft read as hard", [](DrDbDwgFiler& f) { f.writeSoftPointerId(DrDbObjectId(3)); },
         [](DrDbDwgFiler& f) { DrDbObjectId v; return f.readHardPointerId(&v); }},
        {"bytes of another length", [](DrDbDwgFiler& f) { f.writeBytes("abc", 3); },
         [](DrDbDwgFiler& f) { char v[4]; return f.readBytes(v, 4); }},
        {"past the end", [](DrDbDwgFiler&) {},
         [](DrDbDwgFiler& f) { double v; return f.readDouble(&v); }},
    };
    for (const Case& c : cases) {
        DrDbDwgMemoryFiler f(DrDb::kCopyFiler);
        c.write(f);
        // Leaves a good int16 in the stream, so the readInt16 at the end of the loop is refused
        // because of the kept error and not for want of data.
        f.writeInt16(7);
        f.rewind();
        EXPECT_EQ(c.read(f), Drft::eFilerError) << c.what;
        EXPECT_EQ(f.filerStatus(), Drft::eFilerError) << c.what;
        std::int16_t next = 0;
        EXPECT_EQ(f.readInt16(&next), Drft::eFilerError) << c.what;  // nothing more reads
        // Still zero, although the int16 values in the stream are not: the refused read handed
        // none of them out.
        EXPECT_EQ(next, 0);
    }
}

TEST(DwgMemoryFiler, DamagedCountsNeverReadPastTheStream)
{
    // With one tag byte ahead of a four-byte little-endian count, the two changed bytes make the
    // count 0x7F0000FF, over two billion, in a stream of a few bytes. Its top bit is clear, so it
    // is positive even as a signed number and a test for a negative count would not catch it.
    DrDbDwgMemoryFiler f(DrDb::kPageFiler);
    f.writeString("abcdef");
    std::vector<std::uint8_t> bytes = f.bytes();
    bytes[1] = 0xFF;  // the count claims more than is there
    bytes[4] = 0x7F;
    f.setBytes(bytes);
    char* text = nullptr;
    EXPECT_EQ(f.readString(&text), Drft::eFilerError);
    // A failed read leaves the pointer null, so there is no string to free on this path.
    EXPECT_EQ(text, nullptr);
}

TEST(DwgMemoryFiler, AnAbsurdChainCountEndsAtTheStreamsEnd)
{
    // The record is left empty so that no chain items follow the count in the stream.
    DrDbXrecord source;
    DrDbDwgMemoryFiler f(DrDb::kPageFiler);
    source.dwgOutFields(&f);
    std::vector<std::uint8_t> bytes = f.bytes();
    // The chain's count is the last item: a uint32 tag and four bytes.
    ASSERT_GT(bytes.size(), 5u);
    // The count becomes 0xFFFFFFFF, or 4294967295 items. Reading has to stop at the first item
    // that is not there instead of trusting the count.
    for (size_t i = bytes.size() - 4; i < bytes.size(); ++i)
        bytes[i] = 0xFF;
    f.setBytes(bytes);
    DrDbXrecord copy;
    EXPECT_EQ(copy.dwgInFields(&f), Drft::eFilerError);
    // Starts null and must stay so: the failed read leaves no partial chain in the record.
    resbuf* chain = nullptr;
    copy.rbChain(&chain);
    EXPECT_EQ(chain, nullptr);
}

TEST(DwgMemoryFiler, AnInjectedItemFaultStopsTheFiler)
{
    DrDbDwgMemoryFiler f(DrDb::kCopyFiler);
    // The last argument is the number of items let through: with 2, the first two writes pass and
    // the third fails. The fourth then returns the same status, as the filer keeps its error.
    hosttest::failDatabase(hosttest::DbFault::filerItem, Drft::eOutOfMemory, 1, 2);
    EXPECT_EQ(f.writeInt16(1), Drft::eOk);
    EXPECT_EQ(f.writeInt16(2), Drft::eOk);
    EXPECT_EQ(f.writeInt16(3), Drft::eOutOfMemory);
    EXPECT_EQ(f.writeInt16(4), Drft::eOutOfMemory);
    // The fault belongs to no particular filer, so left in place it could strike in a later test.
    // The checks above are EXPECTs, which carry on after a failure and so still reach this line.
    hosttest::clearDatabaseFaults();
}

using ObjectFiling = DbTest;

// An entity with everything the common filing carries.
DrDbObjectId richReference(DrDbDatabase* db, DrDbObjectId listener)
{
    DrDbBlockTable* blocks = nullptr;
    db->getSymbolTable(blocks, DrDb::kForRead);
    DrDbSymbolTableRecord* model = nullptr;
    blocks->getAt(kDrDbModelSpace, model, DrDb::kForWrite);
    blocks->close();
    // The reference needs the id of some block record, and model space is at hand, so it serves as
    // both the referenced block and the owner.
    auto* reference = new DrDbBlockReference({4, 5, 6}, model->objectId());
    DrDbObjectId id;
    static_cast<DrDbBlockTableRecord*>(model)->appendDrDbEntity(id, reference);
    // Closing the block does not close the new entity, which stays open for the setters below
    // until its own close().
    model->close();
    reference->setLayer(db->layerZero());
    reference->setColorIndex(3);
    reference->setLinetype(db->continuousLinetype());
    reference->setLinetypeScale(2.5);
    reference->setLineWeight(DrDb::kLnWt050);
    reference->setVisibility(DrDb::kInvisible);
    reference->addPersistentReactor(listener);
    reference->createExtensionDictionary();
    // The chain is built from its tail, because each node needs the address of the next: the 1001
    // application name comes first and leads to this 1010 point. The nodes live on the stack, so
    // the entity must hold its own copy once this function returns.
    resbuf point{nullptr, 1010, {}};
    point.resval.rpoint[0] = 9;
    resbuf app{&point, 1001, {}};
    app.resval.rstring = const_cast<char*>("VEXI");
    reference->setXData(&app);
    reference->close();
    return id;
}

TEST_F(ObjectFiling, ObjectAndEntityDataRoundTripOnEveryFilerType)
{
    const DrDbObjectId listener = db->layerZero();
    const DrDbObjectId id = richReference(db.get(), listener);
    auto* source = open<DrDbBlockReference>(id, DrDb::kForRead);
    for (DrDb::FilerType type : kTypes) {
        DrDbDwgMemoryFiler f(type);
        ASSERT_EQ(source->dwgOutFields(&f), Drft::eOk);
        f.rewind();
        // The copy is never added to the database, so its ids are compared just as they were
        // filed, with no translation.
        DrDbBlockReference copy;
        ASSERT_EQ(copy.dwgInFields(&f), Drft::eOk) << type;
        EXPECT_TRUE(f.atEnd());
        EXPECT_EQ(copy.ownerId(), source->ownerId());
        EXPECT_EQ(copy.layerId(), db->layerZero());
        EXPECT_EQ(copy.colorIndex(), 3);
        EXPECT_EQ(copy.linetypeId(), db->continuousLinetype());
        EXPECT_EQ(copy.linetypeScale(), 2.5);
        EXPECT_EQ(copy.lineWeight(), DrDb::kLnWt050);
        EXPECT_EQ(copy.visibility(), DrDb::kInvisible);
        EXPECT_EQ(copy.position().y, 5.0);
        // The copy names the same dictionary as the source: filing carries the id and does not
        // clone the dictionary behind it.
        EXPECT_EQ(copy.extensionDictionary(), source->extensionDictionary());
        ASSERT_EQ(copy.reactors()->length(), 1);
        // The reactor list holds pointers in which a persistent reactor's object id is encoded, so
        // the id must be extracted before it can be compared.
        EXPECT_EQ(drdbPersistentReactorObjectId((*copy.reactors())[0]), listener);
        resbuf* xdata = copy.xData();
        ASSERT_NE(xdata, nullptr);
        ASSERT_NE(xdata->rbnext, nullptr);
        EXPECT_EQ(xdata->rbnext->resval.rpoint[0], 9.0);
        // The chain from xData() belongs to the caller and is released on each pass.
        drutRelRb(xdata);
    }
    source->close();
}

TEST_F(ObjectFiling, CloneGivesAnEqualObjectUnderANewId)
{
    const DrDbObjectId id = richReference(db.get(), db->layerZero());
    auto* source = open<DrDbBlockReference>(id, DrDb::kForRead);
    auto* copy = dynamic_cast<DrDbBlockReference*>(source->clone());
    source->close();
    ASSERT_NE(copy, nullptr);
    // A clone starts outside the database and gets its id only from addDrDbObject() below.
    EXPECT_FALSE(copy->isDatabaseResident());
    DrDbObjectId copyId;
    ASSERT_EQ(db->addDrDbObject(copyId, copy), Drft::eOk);
    EXPECT_NE(copyId, id);
    DrDbDwgMemoryFiler a(DrDb::kCopyFiler), b(DrDb::kCopyFiler);
    copy->dwgOutFields(&a);
    copy->close();
    source = open<DrDbBlockReference>(id, DrDb::kForRead);
    source->dwgOutFields(&b);
    source->close();
    // Comparing whole streams covers each filed property at once. The two can match although the
    // ids differ, because an object's own id is not part of what it files.
    EXPECT_EQ(a.bytes(), b.bytes());
}

TEST_F(ObjectFiling, AStreamThatFailsToReadAddsNothingAndReportsItsStatus)
{
    const DrDbObjectId id = richReference(db.get(), db->layerZero());
    const size_t before = db->objectIds().size();
    auto* source = open<DrDbBlockReference>(id, DrDb::kForRead);
    // Each copy writes the target's data aside (12 items) and the source's (18), then reads
    // the source's: the fault falls inside that read.
    hosttest::failDatabase(hosttest::DbFault::filerItem, Drft::eFilerError, 1, 40);
    // By the counts above, 30 items are writes, so the fault after 40 items hits the eleventh of
    // the 18 reads. The half-read clone must be given up and no id may remain in the database.
    EXPECT_EQ(source->clone(), nullptr);
    hosttest::clearDatabaseFaults();
    EXPECT_EQ(db->objectIds().size(), before);

    // Position 7 and the default colour 256 differ from the source's 4 and 3, so anything kept
    // from a broken copy would show.
    DrDbBlockReference target({7, 7, 7}, DrDbObjectId::kNull);
    DrDbDwgMemoryFiler out(DrDb::kCopyFiler);
    source->dwgOutFields(&out);
    const size_t items = out.bytes().size();
    ASSERT_GT(items, 0u);
    hosttest::failDatabase(hosttest::DbFault::filerItem, Drft::eFilerError, 1, 40);
    EXPECT_EQ(target.copyFrom(source), Drft::eFilerError);
    hosttest::clearDatabaseFaults();
    EXPECT_EQ(target.position().x, 7.0);  // kept what it had
    EXPECT_EQ(target.colorIndex(), 256);
    source->close();
}

TEST_F(ObjectFiling, DictionaryAndXrecordRoundTripOnEveryFilerType)
{
    DrDbDictionary* root = nullptr;
    db->getNamedObjectsDictionary(root, DrDb::kForWrite);
    auto* record = new DrDbXrecord;
    DrDbObjectId recordId;
    root->setAt("DATA", record, recordId);
    // Built from the tail again, so the record's order is text, real, id, binary chunk. The chunk
    // holds a zero byte, which is why it carries a length of 3 and is compared below with memcmp.
    resbuf chunk{nullptr, 310, {}};
    chunk.resval.rbinary.clen = 3;
    chunk.resval.rbinary.buf = const_cast<char*>("a\0b");
    resbuf id{&chunk, 340, {}};
    id.resval.rlname[0] = std::int32_t(db->layerZero().serial());
    resbuf real{&id, 40, {}};
    real.resval.rreal = 0.5;
    resbuf text{&real, 1, {}};
    text.resval.rstring = const_cast<char*>("first");
    ASSERT_EQ(record->setFromRbChain(&text), Drft::eOk);
    // Group 3000 is refused, and the record keeps the chain it had: the loop below still finds
    // "first" in it.
    resbuf undefined{nullptr, 3000, {}};
    EXPECT_EQ(record->setFromRbChain(&undefined), Drft::eInvalidInput);
    record->close();
    for (DrDb::FilerType type : kTypes) {
        DrDbDwgMemoryFiler f(type);
        // Two objects share one stream, so they must be read in the order written, dictionary
        // first. If the dictionary read too much or too little, the record after it would fail.
        root->dwgOutFields(&f);
        auto* held = open<DrDbXrecord>(recordId, DrDb::kForRead);
        held->dwgOutFields(&f);
        held->close();
        f.rewind();
        DrDbDictionary dictionary;
        DrDbXrecord copy;
        ASSERT_EQ(dictionary.dwgInFields(&f), Drft::eOk);
        ASSERT_EQ(copy.dwgInFields(&f), Drft::eOk);
        DrDbObjectId found;
        // The key was stored as "DATA", so this also checks that lookup ignores case.
        EXPECT_EQ(dictionary.getAt("data", found), Drft::eOk);
        EXPECT_EQ(found, recordId);
        resbuf* chain = nullptr;
        copy.rbChain(&chain);
        ASSERT_NE(chain, nullptr);
        EXPECT_STREQ(chain->resval.rstring, "first");
        EXPECT_EQ(chain->rbnext->resval.rreal, 0.5);
        EXPECT_EQ(chain->rbnext->rbnext->resval.rlname[0], std::int32_t(db->layerZero().serial()));
        EXPECT_EQ(std::memcmp(chain->rbnext->rbnext->rbnext->resval.rbinary.buf, "a\0b", 3), 0);
        drutRelRb(chain);
    }
    root->close();
}

TEST(DxfMemoryFiler, ItemsPushBackSubclassesAndErrors)
{
    DrDbDxfMemoryFiler f;
    f.writeString(100, "DrDbThing");
    f.writeInt16(70, -3);
    f.writeInt32(90, 123456);
    f.writeBool(290, true);
    // The last argument limits the decimals, so 1.23456 is read back as exactly 1.23.
    f.writeDouble(40, 1.23456, 2);
    f.writePoint3d(10, {1, 2, 3});
    f.writeObjectId(340, DrDbObjectId(5));
    f.writeBinaryChunk(310, "\x01\x02", 2);
    EXPECT_EQ(f.writeInt16(1, 5), Drft::eInvalidInput);  // group 1 carries text
    // Clears the error left by the refused write before reading starts. That write added no item,
    // as the end of the stream follows the 310 chunk below.
    f.resetFilerStatus();
    f.rewind();
    // A name that does not match leaves the marker in place, so the second call can still find it.
    // The matching call consumes it, and the next item read is group 70.
    EXPECT_FALSE(f.atSubclassData("Other"));
    EXPECT_TRUE(f.atSubclassData("DrDbThing"));
    resbuf item{};
    ASSERT_EQ(f.readItem(&item), Drft::eOk);
    EXPECT_EQ(item.restype, 70);
    EXPECT_EQ(item.resval.rint, -3);
    ASSERT_EQ(f.pushBackItem(), Drft::eOk);
    // The refusal does not stop the filer: the next readItem() succeeds and returns the
    // pushed-back item.
    EXPECT_EQ(f.pushBackItem(), Drft::eInvalidInput);  // one item only
    ASSERT_EQ(f.readItem(&item), Drft::eOk);
    EXPECT_EQ(item.restype, 70);
    f.readItem(&item);
    EXPECT_EQ(item.resval.rlong, 123456);
    f.readItem(&item);
    EXPECT_EQ(item.resval.rint, 1);
    f.readItem(&item);
    EXPECT_EQ(item.resval.rreal, 1.23);
    f.readItem(&item);
    EXPECT_EQ(item.resval.rpoint[2], 3.0);
    f.readItem(&item);
    EXPECT_EQ(item.resval.rlname[0], 5);
    f.readItem(&item);
    EXPECT_EQ(item.restype, 310);
    EXPECT_EQ(item.resval.rbinary.clen, 2);
    EXPECT_TRUE(f.atEOF());
    EXPECT_EQ(f.readItem(&item), Drft::eFilerError);
    // The text is formatted in printf style, and the new status replaces the eFilerError left by
    // the read past the end.
    f.setError(Drft::ErrorStatus(50), "expected group %d", 280);
    EXPECT_EQ(f.filerStatus(), 50);
    EXPECT_STREQ(f.errorMessage(), "expected group 280");
}

}  // namespace
