#include "host/drdb/dynamic_linker.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "host/drdb/database_p.h"
#include "host/drdb/hooks.h"
#include "host/drdb/rx_builtin_p.h"

namespace fs = std::filesystem;

struct DrRxDynamicLinker::App {
    std::string name;
    std::string file;
    void* handle = nullptr;  // null for the built-in image-support module
    int (*entryPoint)(int, void*) = nullptr;
    int count = 0;
    bool locked = false;
    bool mdiAware = false;
    int reason = 0;
    bool print = false;
    bool programLinks = false;  // the program links it: unloading leaves it mapped
    // The loaded applications that loaded it, once a load each: their loads are theirs to
    // take back. The rest of count is the host's.
    std::multiset<std::string> holders;
};

namespace {

// The image-support module lives inside the host libraries; loading it only counts.
constexpr const char* kBuiltinApp = "PXS";

struct Fault {
    hosttest::LoadFault kind = hosttest::LoadFault::none;
    int count = 0;
};
std::map<std::string, std::string> g_appFiles;
std::map<std::string, Fault> g_loadFaults;
std::map<std::string, int> g_unloadFaults;
std::vector<hosttest::LinkerMessage> g_messages;
int g_lockFaults = 0;
// The applications hearing a message now, the innermost last: a load or an unload asked
// while one handles its message is that application's own.
std::vector<std::string> g_delivering;

bool takeFault(std::map<std::string, int>& faults, const std::string& name)
{
    auto found = faults.find(name);
    if (found == faults.end() || found->second <= 0)
        return false;
    --found->second;
    return true;
}

std::string moduleFileName(const std::string& appName)
{
    if (appName == "VexiPixaDefImp" || appName == "VexiIb")
        return "lib" + appName + "41.so";
    return "lib" + appName + ".so";
}

fs::path mainProgramFolder()
{
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : exe.parent_path();
}

// Beside the main program, in ../lib from it, then on PLANORA_MODULE_PATH.
std::string resolve(const std::string& appName)
{
    if (auto set = g_appFiles.find(appName); set != g_appFiles.end())
        return set->second;
    if (appName.find('/') != std::string::npos)
        return appName;
    const std::string file = moduleFileName(appName);
    std::vector<fs::path> folders;
    if (fs::path main = mainProgramFolder(); !main.empty()) {
        folders.push_back(main);
        folders.push_back(main.parent_path() / "lib");
    }
    if (const char* path = std::getenv("PLANORA_MODULE_PATH")) {
        std::string list = path;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                folders.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (fs::is_regular_file(folder / file, error))
            return (folder / file).string();
    }
    return file;
}

std::string canonicalFile(const std::string& file)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(file, error);
    return error ? file : canonical.string();
}

int addProgramObject(dl_phdr_info* info, size_t, void* names)
{
    if (info->dlpi_name && *info->dlpi_name)
        static_cast<std::set<std::string>*>(names)->insert(canonicalFile(info->dlpi_name));
    return 0;
}

// The shared objects the program itself links, mapped before any initialiser of the host
// runs: a module among them is never unmapped by its unload.
const std::set<std::string>& programObjects()
{
    static const std::set<std::string> names = [] {
        std::set<std::string> found;
        dl_iterate_phdr(&addProgramObject, &found);
        return found;
    }();
    return names;
}
[[maybe_unused]] const bool g_programObjectsTaken = !programObjects().empty();

int send(DrRxDynamicLinker::App& app, int message)
{
    g_messages.push_back({app.name, message, &app});
    g_delivering.push_back(app.name);
    struct Delivered {
        ~Delivered() { g_delivering.pop_back(); }
    } delivered;
    return app.entryPoint(message, &app);
}

// Who asks for a load or an unload: the application handling a message, or the host (empty).
std::string asker() { return g_delivering.empty() ? std::string() : g_delivering.back(); }

}  // namespace

DrRxDynamicLinker::DrRxDynamicLinker() = default;
DrRxDynamicLinker::~DrRxDynamicLinker() = default;
DrRxClass* DrRxDynamicLinker::isA() const { return desc(); }
DrRxClass* DrRxDynamicLinker::desc()
{
    return drrx::builtinClass("DrRxDynamicLinker", "DrRxObject");
}

DrRxDynamicLinker* drrxDynamicLinker()
{
    return static_cast<DrRxDynamicLinker*>(drrxSysRegistry()->at("DynamicLinker"));
}

DrRxDynamicLinker::App* DrRxDynamicLinker::find(const char* appName) const
{
    for (const auto& app : apps_)
        if (appName && app->name == appName)
            return app.get();
    return nullptr;
}

DrRxDynamicLinker::App* DrRxDynamicLinker::findByPointer(const void* appPtr) const
{
    for (const auto& app : apps_)
        if (app.get() == appPtr)
            return app.get();
    return nullptr;
}

bool DrRxDynamicLinker::isAppLoaded(const char* appName) const { return find(appName); }

bool DrRxDynamicLinker::isAppLocked(const char* appName) const
{
    const App* app = find(appName);
    return app && app->locked;
}

bool DrRxDynamicLinker::unloadStrandsObjects(const char* appName) const
{
    const App* app = find(appName);
    Dl_info module{};
    if (!app || app->programLinks || !app->entryPoint ||
        !dladdr(reinterpret_cast<void*>(app->entryPoint), &module))
        return false;
    return drdb::objectsRunModule(module.dli_fbase);
}

int DrRxDynamicLinker::loadCount(const char* appName) const
{
    const App* app = find(appName);
    return app ? app->count : 0;
}

std::vector<std::string> DrRxDynamicLinker::loadedApps() const
{
    std::vector<std::string> names;
    for (const auto& app : apps_)
        names.push_back(app->name);
    return names;
}

// Maps the module and finds its two entry points; on failure nothing stays mapped.
bool DrRxDynamicLinker::open(App& app)
{
    app.programLinks = programObjects().count(canonicalFile(app.file)) != 0;
    dlerror();
    app.handle = dlopen(app.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!app.handle) {
        const char* why = dlerror();
        lastError_ = why ? why : "cannot load " + app.file;
        return false;
    }
    auto version = reinterpret_cast<int (*)()>(dlsym(app.handle, "drrxGetApiVersion"));
    app.entryPoint = reinterpret_cast<int (*)(int, void*)>(dlsym(app.handle, "drrxEntryPoint"));
    if (!version)
        lastError_ = app.file + ": no drrxGetApiVersion";
    else if (version() != kDrrxApiVersion)
        lastError_ = app.file + ": API version " + std::to_string(version()) + ", expected " +
                     std::to_string(kDrrxApiVersion);
    else if (!app.entryPoint)
        lastError_ = app.file + ": no drrxEntryPoint";
    else
        return true;
    close(app);
    return false;
}

void DrRxDynamicLinker::close(App& app)
{
    if (app.handle)
        dlclose(app.handle);
    app.handle = nullptr;
    app.entryPoint = nullptr;
}

bool DrRxDynamicLinker::loadApp(const char* appName, DrftApp::LoadReasons reason, bool print,
                                bool asCmd)
{
    (void)asCmd;
    drrx::noteEvent("load", std::string(appName ? appName : "") + " " + std::to_string(int(reason)));
    if (!appName || !*appName) {
        lastError_ = "no application name";
        return false;
    }
    if (auto fault = g_loadFaults.find(appName);
        fault != g_loadFaults.end() && fault->second.count > 0) {
        --fault->second.count;
        lastError_ = std::string(appName) + ": load refused";
        if (fault->second.kind == hosttest::LoadFault::throwing)
            throw std::runtime_error(lastError_);
        if (fault->second.kind == hosttest::LoadFault::fail)
            return false;
    }
    const std::string by = asker();
    if (App* loaded = find(appName)) {
        ++loaded->count;
        if (!by.empty() && by != loaded->name)
            loaded->holders.insert(by);
        return true;
    }
    auto app = std::make_unique<App>();
    app->name = appName;
    app->reason = reason;
    app->print = print;
    app->count = 1;
    if (app->name != kBuiltinApp) {
        app->file = resolve(app->name);
        if (!open(*app))
            return false;
    }
    App& added = *apps_.emplace_back(std::move(app));
    if (added.entryPoint && send(added, DrRx::kInitAppMsg) != DrRx::kRetOK) {
        // The module may have started part of its work (required applications loaded
        // before one failed): the unload message lets it take that down before unmapping.
        send(added, DrRx::kUnloadAppMsg);
        lastError_ = added.name + ": initialisation refused";
        close(added);
        const std::string name = added.name;
        std::erase_if(apps_, [&](const auto& app) { return app.get() == &added; });
        forgetHolder(name);
        return false;
    }
    if (!by.empty() && by != added.name)
        added.holders.insert(by);
    return true;
}

bool DrRxDynamicLinker::unloadApp(const char* appName, bool print)
{
    (void)print;
    drrx::noteEvent("unload", appName ? appName : "");
    App* app = find(appName);
    if (!app || takeFault(g_unloadFaults, appName))
        return false;
    // An application that loaded it takes back its own load; anybody else only a load of
    // the host's, and none is left when the loaded applications that need it hold them all.
    const std::string by = asker();
    auto held = app->holders.find(by);
    if (held == app->holders.end() && !app->holders.empty() && app->count <= int(app->holders.size())) {
        lastError_ = app->name + ": " + *app->holders.begin() + " needs it";
        return false;
    }
    if (app->count > 1) {
        --app->count;
        if (held != app->holders.end())
            app->holders.erase(held);
        return true;
    }
    if (app->locked)
        return false;
    if (unloadStrandsObjects(appName)) {
        lastError_ = app->name + ": objects of an open drawing run its code (close the drawing first)";
        return false;
    }
    if (app->entryPoint)
        send(*app, DrRx::kUnloadAppMsg);
    close(*app);
    // The module may have unloaded others during its unload message: find it again.
    const std::string name = app->name;
    std::erase_if(apps_, [&](const auto& loaded) { return loaded.get() == app; });
    forgetHolder(name);
    return true;
}

std::string DrRxDynamicLinker::neededBy(const char* appName) const
{
    const App* app = find(appName);
    if (!app || app->holders.empty() || app->count > int(app->holders.size()))
        return {};
    return *app->holders.begin();
}

// What an application gone still held is nobody's but the host's: it may unload them.
void DrRxDynamicLinker::forgetHolder(const std::string& holder)
{
    for (const auto& app : apps_)
        app->holders.erase(holder);
}

bool DrRxDynamicLinker::registerModuleHandle(void* handle) { return findByPointer(handle); }

void DrRxDynamicLinker::sendAppMessage(DrRx::AppMsgCode message)
{
    // Over a snapshot: a module may load or unload others while it handles the message.
    std::vector<App*> snapshot;
    for (const auto& app : apps_)
        snapshot.push_back(app.get());
    for (App* app : snapshot)
        if (findByPointer(app) && app->entryPoint)
            send(*app, message);
}

Drft::ErrorStatus drrxRegisterAppMDIAware(void* appPtr)
{
    DrRxDynamicLinker::App* app = drrxDynamicLinker()->findByPointer(appPtr);
    if (!app)
        return Drft::eInvalidInput;
    drrx::noteEvent("mdiAware", app->name);
    app->mdiAware = true;
    return Drft::eOk;
}

static bool setLocked(void* appPtr, bool locked)
{
    DrRxDynamicLinker::App* app = drrxDynamicLinker()->findByPointer(appPtr);
    if (!app)
        return false;
    if (g_lockFaults > 0) {
        --g_lockFaults;
        return false;
    }
    drrx::noteEvent(locked ? "lock" : "unlock", app->name);
    app->locked = locked;
    return true;
}

bool drrxLockApplication(void* appPtr) { return setLocked(appPtr, true); }
bool drrxUnlockApplication(void* appPtr) { return setLocked(appPtr, false); }

bool drrxApplicationIsLocked(const char* appName)
{
    return drrxDynamicLinker()->isAppLocked(appName);
}

void hosttest::setAppFile(const std::string& appName, const std::string& file)
{
    if (file.empty())
        g_appFiles.erase(appName);
    else
        g_appFiles[appName] = file;
}

void hosttest::failLoad(const std::string& appName, LoadFault fault, int count)
{
    g_loadFaults[appName] = {fault, count};
}

void hosttest::failLock(int count) { g_lockFaults = count; }

void hosttest::failUnload(const std::string& appName, int count)
{
    g_unloadFaults[appName] = count;
}

std::vector<hosttest::LinkerMessage> hosttest::linkerMessages() { return g_messages; }
void hosttest::clearLinkerMessages() { g_messages.clear(); }
