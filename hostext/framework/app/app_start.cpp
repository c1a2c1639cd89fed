// Start-up and shutdown of an application in the host (messages 1 and 2): module paths,
// required applications, classes, the dictionary entry, services, hooks and the lock.
#include "hostext/framework/app/app_dbx.h"

#include "host/drdb/output.h"
#include "hostext/framework/app/app_dictionary.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/vexi.h"
#include "platform/modules.h"

#include <string>

namespace {

constexpr unsigned kLoaded = 14053;
constexpr unsigned kUnloaded = 14089;
constexpr unsigned kLockRefused = 14071;
constexpr unsigned kUnlockRefused = 14072;
// Room for any path of this system; a name cut to this size is as good as none.
constexpr DWORD kFileNameCapacity = 4096;

DrRxDynamicLinker* dynamicLinker()
{
    DrRxDictionary* system = drrxSysRegistry();
    DrRxObject* linker = system ? system->at("DynamicLinker") : nullptr;
    return linker && linker->isKindOf(DrRxDynamicLinker::desc()) ? static_cast<DrRxDynamicLinker*>(linker) : nullptr;
}

bool loadByName(const char* name)
{
    DrRxDynamicLinker* linker = dynamicLinker();
    if (!linker)
        return false;
    try {
        return linker->loadApp(name, DrftApp::kOnLoadRequest, true, false);
    } catch (...) {
        // The host reports some refusals by throwing: the module is not loaded.
        return false;
    }
}

bool unloadByName(const char* name)
{
    DrRxDynamicLinker* linker = dynamicLinker();
    if (!linker)
        return false;
    // A module that is not loaded (it did not load, or went already) is let go already.
    if (!linker->isAppLoaded(name))
        return true;
    try {
        return linker->unloadApp(name, false);
    } catch (...) {
        return false;
    }
}

DrArray<VexiRmCString> requiredModules(VexiAppDbx& app)
{
    DrArray<VexiRmCString> names(0, 8);
    app.getRequiredModules(names);
    return names;
}

}  // namespace

void VexiAppDbx::setAppPath()
{
    char buffer[kFileNameCapacity] = "";
    const DWORD length = GetModuleFileNameA(m_moduleInstance, buffer, kFileNameCapacity);
    if (length == 0 || length >= kFileNameCapacity)
        drrx_abort("VexiAppDbx: 1");
    m_fileName = buffer;
    const std::string file = buffer;
    const size_t separator = file.find_last_of("/\\");
    m_appPath = separator == std::string::npos ? "" : file.substr(0, separator + 1).c_str();
    // The module's base name as its side files are named: no folder, no extension, and
    // not the loader's "lib" in front.
    const std::string sideFile = platform::moduleSideFile(file, "");
    m_moduleName = sideFile.substr(sideFile.find_last_of("/\\") + 1).c_str();
}

bool VexiAppDbx::loadRequiredApps()
{
    const DrArray<VexiRmCString> names = requiredModules(*this);
    for (int i = 0; i < names.length(); ++i) {
        const char* name = names[i];
        if (!loadByName(name)) {
            drutPrintf("\nRequired application \"%s\" not loaded.", name);
            return false;
        }
        if (VexiAppDbx* required = VexiAppDictionary::getApp(name))
            required->incrementReferenceCount();
    }
    return true;
}

bool VexiAppDbx::unloadRequiredApps()
{
    const DrArray<VexiRmCString> names = requiredModules(*this);
    for (int i = 0; i < names.length(); ++i) {
        const char* name = names[i];
        if (VexiAppDbx* required = VexiAppDictionary::getApp(name))
            required->decrementReferenceCount();
        if (!unloadByName(name))
            drutPrintf("\nRequired application \"%s\" not unloaded.", name);
    }
    return true;
}

void VexiAppDbx::lockApp(bool lock)
{
    if (lock || !m_unloadable) {
        if (!drrxLockApplication(m_drftAppPtr))
            Vexi::stopAlertBox(hostext::moduleMessage(kLockRefused));
    } else if (!drrxUnlockApplication(m_drftAppPtr)) {
        Vexi::stopAlertBox(hostext::moduleMessage(kUnlockRefused));
    }
}

DrRx::AppRetCode VexiAppDbx::impInitApp(void* appPtr)
{
    m_drftAppPtr = appPtr;
    setAppPath();
    initAutoLoadRegistryInfo();
    if (!loadRequiredApps())
        return DrRx::kRetError;
    registerClasses();
    drrxBuildClassHierarchy();
    VexiAppDictionary::registerApp(this);
    registerServices();
    Vexi::drutPrintf(this, kLoaded, static_cast<const char*>(m_appName));
    if (impInitAppHook() == DrRx::kRetError || initApp() == DrRx::kRetError) {
        unRegisterClasses();
        unRegisterServices();
        VexiAppDictionary::unRegisterApp(this);
        return DrRx::kRetError;
    }
    registerViews();
    lockApp(false);
    m_initialised = true;
    return DrRx::kRetOK;
}

DrRx::AppRetCode VexiAppDbx::impExitApp()
{
    if (m_initialised) {
        Vexi::drutPrintf(this, kUnloaded, static_cast<const char*>(m_appName));
        exitApp();
        impExitAppHook();
        unRegisterViews();
        unRegisterServices();
        VexiAppDictionary::unRegisterApp(this);
        unRegisterClasses();
        m_initialised = false;
    }
    return unloadRequiredApps() ? DrRx::kRetOK : DrRx::kRetError;
}
