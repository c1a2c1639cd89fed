#pragma once
// A parameter interval of a curve: bounded, bounded on one side or unbounded. Its tolerance
// decides when a value counts as lying on a bound; curves fill an interval the caller made,
// so the caller chooses the tolerance.

#include "host/base/export.h"

#include <limits>

class DRGE_API DrGeInterval {
public:
    static constexpr double kDefaultTolerance = 1e-12;

    // Unbounded.
    explicit DrGeInterval(double tol = kDefaultTolerance) : mTol(tol) {}
    // Bounds in either order.
    DrGeInterval(double lower, double upper, double tol = kDefaultTolerance) : mTol(tol) { set(lower, upper); }
    // Bounded on one side only: below (from bound up) or above (up to bound).
    DrGeInterval(bool boundedBelow, double bound, double tol = kDefaultTolerance) : mTol(tol)
    {
        set(boundedBelow, bound);
    }

    DrGeInterval& set(double lower, double upper);
    DrGeInterval& set(bool boundedBelow, double bound);
    // Unbounded.
    DrGeInterval& set();
    DrGeInterval& setTolerance(double tol)
    {
        mTol = tol;
        return *this;
    }

    // -infinity or +infinity on an open side.
    double lowerBound() const { return mLower; }
    double upperBound() const { return mUpper; }
    // Infinity unless bounded on both sides.
    double length() const { return mUpper - mLower; }
    double tolerance() const { return mTol; }
    bool isBounded() const { return isBoundedBelow() && isBoundedAbove(); }
    bool isBoundedBelow() const;
    bool isBoundedAbove() const;
    bool isUnBounded() const { return !isBoundedBelow() && !isBoundedAbove(); }
    // Within the bounds, or within the tolerance of one.
    bool contains(double value) const;

private:
    double mLower = -std::numeric_limits<double>::infinity();
    double mUpper = std::numeric_limits<double>::infinity();
    double mTol;
};
