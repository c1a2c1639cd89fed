#pragma once
// Test hooks of the module.
#include <string>
#include <vector>

#include "hostext/export.h"

namespace hostext {

// While set, every process singleton the module's application makes or destroys adds
// "+Name" or "-Name" to the list; null stops it.
VEXI_IB_API void traceProcessSingletons(std::vector<std::string>* trace);

// What unmapping the module and mapping it again does to its process state: the MFC
// application object ends and starts again (a new application, without registry settings
// or language), and the framework's shut-down flag clears. A program that links the module
// keeps it mapped across the host's last unload, which would otherwise leave the next load
// facing a framework shut down for good; call it only while the host has the module's
// applications unloaded.
VEXI_IB_API void mapModuleAfresh();

// While set, every wait of an image lock for the calendar second to turn adds the seconds
// it was asked to wait to the list (the wait itself still happens); null stops it.
VEXI_IB_API void traceLockWaits(std::vector<int>* waits);

}  // namespace hostext
