#pragma once
// The MFC application object of a module and the framework's module records. A module
// declares its application class with VEXI_MODULE_APP: the object is built and its
// InitInstance run when the module is mapped (at dlopen, or at start for the program),
// and ExitInstance run and the object destroyed when it is unmapped (at dlclose).

#include "platform/export.h"
#include "platform/mfc/object.h"
#include "platform/win_types.h"

#include <new>

class VEXI_PLATFORM_API CWinApp : public CObject {
public:
    explicit CWinApp(LPCSTR appName = nullptr) : m_pszAppName(appName) {}
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // The module the object belongs to; set before InitInstance.
    HINSTANCE m_hInstance = nullptr;
    LPCSTR m_pszAppName;
    // The application's help file, a C-runtime heap text the object frees (null: none).
    LPCSTR m_pszHelpFilePath = nullptr;
};

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
};

// Records a module as an extension module of the framework; TRUE.
VEXI_PLATFORM_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
VEXI_PLATFORM_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// The module whose strings the framework loads (AfxFormatString1, AfxMessageBox by id):
// process-wide, the main program until set.
VEXI_PLATFORM_API HINSTANCE AfxGetResourceHandle();
VEXI_PLATFORM_API void AfxSetResourceHandle(HINSTANCE module);

namespace platform::mfc {

// What VEXI_MODULE_APP's load and unload run.
VEXI_PLATFORM_API void startModuleApp(CWinApp& app, const void* moduleAddress);
VEXI_PLATFORM_API void endModuleApp(CWinApp& app);

}  // namespace platform::mfc

// One per module, at namespace scope. The object lives in static storage of the module
// and is reached through AppClass& vexiModuleApp().
#define VEXI_MODULE_APP(AppClass)                                                          \
    namespace {                                                                            \
    alignas(AppClass) unsigned char vexiModuleAppStorage[sizeof(AppClass)];                 \
    AppClass* vexiModuleAppObject = nullptr;                                               \
    __attribute__((constructor)) void vexiModuleAppLoad()                                  \
    {                                                                                      \
        vexiModuleAppObject = new (vexiModuleAppStorage) AppClass();                       \
        ::platform::mfc::startModuleApp(*vexiModuleAppObject,                              \
                                        reinterpret_cast<const void*>(&vexiModuleAppLoad));\
    }                                                                                      \
    __attribute__((destructor)) void vexiModuleAppUnload()                                 \
    {                                                                                      \
        ::platform::mfc::endModuleApp(*vexiModuleAppObject);                               \
        vexiModuleAppObject->~AppClass();                                                  \
        vexiModuleAppObject = nullptr;                                                     \
    }                                                                                      \
    }                                                                                      \
    [[maybe_unused]] static AppClass& vexiModuleApp() { return *vexiModuleAppObject; }
