/*
 * Holds a position in space and keeps it distinct from a displacement: subtracting two points
 * gives a DrGeVector3d, and only vectors are added to or taken from a point. The members that
 * change the point return it, so calls can be chained.
 */
#pragma once
// A point of space.

#include "host/base/export.h"
#include "host/drge/tol.h"
#include "host/drge/vector3d.h"

class DrGeMatrix3d;
// Declared and not included, because plane.h includes this header for its origin and the two would
// otherwise include each other.
class DrGePlane;

class DRGE_API DrGePoint3d {
public:
    double x = 0;
    double y = 0;
    double z = 0;

    static const DrGePoint3d kOrigin;

    constexpr DrGePoint3d() = default;
    constexpr DrGePoint3d(double px, double py, double pz) : x(px), y(py), z(pz) {}

    DrGePoint3d& set(double px, double py, double pz)
    {
        x = px;
        y = py;
        z = pz;
        return *this;
    }

    DrGePoint3d operator+(const DrGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    DrGePoint3d operator-(const DrGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    DrGeVector3d operator-(const DrGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    DrGePoint3d& operator+=(const DrGeVector3d& v) { return set(x + v.x, y + v.y, z + v.z); }
    DrGePoint3d& operator-=(const DrGeVector3d& v) { return set(x - v.x, y - v.y, z - v.z); }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    // Returns a reference, so p[2] = 5 sets z. Any index other than 0 and 1 means z, as in the
    // reading form.
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

    DrGeVector3d asVector() const { return {x, y, z}; }
    double distanceTo(const DrGePoint3d& p) const;
    DrGePoint3d& transformBy(const DrGeMatrix3d& m);
    DrGePoint3d& scaleBy(double factor, const DrGePoint3d& about = kOrigin);
    // The point moved along projectDirection onto the plane; unchanged when the direction is
    // parallel to the plane.
    DrGePoint3d project(const DrGePlane& plane, const DrGeVector3d& projectDirection) const;
    DrGePoint3d orthoProject(const DrGePlane& plane) const;

    bool isEqualTo(const DrGePoint3d& p, const DrGeTol& tol = DrGeContext::gTol) const;
    // Equality is within the default tolerance, so two points with different coordinates may
    // compare equal.
    bool operator==(const DrGePoint3d& p) const { return isEqualTo(p); }
    bool operator!=(const DrGePoint3d& p) const { return !isEqualTo(p); }
};
