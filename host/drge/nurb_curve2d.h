#pragma once
// A NURBS curve of the plane: a spline given by its definition (degree, knots, control points,
// weights), or made exactly from a line segment or an elliptical arc. Knots within the
// knot vector's tolerance of each other count as one.

#include "host/base/dr_array.h"
#include "host/base/export.h"
#include "host/drge/spline_ent2d.h"

class DrGeEllipArc2d;
class DrGeLineSeg2d;

class DRGE_API DrGeNurbCurve2d : public DrGeSplineEnt2d {
public:
    // No control points until set.
    DrGeNurbCurve2d() = default;
    DrGeNurbCurve2d(int degree, const DrGeKnotVector& knots, const DrArray<DrGePoint2d>& controlPoints,
                    bool isPeriodic = false)
    {
        set(degree, knots, controlPoints, DrArray<double>(), isPeriodic);
    }
    // Empty weights make a spline that is not rational.
    DrGeNurbCurve2d(int degree, const DrGeKnotVector& knots, const DrArray<DrGePoint2d>& controlPoints,
                    const DrArray<double>& weights, bool isPeriodic = false)
    {
        set(degree, knots, controlPoints, weights, isPeriodic);
    }
    // Degree 1 over [0, 1].
    explicit DrGeNurbCurve2d(const DrGeLineSeg2d& segment);
    // Rational, degree 2, one piece per quarter turn at most, over the arc's own angles;
    // the parameters in between are those of the NURBS, not the arc's.
    explicit DrGeNurbCurve2d(const DrGeEllipArc2d& arc);

    // A definition that is not a spline (see the spline base) leaves the curve as it was.
    DrGeNurbCurve2d& set(int degree, const DrGeKnotVector& knots, const DrArray<DrGePoint2d>& controlPoints,
                         const DrArray<double>& weights, bool isPeriodic = false);
    // Empty weights for a curve that is not rational.
    void getDefinitionData(int& degree, bool& rational, bool& periodic, DrGeKnotVector& knots,
                           DrArray<DrGePoint2d>& controlPoints, DrArray<double>& weights) const;

    DrGe::EntityId type() const override { return DrGe::kNurbCurve2d; }
    bool isKindOf(DrGe::EntityId id) const override
    {
        return id == DrGe::kNurbCurve2d || DrGeSplineEnt2d::isKindOf(id);
    }
    DrGeEntity2d* copy() const override { return new DrGeNurbCurve2d(*this); }
};
