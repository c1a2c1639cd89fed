#pragma once
// A circular arc of the plane. It runs from its start angle to its end angle (never below
// the start), counter-clockwise from the reference vector, or clockwise for a clockwise arc:
// angles are measured in the arc's own sense, and so are the parameters of evalPoint and
// paramOf, which grow from the start point to the end point. A sweep of 2pi is the whole
// circle; angles set further apart are kept a whole turn apart.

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
    // An end angle below the start angle goes round through 0.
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
    // A radius below zero, a zero reference vector or values that are not finite leave the
    // arc as it was.
    DrGeCircArc2d& set(const DrGePoint2d& center, double radius, double startAngle, double endAngle,
                       const DrGeVector2d& refVec = DrGeVector2d::kXAxis, bool isClockWise = false);
    // The arc from startPoint through point to endPoint, with the x axis as reference
    // vector. Collinear or coincident points have no such arc: the arc is then left as it was.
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
    bool isClockWise() const { return mClockWise; }
    DrGePoint2d startPoint() const { return evalPoint(mStartAngle); }
    DrGePoint2d endPoint() const { return evalPoint(mEndAngle); }
    bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const override;
    // Strictly inside the circle (the whole disc, whatever the angles).
    bool isInside(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const;

    DrGeCircArc2d& setCenter(const DrGePoint2d& center);
    // Negative or non-finite radii are refused (the arc stays as it was).
    DrGeCircArc2d& setRadius(double radius);
    // An end angle below the start angle goes round through 0.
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

    void getInterval(DrGeInterval& interval) const override;
    DrGePoint2d closestPointTo(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint2d evalPoint(double param) const override;
    DrGePoint2d evalPoint(double param, int numDeriv, DrArray<DrGeVector2d>& derivatives) const override;
    // The parameter of the point's direction from the centre, from the start angle on along
    // the arc (within [start, start + 2pi)).
    double paramOf(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    // Equal steps of the parameter, as many as the deviation needs.
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                         DrArray<double>& params) const override;
    using DrGeCurve2d::getSamplePoints;
    // The whole circle (0 to 2pi) with the same centre, radius, reference vector and sense.
    DrGeCurve2d* unboundedCopy() const override;
    // Centre, reference vector and radius follow the matrix (the radius by the stretch of the
    // reference vector); a mirroring map reverses the sense. A matrix that does not scale
    // uniformly turns a circle into an ellipse, which an arc cannot hold: the arc then keeps
    // the image of its start point.
    DrGeCircArc2d& transformBy(const DrGeMatrix2d& m) override;

    DrGe::EntityId type() const override { return DrGe::kCircArc2d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kCircArc2d || DrGeCurve2d::isKindOf(id); }
    DrGeEntity2d* copy() const override { return new DrGeCircArc2d(*this); }

private:
    // The filers take and restore the stored values as they stand.
    friend class DrGeDwgIO;

    // The direction turned a quarter in the arc's sense.
    DrGeVector2d sideVec() const { return mClockWise ? -mRefVec.perpVector() : mRefVec.perpVector(); }
    // Angle of the point from the reference vector in the arc's sense, in [0, 2pi).
    double angleOf(const DrGePoint2d& point) const;
    // How far along the arc, from its start, the point's direction lies.
    double sweepTo(const DrGePoint2d& point) const;
    double sweep() const { return mEndAngle - mStartAngle; }

    DrGePoint2d mCenter;
    double mRadius = 1;
    DrGeVector2d mRefVec{1, 0};
    double mStartAngle = 0;
    double mEndAngle = 6.283185307179586;
    bool mClockWise = false;
};
