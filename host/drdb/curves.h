#pragma once
// Curve entities: points, lines, arcs, circles, ellipses and splines. Setters refuse (3)
// what no such curve can be: points and vectors that are not finite, zero normals, radii
// that are not positive, ellipses whose axes do not fit, splines whose data do not make a
// spline; the entity is then unchanged. Each draws its own primitive with its traits set
// before it.
#include <vector>

#include "host/drdb/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"

class DrDbSpline;

// What curve entities have in common: parameters, lengths and points along them.
//
// Named here: the parameter operations below and getSpline. Parameters are the host's: a
// line's run from 0 to its length, an arc's and an ellipse's are their angles (the end
// parameter above the start), a circle's 0 to 2pi, a spline's its knots', a polyline's the
// vertex numbers (segment i from i to i + 1, an arc's angle spread evenly over it). Each
// answers 3 for a parameter, distance or point off the curve and for a curve that is no
// curve (a line of no length, a polyline of fewer than two vertices), leaving its out
// argument alone.
class DRDB_API DrDbCurve : public DrDbEntity {
public:
    DrDbCurve();
    ~DrDbCurve() override;
    DRRX_DECLARE_MEMBERS(DrDbCurve);
    virtual bool isClosed() const;
    // Closed curves whose parameters go round: circles, closed ellipses and periodic splines.
    virtual bool isPeriodic() const;
    virtual Drft::ErrorStatus getStartParam(double& param) const;
    virtual Drft::ErrorStatus getEndParam(double& param) const;
    virtual Drft::ErrorStatus getStartPoint(DrGePoint3d& point) const;
    virtual Drft::ErrorStatus getEndPoint(DrGePoint3d& point) const;
    virtual Drft::ErrorStatus getPointAtParam(double param, DrGePoint3d& point) const;
    // The parameter of a point on the curve (within the global tolerance).
    virtual Drft::ErrorStatus getParamAtPoint(const DrGePoint3d& point, double& param) const;
    // The length along the curve from its start.
    virtual Drft::ErrorStatus getDistAtParam(double param, double& dist) const;
    virtual Drft::ErrorStatus getParamAtDist(double dist, double& param) const;
    virtual Drft::ErrorStatus getDistAtPoint(const DrGePoint3d& point, double& dist) const;
    virtual Drft::ErrorStatus getPointAtDist(double dist, DrGePoint3d& point) const;
    // Derivatives with respect to the parameter.
    virtual Drft::ErrorStatus getFirstDeriv(double param, DrGeVector3d& deriv) const;
    virtual Drft::ErrorStatus getSecondDeriv(double param, DrGeVector3d& deriv) const;
    // The point of the curve nearest the given one; with extend, of the curve extended as
    // intersectWith extends it.
    virtual Drft::ErrorStatus getClosestPointTo(const DrGePoint3d& given, DrGePoint3d& closest,
                                                bool extend = false) const;
    // The whole curve as one new spline of no drawing (the caller's), with this curve's
    // properties: a polyline's lines and arcs exactly (rational, degree 2 where it has
    // arcs), a spline-fit polyline the quadratic or cubic B-spline of its frame (control
    // vertices, or its vertices when it has none), lines, arcs, circles and ellipses
    // exactly. 3 for a curve that is no curve.
    virtual Drft::ErrorStatus getSpline(DrDbSpline*& spline) const;
};

class DRDB_API DrDbPoint : public DrDbEntity {
    friend struct drdb::Access;

public:
    DrDbPoint();
    explicit DrDbPoint(const DrGePoint3d& position);
    ~DrDbPoint() override;
    DRRX_DECLARE_MEMBERS(DrDbPoint);

    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);
    double thickness() const;
    Drft::ErrorStatus setThickness(double thickness);
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);
    // The angle of the point's x axis in its plane.
    double ecsRotation() const;
    Drft::ErrorStatus setEcsRotation(double angle);

    bool worldDraw(DrGiWorldDraw* draw) override;  // a polyline of the point twice
    void list() const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrGePoint3d position_;
    double thickness_ = 0.0, rotation_ = 0.0;
    DrGeVector3d normal_{0, 0, 1};
};

class DRDB_API DrDbLine : public DrDbCurve {
    friend struct drdb::Access;

public:
    DrDbLine();
    DrDbLine(const DrGePoint3d& start, const DrGePoint3d& end);
    ~DrDbLine() override;
    DRRX_DECLARE_MEMBERS(DrDbLine);

    DrGePoint3d startPoint() const;
    Drft::ErrorStatus setStartPoint(const DrGePoint3d& point);
    DrGePoint3d endPoint() const;
    Drft::ErrorStatus setEndPoint(const DrGePoint3d& point);
    double thickness() const;
    Drft::ErrorStatus setThickness(double thickness);
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);

    // A two-point polyline; a line of no length draws as a dot (both points equal).
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrGePoint3d start_, end_;
    double thickness_ = 0.0;
    DrGeVector3d normal_{0, 0, 1};
};

// A circular arc, counter-clockwise about the normal from the start to the end angle, the
// angles measured from the x axis of the normal's plane (arbitrary-axis rule).
class DRDB_API DrDbArc : public DrDbCurve {
    friend struct drdb::Access;

public:
    DrDbArc();
    DrDbArc(const DrGePoint3d& center, double radius, double startAngle, double endAngle);
    DrDbArc(const DrGePoint3d& center, const DrGeVector3d& normal, double radius, double startAngle,
            double endAngle);
    ~DrDbArc() override;
    DRRX_DECLARE_MEMBERS(DrDbArc);

    DrGePoint3d center() const;
    Drft::ErrorStatus setCenter(const DrGePoint3d& center);
    double radius() const;
    Drft::ErrorStatus setRadius(double radius);
    double startAngle() const;
    Drft::ErrorStatus setStartAngle(double angle);
    double endAngle() const;
    Drft::ErrorStatus setEndAngle(double angle);
    double thickness() const;
    Drft::ErrorStatus setThickness(double thickness);
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);
    // The angle swept from start to end, in (0, 2pi].
    double totalAngle() const;
    DrGePoint3d startPoint() const;
    DrGePoint3d endPoint() const;

    bool worldDraw(DrGiWorldDraw* draw) override;  // circularArc by centre, start vector, sweep
    void list() const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    // A matrix that does not keep the circle round gives an ellipse.
    Drft::ErrorStatus getTransformedCopy(const DrGeMatrix3d& transform, DrDbEntity*& copy) const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrGePoint3d center_;
    double radius_ = 1.0, start_ = 0.0, end_ = 0.0, thickness_ = 0.0;
    DrGeVector3d normal_{0, 0, 1};
};

class DRDB_API DrDbCircle : public DrDbCurve {
    friend struct drdb::Access;

public:
    DrDbCircle();
    DrDbCircle(const DrGePoint3d& center, const DrGeVector3d& normal, double radius);
    ~DrDbCircle() override;
    DRRX_DECLARE_MEMBERS(DrDbCircle);

    DrGePoint3d center() const;
    Drft::ErrorStatus setCenter(const DrGePoint3d& center);
    double radius() const;
    Drft::ErrorStatus setRadius(double radius);
    double thickness() const;
    Drft::ErrorStatus setThickness(double thickness);
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);
    bool isClosed() const override;
    bool isPeriodic() const override;

    bool worldDraw(DrGiWorldDraw* draw) override;  // circle by centre, radius, normal
    void list() const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    // A matrix that does not keep the circle round gives an ellipse.
    Drft::ErrorStatus getTransformedCopy(const DrGeMatrix3d& transform, DrDbEntity*& copy) const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrGePoint3d center_;
    double radius_ = 1.0, thickness_ = 0.0;
    DrGeVector3d normal_{0, 0, 1};
};

// An ellipse or elliptical arc: centre, normal, major axis (its length the major radius),
// the ratio of minor to major radius (0 to 1) and two parameter angles (0 and 2pi whole).
class DRDB_API DrDbEllipse : public DrDbCurve {
    friend struct drdb::Access;

public:
    DrDbEllipse();
    ~DrDbEllipse() override;
    DRRX_DECLARE_MEMBERS(DrDbEllipse);

    // 3 for a zero or non-finite axis, a major axis not perpendicular to the normal, or a
    // ratio outside (0, 1].
    Drft::ErrorStatus set(const DrGePoint3d& center, const DrGeVector3d& unitNormal, const DrGeVector3d& majorAxis,
                          double radiusRatio, double startAngle = 0.0, double endAngle = 6.28318530717958647692);
    DrGePoint3d center() const;
    Drft::ErrorStatus setCenter(const DrGePoint3d& center);
    DrGeVector3d normal() const;
    DrGeVector3d majorAxis() const;
    DrGeVector3d minorAxis() const;
    double radiusRatio() const;
    Drft::ErrorStatus setRadiusRatio(double ratio);
    double startAngle() const;
    Drft::ErrorStatus setStartAngle(double angle);
    double endAngle() const;
    Drft::ErrorStatus setEndAngle(double angle);
    // Never set: no axes.
    bool isNull() const;
    bool isClosed() const override;
    bool isPeriodic() const override;

    bool worldDraw(DrGiWorldDraw* draw) override;  // a polyline along the ellipse
    void list() const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    DrGePoint3d center_;
    DrGeVector3d normal_{0, 0, 1}, major_;
    double ratio_ = 1.0, start_ = 0.0, end_ = 6.28318530717958647692;
};

// A spline by its NURBS data (degree, control points, knots, weights) or by fit points
// with optional end tangents; setting one kind of data drops the other.
class DRDB_API DrDbSpline : public DrDbCurve {
    friend struct drdb::Access;

public:
    DrDbSpline();
    ~DrDbSpline() override;
    DRRX_DECLARE_MEMBERS(DrDbSpline);

    // 3 unless degree 1-25, at least degree + 1 control points, degree + 1 more knots than
    // control points in rising order, weights none (not rational) or one positive weight
    // per control point, everything finite.
    Drft::ErrorStatus setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                   const std::vector<DrGePoint3d>& controlPoints, const std::vector<double>& knots,
                                   const std::vector<double>& weights, double controlPtTol = 0.0,
                                   double knotTol = 0.0);
    Drft::ErrorStatus getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                                   std::vector<DrGePoint3d>& controlPoints, std::vector<double>& knots,
                                   std::vector<double>& weights, double& controlPtTol, double& knotTol) const;
    // 3 for fewer than two fit points, two equal neighbours or a degree other than 3.
    Drft::ErrorStatus setFitData(const std::vector<DrGePoint3d>& fitPoints, int degree, double fitTolerance,
                                 const DrGeVector3d& startTangent, const DrGeVector3d& endTangent);
    // 3 when the spline has no fit data. Tangents that are zero vectors count as none.
    Drft::ErrorStatus getFitData(std::vector<DrGePoint3d>& fitPoints, int& degree, double& fitTolerance,
                                 bool& tangentsExist, DrGeVector3d& startTangent, DrGeVector3d& endTangent) const;
    bool hasFitData() const;
    bool isRational() const;
    int degree() const;
    int numControlPoints() const;
    int numFitPoints() const;
    // 3 for an index outside the points.
    Drft::ErrorStatus getControlPointAt(int index, DrGePoint3d& point) const;
    Drft::ErrorStatus getFitPointAt(int index, DrGePoint3d& point) const;
    bool isNull() const;
    bool isClosed() const override;
    bool isPeriodic() const override;

    bool worldDraw(DrGiWorldDraw* draw) override;  // a polyline along the spline
    void list() const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    int degree_ = 3;
    bool rational_ = false, closed_ = false, periodic_ = false;
    std::vector<DrGePoint3d> control_, fit_;
    std::vector<double> knots_, weights_;
    double controlTol_ = 0.0, knotTol_ = 0.0, fitTol_ = 0.0;
    DrGeVector3d startTangent_, endTangent_;
};
