#pragma once
// An elliptical arc of space: centre, unit major and minor axes (perpendicular), their radii
// and two angles. evalPoint(t) = center + majorRadius * cos t * majorAxis + minorRadius *
// sin t * minorAxis; the parameters are these angles (eccentric anomalies, not the angles
// of the points seen from the centre), from the start angle to the end angle, which is
// never below it. A sweep of 2pi is the whole ellipse (angles set further apart are kept a
// whole turn apart). The arc runs from the major axis towards the minor one,
// counter-clockwise about the normal (major axis x minor axis).
// "Major" and "minor" name the first and second axis; either radius may be the larger.
//
// Radii that are not above zero, zero or non-perpendicular axes and values that are not
// finite are refused: the arc is then left as it was.

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/tol.h"
#include "host/drge/vector3d.h"

class DrGeCircArc3d;
class DrGeLinearEnt3d;

class DRGE_API DrGeEllipArc3d : public DrGeCurve3d {
public:
    // The unit circle about the origin.
    DrGeEllipArc3d() = default;
    // The circle, or arc of it, with the same centre, radius, axes and angles.
    explicit DrGeEllipArc3d(const DrGeCircArc3d& arc) { set(arc); }
    DrGeEllipArc3d(const DrGePoint3d& center, const DrGeVector3d& majorAxis, const DrGeVector3d& minorAxis,
                   double majorRadius, double minorRadius)
    {
        set(center, majorAxis, minorAxis, majorRadius, minorRadius);
    }
    DrGeEllipArc3d(const DrGePoint3d& center, const DrGeVector3d& majorAxis, const DrGeVector3d& minorAxis,
                   double majorRadius, double minorRadius, double startAngle, double endAngle)
    {
        set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
    }

    DrGeEllipArc3d& set(const DrGeCircArc3d& arc);
    DrGeEllipArc3d& set(const DrGePoint3d& center, const DrGeVector3d& majorAxis, const DrGeVector3d& minorAxis,
                        double majorRadius, double minorRadius);
    // An end angle below the start angle goes round through 0.
    DrGeEllipArc3d& set(const DrGePoint3d& center, const DrGeVector3d& majorAxis, const DrGeVector3d& minorAxis,
                        double majorRadius, double minorRadius, double startAngle, double endAngle);
    DrGeEllipArc3d& setAngles(double startAngle, double endAngle);

    DrGePoint3d center() const { return mCenter; }
    DrGeVector3d majorAxis() const { return mMajorAxis; }
    DrGeVector3d minorAxis() const { return mMinorAxis; }
    DrGeVector3d normal() const { return mMajorAxis.crossProduct(mMinorAxis); }
    double majorRadius() const { return mMajorRadius; }
    double minorRadius() const { return mMinorRadius; }
    double startAng() const { return mStartAngle; }
    double endAng() const { return mEndAngle; }
    DrGePoint3d startPoint() const { return evalPoint(mStartAngle); }
    DrGePoint3d endPoint() const { return evalPoint(mEndAngle); }
    bool isClosed(const DrGeTol& tol = DrGeContext::gTol) const override;
    // Both radii equal within the tolerance.
    bool isCircular(const DrGeTol& tol = DrGeContext::gTol) const;

    // Points common to the arc and the linear entity: 0, 1 (tangent, or a line crossing the arc's
    // plane on the arc) or 2 in count, in the order of the line's direction.
    bool intersectWith(const DrGeLinearEnt3d& line, int& count, DrGePoint3d& p1, DrGePoint3d& p2,
                       const DrGeTol& tol = DrGeContext::gTol) const;

    void getInterval(DrGeInterval& interval) const override;
    DrGePoint3d closestPointTo(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    bool isOn(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    DrGePoint3d evalPoint(double param) const override;
    DrGePoint3d evalPoint(double param, int numDeriv, DrArray<DrGeVector3d>& derivatives) const override;
    // The angle of the point in the ellipse's own axes (scaled to a circle), from the start
    // angle on along the arc: exact for points of the ellipse.
    double paramOf(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const override;
    double length(double fromParam, double toParam, double tol = DrGeContext::gTol.equalPoint()) const override;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = DrGeContext::gTol.equalPoint()) const override;
    void getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint3d>& points,
                         DrArray<double>& params) const override;
    using DrGeCurve3d::getSamplePoints;
    // The whole ellipse (0 to 2pi) with the same centre, axes and radii.
    DrGeCurve3d* unboundedCopy() const override;
    // Any affine map takes an ellipse to an ellipse: the new axes are the principal axes of
    // the images of the old ones, the angles shifted to keep every point's image. A map that
    // flattens the ellipse leaves it as it was.
    DrGeEllipArc3d& transformBy(const DrGeMatrix3d& m) override;

    DrGe::EntityId type() const override { return DrGe::kEllipArc3d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kEllipArc3d || DrGeCurve3d::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGeEllipArc3d(*this); }

private:
    // The filers take and restore the stored values as they stand.
    friend class DrGeDwgIO;

    DrGePoint3d mCenter;
    DrGeVector3d mMajorAxis{1, 0, 0};
    DrGeVector3d mMinorAxis{0, 1, 0};
    double mMajorRadius = 1;
    double mMinorRadius = 1;
    double mStartAngle = 0;
    double mEndAngle = 6.283185307179586;
};
