/*
 * Maps a command module into the process with dlopen, checks the table it exports, and from then
 * on reaches the module only through that table. A module counts as loaded once its start has
 * succeeded; it is then kept in load order. Command lookup and the save, copy and read hooks go
 * through that list front to back, and unloading goes from the back. Hooks a table leaves null are
 * skipped.
 */
#include "host/app/command_modules.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "host/drdb/dynamic_linker.h"

namespace {

namespace fs = std::filesystem;

// The folder of the host extension module the host has mapped, or empty. The edit module
// links it by its name: mapped from elsewhere, the loader would bring in a second copy
// that the host never started.
fs::path hostModuleFolder()
{
    // RTLD_NOLOAD gives a handle only if the library is already mapped, so asking never loads it.
    void* handle = dlopen("libVexiIb41.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return {};
    fs::path folder;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        folder = fs::path(map->l_name).parent_path();
    // A successful dlopen adds a reference even with RTLD_NOLOAD; this gives it back. The folder
    // was copied out before.
    dlclose(handle);
    return folder;
}

}  // namespace

bool isEditModuleCommand(const std::string& name)
{
    // Kept here because the module's own table cannot be asked before it is mapped. The match is
    // exact, so "imagecrop" is not found.
    static const char* const kCommands[] = {"IMAGECROP", "IMAGERUB", "IMAGEDESKEW", "IMAGERUBBERSHEET",
                                            "COLORMAP", "CUSTOMATTACH", "IMAGETRANSPARENCY"};
    return std::find(std::begin(kCommands), std::end(kCommands), name) != std::end(kCommands);
}

bool CommandModules::load(const std::string& name, DrDbDatabase* working, bool& loaded, std::string& reason)
{
    loaded = false;
    if (name != kEditModule) {
        reason = "no command module has that name (there is " + std::string(kEditModule) + ")";
        return false;
    }
    // Succeeds with loaded still false, and neither start nor afterRead runs a second time.
    for (const Loaded& module : modules_)
        if (module.name == name)
            return true;
    if (!drrxDynamicLinker()->isAppLoaded(kEditModuleHost)) {
        reason = "its commands work through the host extension module: APPLOAD " + std::string(kEditModuleHost) +
                 " first";
        return false;
    }
    const fs::path folder = hostModuleFolder();
    if (folder.empty()) {
        reason = "the host extension module is not mapped from a file of its own name";
        return false;
    }
    const std::string file = (folder / ("lib" + name + ".so")).string();
    // Clears any older error, so the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, with a reason, instead of in the middle of a
    // command.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        reason = why ? why : "cannot load " + file;
        return false;
    }
    auto entry = reinterpret_cast<PlanoraCommandModuleFunction>(dlsym(handle, "planoraCommandModule"));
    const planora::CommandModule* table = entry ? entry() : nullptr;
    // The version is compared before start and stop are read, since another version may lay out
    // the table differently.
    if (!table || table->version != planora::kCommandModuleVersion || !table->start || !table->stop) {
        dlclose(handle);
        // The table may be unmapped by now: only its pointer is tested, nothing is read through
        // it.
        reason = file + (table ? ": a command module of another version" : ": no planoraCommandModule");
        return false;
    }
    if (!table->start(reason)) {
        dlclose(handle);
        return false;
    }
    modules_.push_back({name, handle, table});
    loaded = true;
    // Catches up on a drawing that was open before the module came.
    if (working && table->afterRead)
        table->afterRead(working);
    return true;
}

std::vector<std::string> CommandModules::unloadAll()
{
    std::vector<std::string> names;
    while (!modules_.empty()) {
        Loaded module = modules_.back();
        modules_.pop_back();
        // stop is the module's own code, so it must run before dlclose; the name returned is the
        // host's copy.
        module.table->stop();
        dlclose(module.handle);
        names.push_back(module.name);
    }
    return names;
}

std::vector<std::string> CommandModules::usages(const std::string& name) const
{
    std::vector<std::string> lines;
    for (const Loaded& module : modules_)
        if (module.name == name)
            for (int i = 0; i < module.table->count; ++i)
                lines.push_back(module.table->commands[i].usage);
    return lines;
}

// The result points into the module's table and must not be used after unloadAll.
const planora::Command* CommandModules::find(const std::string& name) const
{
    for (const Loaded& module : modules_)
        for (int i = 0; i < module.table->count; ++i)
            if (name == module.table->commands[i].name)
                return &module.table->commands[i];
    return nullptr;
}

bool CommandModules::beforeSave(DrDbDatabase* db, const std::string& file, DrDbNamesInFile& names,
                                std::vector<std::string>& problems) const
{
    bool ready = true;
    for (const Loaded& module : modules_)
        if (module.table->beforeSave)
            ready = module.table->beforeSave(db, file, names, problems) && ready;
    return ready;
}

void CommandModules::afterSave(DrDbDatabase* db, bool written, std::vector<std::string>& problems) const
{
    for (const Loaded& module : modules_)
        if (module.table->afterSave)
            module.table->afterSave(db, written, problems);
}

bool CommandModules::beforeCopy(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                                DrDbNamesInFile& names, std::vector<std::string>& problems) const
{
    bool ready = true;
    for (const Loaded& module : modules_)
        if (module.table->beforeCopy)
            ready = module.table->beforeCopy(db, file, entities, names, problems) && ready;
    return ready;
}

void CommandModules::afterCopy(DrDbDatabase* db, bool written, std::vector<std::string>& problems) const
{
    for (const Loaded& module : modules_)
        if (module.table->afterCopy)
            module.table->afterCopy(db, written, problems);
}

void CommandModules::afterRead(DrDbDatabase* db) const
{
    for (const Loaded& module : modules_)
        if (module.table->afterRead)
            module.table->afterRead(db);
}
