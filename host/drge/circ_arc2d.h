#pragma once
// A circular arc of the plane. Angles are measured counter-clockwise from the reference
// vector; the arc runs from its start angle to its end angle, counter-clockwise when the end
// angle is the larger and clockwise when it is the smaller. A sweep of 2pi or more is the
// whole circle. Parameters (evalPoint, paramOf) are those angles.

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point2d.h"
#include "host/drge/tol.h"
#include "host/drge/vector2d.h"

class DrGeLinearEnt2d;

class DRGE_API DrGeCircArc2d : public DrGeCurve2d {
public:
    // The unit circle about the origin.
    DrGeCircArc2d() = default;
    // The whole circle.
    DrGeCircArc2d(const DrGePoint2d& center, double radius) { set(center, radius); }
    // Angles measured in the arc's own sense: clockwise from the reference vector for a
    // clockwise arc, which then runs from startAngle to endAngle in that sense. An end angle
    // below the start angle goes round through 0.
    DrGeCircArc2d(const DrGePoint2d& center, double radius, double startAngle, double endAngle,
                  const DrGeVector2d& refVec = DrGeVector2d::kXAxis, bool isClockWise = false)
    {
        set(center, radius, startAngle, endAngle, refVec, isClockWise);
    }
    DrGeCircArc2d(const DrGePoint2d& startPoint, const DrGePoint2d& point, const DrGePoint2d& endPoint)
    {
        set(startPoint, point, endPoint);
    }
    DrGeCircArc2d(const DrGePoint2d& startPoint, const DrGePoint2d& endPoint, double value, bool isBulge = true)
    {
        set(startPoint, endPoint, value, isBulge);
    }

    DrGeCircArc2d& set(const DrGePoint2d& center, double radius);
    DrGeCircArc2d& set(const DrGePoint2d& center, double radius, double startAngle, double endAngle,
                       const DrGeVector2d& refVec = DrGeVector2d::kXAxis, bool isClockWise = false);
    // The arc from startPoint through point to endPoint. Collinear or coincident points have
    // no such arc: the arc is then left as it was.
    DrGeCircArc2d& set(const DrGePoint2d& startPoint, const DrGePoint2d& point, const DrGePoint2d& endPoint);
    // From startPoint to endPoint. A bulge is the tangent of a quarter of the included angle,
    // positive for a counter-clockwise arc (so 1 is a half circle). Otherwise value is the
    // radius of the shorter counter-clockwise arc. A zero bulge, a radius below half the
    // chord and equal end points leave the arc as it was.
    DrGeCircArc2d& set(const DrGePoint2d& startPoint, const DrGePoint2d& endPoint, double value, bool isBulge = true);

    DrGePoint2d center() const { return mCenter; }
    double radius() const { return mRadius; }
    double startAng() const { return mStartAngle; }
    double endAng() const { return mEndAngle; }
    DrGeVector2d refVec() const { return mRefVec; }
    bool isClockWise() const { return mEndAngle < mStartAngle; }
    DrGePoint2d startPoint() const { return evalPoint(mStartAngle); }
    DrGePoint2d endPoint() const { return evalPoint(mEndAngle); }
    bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const;
    // Strictly inside the circle (the whole disc, whatever the angles).
    bool isInside(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const;

    DrGeCircArc2d& setCenter(const DrGePoint2d& center);
    // Negative or non-finite radii are refused (the arc stays as it was).
    DrGeCircArc2d& setRadius(double radius);
    DrGeCircArc2d& setAngles(double startAngle, double endAngle);
    // A zero vector is refused.
    DrGeCircArc2d& setRefVec(const DrGeVector2d& refVec);

    // Points common to the arc and the linear entity, or the two arcs: 0, 1 (tangent, within
    // the tolerance) or 2, in `count`. Two points come in the order of the line's direction,
    // or counter-clockwise about this arc's centre. Concentric circles meet nowhere.
    bool intersectWith(const DrGeLinearEnt2d& line, int& count, DrGePoint2d& p1, DrGePoint2d& p2,
                       const DrGeTol& tol = DrGeContext::gTol) const;
    bool intersectWith(const DrGeCircArc2d& arc, int& count, DrGePoint2d& p1, DrGePoint2d& p2,
                       const DrGeTol& tol = DrGeContext::gTol) const;

    DrGePoint2d closestPointTo(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint2d evalPoint(double param) const override;
    double paramOf(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    // Centre, reference vector and radius follow the matrix (the radius by the stretch of the
    // reference vector); a mirroring map reverses the sense. A matrix that does not scale
    // uniformly turns a circle into an ellipse, which an arc cannot hold: the arc then keeps
    // the image of its start point.
    DrGeCircArc2d& transformBy(const DrGeMatrix2d& m) override;

    DrGe::EntityId type() const override { return DrGe::kCircArc2d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kCircArc2d || DrGeCurve2d::isKindOf(id); }
    DrGeEntity2d* copy() const override { return new DrGeCircArc2d(*this); }

private:
    // Angle of the point from the reference vector, counter-clockwise, in [0, 2pi).
    double angleOf(const DrGePoint2d& point) const;
    // How far along the arc, from its start in its own sense, the point's direction lies.
    double sweepTo(const DrGePoint2d& point) const;
    double sweep() const;

    DrGePoint2d mCenter;
    double mRadius = 1;
    DrGeVector2d mRefVec{1, 0};
    double mStartAngle = 0;
    double mEndAngle = 6.283185307179586;
};
