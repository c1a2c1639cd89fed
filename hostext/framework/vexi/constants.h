#pragma once
// The constant groups the product's modules share: tolerances, fractions, angles and the
// options of extents calculations. Set before the module's entry point runs; never changed.
#include "hostext/export.h"

class VEXI_IB_API VexiTol {
public:
    static const double sTight;         // 1e-11
    static const double sMedium;        // 1e-7: points of arcs made from bulges
    static const double sLoose;         // 1e-4: points of wide-arc edges
    static const double sInfinity;      // 1e300
    static const double sHalfInfinity;  // 1e150
    static const double sSentinel;      // 1e300, the same value as sInfinity
    static const double sBodyLimit;     // 1e25
};

class VEXI_IB_API VexiFraction {
public:
    static const double sOneThird;
    static const double sTwoThirds;
    static const double sOneQuarter;
    static const double sOneHalf;
    static const double sThreeQuarters;
    // The reciprocals: 3, 1.5, 4, 2 and 4/3.
    static const double sOneThirdInverted;
    static const double sTwoThirdsInverted;
    static const double sOneQuarterInverted;
    static const double sOneHalfInverted;
    static const double sThreeQuartersInverted;
};

class VEXI_IB_API VexiAngle {
public:
    static const double kPi;
    static const double kHalfPi;
    static const double kTwoPi;
    // Multiples of 45 degrees in radians.
    static const double kRad0;
    static const double kRad45;
    static const double kRad90;
    static const double kRad135;
    static const double kRad180;
    static const double kRad225;
    static const double kRad270;
    static const double kRad315;
    static const double kRad360;
};

// Bit flags: which coordinates an extents calculation leaves out.
class VEXI_IB_API VexiExtentsOptions {
public:
    static const int sAcceptAll;  // 0
    static const int sIgnoreX;    // 1
    static const int sIgnoreY;    // 2
    static const int sIgnoreZ;    // 4
};
