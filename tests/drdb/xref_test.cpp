// External references: the drawings they stand for read once each, records left
// unresolved by missing or damaged files, and the graph the host fills from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/event.h"
#include "host/drdb/hooks.h"
#include "host/drdb/host_services.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/xref_graph.h"
#include "tests/drdb/db_fixture.h"
#include "tests/drdb/file_test_object.h"
#include "tests/support/drawing_tables.h"

namespace {

DrDbObjectId refer(DrDbDatabase& db, const char* name, const std::string& path)
{
    const DrDbObjectId id = testdrawing::block(db, name);
    DrDbObject* record = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(record, id, DrDb::kForWrite), Drft::eOk);
    static_cast<DrDbBlockTableRecord*>(record)->setPathName(path.c_str());
    record->close();
    return id;
}

class Xrefs : public dbtest::DbTest {
protected:
    DrDbDatabase* xrefOf(DrDbObjectId record)
    {
        auto* block = open<DrDbBlockTableRecord>(record, DrDb::kForRead);
        DrDbDatabase* xref = block ? block->xrefDatabase(false) : nullptr;
        if (block)
            block->close();
        return xref;
    }
    DrDbObjectId recordIn(DrDbDatabase* xref, const char* name)
    {
        DrDbBlockTable* blocks = nullptr;
        DrDbObjectId id;
        EXPECT_EQ(xref->getSymbolTable(blocks, DrDb::kForRead), Drft::eOk);
        blocks->getAt(name, id);
        blocks->close();
        return id;
    }
    // b refers to a, which refers back to b.
    static void saveReferringToEachOther(const std::string& a, const std::string& b)
    {
        DrDbDatabase drawing;
        refer(drawing, "A", a);
        ASSERT_EQ(drdbSaveDrawing(&drawing, b.c_str()), Drft::eOk);
        DrDbDatabase other;
        refer(other, "B", b);
        ASSERT_EQ(drdbSaveDrawing(&other, a.c_str()), Drft::eOk);
    }
    filetest::ScratchFolder folder;
};

TEST_F(Xrefs, DrawingsReadOnceEachAndBrokenFilesLeaveTheirRecordsUnresolved)
{
    // b.pld refers to a.pld, which refers back to b.pld.
    const std::string a = folder.file("a.pld"), b = folder.file("b.pld");
    {
        DrDbDatabase drawing;
        testdrawing::append(testdrawing::block(drawing, kDrDbModelSpace), new DrDbLine({0, 0, 0}, {5, 0, 0}));
        refer(drawing, "A", a);
        ASSERT_EQ(drdbSaveDrawing(&drawing, b.c_str()), Drft::eOk);
        DrDbDatabase other;
        refer(other, "B", b);
        ASSERT_EQ(drdbSaveDrawing(&other, a.c_str()), Drft::eOk);
    }
    std::vector<char> whole(std::filesystem::file_size(b));
    std::ifstream(b, std::ios::binary).read(whole.data(), std::streamsize(whole.size()));
    const std::string cut = folder.file("cut.pld");
    std::ofstream(cut, std::ios::binary).write(whole.data(), std::streamsize(whole.size() / 2));

    const DrDbObjectId site = refer(*db, "SITE", b), again = refer(*db, "AGAIN", b);
    const DrDbObjectId gone = refer(*db, "GONE", folder.file("missing.pld"));
    const DrDbObjectId broken = refer(*db, "BROKEN", cut);
    EXPECT_EQ(xrefOf(site), nullptr);
    EXPECT_EQ(drdbResolveXrefs(db.get()), Drft::eFileAccessRefused);

    DrDbDatabase* bDrawing = xrefOf(site);
    ASSERT_NE(bDrawing, nullptr);
    EXPECT_EQ(xrefOf(again), bDrawing);
    DrDbDatabase* aDrawing = xrefOf(recordIn(bDrawing, "A"));
    ASSERT_NE(aDrawing, nullptr);
    EXPECT_EQ(xrefOf(recordIn(aDrawing, "B")), bDrawing);
    for (DrDbObjectId record : {gone, broken}) {
        EXPECT_EQ(xrefOf(record), nullptr);
        auto* block = open<DrDbBlockTableRecord>(record, DrDb::kForRead);
        const char* path = "";
        block->pathName(path);
        EXPECT_NE(std::string(path).find(".pld"), std::string::npos);
        block->close();
    }
    // A damaged file alone gives its own status.
    DrDbDatabase lone;
    refer(lone, "BROKEN", cut);
    EXPECT_EQ(drdbResolveXrefs(&lone), Drft::eFilerError);
}

// The applications hear of each drawing read for a reference, with the drawing that refers
// to it, once however many records name it, and again when the references are read again;
// a file that does not read is not told.
TEST_F(Xrefs, EachDrawingReadIsToldWithTheDrawingThatRefersToIt)
{
    struct Heard : DrRxEventReactor {
        std::vector<std::tuple<DrDbDatabase*, DrDbDatabase*, std::string>> reads;
        void xrefDatabaseRead(DrDbDatabase* to, DrDbDatabase* from, const char* file) override
        {
            reads.emplace_back(to, from, file);
        }
    } heard;
    const std::string a = folder.file("a.pld"), b = folder.file("b.pld");
    saveReferringToEachOther(a, b);
    const DrDbObjectId site = refer(*db, "SITE", b);
    refer(*db, "AGAIN", b);
    refer(*db, "GONE", folder.file("missing.pld"));
    drrxEvent()->addReactor(&heard);
    for (int round = 0; round < 2; ++round) {
        heard.reads.clear();
        drdbResolveXrefs(db.get());
        DrDbDatabase* bDrawing = xrefOf(site);
        ASSERT_NE(bDrawing, nullptr);
        DrDbDatabase* aDrawing = xrefOf(recordIn(bDrawing, "A"));
        ASSERT_EQ(heard.reads.size(), 2u);
        // a, read for b, is told before b is: b comes with what it refers to.
        EXPECT_EQ(std::get<0>(heard.reads[0]), bDrawing);
        EXPECT_EQ(std::get<1>(heard.reads[0]), aDrawing);
        EXPECT_TRUE(std::filesystem::equivalent(std::get<2>(heard.reads[0]), a));
        EXPECT_EQ(std::get<0>(heard.reads[1]), db.get());
        EXPECT_EQ(std::get<1>(heard.reads[1]), bDrawing);
        EXPECT_TRUE(std::filesystem::equivalent(std::get<2>(heard.reads[1]), b));
    }
    drrxEvent()->removeReactor(&heard);
}

TEST_F(Xrefs, TheGraphHoldsEveryDrawingAndMarksOnesChangedSinceTheLastFill)
{
    const std::string a = folder.file("a.pld"), b = folder.file("b.pld");
    saveReferringToEachOther(a, b);
    const DrDbObjectId site = refer(*db, "SITE", b);
    refer(*db, "AGAIN", b);
    ASSERT_EQ(drdbResolveXrefs(db.get()), Drft::eOk);
    DrDbDatabase* bDrawing = xrefOf(site);
    DrDbDatabase* aDrawing = xrefOf(recordIn(bDrawing, "A"));

    // The host as it comes fills the graph; a configured status only fails it.
    hosttest::resetServicesAnswers();
    DrHostInternals* internals = s_pServices->internalServices();
    auto fill = [&](DrDbXrefGraph& graph) { EXPECT_EQ(internals->fillXrefGraph(graph, db.get()), Drft::eOk); };
    {
        DrDbXrefGraph graph;
        fill(graph);
        ASSERT_EQ(graph.numNodes(), 3);
        DrDbXrefGraphNode *root = graph.xrefNode(db.get()), *bNode = graph.xrefNode(bDrawing);
        DrDbXrefGraphNode* aNode = graph.xrefNode(aDrawing);
        ASSERT_TRUE(root && bNode && aNode);
        EXPECT_EQ(bNode->btrId(), site);
        EXPECT_EQ(root->numIn(), 0);
        // b is referred to by the drawing (once for its two records) and by a.
        ASSERT_EQ(bNode->numIn(), 2);
        EXPECT_EQ(bNode->in(0), root);
        EXPECT_EQ(bNode->in(1), aNode);
        ASSERT_EQ(aNode->numIn(), 1);
        EXPECT_EQ(aNode->in(0), bNode);
        EXPECT_EQ(aNode->statusFlags() | bNode->statusFlags(), 0);
    }
    // a.pld changes on disk: the next fill marks it, and only it; the one after, nothing.
    std::filesystem::last_write_time(a, std::filesystem::last_write_time(a) + std::chrono::hours(1));
    for (int expected : {DrDbXrefGraphNode::kXrefChanged, 0}) {
        DrDbXrefGraph graph;
        fill(graph);
        EXPECT_EQ(graph.xrefNode(aDrawing)->statusFlags(), expected);
        EXPECT_EQ(graph.xrefNode(bDrawing)->statusFlags(), 0);
    }
    hosttest::servicesAnswers().xrefGraphStatus = Drft::eNotImplementedYet;
    DrDbXrefGraph graph;
    EXPECT_EQ(internals->fillXrefGraph(graph, db.get()), Drft::eNotImplementedYet);
    EXPECT_EQ(graph.numNodes(), 0);
    hosttest::resetServicesAnswers();
}

TEST_F(Xrefs, RelativePathsNameFilesFromTheReferringDrawingsFolder)
{
    // host.pld refers to sub/b.pld; b to a.pld beside it, which refers back to b.pld.
    std::filesystem::create_directory(folder.file("sub"));
    const std::string host = folder.file("host.pld");
    {
        DrDbDatabase b, a, top;
        refer(b, "A", "a.pld");
        ASSERT_EQ(drdbSaveDrawing(&b, folder.file("sub/b.pld").c_str()), Drft::eOk);
        refer(a, "B", "b.pld");
        ASSERT_EQ(drdbSaveDrawing(&a, folder.file("sub/a.pld").c_str()), Drft::eOk);
        refer(top, "SITE", "sub/b.pld");
        ASSERT_EQ(drdbSaveDrawing(&top, host.c_str()), Drft::eOk);
    }
    // Neither path names a file from the working folder.
    ASSERT_FALSE(std::filesystem::exists("sub/b.pld"));
    ASSERT_FALSE(std::filesystem::exists("a.pld"));
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(read, host.c_str()), Drft::eOk);
    std::unique_ptr<DrDbDatabase> top(read);
    EXPECT_TRUE(std::filesystem::equivalent(top->fileName(), host));
    ASSERT_EQ(drdbResolveXrefs(top.get()), Drft::eOk);
    DrDbDatabase* bDrawing = xrefOf(recordIn(top.get(), "SITE"));
    ASSERT_NE(bDrawing, nullptr);
    EXPECT_TRUE(std::filesystem::equivalent(bDrawing->fileName(), folder.file("sub/b.pld")));
    DrDbDatabase* aDrawing = xrefOf(recordIn(bDrawing, "A"));
    ASSERT_NE(aDrawing, nullptr);
    EXPECT_EQ(xrefOf(recordIn(aDrawing, "B")), bDrawing);
    DrDbXrefGraph graph;
    EXPECT_EQ(s_pServices->internalServices()->fillXrefGraph(graph, top.get()), Drft::eOk);
    EXPECT_EQ(graph.numNodes(), 3);
}

}  // namespace
