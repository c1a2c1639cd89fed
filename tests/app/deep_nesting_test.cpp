// Drawings nested deep, blocks in blocks and dictionaries in dictionaries, driven through
// every command a user would use on them: each works in memory and on a stack that does
// not grow with the depth, and what it shows is where the placements put it.
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/symbol_tables.h"
#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"
#include "tests/support/drawing_tables.h"

namespace {

using apptest::Outcome;

// planora runs on a stack of 256 KB, where a walk that takes a frame of the program's stack
// a level (a few hundred bytes under the sanitizer, some dozens without) runs out of it a
// few thousand levels down at the most: a nesting that deep shows such a walk, where the
// default stack would want a hundred thousand levels and minutes.
constexpr char kSmallStack[] = "ulimit -s 256 &&";

// Blocks B1..Bn: B1 holds a line from (0,0) to (10,0), each further block a reference to the
// one before moved up by rise, and model space a reference to Bn: the line shows n * rise up.
void writeChain(const std::string& file, int depth, double rise)
{
    DrDbDatabase db;
    // The table opened once: each open for write keeps a copy of all its records.
    std::vector<DrDbObjectId> blocks(size_t(depth) + 1);
    DrDbBlockTable* table = nullptr;
    ASSERT_EQ(db.getSymbolTable(table, DrDb::kForWrite), Drft::eOk);
    ASSERT_EQ(table->getAt(kDrDbModelSpace, blocks[0]), Drft::eOk);
    for (int k = 1; k <= depth; ++k) {
        auto* record = new DrDbBlockTableRecord;
        record->setName(("B" + std::to_string(k)).c_str());
        ASSERT_EQ(table->add(blocks[size_t(k)], record), Drft::eOk);
        record->close();
    }
    table->close();
    testdrawing::append(blocks[1], new DrDbLine({0, 0, 0}, {10, 0, 0}));
    for (int k = 2; k <= depth; ++k)
        testdrawing::append(blocks[size_t(k)], new DrDbBlockReference({0, rise, 0}, blocks[size_t(k) - 1]));
    testdrawing::append(blocks[0], new DrDbBlockReference({0, 0, 0}, blocks[size_t(depth)]));
    ASSERT_EQ(drdbSaveDrawing(&db, file.c_str()), Drft::eOk);
}

constexpr int kDepth = 3200;
constexpr double kRise = 1.0 / 32;  // the line shows 100 units up

class DeepNesting : public apptest::Planora {
protected:
    void SetUp() override { writeChain(folder.file("deep.pld"), kDepth, kRise); }

    // A window whose pixel centres fall on whole units: drawing (x, y) lands on pixel
    // (x - left, top - y).
    static std::string window(int left, int top, int width, int height)
    {
        return " WINDOW " + std::to_string(left - 0.5) + "," + std::to_string(top - height + 0.5) + " " +
               std::to_string(left + width - 0.5) + "," + std::to_string(top + 0.5);
    }
    // The picture holds black where the lines from (x, 100) to (x + 10, 100) lie, for each x
    // given, and white everywhere else.
    void expectLines(const std::string& file, int width, std::initializer_list<int> starts)
    {
        SCOPED_TRACE(file);
        const apptest::Picture picture = apptest::readWithPillow(folder.file(file));
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, 40);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                bool onLine = false;
                for (int start : starts)
                    onLine = onLine || (y == 10 && x >= start && x <= start + 10);
                const std::uint8_t* p = picture.at(x, y);
                EXPECT_EQ(p[0] + p[1] + p[2], onLine ? 0 : 3 * 255) << x << "," << y;
            }
    }
};

TEST_F(DeepNesting, DisplayShowsTheLineWhereTheThousandsOfPlacementsPutIt)
{
    const std::string at = window(0, 110, 20, 40);
    const Outcome r = run("", "OPEN deep.pld\nDISPLAY full.png" + at + "\nDISPLAY engine.png" + at +
                                  " ENGINE\nDISPLAY quick.png" + at + " QUICK\nDISPLAY fitted.png\nQUIT\n",
                          kSmallStack);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* file : {"full.png", "engine.png", "quick.png"})
        expectLines(file, 20, {0});
    // Fitted to what was drawn: the line and a pixel's margin.
    EXPECT_NE(r.out.find("fitted.png: 12 x 2 pixels."), std::string::npos) << r.out;
}

TEST_F(DeepNesting, WrittenOutAndReadBackItShowsTheSame)
{
    const std::string at = window(0, 110, 20, 40);
    const Outcome r = run("", "OPEN deep.pld\nPLXOUT out.plx\nSAVEAS saved.pld\nWBLOCK whole.pld\nNEW\n"
                              "PLXIN out.plx\nDISPLAY plx.png" + at + "\nOPEN saved.pld\nDISPLAY saved.png" + at +
                              "\nOPEN whole.pld\nDISPLAY whole.png" + at + "\nQUIT\n",
                          kSmallStack);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* file : {"plx.png", "saved.png", "whole.png"})
        expectLines(file, 20, {0});
}

TEST_F(DeepNesting, InsertedAttachedAndBoundItShowsWhereItWasPlaced)
{
    const std::string at = window(0, 110, 50, 40);
    const Outcome r = run("", "INSERT deep.pld 0,0\nXREF ATTACH deep.pld 30,0\nDISPLAY attached.png" + at +
                              "\nXREF BIND deep\nDISPLAY bound.png" + at + "\nQUIT DISCARD\n",
                          kSmallStack);
    ASSERT_EQ(r.status, 0) << r.err;
    expectLines("attached.png", 50, {0, 30});
    expectLines("bound.png", 50, {0, 30});
}


constexpr int kDictionaryDepth = 3200;

// The named objects' entry "CHAIN" and, in it and in each dictionary after it, the one
// entry "D": depth dictionaries, the last empty.
void writeDictionaryChain(const std::string& file, int depth)
{
    DrDbDatabase db;
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(db.getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    DrDbDictionary* holder = named;
    const char* key = "CHAIN";
    for (int k = 0; k < depth; ++k) {
        auto* inner = new DrDbDictionary;
        DrDbObjectId id;
        ASSERT_EQ(holder->setAt(key, inner, id), Drft::eOk);
        holder->close();
        holder = inner;
        key = "D";
    }
    holder->close();
    ASSERT_EQ(drdbSaveDrawing(&db, file.c_str()), Drft::eOk);
}

// How deep the chain of the drawing in the file goes; -1 when the file cannot be read.
int dictionaryChainDepth(const std::string& file)
{
    DrDbDatabase* read = nullptr;
    if (drdbReadDrawingFile(read, file.c_str()) != Drft::eOk)
        return -1;
    const std::unique_ptr<DrDbDatabase> db(read);
    DrDbObjectId at = db->namedObjectsDictionaryId();
    int depth = -1;
    for (const char* key = "CHAIN"; !at.isNull(); key = "D", ++depth) {
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, at, DrDbDictionary::desc(), DrDb::kForRead) != Drft::eOk)
            break;
        DrDbObjectId next;
        static_cast<DrDbDictionary*>(object)->getAt(key, next);
        object->close();
        at = next;
    }
    return depth;
}

class DeepDictionaries : public apptest::Planora {};

// Read, written, copied into another drawing and merged with the copy there, with the
// image modules loaded (which look through the named objects for theirs), a chain of
// dictionaries comes out whole from every command. The copies of WBLOCK and INSERT took a
// frame pair a level, and overflowed the stack.
TEST_F(DeepDictionaries, ComeThroughEveryCommandWhole)
{
    writeDictionaryChain(folder.file("deep.pld"), kDictionaryDepth);
    const Outcome r = run("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nOPEN deep.pld\nPLXOUT deep.plx\nNEW\nPLXIN deep.plx\n"
                              "WBLOCK whole.pld\nSAVEAS saved.pld\nNEW\nINSERT whole.pld 0,0\nINSERT saved.pld 0,0\n"
                              "XREF ATTACH deep.pld 0,0\nXREF BIND deep\nDISPLAY shown.png\nLIST\nSAVEAS both.pld\nQUIT\n",
                          kSmallStack);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* file : {"whole.pld", "saved.pld", "both.pld"})
        EXPECT_EQ(dictionaryChainDepth(folder.file(file)), kDictionaryDepth) << file;
}


class Nesting : public apptest::Planora {};

// A block that holds a reference to itself is boxed, inserted and shown once a reference:
// the walks do not go round it.
TEST_F(Nesting, ABlockInsideItselfIsInsertedAndShownOnce)
{
    {
        DrDbDatabase db;
        const DrDbObjectId loop = testdrawing::block(db, "Loop");
        testdrawing::append(loop, new DrDbLine({0, 0, 0}, {10, 0, 0}));
        testdrawing::append(loop, new DrDbBlockReference({0, 4, 0}, loop));
        testdrawing::append(testdrawing::block(db, kDrDbModelSpace), new DrDbBlockReference({0, 0, 0}, loop));
        ASSERT_EQ(drdbSaveDrawing(&db, folder.file("loop.pld").c_str()), Drft::eOk);
        ASSERT_EQ(drdbSaveDrawing(&db, folder.file("ring.pld").c_str()), Drft::eOk);
    }
    const Outcome r = run("", "INSERT loop.pld 0,0\nXREF ATTACH ring.pld 20,0\nDISPLAY loop.png WINDOW -0.5,-0.5 30.5,8.5\n"
                              "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const apptest::Picture picture = apptest::readWithPillow(folder.file("loop.png"));
    ASSERT_EQ(picture.width, 31);
    ASSERT_EQ(picture.height, 9);
    // Drawing (x, y) lands on pixel (x, 8 - y).
    for (int x : {0, 10, 20, 30}) {
        EXPECT_EQ(picture.at(x, 8)[0], 0) << x;
        EXPECT_EQ(picture.at(x, 4)[0], 255) << x;
    }
}

}  // namespace
