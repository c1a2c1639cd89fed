// Modules over the dynamic loader.

#include "platform/modules.h"
#include "platform/catalogue.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The record behind a module handle. The list in Modules owns it, and FreeLibrary destroys it with
// the last counted reference, so a handle is checked with isModule before it is followed.
struct HINSTANCE__ {
    void* library = nullptr;  // null for the main program's own handle and for data files
    link_map* map = nullptr;
    std::string file;
    int references = 0;  // 0: not loaded through LoadLibrary (main program, borrowed)
    bool dataOnly = false;
    // Set before the load is tried, so a module without a catalogue is looked for once and not
    // again at every string.
    bool catalogueRead = false;
    std::unique_ptr<platform::MessageCatalogue> catalogue;
    std::optional<std::string> nameOverride;
};

namespace {

// State shared by the module calls, guarded by lock. The lock is recursive because dlopen runs a
// library's start-up code while LoadLibraryA holds it, and that code may ask for its own handle on
// the same thread; hostResourceModule also takes it again through moduleContaining.
struct Modules {
    std::recursive_mutex lock;
    // Held by pointer so that handles, which are the addresses of these records, stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<HINSTANCE__>> all;
    HMODULE main = nullptr;
    HMODULE hostResources = nullptr;
    int freeFailures = 0;
    bool nameFails = false;
};

Modules& modules()
{
    static Modules instance;
    return instance;
}

std::string fullPath(const char* path)
{
    char resolved[PATH_MAX];
    return path && ::realpath(path, resolved) ? std::string(resolved) : std::string(path ? path : "");
}

std::string baseName(const std::string& file)
{
    return file.substr(file.find_last_of("/\\") + 1);
}

bool sameModuleName(std::string a, std::string b)
{
    const auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

HMODULE adopt(std::unique_ptr<HINSTANCE__> module)
{
    modules().all.push_back(std::move(module));
    return modules().all.back().get();
}

// Only handles this layer gave out are used; anything else is refused.
bool isModule(HMODULE module)
{
    return std::any_of(modules().all.begin(), modules().all.end(),
                       [&](const auto& m) { return m.get() == module; });
}

HMODULE mainModule()
{
    Modules& all = modules();
    if (!all.main) {
        auto module = std::make_unique<HINSTANCE__>();
        module->library = ::dlopen(nullptr, RTLD_NOW);
        if (module->library)
            ::dlinfo(module->library, RTLD_DI_LINKMAP, &module->map);
        // The loader's name for the main program is empty, so the path comes from /proc/self/exe;
        // findByMap therefore matches the main module by its map alone.
        module->file = fullPath("/proc/self/exe");
        all.main = adopt(std::move(module));
    }
    return all.main;
}

// The loader frees a module's link map when it unmaps the module, and may give the address
// to the next module it maps: a handle borrowed for a module since unmapped must not be
// found for that one. A handle is the map's only while the map names its file.
HMODULE findByMap(link_map* map)
{
    for (const auto& module : modules().all)
        if (module->map == map && !module->dataOnly &&
            (module.get() == modules().main || module->file == fullPath(map->l_name)))
            return module.get();
    return nullptr;
}

// A module the loader holds though no LoadLibrary asked for it (a library the program
// links, or one found by address): a handle of its own, never unloaded through it.
HMODULE borrow(link_map* map)
{
    if (HMODULE known = findByMap(map))
        return known;
    auto module = std::make_unique<HINSTANCE__>();
    module->map = map;
    module->library = ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
    if (module->library)
        ::dlclose(module->library);  // the loader keeps it; the handle keeps no reference
    module->file = fullPath(map->l_name);
    return adopt(std::move(module));
}

const platform::MessageCatalogue* catalogueOf(HMODULE module)
{
    if (!module->catalogueRead) {
        module->catalogueRead = true;
        module->catalogue = platform::MessageCatalogue::load(platform::catalogueFileFor(module->file));
    }
    return module->catalogue.get();
}

// Null stands for the main program. A handle not in the list comes back as null, which
// GetModuleFileNameA and LoadStringA report as ERROR_INVALID_HANDLE.
HMODULE resolveModule(HMODULE module)
{
    return module ? (isModule(module) ? module : nullptr) : mainModule();
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR file)
{
    if (!file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(modules().lock);
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (!library || ::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) {
        if (library)
            ::dlclose(library);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (HMODULE known = findByMap(map)) {
        // Each dlopen adds to the loader's own count, so a repeated load gives its extra one back
        // and counts here instead. After three loads references is 3 and one loader reference is
        // held; the third FreeLibrary closes it.
        if (known->references > 0) {
            ::dlclose(library);  // the module holds one reference to the loader's library
            ++known->references;
        } else {
            // Found by address before (its own start-up asks for its handle): the same
            // handle, from now on loaded.
            known->library = library;
            known->references = 1;
        }
        return known;
    }
    auto module = std::make_unique<HINSTANCE__>();
    module->library = library;
    module->map = map;
    module->file = fullPath(map->l_name);
    module->references = 1;
    return adopt(std::move(module));
}

HMODULE LoadLibraryExA(LPCSTR file, void*, DWORD flags)
{
    if (!(flags & LOAD_LIBRARY_AS_DATAFILE))
        return LoadLibraryA(file);
    if (!file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A data file is not given to dlopen: the handle exists for its catalogue, and library and map
    // stay null. The record is private to this call until adopt, so the catalogue is read before
    // the lock is taken. Each successful call makes a new handle, even for a file opened before.
    auto module = std::make_unique<HINSTANCE__>();
    module->file = fullPath(file);
    module->dataOnly = true;
    module->references = 1;
    if (!catalogueOf(module.get())) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard guard(modules().lock);
    return adopt(std::move(module));
}

BOOL FreeLibrary(HMODULE module)
{
    std::lock_guard guard(modules().lock);
    if (!module || !isModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A forced failure returns before the count is touched, so the caller still holds its
    // reference and can free it later.
    if (modules().freeFailures > 0) {
        --modules().freeFailures;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A count of 0 marks a module not loaded through here, such as the main program or a borrowed
    // library; freeing it succeeds and changes nothing. From 2 the count drops to 1 and the module
    // stays.
    if (module->references == 0 || --module->references > 0)
        return TRUE;
    // Copied out first because erase_if destroys the record. The record goes before dlclose, so
    // clean-up code run by the unloading library no longer finds its old handle in the list; the
    // handle is gone even when dlclose fails.
    void* library = module->library;
    std::erase_if(modules().all, [&](const auto& m) { return m.get() == module; });
    if (library && ::dlclose(library) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    std::lock_guard guard(modules().lock);
    if (!name)
        return mainModule();
    // Loaded modules are matched by file name without regard to case or folder, so "LIBDEMO.SO"
    // finds /opt/x/libdemo.so. No reference is added for the caller.
    for (const auto& module : modules().all)
        if (!module->dataOnly && module->references > 0 &&
            (sameModuleName(baseName(module->file), baseName(name)) || sameModuleName(module->file, name)))
            return module.get();
    // Covers libraries the program links itself. The probe raises the loader's count even with
    // RTLD_NOLOAD, so it is closed again once borrow has made its handle.
    if (void* library = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
        link_map* map = nullptr;
        HMODULE found = ::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 ? borrow(map) : nullptr;
        ::dlclose(library);
        if (found)
            return found;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    std::lock_guard guard(modules().lock);
    if (!module || !isModule(module) || !module->library || !name) {
        SetLastError(module ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(module->library, name);
    // dlsym also searches the libraries a module uses (for the main program, every global
    // one); only the module's own exports count.
    Dl_info info;
    link_map* owner = nullptr;
    if (!symbol || ::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != module->map) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    std::lock_guard guard(modules().lock);
    module = resolveModule(module);
    if (!module || modules().nameFails || !buffer) {
        SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string& name = module->nameOverride ? *module->nameOverride : module->file;
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // One byte is kept for the zero. "/a/bcd" with size 5 is cut to "/a/b" and returns 5, the size
    // itself, with ERROR_INSUFFICIENT_BUFFER; with size 7 it fits and returns 6.
    const size_t count = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), count);
    buffer[count] = '\0';
    if (count < name.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return static_cast<DWORD>(count);
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int capacity)
{
    if (!buffer || capacity <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    std::lock_guard guard(modules().lock);
    module = resolveModule(module);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const platform::MessageCatalogue* catalogue = catalogueOf(module);
    // An id above INT_MAX would not survive the cast to int below. Neither this nor a missing
    // catalogue sets an error here; the caller just sees a length of 0.
    if (!catalogue || id > INT_MAX)
        return 0;
    return static_cast<int>(catalogue->copyText(static_cast<int>(id), buffer, static_cast<size_t>(capacity)));
}

namespace platform {

// Names a file beside a module: the name is cut at its first dot and a leading "lib" dropped, so
// "/opt/libdemo.so.1" with ".cat" gives "/opt/demo.cat". A name of just "lib" is kept.
std::string moduleSideFile(const std::string& moduleFile, const std::string& extension)
{
    const size_t slash = moduleFile.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = moduleFile.substr(start);
    name = name.substr(0, name.find('.'));
    if (name.starts_with("lib") && name.size() > 3)
        name.erase(0, 3);
    return moduleFile.substr(0, start) + name + extension;
}

HMODULE moduleContaining(const void* address)
{
    Dl_info info;
    link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map)
        return nullptr;
    std::lock_guard guard(modules().lock);
    // Tested before borrow because mainModule creates its record on demand; borrow alone would
    // make a second one for the program if none existed yet.
    if (map == mainModule()->map)
        return mainModule();
    return borrow(map);
}

HINSTANCE hostResourceModule()
{
    std::lock_guard guard(modules().lock);
    if (!modules().hostResources) {
        // The host's catalogue lies beside this library.
        const HMODULE self = moduleContaining(reinterpret_cast<const void*>(&hostResourceModule));
        auto module = std::make_unique<HINSTANCE__>();
        const std::string folder = self ? self->file.substr(0, self->file.rfind('/') + 1) : "";
        module->file = folder + "VexiHostRes.cat";
        module->dataOnly = true;
        modules().hostResources = adopt(std::move(module));
    }
    return modules().hostResources;
}

// Counts modules, not references: a library loaded three times is one. Data files opened by
// LoadLibraryExA count; modules with a count of 0 do not.
int liveModuleCount()
{
    std::lock_guard guard(modules().lock);
    return static_cast<int>(std::count_if(modules().all.begin(), modules().all.end(),
                                          [](const auto& m) { return m->references > 0; }));
}

void failFreeLibrary(int count)
{
    std::lock_guard guard(modules().lock);
    modules().freeFailures = count;
}

// Changes what GetModuleFileNameA reports; module->file still serves lookups and catalogues. An
// empty optional brings the real path back, and a null handle means the main program.
void overrideModuleFileName(HMODULE module, std::optional<std::string> name)
{
    std::lock_guard guard(modules().lock);
    if (HMODULE target = resolveModule(module))
        target->nameOverride = std::move(name);
}

void failModuleFileName(bool fail)
{
    std::lock_guard guard(modules().lock);
    modules().nameFails = fail;
}

}  // namespace platform
