// Angles and geometry.
#include "hostext/framework/vexi/vexi.h"

#include "hostext/framework/vexi/constants.h"

double Vexi::radiansToDegrees(double radians) { return radians * 180.0 / VexiAngle::kPi; }
