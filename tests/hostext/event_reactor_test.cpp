// The module's reactor on the host's application events: the flags it keeps while the
// stand-in host saves, writes and reads exchange text, deep-clones and writes blocks; what
// it passes on to the product's applications; and the unique names it makes.
#include "hostext/framework/app/base_event_reactor.h"

#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/curves.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/app_dictionary.h"
#include "platform/mbcs.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using hostexttest::HostExtTest;
using hostexttest::TestDrawing;

// An application that notes the drawings it hears of.
class ListeningApp : public VexiAppDbx {
public:
    explicit ListeningApp(const char* name) : VexiAppDbx(name, nullptr, nullptr) { VexiAppDictionary::registerApp(this); }
    ~ListeningApp() override { VexiAppDictionary::unRegisterApp(this); }
    void databaseToBeDestroyedNotify(DrDbDatabase* db) override { destroyed.push_back(db); }
    void dxfInCompleteNotify(DrDbDatabase* db) override { dxfIn.push_back(db); }
    std::vector<DrDbDatabase*> destroyed, dxfIn;
};

// A reactor added after the module's, which asks the module's reactor inside the events.
class Observer : public DrRxEventReactor {
public:
    explicit Observer(const VexiBaseEventReactor& watched) : m_watched(watched) { drrxEvent()->addReactor(this); }
    ~Observer() override { drrxEvent()->removeReactor(this); }
    void beginWblockObjects(DrDbDatabase* from, DrDbIdMapping& idMap) override
    {
        DrDbDatabase* to = nullptr;
        idMap.destDb(to);
        wblockActive = m_watched.wblockIsActive();
        targetIsWblockDb = m_watched.isWblockDb(to);
        sourceIsWblockDb = m_watched.isWblockDb(from);
    }
    void beginDxfOut(DrDbDatabase*) override { dxfOutActive = m_watched.dxfOutIsActive(); }
    void beginDxfIn(DrDbDatabase*) override { dxfInActive = m_watched.dxfInIsActive(); }
    int wblockActive = -1, dxfOutActive = -1, dxfInActive = -1;
    bool targetIsWblockDb = false, sourceIsWblockDb = true;

private:
    const VexiBaseEventReactor& m_watched;
};

// Opens renameToUniqueDictEntry to the tests.
class NamingReactor : public VexiBaseEventReactor {
public:
    using VexiBaseEventReactor::renameToUniqueDictEntry;
};

class EventReactor : public HostExtTest {
protected:
    DrDbObjectId addLine(TestDrawing& drawing)
    {
        auto* line = new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 0));
        return drawing.append(line);
    }
};

TEST_F(EventReactor, ExchangeTextOutAndInSetTheirFlagsOnlyWhileTheyRun)
{
    TestDrawing drawing;
    addLine(drawing);
    VexiBaseEventReactor reactor;
    Observer observer(reactor);
    ListeningApp app("EventListener");

    const std::string text = file("drawing.plx");
    ASSERT_EQ(drdbDxfOut(drawing.db.get(), text.c_str()), Drft::eOk);
    EXPECT_EQ(observer.dxfOutActive, 1);
    EXPECT_EQ(reactor.dxfOutIsActive(), 0);

    // A read that works: the applications hear of the new drawing once it is complete.
    std::unique_ptr<DrDbDatabase> current = std::make_unique<DrDbDatabase>();
    DrDbDatabase* old = current.get();
    ASSERT_EQ(drdbDxfIn(current, text.c_str()), Drft::eOk);
    EXPECT_EQ(observer.dxfInActive, 1);
    EXPECT_EQ(reactor.dxfInIsActive(), 0);
    ASSERT_EQ(app.dxfIn.size(), 1u);
    EXPECT_EQ(app.dxfIn[0], current.get());
    // The drawing it replaced was destroyed, and the applications heard of that.
    ASSERT_EQ(app.destroyed.size(), 1u);
    EXPECT_EQ(app.destroyed[0], old);

    // A damaged text is aborted: the flag goes down and nobody hears of completion.
    const std::string damaged = file("damaged.plx");
    std::ofstream(damaged) << "0\nPLNRDXF\n90\nnot a number\n";
    observer.dxfInActive = -1;
    EXPECT_NE(drdbDxfIn(current, damaged.c_str()), Drft::eOk);
    EXPECT_EQ(observer.dxfInActive, 1);
    EXPECT_EQ(reactor.dxfInIsActive(), 0);
    EXPECT_EQ(app.dxfIn.size(), 1u);

    // Writing to a folder that does not exist aborts the export.
    observer.dxfOutActive = -1;
    EXPECT_NE(drdbDxfOut(current.get(), file("missing/x.plx").c_str()), Drft::eOk);
    EXPECT_EQ(observer.dxfOutActive, 1);
    EXPECT_EQ(reactor.dxfOutIsActive(), 0);
    current.reset();
}

TEST_F(EventReactor, AWriteBlockKnowsItsTargetDrawingWhileItRuns)
{
    TestDrawing drawing;
    addLine(drawing);
    VexiBaseEventReactor reactor;
    Observer observer(reactor);
    DrArray<DrDbObjectId> ids;
    ids.append(DrDbObjectId(7));
    reactor.addImportExportInfo(ids, DrDbLine::desc(), 3);

    ASSERT_EQ(drdbWblock(drawing.db.get(), file("out.pld").c_str()), Drft::eOk);
    EXPECT_EQ(observer.wblockActive, 1);
    EXPECT_TRUE(observer.targetIsWblockDb);
    EXPECT_FALSE(observer.sourceIsWblockDb);
    EXPECT_EQ(reactor.wblockIsActive(), 0);
    EXPECT_FALSE(reactor.isWblockDb(drawing.db.get()));
    // The end of the write-block empties the ids but keeps the classes and counts.
    EXPECT_EQ(reactor.importExportIds().length(), 0);
    EXPECT_EQ(reactor.importExportClasses().length(), 1);
    EXPECT_EQ(reactor.importExportCounts().length(), 1);
    // A write-block into another drawing is no copy into the same one.
    EXPECT_EQ(reactor.cloneToSameDbActive(), 0);

    // One that fails (no file can be written there) ends the same way.
    observer.wblockActive = -1;
    EXPECT_NE(drdbWblock(drawing.db.get(), file("missing/out.pld").c_str()), Drft::eOk);
    EXPECT_EQ(observer.wblockActive, 1);
    EXPECT_EQ(reactor.wblockIsActive(), 0);
    reactor.resetImportExportInfo();
    EXPECT_EQ(reactor.importExportClasses().length(), 0);
    EXPECT_EQ(reactor.importExportCounts().length(), 0);
}

TEST_F(EventReactor, AnInsertSetsTheSameDrawingFlagForGood)
{
    TestDrawing drawing;
    auto source = std::make_unique<DrDbDatabase>();
    auto* line = new DrDbLine(DrGePoint3d(0, 0, 0), DrGePoint3d(2, 0, 0));
    DrDbObject* space = nullptr;
    ASSERT_EQ(drdbOpenDrDbObject(space, testdrawing::block(*source, "*Model_Space"), DrDb::kForWrite), Drft::eOk);
    DrDbObjectId lineId;
    ASSERT_EQ(static_cast<DrDbBlockTableRecord*>(space)->appendDrDbEntity(lineId, line), Drft::eOk);
    line->close();
    space->close();

    VexiBaseEventReactor reactor;
    EXPECT_EQ(reactor.cloneToSameDbActive(), 0);
    ASSERT_EQ(drdbInsertDrawing(drawing.db.get(), source.get()), Drft::eOk);
    EXPECT_EQ(reactor.cloneToSameDbActive(), 1);
    EXPECT_EQ(reactor.deepClonedSet().length(), 0);
    ASSERT_EQ(drdbWblock(drawing.db.get(), file("after.pld").c_str()), Drft::eOk);
    EXPECT_EQ(reactor.cloneToSameDbActive(), 1) << "nothing clears it again";
    EXPECT_EQ(reactor.setDisableScaleOnInsert(1), Drft::eOk);
    EXPECT_EQ(reactor.isDisabledScaleOnInsert(), 1);
}

TEST_F(EventReactor, ASaveWithTheDefaultServicesChangesNothingInTheDrawing)
{
    TestDrawing drawing;
    addLine(drawing);
    std::vector<std::uint8_t> before, after;
    ASSERT_EQ(drdbWriteDrawing(drawing.db.get(), 25, before), Drft::eOk);
    {
        VexiBaseEventReactor reactor;
        ASSERT_EQ(drdbSaveDrawing(drawing.db.get(), file("saved.pld").c_str()), Drft::eOk);
    }
    ASSERT_EQ(drdbWriteDrawing(drawing.db.get(), 25, after), Drft::eOk);
    EXPECT_EQ(before, after);
}

TEST_F(EventReactor, UniqueNamesCountOnAndStayWithin31Bytes)
{
    TestDrawing drawing;
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(drawing.db->getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    DrDbDictionary& dictionary = *named;
    auto* record = new DrDbXrecord;
    DrDbObjectId recordId;
    ASSERT_EQ(dictionary.setAt("N2", record, recordId), Drft::eOk);
    record->close();
    NamingReactor reactor;

    VexiRmCString name("N");
    EXPECT_EQ(reactor.renameToUniqueDictEntry(name, &dictionary), 1);
    EXPECT_STREQ(name, "N3");

    const std::string longName(31, 'a');
    name = VexiRmCString(longName.c_str());
    EXPECT_EQ(reactor.renameToUniqueDictEntry(name, &dictionary), 1);
    EXPECT_EQ(std::string(name), std::string(30, 'a') + "2");

    // Under the Japanese page a cut that would end between the two bytes of a character
    // keeps the character whole.
    ASSERT_TRUE(platform::setAnsiCodePage(932));
    std::string japanese(29, 'b');
    japanese += "\x82\xa0";  // one double-byte character at bytes 29 and 30
    name = VexiRmCString(japanese.c_str());
    EXPECT_EQ(reactor.renameToUniqueDictEntry(name, &dictionary), 1);
    EXPECT_EQ(std::string(name), japanese + "2");
    // A cut right after the character is no split.
    std::string shorter(28, 'b');
    shorter += "\x82\xa0" "c";
    name = VexiRmCString(shorter.c_str());
    EXPECT_EQ(reactor.renameToUniqueDictEntry(name, &dictionary), 1);
    EXPECT_EQ(std::string(name), std::string(28, 'b') + "\x82\xa0" "2");
    platform::setAnsiCodePage(1252);

    EXPECT_EQ(reactor.renameToUniqueDictEntry(name, nullptr), 0);
    named->close();
}

}  // namespace
