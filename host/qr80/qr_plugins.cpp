// Reader plug-ins: the regular files of the folders that QR80_PLUGIN_PATH names (absolute
// folders, separated by ':'), loaded in name order, folder by folder. A module counts
// when it exports both moduleIdentify and newQrFileAnalyzer and the latter makes an
// analyzer; every other file is skipped with its reason kept for the test hooks. Nothing
// an image file says ever names a module.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/qr80/hooks.h"
#include "host/qr80/qr_plugins_p.h"
#include "platform/modules.h"

struct PluginModule {
    HMODULE handle = nullptr;
    std::unique_ptr<QrFileAnalyzer> analyzer;

    PluginModule() = default;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    ~PluginModule()
    {
        // The analyzer's code is the module's: it goes first.
        analyzer.reset();
        if (handle)
            FreeLibrary(handle);
    }
};

namespace {

struct Registry {
    std::mutex mutex;
    bool scanned = false;
    std::vector<std::shared_ptr<const QrAnalyzerSlot>> plugins;
    std::vector<hosttest::EnginePlugin> log;
};

// Never destroyed: modules stay loaded to the end of the process, whose exit may still
// run their code; what is reachable from here is no leak.
Registry& registry()
{
    static Registry* const r = new Registry;
    return *r;
}

std::shared_ptr<const QrAnalyzerSlot> builtIn(QrFileAnalyzer* analyzer)
{
    auto slot = std::make_shared<QrAnalyzerSlot>();
    slot->analyzer = analyzer;
    return slot;
}

std::vector<std::string> folderEntries(const std::string& folder, bool& readable)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    readable = dir != nullptr;
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Loads the module; the reason it does not count, or empty with the slot made.
std::string load(const std::string& file, std::shared_ptr<const QrAnalyzerSlot>& slot, std::string& service)
{
    // Links are not followed: only what the folder itself holds is loaded.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "not a regular file";
    auto module = std::make_shared<PluginModule>();
    module->handle = LoadLibraryA(file.c_str());
    if (!module->handle)
        return "cannot be loaded";
    auto identify = reinterpret_cast<QrModuleIdentifyFn>(GetProcAddress(module->handle, "moduleIdentify"));
    auto newAnalyzer = reinterpret_cast<QrNewFileAnalyzerFn>(GetProcAddress(module->handle, "newQrFileAnalyzer"));
    if (!identify)
        return "exports no moduleIdentify";
    if (!newAnalyzer)
        return "exports no newQrFileAnalyzer";
    module->analyzer.reset(newAnalyzer());
    if (!module->analyzer)
        return "made no analyzer";
    const char* name = identify(0);
    service = name ? name : "";
    auto made = std::make_shared<QrAnalyzerSlot>();
    made->analyzer = module->analyzer.get();
    made->module = std::move(module);
    slot = std::move(made);
    return {};
}

void scan(Registry& r)
{
    r.plugins.clear();
    r.log.clear();
    r.scanned = true;
    const char* path = std::getenv("QR80_PLUGIN_PATH");
    if (!path)
        return;
    const std::string list = path;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(at, end - at);
        at = end + 1;
        if (folder.empty())
            continue;
        // A relative folder would depend on where the process happens to stand.
        if (folder[0] != '/') {
            r.log.push_back({folder, false, "", "not an absolute folder"});
            continue;
        }
        bool readable = false;
        const std::vector<std::string> names = folderEntries(folder, readable);
        if (!readable)
            r.log.push_back({folder, false, "", "cannot be read"});
        for (const std::string& name : names) {
            const std::string file = folder + "/" + name;
            std::shared_ptr<const QrAnalyzerSlot> slot;
            std::string service;
            const std::string reason = load(file, slot, service);
            r.log.push_back({file, reason.empty(), service, reason});
            if (slot)
                r.plugins.push_back(std::move(slot));
        }
    }
}

}  // namespace

std::vector<std::shared_ptr<const QrAnalyzerSlot>> qr80::analyzers()
{
    static const std::shared_ptr<const QrAnalyzerSlot> tiff = builtIn(tiffAnalyzer());
    static const std::shared_ptr<const QrAnalyzerSlot> png = builtIn(pngAnalyzer());
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.scanned)
        scan(r);
    std::vector<std::shared_ptr<const QrAnalyzerSlot>> all = r.plugins;
    all.push_back(tiff);
    all.push_back(png);
    return all;
}

std::vector<hosttest::EnginePlugin> hosttest::enginePlugins()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.scanned)
        scan(r);
    return r.log;
}

void hosttest::rescanEnginePlugins()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.plugins.clear();
    r.log.clear();
    r.scanned = false;
}
