/*
 * Loads the GeoTIFF module on the first request for its reader and hands the same function pointer
 * to later callers. The path, the result and the record of the attempt share one mutex-guarded
 * object, which a new path resets so that the next request loads again.
 */
#include "formats/framework/geotiff_module_p.h"

#include "formats/framework/library_folder_p.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace PixaFormats {

namespace {

struct GeoTiffModule {
    std::mutex lock;
    bool tried = false;
    std::string path;  // empty: the module beside the codec library
    VexiReadGeoTiffKeys reader = nullptr;
};

GeoTiffModule& geoTiffModule()
{
    static GeoTiffModule module;
    return module;
}

VexiReadGeoTiffKeys load(const std::string& path)
{
    // Never closed: a reader handed out stays valid for the life of the process.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* failure = nullptr;
    VexiReadGeoTiffKeys reader = nullptr;
    if (!library)
        failure = ::dlerror();
    else if (!(reader = reinterpret_cast<VexiReadGeoTiffKeys>(::dlsym(library, VEXI_READ_GEOTIFF_KEYS))))
        failure = "it has no " VEXI_READ_GEOTIFF_KEYS;
    if (!reader)
        std::fprintf(stderr,
                     "TevImagingFormats10: GeoTIFF georeference is not read: the GeoTIFF module %s cannot be "
                     "loaded: %s\n",
                     path.c_str(), failure ? failure : "unknown failure");
    return reader;
}

}  // namespace

VexiReadGeoTiffKeys geoTiffKeyReader()
{
    GeoTiffModule& module = geoTiffModule();
    std::lock_guard guard(module.lock);
    if (!module.tried) {
        // Set whatever the outcome, so a failed load is neither repeated nor reported for each
        // file. The lock is held during the load, so a second thread waits for the result.
        module.tried = true;
        module.reader = load(module.path.empty() ? codecLibraryFolder() + "/" VEXI_GEOTIFF_MODULE : module.path);
    }
    return module.reader;
}

void useGeoTiffModule(const char* path)
{
    GeoTiffModule& module = geoTiffModule();
    std::lock_guard guard(module.lock);
    // Only the record is cleared: the earlier library stays open, and readers already handed out
    // can still be called.
    module.tried = false;
    module.reader = nullptr;
    module.path = path ? path : "";
}

}  // namespace PixaFormats
