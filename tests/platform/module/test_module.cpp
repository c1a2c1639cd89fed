// A module loaded by the platform tests as the host loads its modules. Its application
// object reports start and end through message boxes, which the tests read back.

#include "platform/message_box.h"
#include "platform/mfc/app.h"

#include <string>

// An exported inline variable would be made unique across the process by default and keep the
// module mapped after dlclose; the host-module build must prevent that, so each load
// starts from a fresh count.
__attribute__((visibility("default"))) inline int g_starts = 0;

namespace {

class TestModuleApp : public CWinApp {
public:
    TestModuleApp() : CWinApp("TestModule") {}
    BOOL InitInstance() override
    {
        ++g_starts;
        const std::string text = "InitInstance " + std::to_string(g_starts) + (m_hInstance ? " handle" : " none");
        MessageBoxA(nullptr, text.c_str(), m_pszAppName, MB_OK);
        return CWinApp::InitInstance();
    }
    int ExitInstance() override
    {
        MessageBoxA(nullptr, "ExitInstance", m_pszAppName, MB_OK);
        return CWinApp::ExitInstance();
    }
};

}  // namespace

VEXI_MODULE_APP(TestModuleApp)

extern "C" __attribute__((visibility("default"))) HINSTANCE vexiTestModuleInstance()
{
    return vexiModuleApp().m_hInstance;
}
