/*
 * Shares one services object among the applications that register and counts them through its
 * dependencies. The first registration makes the object and enters it in the host's service
 * dictionary, and later ones only add a dependency. The unregistration that leaves it unloadable
 * takes the entry out and deletes it. Its destructor sets the shut-down flag, after which
 * registering, unregistering or asking for the instance stops the host through drrx_abort.
 */
#include "hostext/framework/app/base_services.h"

#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/base_event_reactor.h"
#include "hostext/framework/app/editor_services.h"
#include "hostext/framework/app/rx_class_p.h"
#include "strings/resource_manager.h"

namespace {

void stopWhenShutDown(int shutDown)
{
    if (shutDown)
        drrx_abort("Attempt to access VexiBaseServices after shutdown!");
}

}  // namespace

VEXI_DEFINE_RX_MEMBERS(VexiBaseServices, "DrRxService")

const char* const VexiBaseServices::kServiceName = "VexiBaseServices";
VexiBaseServices* VexiBaseServices::s_instance = nullptr;
int VexiBaseServices::s_shutDown = 0;

VexiBaseServices::VexiBaseServices()
    : m_resourceManager(new VexiRmResourceManager),
      m_eventReactor(new VexiBaseEventReactor),
      m_editorServices(new VexiAppEditorServices)
{
}

VexiBaseServices::~VexiBaseServices()
{
    delete m_editorServices;
    delete m_resourceManager;
    delete m_eventReactor;
    // Set here rather than in unRegisterService, so service() stops the host after the object is
    // gone, however it was deleted.
    s_shutDown = 1;
}

VexiBaseServices* VexiBaseServices::service()
{
    stopWhenShutDown(s_shutDown);
    return s_instance;
}

VexiBaseEventReactor* VexiBaseServices::getEventReactor()
{
    VexiBaseServices* instance = service();
    return instance ? instance->m_eventReactor : nullptr;
}

VexiAppEditorServices* VexiBaseServices::getEditorServices()
{
    // This look-up comes before service(), so an object registered by another module is answered
    // without the shut-down check and without an instance.
    DrRxDictionary* services = drrxServiceDictionary();
    if (VexiAppEditorServices* registered =
            VexiAppEditorServices::cast(services ? services->at(VexiAppEditorServices::serviceName()) : nullptr))
        return registered;
    VexiBaseServices* instance = service();
    return instance ? instance->m_editorServices : nullptr;
}

void VexiBaseServices::registerService(VexiAppDbx* application)
{
    stopWhenShutDown(s_shutDown);
    DrRxDictionary* system = drrxSysRegistry();
    DrRxObject* entry = system ? system->at("ServiceDictionary") : nullptr;
    if (!application || !entry || !entry->isKindOf(DrRxDictionary::desc()))
        return;
    auto* services = static_cast<DrRxDictionary*>(entry);
    if (services->has(kServiceName)) {
        // Shared only when it is this module's instance; another object under the name is
        // left alone.
        if (!s_instance || services->at(kServiceName) != s_instance)
            return;
        s_instance->addDependency();
        // The flag tells the application whether its registration made the services: false here,
        // true on the path below.
        application->registerResourceManager(false);
        s_instance->m_didDxfIn = 0;
        return;
    }
    s_instance = new VexiBaseServices;
    services->atPut(kServiceName, s_instance);
    s_instance->addDependency();
    application->registerResourceManager(true);
}

void VexiBaseServices::unRegisterService(VexiAppDbx* application)
{
    stopWhenShutDown(s_shutDown);
    if (!s_instance || !application)
        return;
    // The application's resources must go first, while the resource manager still exists; the
    // delete below frees it.
    application->unregisterResourceManager();
    s_instance->removeDependency();
    if (!s_instance->unloadable())
        return;
    // The entry goes before the object does, so the dictionary is not left with a dangling
    // pointer; an entry that is not this instance stays.
    if (DrRxDictionary* services = drrxServiceDictionary(); services && services->at(kServiceName) == s_instance)
        services->remove(kServiceName);
    delete s_instance;
    s_instance = nullptr;
}
