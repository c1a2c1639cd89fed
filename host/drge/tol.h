#pragma once
// Tolerances of the geometry library. Every tolerant comparison takes a DrGeTol, and the
// process-wide DrGeContext::gTol is the default. Points are equal when their distance is at
// most equalPoint(); vectors when the length of their difference is at most equalVector().

#include "host/base/export.h"

class DRGE_API DrGeTol {
public:
    DrGeTol() = default;
    DrGeTol(double equalPoint, double equalVector) : mEqualPoint(equalPoint), mEqualVector(equalVector) {}

    double equalPoint() const { return mEqualPoint; }
    double equalVector() const { return mEqualVector; }
    void setEqualPoint(double value) { mEqualPoint = value; }
    void setEqualVector(double value) { mEqualVector = value; }

private:
    double mEqualPoint = 1e-10;
    double mEqualVector = 1e-10;
};

class DRGE_API DrGeContext {
public:
    static DrGeTol gTol;
};
