// Vexi's dictionaries (named-objects, sub- and extension dictionaries, made with an upgrade
// to write, deleted when they cannot be stored, inside transactions) and its clones into the
// working drawing. Every test ends with nothing left open.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "host/drdb/text.h"
#include "host/drge/matrix3d.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/host_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using hostexttest::boxTexts;
using hostexttest::expectedMessage;
using hostexttest::hostAlert;
using hostexttest::hostError;

// Gives each test its own drawing and a few helpers for it. Tests may arm database faults and
// reach the drawing through db(), which the Vexi calls also find when they are passed a null
// database.
class VexiDictionaries : public hostexttest::HostExtTest {
protected:
    void TearDown() override
    {
        // Done before the base class tears down, so that a fault which a test armed but did not
        // use up cannot strike there.
        hosttest::clearDatabaseFaults();
        HostExtTest::TearDown();
    }

    DrDbDatabase& db() { return *drawing.db; }
    // Adds a line one unit long from (x, 0, 0) along +X and returns its id. It serves as an object
    // that is not a dictionary and as an owner for extension dictionaries.
    DrDbObjectId line(double x = 0)
    {
        return drawing.append(new DrDbLine(DrGePoint3d(x, 0, 0), DrGePoint3d(x + 1, 0, 0)));
    }
    // Compared before and after a failing call to show that no half-made object stays behind in
    // the database.
    size_t objectCount() { return db().objectIds().size(); }

    hostexttest::TestDrawing drawing;
};

TEST_F(VexiDictionaries, NamedObjectsDictionaryAndItsEntries)
{
    // A null database means the working one, which is this fixture's drawing.
    EXPECT_EQ(Vexi::getRootDictionaryId(nullptr), db().namedObjectsDictionaryId());
    // The second argument tells whether a missing dictionary is made: 0 just looks and gives a
    // null id, 1 makes it.
    EXPECT_TRUE(Vexi::getRegularDictionaryId("MINE", 0, nullptr).isNull());
    const DrDbObjectId mine = Vexi::getRegularDictionaryId("MINE", 1, nullptr);
    ASSERT_FALSE(mine.isNull());
    // Keys are found whatever their case, so asking for "mine" with the making flag set returns
    // the existing dictionary and not a second one.
    EXPECT_EQ(Vexi::getRegularDictionaryId("mine", 1, &db()), mine);

    VexiRmCString name;
    EXPECT_EQ(Vexi::lookUpMainDictName(mine, name), 1);
    EXPECT_STREQ(name, "MINE");
    // Emptied so that the name left by the previous call cannot pass for the answer of this one.
    name = "";
    EXPECT_EQ(Vexi::lookUpDictEntryName(mine, name), 1);
    EXPECT_STREQ(name, "MINE");
    // A line is not an entry of a dictionary, so neither lookup has a name for it.
    EXPECT_EQ(Vexi::lookUpMainDictName(line(), name), 0);
    EXPECT_EQ(Vexi::lookUpDictEntryName(line(), name), 0);

    // A sub-dictionary of a dictionary open for read: the parent is upgraded for it.
    DrDbDictionary* parent = Vexi::openDictionaryForRead("MINE", &db());
    ASSERT_NE(parent, nullptr);
    const DrDbObjectId sub = Vexi::getSubDictionaryId("SUB", 1, parent);
    EXPECT_FALSE(sub.isNull());
    // The upgrade outlasts the call: the parent stays open for write until the caller closes it.
    EXPECT_TRUE(parent->isWriteEnabled());
    EXPECT_EQ(Vexi::getSubDictionaryId("SUB", 0, parent), sub);
    parent->close();
    EXPECT_EQ(Vexi::lookUpDictEntryName(sub, name), 1);
    EXPECT_STREQ(name, "SUB");
    // The two lookups differ here. SUB is an entry of MINE, so it has a name in its own parent but
    // none in the named-objects dictionary.
    EXPECT_EQ(Vexi::lookUpMainDictName(sub, name), 0);

    // This overload takes the id of the dictionary to search in place of a database.
    DrDbDictionary* found = Vexi::openDictionaryForRead("SUB", mine);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->objectId(), sub);
    found->close();
    EXPECT_EQ(Vexi::openDictionaryForRead("SUB", DrDbObjectId()), nullptr);
    found = Vexi::openDictionaryForWrite("SUB", 0, mine);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isWriteEnabled());
    found->close();

    // An entry that is no dictionary is not handed out.
    drawing.with<DrDbDictionary>(db().namedObjectsDictionaryId(), DrDb::kForWrite, [&](DrDbDictionary* root) {
        DrDbObjectId id;
        auto* record = new DrDbXrecord;
        ASSERT_EQ(root->setAt("XR", record, id), Drft::eOk);
        // Once setAt has succeeded the database owns the record, so it is closed and not deleted.
        record->close();
    });
    // The key exists but holds a record. Even with the making flag set, the entry is not replaced,
    // and neither call reports anything.
    EXPECT_EQ(Vexi::openDictionaryForRead("XR", &db()), nullptr);
    EXPECT_EQ(Vexi::openDictionaryForWrite("XR", 1, &db()), nullptr);
    EXPECT_EQ(commandLine(), "");
    EXPECT_TRUE(boxTexts().empty());

    // With no working drawing a null database has nothing to stand for, so the calls answer null
    // without a message.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(Vexi::openRootDictionary(DrDb::kForRead, nullptr), nullptr);
    EXPECT_TRUE(Vexi::getRootDictionaryId(nullptr).isNull());
    EXPECT_TRUE(Vexi::getRegularDictionaryId("MINE", 1, nullptr).isNull());
    EXPECT_EQ(commandLine(), "");
}

TEST_F(VexiDictionaries, MakingNeedsTheParentForWrite)
{
    // A parent open for write already is used as it is; one that another reader holds
    // cannot be upgraded: an alert with the status, and nothing made.
    DrDbDictionary* root = Vexi::openRootDictionary(DrDb::kForWrite, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(Vexi::getSubDictionaryId("WRITTEN", 1, root).isNull());
    root->close();

    // Two readers at once: the upgrade of root has to fail because reader still holds the same
    // dictionary.
    DrDbDictionary* reader = Vexi::openRootDictionary(DrDb::kForRead, nullptr);
    root = Vexi::openRootDictionary(DrDb::kForRead, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(Vexi::getSubDictionaryId("REFUSED", 1, root).isNull());
    EXPECT_FALSE(root->isWriteEnabled());
    EXPECT_TRUE(Vexi::getRegularDictionaryId("REFUSED", 1, nullptr).isNull());
    root->close();
    reader->close();
    // One alert is expected although two calls were refused.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{hostAlert(Drft::eWriteRefusedWhileRead)});
    // Asked again after both readers are closed and without the making flag, which shows that the
    // refused calls left no entry.
    EXPECT_TRUE(Vexi::getRegularDictionaryId("REFUSED", 0, nullptr).isNull());
}

TEST_F(VexiDictionaries, ADictionaryThatCannotBeStoredIsDeleted)
{
    const size_t before = objectCount();
    DrDbDictionary* root = Vexi::openRootDictionary(DrDb::kForWrite, nullptr);
    ASSERT_NE(root, nullptr);
    // The new dictionary is in the database before setAt is tried, so a failure there has to erase
    // it again. The object count below proves that.
    hosttest::failDatabase(hosttest::DbFault::dictionarySetAt, Drft::eOutOfMemory);
    EXPECT_TRUE(Vexi::getSubDictionaryId("LOST", 1, root).isNull());
    root->close();
    EXPECT_TRUE(boxTexts().empty());

    // Armed afresh for the next call. Unlike getSubDictionaryId, which fails silently, this call
    // prints the status and shows a box naming the dictionary.
    hosttest::failDatabase(hosttest::DbFault::dictionarySetAt, Drft::eOutOfMemory);
    EXPECT_EQ(Vexi::openDictionaryForWrite("LOST", 1, &db()), nullptr);
    EXPECT_EQ(commandLine(), hostError(Drft::eOutOfMemory));
    ASSERT_EQ(platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::shownMessageBoxes()[0].text, expectedMessage(14034, {"LOST"}));
    // The style holds other bits too, so the icon is picked out with the mask before comparing.
    EXPECT_EQ(platform::shownMessageBoxes()[0].style & MB_ICONSTOP, UINT(MB_ICONSTOP));
    EXPECT_EQ(objectCount(), before);

    // Below an extension dictionary too.
    const DrDbObjectId owner = line();
    drawing.with(owner, DrDb::kForWrite, [&](DrDbObject* object) {
        ASSERT_FALSE(Vexi::getExtDictId(object, 1).isNull());
        // Counted after the extension dictionary exists, so that a difference later on could only
        // come from the sub-dictionary that was not stored.
        const size_t withExtension = objectCount();
        hosttest::failDatabase(hosttest::DbFault::dictionarySetAt, Drft::eOutOfMemory);
        EXPECT_TRUE(Vexi::getSubExtDictId(object, "LOST", 1).isNull());
        hosttest::failDatabase(hosttest::DbFault::dictionarySetAt, Drft::eOutOfMemory);
        // Removes the box shown for the named-objects dictionary, which has the same text and
        // would otherwise be counted with the next one.
        platform::clearMessageBoxes();
        EXPECT_EQ(Vexi::openSubExtDictForWrite(object, "LOST", 1), nullptr);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{expectedMessage(14034, {"LOST"})});
        EXPECT_EQ(objectCount(), withExtension);
    });
}

TEST_F(VexiDictionaries, ExtensionDictionaries)
{
    const DrDbObjectId owner = line();
    drawing.with(owner, DrDb::kForWrite, [&](DrDbObject* object) {
        // Without the making flag a missing extension dictionary gives null from each of these
        // calls, and nothing is created on the way.
        EXPECT_TRUE(Vexi::getExtDictId(object, 0).isNull());
        EXPECT_EQ(Vexi::openExtDictForRead(object), nullptr);
        EXPECT_EQ(Vexi::openExtDictForWrite(object, 0), nullptr);
        EXPECT_EQ(Vexi::openSubExtDictForRead(object, "S"), nullptr);

        // Making the extension dictionary fails with the host's status in an alert.
        hosttest::failDatabase(hosttest::DbFault::addObject, Drft::eOutOfMemory);
        EXPECT_EQ(Vexi::openExtDictForWrite(object, 1), nullptr);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{hostAlert(Drft::eOutOfMemory)});
        platform::clearMessageBoxes();

        // One call makes both levels: the extension dictionary that is still missing and the
        // dictionary S inside it.
        DrDbDictionary* sub = Vexi::openSubExtDictForWrite(object, "S", 1);
        ASSERT_NE(sub, nullptr);
        const DrDbObjectId extension = Vexi::getExtDictId(object, 0);
        EXPECT_EQ(sub->ownerId(), extension);
        DrDbObjectId keyed;
        auto* record = new DrDbXrecord;
        ASSERT_EQ(sub->setAt("KEY", record, keyed), Drft::eOk);
        record->close();
        // The id is taken while the dictionary is open, since the pointer must not be used after
        // close.
        const DrDbObjectId subId = sub->objectId();
        sub->close();

        DrDbDictionary* read = Vexi::openSubExtDictForRead(object, "S");
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->isWriteEnabled());
        read->close();
        EXPECT_EQ(Vexi::getSubExtDictId(object, "S", 0), subId);
        DrDbObject* value = Vexi::openSubExtDictObject(object, "S", "KEY", DrDb::kForWrite);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->objectId(), keyed);
        value->close();
        EXPECT_EQ(Vexi::openSubExtDictObject(object, "S", "NONE", DrDb::kForRead), nullptr);
        // The list holds this one alert, so the successful calls since the boxes were cleared have
        // shown none.
        EXPECT_EQ(boxTexts(), std::vector<std::string>{hostAlert(Drft::eKeyNotFound)});

        // Here the open mode decides about making: for read, a missing dictionary gives null; for
        // write, it is created.
        EXPECT_EQ(Vexi::openSubExtDict(object, "T", DrDb::kForRead), nullptr);
        DrDbDictionary* made = Vexi::openSubExtDict(object, "T", DrDb::kForWrite);
        ASSERT_NE(made, nullptr);
        // Hard ownership makes the entries survive as long as the dictionary refers to them, so it
        // is checked on the dictionary just made.
        EXPECT_TRUE(made->isTreatElementsAsHard());
        made->close();
    });
    EXPECT_EQ(commandLine(), "");
}

TEST_F(VexiDictionaries, SubExtensionDictionaryInsideATransaction)
{
    const DrDbObjectId owner = line();
    DrDbTransactionManager* transactions = s_pServices->transactionManager();
    transactions->startTransaction();
    DrDbObject* object = nullptr;
    ASSERT_EQ(Vexi::openInTrans(object, owner, DrDb::kForWrite, false), Drft::eOk);
    const DrDbObjectId sub = Vexi::getSubExtDictId(object, "TX", 1);
    ASSERT_FALSE(sub.isNull());
    const DrDbObjectId extension = object->extensionDictionary();
    // Both dictionaries stay open, held by the transaction.
    std::vector<std::uint32_t> open;
    for (const hosttest::OpenObject& o : hosttest::openObjects())
        open.push_back(o.serial);
    // The line itself, its extension dictionary and the sub-dictionary TX.
    EXPECT_EQ(open.size(), 3u);
    EXPECT_NE(std::find(open.begin(), open.end(), extension.serial()), open.end());
    EXPECT_NE(std::find(open.begin(), open.end(), sub.serial()), open.end());
    // Not closed by the test, because an object obtained inside the transaction is closed when the
    // transaction ends.
    DrDbDictionary* held = Vexi::openSubExtDict(object, "TX", DrDb::kForRead);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->isTransactionResident());
    EXPECT_TRUE(held->isTreatElementsAsHard());
    EXPECT_EQ(Vexi::getSubExtDictId(object, "TX", 1), sub);
    EXPECT_EQ(transactions->endTransaction(), Drft::eOk);
    // Ending the outermost transaction closes all three objects, with no close call of their own.
    EXPECT_TRUE(hosttest::openObjects().empty());

    // An abort takes the new dictionaries away with the change.
    transactions->startTransaction();
    ASSERT_EQ(Vexi::openInTrans(object, owner, DrDb::kForWrite, false), Drft::eOk);
    const DrDbObjectId aborted = Vexi::getSubExtDictId(object, "GONE", 1);
    EXPECT_FALSE(aborted.isNull());
    EXPECT_EQ(transactions->abortTransaction(), Drft::eOk);
    // The id is not null, since the dictionary did exist for a while. What shows the abort is that
    // the object behind the id is now erased.
    EXPECT_TRUE(aborted.isErased());
    drawing.with(owner, DrDb::kForRead, [&](DrDbObject* read) { EXPECT_TRUE(Vexi::getSubExtDictId(read, "GONE", 0).isNull()); });
}

// ---- Clones ----

class VexiClones : public VexiDictionaries {
protected:
    // A line, and a reference with an attribute to a block of one line, in model space.
    void SetUp() override
    {
        VexiDictionaries::SetUp();
        DrDbObjectId block;
        ASSERT_EQ(Vexi::defineNewBlock("B", block, nullptr), Drft::eOk);
        // The line inside the block definition, kept so that a test can see whether moving a clone
        // of the reference wrongly moves the shared definition.
        content = testdrawing::append(block, new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(0, 1, 0)));
        plain = line();
        auto* reference = new DrDbBlockReference(DrGePoint3d(5, 5, 0), block);
        // Attached before the reference enters the drawing, so that the attribute is added along
        // with it.
        reference->appendAttribute(new DrDbAttribute(DrGePoint3d(5, 6, 0), "v", "TAG"));
        ref = drawing.append(reference);
        space = db().currentSpaceId();
    }

    // The entities of model space after the first count.
    std::vector<DrDbObjectId> spaceAfter(int count)
    {
        // New entities come last in the block, so skipping the known ones leaves the clones in the
        // order they were made.
        std::vector<DrDbObjectId> ids;
        drawing.with<DrDbBlockTableRecord>(space, DrDb::kForRead, [&](DrDbBlockTableRecord* block) {
            DrArray<DrDbObjectId> all;
            Vexi::collectBlkEnts(block, all, true);
            for (int i = count; i < all.length(); ++i)
                ids.push_back(all[i]);
        });
        return ids;
    }
    DrArray<DrDbObjectId> both()
    {
        DrArray<DrDbObjectId> ids;
        ids.append(plain);
        ids.append(ref);
        return ids;
    }

    DrDbObjectId content, plain, ref, space;
};

TEST_F(VexiClones, ClonesArePrintedAndOnlyPrimaryOnesMove)
{
    DrGeMatrix3d shift;
    shift.setToTranslation(DrGeVector3d(10, 0, 0));
    // The last argument turns on one printed line for each clone. The attribute is listed as
    // cloned but not as transformed, because it is no primary clone: it follows its reference.
    ASSERT_EQ(Vexi::cloneAndXformObjects(both(), space, shift, 1), Drft::eOk);
    EXPECT_EQ(commandLine(), "\nCloned And Transformed: DrDbLine\nCloned And Transformed: DrDbBlockReference"
                             "\nCloned: DrDbAttribute");
    const std::vector<DrDbObjectId> clones = spaceAfter(2);
    ASSERT_EQ(clones.size(), 2u);
    drawing.with<DrDbLine>(clones[0], DrDb::kForRead,
                           [&](DrDbLine* clone) { EXPECT_EQ(clone->startPoint(), DrGePoint3d(10, 0, 0)); });
    drawing.with<DrDbLine>(plain, DrDb::kForRead,
                           [&](DrDbLine* source) { EXPECT_EQ(source->startPoint(), DrGePoint3d(0, 0, 0)); });
    drawing.with<DrDbBlockReference>(clones[1], DrDb::kForRead, [&](DrDbBlockReference* clone) {
        EXPECT_EQ(clone->position(), DrGePoint3d(15, 5, 0));
        std::unique_ptr<DrDbObjectIterator> attributes(clone->attributeIterator());
        ASSERT_FALSE(attributes->done());
        drawing.with<DrDbAttribute>(attributes->objectId(), DrDb::kForRead, [&](DrDbAttribute* attribute) {
            // From x = 5 the one shift gives 15. If the attribute were moved by itself as well, it
            // would end at 25.
            EXPECT_EQ(attribute->position(), DrGePoint3d(15, 6, 0)) << "moved once, with its reference";
        });
    });
    // The block's own contents keep their coordinates.
    drawing.with<DrDbLine>(content, DrDb::kForRead,
                           [&](DrDbLine* inBlock) { EXPECT_EQ(inBlock->endPoint(), DrGePoint3d(0, 1, 0)); });

    hosttest::clearCommandLine();
    ASSERT_EQ(Vexi::cloneObjects(both(), space, 1), Drft::eOk);
    EXPECT_EQ(commandLine(), "\nCloned: DrDbLine\nCloned: DrDbBlockReference\nCloned: DrDbAttribute");
    hosttest::clearCommandLine();
    // The overloads for a single id, with printing turned off.
    ASSERT_EQ(Vexi::cloneObjects(plain, space, 0), Drft::eOk);
    ASSERT_EQ(Vexi::cloneAndXformObjects(plain, space, shift, 0), Drft::eOk);
    EXPECT_EQ(commandLine(), "");
    // Two sources and two clones from each of the two calls on both() make six. After them come
    // the plain copy and then the shifted one, which is why more[1] is the one at x = 10.
    const std::vector<DrDbObjectId> more = spaceAfter(6);
    ASSERT_EQ(more.size(), 2u);
    drawing.with<DrDbLine>(more[1], DrDb::kForRead,
                           [&](DrDbLine* clone) { EXPECT_EQ(clone->startPoint(), DrGePoint3d(10, 0, 0)); });
}

TEST_F(VexiClones, FailuresAreAnswered)
{
    // A clone that is no entity prints the host's status and is passed over.
    const DrDbObjectId root = db().namedObjectsDictionaryId();
    // A dictionary serves as the new owner here, because a record cannot live in a block.
    const DrDbObjectId destination = Vexi::getRegularDictionaryId("DEST", 1, nullptr);
    DrDbObjectId record;
    drawing.with<DrDbDictionary>(root, DrDb::kForWrite, [&](DrDbDictionary* dictionary) {
        auto* xrecord = new DrDbXrecord;
        ASSERT_EQ(dictionary->setAt("XR", xrecord, record), Drft::eOk);
        xrecord->close();
    });
    // The record is cloned, but it is not an entity. That is reported on the command line while
    // the call as a whole still succeeds.
    EXPECT_EQ(Vexi::cloneObjects(record, destination, 1), Drft::eOk);
    EXPECT_EQ(commandLine(), hostError(Drft::eWrongObjectType));

    hosttest::clearCommandLine();
    DrDbDatabase other;
    // The object belongs to another database than the destination, so the cloning itself fails,
    // and the status is both printed and returned.
    EXPECT_EQ(Vexi::cloneObjects(other.layerZero(), space, 1), Drft::eWrongDatabase);
    EXPECT_EQ(commandLine(), hostError(Drft::eWrongDatabase));
    EXPECT_EQ(Vexi::cloneAndXformObjects(DrDbObjectId(), space, DrGeMatrix3d(), 0), Drft::eNullObjectId);

    // Clones go into the working drawing. Without one, both functions refuse before looking at the
    // perfectly valid ids.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(Vexi::cloneObjects(both(), space, 1), Drft::eInvalidInput);
    EXPECT_EQ(Vexi::cloneAndXformObjects(both(), space, DrGeMatrix3d(), 1), Drft::eInvalidInput);
}

}  // namespace
