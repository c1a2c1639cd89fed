#pragma once
// The host's one table of length units: image resolutions, user scales and the unit
// converter all name units from it.
#include "host/base/export.h"

struct DrUnit {
    int code;           // 1-20, the image definitions' unit codes
    const char* name;   // as the host shows it
    double metres;      // the length of one unit
};

// The unit of a code 1-20; null for any other.
DRDB_API const DrUnit* drdbUnit(int code);
// The unit of a name, without regard to case, a '_' matching a blank; null when unknown.
DRDB_API const DrUnit* drdbUnitNamed(const char* name);

// Converts a value between two units named as the host names them (a blank may be
// written '_'). Answers 5100 with the converted value in result; an unknown unit leaves
// result alone and answers an error.
DRDB_API int drutCvUnit(double value, const char* fromUnit, const char* toUnit, double* result);
