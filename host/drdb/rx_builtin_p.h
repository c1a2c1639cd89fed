#pragma once
// The host's own runtime classes, registered on first use.
#include <string>

#include "host/drdb/rx_object.h"

namespace drrx {

DrRxClass* builtinClass(const char* name, const char* parentName,
                        DrRxPseudoConstructor constructor = nullptr, const char* dxfName = nullptr);

// Adds an entry to the runtime's event log (hosttest::rxEvents).
void noteEvent(const char* event, const std::string& name);
// The two dictionaries whose entries the log follows; set once the registry stands.
void followDictionaries(const DrRxDictionary* system, const DrRxDictionary* services);
// Logs an entry put into or taken out of a followed dictionary.
void noteDictionaryChange(const DrRxDictionary* dictionary, bool added, const char* key);

}  // namespace drrx
