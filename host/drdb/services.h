#pragma once
// Services: named objects in the system registry's "ServiceDictionary", counted by the
// applications that depend on them.
#include "host/drdb/rx_object.h"

class DRDB_API DrRxService : public DrRxObject {
public:
    DRRX_DECLARE_MEMBERS(DrRxService);
    void addDependency() { ++dependents_; }
    void removeDependency()
    {
        if (dependents_ > 0)
            --dependents_;
    }
    // True when no application depends on the service any more.
    bool unloadable() const { return dependents_ == 0; }
    int dependents() const { return dependents_; }

private:
    int dependents_ = 0;
};

// The host's kernel services, "KernelServices" in the service dictionary: the factory of
// host dictionaries for modules.
class DRDB_API DrRxKernel : public DrRxService {
public:
    DRRX_DECLARE_MEMBERS(DrRxKernel);
    // A dictionary that accepts only objects of the given class (any object without one);
    // the caller owns it.
    virtual DrRxDictionary* newDrRxDictionary(const DrRxClass* filter = nullptr);
};

DRDB_API DrRxDictionary* drrxServiceDictionary();
// Registers a plain service under the name (the registered one when there is one).
DRDB_API DrRxService* drrxRegisterService(const char* serviceName);
DRDB_API bool drrxServiceIsRegistered(const char* serviceName);
// The host's product root key below the user and machine roots.
DRDB_API const char* drrxProductKey();
