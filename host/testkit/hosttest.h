#pragma once
// The test hooks of every host library, in namespace hosttest.
#include "host/drdb/hooks.h"
#include "host/drpxsobj/hooks.h"
#include "host/ncsecw/hooks.h"
#include "host/qr80/hooks.h"

namespace hosttest {

// Makes the test program look as if it exported no dredGetVar (hosttest_main).
void hideDredGetVar(bool hidden);
// The angle settings dredGetVar answers: ANGDIR (0 counterclockwise, 1 clockwise) and
// ANGBASE (radians); 0 and 0 until set.
void setAngleVariables(short angdir, double angbase);
// The view direction dredGetVar answers for VIEWDIR, in the current coordinate system;
// (0, 0, 1) until set. refused: the query answers an error for it instead.
void setViewDirection(double x, double y, double z, bool refused = false);

}  // namespace hosttest
