// The application base away from the host's linker: support path, the host's messages to
// their hooks, the language and folders from the registry, the module file's version texts.
#include "hostext/framework/app/app_dbx.h"

#include "hostext/framework/app/module_app.h"
#include "hostext/framework/registry/registry_info.h"
#include "tests/hostext/hostext_fixture.h"

#include <string>
#include <vector>

namespace {

using hostexttest::expectedMessage;
using hostexttest::HostExtTest;
using hostexttest::setRegistryText;

// The registry writes below and the expected application key are both built on this root, so it
// has to be the product key that initAutoLoadRegistryInfo arrives at.
const std::string kProductRoot = "Software\\Kestrova\\Planora\\R16.0";

// An application whose start-up steps the tests run one by one, and which records the
// hooks the host's messages reach.
class StepApp : public VexiAppDbx {
public:
    // The name given here becomes the last part of the application's registry key, so
    // appRegistry() is expected to end in "\Applications\Survey".
    StepApp() : VexiAppDbx("Survey", nullptr, nullptr) {}
    using VexiAppDbx::initAutoLoadRegistryInfo;

    // Hook names in the order they were reached. The tests compare the whole list, so an extra
    // hook, a lost one or a swapped pair fails.
    std::vector<std::string> calls;
    // What every hook that goes through record() returns. It starts as kRetOK so that a message
    // runs through its whole chain; the refusing case sets it to kRetError.
    DrRx::AppRetCode answer = DrRx::kRetOK;

    // The name is logged before the answer goes back, so a hook that refuses still appears in
    // calls.
    DrRx::AppRetCode record(const char* call)
    {
        calls.emplace_back(call);
        return answer;
    }
    DrRx::AppRetCode initDwg() override { return record("initDwg"); }
    DrRx::AppRetCode exitDwg() override { return record("exitDwg"); }
    DrRx::AppRetCode saveDwg() override { return record("saveDwg"); }
    DrRx::AppRetCode endDwg() override { return record("endDwg"); }
    DrRx::AppRetCode quitDwg() override { return record("quitDwg"); }
    DrRx::AppRetCode config() override { return record("config"); }
    DrRx::AppRetCode invokeSubr() override { return record("invokeSubr"); }
    DrRx::AppRetCode dependencyMsg() override { return record("dependencyMsg"); }
    DrRx::AppRetCode noDependencyMsg() override { return record("noDependencyMsg"); }
    DrRx::AppRetCode oleUnloadAppMsg() override { return record("oleUnloadAppMsg"); }
    DrRx::AppRetCode preQuitMsg() override { return record("preQuitMsg"); }
    DrRx::AppRetCode impInitDwgHook() override { return record("impInitDwgHook"); }
    DrRx::AppRetCode impExitDwgHook() override { return record("impExitDwgHook"); }
    // This hook and the next return nothing and so cannot stop a message; they log directly
    // instead of going through record().
    void registerObjSystem() override { calls.emplace_back("registerObjSystem"); }
    void unRegisterObjSystem() override { calls.emplace_back("unRegisterObjSystem"); }
};

using AppDbx = HostExtTest;

TEST_F(AppDbx, SupportPathsEndInABackslash)
{
    StepApp app;
    EXPECT_STREQ(app.supportPath(), "Support\\");
    // An empty path stays empty instead of turning into a lone backslash, a path that ends in one
    // gets no second, and "a\b" shows that a backslash further in does not count.
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"", ""}, {"Data", "Data\\"}, {"Data\\", "Data\\"}, {"a\\b", "a\\b\\"}};
    for (const auto& c : cases) {
        app.setSupportPath(c.given);
        EXPECT_STREQ(app.supportPath(), c.stored) << c.given;
    }
}

// Messages 3 to 13 reach their hooks; the drawing hooks stop a message when they answer
// other than 0; any other message answers 0 and reaches nothing.
TEST_F(AppDbx, TheHostsMessagesReachTheirHooks)
{
    // Calls are listed in the order expected. Unloading (4) runs the imp hook before exitDwg and
    // leaves unRegisterObjSystem to the end, because loading (3) begins with registerObjSystem.
    const struct {
        int message;
        std::vector<std::string> calls;
    } cases[] = {
        {3, {"registerObjSystem", "impInitDwgHook", "initDwg"}},
        {4, {"impExitDwgHook", "exitDwg", "unRegisterObjSystem"}},
        {5, {"invokeSubr"}},
        {6, {"config"}},
        {7, {"endDwg"}},
        {8, {"quitDwg"}},
        {9, {"saveDwg"}},
        {10, {"dependencyMsg"}},
        {11, {"noDependencyMsg"}},
        {12, {"oleUnloadAppMsg"}},
        {13, {"preQuitMsg"}},
        {0, {}},
        {14, {}},
        {-1, {}},
    };
    // Each message gets a fresh application, so calls holds the hooks of that message and nothing
    // from the row before.
    for (const auto& c : cases) {
        StepApp app;
        EXPECT_EQ(app.entryPoint(DrRx::AppMsgCode(c.message), nullptr), DrRx::kRetOK) << c.message;
        EXPECT_EQ(app.calls, c.calls) << c.message;
    }
    // One application takes both messages, so its log runs on. Loading logs registerObjSystem,
    // which has no answer to give, then stops at impInitDwgHook before initDwg. Unloading stops at
    // impExitDwgHook, so neither exitDwg nor unRegisterObjSystem is reached.
    StepApp refusing;
    refusing.answer = DrRx::kRetError;
    EXPECT_EQ(refusing.entryPoint(DrRx::kLoadDwgMsg, nullptr), DrRx::kRetError);
    EXPECT_EQ(refusing.entryPoint(DrRx::kUnloadDwgMsg, nullptr), DrRx::kRetError);
    EXPECT_EQ(refusing.calls, (std::vector<std::string>{"registerObjSystem", "impInitDwgHook", "impExitDwgHook"}));
}

// The language comes from the add-ons, then the enablers' key, then the host product's own
// value, then "enu".
TEST_F(AppDbx, TheLanguageFallsBackInOrder)
{
    const std::string addOns = kProductRoot + "\\Add-Ons\\Gridmoor";
    const std::string enablers = "Software\\Kestrova\\Enablers\\Kestrova Gridmoor 2005";
    // The same key as kProductRoot, spelled out; the add-ons key lies below it.
    const std::string product = "Software\\Kestrova\\Planora\\R16.0";
    // A null entry means that the value is not written. Each row drops the source that won the row
    // before, so the next one in line has to answer.
    const struct {
        const char* addOns;
        const char* enablers;
        const char* product;
        const char* language;
    } cases[] = {
        {"deu", "fra", "ita", "deu"},
        {nullptr, "fra", "ita", "fra"},
        {nullptr, nullptr, "ita", "ita"},
        {nullptr, nullptr, nullptr, "enu"},
    };
    for (const auto& c : cases) {
        // Every row starts with an empty registry store of its own; otherwise "deu" from the first
        // row would still win in the second.
        PixaTest::TemporaryFolder store;
        platform::setRegistryRoot(store.path());
        if (c.addOns)
            setRegistryText(HKEY_LOCAL_MACHINE, addOns, "LangAbbrev", c.addOns);
        if (c.enablers)
            setRegistryText(HKEY_LOCAL_MACHINE, enablers, "LangAbbrev", c.enablers);
        if (c.product)
            setRegistryText(HKEY_LOCAL_MACHINE, product, "LangAbbrev", c.product);
        StepApp app;
        // This call sets the language, the application key and both registry infos, so it has to
        // follow the registry writes and come before the questions.
        app.initAutoLoadRegistryInfo();
        EXPECT_STREQ(app.language(), c.language);
        EXPECT_STREQ(app.appRegistry(), (kProductRoot + "\\Applications\\Survey").c_str());
        // An assertion that ends the test, because the next line dereferences the pointer.
        ASSERT_NE(app.userRegistryInfo(), nullptr);
        EXPECT_EQ(app.userRegistryInfo()->root(), HKEY_CURRENT_USER);
        EXPECT_EQ(app.appRegistryInfo()->root(), HKEY_LOCAL_MACHINE);
        // The root is taken back before the temporary folder is removed at the end of this pass.
        platform::setRegistryRoot("");
    }
}

// The roaming and all-users folders: from the host before the registry infos exist, then
// through the product code and the per-user data it names.
TEST_F(AppDbx, RoamingAndAllUsersFolders)
{
    StepApp app;
    // Without registry infos the host's text comes back unchanged, with no backslash added, while
    // the all-users folder is empty.
    hosttest::servicesAnswers().roamableRoot = "/home/u/.config/Planora/";
    EXPECT_STREQ(app.getRoamingPath(), "/home/u/.config/Planora/");
    EXPECT_STREQ(app.getAllUsersPath(), "");
    // With the host's answer gone, the paths further down can come from the registry alone.
    hosttest::resetServicesAnswers();

    setRegistryText(HKEY_LOCAL_MACHINE, kProductRoot + "\\Add-Ons\\Gridmoor", "LangAbbrev", "enu");
    setRegistryText(HKEY_LOCAL_MACHINE, kProductRoot + "\\Add-Ons\\Gridmoor", "ProductCode", "PC-1");
    app.initAutoLoadRegistryInfo();
    // The product code is known by now, but UserData has no value of that name, so the lookup ends
    // early with an empty path.
    EXPECT_STREQ(app.getRoamingPath(), "") << "no per-user data yet";
    // The lookup goes in steps: ProductCode gives "PC-1", the UserData value of that name gives a
    // key, and that key under the current user holds both folders.
    setRegistryText(HKEY_LOCAL_MACHINE, kProductRoot + "\\UserData", "PC-1", "Software\\Kestrova\\Planora\\Users\\U1");
    setRegistryText(HKEY_CURRENT_USER, "Software\\Kestrova\\Planora\\Users\\U1", "RoamableRootFolder", "/home/u/roam");
    setRegistryText(HKEY_CURRENT_USER, "Software\\Kestrova\\Planora\\Users\\U1", "PerMachineRootFolder", "/srv/all");
    // The values were written after initAutoLoadRegistryInfo, so the lookup happens when the path
    // is asked for. Unlike the host's text, the result gets a closing backslash.
    EXPECT_STREQ(app.getRoamingPath(), "/home/u/roam\\");
    EXPECT_STREQ(app.getAllUsersPath(), "/srv/all\\");
}

// The version texts come from the module file's version side file.
TEST_F(AppDbx, VersionTextsOfTheModuleFile)
{
    VexiAppDbx* module = vexiIbApp();
    ASSERT_NE(module, nullptr);
    module->quickVersionInfo();
    EXPECT_EQ(commandLine(), expectedMessage(14096, {"VexiIb", "4", "1", "0", "0"}));
    hosttest::clearCommandLine();
    module->extendedVersionInfo();
    EXPECT_EQ(commandLine(),
              expectedMessage(14092, {"Kestrova"}) +
                  expectedMessage(14093, {"Raster image services of the Gridmoor host extension"}) +
                  expectedMessage(14094, {"4.1.0.0"}) + expectedMessage(14095, {"Copyright (C) Kestrova"}) + "\n");

    // A module file without a version block shows no texts.
    hosttest::clearCommandLine();
    StepApp app;
    app.quickVersionInfo();
    app.extendedVersionInfo();
    // What remains is the newline that also closes the extended output above.
    EXPECT_EQ(commandLine(), "\n");
}

}  // namespace
