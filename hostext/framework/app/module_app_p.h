#pragma once
// The module globals, set by the module's application object as it comes and goes.
#include "platform/win_types.h"

class VexiAppDbx;

namespace hostext {

extern VexiAppDbx* g_moduleApp;
extern HINSTANCE g_moduleInstance;

}  // namespace hostext
