/*
 * Registers named services in the system registry's "ServiceDictionary" and answers whether one is
 * there. Registration and the query both reach that dictionary through drrxServiceDictionary, and
 * give null or false when it is absent.
 */
#include "host/drdb/services.h"

#include "host/drdb/rx_builtin_p.h"

DrRxClass* DrRxService::isA() const { return desc(); }
DrRxClass* DrRxService::desc() { return drrx::builtinClass("DrRxService", "DrRxObject"); }
DrRxClass* DrRxKernel::isA() const { return desc(); }
DrRxClass* DrRxKernel::desc() { return drrx::builtinClass("DrRxKernel", "DrRxService"); }

DrRxDictionary* DrRxKernel::newDrRxDictionary(const DrRxClass* filter)
{
    return new DrRxDictionary(filter);
}

DrRxDictionary* drrxServiceDictionary()
{
    return static_cast<DrRxDictionary*>(drrxSysRegistry()->at("ServiceDictionary"));
}

DrRxService* drrxRegisterService(const char* serviceName)
{
    DrRxDictionary* services = drrxServiceDictionary();
    if (!services || !serviceName || !*serviceName)
        return nullptr;
    // A repeated name yields the service already held, not a second one. An object of another
    // class under that name gives null and stays in place.
    if (DrRxObject* existing = services->at(serviceName))
        return existing->isKindOf(DrRxService::desc()) ? static_cast<DrRxService*>(existing)
                                                       : nullptr;
    auto* service = new DrRxService;
    services->atPut(serviceName, service);
    return service;
}

bool drrxServiceIsRegistered(const char* serviceName)
{
    DrRxDictionary* services = drrxServiceDictionary();
    return services && services->has(serviceName);
}

const char* drrxProductKey() { return "Software\\Kestrova\\Planora\\R16.0"; }
