// The application base: its fields, the hooks' base answers and the host's messages.
#include "hostext/framework/app/app_dbx.h"

#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/registry/registry_info.h"
#include "platform/mbcs.h"

VEXI_DEFINE_RX_MEMBERS(VexiAppDbx, "DrRxService")

VexiAppDbx::VexiAppDbx(const char* applicationName, HINSTANCE moduleInstance, AFX_EXTENSION_MODULE* extensionModule)
    : m_appName(applicationName),
      m_moduleName(applicationName),
      m_moduleInstance(moduleInstance),
      m_extensionModule(extensionModule)
{
    // Already ends in a backslash, so setSupportPath stores it as it is.
    setSupportPath("Support\\");
}

VexiAppDbx::~VexiAppDbx()
{
    // The application owns its three registry infos. Those not built yet are null, for which
    // delete does nothing.
    delete m_appRegistryInfo;
    delete m_addOnsRegistryInfo;
    delete m_userRegistryInfo;
}

void VexiAppDbx::setSupportPath(const char* path)
{
    m_supportPath = path;
    // An empty path has no last character to look at, and adding a backslash would turn it into a
    // root path.
    if (m_supportPath.IsEmpty())
        return;
    const char* start = m_supportPath;
    // The last character, found from the start so that a trail byte 0x5C of a double-byte
    // character is not taken for a backslash.
    const char* last = CharPrevA(start, start + m_supportPath.GetLength());
    // "Lib" becomes "Lib\", while "Support\" stays as it is. The pointers into the string are not
    // used after the append, which may move its buffer.
    if (*last != '\\')
        m_supportPath += '\\';
}

// The base answers success, so a derived application overrides only the messages it cares about.
// Of these, impInitDwg passes on the result of initDwg, and a result other than kRetOK from
// exitDwg stops impExitDwg early.
DrRx::AppRetCode VexiAppDbx::initApp() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::exitApp() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::initDwg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::exitDwg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::saveDwg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::endDwg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::quitDwg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::config() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::invokeSubr() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::dependencyMsg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::noDependencyMsg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::oleUnloadAppMsg() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::preQuitMsg() { return DrRx::kRetOK; }
void VexiAppDbx::databaseToBeDestroyedNotify(DrDbDatabase*) {}
void VexiAppDbx::dxfInCompleteNotify(DrDbDatabase*) {}
void VexiAppDbx::dwgFileOpenedNotify(DrDbDatabase*, char*) {}
void VexiAppDbx::endDwgOpenNotify(const char*) {}
void VexiAppDbx::blockRedefinitionNotify(const DrDbObjectId&) {}

void VexiAppDbx::getRegistryInfo(VexiRmCString& keyName, DrftApp::LoadReasons& reasons)
{
    keyName = "Applications";
    // Combining two enumerators with | gives an integer, so the result is cast back to the
    // enumeration.
    reasons = DrftApp::LoadReasons(DrftApp::kOnProxyDetection | DrftApp::kOnLoadRequest);
}

void VexiAppDbx::getRequiredModules(DrArray<VexiRmCString>&) {}
void VexiAppDbx::addResourceManagerObjects() {}
void VexiAppDbx::removeResourceManagerObjects() {}
VexiRmCString VexiAppDbx::registryAppName() { return m_appName; }
void VexiAppDbx::displayName(VexiRmCString& name) { name = m_appName; }
void VexiAppDbx::initRegistryInfo() {}
void VexiAppDbx::registerClasses() {}
void VexiAppDbx::unRegisterClasses() {}
void VexiAppDbx::registerObjSystem() {}
void VexiAppDbx::unRegisterObjSystem() {}
void VexiAppDbx::registerServices() {}
void VexiAppDbx::unRegisterServices() {}
void VexiAppDbx::registerViews() {}
void VexiAppDbx::unRegisterViews() {}
// Virtual, so an application can answer another root; the free function regProdKey still gives the
// host's own key.
VexiRmCString VexiAppDbx::regProdRootKey() { return VexiRmCString(drrxProductKey()); }
DrRx::AppRetCode VexiAppDbx::impInitAppHook() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::impExitAppHook() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::impInitDwgHook() { return DrRx::kRetOK; }
DrRx::AppRetCode VexiAppDbx::impExitDwgHook() { return DrRx::kRetOK; }

DrRx::AppRetCode VexiAppDbx::entryPoint(DrRx::AppMsgCode message, void* appPtr)
{
    // Only the start message uses appPtr. Start, unload and the drawing messages go through imp
    // functions that add ordered steps around the hooks, while most others call their hook
    // directly.
    switch (message) {
    case DrRx::kInitAppMsg:
        return impInitApp(appPtr);
    case DrRx::kUnloadAppMsg:
        return impExitApp();
    case DrRx::kLoadDwgMsg:
        return impInitDwg();
    case DrRx::kUnloadDwgMsg:
        return impExitDwg();
    case DrRx::kInvkSubrMsg:
        return invokeSubr();
    case DrRx::kCfgMsg:
        return config();
    case DrRx::kEndMsg:
        return endDwg();
    case DrRx::kQuitMsg:
        return quitDwg();
    case DrRx::kSaveMsg:
        return saveDwg();
    case DrRx::kDependencyMsg:
        return dependencyMsg();
    case DrRx::kNoDependencyMsg:
        return noDependencyMsg();
    case DrRx::kOleUnloadAppMsg:
        return impOleUnloadAppMsg();
    case DrRx::kPreQuitMsg:
        return preQuitMsg();
    default:
        // An unlisted message counts as handled, so the host gets success for it.
        return DrRx::kRetOK;
    }
}

DrRx::AppRetCode VexiAppDbx::impOleUnloadAppMsg() { return oleUnloadAppMsg(); }

DrRx::AppRetCode VexiAppDbx::impInitDwg()
{
    // Comes first so that both impInitDwgHook and initDwg run with the object system registered.
    registerObjSystem();
    // A result other than kRetOK goes straight back to the caller, and initDwg is not called.
    if (const DrRx::AppRetCode hook = impInitDwgHook(); hook != DrRx::kRetOK)
        return hook;
    return initDwg();
}

DrRx::AppRetCode VexiAppDbx::impExitDwg()
{
    // Takes the steps of impInitDwg with the object system last. If the hook or exitDwg answers
    // anything but kRetOK, that code is returned and the object system stays registered.
    if (const DrRx::AppRetCode hook = impExitDwgHook(); hook != DrRx::kRetOK)
        return hook;
    if (const DrRx::AppRetCode result = exitDwg(); result != DrRx::kRetOK)
        return result;
    // Reached only when both steps above succeeded, so they can still use the object system.
    unRegisterObjSystem();
    return DrRx::kRetOK;
}

const char* regProdKey() { return drrxProductKey(); }
