#pragma once
// The host's own runtime classes, registered on first use.
#include "host/drdb/rx_object.h"

namespace drrx {

DrRxClass* builtinClass(const char* name, const char* parentName,
                        DrRxPseudoConstructor constructor = nullptr, const char* dxfName = nullptr);

}  // namespace drrx
