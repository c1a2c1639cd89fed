/*
 * Holds a position in the plane and keeps it distinct from a displacement: the difference of two
 * points is a DrGeVector2d, and only a vector can be added to a point or taken from it. The
 * compound operators hand their sums to set and return the point itself, so calls can be chained.
 */
#pragma once
// A point of the plane.

#include "host/base/export.h"
#include "host/drge/tol.h"
#include "host/drge/vector2d.h"

class DrGeMatrix2d;

class DRGE_API DrGePoint2d {
public:
    double x = 0;
    double y = 0;

    static const DrGePoint2d kOrigin;

    constexpr DrGePoint2d() = default;
    constexpr DrGePoint2d(double px, double py) : x(px), y(py) {}

    DrGePoint2d& set(double px, double py)
    {
        x = px;
        y = py;
        return *this;
    }

    DrGePoint2d operator+(const DrGeVector2d& v) const { return {x + v.x, y + v.y}; }
    DrGePoint2d operator-(const DrGeVector2d& v) const { return {x - v.x, y - v.y}; }
    DrGeVector2d operator-(const DrGePoint2d& p) const { return {x - p.x, y - p.y}; }
    DrGePoint2d& operator+=(const DrGeVector2d& v) { return set(x + v.x, y + v.y); }
    DrGePoint2d& operator-=(const DrGeVector2d& v) { return set(x - v.x, y - v.y); }
    // Index 0 is x and any other index gives y.
    double operator[](int i) const { return i == 0 ? x : y; }
    double& operator[](int i) { return i == 0 ? x : y; }

    DrGeVector2d asVector() const { return {x, y}; }
    double distanceTo(const DrGePoint2d& p) const;
    DrGePoint2d& transformBy(const DrGeMatrix2d& m);
    DrGePoint2d& rotateBy(double angle, const DrGePoint2d& about = kOrigin);
    DrGePoint2d& scaleBy(double factor, const DrGePoint2d& about = kOrigin);

    bool isEqualTo(const DrGePoint2d& p, const DrGeTol& tol = DrGeContext::gTol) const;
    // Compares within the default tolerance gTol, read at the time of the call, and not bit for
    // bit.
    bool operator==(const DrGePoint2d& p) const { return isEqualTo(p); }
    bool operator!=(const DrGePoint2d& p) const { return !isEqualTo(p); }
};
