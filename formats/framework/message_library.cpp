// Where the codec library's message texts come from, and how one is loaded.

#include "formats/framework/library_folder_p.h"
#include "formats/framework/module_functions.h"
#include "platform/catalogue.h"
#include "platform/modules.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kPathField = 2048;
constexpr size_t kNameField = 260;
constexpr char kDefaultCatalogue[] = "PixaFormatsRes";
constexpr char kCatalogueExtension[] = ".cat";
constexpr int kInitialCapacity = 256;

// Set by the entry point when the library is mapped: the library's own load address.
void* g_moduleHandle = nullptr;

__attribute__((constructor)) void moduleEntry()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&moduleEntry), &info) != 0)
        g_moduleHandle = info.dli_fbase;
}

// The catalogue is shared by every codec; loading it is guarded so that two threads
// opening files at once cannot both install one.
struct MessageLibrary {
    std::mutex lock;
    char path[kPathField] = {};
    std::unique_ptr<platform::MessageCatalogue> catalogue;
};

MessageLibrary& messageLibrary()
{
    static MessageLibrary library;
    return library;
}

// The full name of this library's file, empty when the loader cannot say.
std::string moduleFileName()
{
    Dl_info info;
    if (!g_moduleHandle || dladdr(reinterpret_cast<void*>(&moduleEntry), &info) == 0 ||
        !info.dli_fname)
        return {};
    return info.dli_fname;
}

// The library's name as the loader's naming turns it into a file: "lib" in front, the
// extension and any version after the first dot.
std::string moduleBaseName(const std::string& file)
{
    const std::string sideFile = platform::moduleSideFile(file, "");
    return sideFile.substr(sideFile.rfind('/') + 1);
}

// As the loader finds a library: a bare name beside this library, and the catalogue
// extension added to a name that has none.
std::string cataloguePath(std::string name)
{
    if (name.empty())
        name = kDefaultCatalogue;
    if (name.find('/') == std::string::npos)
        name = PixaFormats::codecLibraryFolder() + '/' + name;
    if (name.substr(name.rfind('/') + 1).find('.') == std::string::npos)
        name += kCatalogueExtension;
    return name;
}

void setEmptyText(Pixa::StringBuffer& text)
{
    text.set(1, "", Pixa::StringBuffer::kAscii);
}

}  // namespace

std::string PixaFormats::codecLibraryFolder()
{
    const std::string file = moduleFileName();
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

extern "C" {

int setResourceLibrarySuffix(const char* suffix)
{
    if (!g_moduleHandle)
        return 0;
    const std::string file = moduleFileName();
    if (file.empty() || file.size() >= kPathField)
        return 0;
    const std::string name = moduleBaseName(file) + (suffix ? suffix : "");
    if (name.size() >= kNameField)
        return 0;
    const size_t slash = file.rfind('/');
    const std::string path = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name;
    if (path.size() >= kPathField)
        return 0;
    setResourceLibraryPath(path.c_str());
    return 1;
}

void setResourceLibraryPath(const char* path)
{
    MessageLibrary& library = messageLibrary();
    std::lock_guard guard(library.lock);
    library.catalogue.reset();
    // The field always keeps its terminator: a longer path is cut one byte short.
    std::memset(library.path, 0, sizeof library.path);
    if (path)
        std::memcpy(library.path, path, strnlen(path, sizeof library.path - 1));
}

bool loadResourceString(int id, Pixa::StringBuffer& text)
{
    MessageLibrary& library = messageLibrary();
    std::lock_guard guard(library.lock);
    if (!library.catalogue) {
        library.catalogue = platform::MessageCatalogue::load(cataloguePath(library.path));
        if (!library.catalogue) {
            setEmptyText(text);
            return false;
        }
    }
    // Grow until the text fits with room to spare, so a full buffer never hides a cut.
    std::vector<char> buffer;
    size_t length = 0;
    for (size_t capacity = kInitialCapacity;; capacity *= 2) {
        buffer.assign(capacity, '\0');
        length = library.catalogue->copyText(id, buffer.data(), capacity);
        if (length + 1 < capacity)
            break;
    }
    text.set(static_cast<int>(length + 1), buffer.data(), Pixa::StringBuffer::kMultiByte);
    return true;
}

}  // extern "C"
