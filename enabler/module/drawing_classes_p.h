#pragma once
// The registration the enabler's drawing classes share: one class descriptor per name for
// as long as the module is loaded.
#include "host/drdb/rx_object.h"

namespace enabler {

// The descriptor of the name in the host's class dictionary, kept in cached; null when the
// class is not registered.
DrRxClass* registeredClass(DrRxClass*& cached, const char* name);

// Registers the class unless the cached descriptor is still the one under its name; another
// class under the name ends the process ("Class mismatch").
void registerDrawingClass(DrRxClass*& cached, const char* name, const char* parent, DrRxPseudoConstructor make,
                          const char* dxfName, DrRxAppNameChangeFunction appNameChange = nullptr);

}  // namespace enabler
