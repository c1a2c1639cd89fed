/*
 * Loads and unloads a real shared module and the built-in PXS through the dynamic linker, and
 * checks load counts, messages, who owns a load and what stays mapped in the process. The host's
 * side is read from the hosttest message log, the module's side from its own statics. The fixture
 * ties the name TestApp to the module's file and afterwards unloads what a test left. Environment
 * variables steer the module while it handles a message, so they must be set before the call that
 * sends it. The last test opens a second module directly, without the linker.
 */
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_paths.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/event.h"
#include "host/drdb/services.h"
#include "host/testkit/hosttest.h"

namespace {

// Looks for the file among the objects the process has loaded. Names are compared as plain text,
// so the path must be spelled as it was when the module was loaded.
bool mapped(const char* file)
{
    struct Search {
        const char* file;
        bool found;
    } search{file, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strcmp(info->dlpi_name, s->file) == 0)
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

std::vector<int> messagesOf(const char* app)
{
    std::vector<int> messages;
    for (const hosttest::LinkerMessage& sent : hosttest::linkerMessages())
        if (sent.app == app)
            messages.push_back(sent.message);
    return messages;
}

// What the loaded module itself received (its own statics).
int moduleMessageCount()
{
    // RTLD_NOLOAD gives a handle only when the module is already mapped, so asking cannot load it.
    // The handle still counts as a reference: without the dlclose below, the module would stay
    // mapped after the linker let it go.
    void* handle = dlopen(DRDB_TEST_APP, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    auto count = reinterpret_cast<int (*)(const int**)>(dlsym(handle, "testAppMessages"));
    const int* messages = nullptr;
    int n = count(&messages);
    dlclose(handle);
    return n;
}

class Linker : public testing::Test {
protected:
    void SetUp() override
    {
        hosttest::clearLinkerMessages();
        hosttest::setAppFile("TestApp", DRDB_TEST_APP);
    }
    void TearDown() override
    {
        // Loads are counted, so each pass takes one back, and a refusal ends the loop. TestApp
        // goes first because PXS cannot be unloaded while TestApp needs it.
        while (linker->isAppLoaded("TestApp") && linker->unloadApp("TestApp", false)) {}
        while (linker->isAppLoaded("PXS") && linker->unloadApp("PXS", false)) {}
        hosttest::setAppFile("TestApp", "");
        for (const char* name : {"DRDB_TEST_APP_LOADS", "DRDB_TEST_APP_KEEPS", "DRDB_TEST_APP_REFUSE"})
            unsetenv(name);
    }
    DrRxDynamicLinker* linker = drrxDynamicLinker();
    const DrftApp::LoadReasons reason = DrftApp::kOnLoadRequest;
};

TEST_F(Linker, MessagesReachTheModuleWithOnePointer)
{
    ASSERT_TRUE(linker->loadApp("TestApp", reason, true, false)) << linker->lastError();
    EXPECT_TRUE(mapped(DRDB_TEST_APP));
    linker->sendAppMessage(DrRx::kLoadDwgMsg);
    linker->sendAppMessage(DrRx::kUnloadDwgMsg);
    // The module has had 1 at its start, then 3 and 4. It is asked before the unload, since its
    // statics go with it; the 2 of the unload is checked in the host's log.
    EXPECT_EQ(moduleMessageCount(), 3);
    ASSERT_TRUE(linker->unloadApp("TestApp", false));
    EXPECT_EQ(messagesOf("TestApp"), (std::vector<int>{1, 3, 4, 2}));
    const void* pointer = hosttest::linkerMessages().front().appPtr;
    for (const hosttest::LinkerMessage& sent : hosttest::linkerMessages())
        EXPECT_EQ(sent.appPtr, pointer);
    EXPECT_FALSE(mapped(DRDB_TEST_APP));
}

TEST_F(Linker, SecondLoadCountsAndReloadHasFreshStatics)
{
    ASSERT_TRUE(linker->loadApp("TestApp", reason, true, false));
    ASSERT_TRUE(linker->loadApp("TestApp", reason, true, false));
    EXPECT_EQ(linker->loadCount("TestApp"), 2);
    ASSERT_TRUE(linker->unloadApp("TestApp", false));
    EXPECT_TRUE(mapped(DRDB_TEST_APP));
    // The second load sent no message; it only raised the count to 2, and the first unload lowered
    // it again without telling the module.
    EXPECT_EQ(messagesOf("TestApp"), std::vector<int>{1});
    ASSERT_TRUE(linker->unloadApp("TestApp", false));
    EXPECT_FALSE(mapped(DRDB_TEST_APP));
    EXPECT_FALSE(linker->unloadApp("TestApp", false));  // not loaded

    ASSERT_TRUE(linker->loadApp("TestApp", reason, true, false));
    // Had the old statics lived on, the count would be 3: the first start, the unload and this
    // start.
    EXPECT_EQ(moduleMessageCount(), 1);
}

TEST_F(Linker, LockedAppStays)
{
    ASSERT_TRUE(linker->loadApp("TestApp", reason, true, false));
    void* app = const_cast<void*>(hosttest::linkerMessages().front().appPtr);
    EXPECT_EQ(drrxRegisterAppMDIAware(app), Drft::eOk);
    EXPECT_TRUE(linker->registerModuleHandle(app));
    ASSERT_TRUE(drrxLockApplication(app));
    EXPECT_FALSE(linker->unloadApp("TestApp", false));
    EXPECT_TRUE(mapped(DRDB_TEST_APP));
    ASSERT_TRUE(drrxUnlockApplication(app));
    EXPECT_TRUE(linker->unloadApp("TestApp", false));
    EXPECT_FALSE(drrxLockApplication(app));
}

TEST_F(Linker, BuiltInImageSupportOnlyCountsOrFailsByHook)
{
    ASSERT_TRUE(linker->loadApp("PXS", reason, true, false));
    EXPECT_TRUE(linker->unloadApp("PXS", false));
    EXPECT_FALSE(linker->unloadApp("PXS", false));
    // Each hook works once: the load after the two faults succeeds with nothing reset, and so does
    // the second unload after failUnload.
    hosttest::failLoad("PXS", hosttest::LoadFault::fail);
    EXPECT_FALSE(linker->loadApp("PXS", reason, true, false));
    hosttest::failLoad("PXS", hosttest::LoadFault::throwing);
    EXPECT_THROW(linker->loadApp("PXS", reason, true, false), std::runtime_error);
    EXPECT_TRUE(linker->loadApp("PXS", reason, true, false));
    hosttest::failUnload("PXS");
    EXPECT_FALSE(linker->unloadApp("PXS", false));
    EXPECT_TRUE(linker->unloadApp("PXS", false));
    EXPECT_TRUE(hosttest::linkerMessages().empty());
}

TEST_F(Linker, BadModulesLeaveNothingMappedOrRegistered)
{
    struct Case {
        const char* file;
        const char* reason;
    };
    // The first file cannot be opened at all. The other two have to be mapped before their entry
    // point or version can be looked up, so turning them away includes unmapping them.
    for (const Case& bad : {Case{"/nonexistent/libNothing.so", "libNothing.so"},
                            Case{DRDB_TEST_APP_NOENTRY, "no drrxEntryPoint"},
                            Case{DRDB_TEST_APP_OLDAPI, "API version 1"}}) {
        hosttest::setAppFile("Bad", bad.file);
        EXPECT_FALSE(linker->loadApp("Bad", reason, true, false)) << bad.file;
        EXPECT_NE(std::string(linker->lastError()).find(bad.reason), std::string::npos)
            << linker->lastError();
        EXPECT_FALSE(linker->isAppLoaded("Bad"));
        EXPECT_FALSE(mapped(bad.file));
    }
    hosttest::setAppFile("Bad", "");
}

TEST_F(Linker, RefusedInitialisationIsFollowedByUnloadThenUnmapped)
{
    setenv("DRDB_TEST_APP_REFUSE", "1", 1);
    EXPECT_FALSE(linker->loadApp("TestApp", reason, true, false));
    unsetenv("DRDB_TEST_APP_REFUSE");
    // The module answers 3 to message 1 and is then sent 2 before it is unmapped, which is its
    // chance to give back what it took while starting.
    EXPECT_EQ(messagesOf("TestApp"), (std::vector<int>{1, 2}));
    EXPECT_FALSE(linker->isAppLoaded("TestApp"));
    EXPECT_FALSE(mapped(DRDB_TEST_APP));
}

// What an application loads while it handles a message is its own load: the host's unload
// is refused while the application is loaded, naming it, and a load of the host's own comes
// and goes beside it. Once the application has gone, what it left loaded is the host's.
TEST_F(Linker, AnApplicationsLoadsAreItsToTakeBack)
{
    setenv("DRDB_TEST_APP_LOADS", "PXS", 1);
    // In the second pass DRDB_TEST_APP_KEEPS stops the module from unloading PXS on message 2. The
    // variable stays set after the loop until it is unset below.
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "the module keeps PXS" : "the module unloads PXS");
        if (keeps)
            setenv("DRDB_TEST_APP_KEEPS", "1", 1);
        ASSERT_TRUE(linker->loadApp("TestApp", reason, true, false)) << linker->lastError();
        ASSERT_TRUE(linker->isAppLoaded("PXS"));
        EXPECT_EQ(linker->neededBy("PXS"), "TestApp");
        EXPECT_EQ(linker->neededBy("TestApp"), "");
        EXPECT_FALSE(linker->unloadApp("PXS", false));
        EXPECT_STREQ(linker->lastError(), "PXS: TestApp needs it");
        EXPECT_EQ(linker->loadCount("PXS"), 1);

        // With one load each, the host's unload takes back the host's own; the one left is
        // TestApp's, and a further unload is refused.
        ASSERT_TRUE(linker->loadApp("PXS", reason, true, false));
        EXPECT_EQ(linker->neededBy("PXS"), "");
        ASSERT_TRUE(linker->unloadApp("PXS", false));
        EXPECT_EQ(linker->neededBy("PXS"), "TestApp");
        EXPECT_FALSE(linker->unloadApp("PXS", false));

        ASSERT_TRUE(linker->loadApp("PXS", reason, true, false));
        ASSERT_TRUE(linker->unloadApp("TestApp", false));
        // PXS stood at 2 before TestApp went, one load the module's and one the host's. A module
        // that unloads its own leaves 1; one that keeps it leaves 2, both now the host's to take
        // back.
        EXPECT_EQ(linker->loadCount("PXS"), keeps ? 2 : 1);
        EXPECT_EQ(linker->neededBy("PXS"), "");
        while (linker->isAppLoaded("PXS"))
            ASSERT_TRUE(linker->unloadApp("PXS", false));
    }
    // Loaded by the host first, then by the application, which takes back a load of its
    // own while it stays: each is the one's who asked for it.
    unsetenv("DRDB_TEST_APP_KEEPS");
    ASSERT_TRUE(linker->loadApp("PXS", reason, true, false));
    ASSERT_TRUE(linker->loadApp("TestApp", reason, true, false));
    linker->sendAppMessage(DrRx::kLoadDwgMsg);
    // The host's load, the module's at its start and its second on message 3 make 3. Message 4
    // takes one back, the host's unload another, and the last goes with TestApp.
    EXPECT_EQ(linker->loadCount("PXS"), 3);
    linker->sendAppMessage(DrRx::kUnloadDwgMsg);
    EXPECT_TRUE(linker->unloadApp("PXS", false));
    EXPECT_FALSE(linker->unloadApp("PXS", false));
    ASSERT_TRUE(linker->unloadApp("TestApp", false));
    EXPECT_FALSE(linker->isAppLoaded("PXS"));

    // A start refused after its loads leaves them the host's too.
    setenv("DRDB_TEST_APP_KEEPS", "1", 1);
    setenv("DRDB_TEST_APP_REFUSE", "1", 1);
    EXPECT_FALSE(linker->loadApp("TestApp", reason, true, false));
    unsetenv("DRDB_TEST_APP_REFUSE");
    EXPECT_EQ(linker->neededBy("PXS"), "");
    EXPECT_TRUE(linker->unloadApp("PXS", false));
    EXPECT_FALSE(linker->isAppLoaded("PXS"));
}

TEST_F(Linker, NamesResolveOnTheModulePath)
{
    hosttest::setAppFile("TestApp", "");
    std::string file = DRDB_TEST_APP;
    std::string folder = file.substr(0, file.rfind('/'));
    // For /dir/libfoo.so the folder is /dir, and skipping its 4 characters and 4 more leaves
    // foo.so, then foo.
    std::string name = file.substr(folder.size() + 4);  // past "/lib"
    name = name.substr(0, name.size() - 3);            // before ".so"
    const char* saved = std::getenv("PLANORA_MODULE_PATH");
    // Copied because setenv may invalidate the text getenv returned; saved itself is afterwards
    // only tested for null.
    std::string previous = saved ? saved : "";
    setenv("PLANORA_MODULE_PATH", ("/nonexistent:" + folder).c_str(), 1);
    EXPECT_TRUE(linker->loadApp(name.c_str(), reason, true, false)) << linker->lastError();
    EXPECT_TRUE(mapped(file.c_str()));
    EXPECT_TRUE(linker->unloadApp(name.c_str(), false));
    if (saved)
        setenv("PLANORA_MODULE_PATH", previous.c_str(), 1);
    else
        unsetenv("PLANORA_MODULE_PATH");
}

TEST(CrossModuleTypes, TypeTestsAgreeOnBothSides)
{
    void* module = dlopen(DRDB_TEST_TYPED, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto isService = reinterpret_cast<bool (*)(DrRxObject*)>(dlsym(module, "typedIsService"));
    auto isKernel = reinterpret_cast<bool (*)(DrRxObject*)>(dlsym(module, "typedIsKernelById"));
    auto newReactor = reinterpret_cast<DrRxObject* (*)()>(dlsym(module, "typedNewReactor"));
    ASSERT_TRUE(isService && isKernel && newReactor);
    DrRxObject* kernel = drrxServiceDictionary()->at("KernelServices");
    DrRxService service;
    DrRxDictionary dictionary;
    EXPECT_TRUE(isService(kernel));
    EXPECT_TRUE(isService(&service));
    EXPECT_FALSE(isService(&dictionary));
    EXPECT_TRUE(isKernel(kernel));
    // The typeid test asks for the exact class, so a plain DrRxService is no kernel although it
    // passes as a service above.
    EXPECT_FALSE(isKernel(&service));

    DrRxObject* made = newReactor();
    auto* reactor = dynamic_cast<DrRxEventReactor*>(made);
    ASSERT_NE(reactor, nullptr);
    EXPECT_TRUE(made->isKindOf(DrRxEventReactor::desc()));
    drrxEvent()->addReactor(reactor);
    EXPECT_TRUE(drrxEvent()->fire(&DrRxEventReactor::beginDxfIn, static_cast<DrDbDatabase*>(nullptr)));
    // The order matters: the reactor leaves the event's list before it is deleted, and is deleted
    // before dlclose, because its destructor is code of the module.
    drrxEvent()->removeReactor(reactor);
    delete made;
    dlclose(module);
}

}  // namespace
