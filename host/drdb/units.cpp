/*
 * Looks up length units in one constant table, by code or by name, and converts values through
 * their lengths in metres. A counter set through hosttest can make the next otherwise valid
 * conversions fail.
 */
#include "host/drdb/units.h"

#include <cctype>

#include "host/base/resbuf.h"
#include "host/drdb/hooks.h"

namespace {

// drdbUnit indexes this table by code minus one, so rows must stay in code order without gaps, and
// its upper bound must match the last code.
constexpr DrUnit kUnits[] = {
    {1, "Millimeter", 1e-3},
    {2, "Centimeter", 1e-2},
    {3, "Meter", 1.0},
    {4, "Kilometer", 1e3},
    {5, "Inch", 0.0254},
    {6, "Foot", 0.3048},
    {7, "Yard", 0.9144},
    {8, "Mile", 1609.344},
    {9, "Microinch", 0.0254e-6},
    {10, "Mil", 0.0254e-3},
    {11, "Angstrom", 1e-10},
    {12, "Nanometer", 1e-9},
    {13, "Micron", 1e-6},
    {14, "Decimeter", 1e-1},
    {15, "Dekameter", 1e1},
    {16, "Hectometer", 1e2},
    {17, "Gigameter", 1e9},
    {18, "Astronomical", 1.495978707e11},
    {19, "Light Year", 9.4607304725808e15},
    {20, "Parsec", 3.0856775814913673e16},
};

int g_conversionFaults = 0;

bool sameName(const char* unit, const char* asked)
{
    for (; *unit && *asked; ++unit, ++asked) {
        const char a = *asked == '_' ? ' ' : *asked;
        if (std::tolower(static_cast<unsigned char>(*unit)) != std::tolower(static_cast<unsigned char>(a)))
            return false;
    }
    // Both must end together: "Mil" is a prefix of "Mile" but does not match it.
    return !*unit && !*asked;
}

}  // namespace

const DrUnit* drdbUnit(int code)
{
    return code >= 1 && code <= 20 ? &kUnits[code - 1] : nullptr;
}

const DrUnit* drdbUnitNamed(const char* name)
{
    if (!name)
        return nullptr;
    for (const DrUnit& unit : kUnits)
        if (sameName(unit.name, name))
            return &unit;
    return nullptr;
}

// Multiplies by the ratio of the two lengths: 2 from "Foot" to "Inch" gives 2 * (0.3048 / 0.0254),
// or 24.
int drutCvUnit(double value, const char* fromUnit, const char* toUnit, double* result)
{
    const DrUnit* from = drdbUnitNamed(fromUnit);
    const DrUnit* to = drdbUnitNamed(toUnit);
    if (!from || !to || !result)
        return RTERROR;
    // Checked after the arguments, so a call with an unknown name uses up no fault.
    if (g_conversionFaults > 0) {
        --g_conversionFaults;
        return RTERROR;
    }
    *result = value * (from->metres / to->metres);
    return RTNORM;
}

void hosttest::failUnitConversion(int count) { g_conversionFaults = count; }
