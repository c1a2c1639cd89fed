/*
 * Loads message texts under the module's name, plain or formatted, and prints the plain ones on
 * the host's command line.
 */
#include "hostext/framework/vexi/module_messages_p.h"

#include "host/drdb/output.h"
#include "hostext/framework/app/module_app.h"

#include <new>

namespace hostext {

VexiRmCString moduleText(unsigned id) { return VexiRmCString(vexiIbModuleName(), id, 1); }

// The message is an argument to "%s", not the format, so a percent sign in it prints unchanged.
void printModuleText(unsigned id) { ::drutPrintf("%s", static_cast<const char*>(moduleText(id))); }

// The caller starts and ends the argument list; this function only passes it on.
VexiRmCString formatMessage(const VexiRmCString& moduleName, unsigned id, va_list* inserts)
{
    VexiRmCString text;
    try {
        text.FormatMessageA(moduleName, id, inserts);
    } catch (const std::bad_alloc&) {
        // The formatter reports an empty result as a failure: nothing to show.
        text.Empty();
    }
    return text;
}

VexiRmCString moduleMessage(unsigned id, ...)
{
    va_list inserts;
    va_start(inserts, id);
    VexiRmCString text = formatMessage(VexiRmCString(vexiIbModuleName()), id, &inserts);
    va_end(inserts);
    return text;
}

}  // namespace hostext
