#pragma once
// The cubic spline through fit points of space. Its parameters are chord lengths: 0 at the
// first fit point and, at each next one, the distance walked along the fit points' chords.
// With a start and an end derivative (with respect to that parameter) the spline is
// clamped to them; without, it is the not-a-knot spline (its third derivative continuous
// at the second and at the last-but-one fit point), which for three fit points is the
// parabola through them and for two the line. Held as a cubic B-spline whose knots are the
// fit points' parameters.
//
// Fewer than two fit points, two consecutive ones within the tolerance's equalPoint() and
// values that are not finite make no spline: the curve is then left as it was (a new one
// has no control points).

#include "host/base/dr_array.h"
#include "host/base/export.h"
#include "host/drge/spline_ent3d.h"

class DRGE_API DrGeCubicSplineCurve3d : public DrGeSplineEnt3d {
public:
    DrGeCubicSplineCurve3d() = default;
    explicit DrGeCubicSplineCurve3d(const DrArray<DrGePoint3d>& fitPoints, const DrGeTol& tol = DrGeContext::gTol)
    {
        set(fitPoints, tol);
    }
    DrGeCubicSplineCurve3d(const DrArray<DrGePoint3d>& fitPoints, const DrGeVector3d& startDeriv,
                           const DrGeVector3d& endDeriv, const DrGeTol& tol = DrGeContext::gTol)
    {
        set(fitPoints, startDeriv, endDeriv, tol);
    }

    DrGeCubicSplineCurve3d& set(const DrArray<DrGePoint3d>& fitPoints, const DrGeTol& tol = DrGeContext::gTol);
    DrGeCubicSplineCurve3d& set(const DrArray<DrGePoint3d>& fitPoints, const DrGeVector3d& startDeriv,
                                const DrGeVector3d& endDeriv, const DrGeTol& tol = DrGeContext::gTol);

    int numFitPoints() const { return mFitPoints.length(); }
    DrGePoint3d fitPointAt(int i) const { return mFitPoints[i]; }
    // The end derivatives the spline was clamped to; false without.
    bool getEndDerivatives(DrGeVector3d& startDeriv, DrGeVector3d& endDeriv) const;
    // The fit points and end derivatives move with the control points.
    DrGeCubicSplineCurve3d& transformBy(const DrGeMatrix3d& m) override;

    DrGe::EntityId type() const override { return DrGe::kCubicSplineCurve3d; }
    bool isKindOf(DrGe::EntityId id) const override
    {
        return id == DrGe::kCubicSplineCurve3d || DrGeSplineEnt3d::isKindOf(id);
    }
    DrGeEntity3d* copy() const override { return new DrGeCubicSplineCurve3d(*this); }

private:
    DrGeCubicSplineCurve3d& fit(const DrArray<DrGePoint3d>& fitPoints, const DrGeVector3d* startDeriv,
                                const DrGeVector3d* endDeriv, const DrGeTol& tol);

    DrArray<DrGePoint3d> mFitPoints;
    bool mClamped = false;
    DrGeVector3d mStartDeriv;
    DrGeVector3d mEndDeriv;
};
