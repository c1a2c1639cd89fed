#pragma once
// What the geometry and curve-editing functions of Vexi share inside the module.
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"

class DrGeInterval;

namespace vexi {

bool isFinite(const DrGePoint3d& p);
bool isFinite(const DrGePoint2d& p);
// The parameter that fraction of the way through the interval; for an unbounded one, its
// one bound or 0.
double paramAt(const DrGeInterval& interval, double fraction);

}  // namespace vexi
