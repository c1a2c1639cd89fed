#pragma once
// Facilities the host publishes in its system registry.
#include "host/drdb/rx_object.h"

namespace enabler {

// A registry entry of the host, accepted only when it is of the expected class; one of
// another class counts as absent.
template <class T>
T* sysRegistryEntry(const char* name, const DrRxClass* expected)
{
    DrRxObject* entry = drrxSysRegistry()->at(name);
    return entry && expected && entry->isKindOf(expected) ? static_cast<T*>(entry) : nullptr;
}

}  // namespace enabler
