#pragma once
// An elliptical arc of the plane: centre, unit major and minor axes (perpendicular), their radii
// and two angles. evalPoint(t) = center + majorRadius * cos t * majorAxis + minorRadius *
// sin t * minorAxis; the parameters are these angles (eccentric anomalies, not the angles
// of the points seen from the centre), from the start angle to the end angle, which is
// never below it. A sweep of 2pi is the whole ellipse (angles set further apart are kept a
// whole turn apart). The arc runs from the major axis towards the minor one:
// counter-clockwise when the minor axis is the major axis turned a quarter
// counter-clockwise, clockwise when it is turned the other way.
// "Major" and "minor" name the first and second axis; either radius may be the larger.
//
// Radii that are not above zero, zero or non-perpendicular axes and values that are not
// finite are refused: the arc is then left as it was.

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point2d.h"
#include "host/drge/tol.h"
#include "host/drge/vector2d.h"

class DrGeCircArc2d;
class DrGeLinearEnt2d;

class DRGE_API DrGeEllipArc2d : public DrGeCurve2d {
public:
    // The unit circle about the origin.
    DrGeEllipArc2d() = default;
    // The circle, or arc of it, with the same centre, radius, axes and angles.
    explicit DrGeEllipArc2d(const DrGeCircArc2d& arc) { set(arc); }
    DrGeEllipArc2d(const DrGePoint2d& center, const DrGeVector2d& majorAxis, const DrGeVector2d& minorAxis,
                   double majorRadius, double minorRadius)
    {
        set(center, majorAxis, minorAxis, majorRadius, minorRadius);
    }
    DrGeEllipArc2d(const DrGePoint2d& center, const DrGeVector2d& majorAxis, const DrGeVector2d& minorAxis,
                   double majorRadius, double minorRadius, double startAngle, double endAngle)
    {
        set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
    }

    DrGeEllipArc2d& set(const DrGeCircArc2d& arc);
    DrGeEllipArc2d& set(const DrGePoint2d& center, const DrGeVector2d& majorAxis, const DrGeVector2d& minorAxis,
                        double majorRadius, double minorRadius);
    // An end angle below the start angle goes round through 0.
    DrGeEllipArc2d& set(const DrGePoint2d& center, const DrGeVector2d& majorAxis, const DrGeVector2d& minorAxis,
                        double majorRadius, double minorRadius, double startAngle, double endAngle);
    DrGeEllipArc2d& setAngles(double startAngle, double endAngle);

    DrGePoint2d center() const { return mCenter; }
    DrGeVector2d majorAxis() const { return mMajorAxis; }
    DrGeVector2d minorAxis() const { return mMinorAxis; }
    double majorRadius() const { return mMajorRadius; }
    double minorRadius() const { return mMinorRadius; }
    double startAng() const { return mStartAngle; }
    double endAng() const { return mEndAngle; }
    DrGePoint2d startPoint() const { return evalPoint(mStartAngle); }
    DrGePoint2d endPoint() const { return evalPoint(mEndAngle); }
    bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const override;
    // Both radii equal within the tolerance.
    bool isCircular(const DrGeTol& tol = DrGeContext::gTol) const;

    // Points common to the arc and the linear entity: 0, 1 (tangent) or 2 in count, in the order of
    // the line's direction.
    bool intersectWith(const DrGeLinearEnt2d& line, int& count, DrGePoint2d& p1, DrGePoint2d& p2,
                       const DrGeTol& tol = DrGeContext::gTol) const;

    void getInterval(DrGeInterval& interval) const override;
    DrGePoint2d closestPointTo(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint2d evalPoint(double param) const override;
    DrGePoint2d evalPoint(double param, int numDeriv, DrArray<DrGeVector2d>& derivatives) const override;
    // The angle of the point in the ellipse's own axes (scaled to a circle), from the start
    // angle on along the arc: exact for points of the ellipse.
    double paramOf(const DrGePoint2d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                         DrArray<double>& params) const override;
    using DrGeCurve2d::getSamplePoints;
    // The whole ellipse (0 to 2pi) with the same centre, axes and radii.
    DrGeCurve2d* unboundedCopy() const override;
    // Any affine map takes an ellipse to an ellipse: the new axes are the principal axes of
    // the images of the old ones, the angles shifted to keep every point's image. A map that
    // flattens the ellipse leaves it as it was.
    DrGeEllipArc2d& transformBy(const DrGeMatrix2d& m) override;

    DrGe::EntityId type() const override { return DrGe::kEllipArc2d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kEllipArc2d || DrGeCurve2d::isKindOf(id); }
    DrGeEntity2d* copy() const override { return new DrGeEllipArc2d(*this); }

private:
    // The filers take and restore the stored values as they stand.
    friend class DrGeDwgIO;

    DrGePoint2d mCenter;
    DrGeVector2d mMajorAxis{1, 0};
    DrGeVector2d mMinorAxis{0, 1};
    double mMajorRadius = 1;
    double mMinorRadius = 1;
    double mStartAngle = 0;
    double mEndAngle = 6.283185307179586;
};
