#pragma once
// The host's dynamic linker: loads application modules by name, sends them the host's
// messages and unloads them when the last user lets go.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "host/drdb/rx_object.h"

namespace DrRx {
enum AppMsgCode : int {
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDwgMsg = 3,
    kUnloadDwgMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
    kDependencyMsg = 10,
    kNoDependencyMsg = 11,
    kOleUnloadAppMsg = 12,
    kPreQuitMsg = 13,
};
enum AppRetCode : int { kRetOK = 0, kRetError = 3 };
}  // namespace DrRx

namespace DrftApp {
enum LoadReasons : int {
    kOnProxyDetection = 0x01,
    kOnDrftStartup = 0x02,
    kOnCommandInvocation = 0x04,
    kOnLoadRequest = 0x08,
    kLoadDisabled = 0x10,
    kTransparentlyLoadable = 0x20,
};
}  // namespace DrftApp

// The API version a module must answer from drrxGetApiVersion.
constexpr int kDrrxApiVersion = 16;

class DRDB_API DrRxDynamicLinker : public DrRxObject {
public:
    DrRxDynamicLinker();
    ~DrRxDynamicLinker() override;
    DRRX_DECLARE_MEMBERS(DrRxDynamicLinker);

    virtual bool loadApp(const char* appName, DrftApp::LoadReasons reason, bool print,
                         bool asCmd);
    virtual bool unloadApp(const char* appName, bool print);
    virtual bool registerModuleHandle(void* handle);

    // Sends a message to every loaded application, in load order, each with its own
    // application pointer; the drawing messages (3, 4, 9, 13, 8) go this way.
    void sendAppMessage(DrRx::AppMsgCode message);
    bool isAppLoaded(const char* appName) const;
    bool isAppLocked(const char* appName) const;
    // Whether the application's last unload would unmap code that an object of an open
    // drawing, or a part of one, runs: such an unload is refused, as it would leave them
    // calling into nothing. A module the program itself links stays mapped.
    bool unloadStrandsObjects(const char* appName) const;
    int loadCount(const char* appName) const;
    // The loaded application whose load keeps the application loaded when the host holds
    // no load of its own: the host's unload is refused while it is loaded, as its code
    // would call into nothing. Empty when the host may unload it. An application takes
    // back the loads it asked for while it handled a message.
    std::string neededBy(const char* appName) const;
    // The loaded applications' names, in load order.
    std::vector<std::string> loadedApps() const;
    // Why the last load failed (the loader's text or what the module lacked), or why the
    // last unload was refused for the drawings' objects or for the application needing it.
    const char* lastError() const { return lastError_.c_str(); }

    struct App;
    App* findByPointer(const void* appPtr) const;

private:
    App* find(const char* appName) const;
    bool open(App& app);
    void close(App& app);
    void forgetHolder(const std::string& holder);
    std::vector<std::unique_ptr<App>> apps_;
    std::string lastError_;
};

DRDB_API DrRxDynamicLinker* drrxDynamicLinker();
DRDB_API Drft::ErrorStatus drrxRegisterAppMDIAware(void* appPtr);
DRDB_API bool drrxLockApplication(void* appPtr);
DRDB_API bool drrxUnlockApplication(void* appPtr);
DRDB_API bool drrxApplicationIsLocked(const char* appName);

class DrDbObject;
// A host library whose drawing objects hand their work to parts that applications make
// (the image objects' implementation chains) adds a finder: it appends the type of each
// such part of the object, so that the linker sees whose code the object runs.
using DrRxObjectPartsFinder = void (*)(const DrDbObject* object, std::vector<const std::type_info*>& parts);
DRDB_API void drrxAddObjectPartsFinder(DrRxObjectPartsFinder finder);
