#pragma once
// Straight curves of the plane: point + t * direction. A line takes every t, a ray t >= 0,
// a segment 0 <= t <= 1 (from its start point to its end point). direction() is the unit
// direction; parameters run along the stored, unnormalised one.

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point2d.h"
#include "host/drge/tol.h"
#include "host/drge/vector2d.h"

class DrGeLine2d;

class DRGE_API DrGeLinearEnt2d : public DrGeCurve2d {
public:
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kLinearEnt2d || DrGeCurve2d::isKindOf(id); }

    // The one point both share, within the tolerance. False for parallel entities, for
    // zero-length directions and for ends that keep them apart; collinear entities give a
    // point only when they overlap in exactly one point (two segments end to end).
    bool intersectWith(const DrGeLinearEnt2d& other, DrGePoint2d& point,
                       const DrGeTol& tol = DrGeContext::gTol) const;
    bool isParallelTo(const DrGeLinearEnt2d& other, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isPerpendicularTo(const DrGeLinearEnt2d& other, const DrGeTol& tol = DrGeContext::gTol) const;
    // On one infinite line (ends ignored).
    bool isColinearTo(const DrGeLinearEnt2d& other, const DrGeTol& tol = DrGeContext::gTol) const;

    DrGePoint2d pointOnLine() const { return mPoint; }
    DrGeVector2d direction() const { return mDirection.normal(); }
    void getLine(DrGeLine2d& line) const;
    // The infinite line through the point, perpendicular to this one.
    void getPerpLine(const DrGePoint2d& point, DrGeLine2d& line) const;

    DrGePoint2d closestPointTo(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint2d evalPoint(double param) const override { return mPoint + mDirection * param; }
    DrGePoint2d evalPoint(double param, int numDeriv, DrArray<DrGeVector2d>& derivatives) const override;
    void getInterval(DrGeInterval& interval) const override;
    // A straight curve never closes, even a segment of zero length.
    bool isClosed(const DrGeTol& = DrGeContext::gTol) const override { return false; }
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    // The two ends of the range: a chord of a straight curve deviates from it nowhere.
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                         DrArray<double>& params) const override;
    using DrGeCurve2d::getSamplePoints;
    // The infinite line along the entity.
    DrGeCurve2d* unboundedCopy() const override;
    // The parameter of the point's foot on the infinite line.
    double paramOf(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGeLinearEnt2d& transformBy(const DrGeMatrix2d& m) override;

    bool hasStartPoint() const { return mBoundedBelow; }
    bool hasEndPoint() const { return mBoundedAbove; }

protected:
    // The filers take and restore the stored values as they stand.
    friend class DrGeDwgIO;

    DrGeLinearEnt2d(bool boundedBelow, bool boundedAbove) : mBoundedBelow(boundedBelow), mBoundedAbove(boundedAbove) {}

    DrGePoint2d mPoint;
    DrGeVector2d mDirection{1, 0};
    bool mBoundedBelow;
    bool mBoundedAbove;
};

class DRGE_API DrGeLine2d : public DrGeLinearEnt2d {
public:
    static const DrGeLine2d kXAxis;
    static const DrGeLine2d kYAxis;

    DrGeLine2d() : DrGeLinearEnt2d(false, false) {}
    DrGeLine2d(const DrGePoint2d& point, const DrGeVector2d& direction) : DrGeLine2d() { set(point, direction); }
    DrGeLine2d(const DrGePoint2d& p1, const DrGePoint2d& p2) : DrGeLine2d() { set(p1, p2); }
    DrGeLine2d& set(const DrGePoint2d& point, const DrGeVector2d& direction);
    DrGeLine2d& set(const DrGePoint2d& p1, const DrGePoint2d& p2);

    DrGe::EntityId type() const override { return DrGe::kLine2d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kLine2d || DrGeLinearEnt2d::isKindOf(id); }
    DrGeEntity2d* copy() const override { return new DrGeLine2d(*this); }
};

class DRGE_API DrGeLineSeg2d : public DrGeLinearEnt2d {
public:
    DrGeLineSeg2d() : DrGeLinearEnt2d(true, true) {}
    DrGeLineSeg2d(const DrGePoint2d& start, const DrGePoint2d& end) : DrGeLineSeg2d() { set(start, end); }
    DrGeLineSeg2d& set(const DrGePoint2d& start, const DrGePoint2d& end);

    DrGePoint2d startPoint() const { return mPoint; }
    DrGePoint2d endPoint() const { return mPoint + mDirection; }
    DrGePoint2d midPoint() const { return mPoint + mDirection * 0.5; }
    double length() const { return mDirection.length(); }
    using DrGeLinearEnt2d::length;
    // The perpendicular bisector: through the midpoint, along the segment's direction turned
    // a quarter counter-clockwise. A zero-length segment gives a line without direction,
    // which meets nothing.
    void getBisector(DrGeLine2d& line) const;

    DrGe::EntityId type() const override { return DrGe::kLineSeg2d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kLineSeg2d || DrGeLinearEnt2d::isKindOf(id); }
    DrGeEntity2d* copy() const override { return new DrGeLineSeg2d(*this); }
};

class DRGE_API DrGeRay2d : public DrGeLinearEnt2d {
public:
    DrGeRay2d() : DrGeLinearEnt2d(true, false) {}
    DrGeRay2d(const DrGePoint2d& point, const DrGeVector2d& direction) : DrGeRay2d() { set(point, direction); }
    DrGeRay2d& set(const DrGePoint2d& point, const DrGeVector2d& direction);

    DrGe::EntityId type() const override { return DrGe::kRay2d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kRay2d || DrGeLinearEnt2d::isKindOf(id); }
    DrGeEntity2d* copy() const override { return new DrGeRay2d(*this); }
};
