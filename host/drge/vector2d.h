#pragma once
// A vector of the plane. Angles run counter-clockwise, from +x towards +y. A vector of length
// at most the tolerance's equalVector() counts as zero: it has no direction, so it is
// parallel, perpendicular and codirectional to nothing and normalising leaves it unchanged.

#include "host/base/export.h"
#include "host/drge/tol.h"

class DrGeMatrix2d;

class DRGE_API DrGeVector2d {
public:
    double x = 0;
    double y = 0;

    static const DrGeVector2d kIdentity;  // the zero vector
    static const DrGeVector2d kXAxis;
    static const DrGeVector2d kYAxis;

    constexpr DrGeVector2d() = default;
    constexpr DrGeVector2d(double vx, double vy) : x(vx), y(vy) {}

    DrGeVector2d& set(double vx, double vy)
    {
        x = vx;
        y = vy;
        return *this;
    }

    DrGeVector2d operator+(const DrGeVector2d& v) const { return {x + v.x, y + v.y}; }
    DrGeVector2d operator-(const DrGeVector2d& v) const { return {x - v.x, y - v.y}; }
    DrGeVector2d operator-() const { return {-x, -y}; }
    DrGeVector2d operator*(double s) const { return {x * s, y * s}; }
    DrGeVector2d operator/(double s) const { return {x / s, y / s}; }
    DrGeVector2d& operator+=(const DrGeVector2d& v) { return set(x + v.x, y + v.y); }
    DrGeVector2d& operator-=(const DrGeVector2d& v) { return set(x - v.x, y - v.y); }
    DrGeVector2d& operator*=(double s) { return set(x * s, y * s); }
    DrGeVector2d& operator/=(double s) { return set(x / s, y / s); }
    double operator[](int i) const { return i == 0 ? x : y; }
    double& operator[](int i) { return i == 0 ? x : y; }

    double dotProduct(const DrGeVector2d& v) const { return x * v.x + y * v.y; }
    // The z component of the 3-D cross product: positive when v lies counter-clockwise.
    double crossProduct(const DrGeVector2d& v) const { return x * v.y - y * v.x; }
    double length() const;
    double lengthSqrd() const { return x * x + y * y; }

    // Angle from +x in [0, 2pi); 0 for the zero vector.
    double angle() const;
    // Unsigned angle between the two in [0, pi]; 0 when either is zero.
    double angleTo(const DrGeVector2d& v) const;
    // (-y, x): turned a quarter counter-clockwise.
    DrGeVector2d perpVector() const { return {-y, x}; }
    DrGeVector2d& negate() { return set(-x, -y); }
    DrGeVector2d& rotateBy(double angle);
    // The linear part of the matrix only: vectors do not move.
    DrGeVector2d& transformBy(const DrGeMatrix2d& m);

    DrGeVector2d normal(const DrGeTol& tol = DrGeContext::gTol) const;
    DrGeVector2d& normalize(const DrGeTol& tol = DrGeContext::gTol);
    bool isZeroLength(const DrGeTol& tol = DrGeContext::gTol) const;
    bool isUnitLength(const DrGeTol& tol = DrGeContext::gTol) const;
    bool isParallelTo(const DrGeVector2d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isCodirectionalTo(const DrGeVector2d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isPerpendicularTo(const DrGeVector2d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isEqualTo(const DrGeVector2d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool operator==(const DrGeVector2d& v) const { return isEqualTo(v); }
    bool operator!=(const DrGeVector2d& v) const { return !isEqualTo(v); }
};

inline DrGeVector2d operator*(double s, const DrGeVector2d& v) { return v * s; }
