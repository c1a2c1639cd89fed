#pragma once
// The application base of the product's host extension modules: a host service object
// that holds what a module knows about itself (names, paths, language, registry access)
// and turns the host's messages into an ordered start-up and shutdown with hooks. Other
// modules of the product derive their applications from it, override its hooks and find
// each other through the application dictionary.
#include "host/base/dr_array.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/services.h"
#include "hostext/export.h"
#include "hostext/framework/app/rx_class.h"
#include "platform/mfc/app.h"
#include "strings/vexi_rm_cstring.h"

class DrDbDatabase;
class DrDbObjectId;
class VexiRegistryInfo;
class VexiRmResourceObject;

class VEXI_IB_API VexiAppDbx : public DrRxService {
public:
    // The application name keys the application dictionary and, until start-up replaces
    // it with the module file's base name, names the module to the resource manager.
    VexiAppDbx(const char* applicationName, HINSTANCE moduleInstance, AFX_EXTENSION_MODULE* extensionModule);
    ~VexiAppDbx() override;
    VexiAppDbx(const VexiAppDbx&) = delete;
    VexiAppDbx& operator=(const VexiAppDbx&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiAppDbx);

    // --- Hooks, in the host's slot order after the runtime object's ---

    // 0 in the base.
    virtual DrRx::AppRetCode initApp();
    virtual DrRx::AppRetCode exitApp();
    virtual DrRx::AppRetCode initDwg();
    virtual DrRx::AppRetCode exitDwg();
    virtual DrRx::AppRetCode saveDwg();
    virtual DrRx::AppRetCode endDwg();
    virtual DrRx::AppRetCode quitDwg();
    virtual DrRx::AppRetCode config();
    virtual DrRx::AppRetCode invokeSubr();
    virtual DrRx::AppRetCode dependencyMsg();
    virtual DrRx::AppRetCode noDependencyMsg();
    virtual DrRx::AppRetCode oleUnloadAppMsg();
    virtual DrRx::AppRetCode preQuitMsg();
    // Nothing in the base.
    virtual void databaseToBeDestroyedNotify(DrDbDatabase* database);
    virtual void dxfInCompleteNotify(DrDbDatabase* database);
    virtual void dwgFileOpenedNotify(DrDbDatabase* database, char* fileName);
    virtual void endDwgOpenNotify(const char* fileName);
    virtual void blockRedefinitionNotify(const DrDbObjectId& blockId);
    // The key below the product root that holds the application's key ("Applications"),
    // and the load reasons (9).
    virtual void getRegistryInfo(VexiRmCString& keyName, DrftApp::LoadReasons& reasons);
    // The applications that must run before this one, by the names the host knows.
    virtual void getRequiredModules(DrArray<VexiRmCString>& names);
    virtual void addResourceManagerObjects();
    virtual void removeResourceManagerObjects();
    virtual VexiRmCString registryAppName();
    virtual void displayName(VexiRmCString& name);
    virtual void initRegistryInfo();
    virtual void registerClasses();
    virtual void unRegisterClasses();
    virtual void registerObjSystem();
    virtual void unRegisterObjSystem();
    virtual void registerServices();
    virtual void unRegisterServices();
    virtual void registerViews();
    virtual void unRegisterViews();
    // The host's product root key, a path that begins "Software\\".
    virtual VexiRmCString regProdRootKey();
    virtual DrRx::AppRetCode impInitAppHook();
    virtual DrRx::AppRetCode impExitAppHook();
    virtual DrRx::AppRetCode impInitDwgHook();
    virtual DrRx::AppRetCode impExitDwgHook();

    // --- The host's messages ---

    // Message 1 starts the application, 2 takes it down, 3 and 4 follow drawings, 5 to 13
    // go to their hooks; any other message answers 0 and changes nothing.
    DrRx::AppRetCode entryPoint(DrRx::AppMsgCode message, void* appPtr);
    DrRx::AppRetCode impOleUnloadAppMsg();

    // --- The language resources (called by the base services) ---

    // Makes the application's language information current in the resource manager and
    // attaches the module's resource object; first: the base services were made by this
    // call, so the string library's own resources and the codec library's message
    // language are set up too.
    void registerResourceManager(bool first);
    void unregisterResourceManager();

    // --- Version texts of the module file ---

    // Message 14096 with the application name and the four parts of the file version.
    void quickVersionInfo();
    // Messages 14092 to 14095 with the company, description, version and copyright texts
    // the module file has, then a line feed.
    void extendedVersionInfo();

    // The user's roaming and all-users folders of the product, each ending in a backslash;
    // each call recomputes the string the reference names.
    const VexiRmCString& getRoamingPath();
    const VexiRmCString& getAllUsersPath();

    // --- Accessors ---

    const VexiRmCString& appName() const { return m_appName; }
    const VexiRmCString& appPath() const { return m_appPath; }
    const VexiRmCString& appFileName() const { return m_fileName; }
    const VexiRmCString& appRegistry() const { return m_appRegistryPath; }
    const VexiRmCString& moduleName() const { return m_moduleName; }
    const VexiRmCString& supportPath() const { return m_supportPath; }
    const VexiRmCString& language() const { return m_language; }
    HINSTANCE dllInstance() const { return m_moduleInstance; }
    // Per-machine access to the application's key, and per-user access (null until the
    // registry infos are built at start-up).
    VexiRegistryInfo* appRegistryInfo() const { return m_appRegistryInfo; }
    VexiRegistryInfo* userRegistryInfo() const { return m_userRegistryInfo; }
    void* drftAppPtr() const { return m_drftAppPtr; }
    int referenceCount() const { return m_referenceCount; }
    void incrementReferenceCount() { ++m_referenceCount; }
    void decrementReferenceCount() { --m_referenceCount; }
    bool doAutoLoadCommands() const { return m_autoLoadCommands; }
    const char* versionStr() const { return "1.0"; }
    void setUnloadable(bool unloadable) { m_unloadable = unloadable; }
    // Stored with a final backslash (added unless the last character is one); an empty
    // path stays empty.
    void setSupportPath(const char* path);

protected:
    DrRx::AppRetCode impInitApp(void* appPtr);
    DrRx::AppRetCode impExitApp();
    DrRx::AppRetCode impInitDwg();
    DrRx::AppRetCode impExitDwg();
    // Names and folder of the module file; stops the host when the file name cannot be had.
    void setAppPath();
    // The registry infos, the application registry path and the language.
    void initAutoLoadRegistryInfo();
    bool loadRequiredApps();
    bool unloadRequiredApps();
    // Locked when asked to or when the module may not be unloaded; a refusal is shown.
    void lockApp(bool lock);

    bool m_unloadable = true;
    bool m_initialised = false;
    void* m_drftAppPtr = nullptr;
    VexiRmCString m_appName;
    VexiRmCString m_moduleName;
    VexiRmCString m_fileName;
    VexiRmCString m_appPath;
    VexiRmCString m_appRegistryPath;
    bool m_autoLoadCommands = false;
    int m_referenceCount = 0;
    VexiRmCString m_supportPath;
    VexiRmCString m_language;
    VexiRegistryInfo* m_appRegistryInfo = nullptr;
    VexiRegistryInfo* m_addOnsRegistryInfo = nullptr;
    VexiRegistryInfo* m_userRegistryInfo = nullptr;
    HINSTANCE m_moduleInstance;
    AFX_EXTENSION_MODULE* m_extensionModule;
};

// The host's product root key (as the host's drrxProductKey answers it).
extern "C" VEXI_IB_API const char* regProdKey();
