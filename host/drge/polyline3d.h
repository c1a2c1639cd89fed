#pragma once
// A polyline of space through its fit points: a spline of degree 1 whose parameter is i at
// fit point i, so each segment takes one unit of parameter. Repeated points are allowed (a
// segment of zero length); fewer than two points or values that are not finite are not a
// polyline: the curve is then left as it was (a new one has no points).

#include "host/base/dr_array.h"
#include "host/base/export.h"
#include "host/drge/spline_ent3d.h"

class DRGE_API DrGePolyline3d : public DrGeSplineEnt3d {
public:
    DrGePolyline3d() = default;
    explicit DrGePolyline3d(const DrArray<DrGePoint3d>& points) { set(points); }
    DrGePolyline3d& set(const DrArray<DrGePoint3d>& points);

    int numFitPoints() const { return numControlPoints(); }
    DrGePoint3d fitPointAt(int i) const { return controlPointAt(i); }

    // Straight segments answer exactly.
    DrGePoint3d closestPointTo(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double paramOf(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    // The fit points inside the range, with the range's ends.
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint3d>& points,
                         DrArray<double>& params) const override;
    using DrGeSplineEnt3d::getSamplePoints;

    DrGe::EntityId type() const override { return DrGe::kPolyline3d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kPolyline3d || DrGeSplineEnt3d::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGePolyline3d(*this); }
};
