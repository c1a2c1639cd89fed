// planora's variables: the host's own (VIEWDIR, RTDISPLAY, ANGDIR, ANGBASE) and the working
// drawing's header variables, set by SETVAR and answered to modules through dredGetVar,
// which the program exports for them to look up by name.
#include "host/app/variables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "host/base/export.h"
#include "host/drdb/database.h"
#include "host/drdb/host_services.h"

namespace {

// Four settings live in one record for the whole process; the other names are read from and
// written to the working drawing at each call, so nothing of a drawing is cached here. Reading and
// setting both try the host's names first, which is why those four work with no drawing open.
// Values arrive as text and pass a strict parse before anything is stored, and they go out typed
// in a result buffer that the caller provides.
struct HostVariables {
    double viewDir[3] = {0.0, 0.0, 1.0};
    short rtDisplay = 0;
    short angDir = 0;
    double angBase = 0.0;
} g_host;

// Null when there are no host services as well as when they have no working drawing, so callers
// test one pointer for both.
DrDbDatabase* working() { return s_pServices ? s_pServices->workingDatabase() : nullptr; }

// The range is checked while the value is still a long, so 65537 is refused instead of wrapping to
// 1 in the cast. Text left after the digits, as in "3x", is refused too, and out changes only on
// success.
bool parseShort(const std::string& text, short low, short high, short& out)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        return false;
    out = short(value);
    return true;
}

// Unlike parseShort, this writes out even when it fails, so the value counts only after true.
// "1e999" reads as infinity and is refused.
bool parseReal(const std::string& text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && !*end && std::isfinite(out);
}

bool named(const char* name, const char* wanted) { return strcasecmp(name, wanted) == 0; }

}  // namespace

// On RTERROR the result is left as it was; on RTNORM only restype and the matching member of
// resval are set, never rbnext.
int getVariable(const char* name, resbuf* result)
{
    if (!name || !result)
        return RTERROR;
    if (named(name, "VIEWDIR")) {
        result->restype = RT3DPOINT;
        std::memcpy(result->resval.rpoint, g_host.viewDir, sizeof g_host.viewDir);
        return RTNORM;
    }
    if (named(name, "RTDISPLAY") || named(name, "ANGDIR")) {
        result->restype = RTSHORT;
        result->resval.rint = named(name, "RTDISPLAY") ? g_host.rtDisplay : g_host.angDir;
        return RTNORM;
    }
    if (named(name, "ANGBASE")) {
        result->restype = RTANG;
        result->resval.rreal = g_host.angBase;
        return RTNORM;
    }
    DrDbDatabase* db = working();
    if (!db)
        return RTERROR;
    if (named(name, "FACETRES")) {
        result->restype = RTREAL;
        result->resval.rreal = db->facetres();
        return RTNORM;
    }
    struct ShortVariable {
        const char* name;
        short value;
    };
    // Built anew on each call, so the values are the drawing's current ones.
    const ShortVariable shorts[] = {
        {"INSUNITS", short(db->insunits())}, {"ISOLINES", db->isolines()},
        {"ATTMODE", db->attmode()},          {"LUNITS", db->lunits()},
        {"LUPREC", db->luprec()},            {"CECOLOR", db->cecolor()},
    };
    for (const ShortVariable& v : shorts)
        if (named(name, v.name)) {
            result->restype = RTSHORT;
            result->resval.rint = v.value;
            return RTNORM;
        }
    return RTERROR;
}

bool isHostVariable(const std::string& name)
{
    const char* n = name.c_str();
    return named(n, "VIEWDIR") || named(n, "RTDISPLAY") || named(n, "ANGDIR") || named(n, "ANGBASE");
}

std::string setVariable(const std::string& name, const std::string& value)
{
    const char* n = name.c_str();
    short s = 0;
    double d = 0.0;
    if (named(n, "VIEWDIR")) {
        // Read into a local first, so a refused value leaves the old direction standing. The
        // direction is stored as typed, not scaled to unit length: "0,0,5" stays 0,0,5.
        double v[3];
        if (std::sscanf(value.c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]) != 3 ||
            !std::isfinite(v[0] + v[1] + v[2]) || v[0] * v[0] + v[1] * v[1] + v[2] * v[2] == 0.0)
            return "VIEWDIR takes x,y,z of a direction";
        std::memcpy(g_host.viewDir, v, sizeof v);
        return {};
    }
    if (named(n, "RTDISPLAY") || named(n, "ANGDIR")) {
        if (!parseShort(value, 0, 1, s))
            return name + " takes 0 or 1";
        (named(n, "RTDISPLAY") ? g_host.rtDisplay : g_host.angDir) = s;
        return {};
    }
    if (named(n, "ANGBASE")) {
        if (!parseReal(value, d))
            return "ANGBASE takes an angle in radians";
        g_host.angBase = d;
        return {};
    }
    DrDbDatabase* db = working();
    if (!db)
        return "no drawing";
    // Stays in place when the text does not parse, so that case and a refusal by the drawing end
    // in the same message: LUPREC 9 is outside 0 to 8, the setter is not called, and the answer is
    // "bad value 9 for LUPREC".
    Drft::ErrorStatus status = Drft::eInvalidInput;
    if (named(n, "FACETRES")) {
        if (parseReal(value, d))
            status = db->setFacetres(d);
    } else if (named(n, "INSUNITS")) {
        if (parseShort(value, 0, DrDb::kUnitsMax, s))
            status = db->setInsunits(DrDb::UnitsValue(s));
    } else if (named(n, "ISOLINES")) {
        if (parseShort(value, 0, 2047, s))
            status = db->setIsolines(s);
    } else if (named(n, "ATTMODE")) {
        if (parseShort(value, 0, 2, s))
            status = db->setAttmode(s);
    } else if (named(n, "LUNITS")) {
        if (parseShort(value, 1, 5, s))
            status = db->setLunits(s);
    } else if (named(n, "LUPREC")) {
        if (parseShort(value, 0, 8, s))
            status = db->setLuprec(s);
    } else if (named(n, "CECOLOR")) {
        if (parseShort(value, 0, 256, s))
            status = db->setCecolor(s);
    } else {
        return "unknown variable " + name;
    }
    return status == Drft::eOk ? std::string() : "bad value " + value + " for " + name;
}

// C linkage keeps the exported name unmangled, as a lookup by name needs.
extern "C" DR_HOST_VISIBLE int dredGetVar(const char* name, resbuf* result)
{
    return getVariable(name, result);
}
