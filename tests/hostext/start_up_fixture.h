#pragma once
// The host extension module started and stopped by the host's linker as the host does it,
// with the object enabler and the product's other test applications loaded by their
// module files, and the host's runtime event log to pin the order of what happens.
#include "test_paths.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/hooks.h"
#include "host/drdb/services.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "strings/resource_manager.h"
#include "tests/hostext/hostext_fixture.h"

#include <string>
#include <vector>

namespace hostexttest {

inline const char* const kModule = "VexiIb";
inline const char* const kEnabler = "VexiPixaDefImp";

class StartUpTest : public HostExtTest {
protected:
    StartUpTest() { m_withResources = false; }

    void SetUp() override
    {
        HostExtTest::SetUp();
        // The enabler's engine keeps a checkpoint file in the host's temporary folder from
        // its load to its unload: a test process that dies loaded (the death tests) leaves
        // it in the test's folder, not in the system's.
        hosttest::servicesAnswers().tempFolder = m_folder.path() + "/";
        hosttest::setAppFile(kModule, HOSTEXT_MODULE);
        hosttest::setAppFile(kEnabler, HOSTEXT_ENABLER_MODULE);
        for (const auto& [name, file] : testApps())
            hosttest::setAppFile(name, file);
        hosttest::clearRxEvents();
        hosttest::clearLinkerMessages();
    }

    void TearDown() override
    {
        for (const std::string& name : linker->loadedApps())
            while (linker->isAppLoaded(name.c_str()) && linker->unloadApp(name.c_str(), false)) {
            }
        hosttest::setAppFile(kModule, "");
        hosttest::setAppFile(kEnabler, "");
        for (const auto& [name, file] : testApps())
            hosttest::setAppFile(name, "");
        hosttest::servicesAnswers().tempFolder.clear();
        HostExtTest::TearDown();
    }

    // The product's other applications by the names the linker knows them under.
    static std::vector<std::pair<std::string, std::string>> testApps()
    {
        return {{"Survey", HOSTEXT_APP_SURVEY},
                {"SameName", HOSTEXT_APP_SAME},
                {"Hooked", HOSTEXT_APP_HOOK},
                {"Initless", HOSTEXT_APP_INIT}};
    }

    bool load(const char* name) { return linker->loadApp(name, DrftApp::kOnLoadRequest, true, true); }
    bool unload(const char* name) { return linker->unloadApp(name, true); }

    // The application dictionary as the host's system registry publishes it.
    static DrRxDictionary* publishedApps()
    {
        return dynamic_cast<DrRxDictionary*>(drrxSysRegistry()->at("VexiAppRegistry"));
    }
    static DrRxService* baseServices()
    {
        return dynamic_cast<DrRxService*>(drrxServiceDictionary()->at("VexiBaseServices"));
    }

    // The log from the first event of that kind and name on (empty when there is none).
    static std::vector<hosttest::RxEvent> eventsFrom(const hosttest::RxEvent& first)
    {
        const std::vector<hosttest::RxEvent> events = hosttest::rxEvents();
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == first)
                return std::vector<hosttest::RxEvent>(events.begin() + long(i), events.end());
        return {};
    }
    // The log up to and with the first event of that kind and name.
    static std::vector<hosttest::RxEvent> eventsUntil(const hosttest::RxEvent& last)
    {
        std::vector<hosttest::RxEvent> events = hosttest::rxEvents();
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == last) {
                events.resize(i + 1);
                break;
            }
        return events;
    }
    // Exactly one box was shown: a stop box with the text.
    static void expectOneStopBox(const std::string& text)
    {
        const std::vector<platform::MessageBoxRecord> boxes = platform::shownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].style, 0x10u);
    }
    static bool logged(const std::string& event, const std::string& name)
    {
        for (const hosttest::RxEvent& e : hosttest::rxEvents())
            if (e.event == event && e.name == name)
                return true;
        return false;
    }

    DrRxDynamicLinker* linker = drrxDynamicLinker();
};

}  // namespace hostexttest
