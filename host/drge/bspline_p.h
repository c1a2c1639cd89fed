#pragma once
// B-spline evaluation and interpolation, shared by every spline of the plane and of space.
//
// A spline of degree p has n control points and n + p + 1 knots; it is defined on
// [knot p, knot n]. A periodic spline is kept in the wrapped form: its last p control
// points (and weights) repeat its first p, and its knots repeat their spacing a period
// (knot n - knot p) further on, so the curve closes smoothly; parameters outside the domain
// are taken modulo the period. An open spline has no points beyond its domain: a parameter
// outside it is taken at the nearer end (extending the end spans' polynomials far out would
// overflow).

#include "host/base/dr_array.h"
#include "host/drge/knot_vector.h"

#include <vector>

namespace drge {

constexpr int kMaxSplineDegree = 25;

// The knot span [knot s, knot s + 1) of the domain that holds t: a non-empty span, the
// first one below the domain and the last one at or above its end.
int findSpan(const double* knots, int degree, int numControlPoints, double t);

// The values (row 0) and derivatives (rows 1..numDeriv, numDeriv <= degree) of the degree + 1
// basis functions that are non-zero on the span, at t (The NURBS Book, A2.3).
void basisDerivatives(const double* knots, int span, double t, int degree, int numDeriv,
                      double (*ders)[kMaxSplineDegree + 1]);

// The definition of a spline as held by the spline classes.
template <class Pt>
struct SplineDef {
    int degree;
    const DrGeKnotVector& knots;
    const DrArray<Pt>& controlPoints;
    const DrArray<double>& weights;  // empty: not rational
    bool periodic;
};

// Whether the definition describes a spline: degree 1 to kMaxSplineDegree, enough control
// points, the matching number of knots in order, no knot repeated more than degree + 1
// times (degree times inside the domain), a domain of positive length, finite values,
// weights above zero, and for a periodic spline the wrapped form (within pointTol for the
// points and the knot vector's tolerance for the spacing).
template <class Pt>
bool isValidSpline(const SplineDef<Pt>& def, double pointTol);

// The point at t and its first numDeriv derivatives (derivatives[0] the first).
template <class Pt, class Vec>
Pt evalSpline(const SplineDef<Pt>& def, double t, int numDeriv, Vec* derivatives);

// The distinct knots strictly inside (from, to), repeated a period on for a periodic spline.
template <class Pt>
std::vector<double> knotBreaks(const SplineDef<Pt>& def, double from, double to);

// A banded system: rows of up to four coefficients starting at a column each, solved by
// elimination without pivoting (B-spline collocation matrices are totally positive, which
// keeps that stable). False for a zero or non-finite pivot.
struct BandedRow {
    int first;
    double value[4];
};
template <class Pt>
bool solveBanded(const std::vector<BandedRow>& rows, const std::vector<Pt>& rhs, std::vector<Pt>& x);

// The cubic spline through the points, on chord-length parameters (the distance walked from
// the first point). With both end derivatives it is clamped to them; without, the classic
// not-a-knot spline (third derivative continuous at the second and last-but-one point), a
// parabola through three points and a line through two. False for fewer than two points,
// two consecutive points within pointTol, or values that are not finite.
template <class Pt, class Vec>
bool fitCubicSpline(const DrArray<Pt>& fitPoints, const Vec* startDeriv, const Vec* endDeriv, double pointTol,
                    DrArray<double>& knots, DrArray<Pt>& controlPoints);

}  // namespace drge
