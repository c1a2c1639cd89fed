#pragma once
// The knots of a spline: a sequence of parameters. Knots that lie within the vector's
// tolerance of the knot before them are taken as that knot, so near-equal knots count as
// one knot of higher multiplicity. The vector does not sort: a spline refuses knots out of
// order.

#include "host/base/dr_array.h"
#include "host/base/export.h"

class DRGE_API DrGeKnotVector {
public:
    static constexpr double kDefaultTolerance = 1e-9;

    explicit DrGeKnotVector(double tol = kDefaultTolerance) : mTol(tol) {}
    DrGeKnotVector(const DrArray<double>& knots, double tol = kDefaultTolerance) : mTol(tol) { set(knots); }
    DrGeKnotVector(int size, const double* knots, double tol = kDefaultTolerance) : mTol(tol) { set(size, knots); }

    DrGeKnotVector& set(const DrArray<double>& knots);
    // A negative size or a null array gives an empty vector.
    DrGeKnotVector& set(int size, const double* knots);
    // The knots already held are merged again with the new tolerance.
    DrGeKnotVector& setTolerance(double tol);

    int length() const { return mKnots.length(); }
    bool isEmpty() const { return mKnots.isEmpty(); }
    double operator[](int i) const { return mKnots[i]; }
    const double* asArrayPtr() const { return mKnots.asArrayPtr(); }
    const DrArray<double>& knots() const { return mKnots; }
    double tolerance() const { return mTol; }
    double startParam() const { return mKnots.first(); }
    double endParam() const { return mKnots.last(); }

    // How many knots equal the one at the index (the index may be any of them).
    int multiplicityAt(int i) const;
    // The distinct values in order.
    void getDistinctKnots(DrArray<double>& knots) const;
    // Non-empty spans between distinct knots.
    int numIntervals() const;
    // Within the tolerance of one of the knots.
    bool isOn(double value) const;

    bool operator==(const DrGeKnotVector& other) const { return mKnots == other.mKnots; }

private:
    void merge();

    DrArray<double> mKnots;
    double mTol;
};
