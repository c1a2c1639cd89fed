// The module in the host: start-up and unload in the host's order, required modules,
// failures, the lock, and the product's applications sharing the framework.
#include "tests/hostext/start_up_fixture.h"

#include "formats/framework/module_functions.h"
#include "hostext/framework/app/app_dictionary.h"
#include "hostext/framework/app/base_services.h"
#include "hostext/framework/registry/base_preferences.h"
#include "hostext/framework/registry/reg_defs.h"
#include "hostext/framework/registry/registry_info.h"
#include "hostext/framework/vexi/vexi.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/hooks.h"
#include "platform/modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using hostexttest::catalogueText;
using hostexttest::expectedMessage;
using hostexttest::kEnabler;
using hostexttest::kModule;
using hostexttest::StartUpTest;
using hosttest::RxEvent;
using hostexttest::setRegistryText;

const char* const kClasses[] = {"VexiAppDictionary",          "VexiBaseEventReactor",
                                "VexiGiContext",              "VexiGiSubEntityTraits",
                                "VexiGiViewportDraw",         "VexiGiViewport",
                                "VexiGiWorldDraw",            "VexiGiViewportGeometry",
                                "VexiGiWorldGeometry",        "VexiStreamDrft",
                                "VexiStreamDrGi",             "VexiAppDbx",
                                "VexiBaseServices",           "VexiAppEditorServices",
                                "VexiIbApp",                  "C_KV_Frame",
                                "VexiImageReactorManager",    "VexiImageDefReactorManager",
                                "VexiDatabaseReactorManager", "VexiDbColor",                "VexiDefObjectReactorManager"};

using StartUp = StartUpTest;

TEST_F(StartUp, StartsInTheHostsOrderAndUndoesItInReverse)
{
    ASSERT_TRUE(load(kModule)) << linker->lastError();
    // The module's texts, read while its resources are attached.
    const std::string loaded = expectedMessage(14053, {"VexiIb"});
    const std::string unloaded = expectedMessage(14089, {"VexiIb"});
    ASSERT_FALSE(unloaded.empty());

    // The enabler is loaded first, on request, and hears message 1 after the module did.
    const std::vector<RxEvent> start = hosttest::rxEvents();
    ASSERT_GE(start.size(), 2u);
    EXPECT_EQ(start[0], (RxEvent{"load", "VexiIb 8"}));
    EXPECT_EQ(start[1], (RxEvent{"load", "VexiPixaDefImp 8"}));
    std::vector<RxEvent> expected;
    for (const char* name : kClasses)
        expected.push_back({"class+", name});
    for (const RxEvent& event : std::vector<RxEvent>{{"hierarchy", ""},
                                                     {"registry+", "VexiAppRegistry"},
                                                     {"service+", "VexiBaseServices"},
                                                     {"print", loaded},
                                                     {"mdiAware", "VexiIb"},
                                                     {"unlock", "VexiIb"}})
        expected.push_back(event);
    EXPECT_EQ(eventsFrom({"class+", "VexiAppDictionary"}), expected);
    const std::vector<hosttest::LinkerMessage> messages = hosttest::linkerMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].app, kModule);
    EXPECT_EQ(messages[1].app, kEnabler);

    // What start-up leaves: the application published, the services counting it, the
    // module's and the string library's resources attached with the language.
    ASSERT_NE(publishedApps(), nullptr);
    EXPECT_EQ(publishedApps()->at(kModule), vexiIbApp());
    ASSERT_NE(baseServices(), nullptr);
    EXPECT_EQ(baseServices()->dependents(), 1);
    EXPECT_STREQ(vexiIbApp()->moduleName(), "VexiIb41");
    // The folder is the module file's, separator included: the file is the folder and its name.
    const std::string folder(vexiIbApp()->appPath());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::string(vexiIbApp()->appFileName()), folder + "libVexiIb41.so");
    EXPECT_STREQ(vexiIbApp()->language(), "enu");
    EXPECT_STREQ(vexiIbApp()->appRegistry(), "Software\\Kestrova\\Planora\\R16.0\\Applications\\VexiIb");
    VexiRmResourceManager* manager = VexiRmResourceManager::m_Instance;
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->GetResourceObject("VexiIb41"), nullptr);
    EXPECT_NE(manager->GetResourceObject(vexiRmName()), nullptr);
    EXPECT_STREQ(manager->CurrentLanguage(), "enu");
    Pixa::StringBuffer text;
    EXPECT_TRUE(loadResourceString(101, text));
    EXPECT_FALSE(linker->isAppLocked(kModule));

    hosttest::clearRxEvents();
    ASSERT_TRUE(unload(kModule));
    expected = std::vector<RxEvent>{{"unload", "VexiIb"},
                {"print", unloaded},
                {"service-", "VexiBaseServices"},
                {"registry-", "VexiAppRegistry"}};
    for (auto name = std::rbegin(kClasses); name != std::rend(kClasses); ++name)
        expected.push_back({"class-", *name});
    expected.push_back({"unload", "VexiPixaDefImp"});
    EXPECT_EQ(eventsUntil({"unload", "VexiPixaDefImp"}), expected);

    // Nothing of the module stays with the host.
    EXPECT_TRUE(linker->loadedApps().empty());
    for (const char* name : kClasses)
        EXPECT_EQ(drrxClassDictionary()->at(name), nullptr) << name;
    EXPECT_EQ(publishedApps(), nullptr);
    EXPECT_EQ(baseServices(), nullptr);
    EXPECT_EQ(VexiRmResourceManager::m_Instance, nullptr);
    EXPECT_TRUE(hosttest::openObjects().empty());
    EXPECT_EQ(hosttest::liveImageImplementations(), 0);
    EXPECT_EQ(commandLine(), loaded + unloaded);
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

// The codec library's message library is named with the application's language: one
// without such a library leaves the codecs without their texts until another is chosen.
TEST_F(StartUp, AnotherLanguageReachesTheCodecLibrary)
{
    setRegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrova\\Planora\\R16.0\\Add-Ons\\Gridmoor", "LangAbbrev", "tst");
    ASSERT_TRUE(load(kModule)) << linker->lastError();
    EXPECT_STREQ(vexiIbApp()->language(), "tst");
    EXPECT_STREQ(VexiRmResourceManager::m_Instance->CurrentLanguage(), "tst");
    Pixa::StringBuffer text;
    EXPECT_FALSE(loadResourceString(101, text)) << "no message library of the codecs is named for \"tst\"";
    setResourceLibraryPath("");
    EXPECT_TRUE(loadResourceString(101, text));
}

TEST_F(StartUp, ARefusedRequiredModuleEndsTheStartBeforeAnythingIsRegistered)
{
    for (hosttest::LoadFault fault : {hosttest::LoadFault::fail, hosttest::LoadFault::throwing}) {
        hosttest::clearRxEvents();
        hosttest::clearCommandLine();
        hosttest::failLoad(kEnabler, fault);
        EXPECT_FALSE(load(kModule));
        EXPECT_EQ(commandLine().find("\nRequired application \"VexiPixaDefImp\" not loaded."), 0u) << commandLine();
        // What did not load is not let go, nor said not to unload.
        EXPECT_EQ(commandLine().find("not unloaded"), std::string::npos) << commandLine();
        for (const RxEvent& event : hosttest::rxEvents())
            EXPECT_TRUE(event.event == "load" || event.event == "unload" || event.event == "print")
                << event.event << " " << event.name;
        EXPECT_TRUE(linker->loadedApps().empty());
    }
}

// Message 2 without a good message 1 only lets the required module go; messages the
// module has no handler for answer 0 and change nothing.
TEST_F(StartUp, MessagesWithoutAStart)
{
    for (int message : {0, 14, 99})
        EXPECT_EQ(vexiIbApp()->entryPoint(DrRx::AppMsgCode(message), nullptr), 0) << message;
    EXPECT_TRUE(hosttest::rxEvents().empty());
    ASSERT_TRUE(load(kEnabler));
    hosttest::clearRxEvents();
    EXPECT_EQ(vexiIbApp()->entryPoint(DrRx::kUnloadAppMsg, nullptr), 0);
    EXPECT_FALSE(linker->isAppLoaded(kEnabler));
    EXPECT_EQ(eventsUntil({"unload", "VexiPixaDefImp"}), (std::vector<RxEvent>{{"unload", "VexiPixaDefImp"}}));
    EXPECT_EQ(commandLine(), "");
    // Gone, the required module is nothing to let go: another such message says nothing.
    EXPECT_EQ(vexiIbApp()->entryPoint(DrRx::kUnloadAppMsg, nullptr), 0);
    EXPECT_EQ(commandLine(), "");
}

// A lock or unlock the host refuses is shown in a stop box; the start goes on. The module
// asks to be unlocked unless it may not be unloaded.
TEST_F(StartUp, ARefusedUnlockIsShownAndTheStartGoesOn)
{
    hosttest::failLock(1);
    ASSERT_TRUE(load(kModule));
    expectOneStopBox(catalogueText(14072));
    EXPECT_TRUE(publishedApps() && publishedApps()->has(kModule));
    EXPECT_TRUE(unload(kModule));
}

TEST_F(StartUp, ARefusedLockIsShownAndTheStartGoesOn)
{
    vexiIbApp()->setUnloadable(false);
    hosttest::failLock(1);
    ASSERT_TRUE(load(kModule));
    expectOneStopBox(catalogueText(14071));
    EXPECT_FALSE(linker->isAppLocked(kModule));
}

TEST_F(StartUp, AModuleThatMayNotBeUnloadedStaysLoaded)
{
    vexiIbApp()->setUnloadable(false);
    ASSERT_TRUE(load(kModule));
    EXPECT_TRUE(linker->isAppLocked(kModule));
    EXPECT_FALSE(unload(kModule));
    EXPECT_TRUE(linker->isAppLoaded(kModule));
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
    drrxUnlockApplication(vexiIbApp()->drftAppPtr());
}

// A start refused by the application's hook or by its initApp takes back its class, its
// services and its dictionary entry, and the host gets the error.
TEST_F(StartUp, AStartRefusedByTheHookIsUndone)
{
    EXPECT_FALSE(load("Hooked"));
    EXPECT_EQ(hosttest::rxEvents(), (std::vector<RxEvent>{{"load", "Hooked 8"},
                                                           {"class+", "HookedTestApp"},
                                                           {"hierarchy", ""},
                                                           {"registry+", "VexiAppRegistry"},
                                                           {"service+", "VexiBaseServices"},
                                                           {"print", "\nHooked started."},
                                                           {"class-", "HookedTestApp"},
                                                           {"service-", "VexiBaseServices"},
                                                           {"registry-", "VexiAppRegistry"}}));
    EXPECT_FALSE(linker->isAppLoaded("Hooked"));
}

TEST_F(StartUp, AStartRefusedByInitAppIsUndone)
{
    EXPECT_FALSE(load("Initless"));
    EXPECT_TRUE(logged("class-", "InitlessTestApp"));
    EXPECT_TRUE(logged("service-", "VexiBaseServices"));
    EXPECT_TRUE(logged("registry-", "VexiAppRegistry"));
    EXPECT_EQ(publishedApps(), nullptr);
    EXPECT_EQ(baseServices(), nullptr);
    EXPECT_EQ(drrxClassDictionary()->at("InitlessTestApp"), nullptr);
}

// Applications share the base services and the dictionary: the last to go removes them.
TEST_F(StartUp, ApplicationsShareTheFramework)
{
    EXPECT_EQ(VexiAppDictionary::getApp(kModule), nullptr);
    ASSERT_TRUE(load(kModule));
    EXPECT_EQ(VexiAppDictionary::getApp("Survey"), nullptr);
    VexiBaseServices::service()->setDidDxfIn(1);
    ASSERT_TRUE(load("Survey"));
    EXPECT_EQ(VexiBaseServices::service()->didDxfIn(), 0) << "a new application clears the flag";
    EXPECT_EQ(baseServices()->dependents(), 2);
    DrArray<VexiAppDbx*> apps;
    VexiAppDictionary::getApps(apps);
    ASSERT_EQ(apps.length(), 2);
    EXPECT_STREQ(apps[0]->appName(), "Survey");
    EXPECT_EQ(apps[1], vexiIbApp());
    ASSERT_NE(publishedApps(), nullptr);
    EXPECT_EQ(publishedApps()->numEntries(), 2u);
    EXPECT_NE(VexiRmResourceManager::m_Instance->GetResourceObject("hostext_app_survey"), nullptr);

    ASSERT_TRUE(unload("Survey"));
    EXPECT_EQ(VexiRmResourceManager::m_Instance->GetResourceObject("hostext_app_survey"), nullptr);
    ASSERT_NE(baseServices(), nullptr);
    EXPECT_EQ(baseServices()->dependents(), 1);
    ASSERT_NE(publishedApps(), nullptr);
    EXPECT_EQ(publishedApps()->at(kModule), vexiIbApp());
    EXPECT_NE(VexiRmResourceManager::m_Instance->GetResourceObject("VexiIb41"), nullptr);

    ASSERT_TRUE(unload(kModule));
    EXPECT_EQ(baseServices(), nullptr);
    EXPECT_EQ(publishedApps(), nullptr);
}

// The module's required module, and the image support the enabler loads in turn, are
// not unloaded from under them by the host; the host's own load of the enabler comes and
// goes beside the module's, and outlives it.
TEST_F(StartUp, RequiredModulesStayWhileTheModulesThatNeedThemAreLoaded)
{
    ASSERT_TRUE(load(kModule));
    EXPECT_FALSE(unload(kEnabler));
    EXPECT_STREQ(linker->lastError(), "VexiPixaDefImp: VexiIb needs it");
    EXPECT_FALSE(unload("PXS"));
    EXPECT_EQ(linker->neededBy("PXS"), kEnabler);
    EXPECT_EQ(linker->loadCount(kEnabler), 1);

    ASSERT_TRUE(load(kEnabler));
    ASSERT_TRUE(unload(kEnabler));
    EXPECT_EQ(linker->neededBy(kEnabler), kModule);
    ASSERT_TRUE(load(kEnabler));
    hosttest::clearCommandLine();
    ASSERT_TRUE(unload(kModule));
    EXPECT_EQ(commandLine().find("not unloaded"), std::string::npos) << commandLine();
    EXPECT_EQ(linker->loadedApps(), (std::vector<std::string>{kEnabler, "PXS"}));
    EXPECT_EQ(linker->neededBy(kEnabler), "");
    ASSERT_TRUE(unload(kEnabler));
    EXPECT_TRUE(linker->loadedApps().empty());
}

// A second application of a running one's name is refused an entry with alert 14033 but
// starts; its unload leaves the first one's entry in place.
TEST_F(StartUp, ASecondApplicationOfTheSameNameStartsWithoutAnEntry)
{
    ASSERT_TRUE(load(kModule));
    ASSERT_TRUE(load("SameName"));
    expectOneStopBox(expectedMessage(14033, {"VexiIb"}));
    EXPECT_EQ(publishedApps()->numEntries(), 1u);
    EXPECT_EQ(baseServices()->dependents(), 2);

    ASSERT_TRUE(unload("SameName"));
    ASSERT_NE(publishedApps(), nullptr);
    EXPECT_EQ(publishedApps()->at(kModule), vexiIbApp());
    EXPECT_EQ(VexiAppDictionary::getApp(kModule), vexiIbApp());
    ASSERT_TRUE(unload(kModule));
    EXPECT_EQ(publishedApps(), nullptr);
}

TEST_F(StartUp, WithoutTheServiceDictionaryTheModuleRunsWithoutBaseServices)
{
    DrRxObject* services = drrxSysRegistry()->remove("ServiceDictionary");
    ASSERT_NE(services, nullptr);
    const bool loaded = load(kModule);
    const bool unloaded = loaded && unload(kModule);
    drrxSysRegistry()->atPut("ServiceDictionary", services);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(unloaded);
    EXPECT_FALSE(logged("service+", "VexiBaseServices"));
    EXPECT_EQ(baseServices(), nullptr);
}

// What depends on the module's application works once it has started: its messages under
// the module's name, the stub messages by the user's setting, the default sections and the
// preferences in the application's per-user key.
TEST_F(StartUp, TheApplicationsSettingsAndMessagesAfterStartUp)
{
    ASSERT_TRUE(load(kModule));
    hosttest::clearCommandLine();
    Vexi::drutPrintf(vexiIbApp(), 14086, "x%s");
    EXPECT_EQ(commandLine(), expectedMessage(14086, {"x%s"}));

    const VexiRegistryInfo* settings = vexiIbApp()->userRegistryInfo();
    ASSERT_NE(settings, nullptr);
    const struct {
        int stored;  // -1: not stored
        size_t boxes;
        bool printed;
    } cases[] = {{-1, 1, false}, {2, 0, true}, {0, 0, false}};
    for (const auto& c : cases) {
        platform::clearMessageBoxes();
        hosttest::clearCommandLine();
        if (c.stored >= 0) {
            ASSERT_TRUE(settings->writeRegistryInt("Messages", "stubmsg", c.stored));
        }
        Vexi::stubAlert("Crop");
        EXPECT_EQ(platform::shownMessageBoxes().size(), c.boxes) << c.stored;
        EXPECT_EQ(commandLine(), c.printed ? expectedMessage(14086, {"Crop"}) : "") << c.stored;
    }

    VexiRegDefs defs(nullptr, vexiIbApp(), "", "S", 0);
    EXPECT_STREQ(defs.mainSection(), "Defaults\\S");
    EXPECT_EQ(defs.regInfo(), settings);
    EXPECT_EQ(defs.getUnitDependentDouble("Width", 2.5, true), 2.5) << "both unit factors are 1";
    EXPECT_TRUE(defs.writeUnitDependentDouble("Width", 4.25, true));
    EXPECT_EQ(settings->getRegistryDouble("Defaults\\S", "Width", 0, false), 4.25);
    VexiRegDefsUiCommon common(nullptr, "Dialog");
    EXPECT_EQ(common.regInfo(), settings);
    EXPECT_STREQ(common.mainSection(), "UiDefaults\\Dialog");

    EXPECT_FALSE(VexiBasePreferences::rightClickForAppMenu(1));
    EXPECT_EQ(settings->getRegistryInt("Preferences", "RightClickForAppMenu", 7, false), 0) << "the default is stored";
    VexiBasePreferences::setRightClickForAppMenu(1, 0, 1);
    EXPECT_TRUE(VexiBasePreferences::rightClickForAppMenu(1));
}

using StartUpDeathTest = StartUpTest;

TEST_F(StartUpDeathTest, AModuleFileNameThatCannotBeHadStopsTheHost)
{
    EXPECT_DEATH(
        {
            platform::failModuleFileName(true);
            load(kModule);
        },
        "VexiAppDbx: 1");
}

// A class of another module under the name of one of the module's classes stops the host.
TEST_F(StartUpDeathTest, AnotherClassUnderAModuleClassNameStopsTheHost)
{
    DrRxClass* other = newDrRxClass("VexiBaseServices", "DrRxObject");
    EXPECT_DEATH(load(kModule), "Class mismatch");
    // The host keeps its classes for the process: the other module's goes with the test.
    deleteDrRxClass(other);
}

// The framework shuts down for good with its last application: inside the same mapping
// of the module a new start stops the host (a real unload maps the module afresh).
TEST_F(StartUpDeathTest, TheFrameworkDoesNotRestartInTheSameMapping)
{
    ASSERT_TRUE(load(kModule));
    ASSERT_TRUE(unload(kModule));
    EXPECT_DEATH(load(kModule), "Attempt to access VexiBaseServices after shutdown!");
}

}  // namespace
