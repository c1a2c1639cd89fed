#pragma once
// The module's own application: the module globals through which the rest of the module
// reaches it.
#include "hostext/export.h"

class VexiAppDbx;

// The module's application object; null before the module's application object makes it
// and after it has gone.
VEXI_IB_API VexiAppDbx* vexiIbApp();
// The module's name, under which the language resource manager knows the module and
// every message of the module is loaded: the application's module name, or the
// application name "VexiIb" it starts as while there is no application object.
VEXI_IB_API const char* vexiIbModuleName();
