// Drawing files: the .pld container and the .plx exchange text read back what was
// written, object by object; proxies keep what they cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "db_fixture.h"
#include "file_test_object.h"
#include "test_paths.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"

namespace {

using filetest::FileTestObject;

// An object as the exchange filer sees it, with ids as handles: equal for objects that are
// the same in two drawings.
std::vector<std::string> itemsOf(DrDbObjectId id)
{
    DrDbObject* object = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(object, id, DrDb::kForRead), Drft::eOk);
    if (!object)
        return {};
    DrDbDxfMemoryFiler filer;
    EXPECT_EQ(object->dxfOutFields(&filer), Drft::eOk);
    std::vector<std::string> items{object->isA()->name()};
    object->close();
    for (const auto& item : filer.items()) {
        std::ostringstream text;
        text << item.code << ':' << item.text << ':' << item.values[0] << ',' << item.values[1] << ','
             << item.values[2] << ':';
        if (item.type == RTENAME)
            text << std::hex << DrDbObjectId(static_cast<std::uint32_t>(item.integer)).handle().value();
        else
            text << item.integer;
        items.push_back(text.str());
    }
    return items;
}

// Every live object of the drawing by handle.
std::map<std::uint64_t, std::vector<std::string>> objectsOf(DrDbDatabase* db)
{
    std::map<std::uint64_t, std::vector<std::string>> objects;
    for (DrDbObjectId id : db->objectIds())
        if (!id.isErased())
            objects[id.handle().value()] = itemsOf(id);
    return objects;
}

DrDbObjectId idOf(DrDbDatabase* db, DrDbObjectId other)
{
    DrDbObjectId id;
    EXPECT_EQ(db->getDrDbObjectId(id, false, other.handle()), Drft::eOk);
    return id;
}

class DrawingFile : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        built = filetest::buildDrawing(db.get());
    }
    void TearDown() override
    {
        other.reset();
        DbTest::TearDown();
    }

    std::vector<std::uint8_t> save(DrDbDatabase* from, int version = 25)
    {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(drdbWriteDrawing(from, version, bytes), Drft::eOk);
        return bytes;
    }
    void reopen(const std::vector<std::uint8_t>& bytes)
    {
        DrDbDatabase* read = nullptr;
        ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
        other.reset(read);
    }

    filetest::Built built;
    std::unique_ptr<DrDbDatabase> other;
};

TEST_F(DrawingFile, ReopensEqualObjectByObjectAndSavesByteIdentical)
{
    const std::vector<std::uint8_t> first = save(db.get());
    reopen(first);
    EXPECT_EQ(objectsOf(other.get()), objectsOf(db.get()));
    EXPECT_EQ(save(other.get()), first);

    // The object read back: its values, its references resolved (the forward one too),
    // its persistent reactor.
    auto* object = open<FileTestObject>(idOf(other.get(), built.object), DrDb::kForRead);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->readVersion, 25);
    EXPECT_EQ(object->i8, -5);
    EXPECT_EQ(object->u16, 60000);
    EXPECT_EQ(object->u32, 4000000000u);
    EXPECT_EQ(object->bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(object->v3.z, 10);
    EXPECT_EQ(object->hardPointer, idOf(other.get(), built.layer));
    EXPECT_EQ(object->softOwner, idOf(other.get(), built.later));
    EXPECT_TRUE(object->softOwner.isValid());
    const DrArray<void*>* reactors = object->reactors();
    ASSERT_EQ(reactors->length(), 1);
    EXPECT_EQ(drdbPersistentReactorObjectId((*reactors)[0]), idOf(other.get(), built.xrecord));
    object->close();

    // Header variables, tables and dictionaries work in the drawing read.
    EXPECT_EQ(other->insunits(), DrDb::kUnitsMeters);
    EXPECT_EQ(other->facetres(), 2.5);
    EXPECT_EQ(other->extmin().y, -2);
    EXPECT_EQ(other->clayer(), idOf(other.get(), built.layer));
    DrDbLayerTable* layers = nullptr;
    ASSERT_EQ(other->getSymbolTable(layers, DrDb::kForRead), Drft::eOk);
    EXPECT_TRUE(layers->has("Walls"));
    layers->close();
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(other->getNamedObjectsDictionary(named, DrDb::kForRead), Drft::eOk);
    EXPECT_TRUE(named->has("TESTS"));
    named->close();
    // The xrecord's entity name came back as the layer of this drawing.
    auto* xrecord = open<DrDbXrecord>(idOf(other.get(), built.xrecord), DrDb::kForRead);
    resbuf* chain = nullptr;
    ASSERT_EQ(xrecord->rbChain(&chain), Drft::eOk);
    xrecord->close();
    int nodes = 0;
    for (const resbuf* node = chain; node; node = node->rbnext, ++nodes) {
        if (node->restype == RTENAME) {
            EXPECT_EQ(DrDbObjectId(static_cast<std::uint32_t>(node->resval.rlname[0])), idOf(other.get(), built.layer));
        }
    }
    EXPECT_EQ(nodes, 10);
    drutRelRb(chain);
}

TEST_F(DrawingFile, VersionTwentyOneReachesTheReaders)
{
    reopen(save(db.get(), 21));
    EXPECT_EQ(other->originalFileVersion(), 21);
    auto* object = open<FileTestObject>(idOf(other.get(), built.object), DrDb::kForRead);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->readVersion, 21);
    object->close();
}

TEST_F(DrawingFile, IndependentReaderListsHeaderClassesAndObjects)
{
    filetest::ScratchFolder folder;
    const std::string file = folder.file("site.pld");
    ASSERT_EQ(drdbSaveDrawing(db.get(), file.c_str()), Drft::eOk);
    std::FILE* pipe = popen(("/usr/bin/python3 " DRDB_PLD_LIST " " + file).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        listing.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << listing;

    std::set<std::string> expected, listed;
    std::istringstream lines(listing);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("header PLNRDRAW 1 25 ", 0), 0u) << line;
    std::map<std::string, std::string> classes;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, first, second, third;
        words >> kind >> first >> second >> third;
        if (kind == "class")
            classes[second.substr(0, second.find('|'))] = second;
        else
            listed.insert(first + " " + second + " " + third);
    }
    EXPECT_EQ(classes["FileTestObject"], "FileTestObject|FILETEST|FileTestApp|25|7|127");
    for (DrDbObjectId id : db->objectIds()) {
        if (id.isErased())
            continue;
        DrDbObject* object = open(id, DrDb::kForRead);
        char handle[20], owner[20];
        id.handle().getIntoAsciiBuffer(handle, sizeof handle);
        object->ownerId().handle().getIntoAsciiBuffer(owner, sizeof owner);
        expected.insert(std::string(handle) + " " + object->isA()->name() + " " + owner);
        object->close();
    }
    EXPECT_EQ(listed, expected);
}

TEST_F(DrawingFile, WithoutItsClassAnObjectIsAProxyThatWritesItsDataBack)
{
    const std::vector<std::uint8_t> first = save(db.get());
    db.reset();  // no object of the class may outlive it
    FileTestObject::unregisterClass();
    reopen(first);
    DrDbObject* proxy = open(idOf(other.get(), built.object), DrDb::kForRead);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->isProxy());
    EXPECT_STREQ(static_cast<DrDbProxyObject*>(proxy)->originalClassName(), "FileTestObject");
    EXPECT_EQ(drdbPersistentReactorObjectId((*proxy->reactors())[0]), idOf(other.get(), built.xrecord));
    proxy->close();
    EXPECT_EQ(save(other.get()), first);

    // A copy in memory is the same proxy; the exchange text carries it and reads it back.
    std::string text, again;
    ASSERT_EQ(drdbWriteDrawingText(other.get(), text), Drft::eOk);
    DrDbDatabase* fromText = nullptr;
    ASSERT_EQ(drdbReadDrawingText(text.data(), text.size(), fromText), Drft::eOk);
    std::unique_ptr<DrDbDatabase> textDrawing(fromText);
    ASSERT_EQ(drdbWriteDrawingText(textDrawing.get(), again), Drft::eOk);
    EXPECT_EQ(again, text);
    textDrawing.reset();

    // Registered again, the class does not change the proxy; the next read gives the object.
    FileTestObject::registerClass();
    proxy = open(idOf(other.get(), built.object), DrDb::kForRead);
    EXPECT_TRUE(proxy->isProxy());
    proxy->close();
    other.reset();
    reopen(first);
    auto* object = open<FileTestObject>(idOf(other.get(), built.object), DrDb::kForRead);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->isProxy());
    EXPECT_EQ(object->text, "text");
    object->close();
}

TEST_F(DrawingFile, ExchangeTextOutInOutIsTheSameText)
{
    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->flag = false;
    object->real = 0.1;  // needs all 17 digits
    object->close();
    std::string text, again;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), text), Drft::eOk);
    EXPECT_NE(text.find("\n290\n0\n"), std::string::npos);
    EXPECT_NE(text.find("\n310\n000102FF\n"), std::string::npos);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingText(text.data(), text.size(), read), Drft::eOk) << text;
    other.reset(read);
    ASSERT_EQ(drdbWriteDrawingText(other.get(), again), Drft::eOk);
    EXPECT_EQ(again, text);
    EXPECT_EQ(objectsOf(other.get()), objectsOf(db.get()));
    auto* copy = open<FileTestObject>(idOf(other.get(), built.object), DrDb::kForRead);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->real, 0.1);
    EXPECT_EQ(copy->softOwner, idOf(other.get(), built.later));
    copy->close();
    // Model space came back with its place in the block table.
    DrDbBlockTable* blocks = nullptr;
    ASSERT_EQ(other->getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
    EXPECT_TRUE(blocks->has(kDrDbModelSpace));
    blocks->close();
}

// A table that lists a record of another table (here the text styles listing a layer)
// is damage in either file: merging it would rename the record through a table it is
// not in.
TEST_F(DrawingFile, ATableListingAnotherTablesRecordFailsTheRead)
{
    const std::uint64_t style = db->textStyleStandard().handle().value();
    const std::uint64_t layer = db->layerZero().handle().value();
    // The .pld: the hard-owner item (tag 17) of the style in its table's record list.
    std::vector<std::uint8_t> bytes = save(db.get());
    auto owner = [](std::uint64_t handle) {
        std::vector<std::uint8_t> item{17};
        for (int i = 0; i < 8; ++i)
            item.push_back(std::uint8_t(handle >> (8 * i)));
        return item;
    };
    const std::vector<std::uint8_t> from = owner(style), to = owner(layer);
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    DrDbDatabase* read = nullptr;
    EXPECT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eFilerError);
    EXPECT_EQ(read, nullptr);
    // The .plx: the owned-object item (360) of the style.
    std::string text;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), text), Drft::eOk);
    char hex[2][32];
    std::snprintf(hex[0], sizeof hex[0], "\n360\n%llX\n", static_cast<unsigned long long>(style));
    std::snprintf(hex[1], sizeof hex[1], "\n360\n%llX\n", static_cast<unsigned long long>(layer));
    const size_t place = text.find(hex[0]);
    ASSERT_NE(place, std::string::npos);
    text.replace(place, std::strlen(hex[0]), hex[1]);
    EXPECT_EQ(drdbReadDrawingText(text.data(), text.size(), read), Drft::eFilerError);
    EXPECT_EQ(read, nullptr);
}

// The seed is the next object's handle: a seed of 0 would make it the null handle, so it is
// refused, where the same empty drawing with the seed 1 reads and gives handle 1.
TEST_F(DrawingFile, AZeroHandleSeedFailsTheRead)
{
    DrDbDatabase empty(false);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(&empty, 25, bytes), Drft::eOk);
    constexpr size_t kSeedAt = 16;
    ASSERT_EQ(bytes[kSeedAt], 1);
    bytes[kSeedAt] = 0;
    DrDbDatabase* read = nullptr;
    EXPECT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eFilerError);
    EXPECT_EQ(read, nullptr);
    bytes[kSeedAt] = 1;
    ASSERT_EQ(drdbReadDrawing(bytes.data(), bytes.size(), read), Drft::eOk);
    const std::unique_ptr<DrDbDatabase> owned(read);
    DrDbObjectId id;
    auto* record = new DrDbXrecord;
    ASSERT_EQ(read->addDrDbObject(id, record), Drft::eOk);
    EXPECT_EQ(id.handle().value(), 1u);
    record->close();
}

TEST(DxfValueType, BooleanCodesAndResultTypes)
{
    EXPECT_EQ(drdbDxfValueType(290), kDxfValueBool);
    EXPECT_EQ(drdbDxfValueType(299), kDxfValueBool);
    EXPECT_EQ(drdbDxfValueType(289), RTSHORT);
    EXPECT_EQ(drdbDxfValueType(RTLONG), RTLONG);
    DrDbDxfMemoryFiler filer;
    EXPECT_EQ(filer.writeInt16(290, 2), Drft::eInvalidInput);  // a boolean code takes booleans
}

}  // namespace
