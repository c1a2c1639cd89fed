#pragma once
// A vector of space. As in the plane, a vector of length at most equalVector() is zero: it
// has no direction and is parallel, perpendicular and codirectional to nothing.

#include "host/base/export.h"
#include "host/drge/tol.h"

class DrGeMatrix3d;

class DRGE_API DrGeVector3d {
public:
    double x = 0;
    double y = 0;
    double z = 0;

    static const DrGeVector3d kIdentity;  // the zero vector
    static const DrGeVector3d kXAxis;
    static const DrGeVector3d kYAxis;
    static const DrGeVector3d kZAxis;

    constexpr DrGeVector3d() = default;
    constexpr DrGeVector3d(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}

    DrGeVector3d& set(double vx, double vy, double vz)
    {
        x = vx;
        y = vy;
        z = vz;
        return *this;
    }

    DrGeVector3d operator+(const DrGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    DrGeVector3d operator-(const DrGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    DrGeVector3d operator-() const { return {-x, -y, -z}; }
    DrGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    DrGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    DrGeVector3d& operator+=(const DrGeVector3d& v) { return set(x + v.x, y + v.y, z + v.z); }
    DrGeVector3d& operator-=(const DrGeVector3d& v) { return set(x - v.x, y - v.y, z - v.z); }
    DrGeVector3d& operator*=(double s) { return set(x * s, y * s, z * s); }
    DrGeVector3d& operator/=(double s) { return set(x / s, y / s, z / s); }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

    double dotProduct(const DrGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    DrGeVector3d crossProduct(const DrGeVector3d& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    double length() const;
    double lengthSqrd() const { return x * x + y * y + z * z; }
    // Unsigned angle in [0, pi]; 0 when either is zero.
    double angleTo(const DrGeVector3d& v) const;
    // Signed angle in [0, 2pi), counter-clockwise seen against the reference vector.
    double angleTo(const DrGeVector3d& v, const DrGeVector3d& reference) const;

    // A vector perpendicular to this one: the arbitrary-axis rule (world y when this one lies
    // close to the z axis, else world z, crossed with it), so planes get stable axes.
    DrGeVector3d perpVector() const;
    DrGeVector3d& negate() { return set(-x, -y, -z); }
    DrGeVector3d& rotateBy(double angle, const DrGeVector3d& axis);
    // The linear part of the matrix only.
    DrGeVector3d& transformBy(const DrGeMatrix3d& m);
    // The vector moved along projectDirection into the plane of planeNormal; unchanged when
    // the direction lies in that plane (no such projection).
    DrGeVector3d project(const DrGeVector3d& planeNormal, const DrGeVector3d& projectDirection,
                         const DrGeTol& tol = DrGeContext::gTol) const;
    DrGeVector3d orthoProject(const DrGeVector3d& planeNormal, const DrGeTol& tol = DrGeContext::gTol) const;

    DrGeVector3d normal(const DrGeTol& tol = DrGeContext::gTol) const;
    DrGeVector3d& normalize(const DrGeTol& tol = DrGeContext::gTol);
    bool isZeroLength(const DrGeTol& tol = DrGeContext::gTol) const;
    bool isUnitLength(const DrGeTol& tol = DrGeContext::gTol) const;
    bool isParallelTo(const DrGeVector3d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isCodirectionalTo(const DrGeVector3d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isPerpendicularTo(const DrGeVector3d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isEqualTo(const DrGeVector3d& v, const DrGeTol& tol = DrGeContext::gTol) const;
    bool operator==(const DrGeVector3d& v) const { return isEqualTo(v); }
    bool operator!=(const DrGeVector3d& v) const { return !isEqualTo(v); }
};

inline DrGeVector3d operator*(double s, const DrGeVector3d& v) { return v * s; }
