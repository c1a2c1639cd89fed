#pragma once
// Test hooks of the module.
#include <string>
#include <vector>

#include "hostext/export.h"

namespace hostext {

// While set, every process singleton the module's application makes or destroys adds
// "+Name" or "-Name" to the list; null stops it.
VEXI_IB_API void traceProcessSingletons(std::vector<std::string>* trace);

}  // namespace hostext
