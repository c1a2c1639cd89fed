// What the host's main program exports to the modules it loads, for test programs that
// stand where the host's main program stands: modules look these up in it by name.
#include <cstring>

#include "host/base/export.h"
#include "host/base/resbuf.h"

extern "C" DR_HOST_VISIBLE int dredGetVar(const char* name, resbuf* result)
{
    if (!name || !result)
        return RTNONE;
    if (std::strcmp(name, "VIEWDIR") == 0) {
        result->restype = RT3DPOINT;
        result->resval.rpoint[0] = 0.0;
        result->resval.rpoint[1] = 0.0;
        result->resval.rpoint[2] = 1.0;
    } else if (std::strcmp(name, "RTDISPLAY") == 0 || std::strcmp(name, "ANGDIR") == 0) {
        result->restype = RTSHORT;
        result->resval.rint = std::strcmp(name, "RTDISPLAY") == 0 ? 1 : 0;
    } else if (std::strcmp(name, "ANGBASE") == 0) {
        result->restype = RTANG;
        result->resval.rreal = 0.0;
    } else {
        return RTNONE;
    }
    return RTNORM;
}
