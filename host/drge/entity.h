#pragma once
// Roots of the geometry classes. Kinds are asked with isKindOf, which answers for the class
// itself and for every class it derives from; copy() gives a new object the caller deletes.

#include "host/base/dr_array.h"
#include "host/base/export.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/tol.h"

class DrGeInterval;
class DrGeMatrix2d;
class DrGeMatrix3d;

namespace DrGe {

enum EntityId {
    kEntity2d,
    kEntity3d,
    kCurve2d,
    kCurve3d,
    kLinearEnt2d,
    kLinearEnt3d,
    kLine2d,
    kLine3d,
    kLineSeg2d,
    kLineSeg3d,
    kRay2d,
    kRay3d,
    kCircArc2d,
    kCircArc3d,
    kEllipArc2d,
    kEllipArc3d,
    kSplineEnt2d,
    kSplineEnt3d,
    kNurbCurve2d,
    kNurbCurve3d,
    kCubicSplineCurve2d,
    kCubicSplineCurve3d,
    kPolyline2d,
    kPolyline3d,
    kPlanarEnt,
    kPlane,
    kBoundedPlane,
    kBoundBlock3d,
};

}  // namespace DrGe

class DRGE_API DrGeEntity2d {
public:
    virtual ~DrGeEntity2d();
    virtual DrGe::EntityId type() const = 0;
    virtual bool isKindOf(DrGe::EntityId id) const { return id == DrGe::kEntity2d; }
    virtual DrGeEntity2d* copy() const = 0;
    virtual DrGeEntity2d& transformBy(const DrGeMatrix2d& m) = 0;
};

class DRGE_API DrGeEntity3d {
public:
    virtual ~DrGeEntity3d();
    virtual DrGe::EntityId type() const = 0;
    virtual bool isKindOf(DrGe::EntityId id) const { return id == DrGe::kEntity3d; }
    virtual DrGeEntity3d* copy() const = 0;
    virtual DrGeEntity3d& transformBy(const DrGeMatrix3d& m) = 0;
};

// Curves map parameters to points. Every curve answers its parameter interval, its points
// with their derivatives, lengths and samples; the defaults here work from the interval and
// the derivatives alone (numerically), and curves with closed forms replace them.
//
// getSamplePoints(from, to, approxEps, ...) replaces the lists' contents with points in
// parameter order from `from` to `to` whose chords stay within approxEps of the curve; a
// deviation that is not a positive number gives no points. length() measures between two
// parameters in either order; paramAtLength() walks a length from a datum parameter and
// stops at the end of a bounded interval. unboundedCopy() is a new curve the caller deletes:
// the infinite line of a straight curve, the whole circle or ellipse of an arc, and null for
// curves that have no unbounded form.
class DRGE_API DrGeCurve2d : public DrGeEntity2d {
public:
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kCurve2d || DrGeEntity2d::isKindOf(id); }
    virtual void getInterval(DrGeInterval& interval) const = 0;
    // Bounded, and the ends meet within the tolerance.
    virtual bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const;
    virtual DrGePoint2d closestPointTo(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const = 0;
    virtual bool isOn(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const = 0;
    virtual DrGePoint2d evalPoint(double param) const = 0;
    // The point and its first numDeriv derivatives with respect to the parameter: derivatives
    // holds the first at index 0.
    virtual DrGePoint2d evalPoint(double param, int numDeriv, DrArray<DrGeVector2d>& derivatives) const = 0;
    virtual double paramOf(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const = 0;
    virtual double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const;
    virtual double paramAtLength(double datumParam, double length, bool posParamDir = true,
                                 double tol = DrGeContext::gTol.equalPoint()) const;
    virtual void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                                 DrArray<double>& params) const;
    // numSample points evenly spread over a bounded interval, ends included.
    virtual void getSamplePoints(int numSample, DrArray<DrGePoint2d>& points) const;
    virtual DrGeCurve2d* unboundedCopy() const { return nullptr; }
};

class DRGE_API DrGeCurve3d : public DrGeEntity3d {
public:
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kCurve3d || DrGeEntity3d::isKindOf(id); }
    virtual void getInterval(DrGeInterval& interval) const = 0;
    virtual bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const;
    virtual DrGePoint3d closestPointTo(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const = 0;
    virtual bool isOn(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const = 0;
    virtual DrGePoint3d evalPoint(double param) const = 0;
    virtual DrGePoint3d evalPoint(double param, int numDeriv, DrArray<DrGeVector3d>& derivatives) const = 0;
    virtual double paramOf(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const = 0;
    virtual double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const;
    virtual double paramAtLength(double datumParam, double length, bool posParamDir = true,
                                 double tol = DrGeContext::gTol.equalPoint()) const;
    virtual void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint3d>& points,
                                 DrArray<double>& params) const;
    virtual void getSamplePoints(int numSample, DrArray<DrGePoint3d>& points) const;
    virtual DrGeCurve3d* unboundedCopy() const { return nullptr; }
};
