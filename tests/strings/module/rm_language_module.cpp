// A module of the resource manager's tests: the host's own module or one of its language
// modules, told apart by RM_MODULE_NAME and their catalogues. Its application object
// reports its mapping and unmapping in message boxes, so the tests see the order in which
// language modules come and go.

#include "platform/message_box.h"
#include "platform/mfc/app.h"

namespace {

class LanguageModuleApp : public CWinApp {
public:
    LanguageModuleApp() : CWinApp(RM_MODULE_NAME) {}
    BOOL InitInstance() override
    {
        MessageBoxA(nullptr, "loaded", m_pszAppName, MB_OK);
        return CWinApp::InitInstance();
    }
    int ExitInstance() override
    {
        MessageBoxA(nullptr, "unloaded", m_pszAppName, MB_OK);
        return CWinApp::ExitInstance();
    }
};

}  // namespace

VEXI_MODULE_APP(LanguageModuleApp)
