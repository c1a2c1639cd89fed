#pragma once
// The cubic spline through fit points of the plane. Its parameters are chord lengths: 0 at the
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
#include "host/drge/spline_ent2d.h"

class DRGE_API DrGeCubicSplineCurve2d : public DrGeSplineEnt2d {
public:
    DrGeCubicSplineCurve2d() = default;
    explicit DrGeCubicSplineCurve2d(const DrArray<DrGePoint2d>& fitPoints, const DrGeTol& tol = DrGeContext::gTol)
    {
        set(fitPoints, tol);
    }
    DrGeCubicSplineCurve2d(const DrArray<DrGePoint2d>& fitPoints, const DrGeVector2d& startDeriv,
                           const DrGeVector2d& endDeriv, const DrGeTol& tol = DrGeContext::gTol)
    {
        set(fitPoints, startDeriv, endDeriv, tol);
    }

    DrGeCubicSplineCurve2d& set(const DrArray<DrGePoint2d>& fitPoints, const DrGeTol& tol = DrGeContext::gTol);
    DrGeCubicSplineCurve2d& set(const DrArray<DrGePoint2d>& fitPoints, const DrGeVector2d& startDeriv,
                                const DrGeVector2d& endDeriv, const DrGeTol& tol = DrGeContext::gTol);

    int numFitPoints() const { return mFitPoints.length(); }
    DrGePoint2d fitPointAt(int i) const { return mFitPoints[i]; }
    // The end derivatives the spline was clamped to; false without.
    bool getEndDerivatives(DrGeVector2d& startDeriv, DrGeVector2d& endDeriv) const;
    // The fit points and end derivatives move with the control points.
    DrGeCubicSplineCurve2d& transformBy(const DrGeMatrix2d& m) override;

    DrGe::EntityId type() const override { return DrGe::kCubicSplineCurve2d; }
    bool isKindOf(DrGe::EntityId id) const override
    {
        return id == DrGe::kCubicSplineCurve2d || DrGeSplineEnt2d::isKindOf(id);
    }
    DrGeEntity2d* copy() const override { return new DrGeCubicSplineCurve2d(*this); }

private:
    DrGeCubicSplineCurve2d& fit(const DrArray<DrGePoint2d>& fitPoints, const DrGeVector2d* startDeriv,
                                const DrGeVector2d* endDeriv, const DrGeTol& tol);

    DrArray<DrGePoint2d> mFitPoints;
    bool mClamped = false;
    DrGeVector2d mStartDeriv;
    DrGeVector2d mEndDeriv;
};
