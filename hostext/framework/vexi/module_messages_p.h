#pragma once
// The module's own messages, loaded under the module's name.
#include "strings/vexi_rm_cstring.h"

namespace hostext {

// The text of id; empty (after the string library's own report) when the module has none.
VexiRmCString moduleText(unsigned id);
// Message id formatted with the inserts that follow (texts as char const*, numbers as
// intptr_t); empty when it cannot be loaded or formatted.
VexiRmCString moduleMessage(unsigned id, ...);
// Prints message id, without inserts, on the host's command line.
void printModuleText(unsigned id);
// Message id for a named module with an argument list already taken.
VexiRmCString formatMessage(const VexiRmCString& moduleName, unsigned id, va_list* inserts);

}  // namespace hostext
