// Opening, saving and closing drawings as the host does: the messages and events around
// them, damaged files that change nothing, and injected faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "db_fixture.h"
#include "file_test_object.h"
#include "test_paths.h"
#include "tests/support/counting_heap.h"
#include "tests/support/drawing_tables.h"
#include "host/drdb/curves.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/event.h"
#include "host/drdb/polylines.h"

namespace {

using filetest::FileTestObject;

// Application events and linker messages in one order.
class Log : public DrRxEventReactor {
public:
    std::vector<std::string> entries;
    size_t seenMessages = 0;
    void sync()
    {
        const auto messages = hosttest::linkerMessages();
        for (; seenMessages < messages.size(); ++seenMessages)
            entries.push_back("msg" + std::to_string(messages[seenMessages].message));
    }
    void add(const char* event)
    {
        sync();
        entries.emplace_back(event);
    }
    void databaseToBeDestroyed(DrDbDatabase*) override { add("databaseToBeDestroyed"); }
    void beginSave(DrDbDatabase*, const char*) override { add("beginSave"); }
    void saveComplete(DrDbDatabase*, const char*) override { add("saveComplete"); }
    void beginDxfIn(DrDbDatabase*) override { add("beginDxfIn"); }
    void abortDxfIn(DrDbDatabase*) override { add("abortDxfIn"); }
    void dxfInComplete(DrDbDatabase*) override { add("dxfInComplete"); }
    void beginDxfOut(DrDbDatabase*) override { add("beginDxfOut"); }
    void abortDxfOut(DrDbDatabase*) override { add("abortDxfOut"); }
    void dxfOutComplete(DrDbDatabase*) override { add("dxfOutComplete"); }
    std::vector<std::string> take()
    {
        sync();
        return std::exchange(entries, {});
    }
};

std::vector<std::uint8_t> bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A new id of a drawing of its own: ids are serials given out in order.
DrDbObjectId nextId()
{
    static DrDbDatabase* probe = new DrDbDatabase(false);
    static std::uint64_t handle = 0;
    DrDbObjectId id;
    probe->getDrDbObjectId(id, true, DrDbHandle(++handle));
    return id;
}

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

// Where the object count lies in a drawing file, the first object after it.
size_t objectCountAt(const std::vector<std::uint8_t>& bytes)
{
    size_t at = 24;
    at += 4 + u32At(bytes, at);  // header variables
    const std::uint32_t classes = u32At(bytes, at);
    at += 4;
    for (std::uint32_t i = 0; i < classes; ++i)
        at += 4 + u32At(bytes, at);
    return at;
}

// Where the length of the last object's block lies in a drawing file, 20 bytes after the
// object's handle.
size_t lastBlockLengthAt(const std::vector<std::uint8_t>& bytes)
{
    auto u32 = [&](size_t at) { return u32At(bytes, at); };
    size_t at = objectCountAt(bytes);
    const std::uint32_t objects = u32(at);
    at += 4;
    size_t last = 0;
    for (std::uint32_t i = 0; i < objects; ++i) {
        last = at + 20;
        at = last + 4 + u32(last);
    }
    return last;
}

class DrawingFlow : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        nextId();
        DbTest::SetUp();
        built = filetest::buildDrawing(db.get());
        hosttest::setAppFile("TestApp", DRDB_TEST_APP);
        ASSERT_TRUE(drrxDynamicLinker()->loadApp("TestApp", DrftApp::kOnLoadRequest, false, false));
        drrxEvent()->addReactor(&log);
        hosttest::clearLinkerMessages();
    }
    void TearDown() override
    {
        drrxEvent()->removeReactor(&log);
        drrxDynamicLinker()->unloadApp("TestApp", false);
        DbTest::TearDown();
    }

    filetest::Built built;
    filetest::ScratchFolder folder;
    Log log;
};

TEST_F(DrawingFlow, SaveOpenCloseAndExchangeTextTellTheirOrder)
{
    const std::string file = folder.file("a.pld"), text = folder.file("a.plx");
    ASSERT_EQ(drdbSaveDrawing(db.get(), file.c_str()), Drft::eOk);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"msg9", "beginSave", "saveComplete"}));

    DrDbDatabase* before = db.get();
    ASSERT_EQ(drdbOpenDrawing(db, file.c_str()), Drft::eOk);
    EXPECT_NE(db.get(), before);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"msg4", "databaseToBeDestroyed", "msg3"}));

    ASSERT_EQ(drdbDxfOut(db.get(), text.c_str()), Drft::eOk);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"beginDxfOut", "dxfOutComplete"}));
    ASSERT_EQ(drdbDxfIn(db, text.c_str()), Drft::eOk);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"beginDxfIn", "dxfInComplete", "msg4", "databaseToBeDestroyed", "msg3"}));

    drdbCloseDrawing(db);
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"msg4", "databaseToBeDestroyed"}));
    EXPECT_EQ(folder.names().size(), 2u);  // no temporary left
}

// Reads the bytes as a drawing file and expects the open to fail with the status and leave
// nothing: the current drawing, no message, no live id made by the read.
void expectRefused(std::unique_ptr<DrDbDatabase>& current, Log& log, const std::string& file,
                   Drft::ErrorStatus expected, const std::function<Drft::ErrorStatus()>& read)
{
    DrDbDatabase* before = current.get();
    const DrDbObjectId first = nextId();
    EXPECT_EQ(read(), expected) << file;
    EXPECT_EQ(current.get(), before);
    EXPECT_EQ(log.take(), std::vector<std::string>{}) << file;
    const DrDbObjectId after = nextId();
    for (std::uint32_t serial = first.serial() + 1; serial < after.serial(); ++serial) {
        DrDbObjectId id(serial);
        EXPECT_FALSE(id.isValid()) << file << " left id " << serial;
        EXPECT_EQ(id.database(), nullptr) << file;
    }
    dbtest::expectNothingOpen();
}

TEST_F(DrawingFlow, DamagedDrawingFilesFailWithNothingLeft)
{
    std::vector<std::uint8_t> good;
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, good), Drft::eOk);
    const std::string file = folder.file("bad.pld");
    auto damaged = [&](std::vector<std::uint8_t> bytes) {
        writeBytes(file, bytes);
        expectRefused(db, log, file, Drft::eFilerError, [&] { return drdbOpenDrawing(db, file.c_str()); });
    };
    std::vector<std::uint8_t> bytes = good;
    bytes[0] = 'X';  // magic
    damaged(bytes);
    bytes = good;
    bytes[8] = 2;  // container version
    damaged(bytes);
    // The class count, then the header block's length, past the end.
    bytes = good;
    std::uint32_t headerLength = 0;
    std::memcpy(&headerLength, &good[24], 4);
    const size_t classCountAt = 28 + headerLength;
    std::memset(&bytes[classCountAt], 0xff, 4);
    damaged(bytes);
    bytes = good;
    std::memset(&bytes[24], 0x7f, 4);
    damaged(bytes);
    // The last object's last item (a uint32) read as another type: its tag changed.
    bytes = good;
    bytes[bytes.size() - 5] = 5;
    damaged(bytes);
    // An item its class does not read, inside the last object's block.
    bytes = good;
    const size_t lengthAt = lastBlockLengthAt(good);
    const std::uint8_t extra[] = {7, 1};
    bytes.insert(bytes.end(), extra, extra + 2);
    std::uint32_t length = 0;
    std::memcpy(&length, &bytes[lengthAt], 4);
    length += 2;
    std::memcpy(&bytes[lengthAt], &length, 4);
    damaged(bytes);
    // A block past the end.
    bytes = good;
    std::memset(&bytes[lengthAt], 0x7f, 4);
    damaged(bytes);
    // Two objects of one handle: the last has the first's.
    bytes = good;
    std::memcpy(&bytes[lengthAt - 20], &good[objectCountAt(good) + 4], 8);
    damaged(bytes);
    // Bytes after the last object.
    bytes = good;
    bytes.push_back(0);
    damaged(bytes);
    // Every truncation.
    for (size_t size = 0; size < good.size(); size += 7)
        damaged(std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(size)));
    // A file that is not there.
    expectRefused(db, log, file, Drft::eFileAccessRefused,
                  [&] { return drdbOpenDrawing(db, folder.file("missing.pld").c_str()); });
}

TEST_F(DrawingFlow, DamagedExchangeTextFailsWithNothingLeft)
{
    std::string good;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), good), Drft::eOk);
    const std::string file = folder.file("bad.plx");
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // beginDxfIn and abortDxfIn are told, the current drawing stays.
    std::ofstream(file, std::ios::binary) << replaced("PLNRDXF", "PLNRDWG");
    DrDbDatabase* before = db.get();
    EXPECT_EQ(drdbDxfIn(db, file.c_str()), Drft::eFilerError);
    EXPECT_EQ(db.get(), before);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"beginDxfIn", "abortDxfIn"}));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\n290\n1\n", "\n290\n2\n"},            // a boolean of 2
        {"\n70\n", "\n7O\n"},                    // a group-code line that is no number
        {"\n40\n3.25\n", "\n40\n3.25x\n"},       // a value line that is no real
        {"\n310\n000102FF\n", "\n310\n00010\n"}, // an odd hexadecimal chunk
        {"0\nCLASSES\n", "0\nKLASSES\n"},        // a section missing
        {"0\nEOF\n", ""},                        // no end
        {"0\nEOF\n", "0\nEOF\n1\npast the end\n"}, // items after the end
        {"\n20\n", "\n21\n"},                    // a point's second line under another code
        {"\n330\n", "\n330\nZZ\n"},              // a handle that is no hexadecimal
        {"\n1\ntext\n", "\n1\nte\rxt\n"},          // a text no line can write back
        {"0\nFileTestObject\n", "0\n\n"},           // an object of no class
    };
    for (const auto& [from, to] : cases) {
        const std::string text = replaced(from, to);
        std::ofstream(file, std::ios::binary) << text;
        expectRefused(db, log, file, Drft::eFilerError, [&] {
            DrDbDatabase* read = nullptr;
            const Drft::ErrorStatus status = drdbReadDrawingText(text.data(), text.size(), read);
            delete read;
            return status;
        });
    }
    // The seed at the last object's handle, and a handle given twice.
    std::vector<std::string> lines;
    for (size_t at = 0, end = 0; at < good.size(); at = end + 1)
        lines.push_back(good.substr(at, (end = good.find('\n', at)) - at));
    std::vector<size_t> handleLines;
    for (size_t i = std::find(lines.begin(), lines.end(), "OBJECTS") - lines.begin(); i + 3 < lines.size(); ++i)
        if (lines[i] == "0" && lines[i + 2] == "5")
            handleLines.push_back(i + 3);
    ASSERT_GE(handleLines.size(), 2u);
    auto joined = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts)
            text += part + "\n";
        return text;
    };
    std::vector<std::string> atSeed = lines, twice = lines;
    ASSERT_EQ(lines[6], "5");
    atSeed[7] = lines[handleLines.back()];
    std::uint64_t highest = 0;
    for (size_t line : handleLines)
        highest = std::max<std::uint64_t>(highest, std::stoull(lines[line], nullptr, 16));
    ASSERT_EQ(std::stoull(lines[7], nullptr, 16), highest + 1) << "the last object has the seed's handle before it";
    twice[handleLines[1]] = lines[handleLines[0]];
    std::vector<std::string> lastTwice = lines;
    lastTwice[handleLines.back()] = lines[handleLines[handleLines.size() - 2]];
    for (const std::string& text : {joined(atSeed), joined(twice), joined(lastTwice)}) {
        DrDbDatabase* read = nullptr;
        EXPECT_EQ(drdbReadDrawingText(text.data(), text.size(), read), Drft::eFilerError);
        EXPECT_EQ(read, nullptr);
    }
    for (size_t size = 0; size + 1 < good.size(); size += 97) {
        const std::string text = good.substr(0, size);
        DrDbDatabase* read = nullptr;
        EXPECT_EQ(drdbReadDrawingText(text.data(), text.size(), read), Drft::eFilerError) << size;
        EXPECT_EQ(read, nullptr);
    }
    dbtest::expectNothingOpen();
}

// Exchange text is read as it comes and refused at its first fault: the heap holds a piece
// of the file and one object's items at a time, never the whole file's. Megabytes of items
// follow the fault: in the header, past the items its variables take, and after an
// object's handle of 0.
TEST_F(DrawingFlow, ExchangeTextIsRefusedWithoutHoldingTheFile)
{
    std::string good;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), good), Drft::eOk);
    std::string items;
    for (int i = 0; i < 1024; ++i)
        items += "1\n" + std::string(2000, 'x') + "\n";
    const std::string file = folder.file("big.plx");
    for (const auto& [after, fault] : {std::pair<std::string, std::string>{"0\nHEADER\n", ""},
                                       {"0\nOBJECTS\n", "0\nFileTestObject\n5\n0\n"}}) {
        std::string text = good;
        const size_t at = text.find(after);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + after.size(), fault + items);
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_GT(text.size(), 2000000u);

        CountingHeap::start();
        EXPECT_EQ(drdbDxfIn(db, file.c_str()), Drft::eFilerError) << after;
        const int64_t peak = CountingHeap::stop();
        EXPECT_LT(peak, 1 << 20) << after << "of a file of " << text.size() << " bytes";
        EXPECT_EQ(log.take(), (std::vector<std::string>{"beginDxfIn", "abortDxfIn"}));
    }
}

// Text of many pieces, lines across their bounds, reads back the drawing it was.
TEST_F(DrawingFlow, ExchangeTextOfManyPiecesReadsBack)
{
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    for (int i = 0; i < 3000; ++i) {
        auto* record = new DrDbXrecord;
        filetest::addTo(named, ("RECORD" + std::to_string(i) + std::string(i % 97, 'n')).c_str(), record);
        record->close();
    }
    named->close();
    std::string text;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), text), Drft::eOk);
    ASSERT_GT(text.size(), 4u * 65536);
    const std::string file = folder.file("many.plx");
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(drdbDxfIn(db, file.c_str()), Drft::eOk);
    std::string again;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), again), Drft::eOk);
    EXPECT_EQ(again, text);
}

TEST_F(DrawingFlow, InjectedFaultsArriveAsStatusesAndASaveKeepsTheOldFile)
{
    const std::string file = folder.file("a.pld");
    ASSERT_EQ(drdbSaveDrawing(db.get(), file.c_str()), Drft::eOk);
    const std::vector<std::uint8_t> saved = bytesOf(file);
    log.take();

    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    object->text = "changed";
    object->close();
    for (hosttest::DbFault site : {hosttest::DbFault::fileSave, hosttest::DbFault::filerItem}) {
        hosttest::failDatabase(site, Drft::eOutOfMemory, 1, site == hosttest::DbFault::filerItem ? 40 : 0);
        EXPECT_EQ(drdbSaveDrawing(db.get(), file.c_str()), Drft::eOutOfMemory);
        EXPECT_EQ(bytesOf(file), saved);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"a.pld"});
        EXPECT_EQ(log.take(), (std::vector<std::string>{"msg9", "beginSave"}));  // no saveComplete
    }
    hosttest::failDatabase(hosttest::DbFault::fileSave, Drft::eOutOfMemory);
    EXPECT_EQ(drdbDxfOut(db.get(), folder.file("a.plx").c_str()), Drft::eOutOfMemory);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"beginDxfOut", "abortDxfOut"}));

    // Reading: the file's open, an item, an object's addition.
    for (auto [site, skip] : {std::pair{hosttest::DbFault::fileOpen, 0}, std::pair{hosttest::DbFault::filerItem, 30},
                              std::pair{hosttest::DbFault::addObject, 5}}) {
        hosttest::failDatabase(site, Drft::eOutOfMemory, 1, skip);
        expectRefused(db, log, file, Drft::eOutOfMemory, [&] { return drdbOpenDrawing(db, file.c_str()); });
        hosttest::clearDatabaseFaults();
    }
    ASSERT_EQ(drdbOpenDrawing(db, file.c_str()), Drft::eOk);
}

// The text with the items put in the first object of the class: after its item of the
// lines given, or at its end. Lines go in pairs, a group code and its value; an object
// ends at the next code 0.
std::string withItemsAfter(const std::string& text, const std::string& className, const std::string& items,
                           const std::string& after = "")
{
    bool inside = false;
    for (size_t at = 0; at < text.size();) {
        const size_t codeEnd = text.find('\n', at), valueEnd = text.find('\n', codeEnd + 1);
        const std::string code = text.substr(at, codeEnd - at);
        if (code == "0" && inside)
            return std::string(text).insert(at, items);
        if (code == "0")
            inside = text.substr(codeEnd + 1, valueEnd - codeEnd - 1) == className;
        if (inside && !after.empty() && text.compare(at, valueEnd + 1 - at, after) == 0)
            return std::string(text).insert(valueEnd + 1, items);
        at = valueEnd + 1;
    }
    ADD_FAILURE() << "no " << className << " in the text";
    return text;
}

// A line and a polyline of three vertices in model space; the polyline's id.
DrDbObjectId addEntities(DrDbDatabase& db)
{
    const DrDbObjectId model = testdrawing::block(db, "*Model_Space");
    testdrawing::append(model, new DrDbLine({0, 0, 0}, {5, 5, 0}));
    auto* polyline = new DrDbPolyline;
    for (unsigned i = 0; i < 3; ++i)
        polyline->addVertexAt(i, {double(i), 1.0}, 0.0);
    return testdrawing::append(model, polyline);
}

// The text with an object of a class no one has, holding the items, before its end: its
// handle is past all others, and the seed (the fourth item) past it.
std::string withUnknownObject(const std::string& text, const std::string& items)
{
    std::string out = text;
    out.insert(out.find("0\nEOF\n"), "0\nUnknownClass\n5\nFFFFF\n330\n0\n" + items);
    const size_t seedAt = out.find("\n5\n") + 3;
    return out.replace(seedAt, out.find('\n', seedAt) - seedAt, "100000");
}

// An object reads as many items as its class holds: the fields of a line, a polyline's
// vertices as its count gives them, an application's class's own fields, one value of each
// group an entity or a record keeps. An item more is damage, even one of a code the class
// knows; an xrecord holds any chain, so an item more is one more link of it.
TEST_F(DrawingFlow, AnObjectOfExchangeTextHoldsNoMoreItemsThanItsClass)
{
    addEntities(*db);
    std::string good;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), good), Drft::eOk);
    const std::string vertex = "10\n9\n20\n9\n30\n0\n42\n0\n40\n0\n41\n0\n";
    struct Case {
        const char* className;
        std::string items, after;
    };
    const Case cases[] = {
        {"DrDbLine", "62\n1\n", ""},
        {"DrDbLine", vertex, ""},
        {"DrDbPolyline", vertex, ""},
        {"DrDbPolyline", "210\n0\n220\n0\n230\n1\n", ""},
        {"FileTestObject", "1\nmore\n", ""},
        {"DrDbDictionary", "1\nmore\n", ""},
        {"DrDbLine", "62\n1\n", "100\nDrDbEntity\n"},
        {"DrDbLine", "370\n-1\n", "100\nDrDbEntity\n"},
        {"DrDbLayerTableRecord", "62\n1\n", ""},
        {"DrDbTextStyleTableRecord", "40\n2\n", "100\nDrDbTextStyleTableRecord\n"},
    };
    // Every object has one extension dictionary at most; its items follow the handle.
    const std::string line = "0\nDrDbLine\n5\n";
    const size_t handleEnd = good.find('\n', good.find(line) + line.size()) + 1;
    const std::string twoDictionaries = std::string(good).insert(handleEnd, "360\n0\n360\n0\n");
    for (const auto& [className, items, after] : cases) {
        const std::string text = withItemsAfter(good, className, items, after);
        expectRefused(db, log, className, Drft::eFilerError, [&] {
            DrDbDatabase* read = nullptr;
            const Drft::ErrorStatus status = drdbReadDrawingText(text.data(), text.size(), read);
            delete read;
            return status;
        });
    }
    DrDbDatabase* read = nullptr;
    EXPECT_EQ(drdbReadDrawingText(twoDictionaries.data(), twoDictionaries.size(), read), Drft::eFilerError);
    EXPECT_EQ(read, nullptr);
    // An object that refuses a value fails the read with its own word, in a whole text.
    const std::string badColour = withItemsAfter(good, "DrDbLine", "62\n999\n", "100\nDrDbEntity\n");
    EXPECT_EQ(drdbReadDrawingText(badColour.data(), badColour.size(), read), Drft::eInvalidInput);
    EXPECT_EQ(read, nullptr);
    const std::string link = withItemsAfter(good, "DrDbXrecord", "1\nmore\n");
    ASSERT_EQ(drdbReadDrawingText(link.data(), link.size(), read), Drft::eOk);
    std::string again;
    EXPECT_EQ(drdbWriteDrawingText(read, again), Drft::eOk);
    EXPECT_EQ(again, link);
    delete read;
}

// However many items an object has, the read holds one of them at a time: items past what
// the class holds are refused before they are read, and an object that holds them all (a
// polyline's vertices, an unknown class's data) takes no more at its peak than twice what
// the drawing keeps of it.
TEST_F(DrawingFlow, ExchangeTextOfLongObjectsReadsInMemoryOfTheDrawingItMakes)
{
    const DrDbObjectId polylineId = addEntities(*db);
    std::string good;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), good), Drft::eOk);
    std::string items;
    for (int i = 0; i < 60000; ++i)
        items += "70\n1\n";
    const std::string endless = withItemsAfter(good, "DrDbLine", items);
    CountingHeap::start();
    DrDbDatabase* read = nullptr;
    EXPECT_EQ(drdbReadDrawingText(endless.data(), endless.size(), read), Drft::eFilerError);
    EXPECT_LT(CountingHeap::stop(), 1 << 20) << "of a text of " << endless.size() << " bytes";
    EXPECT_EQ(read, nullptr);

    auto* polyline = open<DrDbPolyline>(polylineId, DrDb::kForWrite);
    ASSERT_NE(polyline, nullptr);
    for (unsigned i = 3; i < 20000; ++i)
        polyline->addVertexAt(i, {double(i), 1.0}, 0.0);
    polyline->close();
    std::string longPolyline;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), longPolyline), Drft::eOk);
    const std::string proxy = withUnknownObject(good, items);
    const std::string* texts[] = {&longPolyline, &proxy};
    for (const std::string* text : texts) {
        ASSERT_GT(text->size(), 300000u);
        CountingHeap::start();
        read = nullptr;
        ASSERT_EQ(drdbReadDrawingText(text->data(), text->size(), read), Drft::eOk);
        const int64_t peak = CountingHeap::stop(), kept = CountingHeap::g_live;
        EXPECT_LT(peak, 2 * kept) << "a drawing of " << kept << " bytes";
        // The objects write back as they came (the unknown class gains its class record).
        std::string again;
        EXPECT_EQ(drdbWriteDrawingText(read, again), Drft::eOk);
        EXPECT_TRUE(again.ends_with(text->substr(text->find("0\nOBJECTS\n"))));
        delete read;
    }
}

// A drawing that goes gives back what it held, the entries of its objects' ids among them:
// drawings of thousands of objects read one after another, each gone before the next, leave
// the heap as it was, however many came and went. An id kept past its drawing names an
// object gone, and no later object takes its serial.
TEST_F(DrawingFlow, ADrawingThatGoesGivesBackWhatItHeld)
{
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    for (int i = 0; i < 5000; ++i) {
        auto* record = new DrDbXrecord;
        filetest::addTo(named, ("R" + std::to_string(i)).c_str(), record);
        record->close();
    }
    named->close();
    std::string text;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), text), Drft::eOk);
    hosttest::recordDbEvents(false);
    drrxEvent()->removeReactor(&log);
    DrDbObjectId kept;
    auto readAndClose = [&] {
        DrDbDatabase* read = nullptr;
        ASSERT_EQ(drdbReadDrawingText(text.data(), text.size(), read), Drft::eOk);
        kept = read->namedObjectsDictionaryId();
        ASSERT_TRUE(kept.isValid());
        delete read;
    };
    // What the process makes once is made before the count.
    readAndClose();
    CountingHeap::start();
    for (int round = 0; round < 4; ++round)
        readAndClose();
    CountingHeap::stop();
    drrxEvent()->addReactor(&log);
    hosttest::recordDbEvents();
    EXPECT_LE(CountingHeap::g_live, 64 << 10) << "bytes kept of four drawings of 5000 objects gone";

    EXPECT_FALSE(kept.isValid());
    EXPECT_EQ(kept.database(), nullptr);
    DrDbObject* object = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(object, kept, DrDb::kForRead), Drft::eObjectGone);
    auto* later = new DrDbXrecord;
    DrDbObjectId id;
    ASSERT_EQ(db->addDrDbObject(id, later), Drft::eOk);
    later->close();
    EXPECT_GT(id.serial(), kept.serial());

    // A page goes when its last entry goes, not before: a drawing read and filled up to the
    // end of a page, with one object of a drawing that stays among its ids, gives back all
    // its pages but the one that object holds, the last one too.
    const long long heldBefore = hosttest::idEntriesHeld();
    DrDbDatabase* read = nullptr;
    ASSERT_EQ(drdbReadDrawingText(text.data(), text.size(), read), Drft::eOk);
    auto* staying = new DrDbXrecord;
    DrDbObjectId stayingId;
    ASSERT_EQ(db->addDrDbObject(stayingId, staying), Drft::eOk);
    staying->close();
    DrDbDictionary* filled = nullptr;
    ASSERT_EQ(read->getNamedObjectsDictionary(filled, DrDb::kForWrite), Drft::eOk);
    for (int i = 0, last = 1; last % 1024; ++i) {
        auto* record = new DrDbXrecord;
        last = int(filetest::addTo(filled, ("F" + std::to_string(i)).c_str(), record).serial());
        record->close();
    }
    filled->close();
    const long long heldRead = hosttest::idEntriesHeld();
    delete read;
    EXPECT_GE(heldRead - heldBefore, 5 * 1024);
    EXPECT_EQ(hosttest::idEntriesHeld(), heldBefore + 1024) << "the page of the object that stays";
    EXPECT_EQ(drdbOpenDrDbObject(object, stayingId, DrDb::kForRead), Drft::eOk);
    if (object)
        object->close();
}

// A read that runs out of memory fails as such and leaves nothing: the current drawing, no
// object open, and the drawing's next changes undo as before.
TEST_F(DrawingFlow, ExchangeTextThatMemoryCannotHoldFailsTheRead)
{
    std::string good;
    ASSERT_EQ(drdbWriteDrawingText(db.get(), good), Drft::eOk);
    std::string items;
    for (int i = 0; i < 100000; ++i)
        items += "1\nsome text\n";
    const std::string text = withUnknownObject(good, items);
    const std::string file = folder.file("large.plx");
    std::ofstream(file, std::ios::binary) << text;
    DrDbDatabase* before = db.get();
    CountingHeap::start(1 << 20);
    const Drft::ErrorStatus status = drdbDxfIn(db, file.c_str());
    CountingHeap::stop();
    EXPECT_EQ(status, Drft::eOutOfMemory);
    EXPECT_EQ(db.get(), before);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"beginDxfIn", "abortDxfIn"}));
    dbtest::expectNothingOpen();

    ASSERT_EQ(hosttest::beginUndoGroup(db.get()), Drft::eOk);
    auto* object = open<FileTestObject>(built.object, DrDb::kForWrite);
    const double real = object->real;
    object->setReal(real + 1);
    object->close();
    ASSERT_EQ(hosttest::endUndoGroup(db.get()), Drft::eOk);
    ASSERT_EQ(hosttest::undo(db.get()), Drft::eOk);
    object = open<FileTestObject>(built.object, DrDb::kForRead);
    EXPECT_EQ(object->real, real);
    object->close();
    // The same text reads whole where memory suffices.
    EXPECT_EQ(drdbDxfIn(db, file.c_str()), Drft::eOk);
}

}  // namespace

namespace {

// Counts the objects it hears go, and keeps nothing else.
class GoodbyeCounter : public DrDbObjectReactor {
public:
    void goodbye(const DrDbObject*) override { ++goodbyes; }
    int goodbyes = 0;
};

}  // namespace

// A drawing's events are kept only where a test asks for them: a drawing worked on without
// leaves nothing of its events behind, and a drawing going allocates nothing, so that it
// goes where memory has run out. The events used to be kept for the life of the process,
// the last of them in the drawing's destructor, which failed so.
TEST_F(DrawingFlow, EventsAreKeptOnlyWhenAskedAndADrawingGoesWithoutAllocating)
{
    hosttest::recordDbEvents(false);
    DrDbDictionary* named = nullptr;
    ASSERT_EQ(db->getNamedObjectsDictionary(named, DrDb::kForWrite), Drft::eOk);
    std::vector<DrDbObjectId> ids;
    // The first record has as many reactors as a notification copies beside its call.
    GoodbyeCounter counters[16];
    for (int i = 0; i < 1000; ++i) {
        auto* record = new DrDbXrecord;
        filetest::addTo(named, ("R" + std::to_string(i)).c_str(), record);
        for (GoodbyeCounter& counter : counters)
            if (i == 0 || &counter == counters)
                record->addReactor(&counter);
        ids.push_back(record->objectId());
        record->close();
    }
    named->close();
    CountingHeap::start();
    for (DrDbObjectId id : ids) {
        DrDbObject* record = open(id, DrDb::kForWrite);
        ASSERT_NE(record, nullptr);
        record->erase(true);
        record->close();
    }
    CountingHeap::stop();
    EXPECT_EQ(CountingHeap::g_live, 0);
    EXPECT_TRUE(hosttest::dbEvents().empty());

    // Not one allocation is allowed while the drawing goes.
    drrxEvent()->removeReactor(&log);
    CountingHeap::start(0);
    db.reset();
    CountingHeap::stop();
    hosttest::recordDbEvents();
    EXPECT_EQ(counters[0].goodbyes, 1000);
    EXPECT_EQ(counters[15].goodbyes, 1);
}
