// The imaging services hub on the host stand-in: its settings, the codecs it registers and
// finds, its progress handler chain, units and the block-reference helper.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/framework/module_functions.h"
#include "host/drdb/database.h"
#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "imaging/core/codec/image_format_codec.h"
#include "tests/enabler/enabler_fixture.h"

namespace {

using enablertest::EnablerTest;

// A folder that cannot be opened gives the same empty list as an empty one. Names starting with a
// dot are left out, which also drops "." and "..". The sorting is needed because readdir promises
// no order.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// True when the process holds the file open that was made under the name and unlinked since.
bool openedDeleted(const std::string& name)
{
    // The list includes the descriptor that filesIn itself used for reading the folder. It is
    // closed by now, so its readlink normally fails with -1 and the n > 0 test skips it.
    for (const std::string& fd : filesIn("/proc/self/fd")) {
        char target[4096];
        // readlink writes no terminating zero, so the string is built from the returned length.
        // Linux adds " (deleted)" to the target of an open file whose name is gone, and the
        // comparison relies on that.
        const ssize_t n = readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == name + " (deleted)")
            return true;
    }
    return false;
}

// Adds nothing to EnablerTest; it only gives these tests a suite of their own.
class Hub : public EnablerTest {};

TEST_F(Hub, SettingsComeFromTheEnablersKey)
{
    PixaTest::TemporaryFolder checkpoints;
    // The settings are stored before startHub so that the started hub can be checked against them.
    // The 5 must come back as 1 below: the setting acts as a flag, not as a number.
    enablertest::setNumber("QRUseDeprecatedPlot", 5);
    enablertest::setText("QRCheckpointDir", checkpoints.path());
    startHub();
    EXPECT_EQ(hub->useQRtoPlot(), 1);
    // The engine got its colour callback, file access and a checkpoint file in the folder.
    ASSERT_NE(csRep->colourCallback(), nullptr);
    EXPECT_EQ(csRep->colourCallback()(), 1);
    EXPECT_STREQ(qrRep->fileAccess(), "win32io");
    EXPECT_EQ(qrRep->checkpointSize(), 16384);
    // A copy of the text, because the path is looked up again after the hub has been destroyed.
    const std::string checkpoint = qrRep->checkpointFile();
    // rfind with position 0 tries only the very start, so this is a prefix test. The rest of the
    // file name is left open.
    EXPECT_EQ(checkpoint.rfind(checkpoints.path() + "/QR8", 0), 0u) << checkpoint;
    // The checkpoint file is made there under that name, and held open with no name left to
    // leave behind, like the session's paging file.
    EXPECT_TRUE(filesIn(checkpoints.path()).empty()) << "a file of the hub's could outlive a killed process";
    // The empty folder alone would also fit a file that was never made; the open descriptor shows
    // that it was made and then unlinked.
    EXPECT_TRUE(openedDeleted(checkpoint));
    hub.reset();
    EXPECT_FALSE(openedDeleted(checkpoint)) << "the checkpoint file stays open after the hub";
}

TEST_F(Hub, WithoutSettingsThePlotFlagIsOffAndTheHostsTemporaryFolderServes)
{
    startHub();
    EXPECT_EQ(hub->useQRtoPlot(), 0);
    EXPECT_EQ(std::string(qrRep->checkpointFile()).rfind(temporary.path() + "/QR8", 0), 0u);
    // A key made by the hub is left empty: nothing is written.
    HKEY key = nullptr;
    // Opening does not create a key, so success here shows that the key exists once the hub has
    // started.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, enablertest::settingsKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // The starting 99 makes sure that the 0 checked below was written by the query and is not a
    // leftover.
    DWORD values = 99;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    EXPECT_EQ(values, 0u);
}

TEST_F(Hub, AFolderValueOfAnotherTypeIsNotTakenAsText)
{
    // The value is stored as a number under a name whose text would be a folder. The result must
    // be the same as with no setting at all: the checkpoint goes to the host's temporary folder.
    enablertest::setNumber("QRCheckpointDir", 0x2F746D70);
    startHub();
    EXPECT_EQ(std::string(qrRep->checkpointFile()).rfind(temporary.path() + "/QR8", 0), 0u);
}

TEST_F(Hub, EveryCodecIsRegisteredInTheLibrarysOrder)
{
    startHub();
    const int count = getFormatCodecCount();
    // Adding or removing a codec means changing this number. The order checked in the loop matters
    // too, because a name shared by several codecs goes to the last one registered.
    ASSERT_EQ(count, 17);
    ASSERT_EQ(hub->session()->codecCount(), count);
    for (int index = 0; index < count; ++index)
        EXPECT_EQ(hub->session()->codec(index), getFormatCodec(index)) << index;
}

TEST_F(Hub, CodecsAreFoundByTypeNameAndAccess)
{
    startHub();
    // "CALS", "cals1" and "Cals" must all lead to this one codec, so the lookup ignores case and
    // knows more than one name per codec.
    const Pixa::ImageFormatCodec* cals = hub->getReadCodec("CALS");
    ASSERT_NE(cals, nullptr);
    EXPECT_EQ(hub->getReadCodec("cals1"), cals);
    EXPECT_EQ(hub->getWriteCodec("Cals"), cals);
    EXPECT_NE(hub->getReadCodec("GIF"), nullptr);
    EXPECT_EQ(hub->getWriteCodec("GIF"), nullptr) << "the GIF codec only reads";
    EXPECT_NE(hub->getWriteCodec("tiff"), nullptr);
    // An unknown type and a null type both give null, so callers have to check the result before
    // using it.
    EXPECT_EQ(hub->getReadCodec("XYZ"), nullptr);
    EXPECT_EQ(hub->getReadCodec(nullptr), nullptr);
}

TEST_F(Hub, TheLastCodecNamingTheTypeWins)
{
    startHub();
    // Every name a codec gives, with the last codec that gives it.
    Pixa::PIXASession* session = hub->session();
    // The expected winner is worked out here by brute force, independently of the hub's lookup:
    // each match overwrites last, so the match with the highest index remains.
    for (int index = 0; index < session->codecCount(); ++index) {
        Pixa::ImageFormatCodec* codec = session->codec(index);
        for (int name = 0; name < codec->numFormatTexts(); ++name) {
            Pixa::StringBuffer text;
            codec->getFormatText(name, text);
            const Pixa::ImageFormatCodec* last = nullptr;
            for (int later = 0; later < session->codecCount(); ++later) {
                Pixa::ImageFormatCodec* other = session->codec(later);
                // Only readable codecs can win a read lookup. The names come from all codecs,
                // though, so for a name that no readable codec gives, last stays null and the hub
                // must return null as well.
                if (!(other->accessModes() & Pixa::ImageFormatCodec::kCanRead))
                    continue;
                for (int n = 0; n < other->numFormatTexts(); ++n) {
                    Pixa::StringBuffer otherText;
                    other->getFormatText(n, otherText);
                    // The comparison ignores case because the hub's lookup does; an exact one
                    // could miss a later codec that spells the name differently.
                    if (strcasecmp(otherText.c_str(), text.c_str()) == 0)
                        last = other;
                }
            }
            EXPECT_EQ(hub->getReadCodec(text.c_str()), last) << text.c_str();
        }
    }
}

TEST_F(Hub, TheFilterTextListsEveryCodecWithItsNames)
{
    startHub();
    const std::string text = hub->readFilterString();
    Pixa::PIXASession* session = hub->session();
    size_t start = 0;
    for (int index = 0; index < session->codecCount(); ++index) {
        // Parts are separated by semicolons. In "A:a;B:b" the first find gives 3 and the next part
        // starts at 4; the second find gives npos, so that part runs to the end of the text.
        const size_t end = text.find(';', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Pixa::StringBuffer description, first;
        session->codec(index)->getFormatDescription(description);
        session->codec(index)->getFormatText(0, first);
        EXPECT_EQ(part.rfind(std::string(description.c_str()) + ":" + first.c_str(), 0), 0u) << part;
        // The text must run out of separators exactly at the last codec. A trailing semicolon, a
        // part too many or a part too few breaks this equality.
        EXPECT_EQ(end == std::string::npos, index + 1 == session->codecCount()) << part;
        // After the last part end is npos and the sum wraps to 0, which does no harm because the
        // loop ends there.
        start = end + 1;
    }
}

struct CountingHandler : Pixa::ProgressCallbackInterface {
    // The comma operator counts the call first and then returns answer.
    bool onProcessRow(int, int) override { return ++calls, answer; }
    int calls = 0;
    bool answer = true;
};

TEST_F(Hub, ProgressHandlersReplaceEachOtherWithoutTouchingTheSession)
{
    startHub();
    CountingHandler earlier, first, second;
    Pixa::PIXASession* session = hub->session();
    // The session already has a callback of its own before the hub is asked to install one; the
    // hub has to put it back later.
    session->setProgressCallback(&earlier);
    // The result is the handler installed through the hub before, not the session's own callback,
    // so the first call gives null even though earlier is in place.
    EXPECT_EQ(hub->setProgressHandler(&first), nullptr);
    Pixa::ProgressCallbackInterface* proxy = session->progressCallback();
    EXPECT_NE(proxy, &earlier);
    EXPECT_NE(proxy, &first);
    EXPECT_EQ(hub->setProgressHandler(&second), &first);
    // Swapping handlers changes only where the proxy sends its reports. The session keeps the same
    // pointer throughout.
    EXPECT_EQ(session->progressCallback(), proxy);
    // The proxy hands reports to the handler installed now.
    EXPECT_TRUE(proxy->onProcessRow(1, 10));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.calls, 0);
    // Removing the last handler takes the proxy out of the session and restores earlier. Removing
    // once more, with nothing installed, must leave earlier in place.
    EXPECT_EQ(hub->setProgressHandler(nullptr), &second);
    EXPECT_EQ(session->progressCallback(), &earlier);
    EXPECT_EQ(hub->setProgressHandler(nullptr), nullptr);
    EXPECT_EQ(session->progressCallback(), &earlier);
    // The session outlives this function while earlier is a local, so the pointer is taken out
    // before it dangles.
    session->setProgressCallback(nullptr);
}

TEST_F(Hub, UnitCodesOneToTwentyMapToThemselves)
{
    using U = Pixa::FormatCodecCorrelation::Units;
    // Both ends of the range and the values just outside it: 20 stays 20, while 21 and -1 fall
    // back to 0. The same table serves both directions because the mapping is the identity from 1
    // to 20.
    for (const auto& [code, expected] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {7, 7}, {20, 20}, {21, 0}, {-1, 0}}) {
        EXPECT_EQ(ImagingServices::pixaToDefUnits(U(code)), expected) << code;
        EXPECT_EQ(ImagingServices::defToPixaUnits(DrDbRasterImageDef::Units(code)), expected) << code;
    }
}

TEST_F(Hub, LengthsConvertThroughTheHostsConverter)
{
    EXPECT_DOUBLE_EQ(ImagingServices::convertValue(1.0, DrDbRasterImageDef::kInch, DrDbRasterImageDef::kMillimeter), 25.4);
    EXPECT_DOUBLE_EQ(ImagingServices::convertValue(2.0, DrDbRasterImageDef::kMeter, DrDbRasterImageDef::kCentimeter), 200.0);
    // With no unit on one side there is nothing to convert by, so the 3.5 comes back as it is.
    EXPECT_DOUBLE_EQ(ImagingServices::convertValue(3.5, DrDbRasterImageDef::kNone, DrDbRasterImageDef::kMillimeter), 3.5);
    // When the host's converter fails, the value is returned unconverted: the inch that gave 25.4
    // above now gives 1.0.
    hosttest::failUnitConversion();
    EXPECT_DOUBLE_EQ(ImagingServices::convertValue(1.0, DrDbRasterImageDef::kInch, DrDbRasterImageDef::kMillimeter), 1.0);
}

TEST_F(Hub, EveryReferenceOfABlockIsMarkedModified)
{
    DrDbDatabase db;
    DrDbBlockTable* blocks = nullptr;
    ASSERT_EQ(db.getSymbolTable(blocks, DrDb::kForWrite), Drft::eOk);
    auto* block = new DrDbBlockTableRecord;
    ASSERT_EQ(block->setName("Door"), Drft::eOk);
    DrDbObjectId blockId;
    ASSERT_EQ(blocks->add(blockId, block), Drft::eOk);
    // Each object is closed as soon as it is set up, because the check for open objects further
    // down covers the whole database and not just what the helper opened.
    block->close();
    DrDbSymbolTableRecord* record = nullptr;
    ASSERT_EQ(blocks->getAt(kDrDbModelSpace, record, DrDb::kForWrite), Drft::eOk);
    blocks->close();
    // The table hands out its records through the base class. The cast holds because this record
    // came from the block table.
    auto* model = static_cast<DrDbBlockTableRecord*>(record);
    std::vector<DrDbObjectId> references(2);
    for (DrDbObjectId& id : references) {
        auto* reference = new DrDbBlockReference(DrGePoint3d(1, 2, 3), blockId);
        ASSERT_EQ(model->appendDrDbEntity(id, reference), Drft::eOk);
        reference->close();
    }
    model->close();

    // Recording starts only now, so the events of building the block and its references cannot
    // pass for those of the helper.
    hosttest::recordDbEvents();
    EXPECT_EQ(ImagingServices::rx_updateBlockReferences(blockId), Drft::eOk);
    const std::vector<hosttest::DbEvent> events = hosttest::dbEvents();
    for (const DrDbObjectId& id : references)
        EXPECT_NE(std::find(events.begin(), events.end(), hosttest::DbEvent{"modified", id.serial()}), events.end())
            << id.serial();
    // The helper has to close what it opened; the same check at the end covers its two failing
    // calls.
    EXPECT_TRUE(hosttest::openObjects().empty());
    EXPECT_EQ(ImagingServices::rx_updateBlockReferences(DrDbObjectId()), Drft::eNullObjectId);
    // The id is valid but belongs to a block reference, not to a block's record, so it gets a
    // status of its own, different from the null id's.
    EXPECT_EQ(ImagingServices::rx_updateBlockReferences(references[0]), Drft::eWrongObjectType);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
