/*
 * Supplies the drawing code with points and vectors in doubles, and with two shapes built on them:
 * a line between two points, and an arc or full circle about a centre. Integer offsets and host
 * points convert on the way in; values then stay unrounded until roundToOffset. Subtracting two
 * points gives a vector, and adding a vector to a point gives a point. Overloads for other
 * coordinate types convert their arguments and forward them. Objects hold plain values, so a copy
 * is independent of its source.
 */
#pragma once
// Geometry in image coordinates: doubles, one unit per pixel, x to the right and y downward.
// Angles are measured from +x towards -y (counter-clockwise as the image is seen) and lie in
// [0, 2pi); the host's rotations turn the other way.

#include "host/base/dr_array.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/point2d.h"
#include "host/drge/vector2d.h"
#include "imaging/core/values/region.h"
#include "kernel/export.h"

// VexGmPoint names the vector only in declarations, as a reference or a return type, so the
// incomplete type is enough; an inline body that builds one has to come after the full class.
class VexGmVector;

class VEXI_KERNEL_API VexGmPoint {
public:
    double x = 0;
    double y = 0;

    VexGmPoint() = default;
    VexGmPoint(const double& px, const double& py) : x(px), y(py) {}
    // Both arguments must be of one type: VexGmPoint(1, 2.0) fits this form and the double form
    // equally well and is rejected as ambiguous.
    VexGmPoint(int px, int py) : x(px), y(py) {}
    VexGmPoint(const Pixa::Offset& o) : x(o.x), y(o.y) {}
    VexGmPoint(const DrGePoint2d& p) : x(p.x), y(p.y) {}

    VexGmPoint& set() { return set(0.0, 0.0); }
    VexGmPoint& set(const double& px, const double& py)
    {
        x = px;
        y = py;
        return *this;
    }
    VexGmPoint& set(const Pixa::Offset& o) { return set(double(o.x), double(o.y)); }
    VexGmPoint& set(const DrGePoint2d& p) { return set(p.x, p.y); }

    Pixa::Offset roundToOffset() const;
    DrGePoint2d asDrGePoint() const { return {x, y}; }
    double distance(const VexGmPoint& p) const;
    // The explicit conversion selects the VexGmPoint overload; a plain distance(p) would choose
    // this one again and never return.
    double distance(const DrGePoint2d& p) const { return distance(VexGmPoint(p)); }
    double distance(const Pixa::Offset& p) const { return distance(VexGmPoint(p)); }

    VexGmPoint& operator+=(const VexGmVector& v);
    VexGmPoint operator+(const VexGmVector& v) const;
    VexGmVector operator-(const VexGmPoint& p) const;
    bool operator==(const VexGmPoint& p) const;
    // Defined through ==, so the two cannot disagree whatever == counts as equal.
    bool operator!=(const VexGmPoint& p) const { return !(*this == p); }
};

class VEXI_KERNEL_API VexGmVector {
public:
    double x = 0;
    double y = 0;

    VexGmVector() = default;
    VexGmVector(const double& vx, const double& vy) : x(vx), y(vy) {}
    VexGmVector(const Pixa::Offset& o) : x(o.x), y(o.y) {}
    VexGmVector(const DrGeVector2d& v) : x(v.x), y(v.y) {}

    VexGmVector& set() { return set(0.0, 0.0); }
    VexGmVector& set(const double& vx, const double& vy)
    {
        x = vx;
        y = vy;
        return *this;
    }
    VexGmVector& set(const Pixa::Offset& o) { return set(double(o.x), double(o.y)); }
    VexGmVector& set(const DrGeVector2d& v) { return set(v.x, v.y); }

    double length() const;
    double angle() const;
    VexGmVector& rotate(const double& a);
    double ccwAngleTo(const VexGmVector& w) const;
    double angleTo(const VexGmVector& w) const;
    VexGmVector& normalize();
    VexGmVector& negate();
    VexGmVector operator-() const { return {-x, -y}; }
    // A quarter turn at the same length: (3, 1) gives (-1, 3), and the dot product is -3 + 3 = 0.
    // As y runs downward, (1, 0) becomes (0, 1), pointing down: clockwise as seen, against the
    // sense of the angles here.
    VexGmVector perpVector() const { return {-y, x}; }
    double dotProduct(const VexGmVector& w) const { return x * w.x + y * w.y; }
    VexGmVector getOrthoVector() const;
    VexGmVector operator-(const VexGmVector& w) const { return {x - w.x, y - w.y}; }
    VexGmVector& operator-=(const VexGmVector& w) { return set(x - w.x, y - w.y); }
    VexGmVector operator*(const double& s) const { return {x * s, y * s}; }
    // Both products are computed before set stores either, so s may refer to the vector's own x:
    // (2, 3) *= x gives (4, 6), whereas storing x first would turn y into 12.
    VexGmVector& operator*=(const double& s) { return set(x * s, y * s); }
    VexGmPoint operator+(const VexGmPoint& p) const { return {p.x + x, p.y + y}; }
    // The result is in whole pixels and cannot keep the vector's fraction; sum in a VexGmPoint
    // while further steps follow.
    Pixa::Offset operator+(const Pixa::Offset& o) const;
    bool isCodirectionalTo(const VexGmVector& w) const;
    bool operator==(const VexGmVector& w) const;
    bool operator!=(const VexGmVector& w) const { return !(*this == w); }
};

// The common base lets a caller hold either shape and ask type() before casting down. In both
// shapes isA(t) is true exactly when t equals type().
class VEXI_KERNEL_API VexGmGeometry {
public:
    enum GeomType { kLine = 0, kArc = 1 };

    static const double kPi;
    static const double kTwoPi;
    static const double kHalfPi;
    static const double kTol;
    static const double kEpsilon;

    virtual ~VexGmGeometry();
    virtual GeomType type() const = 0;
    virtual bool isA(GeomType t) const = 0;
};

class VEXI_KERNEL_API VexGmLine : public VexGmGeometry {
public:
    enum Kind { kVertical = 0, kHorizontal = 1, kOblique = 2 };

    VexGmLine() = default;
    VexGmLine(const VexGmPoint& start, const VexGmPoint& end) { set(start, end); }
    VexGmLine(const DrGePoint2d& start, const DrGePoint2d& end) { set(start, end); }
    VexGmLine(const Pixa::Offset& start, const Pixa::Offset& end) { set(start, end); }

    VexGmLine& set(const VexGmPoint& start, const VexGmPoint& end);
    VexGmLine& set(const DrGePoint2d& start, const DrGePoint2d& end) { return set(VexGmPoint(start), VexGmPoint(end)); }
    VexGmLine& set(const Pixa::Offset& start, long endX, long endY);
    VexGmLine& set(const Pixa::Offset& start, const Pixa::Offset& end) { return set(VexGmPoint(start), VexGmPoint(end)); }
    // Hands the line's own mEnd to set by reference, as setEndPoint does with mStart, so set has
    // to work when an argument is one of the members it assigns.
    VexGmLine& setStartPoint(const VexGmPoint& p) { return set(p, mEnd); }
    VexGmLine& setStartPoint(const DrGePoint2d& p) { return set(VexGmPoint(p), mEnd); }
    VexGmLine& setStartPoint(const Pixa::Offset& p) { return set(VexGmPoint(p), mEnd); }
    VexGmLine& setEndPoint(const VexGmPoint& p) { return set(mStart, p); }
    VexGmLine& setEndPoint(const DrGePoint2d& p) { return set(mStart, VexGmPoint(p)); }
    VexGmLine& setEndPoint(const Pixa::Offset& p) { return set(mStart, VexGmPoint(p)); }
    VexGmLine& flipDirection();

    // A reference into the line: a later set shows through it, so copy the point to keep the old
    // value. The arc's end points are fresh values instead.
    const VexGmPoint& startPoint() const { return mStart; }
    const VexGmPoint& endPoint() const { return mEnd; }
    VexGmPoint midPoint() const;
    double length() const { return mStart.distance(mEnd); }
    double slope() const { return mSlope; }
    double intercept() const { return mIntercept; }
    int kind() const { return mKind; }

    GeomType type() const override { return kLine; }
    bool isA(GeomType t) const override { return t == kLine; }

private:
    VexGmPoint mStart;
    VexGmPoint mEnd;
    double mSlope = 0;
    double mIntercept = 0;
    // A default line has both ends at (0, 0), slope 0 and kind kVertical, so a slope of 0 does not
    // by itself mean horizontal; ask kind().
    int32_t mKind = kVertical;
};

class VEXI_KERNEL_API VexGmArc : public VexGmGeometry {
public:
    enum Direction { kBackward = 0, kForward = 1 };

    VexGmArc() = default;
    // Converted explicitly to reach the private constructor; passing centre as it is would select
    // this constructor again.
    VexGmArc(const Pixa::Offset& centre, double radius) : VexGmArc(VexGmPoint(centre), radius) {}
    VexGmArc(const DrGePoint2d& centre, double radius) : VexGmArc(VexGmPoint(centre), radius) {}
    VexGmArc(const VexGmPoint& centre, const VexGmVector& startVector, const double& sweep);
    VexGmArc(const VexGmPoint& p1, const VexGmPoint& p2, const VexGmPoint& p3) { set(p1, p2, p3); }
    VexGmArc(const Pixa::Offset& p1, const Pixa::Offset& p2, const Pixa::Offset& p3) { set(p1, p2, p3); }
    explicit VexGmArc(const DrGeCircArc2d& arc) { set(arc); }

    VexGmArc& set(const Pixa::Offset& centre, double radius) { return set(DrGePoint2d(centre.x, centre.y), radius); }
    VexGmArc& set(const DrGePoint2d& centre, double radius);
    VexGmArc& set(const VexGmPoint& p1, const VexGmPoint& p2, const VexGmPoint& p3);
    VexGmArc& set(const Pixa::Offset& p1, const Pixa::Offset& p2, const Pixa::Offset& p3)
    {
        return set(VexGmPoint(p1), VexGmPoint(p2), VexGmPoint(p3));
    }
    VexGmArc& set(const DrGeCircArc2d& arc);

    DrGePoint2d center() const { return mCentre.asDrGePoint(); }
    double radius() const { return mRadius; }
    bool isCircle() const { return mCircle; }
    const VexGmVector& startVector() const { return mStartVector; }
    const VexGmVector& endVector() const { return mEndVector; }
    VexGmPoint startPoint() const { return mCentre + mStartVector; }
    VexGmPoint endPoint() const { return mCentre + mEndVector; }
    VexGmPoint midPoint() const;
    bool isStartPoint(const VexGmPoint& p) const { return mCentre + mStartVector == p; }
    // No field stores the sweep a constructor was given, so it has to be derived from the two
    // vectors and mCircle.
    double sweep() const;
    static Direction flipDirection(Direction d) { return d == kBackward ? kForward : kBackward; }

    int tesselate(const double& angle, Direction dir, int chord, DrArray<DrGePoint2d>& out) const;
    int tesselate(const double& angle, Direction dir, int chord, const VexGmPoint& from,
                  DrArray<DrGePoint2d>& out) const;

    GeomType type() const override { return kArc; }
    bool isA(GeomType t) const override { return t == kArc; }

private:
    // A full circle is marked by mCircle, not by its vectors: both stay zero here, so startPoint()
    // and endPoint() give the centre.
    VexGmArc(const VexGmPoint& centre, double radius) : mCircle(true), mCentre(centre), mRadius(radius) {}
    // Start and end vectors from three points on the circle about mCentre, so that the arc
    // from the start vector to the end vector passes through the middle one.
    void orient(const VexGmPoint& p1, const VexGmPoint& p2, const VexGmPoint& p3);
    void tesselate(const DrGePoint2d& centre, const DrGePoint2d& start, const double& angle, const double& chord,
                   DrArray<DrGePoint2d>& out) const;

    bool mCircle = false;
    VexGmPoint mCentre;
    double mRadius = 0;
    // Both vectors run from the centre, not from the origin: with centre (10, 20), a start vector
    // (5, 0) means the point (15, 20), and an end vector (0, -5) the point (10, 15), above the
    // centre as seen.
    VexGmVector mStartVector;
    VexGmVector mEndVector;
};
