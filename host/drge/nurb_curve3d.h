#pragma once
// A NURBS curve of space: a spline given by its definition (degree, knots, control points,
// weights), or made exactly from a line segment or an elliptical arc. Knots within the
// knot vector's tolerance of each other count as one.

#include "host/base/dr_array.h"
#include "host/base/export.h"
#include "host/drge/spline_ent3d.h"

class DrGeEllipArc3d;
class DrGeLineSeg3d;

class DRGE_API DrGeNurbCurve3d : public DrGeSplineEnt3d {
public:
    // No control points until set.
    DrGeNurbCurve3d() = default;
    DrGeNurbCurve3d(int degree, const DrGeKnotVector& knots, const DrArray<DrGePoint3d>& controlPoints,
                    bool isPeriodic = false)
    {
        set(degree, knots, controlPoints, DrArray<double>(), isPeriodic);
    }
    // Empty weights make a spline that is not rational.
    DrGeNurbCurve3d(int degree, const DrGeKnotVector& knots, const DrArray<DrGePoint3d>& controlPoints,
                    const DrArray<double>& weights, bool isPeriodic = false)
    {
        set(degree, knots, controlPoints, weights, isPeriodic);
    }
    // Degree 1 over [0, 1].
    explicit DrGeNurbCurve3d(const DrGeLineSeg3d& segment);
    // Rational, degree 2, one piece per quarter turn at most, over the arc's own angles;
    // the parameters in between are those of the NURBS, not the arc's.
    explicit DrGeNurbCurve3d(const DrGeEllipArc3d& arc);

    // A definition that is not a spline (see the spline base) leaves the curve as it was.
    DrGeNurbCurve3d& set(int degree, const DrGeKnotVector& knots, const DrArray<DrGePoint3d>& controlPoints,
                         const DrArray<double>& weights, bool isPeriodic = false);
    // Empty weights for a curve that is not rational.
    void getDefinitionData(int& degree, bool& rational, bool& periodic, DrGeKnotVector& knots,
                           DrArray<DrGePoint3d>& controlPoints, DrArray<double>& weights) const;

    DrGe::EntityId type() const override { return DrGe::kNurbCurve3d; }
    bool isKindOf(DrGe::EntityId id) const override
    {
        return id == DrGe::kNurbCurve3d || DrGeSplineEnt3d::isKindOf(id);
    }
    DrGeEntity3d* copy() const override { return new DrGeNurbCurve3d(*this); }
};
