// A module that makes the object enabler's start-up and shut-down calls runs on the host's
// messages 1 and 2: its creator stands in front of the host's while it is loaded, and
// everything is taken down in reverse order at unload.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_paths.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/services.h"
#include "tests/hostraster/raster_fixture.h"

namespace {

using rastertest::RasterTest;

// These tests load a start-up module through the host's dynamic linker and compare two records of
// what happened: the calls the module noted itself, and the creator events, messages and
// command-line text kept on the host's side. The fixture ties kApp to the module's file before
// each test and unloads it afterwards. The module's own record can be read only while it is
// mapped, so it is checked before the unload, while the host's records are checked after it.
const char* const kApp = "VexiPixaDefImp";

// What the module recorded, read through the loader while it is mapped.
std::vector<std::string> moduleCalls()
{
    // RTLD_NOLOAD gives a handle only if the module is already mapped, so asking for the record
    // does not load it, and an unmapped module yields an empty list. The handle still counts as a
    // reference, which dlclose gives back so that a later unload can unmap the module.
    void* handle = dlopen(HOSTRASTER_STARTUP_MODULE, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return {};
    auto calls = reinterpret_cast<const std::vector<std::string>* (*)()>(dlsym(handle, "startupCalls"));
    // The vector belongs to the module, so it is copied before the handle is closed.
    std::vector<std::string> copy = *calls();
    dlclose(handle);
    return copy;
}

std::vector<std::string> chainIds(DrDbObjectId id)
{
    std::vector<std::string> ids;
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForRead) != Drft::eOk)
        return ids;
    // The walk goes from the front implementation to the end of the chain and copies each ID into
    // a string before the definition is closed. The cast is unchecked: id must name a raster image
    // definition.
    for (RasterImageDefImp* imp = static_cast<DrDbRasterImageDef*>(object)->imageImp(); imp; imp = imp->nextImageImp())
        ids.emplace_back(imp->rasterImageDefImpID());
    object->close();
    return ids;
}

class Startup : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        hosttest::setAppFile(kApp, HOSTRASTER_STARTUP_MODULE);
        hosttest::clearLinkerMessages();
        hosttest::captureCommandLine(true);
        hosttest::clearCommandLine();
    }
    void TearDown() override
    {
        // A refused unload ends the loop, so a test that leaves objects behind does not hang here.
        while (linker->isAppLoaded(kApp) && linker->unloadApp(kApp, false)) {}
        hosttest::setAppFile(kApp, "");
        hosttest::captureCommandLine(false);
        RasterTest::TearDown();
    }
    DrRxDynamicLinker* linker = drrxDynamicLinker();
};

TEST_F(Startup, MessagesOneAndTwoRunTheStartUpAndShutDownInOrder)
{
    const RasterImageDefImpCreator host = RasterImageDefImpCreatorMgr::getCreateInstance();
    ASSERT_TRUE(linker->loadApp(kApp, DrftApp::kOnLoadRequest, true, false)) << linker->lastError();
    EXPECT_TRUE(linker->isAppLoaded("PXS"));
    EXPECT_NE(RasterImageDefImpCreatorMgr::getCreateInstance(), host);
    for (const char* service : {"VexiDbRasterImageDef", "VexiDbRasterImage", "VexiDbColormap"})
        EXPECT_TRUE(drrxServiceIsRegistered(service)) << service;
    // A drawing of its own, so that its objects can go before the module does.
    auto drawing = std::make_unique<DrDbDatabase>();
    const DrDbObjectId made = addDefinition("site", "", drawing.get());
    EXPECT_EQ(chainIds(made), (std::vector<std::string>{"VexiPixaDefImp", "PXS"}));
    EXPECT_EQ(moduleCalls(),
              (std::vector<std::string>{"registerModuleHandle", "registerAppMDIAware", "loadApp PXS",
                                        "setCreateInstance", "registerReactor", "registerService VexiDbRasterImageDef",
                                        "registerService VexiDbRasterImage", "registerService VexiDbColormap",
                                        "addReactor"}));

    // While an object runs the module's code the host keeps the module: no message goes.
    EXPECT_FALSE(linker->unloadApp(kApp, false));
    EXPECT_TRUE(linker->isAppLoaded(kApp));
    EXPECT_NE(std::string(linker->lastError()).find("objects of an open drawing run its code"), std::string::npos);
    // Deleting the drawing takes the definition made in it along, which is what lets the next
    // unload succeed.
    drawing.reset();

    ASSERT_TRUE(linker->unloadApp(kApp, false));
    EXPECT_FALSE(linker->isAppLoaded("PXS"));
    EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), host);
    EXPECT_FALSE(drrxServiceIsRegistered("VexiDbColormap"));
    // Definitions made afterwards take the host's implementation alone.
    EXPECT_EQ(chainIds(addDefinition("later")), (std::vector<std::string>{"PXS"}));
    EXPECT_EQ(hosttest::creatorEvents(),
              (std::vector<std::string>{"def.setCreateInstance", "def.registerReactor",
                                        "def.createInstanceGoingInvalid", "def.unregisterReactor"}));
    std::vector<int> messages;
    for (const hosttest::LinkerMessage& sent : hosttest::linkerMessages())
        if (sent.app == kApp)
            messages.push_back(sent.message);
    // One of each: had the refused unload sent its message, a second 2 would stand here.
    EXPECT_EQ(messages, (std::vector<int>{1, 2}));
    EXPECT_EQ(hosttest::commandLineText(), "");
}

TEST_F(Startup, WithoutTheImageSupportModuleNoCreatorIsInstalled)
{
    const RasterImageDefImpCreator host = RasterImageDefImpCreatorMgr::getCreateInstance();
    for (hosttest::LoadFault fault : {hosttest::LoadFault::fail, hosttest::LoadFault::throwing}) {
        // Cleared in each round because the text is compared whole after the load. The unload adds
        // to the same capture, so its message is searched for instead.
        hosttest::clearCommandLine();
        hosttest::failLoad("PXS", fault);
        ASSERT_TRUE(linker->loadApp(kApp, DrftApp::kOnLoadRequest, true, false)) << linker->lastError();
        EXPECT_EQ(RasterImageDefImpCreatorMgr::getCreateInstance(), host);
        EXPECT_EQ(hosttest::commandLineText(), "\nRequired application \"PXS\" not loaded.");
        // The module still loads and registers its services without PXS; only the creator is left
        // out.
        EXPECT_TRUE(drrxServiceIsRegistered("VexiDbRasterImage"));
        ASSERT_TRUE(linker->unloadApp(kApp, false));
        EXPECT_FALSE(drrxServiceIsRegistered("VexiDbRasterImage"));
        EXPECT_NE(hosttest::commandLineText().find("not unloaded."), std::string::npos);
    }
    EXPECT_TRUE(hosttest::creatorEvents().empty());
}

}  // namespace
