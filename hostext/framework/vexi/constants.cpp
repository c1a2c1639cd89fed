/*
 * Gives the shared tolerances, fractions, angles and extents flags their values. Each initialiser
 * is a constant expression, so the values are in place before constructors of static objects in
 * other files can read them.
 */
#include "hostext/framework/vexi/constants.h"

#include <numbers>

const double VexiTol::sTight = 1e-11;
const double VexiTol::sMedium = 1e-7;
const double VexiTol::sLoose = 1e-4;
const double VexiTol::sInfinity = 1e300;
const double VexiTol::sHalfInfinity = 1e150;
const double VexiTol::sSentinel = 1e300;
const double VexiTol::sBodyLimit = 1e25;

const double VexiFraction::sOneThird = 1.0 / 3.0;
const double VexiFraction::sTwoThirds = 2.0 / 3.0;
const double VexiFraction::sOneQuarter = 0.25;
const double VexiFraction::sOneHalf = 0.5;
const double VexiFraction::sThreeQuarters = 0.75;
const double VexiFraction::sOneThirdInverted = 3.0;
const double VexiFraction::sTwoThirdsInverted = 1.5;
const double VexiFraction::sOneQuarterInverted = 4.0;
const double VexiFraction::sOneHalfInverted = 2.0;
const double VexiFraction::sThreeQuartersInverted = 4.0 / 3.0;

const double VexiAngle::kPi = std::numbers::pi;
const double VexiAngle::kHalfPi = std::numbers::pi / 2;
const double VexiAngle::kTwoPi = std::numbers::pi * 2;
const double VexiAngle::kRad0 = 0.0;
const double VexiAngle::kRad45 = std::numbers::pi / 4;
const double VexiAngle::kRad90 = std::numbers::pi / 2;
// Evaluated from the left, so the product is a double before the division; 3 / 4 on its own would
// be integer 0.
const double VexiAngle::kRad135 = std::numbers::pi * 3 / 4;
const double VexiAngle::kRad180 = std::numbers::pi;
const double VexiAngle::kRad225 = std::numbers::pi * 5 / 4;
const double VexiAngle::kRad270 = std::numbers::pi * 3 / 2;
const double VexiAngle::kRad315 = std::numbers::pi * 7 / 4;
const double VexiAngle::kRad360 = std::numbers::pi * 2;

// Each flag is a separate bit, so they combine with a bitwise or: leaving out X and Z is 1 | 4 =
// 5.
const int VexiExtentsOptions::sAcceptAll = 0;
const int VexiExtentsOptions::sIgnoreX = 1;
const int VexiExtentsOptions::sIgnoreY = 2;
const int VexiExtentsOptions::sIgnoreZ = 4;
