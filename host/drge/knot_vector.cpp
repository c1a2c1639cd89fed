#include "host/drge/knot_vector.h"

#include <cmath>

DrGeKnotVector& DrGeKnotVector::set(const DrArray<double>& knots)
{
    mKnots = knots;
    merge();
    return *this;
}

DrGeKnotVector& DrGeKnotVector::set(int size, const double* knots)
{
    mKnots.removeAll();
    for (int i = 0; knots && i < size; ++i)
        mKnots.append(knots[i]);
    merge();
    return *this;
}

DrGeKnotVector& DrGeKnotVector::setTolerance(double tol)
{
    mTol = tol;
    merge();
    return *this;
}

// Each knot is compared with the (already merged) knot before it, so a run of knots each
// within the tolerance of the next collapses only as far as the tolerance reaches from its
// first knot.
void DrGeKnotVector::merge()
{
    for (int i = 1; i < mKnots.length(); ++i)
        if (std::fabs(mKnots[i] - mKnots[i - 1]) <= mTol)
            mKnots[i] = mKnots[i - 1];
}

int DrGeKnotVector::multiplicityAt(int i) const
{
    if (i < 0 || i >= length())
        return 0;
    int count = 0;
    for (double k : mKnots)
        count += k == mKnots[i];
    return count;
}

void DrGeKnotVector::getDistinctKnots(DrArray<double>& knots) const
{
    knots.removeAll();
    for (int i = 0; i < length(); ++i)
        if (i == 0 || mKnots[i] != mKnots[i - 1])
            knots.append(mKnots[i]);
}

int DrGeKnotVector::numIntervals() const
{
    int count = 0;
    for (int i = 1; i < length(); ++i)
        count += mKnots[i] > mKnots[i - 1];
    return count;
}

bool DrGeKnotVector::isOn(double value) const
{
    for (double k : mKnots)
        if (std::fabs(k - value) <= mTol)
            return true;
    return false;
}
