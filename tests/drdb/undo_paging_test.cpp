// Undo groups and paging: objects filed out to memory and back under their ids.
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "file_test_object.h"
#include "host/drdb/drawing_file.h"

namespace {

using filetest::FileTestObject;

class Undone : public DrDbObjectReactor {
public:
    std::vector<std::string> heard;
    void modifyUndone(const DrDbObject*) override { heard.push_back("modifyUndone"); }
    void unappended(const DrDbObject*) override { heard.push_back("unappended"); }
    void erased(const DrDbObject*, bool erasing) override { heard.push_back(erasing ? "erased" : "unerased"); }
};

class UndoPaging : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        built = filetest::buildDrawing(db.get());
    }
    filetest::Built built;
};

TEST_F(UndoPaging, UndoPutsBackChangesAppendsAndErasures)
{
    Undone reactor;
    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->addReactor(&reactor);
    object->close();

    ASSERT_EQ(hosttest::beginUndoGroup(db.get()), Drft::eOk);
    object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->setReal(7.5);  // recorded here, as it was
    object->setReal(8.5);  // not again
    object->close();
    auto* xrecord = open(built.xrecord, DrDb::kForWrite);
    ASSERT_EQ(xrecord->erase(), Drft::eOk);
    xrecord->close();
    DrDbDictionary* dictionary = open<DrDbDictionary>(built.dictionary, DrDb::kForWrite);
    DrDbObject* fresh = new DrDbXrecord;
    const DrDbObjectId added = filetest::addTo(dictionary, "NEW", fresh);
    dictionary->close();
    fresh->addReactor(&reactor);
    fresh->close();
    ASSERT_EQ(hosttest::endUndoGroup(db.get()), Drft::eOk);
    EXPECT_EQ(hosttest::undoGroupCount(db.get()), 1);

    // Nothing is undone while an object of the group is open.
    object = open<FileTestObject>(built.object, DrDb::kForRead);
    EXPECT_EQ(hosttest::undo(db.get()), Drft::eWriteRefusedWhileRead);
    EXPECT_EQ(object->real, 8.5);
    object->close();

    hosttest::recordDbEvents();
    ASSERT_EQ(hosttest::undo(db.get()), Drft::eOk);
    EXPECT_EQ(reactor.heard, (std::vector<std::string>{"unappended", "modifyUndone"}));
    object = open<FileTestObject>(built.object, DrDb::kForRead);
    EXPECT_EQ(object->real, 3.25);
    object->removeReactor(&reactor);
    object->close();
    EXPECT_FALSE(built.xrecord.isErased());
    EXPECT_TRUE(added.isErased());
    dictionary = open<DrDbDictionary>(built.dictionary, DrDb::kForRead);
    EXPECT_FALSE(dictionary->has("NEW"));
    dictionary->close();
    const std::vector<hosttest::DbEvent> events = hosttest::dbEvents();
    auto told = [&](const char* event, DrDbObjectId id) {
        return std::count(events.begin(), events.end(), hosttest::DbEvent{event, id.serial()});
    };
    EXPECT_EQ(told("objectUnAppended", added), 1);
    EXPECT_EQ(told("objectErased", built.xrecord), 1);
    EXPECT_EQ(hosttest::undo(db.get()), Drft::eNotApplicable);
    fresh = open(added, DrDb::kForRead, true);
    fresh->removeReactor(&reactor);
    fresh->close();
}

// An object that refuses its record (it was changed first, so it is undone last): what the
// undo did before it is put back, and the group stays until the object takes its record.
TEST_F(UndoPaging, AnObjectThatRefusesItsRecordUndoesNothingOfItsGroup)
{
    DrDbDictionary* dictionary = open<DrDbDictionary>(built.dictionary, DrDb::kForWrite);
    auto* refuser = new FileTestObject;
    const DrDbObjectId refuserId = filetest::addTo(dictionary, "REFUSER", refuser);
    refuser->close();
    dictionary->close();
    auto setReal = [&](DrDbObjectId id, double value) {
        auto* object = open<FileTestObject>(id, DrDb::kForWrite);
        object->setReal(value);
        object->close();
    };
    auto refusing = [&](bool refuses) {
        auto* object = open<FileTestObject>(refuserId, DrDb::kForRead);
        object->refusesUndo = refuses;
        object->close();
    };
    auto realOf = [&](DrDbObjectId id) {
        auto* object = open<FileTestObject>(id, DrDb::kForRead);
        const double real = object->real;
        object->close();
        return real;
    };

    ASSERT_EQ(hosttest::beginUndoGroup(db.get()), Drft::eOk);
    setReal(refuserId, 1.5);
    setReal(built.object, 8);
    auto* xrecord = open(built.xrecord, DrDb::kForWrite);
    ASSERT_EQ(xrecord->erase(), Drft::eOk);
    xrecord->close();
    dictionary = open<DrDbDictionary>(built.dictionary, DrDb::kForWrite);
    DrDbObject* fresh = new DrDbXrecord;
    const DrDbObjectId added = filetest::addTo(dictionary, "NEW", fresh);
    dictionary->close();
    fresh->close();
    ASSERT_EQ(hosttest::endUndoGroup(db.get()), Drft::eOk);

    refusing(true);
    EXPECT_EQ(hosttest::undo(db.get()), Drft::eVetoed);
    EXPECT_EQ(hosttest::undoGroupCount(db.get()), 1);
    EXPECT_EQ(realOf(refuserId), 1.5);
    EXPECT_EQ(realOf(built.object), 8);
    EXPECT_TRUE(built.xrecord.isErased());
    EXPECT_FALSE(added.isErased());
    dictionary = open<DrDbDictionary>(built.dictionary, DrDb::kForRead);
    EXPECT_TRUE(dictionary->has("NEW"));
    dictionary->close();

    refusing(false);
    ASSERT_EQ(hosttest::undo(db.get()), Drft::eOk);
    EXPECT_EQ(realOf(refuserId), 3.25);
    EXPECT_EQ(realOf(built.object), 3.25);
    EXPECT_FALSE(built.xrecord.isErased());
    EXPECT_TRUE(added.isErased());
    EXPECT_EQ(hosttest::undoGroupCount(db.get()), 0);
}

// A write open files the object out at its first change, once for both its cancel and the
// group's undo record: an open that changes nothing files nothing out. A cancel puts back
// what the open found.
TEST_F(UndoPaging, AWriteOpenFilesTheObjectOutAtItsFirstChangeOnly)
{
    auto filings = [&] {
        auto* object = open<FileTestObject>(built.object, DrDb::kForRead);
        const int count = object->undoFilings;
        object->close();
        return count;
    };
    const int before = filings();
    open<FileTestObject>(built.object, DrDb::kForWrite)->close();
    EXPECT_EQ(filings(), before);

    ASSERT_EQ(hosttest::beginUndoGroup(db.get()), Drft::eOk);
    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->setReal(1);
    object->setReal(2);
    EXPECT_EQ(object->undoFilings, before + 1);
    ASSERT_EQ(object->cancel(), Drft::eOk);
    object = open<FileTestObject>(built.object, DrDb::kForWrite);
    EXPECT_EQ(object->real, 3.25);
    object->setReal(5);
    object->close();
    ASSERT_EQ(hosttest::endUndoGroup(db.get()), Drft::eOk);
    EXPECT_EQ(filings(), before + 2);
    ASSERT_EQ(hosttest::undo(db.get()), Drft::eOk);
    object = open<FileTestObject>(built.object, DrDb::kForRead);
    EXPECT_EQ(object->real, 3.25);
    object->close();
}

TEST_F(UndoPaging, UndoRecordsNothingOutsideAGroupOrWhenSwitchedOff)
{
    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->setReal(1);
    object->close();
    db->disableUndoRecording(true);
    hosttest::beginUndoGroup(db.get());
    object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->setReal(2);
    object->close();
    hosttest::endUndoGroup(db.get());
    EXPECT_EQ(hosttest::undo(db.get()), Drft::eNotApplicable);
}

TEST_F(UndoPaging, PagingHandsTheAddressOverAndKeepsTheId)
{
    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->payload = new filetest::Payload{42};
    const filetest::Payload* payload = object->payload;
    // An open object is not paged.
    EXPECT_EQ(hosttest::pageOut(built.object), Drft::eOpenForWriteElsewhere);
    object->close();
    hosttest::recordDbEvents();

    ASSERT_EQ(hosttest::pageOut(built.object), Drft::eOk);
    EXPECT_TRUE(hosttest::isPagedOut(built.object));
    EXPECT_EQ(hosttest::pageOut(built.object), Drft::eNotApplicable);
    const std::vector<DrDbObjectId> ids = db->objectIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), built.object), ids.end());
    ASSERT_EQ(hosttest::pageIn(built.object), Drft::eOk);
    EXPECT_TRUE(hosttest::dbEvents().empty());  // nobody hears of paging
    object = open<FileTestObject>(built.object, DrDb::kForRead);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->payload, payload);
    EXPECT_EQ(object->softOwner, built.later);
    EXPECT_EQ(drdbPersistentReactorObjectId((*object->reactors())[0]), built.xrecord);
    object->close();

    // Opened, saved or closed while paged out, the object comes back first; the payload is
    // freed once, by the object (the sanitizer checks both).
    ASSERT_EQ(hosttest::pageOut(built.object), Drft::eOk);
    object = open<FileTestObject>(built.object, DrDb::kForRead);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->payload, payload);
    object->close();
    ASSERT_EQ(hosttest::pageOut(built.object), Drft::eOk);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, bytes), Drft::eOk);
    EXPECT_FALSE(hosttest::isPagedOut(built.object));
    ASSERT_EQ(hosttest::pageOut(built.object), Drft::eOk);
    db.reset();
    EXPECT_FALSE(hosttest::isPagedOut(built.object));
}

// A copy hands over a copy of what the object holds by address: the clone takes it, the
// source keeps its own, and an object that takes another's data gives back what it held
// (the record kept to put it back, were the copy refused, is let go), or keeps it when the
// copy cannot be made.
TEST_F(UndoPaging, CopiesHandOverCopiesAndGiveBackWhatTheTargetHeld)
{
    const int before = filetest::Payload::live;
    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->payload = new filetest::Payload{42};
    {
        const std::unique_ptr<DrRxObject> made(object->clone());
        auto* copy = dynamic_cast<FileTestObject*>(made.get());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->payload, nullptr);
        EXPECT_NE(copy->payload, object->payload);
        EXPECT_EQ(copy->payload->value, 42);
        EXPECT_EQ(filetest::Payload::live, before + 2);

        FileTestObject other;
        other.payload = new filetest::Payload{7};
        ASSERT_EQ(other.copyFrom(object), Drft::eOk);
        ASSERT_NE(other.payload, nullptr);
        EXPECT_EQ(other.payload->value, 42);
        EXPECT_EQ(filetest::Payload::live, before + 3);

        // A source that writes no copy leaves the target as it was.
        FileTestObject refusing;
        refusing.refusesCopies = true;
        EXPECT_EQ(other.copyFrom(&refusing), Drft::eVetoed);
        ASSERT_NE(other.payload, nullptr);
        EXPECT_EQ(other.payload->value, 42);
        EXPECT_EQ(filetest::Payload::live, before + 3);
    }
    object->close();
    EXPECT_EQ(filetest::Payload::live, before + 1);
}

}  // namespace
