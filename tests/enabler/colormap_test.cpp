// The colour-map object: its state, the colour table's bounds, the dictionary and the
// by-name open in the working drawing, the class registration, and its record in every
// filer, in drawing files and in exchange text, also read by a host without the class.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "tests/enabler/drawing_class_check.h"
#include "tests/drdb/db_fixture.h"
#include "tests/drdb/file_test_object.h"

namespace {

// Checks a colour map in layers: the object in memory, its dictionary and by-name open in a
// working drawing, the class registration, and what it writes and reads through filers, drawing
// files and exchange text. The fill helper sets a map to known values and expectFilled reads them
// back, so a round trip is write, rewind, read into a new map, compare. Comparing the written
// bytes then covers colours past the count, which the getters do not reach. The fixture makes the
// test's database the working drawing and turns a host abort into an exception.
struct Aborted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The host calls this in place of its own abort. Throwing unwinds into the test that provoked the
// abort, so it can catch Aborted and compare the text.
[[noreturn]] void throwingAbort(const char* text) { throw Aborted(text); }

// Red alone tells all 256 entries apart. Blue and alpha wrap at 256, so they also take high
// values: entry 5 is (5, 250, 36, 193), and entry 100 has blue 701 - 512 = 189 and alpha 1428 -
// 1280 = 148.
Pixa::RgbColor colorOf(int i)
{
    return Pixa::RgbColor(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7 + 1), std::uint8_t(i * 13 + 128));
}

// A map with every field away from its default; entries 0 to 255 all differ, flags alternate.
void fill(VexiDbColormap& map, int count)
{
    map.setName("Elevation Ramp");
    map.setPaletteName("Terrain");
    map.setInterpretation(VexiDbColormap::Interpretation(3));
    map.setDistribution(VexiDbColormap::Distribution(2));
    map.setPostProcess(VexiDbColormap::PostProcess(1));
    map.setUnits(DrDbRasterImageDef::kFoot);
    DrArray<double> ranges;
    // A negative, a zero, a huge value and a fraction, out of order on purpose of the comparison:
    // the ranges must come back as given, neither sorted nor narrowed to float.
    for (double value : {-12.5, 0.0, 1e300, 3.25})
        ranges.append(value);
    map.setRanges(ranges);
    std::vector<Pixa::RgbColor> colors;
    for (int i = 0; i < 256; ++i) {
        colors.push_back(colorOf(i));
        // Every third flag is off, beginning with 0: entries 0, 3, 6 up to 255 are hidden, 86 in
        // all, and the other 170 stay visible.
        map.setIsVisible(i, i % 3 != 0);
    }
    map.setColors(256, colors.data());
    // The second call only lowers the count. The first one put colours in all 256 entries, and
    // those from count on stay in the table, which the record tests rely on when they compare the
    // full 1024 colour bytes.
    map.setColors(count, colors.data());
    map.setTransparentColor(-9);
    map.setVerticalExaggeration(17);
}

// Everything the object holds, as its own exchange record lists it: the oracle below is
// the record's layout, item by item.
void expectFilled(const VexiDbColormap& map, int count)
{
    // An ASSERT that fails in this helper returns from the helper only; the calling test runs on
    // and is marked as failed.
    EXPECT_STREQ(map.name(), "Elevation Ramp");
    EXPECT_STREQ(map.paletteName(), "Terrain");
    EXPECT_EQ(map.interpretation(), 3);
    EXPECT_EQ(map.distribution(), 2);
    EXPECT_EQ(map.postProcess(), 1);
    EXPECT_EQ(map.units(), DrDbRasterImageDef::kFoot);
    ASSERT_EQ(map.ranges().length(), 4);
    EXPECT_EQ(map.ranges()[2], 1e300);
    EXPECT_EQ(map.transparentColor(), -9);
    EXPECT_EQ(map.verticalExaggeration(), 17);
    Pixa::RgbColor colors[256];
    // Only the first count colours can be compared here, as getColors hands out no more; the
    // visibility flags are compared for all 256 entries whatever the count is.
    ASSERT_EQ(map.getColors(colors), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(colors[i], colorOf(i)) << i;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(map.isVisible(i), i % 3 != 0) << i;
}

class Colormap : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Installed before rxInit, so that a class mismatch during registration would surface as
        // an exception too. The old handler is kept for TearDown.
        previousAbort = drrxSetAbortHandler(throwingAbort);
        VexiDbColormap::rxInit();
        // The by-name open takes no database argument and works in the drawing the host services
        // answer with, so db must be that answer before a test opens a map by name.
        hosttest::servicesAnswers().workingDatabase = db.get();
    }
    void TearDown() override
    {
        VexiDbColormap::destroyStandard();
        // The answers hold a raw pointer to db, so they are reset before the base class tears
        // down.
        hosttest::resetServicesAnswers();
        DbTest::TearDown();
        drrxSetAbortHandler(previousAbort);
    }
    // A map of the drawing under the name, open for write.
    VexiDbColormap* addMap(const char* name)
    {
        // Passing true makes the map when the name is not found. The caller gets it open for write
        // and has to close it, and must check for null, since the EXPECT does not stop the test.
        DrDbObjectId id;
        VexiDbColormap* map = VexiDbColormap::openVexiDbColormap(name, id, true);
        EXPECT_NE(map, nullptr);
        return map;
    }

    DrRxAbortHandler previousAbort = nullptr;
};

TEST_F(Colormap, ANewMapAndItsColourTable)
{
    // A map built directly starts with interpretation 4 and exaggeration 0, unlike one made by the
    // by-name open, which has 0 and 1.
    VexiDbColormap map;
    EXPECT_EQ(map.interpretation(), 4);
    EXPECT_EQ(map.distribution(), 0);
    EXPECT_EQ(map.postProcess(), 0);
    EXPECT_EQ(map.units(), DrDbRasterImageDef::kNone);
    EXPECT_EQ(map.colorCount(), 0);
    EXPECT_EQ(map.verticalExaggeration(), 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(map.isVisible(i)) << i;

    const Pixa::RgbColor three[] = {{1, 2, 3, 4}, {250, 251, 252, 253}, {0, 0, 0, 255}};
    map.setColors(3, three);
    Pixa::RgbColor out[256] = {};
    ASSERT_EQ(map.getColors(out), 3);
    EXPECT_EQ(std::memcmp(out, three, sizeof three), 0);
    // With a count of 3, getColors writes entries 0 to 2 only; the fourth element of the caller's
    // buffer keeps its initial value.
    EXPECT_EQ(out[3], Pixa::RgbColor());
}

TEST_F(Colormap, CountsAndIndexesOutsideTheTableAreKeptOut)
{
    // The table has 256 entries: a count is brought within 0 to 256, and getColors never
    // copies more than the table holds.
    const struct {
        int given, kept;
    } counts[] = {{-1, 0}, {INT_MIN, 0}, {256, 256}, {257, 256}, {INT_MAX, 256}};
    // Exactly 256 colours are supplied. For a given count of 257 or INT_MAX the clamp must come
    // before the copy, or setColors would read past the end of this vector.
    std::vector<Pixa::RgbColor> colors(256, Pixa::RgbColor(9, 9, 9, 9));
    for (const auto& c : counts) {
        VexiDbColormap map;
        map.setColors(c.given, colors.data());
        EXPECT_EQ(map.colorCount(), c.kept) << c.given;
        std::vector<Pixa::RgbColor> out(256);
        EXPECT_EQ(map.getColors(out.data()), c.kept) << c.given;
    }
    VexiDbColormap map;
    for (int index : {-1, 256, INT_MIN, INT_MAX}) {
        for (bool visible : {false, true}) {
            // An index outside 0 to 255 is ignored when set and answers false when read, even
            // right after it was set to true.
            map.setIsVisible(index, visible);
            EXPECT_FALSE(map.isVisible(index)) << index;
        }
    }
    // The refused writes must not have landed on a real entry either, for instance by -1 wrapping
    // round to 255: all flags are still at their initial true.
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(map.isVisible(i)) << i;
    map.setIsVisible(255, false);
    EXPECT_FALSE(map.isVisible(255));
    EXPECT_TRUE(map.isVisible(254));
}

TEST_F(Colormap, TheStandardMapAnswersItsNameInAnyCase)
{
    DrDbObjectId id;
    // Before there is a standard map, its name is nobody's.
    EXPECT_EQ(VexiDbColormap::standardColormap(), nullptr);
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap("Grey Levels", id, false), nullptr);
    VexiDbColormap::createStandard();
    VexiDbColormap* standard = VexiDbColormap::standardColormap();
    ASSERT_NE(standard, nullptr);
    standard->setName("Grey Levels");
    // The id is given a value that is not null first, so that the check after the call shows it
    // was cleared and not merely left alone.
    id = db->namedObjectsDictionaryId();
    // The standard map is matched before the create flag counts: with true, the call still answers
    // the standard map and gives a null id, as no dictionary entry stands for it.
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap("gREY lEVELS", id, true), standard);
    EXPECT_TRUE(id.isNull());
    // A null id leads to the standard map as well, so a caller with no map of its own still gets
    // one while the standard exists.
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap(DrDbObjectId::kNull, DrDb::kForRead), standard);
    VexiDbColormap::destroyStandard();
    EXPECT_EQ(VexiDbColormap::standardColormap(), nullptr);
}

TEST_F(Colormap, AMapMadeByNameIsAGreyRampFoundAgainInAnyCase)
{
    DrDbObjectId made, found;
    VexiDbColormap* map = VexiDbColormap::openVexiDbColormap("Elevation Ramp", made, true);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isWriteEnabled());
    EXPECT_EQ(map->objectId(), made);
    EXPECT_EQ(map->interpretation(), 0);
    EXPECT_EQ(map->distribution(), 0);
    EXPECT_EQ(map->postProcess(), 0);
    EXPECT_EQ(map->verticalExaggeration(), 1);
    Pixa::RgbColor colors[256];
    ASSERT_EQ(map->getColors(colors), 256);
    // Entry i has red, green and blue all equal to i and is opaque: entry 100 is (100, 100, 100,
    // 255).
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(colors[i], Pixa::RgbColor(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255)) << i;
    map->close();

    // The dictionary was made for it, in the named objects, and keys the map in upper case.
    const DrDbObjectId dictionaryId = VexiDbColormap::colormapDictionary(db.get());
    ASSERT_FALSE(dictionaryId.isNull());
    auto* dictionary = open<DrDbDictionary>(dictionaryId, DrDb::kForRead);
    ASSERT_NE(dictionary, nullptr);
    DrDbObjectId keyed;
    EXPECT_EQ(dictionary->getAt("ELEVATION RAMP", keyed), Drft::eOk);
    EXPECT_EQ(keyed, made);
    EXPECT_EQ(dictionary->numEntries(), 1u);
    // The host finds keys in any case: the key itself is the upper-case name.
    char* key = nullptr;
    // getAt would succeed for a key stored in any case, so only nameAt shows how the key is really
    // spelled. It hands over a string that the caller frees with drutDelString.
    ASSERT_EQ(dictionary->nameAt(made, key), Drft::eOk);
    EXPECT_STREQ(key, "ELEVATION RAMP");
    drutDelString(key);
    dictionary->close();

    map = VexiDbColormap::openVexiDbColormap("elevation ramp", found, false);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(found, made);
    EXPECT_FALSE(map->isWriteEnabled());
    // Only the dictionary key is in upper case; the map's own name keeps the spelling it was made
    // with.
    EXPECT_STREQ(map->name(), "Elevation Ramp");
    EXPECT_EQ(map->ownerId(), dictionaryId);
    map->close();
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap("Slope", found, false), nullptr);
    // The id still held the earlier map before this failed search, so null here means that a miss
    // clears it.
    EXPECT_TRUE(found.isNull());
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap(made, DrDb::kForRead)->close(), Drft::eOk);
    // An id of something else is no colour map.
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap(dictionaryId, DrDb::kForRead), nullptr);
}

TEST_F(Colormap, FailuresOfTheHostPassThroughWithNothingLeftOpen)
{
    DrDbObjectId id;
    EXPECT_EQ(VexiDbColormap::createColormapDictionary(nullptr, id), Drft::eInvalidInput);
    EXPECT_TRUE(VexiDbColormap::colormapDictionary(nullptr).isNull());

    const struct {
        hosttest::DbFault site;
        Drft::ErrorStatus status;
    } faults[] = {{hosttest::DbFault::openById, Drft::eOpenForWriteElsewhere},
                  {hosttest::DbFault::dictionarySetAt, Drft::eOutOfMemory}};
    for (const auto& f : faults) {
        SCOPED_TRACE(int(f.site));
        hosttest::failDatabase(f.site, f.status);
        EXPECT_EQ(VexiDbColormap::createColormapDictionary(db.get(), id), f.status);
        dbtest::expectNothingOpen();
        EXPECT_TRUE(VexiDbColormap::colormapDictionary(db.get()).isNull());
        // The by-name open makes the dictionary first: its failure gives no map.
        hosttest::failDatabase(f.site, f.status, 1 << 20);
        EXPECT_EQ(VexiDbColormap::openVexiDbColormap("Slope", id, true), nullptr);
        // Cleared before the checks that follow, which open objects themselves and would otherwise
        // run into the same fault.
        hosttest::clearDatabaseFaults();
        dbtest::expectNothingOpen();
        EXPECT_TRUE(VexiDbColormap::colormapDictionary(db.get()).isNull());
    }
    // With the dictionary there, a map that cannot be stored is not left behind.
    ASSERT_EQ(VexiDbColormap::createColormapDictionary(db.get(), id), Drft::eOk);
    // Counted after the dictionary was made, so the map is the only object the next call could
    // add. An equal count afterwards means the unstored map was taken out of the database again.
    const size_t objects = db->objectIds().size();
    hosttest::failDatabase(hosttest::DbFault::dictionarySetAt, Drft::eOutOfMemory);
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap("Slope", id, true), nullptr);
    EXPECT_EQ(db->objectIds().size(), objects);
    // No working drawing, no map.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(VexiDbColormap::openVexiDbColormap("Slope", id, true), nullptr);
}

TEST_F(Colormap, TheClassRegistersOnceAndRefusesAnotherUnderItsName)
{
    // Drops the events of earlier registrations. The two calls that follow find the class
    // registered already and must cause none.
    hosttest::clearRxEvents();
    VexiDbColormap::rxInit();
    VexiDbColormap::rxInit();
    EXPECT_TRUE(hosttest::rxEvents().empty());
    DrRxClass* mine = VexiDbColormap::desc();
    ASSERT_NE(mine, nullptr);
    enablertest::expectEnablerClass(mine, "VexiDbColormap", "DrDbObject", "VEXIDBCOLORMAP");
    EXPECT_EQ(mine->appNameChangeFunction(), nullptr);
    // Made by the host through the class, on the host's heap.
    std::unique_ptr<DrRxObject> made(mine->create());
    ASSERT_NE(dynamic_cast<VexiDbColormap*>(made.get()), nullptr);
    EXPECT_TRUE(hosttest::isHostHeapBlock(made.get()));
    made.reset();
    // Another module's class took the name while this one's was away from the dictionary.
    ASSERT_EQ(drrxClassDictionary()->remove("VexiDbColormap"), mine);
    // The name now belongs to a class object other than the one desc() holds. That difference is
    // what rxInit refuses with an abort.
    DrRxClass* other = newDrRxClass("VexiDbColormap", "DrDbObject");
    try {
        VexiDbColormap::rxInit();
        ADD_FAILURE() << "no abort";
    } catch (const Aborted& aborted) {
        EXPECT_STREQ(aborted.what(), "Class mismatch");
    }
    // The other class is gone before the real one is put back under the same name, and desc() must
    // then still answer the real one.
    deleteDrRxClass(other);
    drrxClassDictionary()->atPut("VexiDbColormap", mine);
    EXPECT_EQ(VexiDbColormap::desc(), mine);

    // Registered afresh, the callback form hands the host its function; the plain form
    // registers the class as before.
    deleteDrRxClass(mine);
    // The class object has just been deleted, so desc() must let go of its pointer before rxInit
    // can register a new one.
    VexiDbColormap::forgetDesc();
    const DrRxAppNameChangeFunction renamed = [](const DrRxClass*, char*&, int) {};
    VexiDbColormap::rxInit(renamed);
    DrRxClass* withCallback = VexiDbColormap::desc();
    ASSERT_NE(withCallback, nullptr);
    EXPECT_EQ(drrxClassDictionary()->at("VexiDbColormap"), withCallback);
    EXPECT_EQ(withCallback->appNameChangeFunction(), renamed);
    enablertest::expectEnablerClass(withCallback, "VexiDbColormap", "DrDbObject", "VEXIDBCOLORMAP");
    VexiDbColormap::rxInit(renamed);
    EXPECT_EQ(VexiDbColormap::desc(), withCallback) << "registered once";
    deleteDrRxClass(withCallback);
    VexiDbColormap::forgetDesc();
    // The test ends with the plain form registered, the same state SetUp brings about for each
    // test.
    VexiDbColormap::rxInit();
    ASSERT_NE(VexiDbColormap::desc(), nullptr);
    EXPECT_EQ(VexiDbColormap::desc()->appNameChangeFunction(), nullptr);
}

// The record's items in the order stored files hold them, read with the filer's own typed
// reads: the writer is checked against the layout, not against its own reader.
TEST_F(Colormap, TheDrawingRecordHoldsItsItemsInOrder)
{
    VexiDbColormap map;
    fill(map, 5);
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    ASSERT_EQ(map.dwgOutFields(&filer), Drft::eOk);
    filer.rewind();
    // The host's common data first.
    DrDbObject plain;
    // The qualified call reads the base class part alone, leaving the filer at the first item that
    // belongs to the colour map.
    ASSERT_EQ(plain.DrDbObject::dwgInFields(&filer), Drft::eOk);
    std::int32_t i32 = -1;
    std::uint32_t u32 = 0;
    double real = 0;
    char* text = nullptr;
    // The first item is the version, 0. It starts at -1 here so that a read that stores nothing
    // would not pass for a 0.
    EXPECT_EQ(filer.readInt32(&i32), Drft::eOk);
    EXPECT_EQ(i32, 0);
    for (const char* expected : {"Elevation Ramp", "Terrain"}) {
        ASSERT_EQ(filer.readString(&text), Drft::eOk);
        EXPECT_STREQ(text, expected);
        drutDelString(text);
    }
    // Interpretation 3, distribution 2, post-process 1 and the units, where kFoot is stored as 6.
    for (std::uint32_t expected : {3u, 2u, 1u, 6u}) {
        ASSERT_EQ(filer.readUInt32(&u32), Drft::eOk);
        EXPECT_EQ(u32, expected);
    }
    ASSERT_EQ(filer.readInt32(&i32), Drft::eOk);
    EXPECT_EQ(i32, 4);
    for (double expected : {-12.5, 0.0, 1e300, 3.25}) {
        ASSERT_EQ(filer.readDouble(&real), Drft::eOk);
        EXPECT_EQ(real, expected);
    }
    ASSERT_EQ(filer.readInt32(&i32), Drft::eOk);
    EXPECT_EQ(i32, 5);
    // Both tables are stored whole whatever the count is: 256 flags of one byte, then 256 colours
    // of four bytes. With a count of 5, entry 5 is already past it, yet bytes 20 to 23 must hold
    // 5, 250, 36, 193.
    std::uint8_t flags[256], colors[1024];
    ASSERT_EQ(filer.readBytes(flags, 256), Drft::eOk);
    ASSERT_EQ(filer.readBytes(colors, 1024), Drft::eOk);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(flags[i], i % 3 != 0 ? 1 : 0) << i;
        const Pixa::RgbColor c = colorOf(i);
        EXPECT_EQ(colors[4 * i], c.red);
        EXPECT_EQ(colors[4 * i + 1], c.green);
        EXPECT_EQ(colors[4 * i + 2], c.blue);
        EXPECT_EQ(colors[4 * i + 3], c.alpha);
    }
    // The transparent colour and the vertical exaggeration, then four zeros that end the record.
    for (std::int32_t expected : {-9, 17, 0, 0, 0, 0}) {
        ASSERT_EQ(filer.readInt32(&i32), Drft::eOk);
        EXPECT_EQ(i32, expected);
    }
    EXPECT_TRUE(filer.atEnd());
}

TEST_F(Colormap, EveryFilerTypeCarriesTheWholeTable)
{
    // The loop steps through the filer types by number, so it relies on the enumerators between
    // these two being consecutive.
    for (int type = DrDb::kFileFiler; type <= DrDb::kWblockCloneFiler; ++type) {
        for (int count : {0, 5, 256}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " count " << count);
            VexiDbColormap map;
            fill(map, count);
            // The braces matter: with parentheses this line would declare a function taking a
            // FilerType, not a filer.
            DrDbDwgMemoryFiler filer{DrDb::FilerType(type)};
            ASSERT_EQ(map.dwgOutFields(&filer), Drft::eOk);
            filer.rewind();
            VexiDbColormap copy;
            ASSERT_EQ(copy.dwgInFields(&filer), Drft::eOk);
            EXPECT_TRUE(filer.atEnd());
            expectFilled(copy, count);
            // Entries past the count came along too: the copy writes what the map wrote.
            DrDbDwgMemoryFiler again{DrDb::FilerType(type)};
            ASSERT_EQ(copy.dwgOutFields(&again), Drft::eOk);
            EXPECT_EQ(again.bytes(), filer.bytes());
        }
    }
}

TEST_F(Colormap, TheExchangeRecordKeepsEveryByteOfEveryColour)
{
    VexiDbColormap map;
    fill(map, 7);
    DrDbDxfMemoryFiler filer;
    ASSERT_EQ(map.dxfOutFields(&filer), Drft::eOk);
    // After the host's common groups: 90, 1, 1, 4 × 90, 90, 4 × 40, 90, 256 × 280,
    // 256 × 90, 90, 90, 4 × 90.
    const auto& items = filer.items();
    // One host item comes first, hence the minus one. The 531 others put the version at 1, the
    // names at 2 and 3, the ranges at 9 to 12, the colour count at 13, the flags at 14 to 269 and
    // the colours at 270 to 525.
    ASSERT_EQ(items.size() - 1, 1u + 2 + 4 + 1 + 4 + 1 + 256 + 256 + 2 + 4);
    EXPECT_EQ(items[0].code, 330);
    EXPECT_EQ(items[2].text, "Elevation Ramp");
    EXPECT_EQ(items[9].code, 40);
    EXPECT_EQ(items[13].integer, 7);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(items[14 + i].code, 280);
        EXPECT_EQ(items[14 + i].integer, i % 3 != 0 ? 1 : 0);
        EXPECT_EQ(items[270 + i].code, 90);
        // Red in the low byte, alpha in the high one.
        const Pixa::RgbColor c = colorOf(i);
        // Entry 5, (5, 250, 36, 193), packs to 0xC124FA05. An alpha of 128 or more sets the top
        // bit, so both sides are compared as unsigned.
        EXPECT_EQ(std::uint32_t(items[270 + i].integer),
                  c.red | std::uint32_t(c.green) << 8 | std::uint32_t(c.blue) << 16 | std::uint32_t(c.alpha) << 24);
    }
    filer.rewind();
    VexiDbColormap copy;
    ASSERT_EQ(copy.dxfInFields(&filer), Drft::eOk);
    EXPECT_TRUE(filer.atEOF());
    expectFilled(copy, 7);
    // The seven colours expectFilled sees are not the whole table; writing both maps to a drawing
    // filer compares the other 249 as well.
    DrDbDwgMemoryFiler mine(DrDb::kFileFiler), theirs(DrDb::kFileFiler);
    map.dwgOutFields(&mine);
    copy.dwgOutFields(&theirs);
    EXPECT_EQ(mine.bytes(), theirs.bytes());
}

TEST_F(Colormap, ALaterVersionIsRefusedByBothReaders)
{
    VexiDbColormap map;
    DrDbDwgMemoryFiler dwg(DrDb::kFileFiler);
    map.DrDbObject::dwgOutFields(&dwg);
    // Stands where the version goes, straight after the host's common data. The readers know
    // version 0, so 1 is refused before another item is read.
    dwg.writeInt32(1);
    dwg.rewind();
    EXPECT_EQ(map.dwgInFields(&dwg), Drft::eLaterVersion);
    DrDbDxfMemoryFiler dxf;
    map.DrDbObject::dxfOutFields(&dxf);
    dxf.writeInt32(90, 1);
    dxf.rewind();
    EXPECT_EQ(map.dxfInFields(&dxf), Drft::eLaterVersion);
}

TEST_F(Colormap, ARecordCutShortKeepsWhatWasReadBeforeTheCut)
{
    VexiDbColormap source;
    fill(source, 5);
    DrDbDwgMemoryFiler whole(DrDb::kFileFiler);
    ASSERT_EQ(source.dwgOutFields(&whole), Drft::eOk);
    const std::vector<std::uint8_t>& bytes = whole.bytes();
    // Every cut of the stream fails the read with the filer's status; cuts past the
    // distribution keep it, earlier ones keep the map's own.
    int keptDistribution = 0, cuts = 0;
    for (size_t size = 0; size < bytes.size(); size += 7) {
        DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
        filer.setBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)));
        VexiDbColormap map;
        ASSERT_EQ(map.dwgInFields(&filer), Drft::eFilerError) << size;
        // A new map has distribution 0, so a 2 can only come from the stream. The two checks after
        // the loop make sure that cuts fell on both sides of that item.
        keptDistribution += map.distribution() == 2;
        EXPECT_LE(map.ranges().length(), 4);
        // A cut before the colour count leaves the 0 of a new map and one after it gives 5; no
        // other value may appear.
        EXPECT_TRUE(map.colorCount() == 0 || map.colorCount() == 5) << size;
        ++cuts;
    }
    EXPECT_GT(keptDistribution, 0);
    EXPECT_LT(keptDistribution, cuts);

    // A range count far beyond the record stops at the first read that fails, with the
    // ranges read so far.
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    source.DrDbObject::dwgOutFields(&filer);
    filer.writeInt32(0);
    filer.writeString("Huge");
    filer.writeString("");
    for (int i = 0; i < 4; ++i)
        filer.writeUInt32(0);
    // The count promises 2147483647 ranges while two follow. A reader that reserved room for all
    // of them first would ask for about 17 GB.
    filer.writeInt32(INT_MAX);
    filer.writeDouble(1.5);
    filer.writeDouble(2.5);
    filer.rewind();
    VexiDbColormap map;
    EXPECT_EQ(map.dwgInFields(&filer), Drft::eFilerError);
    EXPECT_STREQ(map.name(), "Huge");
    ASSERT_EQ(map.ranges().length(), 2);
    EXPECT_EQ(map.ranges()[1], 2.5);

    // A colour count beyond the table, stored by another writer, reads within it.
    VexiDbColormap wide;
    fill(wide, 3);
    DrDbDxfMemoryFiler dxf;
    wide.dxfOutFields(&dxf);
    std::vector<DrDbDxfMemoryFiler::Item> items = dxf.items();
    // Item 13 is the colour count. The tables that follow still have 256 entries each, so the read
    // succeeds and the count is brought down to 256.
    items[13].integer = 100000;
    DrDbDxfMemoryFiler edited;
    for (auto& item : items)
        edited.appendItem(item);
    VexiDbColormap read;
    ASSERT_EQ(read.dxfInFields(&edited), Drft::eOk);
    EXPECT_EQ(read.colorCount(), 256);
    std::vector<Pixa::RgbColor> out(256);
    EXPECT_EQ(read.getColors(out.data()), 256);
}

TEST_F(Colormap, ADrawingFileKeepsTheClassAndAHostWithoutItKeepsTheData)
{
    VexiDbColormap* map = addMap("Elevation Ramp");
    ASSERT_NE(map, nullptr);
    fill(*map, 5);
    const DrDbObjectId id = map->objectId();
    // The map was open for write since addMap; it is closed before the drawing is saved.
    map->close();
    filetest::ScratchFolder folder;
    const std::string file = folder.file("maps.pld");
    ASSERT_EQ(drdbSaveDrawing(db.get(), file.c_str()), Drft::eOk);
    DrDbDatabase* raw = nullptr;
    ASSERT_EQ(drdbReadDrawingFile(raw, file.c_str()), Drft::eOk);
    std::unique_ptr<DrDbDatabase> read(raw);
    DrDbObjectId readId;
    VexiDbColormap* back = nullptr;
    {
        auto* named = open<DrDbDictionary>(VexiDbColormap::colormapDictionary(read.get()), DrDb::kForRead);
        ASSERT_NE(named, nullptr);
        named->getAt("ELEVATION RAMP", readId);
        named->close();
        back = VexiDbColormap::openVexiDbColormap(readId, DrDb::kForRead);
        ASSERT_NE(back, nullptr);
        expectFilled(*back, 5);
        back->close();
    }
    read.reset();

    // Without the class the map is a proxy that keeps what the file named and held.
    std::vector<std::uint8_t> saved, again;
    ASSERT_EQ(drdbWriteDrawing(db.get(), 25, saved), Drft::eOk);
    DrRxClass* mine = VexiDbColormap::desc();
    // With the class out of the dictionary, the reader cannot make a VexiDbColormap and puts a
    // proxy in its place. The pointer is kept to register the same class again below.
    ASSERT_EQ(drrxClassDictionary()->remove("VexiDbColormap"), mine);
    ASSERT_EQ(drdbReadDrawing(saved.data(), saved.size(), raw), Drft::eOk);
    read.reset(raw);
    DrDbObjectId proxyId;
    auto* named = open<DrDbDictionary>(VexiDbColormap::colormapDictionary(read.get()), DrDb::kForRead);
    ASSERT_NE(named, nullptr);
    named->getAt("ELEVATION RAMP", proxyId);
    named->close();
    auto* proxy = open<DrDbProxyObject>(proxyId, DrDb::kForRead);
    ASSERT_NE(proxy, nullptr);
    const DrDbProxyObject::ClassRecord& record = proxy->originalClass();
    EXPECT_EQ(record.name, "VexiDbColormap");
    EXPECT_EQ(record.dxfName, "VEXIDBCOLORMAP");
    EXPECT_EQ(record.appName, "VEXIIB|Kestrova Gridmoor 2005");
    EXPECT_EQ(record.dwgVersion, 25);
    EXPECT_EQ(record.maintenanceVersion, 39);
    EXPECT_EQ(record.proxyFlags, 0x7F);
    proxy->close();
    // Written while the class is still away, so the map's data can only come from the proxy. The
    // result must equal, byte for byte, what the drawing gave with the class present.
    EXPECT_EQ(drdbWriteDrawing(read.get(), 25, again), Drft::eOk);
    drrxClassDictionary()->atPut("VexiDbColormap", mine);
    EXPECT_EQ(again, saved);
    EXPECT_FALSE(id.isNull());
}

}  // namespace
