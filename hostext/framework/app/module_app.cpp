#include "hostext/framework/app/module_app.h"

#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app_p.h"

namespace hostext {

VexiAppDbx* g_moduleApp = nullptr;

}  // namespace hostext

VexiAppDbx* vexiIbApp() { return hostext::g_moduleApp; }

const char* vexiIbModuleName()
{
    return hostext::g_moduleApp ? static_cast<const char*>(hostext::g_moduleApp->moduleName()) : "VexiIb";
}
