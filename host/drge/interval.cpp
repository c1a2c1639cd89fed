/*
 * Keeps the bounds of an interval in order and marks an open side with an infinity, so the queries
 * need no separate flags.
 */
#include "host/drge/interval.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

DrGeInterval& DrGeInterval::set(double lower, double upper)
{
    if (lower > upper)
        std::swap(lower, upper);
    mLower = lower;
    mUpper = upper;
    return *this;
}

DrGeInterval& DrGeInterval::set(bool boundedBelow, double bound)
{
    mLower = boundedBelow ? bound : -kInf;
    mUpper = boundedBelow ? kInf : bound;
    return *this;
}

DrGeInterval& DrGeInterval::set()
{
    mLower = -kInf;
    mUpper = kInf;
    return *this;
}

bool DrGeInterval::isBoundedBelow() const
{
    return std::isfinite(mLower);
}

bool DrGeInterval::isBoundedAbove() const
{
    return std::isfinite(mUpper);
}

bool DrGeInterval::contains(double value) const
{
    // An infinite bound absorbs the tolerance and admits every finite value on its side; NaN is
    // refused.
    return value >= mLower - mTol && value <= mUpper + mTol;
}
