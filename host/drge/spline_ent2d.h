#pragma once
// The base of the spline curves of the plane: a degree, a knot vector, control points and, for
// a rational spline, a weight per control point. A spline of degree p with n control
// points has n + p + 1 knots and runs over [knot p, knot n]. A periodic spline is held
// wrapped: its last p control points (and weights) repeat its first p and its knots repeat
// their spacing one period (knot n - knot p) on; its parameters are taken modulo the period.
// An open spline takes a parameter outside its interval at the nearer end.
//
// A definition is refused unless it describes a spline: degree 1 to 25, at least degree + 1
// control points and as many knots as points + degree + 1, knots in order and none repeated
// more than degree + 1 times (degree times inside the interval), an interval of positive
// length, finite values, weights (if any) one per point and above zero, and a periodic
// spline in the wrapped form. A spline that has taken no definition has no control points:
// it evaluates to the origin, over the interval [0, 0], with length 0.

#include "host/base/dr_array.h"
#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/knot_vector.h"
#include "host/drge/point2d.h"
#include "host/drge/tol.h"
#include "host/drge/vector2d.h"

class DRGE_API DrGeSplineEnt2d : public DrGeCurve2d {
public:
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kSplineEnt2d || DrGeCurve2d::isKindOf(id); }

    // Weights were given: the spline is the ratio of two.
    bool isRational() const { return !mWeights.isEmpty(); }
    int degree() const { return mDegree; }
    int order() const { return mDegree + 1; }
    bool isPeriodic() const { return mPeriodic; }
    int numKnots() const { return mKnots.length(); }
    const DrGeKnotVector& knots() const { return mKnots; }
    double knotAt(int i) const { return mKnots[i]; }
    int numControlPoints() const { return mControlPoints.length(); }
    DrGePoint2d controlPointAt(int i) const { return mControlPoints[i]; }
    // 1 for every control point of a spline that is not rational.
    double weightAt(int i) const { return isRational() ? mWeights[i] : 1.0; }
    double startParam() const;
    double endParam() const;
    DrGePoint2d startPoint() const { return evalPoint(startParam()); }
    DrGePoint2d endPoint() const { return evalPoint(endParam()); }

    void getInterval(DrGeInterval& interval) const override;
    // Periodic, or the ends meet.
    bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint2d closestPointTo(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint2d evalPoint(double param) const override;
    DrGePoint2d evalPoint(double param, int numDeriv, DrArray<DrGeVector2d>& derivatives) const override;
    // The parameter of the closest point.
    double paramOf(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                         DrArray<double>& params) const override;
    using DrGeCurve2d::getSamplePoints;
    // Splines keep their shape under affine maps: the control points move.
    DrGeSplineEnt2d& transformBy(const DrGeMatrix2d& m) override;

protected:
    DrGeSplineEnt2d() = default;
    const DrArray<DrGePoint2d>& controlPoints() const { return mControlPoints; }
    // Checks the definition and takes it; false (the spline unchanged) when it is refused.
    bool define(int degree, const DrGeKnotVector& knots, const DrArray<DrGePoint2d>& controlPoints,
                const DrArray<double>& weights, bool periodic);

private:
    int mDegree = 0;
    DrGeKnotVector mKnots;
    DrArray<DrGePoint2d> mControlPoints;
    DrArray<double> mWeights;
    bool mPeriodic = false;
};
