#pragma once
// A polyline of the plane through its fit points: a spline of degree 1 whose parameter is i at
// fit point i, so each segment takes one unit of parameter. Repeated points are allowed (a
// segment of zero length); fewer than two points or values that are not finite are not a
// polyline: the curve is then left as it was (a new one has no points).

#include "host/base/dr_array.h"
#include "host/base/export.h"
#include "host/drge/spline_ent2d.h"

class DRGE_API DrGePolyline2d : public DrGeSplineEnt2d {
public:
    DrGePolyline2d() = default;
    explicit DrGePolyline2d(const DrArray<DrGePoint2d>& points) { set(points); }
    DrGePolyline2d& set(const DrArray<DrGePoint2d>& points);

    int numFitPoints() const { return numControlPoints(); }
    DrGePoint2d fitPointAt(int i) const { return controlPointAt(i); }

    // Straight segments answer exactly.
    DrGePoint2d closestPointTo(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double paramOf(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    // The fit points inside the range, with the range's ends.
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                         DrArray<double>& params) const override;
    using DrGeSplineEnt2d::getSamplePoints;

    DrGe::EntityId type() const override { return DrGe::kPolyline2d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kPolyline2d || DrGeSplineEnt2d::isKindOf(id); }
    DrGeEntity2d* copy() const override { return new DrGePolyline2d(*this); }
};
