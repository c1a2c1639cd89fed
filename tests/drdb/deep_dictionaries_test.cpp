// Dictionaries nested in one another as deep as a drawing likes, each level with entries of
// its own, come out of a write-out, an insert and a bind entry for entry: brought as named
// objects, as what an entity owns, or as what it points to, which comes with every owner
// above it.
#include <memory>
#include <string>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "tests/drdb/db_fixture.h"
#include "tests/drdb/file_test_object.h"
#include "tests/support/drawing_tables.h"
#include "tests/support/sanitizer_build.h"

namespace {

using testdrawing::entryOf;

// A chain this deep takes a walk on the program's stack far past its end. Each level makes a
// few objects, and the sanitizer's build makes them slowly: 100,000 levels take it two
// minutes, where a tenth of them takes seconds and still goes deeper than a walk on the
// stack or a cap on the levels followed would.
#ifdef VEXI_TEST_ASAN
constexpr int kDepth = 10000;
#else
constexpr int kDepth = 100000;
#endif

// A hard pointer of an xrecord: what it points to goes with it.
constexpr short kPointer = 340;

// Level k of a chain: "NEXT" the dictionary of level k + 1 (none at the last), "VALUE" an
// xrecord holding k, and every third level "EMPTY", a dictionary of no entries.
void fillChain(DrDbDictionary* top, int depth)
{
    DrDbDictionary* level = top;
    for (int k = 0; k < depth; ++k) {
        DrDbObjectId id;
        auto* value = new DrDbXrecord;
        resbuf* chain = drutNewRb(RTLONG);
        chain->resval.rlong = k;
        value->setFromRbChain(chain);
        drutRelRb(chain);
        ASSERT_EQ(level->setAt("VALUE", value, id), Drft::eOk);
        value->close();
        if (k % 3 == 0) {
            auto* empty = new DrDbDictionary;
            ASSERT_EQ(level->setAt("EMPTY", empty, id), Drft::eOk);
            empty->close();
        }
        DrDbDictionary* next = k + 1 < depth ? new DrDbDictionary : nullptr;
        if (next) {
            ASSERT_EQ(level->setAt("NEXT", next, id), Drft::eOk);
        }
        if (level != top)
            level->close();
        level = next;
    }
}

// The value an xrecord holds, or what it points to: a value and how many owners above it
// the drawing's root is.
std::string what(const DrDbXrecord& record)
{
    resbuf* chain = nullptr;
    record.rbChain(&chain);
    std::string said = "another xrecord";
    if (chain && chain->restype == RTLONG && !chain->rbnext)
        said = std::to_string(chain->resval.rlong);
    if (chain && chain->restype == kPointer && !chain->rbnext) {
        const DrDbObjectId target(static_cast<std::uint32_t>(chain->resval.rlname[0]));
        DrDbObject* object = nullptr;
        if (target.isNull() || drdbOpenDrDbObject(object, target, DrDbXrecord::desc(), DrDb::kForRead) != Drft::eOk) {
            said = "points to nothing";
        } else {
            said = "points to " + what(*static_cast<DrDbXrecord*>(object));
            DrDbObjectId owner = object->ownerId();
            object->close();
            int depth = 0;
            for (; !owner.isNull() && drdbOpenDrDbObject(object, owner, DrDb::kForRead) == Drft::eOk; ++depth) {
                owner = object->ownerId();
                object->close();
            }
            said += " at depth " + std::to_string(depth);
        }
    }
    drutRelRb(chain);
    return said;
}

// The chain under the dictionary, a line a level: each entry's name and what it is (an
// xrecord's value, a dictionary's count of entries), in the dictionary's order.
std::vector<std::string> describe(DrDbObjectId top)
{
    std::vector<std::string> levels;
    for (DrDbObjectId at = top; !at.isNull();) {
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, at, DrDbDictionary::desc(), DrDb::kForRead) != Drft::eOk) {
            levels.push_back("not a dictionary");
            break;
        }
        auto* dictionary = static_cast<DrDbDictionary*>(object);
        std::string line;
        at = DrDbObjectId::kNull;
        std::unique_ptr<DrDbDictionaryIterator> it(dictionary->newIterator());
        for (; !it->done(); it->next()) {
            DrDbObject* entry = nullptr;
            line += std::string(it->name()) + "=";
            if (it->getObject(entry, DrDb::kForRead) != Drft::eOk) {
                line += "unopened ";
                continue;
            }
            if (auto* inner = dynamic_cast<DrDbDictionary*>(entry)) {
                line += "dictionary of " + std::to_string(inner->numEntries());
                if (std::string(it->name()) == "NEXT")
                    at = it->objectId();
            } else if (auto* record = dynamic_cast<DrDbXrecord*>(entry)) {
                line += what(*record);
            } else {
                line += entry->isA()->name();
            }
            line += entry->ownerId() == dictionary->objectId() ? " " : " (owned elsewhere) ";
            entry->close();
        }
        object->close();
        levels.push_back(line);
    }
    return levels;
}

// The value at the bottom of the chain.
DrDbObjectId deepest(DrDbObjectId chain)
{
    DrDbObjectId level = chain;
    for (DrDbObjectId next = chain; !next.isNull(); next = entryOf(level, "NEXT"))
        level = next;
    return entryOf(level, "VALUE");
}


// The extension dictionaries of the block's entities, in the block's order.
std::vector<DrDbObjectId> extensionsIn(DrDbObjectId block)
{
    std::vector<DrDbObjectId> found;
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, block, DrDbBlockTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
        return found;
    DrDbBlockTableRecordIterator* raw = nullptr;
    static_cast<DrDbBlockTableRecord*>(object)->newIterator(raw);
    for (std::unique_ptr<DrDbBlockTableRecordIterator> it(raw); it && !it->done(); it->step()) {
        DrDbEntity* entity = nullptr;
        if (it->getEntity(entity, DrDb::kForRead) != Drft::eOk)
            continue;
        found.push_back(entity->extensionDictionary());
        entity->close();
    }
    object->close();
    return found;
}

// Empty when the chains are alike, else the first level where they differ.
std::string difference(const std::vector<std::string>& got, const std::vector<std::string>& wanted)
{
    for (size_t k = 0; k < got.size() && k < wanted.size(); ++k)
        if (got[k] != wanted[k])
            return "level " + std::to_string(k) + " holds " + got[k] + "for " + wanted[k];
    return got.size() == wanted.size() ? std::string()
                                       : std::to_string(got.size()) + " levels for " + std::to_string(wanted.size());
}

class DeepDictionaries : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Each of the many objects would add its events to the record.
        hosttest::recordDbEvents(false);
        DrDbDictionary* named = nullptr;
        ASSERT_EQ(db->getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
        auto* made = new DrDbDictionary;
        ASSERT_EQ(named->setAt("CHAIN", made, chain), Drft::eOk);
        named->close();
        fillChain(made, kDepth);
        made->close();

        lineId = testdrawing::append(testdrawing::block(*db, kDrDbModelSpace), new DrDbLine({0, 0, 0}, {10, 0, 0}));
        DrDbEntity* entity = open<DrDbEntity>(lineId, DrDb::kForWrite);
        ASSERT_EQ(entity->createExtensionDictionary(), Drft::eOk);
        const DrDbObjectId extension = entity->extensionDictionary();
        entity->close();
        DrDbDictionary* top = open<DrDbDictionary>(extension, DrDb::kForWrite);
        ASSERT_NE(top, nullptr);
        fillChain(top, 1);
        // The line's extension points to the value at the bottom of the named objects' chain.
        auto* points = new DrDbXrecord;
        resbuf* pointer = drutNewRb(kPointer);
        pointer->resval.rlname[0] = static_cast<std::int32_t>(deepest(chain).serial());
        points->setFromRbChain(pointer);
        drutRelRb(pointer);
        DrDbObjectId id;
        ASSERT_EQ(top->setAt("POINTS", points, id), Drft::eOk);
        points->close();
        top->close();
        ASSERT_EQ(drdbSaveDrawing(db.get(), file.c_str()), Drft::eOk);

        named_ = describe(chain);
        extension_ = describe(extension);
        ASSERT_EQ(named_.size(), size_t(kDepth));
        ASSERT_EQ(named_[3], "EMPTY=dictionary of 0 NEXT=dictionary of 2 VALUE=3 ");
        ASSERT_EQ(extension_.size(), 1u);
        ASSERT_EQ(extension_[0], "EMPTY=dictionary of 0 POINTS=points to " +
                                     std::to_string(kDepth - 1) + " at depth " + std::to_string(kDepth + 1) +
                                     " VALUE=0 ");
    }

    // The drawing's chain, and the extension dictionaries of the block's entities, hold what
    // the drawing written holds, entry for entry.
    void expectChains(DrDbDatabase* in, DrDbObjectId block, size_t entities)
    {
        EXPECT_EQ(difference(describe(entryOf(in->namedObjectsDictionaryId(), "CHAIN")), named_), "");
        const std::vector<DrDbObjectId> extensions = extensionsIn(block);
        ASSERT_EQ(extensions.size(), entities);
        for (DrDbObjectId extension : extensions)
            EXPECT_EQ(difference(describe(extension), extension_), "");
    }

    filetest::ScratchFolder folder;
    const std::string file = folder.file("deep.pld");
    DrDbObjectId chain, lineId;
    std::vector<std::string> named_, extension_;
};

// The whole drawing, or the line alone with what it owns and points to.
TEST_F(DeepDictionaries, AWriteOutKeepsEveryEntryAtEveryDepth)
{
    const std::string whole = folder.file("whole.pld"), line = folder.file("line.pld");
    ASSERT_EQ(drdbWblock(db.get(), whole.c_str()), Drft::eOk);
    DrArray<DrDbObjectId> ids;
    ids.append(lineId);
    ASSERT_EQ(drdbWblockObjects(db.get(), ids, line.c_str()), Drft::eOk);
    for (const std::string& out : {whole, line}) {
        SCOPED_TRACE(out);
        DrDbDatabase* read = nullptr;
        ASSERT_EQ(drdbReadDrawingFile(read, out.c_str()), Drft::eOk);
        const std::unique_ptr<DrDbDatabase> written(read);
        expectChains(written.get(), testdrawing::block(*written, kDrDbModelSpace), 1);
    }
}

// Inserted twice: the second merges onto the first, level for level, and doubles nothing.
TEST_F(DeepDictionaries, AnInsertKeepsEveryEntryAtEveryDepth)
{
    DrDbDatabase host;
    ASSERT_EQ(drdbInsertDrawing(&host, db.get()), Drft::eOk);
    expectChains(&host, testdrawing::block(host, kDrDbModelSpace), 1);
    const std::vector<std::string> named = describe(host.namedObjectsDictionaryId());
    ASSERT_EQ(drdbInsertDrawing(&host, db.get()), Drft::eOk);
    expectChains(&host, testdrawing::block(host, kDrDbModelSpace), 2);
    EXPECT_EQ(describe(host.namedObjectsDictionaryId()).front(), named.front());
}

// A bound drawing's entities bring what they own and point to.
TEST_F(DeepDictionaries, ABindKeepsEveryEntryAtEveryDepth)
{
    DrDbDatabase host;
    std::vector<DrDbObjectId> records;
    for (const char* name : {"DEEP", "AGAIN"}) {
        records.push_back(testdrawing::block(host, name));
        DrDbBlockTableRecord* block = open<DrDbBlockTableRecord>(records.back(), DrDb::kForWrite);
        block->setPathName(file.c_str());
        block->close();
    }
    ASSERT_EQ(drdbResolveXrefs(&host), Drft::eOk);
    ASSERT_EQ(drdbBindXref(&host, records[0]), Drft::eOk);
    expectChains(&host, records[0], 1);
    // Bound again, the chain there stands for the drawing's, level for level down to what
    // the line points to.
    ASSERT_EQ(drdbBindXref(&host, records[1]), Drft::eOk);
    expectChains(&host, records[1], 1);
    expectChains(&host, records[0], 1);
}

// An object whose owners go round in a ring (a damaged drawing), and an erased one, have no
// owner in the drawing they would go to: what points to them is written out pointing to
// nothing, and the write-out ends.
TEST(DeepDictionaryRing, WhatHangsInARingOfOwnersIsLeftBehind)
{
    DrDbDatabase db;
    filetest::ScratchFolder folder;
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(db.getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    auto* first = new DrDbDictionary;
    auto* second = new DrDbDictionary;
    auto* value = new DrDbXrecord;
    auto* erased = new DrDbXrecord;
    DrDbObjectId firstId, secondId, valueId, erasedId;
    ASSERT_EQ(named->setAt("ERASED", erased, erasedId), Drft::eOk);
    ASSERT_EQ(erased->erase(true), Drft::eOk);
    erased->close();
    ASSERT_EQ(named->setAt("FIRST", first, firstId), Drft::eOk);
    ASSERT_EQ(first->setAt("SECOND", second, secondId), Drft::eOk);
    ASSERT_EQ(second->setAt("VALUE", value, valueId), Drft::eOk);
    ASSERT_EQ(first->setOwnerId(secondId), Drft::eOk);
    for (DrDbObject* object : {static_cast<DrDbObject*>(named), static_cast<DrDbObject*>(first),
                               static_cast<DrDbObject*>(second), static_cast<DrDbObject*>(value)})
        object->close();
    const DrDbObjectId line =
        testdrawing::append(testdrawing::block(db, kDrDbModelSpace), new DrDbLine({0, 0, 0}, {10, 0, 0}));
    DrDbObject* object = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(object, line, DrDb::kForWrite), Drft::eOk);
    ASSERT_EQ(object->createExtensionDictionary(), Drft::eOk);
    const DrDbObjectId extension = object->extensionDictionary();
    object->close();
    ASSERT_EQ(drdbOpenDrDbObject(object, extension, DrDb::kForWrite), Drft::eOk);
    for (const auto& [name, target] : {std::pair<const char*, DrDbObjectId>{"POINTS", valueId}, {"GONE", erasedId}}) {
        auto* points = new DrDbXrecord;
        resbuf* pointer = drutNewRb(kPointer);
        pointer->resval.rlname[0] = static_cast<std::int32_t>(target.serial());
        points->setFromRbChain(pointer);
        drutRelRb(pointer);
        DrDbObjectId id;
        ASSERT_EQ(static_cast<DrDbDictionary*>(object)->setAt(name, points, id), Drft::eOk);
        points->close();
    }
    object->close();

    DrArray<DrDbObjectId> ids;
    ids.append(line);
    const std::string out = folder.file("line.pld");
    ASSERT_EQ(drdbWblockObjects(&db, ids, out.c_str()), Drft::eOk);
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(read, out.c_str()), Drft::eOk);
    const std::unique_ptr<DrDbDatabase> written(read);
    const std::vector<DrDbObjectId> extensions = extensionsIn(testdrawing::block(*written, kDrDbModelSpace));
    ASSERT_EQ(extensions.size(), 1u);
    EXPECT_EQ(describe(extensions[0]), std::vector<std::string>{"GONE=points to nothing POINTS=points to nothing "});
    EXPECT_TRUE(entryOf(written->namedObjectsDictionaryId(), "FIRST").isNull());
}

}  // namespace
