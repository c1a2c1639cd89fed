#include "platform/mfc/app.h"
#include "platform/modules.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<HINSTANCE> g_resourceModule{nullptr};

}  // namespace

CWinApp::~CWinApp()
{
    std::free(const_cast<char*>(m_pszHelpFilePath));
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module)
{
    state.bInitialized = TRUE;
    state.hModule = module;
    state.hResource = module;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL)
{
    state.bInitialized = FALSE;
}

HINSTANCE AfxGetResourceHandle()
{
    HINSTANCE module = g_resourceModule.load();
    return module ? module : GetModuleHandleA(nullptr);
}

void AfxSetResourceHandle(HINSTANCE module)
{
    g_resourceModule.store(module);
}

namespace platform::mfc {

void startModuleApp(CWinApp& app, const void* moduleAddress)
{
    app.m_hInstance = moduleContaining(moduleAddress);
    // A module cannot refuse its own mapping here; what InitInstance answers is its own
    // business, as its state tells its callers.
    app.InitInstance();
}

void endModuleApp(CWinApp& app)
{
    app.ExitInstance();
}

}  // namespace platform::mfc
