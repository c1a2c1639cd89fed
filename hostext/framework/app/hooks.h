#pragma once
// Test hooks of the module.
#include <string>
#include <vector>

#include "hostext/export.h"

namespace hostext {

// While set, every process singleton the module's application makes or destroys adds
// "+Name" or "-Name" to the list; null stops it.
VEXI_IB_API void traceProcessSingletons(std::vector<std::string>* trace);

// While set, every wait of an image lock for the calendar second to turn adds the seconds
// it was asked to wait to the list (the wait itself still happens); null stops it.
VEXI_IB_API void traceLockWaits(std::vector<int>* waits);

}  // namespace hostext
