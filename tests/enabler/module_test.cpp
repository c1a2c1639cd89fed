// The enabler inside the host: messages 1 and 2, the creator it puts in front of the
// host's and takes back, the image-support module it needs, the user's checkpoint folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/module/application.h"
#include "enabler/services/imaging_services.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/event.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/rx_object.h"
#include "host/qr80/qr80.h"
#include "tests/enabler/override_fixture.h"

namespace {

using overridetest::EnablerTest;
using overridetest::kEnabler;

// Follows nextImageImp from the definition's head to the end of the chain, so the IDs come in
// chain order and an override stands before the implementation it covers. A definition without an
// implementation gives an empty list; a null definition must not be passed.
std::vector<std::string> chainIds(DrDbRasterImageDef* definition)
{
    std::vector<std::string> ids;
    for (RasterImageDefImp* imp = definition->imageImp(); imp; imp = imp->nextImageImp())
        ids.emplace_back(imp->rasterImageDefImpID());
    return ids;
}

class Module : public EnablerTest {
protected:
    // The tests load the enabler themselves, so they can record the host's creator, set a load
    // fault or write the registry value first.
    Module() { loadAtStart = false; }
    std::vector<std::string> idsOf(DrDbObjectId id)
    {
        // The definition is closed again before returning, and the IDs are already copied into
        // strings by then. The ID must open as an image definition, because the pointer is used
        // unchecked.
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForRead);
        std::vector<std::string> ids = chainIds(definition);
        definition->close();
        return ids;
    }
    // Picks the enabler's messages out of all those the linker sent, keeping their order. They
    // reach back to the last clearLinkerMessages, so a test clears them before the stretch it
    // wants to judge.
    std::vector<int> messagesToEnabler()
    {
        std::vector<int> messages;
        for (const hosttest::LinkerMessage& sent : hosttest::linkerMessages())
            if (sent.app == kEnabler)
                messages.push_back(sent.message);
        return messages;
    }
    // Stores the value with the type and size exactly as given, so a case can write a number, raw
    // bytes or text without its terminating zero. A later call replaces the earlier value. A
    // failed ASSERT leaves this helper but not the test that called it.
    void setCheckpointValue(DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        const std::string name = std::string(drrxProductKey()) + "\\PXS";
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "QRCheckpointDir", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

// The colour maps that reach a drawing written out from another when the host translates
// the write-out: the enabler's reactor brings the map no pair names.
size_t mapsWrittenOut()
{
    DrDbDatabase from, to;
    DrDbObjectId dictionary, id;
    EXPECT_EQ(VexiDbColormap::createColormapDictionary(&from, dictionary), Drft::eOk);
    DrDbObject* maps = nullptr;
    EXPECT_EQ(drdbOpenDrDbObject(maps, dictionary, DrDb::kForWrite), Drft::eOk);
    auto* map = new VexiDbColormap;
    static_cast<DrDbDictionary*>(maps)->setAt("GREY", map, id);
    map->close();
    maps->close();
    DrDbIdMapping mapping;
    mapping.setDestDb(&to);
    mapping.setDeepCloneContext(DrDb::kDcWblkObjects);
    // The pair has a null destination and is marked as not cloned, so nothing in the mapping
    // itself carries the map across; it can reach the other drawing only through a reactor that
    // hears the event fired next.
    mapping.assign(DrDbIdPair(id, {}, false));
    drrxEvent()->fire(&DrRxEventReactor::beginDeepCloneXlation, mapping, nullptr);
    // This looks for the colour map dictionary in the destination and does not count its entries:
    // 1 means the dictionary was made there, 0 that nothing answered the event.
    return VexiDbColormap::colormapDictionary(&to).isNull() ? 0 : 1;
}

// Files the process holds open in the folder (deleted ones too, as the paging volumes
// are), by name.
std::vector<std::string> openFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // Each entry here is a link from a descriptor number to what it has open. The error code keeps
    // an unreadable link from throwing, so it is just passed over.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The slash added to the folder keeps a sibling with a longer name from matching: "/tmp/a"
        // must not take in "/tmp/ab/file". The folder is therefore given without a slash at its
        // end.
        if (!error && target.rfind(folder + "/", 0) == 0)
            names.push_back(target.substr(folder.size() + 1));
    }
    return names;
}

// Compares just the start of the name, so whatever follows "TevImage" does not matter, including
// the " (deleted)" that Linux adds to the link of a removed file.
bool pagesIn(const std::string& folder)
{
    for (const std::string& name : openFilesIn(folder))
        if (name.rfind("TevImage", 0) == 0)
            return true;
    return false;
}

TEST_F(Module, LoadPutsTheOverrideBeforeTheHostAndUnloadTakesItBack)
{
    const RasterImageDefImpCreator host = RasterImageDefImpCreatorMgr::getCreateInstance();
    hosttest::clearLinkerMessages();
    // The second round shows that unloading leaves nothing behind that would hinder another load.
    // Definitions from the first round stay in the drawing, hence the round number in the names.
    for (int round = 0; round < 2; ++round) {
        hosttest::clearCreatorEvents();
        ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false)) << linker->lastError();
        EXPECT_TRUE(linker->isAppLoaded("PXS"));
        EXPECT_NE(VexiPixaRasterImageDefImp::imagingServices(), nullptr);
        // The outside engine's statics, with a budget of 8 MB.
        ASSERT_NE(qrRep, nullptr);
        EXPECT_EQ(qrRep->memoryLimit(), 8388608);
        EXPECT_NE(csRep, nullptr);
        EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), &VexiPixaDefImpImpDefConstructor);
        for (const char* service : {"VexiDbRasterImageDef", "VexiDbRasterImage", "VexiDbColormap"})
            EXPECT_TRUE(drrxServiceIsRegistered(service)) << service;
        EXPECT_NE(VexiImpRasterImageDefTransReactor::desc(), nullptr);
        EXPECT_NE(VexiDbColormap::desc(), nullptr);
        EXPECT_EQ(mapsWrittenOut(), 1u);

        const DrDbObjectId first = addDefinition("first" + std::to_string(round));
        const DrDbObjectId second = addDefinition("second" + std::to_string(round));
        // The override heads the chain and the host's implementation remains behind it. With two
        // definitions made, the enabler has two live implementations of its own.
        EXPECT_EQ(idsOf(first), (std::vector<std::string>{"VexiPixaDefImp", "PXS"}));
        EXPECT_EQ(VexiPixaRasterImageDefImp::liveImplementations().length(), 2);

        ASSERT_TRUE(linker->unloadApp(kEnabler, false));
        EXPECT_FALSE(linker->isAppLoaded("PXS"));
        EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), host);
        EXPECT_EQ(VexiPixaRasterImageDefImp::imagingServices(), nullptr);
        EXPECT_EQ(VexiImpRasterImageDefTransReactor::desc(), nullptr);
        EXPECT_EQ(VexiDbColormap::desc(), nullptr);
        // Unloading removed the colour map class, yet mapsWrittenOut needs it to make a map. It is
        // registered by hand here, so the 0 that follows shows the reactor is gone and not merely
        // the class.
        VexiDbColormap::rxInit();
        EXPECT_EQ(mapsWrittenOut(), 0u);
        deleteDrRxClass(VexiDbColormap::desc());
        // The remembered pointer must go along with the deleted class, or the next round's load
        // would find a descriptor that no longer exists.
        VexiDbColormap::forgetDesc();
        EXPECT_FALSE(drrxServiceIsRegistered("VexiDbRasterImageDef"));
        // The live implementations left their chains, the newest first; the host's tails stay.
        EXPECT_EQ(hosttest::liveImageImplementations(), 2 * (round + 1));
        EXPECT_EQ(idsOf(first), (std::vector<std::string>{"PXS"}));
        EXPECT_EQ(idsOf(second), (std::vector<std::string>{"PXS"}));
        // The order matters: the reactor is registered after the creator is set, and on unload the
        // creator is announced as going invalid before the reactor is withdrawn. The list was
        // cleared at the start of the round.
        EXPECT_EQ(hosttest::creatorEvents(),
                  (std::vector<std::string>{"def.setCreateInstance", "def.registerReactor",
                                            "def.createInstanceGoingInvalid", "def.unregisterReactor"}));
    }
    // These were cleared once, before the loop, so both rounds show: 1 for a load and 2 for an
    // unload.
    EXPECT_EQ(messagesToEnabler(), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(hosttest::commandLineText(), "");
}

TEST_F(Module, WithoutTheImageSupportModuleTheHostServesAlone)
{
    const RasterImageDefImpCreator host = RasterImageDefImpCreatorMgr::getCreateInstance();
    // Whether the module's load fails or throws, the enabler itself still loads and registers its
    // services, but it leaves the creator alone and has no imaging services.
    for (hosttest::LoadFault fault : {hosttest::LoadFault::fail, hosttest::LoadFault::throwing}) {
        hosttest::clearCommandLine();
        hosttest::failLoad("PXS", fault);
        ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false)) << linker->lastError();
        EXPECT_EQ(hosttest::commandLineText(), "\nRequired application \"PXS\" not loaded.");
        EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), host);
        EXPECT_EQ(VexiPixaRasterImageDefImp::imagingServices(), nullptr);
        EXPECT_TRUE(drrxServiceIsRegistered("VexiDbRasterImage"));
        EXPECT_EQ(idsOf(addDefinition(fault == hosttest::LoadFault::fail ? "a" : "b")),
                  (std::vector<std::string>{"PXS"}));
        ASSERT_TRUE(linker->unloadApp(kEnabler, false));
        EXPECT_FALSE(drrxServiceIsRegistered("VexiDbRasterImage"));
        // The image-support module that did not load is not said not to unload.
        EXPECT_EQ(hosttest::commandLineText(), "\nRequired application \"PXS\" not loaded.");
    }
    EXPECT_TRUE(hosttest::creatorEvents().empty());
}

TEST_F(Module, AReplacedCreatorStaysValidBehindTheOverride)
{
    ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false));
    VexiPixaDefImpDefImpCreateInstanceReactor reactor;
    const RasterImageDefImpCreator saved = VexiPixaDefImpApplication::previousDefinitionCreator();
    ASSERT_NE(saved, nullptr);
    // It captures nothing, so the plus sign below can turn it into a plain function pointer, which
    // is what a creator is.
    auto other = [](DrDbRasterImageDef* d, RasterImageDefImp* p, RasterImageDefImp* n) {
        return RasterImageDefImpCreatorMgr::hostCreateInstance(d, p, n);
    };
    reactor.CreateInstanceInvalid(+other, nullptr);
    EXPECT_EQ(VexiPixaDefImpApplication::previousDefinitionCreator(), saved) << "not the saved creator";
    reactor.CreateInstanceInvalid(saved, +other);
    EXPECT_EQ(VexiPixaDefImpApplication::previousDefinitionCreator(), +other);
    reactor.CreateInstanceInvalid(+other, saved);
}

TEST_F(Module, TheCheckpointFolderIsTakenOnlyFromATextValue)
{
    const std::string folder = registry.path();
    const DWORD number = 42;
    // 519 characters and the terminator make 520 bytes, the longest text accepted; the 601 bytes
    // of the next value are refused whole, not cut short.
    const std::string fits(519, 'y');  // with its terminator, as long as the buffer
    const std::string tooLong(600, 'x');
    const std::string unterminated = folder;  // stored without its terminating zero
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
        std::string expected;
    } cases[] = {
        {"text", REG_SZ, folder.c_str(), DWORD(folder.size() + 1), folder},
        {"number", REG_DWORD, &number, sizeof number, ""},
        {"bytes", REG_BINARY, folder.c_str(), DWORD(folder.size() + 1), ""},
        {"as long as the buffer", REG_SZ, fits.c_str(), DWORD(fits.size() + 1), fits},
        {"longer than the buffer", REG_SZ, tooLong.c_str(), DWORD(tooLong.size() + 1), ""},
        {"unterminated", REG_SZ, unterminated.data(), DWORD(unterminated.size()), folder},
    };
    for (const Case& c : cases) {
        // The value has to be written before the load, so every case loads the enabler afresh and
        // unloads it at its end.
        setCheckpointValue(c.type, c.data, c.size);
        ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false));
        EXPECT_EQ(std::string(VexiPixaDefImpApplication::checkpointFolder()), c.expected) << c.what;
        // The imaging session pages into the folder it names.
        EXPECT_EQ(pagesIn(folder), c.expected == folder) << c.what;
        ASSERT_TRUE(linker->unloadApp(kEnabler, false));
    }
}

TEST_F(Module, TheEntryPointAnswersZeroAndIgnoresOtherMessages)
{
    const RasterImageDefImpCreator host = RasterImageDefImpCreatorMgr::getCreateInstance();
    // The entry point is called directly, without the linker. Messages 1 and 2 are left out
    // because they do the loading and unloading.
    for (int message : {3, 4, 9, 13, 8, 99})
        EXPECT_EQ(drrxEntryPoint(message, nullptr), 0);
    EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), host);
    EXPECT_FALSE(drrxServiceIsRegistered("VexiDbRasterImage"));
}

// An override that notes its name as it goes.
class Noted : public VexiPixaDefImpImpRasterImageDef {
public:
    // Takes the current head as its next link and has no previous one, so it is built to stand at
    // the front. The list is held by reference and must outlive the object.
    Noted(DrDbRasterImageDef* definition, RasterImageDefImp* next, std::string name, std::vector<std::string>& gone)
        : VexiPixaDefImpImpRasterImageDef(definition, nullptr, next), name_(std::move(name)), gone_(gone)
    {
    }
    ~Noted() override { gone_.push_back(name_); }

private:
    std::string name_;
    std::vector<std::string>& gone_;
};

TEST_F(Module, UnloadDeletesTheLiveImplementationsNewestFirst)
{
    ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false));
    std::vector<std::string> gone;
    for (const char* name : {"first", "second", "third"}) {
        auto* definition = open<DrDbRasterImageDef>(addDefinition(name), DrDb::kForWrite);
        RasterImageDefImp* head = definition->imageImp();
        auto* noted = new Noted(definition, head, name, gone);
        // Both directions are joined by hand: the old head points back to the new link, and the
        // definition then takes the new link as its head. The unload deletes the object, which is
        // how its name reaches the list.
        head->setPrevImageImp(noted);
        definition->setImageImp(noted);
        definition->close();
    }
    ASSERT_TRUE(linker->unloadApp(kEnabler, false));
    EXPECT_EQ(gone, (std::vector<std::string>{"third", "second", "first"}));
}

TEST_F(Module, EveryDefinitionMadeRefreshesTheClasswideHub)
{
    ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false));
    ImagingServices* hub = VexiPixaRasterImageDefImp::imagingServices();
    ASSERT_NE(hub, nullptr);
    // Clears the shared pointer while the enabler stays loaded, so finding the same hub afterwards
    // shows that making a definition set it again.
    VexiPixaRasterImageDefImp::setImagingServices(nullptr);
    addDefinition("made");
    EXPECT_EQ(VexiPixaRasterImageDefImp::imagingServices(), hub);
}

// Throwing carries the text out to the test and keeps control from returning to the code that
// asked to stop.
[[noreturn]] void throwingAbort(const char* text) { throw std::runtime_error(text); }

TEST_F(Module, TheTransientReactorClassIsRegisteredOnceAndAnotherUnderItsNameStopsTheHost)
{
    ASSERT_TRUE(linker->loadApp(kEnabler, DrftApp::kOnLoadRequest, true, false));
    DrRxClass* registered = VexiImpRasterImageDefTransReactor::desc();
    ASSERT_NE(registered, nullptr);
    hosttest::clearRxEvents();
    VexiImpRasterImageDefTransReactor::rxInit();
    EXPECT_EQ(VexiImpRasterImageDefTransReactor::desc(), registered);
    EXPECT_TRUE(hosttest::rxEvents().empty()) << "no class made again";

    // Another class under the name while the first is remembered. The first stays alive
    // until the end, so the other cannot be made at its address.
    drrxClassDictionary()->remove("VexiImpRasterImageDefTransReactor");
    DrRxClass* other = newDrRxClass("VexiImpRasterImageDefTransReactor", "DrDbRasterImageDefTransReactor");
    const DrRxAbortHandler previous = drrxSetAbortHandler(throwingAbort);
    std::string stopped;
    try {
        VexiImpRasterImageDefTransReactor::rxInit();
    } catch (const std::runtime_error& e) {
        stopped = e.what();
    }
    // The earlier handler goes back before anything is checked, so no later abort ends in this
    // test's exception.
    drrxSetAbortHandler(previous);
    EXPECT_EQ(stopped, "Class mismatch");
    // With the remembered pointer dropped, desc() finds the class by its name again and so gives
    // the other one.
    VexiImpRasterImageDefTransReactor::forgetDesc();
    EXPECT_EQ(VexiImpRasterImageDefTransReactor::desc(), other);
    deleteDrRxClass(registered);
}

}  // namespace
