// The string library's own module: registered with the framework when it is mapped, its
// handle and its resource object's name recorded, and the five C functions the modules
// start and end the resource manager with.

#include "platform/mfc/messages.h"
#include "platform/modules.h"
#include "strings/resource_manager.h"

namespace {

AFX_EXTENSION_MODULE g_extension{};
HINSTANCE g_instance = nullptr;
const char* g_name = "";

class VexiRmModule : public CWinApp {
public:
    VexiRmModule() : CWinApp("VexiRm") {}
    BOOL InitInstance() override
    {
        AfxInitExtensionModule(g_extension, m_hInstance);
        g_instance = m_hInstance;
        g_name = "VexiRm";
        return CWinApp::InitInstance();
    }
    int ExitInstance() override
    {
        AfxTermExtensionModule(g_extension);
        return CWinApp::ExitInstance();
    }
};

}  // namespace

VEXI_MODULE_APP(VexiRmModule)

extern "C" {

const char* vexiRmName() { return g_name; }

HINSTANCE vexiRmDllInstance() { return g_instance; }

int VexiRmInit(VexiRmInformation* information)
{
    VexiRmResourceManager* manager = VexiRmResourceManager::Instance();
    if (!manager) {
        return 0;
    }
    auto* own = new VexiRmResourceObjectNormalDll(VexiCString(vexiRmName()), vexiRmDllInstance(), vexiRmDllInstance());
    if (information) {
        manager->AttachInformation(information);
    }
    const int result = manager->AttachResourceObject(own);
    if (result == 0) {
        delete own;  // its destructor takes it off the manager's list
    }
    return result;
}

void VexiRmExit()
{
    if (VexiRmResourceManager* manager = VexiRmResourceManager::Instance()) {
        delete manager->DetachResourceObject(VexiCString(vexiRmName()));
    }
}

void AssertWithErrorMessage(int show, unsigned id)
{
    if (!show) {
        return;
    }
    VexiCString text;
    if (text.LoadStringA(vexiRmDllInstance(), id)) {
        AfxMessageBox(text, MB_OK);
    }
}

}  // extern "C"
