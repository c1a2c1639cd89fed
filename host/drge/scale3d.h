/*
 * Keeps three independent scale factors, combines them axis by axis, and converts to and from a
 * DrGeMatrix3d.
 */
#pragma once
// Scale factors along the three axes.

#include "host/base/export.h"
#include "host/drge/tol.h"

class DrGeMatrix3d;

class DRGE_API DrGeScale3d {
public:
    // The factors start at 1 and not 0, so a scale that was never set changes nothing.
    double sx = 1;
    double sy = 1;
    double sz = 1;

    static const DrGeScale3d kIdentity;

    constexpr DrGeScale3d() = default;
    // Explicit, so that a bare number does not turn into a scale unasked, as it otherwise could in
    // s == 2.0.
    constexpr explicit DrGeScale3d(double factor) : sx(factor), sy(factor), sz(factor) {}
    constexpr DrGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}

    DrGeScale3d& set(double x, double y, double z)
    {
        sx = x;
        sy = y;
        sz = z;
        return *this;
    }
    double operator[](int i) const { return i == 0 ? sx : i == 1 ? sy : sz; }
    double& operator[](int i) { return i == 0 ? sx : i == 1 ? sy : sz; }
    DrGeScale3d operator*(const DrGeScale3d& s) const { return {sx * s.sx, sy * s.sy, sz * s.sz}; }
    DrGeScale3d operator*(double f) const { return {sx * f, sy * f, sz * f}; }
    // The product is complete before it is assigned, so s *= s squares each factor correctly.
    DrGeScale3d& operator*=(const DrGeScale3d& s) { return *this = *this * s; }

    // The scaling about the origin.
    DrGeMatrix3d getMatrix() const;
    // The lengths of the matrix's axis images.
    DrGeScale3d& extractScale(const DrGeMatrix3d& m);
    bool isProportional(const DrGeTol& tol = DrGeContext::gTol) const;
    bool isEqualTo(const DrGeScale3d& s, const DrGeTol& tol = DrGeContext::gTol) const;
    bool operator==(const DrGeScale3d& s) const { return isEqualTo(s); }
    bool operator!=(const DrGeScale3d& s) const { return !isEqualTo(s); }
};
