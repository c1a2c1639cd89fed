// What the host's main program exports to the modules it loads, for test programs that
// stand where the host's main program stands: modules look these up in it by name.
#include <cstring>

#include "host/base/export.h"
#include "host/base/resbuf.h"
#include "host/testkit/hosttest.h"

namespace {

bool g_dredGetVarHidden = false;
short g_angdir = 0;
double g_angbase = 0.0;
double g_viewDirection[3] = {0.0, 0.0, 1.0};
bool g_viewDirectionRefused = false;

int getVar(const char* name, resbuf* result)
{
    if (!name || !result)
        return RTERROR;
    if (std::strcmp(name, "VIEWDIR") == 0) {
        if (g_viewDirectionRefused)
            return RTERROR;
        result->restype = RT3DPOINT;
        for (int i = 0; i < 3; ++i)
            result->resval.rpoint[i] = g_viewDirection[i];
    } else if (std::strcmp(name, "RTDISPLAY") == 0 || std::strcmp(name, "ANGDIR") == 0) {
        result->restype = RTSHORT;
        result->resval.rint = std::strcmp(name, "RTDISPLAY") == 0 ? 1 : g_angdir;
    } else if (std::strcmp(name, "ANGBASE") == 0) {
        result->restype = RTANG;
        result->resval.rreal = g_angbase;
    } else {
        return RTERROR;
    }
    return RTNORM;
}

}  // namespace

// Modules look the query up by name every time they need it. The exported symbol is an
// indirect function whose resolver runs at each look-up, so a test can make the program
// look as if it exported no such query: the resolver then gives no address, and the
// look-up fails as for a program without it.
using GetVar = int (*)(const char*, resbuf*);
extern "C" GetVar dredGetVarResolver()
{
    return g_dredGetVarHidden ? nullptr : &getVar;
}
extern "C" DR_HOST_VISIBLE int dredGetVar(const char* name, resbuf* result)
    __attribute__((ifunc("dredGetVarResolver")));

void hosttest::hideDredGetVar(bool hidden) { g_dredGetVarHidden = hidden; }

void hosttest::setAngleVariables(short angdir, double angbase)
{
    g_angdir = angdir;
    g_angbase = angbase;
}

void hosttest::setViewDirection(double x, double y, double z, bool refused)
{
    g_viewDirection[0] = x;
    g_viewDirection[1] = y;
    g_viewDirection[2] = z;
    g_viewDirectionRefused = refused;
}
