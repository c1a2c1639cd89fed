#pragma once
// The application base of the product's host extension modules: a host service object
// that holds what a module knows about itself (names, paths, language, registry access)
// and that the module's host messages start and stop. Other modules of the product
// derive their applications from it and find each other through the application
// dictionary.
#include "host/drdb/services.h"
#include "hostext/export.h"
#include "platform/mfc/app.h"
#include "strings/vexi_rm_cstring.h"

class VexiRegistryInfo;

class VEXI_IB_API VexiAppDbx : public DrRxService {
public:
    // The application name keys the application dictionary and, until start-up replaces
    // it with the module file's base name, names the module to the resource manager.
    VexiAppDbx(const char* applicationName, HINSTANCE moduleInstance, AFX_EXTENSION_MODULE* extensionModule);
    ~VexiAppDbx() override;
    VexiAppDbx(const VexiAppDbx&) = delete;
    VexiAppDbx& operator=(const VexiAppDbx&) = delete;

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
