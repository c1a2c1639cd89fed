// The host's messages to the object enabler: 1 sets everything up, 2 takes it down.
#include <memory>

#include "enabler/module/application.h"
#include "enabler/module/host_registry_p.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/services.h"

namespace {

std::unique_ptr<VexiPixaDefImpApplication> g_application;

// The services of the enabler's drawing classes, in the order they are registered.
const char* const kServices[] = {"VexiDbRasterImage", "VexiDbRasterImageDef", "VexiDbColormap"};
// ... and the order they are removed in.
const char* const kServicesRemoved[] = {"VexiDbRasterImageDef", "VexiDbRasterImage", "VexiDbColormap"};

void initialise(void* moduleHandle)
{
    if (auto* linker = enabler::sysRegistryEntry<DrRxDynamicLinker>("DynamicLinker", DrRxDynamicLinker::desc()))
        linker->registerModuleHandle(moduleHandle);
    drrxRegisterAppMDIAware(moduleHandle);
    if (!g_application) {
        g_application = std::make_unique<VexiPixaDefImpApplication>();
        VexiPixaDefImpApplication::loadModule(false, true);
    }
    // The enabler's drawing classes register here, before their services, and the
    // colour-map reactor joins the host's events after them; both come with those classes.
    for (const char* name : kServices)
        if (!drrxServiceIsRegistered(name))
            drrxRegisterService(name);
}

void unload()
{
    if (auto* services = enabler::sysRegistryEntry<DrRxDictionary>("ServiceDictionary", DrRxDictionary::desc()))
        for (const char* name : kServicesRemoved)
            delete services->remove(name);
    VexiPixaDefImpApplication::unloadModule();
    g_application.reset();
}

}  // namespace

extern "C" int drrxGetApiVersion() { return kDrrxApiVersion; }

extern "C" int drrxEntryPoint(int message, void* moduleHandle)
{
    if (message == DrRx::kInitAppMsg)
        initialise(moduleHandle);
    else if (message == DrRx::kUnloadAppMsg)
        unload();
    return 0;
}
