#pragma once
// The host's own runtime classes, registered on first use.
class DrRxClass;

namespace drrx {

DrRxClass* builtinClass(const char* name, const char* parentName);

}  // namespace drrx
