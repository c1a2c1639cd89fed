#pragma once
// A circular arc of space: centre, unit normal, unit reference vector in the arc's plane,
// radius and angles. It runs counter-clockwise about the normal (seen against it) from its
// start angle to its end angle, measured from the reference vector; the end angle is never
// below the start, and a sweep of 2pi is the whole circle (angles set further apart are
// kept a whole turn apart). Parameters are those angles:
// evalPoint(t) = center + radius * (cos t * refVec + sin t * (normal x refVec)).
//
// A radius of zero is allowed (a point that still has a plane and angles); a negative
// radius, a zero normal, a reference vector along the normal and values that are not finite
// are refused: the arc is then left as it was.

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/tol.h"
#include "host/drge/vector3d.h"

class DrGeLinearEnt3d;

class DRGE_API DrGeCircArc3d : public DrGeCurve3d {
public:
    // The unit circle about the origin in the xy plane.
    DrGeCircArc3d() = default;
    // The whole circle, its reference vector by the arbitrary-axis rule (perpVector).
    DrGeCircArc3d(const DrGePoint3d& center, const DrGeVector3d& normal, double radius) { set(center, normal, radius); }
    DrGeCircArc3d(const DrGePoint3d& center, const DrGeVector3d& normal, const DrGeVector3d& refVec, double radius,
                  double startAngle, double endAngle)
    {
        set(center, normal, refVec, radius, startAngle, endAngle);
    }
    DrGeCircArc3d(const DrGePoint3d& startPoint, const DrGePoint3d& point, const DrGePoint3d& endPoint)
    {
        set(startPoint, point, endPoint);
    }

    DrGeCircArc3d& set(const DrGePoint3d& center, const DrGeVector3d& normal, double radius);
    // The reference vector is taken in the arc's plane (its part along the normal dropped).
    // An end angle below the start angle goes round through 0.
    DrGeCircArc3d& set(const DrGePoint3d& center, const DrGeVector3d& normal, const DrGeVector3d& refVec, double radius,
                       double startAngle, double endAngle);
    // The arc from startPoint through point to endPoint: its normal makes the three points
    // run counter-clockwise, its reference vector points at the start point (start angle 0).
    // Collinear or coincident points have no such arc: the arc is then left as it was.
    DrGeCircArc3d& set(const DrGePoint3d& startPoint, const DrGePoint3d& point, const DrGePoint3d& endPoint);

    DrGePoint3d center() const { return mCenter; }
    DrGeVector3d normal() const { return mNormal; }
    DrGeVector3d refVec() const { return mRefVec; }
    double radius() const { return mRadius; }
    double startAng() const { return mStartAngle; }
    double endAng() const { return mEndAngle; }
    DrGePoint3d startPoint() const { return evalPoint(mStartAngle); }
    DrGePoint3d endPoint() const { return evalPoint(mEndAngle); }
    bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const override;
    // In the arc's plane (within the tolerance) and strictly inside its circle.
    bool isInside(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const;

    DrGeCircArc3d& setCenter(const DrGePoint3d& center);
    DrGeCircArc3d& setRadius(double radius);
    DrGeCircArc3d& setAngles(double startAngle, double endAngle);
    DrGeCircArc3d& setAxes(const DrGeVector3d& normal, const DrGeVector3d& refVec);

    // Points common to the arc and the linear entity: 0, 1 (tangent, or a line crossing the
    // arc's plane on the arc) or 2 in count, in the order of the line's direction.
    bool intersectWith(const DrGeLinearEnt3d& line, int& count, DrGePoint3d& p1, DrGePoint3d& p2,
                       const DrGeTol& tol = DrGeContext::gTol) const;
    // Points common to the two arcs: 0, 1 (tangent) or 2. Coplanar crossings come
    // counter-clockwise about this arc's centre, others in the direction normal x
    // other normal. Concentric coplanar circles, the same circle among them, meet nowhere.
    bool intersectWith(const DrGeCircArc3d& arc, int& count, DrGePoint3d& p1, DrGePoint3d& p2,
                       const DrGeTol& tol = DrGeContext::gTol) const;
    // The crossings seen along projectDirection: the line is moved along it into the arc's
    // plane and met with the arc there. pointOnArc1/2 are the arc's points, pointOnLine1/2
    // the line's points that lie in front of or behind them along the direction. False, with
    // count 0, for a zero direction, one in the arc's plane (the arc is seen edge-on) or one
    // along the line.
    bool projIntersectWith(const DrGeLinearEnt3d& line, const DrGeVector3d& projectDirection, int& count,
                           DrGePoint3d& pointOnArc1, DrGePoint3d& pointOnArc2, DrGePoint3d& pointOnLine1,
                           DrGePoint3d& pointOnLine2, const DrGeTol& tol = DrGeContext::gTol) const;

    void getInterval(DrGeInterval& interval) const override;
    DrGePoint3d closestPointTo(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint3d evalPoint(double param) const override;
    DrGePoint3d evalPoint(double param, int numDeriv, DrArray<DrGeVector3d>& derivatives) const override;
    // The parameter of the point's direction from the centre (seen along the normal), from
    // the start angle on along the arc (within [start, start + 2pi)).
    double paramOf(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint3d>& points,
                         DrArray<double>& params) const override;
    using DrGeCurve3d::getSamplePoints;
    // The whole circle (0 to 2pi) with the same centre, normal, reference vector and radius.
    DrGeCurve3d* unboundedCopy() const override;
    // Centre and axes follow the matrix, the radius by the image of the start point; a
    // matrix that does not keep circles round cannot be held by an arc, which then keeps its
    // start point's image. A matrix that flattens the arc's plane leaves the arc as it was.
    DrGeCircArc3d& transformBy(const DrGeMatrix3d& m) override;

    DrGe::EntityId type() const override { return DrGe::kCircArc3d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kCircArc3d || DrGeCurve3d::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGeCircArc3d(*this); }

private:
    // The filers take and restore the stored values as they stand.
    friend class DrGeDwgIO;

    DrGeVector3d sideVec() const { return mNormal.crossProduct(mRefVec); }
    double sweep() const { return mEndAngle - mStartAngle; }
    // Angle of the point's direction from the reference vector about the normal, in [0, 2pi).
    double angleOf(const DrGePoint3d& point) const;
    bool withinSweep(const DrGePoint3d& onCircle, const DrGeTol& tol) const;
    // Parameters s where o + s d meets the whole circle, for a line in the arc's plane.
    int lineParams(const DrGePoint3d& o, const DrGeVector3d& d, const DrGeTol& tol, double s[2]) const;

    DrGePoint3d mCenter;
    DrGeVector3d mNormal{0, 0, 1};
    DrGeVector3d mRefVec{1, 0, 0};
    double mRadius = 1;
    double mStartAngle = 0;
    double mEndAngle = 6.283185307179586;
};
