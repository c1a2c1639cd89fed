#pragma once
// Straight curves of space: point + t * direction. A line takes every t, a ray t >= 0,
// a segment 0 <= t <= 1 (from its start point to its end point). direction() is the unit
// direction; parameters run along the stored, unnormalised one.

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/tol.h"
#include "host/drge/vector3d.h"

class DrGeLine3d;
class DrGePlane;

class DRGE_API DrGeLinearEnt3d : public DrGeCurve3d {
public:
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kLinearEnt3d || DrGeCurve3d::isKindOf(id); }

    // The one point both share, within the tolerance (the entities must lie in one plane). False for parallel entities, for
    // zero-length directions and for ends that keep them apart; collinear entities give a
    // point only when they overlap in exactly one point (two segments end to end).
    bool intersectWith(const DrGeLinearEnt3d& other, DrGePoint3d& point,
                       const DrGeTol& tol = DrGeContext::gTol) const;
    bool isParallelTo(const DrGeLinearEnt3d& other, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isPerpendicularTo(const DrGeLinearEnt3d& other, const DrGeTol& tol = DrGeContext::gTol) const;
    // On one infinite line (ends ignored).
    bool isColinearTo(const DrGeLinearEnt3d& other, const DrGeTol& tol = DrGeContext::gTol) const;
    // The crossing of the two as seen along projectDirection: both are moved along it into
    // one plane and met there. pointOnThis and pointOnOther are the points of the two
    // entities that line up. False when the direction is zero, when either entity runs
    // along it, for parallel projections and where the ends keep them apart.
    bool projIntersectWith(const DrGeLinearEnt3d& other, const DrGeVector3d& projectDirection,
                           DrGePoint3d& pointOnThis, DrGePoint3d& pointOnOther,
                           const DrGeTol& tol = DrGeContext::gTol) const;

    DrGePoint3d pointOnLine() const { return mPoint; }
    DrGeVector3d direction() const { return mDirection.normal(); }
    void getLine(DrGeLine3d& line) const;

    DrGePoint3d closestPointTo(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint3d evalPoint(double param) const override { return mPoint + mDirection * param; }
    DrGePoint3d evalPoint(double param, int numDeriv, DrArray<DrGeVector3d>& derivatives) const override;
    void getInterval(DrGeInterval& interval) const override;
    // A straight curve never closes, even a segment of zero length.
    bool isClosed(const DrGeTol& = DrGeContext::gTol) const override { return false; }
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    // The two ends of the range: a chord of a straight curve deviates from it nowhere.
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint3d>& points,
                         DrArray<double>& params) const override;
    using DrGeCurve3d::getSamplePoints;
    // The infinite line along the entity.
    DrGeCurve3d* unboundedCopy() const override;
    // The parameter of the point's foot on the infinite line.
    double paramOf(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGeLinearEnt3d& transformBy(const DrGeMatrix3d& m) override;

    bool hasStartPoint() const { return mBoundedBelow; }
    bool hasEndPoint() const { return mBoundedAbove; }

protected:
    // The filers take and restore the stored values as they stand.
    friend class DrGeDwgIO;

    DrGeLinearEnt3d(bool boundedBelow, bool boundedAbove) : mBoundedBelow(boundedBelow), mBoundedAbove(boundedAbove) {}

    DrGePoint3d mPoint;
    DrGeVector3d mDirection{1, 0, 0};
    bool mBoundedBelow;
    bool mBoundedAbove;
};

class DRGE_API DrGeLine3d : public DrGeLinearEnt3d {
public:
    static const DrGeLine3d kXAxis;
    static const DrGeLine3d kYAxis;
    static const DrGeLine3d kZAxis;

    DrGeLine3d() : DrGeLinearEnt3d(false, false) {}
    DrGeLine3d(const DrGePoint3d& point, const DrGeVector3d& direction) : DrGeLine3d() { set(point, direction); }
    DrGeLine3d(const DrGePoint3d& p1, const DrGePoint3d& p2) : DrGeLine3d() { set(p1, p2); }
    DrGeLine3d& set(const DrGePoint3d& point, const DrGeVector3d& direction);
    DrGeLine3d& set(const DrGePoint3d& p1, const DrGePoint3d& p2);

    DrGe::EntityId type() const override { return DrGe::kLine3d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kLine3d || DrGeLinearEnt3d::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGeLine3d(*this); }
};

class DRGE_API DrGeLineSeg3d : public DrGeLinearEnt3d {
public:
    DrGeLineSeg3d() : DrGeLinearEnt3d(true, true) {}
    DrGeLineSeg3d(const DrGePoint3d& start, const DrGePoint3d& end) : DrGeLineSeg3d() { set(start, end); }
    DrGeLineSeg3d& set(const DrGePoint3d& start, const DrGePoint3d& end);

    DrGePoint3d startPoint() const { return mPoint; }
    DrGePoint3d endPoint() const { return mPoint + mDirection; }
    DrGePoint3d midPoint() const { return mPoint + mDirection * 0.5; }
    double length() const { return mDirection.length(); }
    using DrGeLinearEnt3d::length;
    // The bisecting plane: through the midpoint, normal to the segment.
    void getBisector(DrGePlane& plane) const;

    DrGe::EntityId type() const override { return DrGe::kLineSeg3d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kLineSeg3d || DrGeLinearEnt3d::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGeLineSeg3d(*this); }
};

class DRGE_API DrGeRay3d : public DrGeLinearEnt3d {
public:
    DrGeRay3d() : DrGeLinearEnt3d(true, false) {}
    DrGeRay3d(const DrGePoint3d& point, const DrGeVector3d& direction) : DrGeRay3d() { set(point, direction); }
    DrGeRay3d& set(const DrGePoint3d& point, const DrGeVector3d& direction);

    DrGe::EntityId type() const override { return DrGe::kRay3d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kRay3d || DrGeLinearEnt3d::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGeRay3d(*this); }
};
