// The host's messages to the object enabler: 1 sets everything up, 2 takes it down.
#include <memory>

#include "enabler/custom/colormap.h"
#include "enabler/custom/event_reactor.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/module/application.h"
#include "enabler/module/host_registry_p.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/event.h"
#include "host/drdb/services.h"
#include "imaging/core/values/exceptions.h"

namespace {

std::unique_ptr<VexiPixaDefImpApplication> g_application;
std::unique_ptr<VexiEventReactor> g_eventReactor;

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
    VexiDbRasterImage::rxInit();
    VexiDbRasterImageDef::rxInit();
    VexiDbColormap::rxInit();
    for (const char* name : kServices)
        if (!drrxServiceIsRegistered(name))
            drrxRegisterService(name);
    if (auto* events = enabler::sysRegistryEntry<DrRxEvent>("DrRxEvent", DrRxEvent::desc()))
        events->addReactor(g_eventReactor.get());
}

void unload()
{
    if (auto* events = enabler::sysRegistryEntry<DrRxEvent>("DrRxEvent", DrRxEvent::desc()))
        events->removeReactor(g_eventReactor.get());
    g_eventReactor.reset();
    if (auto* services = enabler::sysRegistryEntry<DrRxDictionary>("ServiceDictionary", DrRxDictionary::desc()))
        for (const char* name : kServicesRemoved)
            delete services->remove(name);
    if (DrRxClass* colormapClass = VexiDbColormap::desc()) {
        deleteDrRxClass(colormapClass);
        VexiDbColormap::forgetDesc();
    }
    if (DrRxClass* definitionClass = VexiDbRasterImageDef::desc()) {
        deleteDrRxClass(definitionClass);
        VexiDbRasterImageDef::forgetDesc();
    }
    if (DrRxClass* imageClass = VexiDbRasterImage::desc()) {
        deleteDrRxClass(imageClass);
        VexiDbRasterImage::forgetDesc();
    }
    VexiPixaDefImpApplication::unloadModule();
    g_application.reset();
}

}  // namespace

extern "C" int drrxGetApiVersion() { return kDrrxApiVersion; }

extern "C" int drrxEntryPoint(int message, void* moduleHandle)
{
    // Made at the first call, whatever the message; made again after an unload, since a
    // host that keeps the module mapped may send initialise once more.
    if (!g_eventReactor && message != DrRx::kUnloadAppMsg)
        g_eventReactor = std::make_unique<VexiEventReactor>();
    // The host knows nothing of the imaging library's exceptions: one that leaves the
    // start-up or the shut-down (a session that cannot be made, say) is a failed message.
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
        if (message == DrRx::kInitAppMsg)
            initialise(moduleHandle);
        else if (message == DrRx::kUnloadAppMsg)
            unload();
    });
    return failure ? DrRx::kRetError : DrRx::kRetOK;
}
