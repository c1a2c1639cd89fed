/*
 * Keeps one dictionary of running applications, keyed by application name, and publishes it in the
 * host's system registry. The first registration creates the wrapper object and publishes the
 * dictionary inside it. The last unregistration withdraws that dictionary and deletes the wrapper.
 * Lookups go through the same static instance and find nothing while it is null.
 */
#include "hostext/framework/app/app_dictionary.h"

#include "host/drdb/services.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/vexi.h"

namespace {

constexpr unsigned kAlreadyRunning = 14033;

// The host's factory of dictionaries, "KernelServices" in its service dictionary.
DrRxKernel* kernelServices()
{
    DrRxDictionary* services = drrxServiceDictionary();
    DrRxObject* kernel = services ? services->at("KernelServices") : nullptr;
    // The class is checked before the cast; a null result makes registerApp return without
    // registering.
    return kernel && kernel->isKindOf(DrRxKernel::desc()) ? static_cast<DrRxKernel*>(kernel) : nullptr;
}

}  // namespace

VEXI_DEFINE_RX_MEMBERS(VexiAppDictionary, "DrRxObject")

const char* const VexiAppDictionary::kDictionaryName = "VexiAppRegistry";
VexiAppDictionary* VexiAppDictionary::s_instance = nullptr;

VexiAppDictionary::VexiAppDictionary(DrRxDictionary* applications) : m_applications(applications) {}

// The wrapper owns the dictionary it was given, so deleting the wrapper ends the dictionary too.
VexiAppDictionary::~VexiAppDictionary() { delete m_applications; }

void VexiAppDictionary::registerApp(VexiAppDbx* application)
{
    if (!application)
        return;
    if (!s_instance) {
        DrRxKernel* kernel = kernelServices();
        if (!kernel)
            return;
        s_instance = new VexiAppDictionary(kernel->newDrRxDictionary(VexiAppDbx::desc()));
        // The registry gets the inner dictionary, not the wrapper, which is why unRegisterApp
        // compares the registry entry with m_applications.
        drrxSysRegistry()->atPut(kDictionaryName, s_instance->m_applications);
    }
    const char* name = application->appName();
    if (s_instance->m_applications->has(name)) {
        Vexi::stopAlertBox(hostext::moduleMessage(kAlreadyRunning, name));
        return;
    }
    s_instance->m_applications->atPut(name, application);
}

void VexiAppDictionary::unRegisterApp(VexiAppDbx* application)
{
    if (!s_instance || !application)
        return;
    DrRxDictionary* applications = s_instance->m_applications;
    const char* name = application->appName();
    // An application refused for a duplicate name also comes through here, and must not remove the
    // entry of the one that holds the name.
    if (applications->at(name) == application)
        applications->remove(name);
    if (applications->numEntries() != 0)
        return;
    // Only the dictionary this module published is taken out of the host's registry.
    if (drrxSysRegistry()->at(kDictionaryName) == applications)
        drrxSysRegistry()->remove(kDictionaryName);
    // Comes after the registry entry is gone, since this destroys the dictionary the entry pointed
    // to.
    delete s_instance;
    s_instance = nullptr;
}

VexiAppDbx* VexiAppDictionary::getApp(const char* name)
{
    if (!s_instance || !name)
        return nullptr;
    return dynamic_cast<VexiAppDbx*>(s_instance->m_applications->at(name));
}

void VexiAppDictionary::getApps(DrArray<VexiAppDbx*>& applications)
{
    if (!s_instance)
        return;
    for (const auto& [name, object] : s_instance->m_applications->entries())
        if (auto* application = dynamic_cast<VexiAppDbx*>(object))
            applications.append(application);
}
