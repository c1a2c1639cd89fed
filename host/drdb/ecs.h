#pragma once
// World coordinates and an entity's own coordinates (the plane of its normal, axes by the
// arbitrary-axis rule), as the command language's functions convert them.
#include "host/base/export.h"

// Converts a point (or, with isVector, a direction: no move of the origin) from world
// coordinates into those of the normal's plane, or back. result may be point. False, and
// result untouched, for a zero or non-finite normal.
DRDB_API bool drdbWcs2Ecs(const double point[3], double result[3], const double normal[3], bool isVector);
DRDB_API bool drdbEcs2Wcs(const double point[3], double result[3], const double normal[3], bool isVector);
