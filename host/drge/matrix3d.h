#pragma once
// An affine map of space: 4 x 4, row-major, applied to column vectors (x, y, z, 1).
// T.preMultBy(L) makes L * T: first T, then L.

#include "host/base/export.h"
#include "host/drge/point3d.h"
#include "host/drge/scale3d.h"
#include "host/drge/tol.h"
#include "host/drge/vector3d.h"

class DrGePlane;
class DrGeLine3d;

class DRGE_API DrGeMatrix3d {
public:
    double entry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static const DrGeMatrix3d kIdentity;

    DrGeMatrix3d() = default;

    DrGeMatrix3d& setToIdentity();
    DrGeMatrix3d& setToTranslation(const DrGeVector3d& v);
    // Counter-clockwise seen against the axis (right-handed) about the centre.
    DrGeMatrix3d& setToRotation(double angle, const DrGeVector3d& axis,
                                const DrGePoint3d& center = DrGePoint3d::kOrigin);
    DrGeMatrix3d& setToScaling(double scale, const DrGePoint3d& center = DrGePoint3d::kOrigin);
    DrGeMatrix3d& setToScaling(const DrGeScale3d& scale, const DrGePoint3d& center = DrGePoint3d::kOrigin);
    DrGeMatrix3d& setToMirroring(const DrGePlane& plane);
    DrGeMatrix3d& setToMirroring(const DrGePoint3d& center);
    DrGeMatrix3d& setToMirroring(const DrGeLine3d& line);
    // Columns: the axes' images x, y, z and the origin.
    DrGeMatrix3d& setCoordSystem(const DrGePoint3d& origin, const DrGeVector3d& xAxis, const DrGeVector3d& yAxis,
                                 const DrGeVector3d& zAxis);
    void getCoordSystem(DrGePoint3d& origin, DrGeVector3d& xAxis, DrGeVector3d& yAxis, DrGeVector3d& zAxis) const;
    // Left as it was when the first frame is degenerate.
    DrGeMatrix3d& setToAlignCoordSys(const DrGePoint3d& fromOrigin, const DrGeVector3d& fromX,
                                     const DrGeVector3d& fromY, const DrGeVector3d& fromZ,
                                     const DrGePoint3d& toOrigin, const DrGeVector3d& toX, const DrGeVector3d& toY,
                                     const DrGeVector3d& toZ);
    // World coordinates to those of a plane: its origin goes to (0, 0, 0), its axes (for a
    // bare normal, the axes of the arbitrary-axis rule) to x and y, its normal to z.
    DrGeMatrix3d& setToWorldToPlane(const DrGeVector3d& normal);
    DrGeMatrix3d& setToWorldToPlane(const DrGePlane& plane);
    DrGeMatrix3d& setToPlaneToWorld(const DrGeVector3d& normal);
    DrGeMatrix3d& setToPlaneToWorld(const DrGePlane& plane);

    static DrGeMatrix3d translation(const DrGeVector3d& v);
    static DrGeMatrix3d rotation(double angle, const DrGeVector3d& axis,
                                 const DrGePoint3d& center = DrGePoint3d::kOrigin);
    static DrGeMatrix3d scaling(double scale, const DrGePoint3d& center = DrGePoint3d::kOrigin);
    static DrGeMatrix3d mirroring(const DrGePlane& plane);
    static DrGeMatrix3d worldToPlane(const DrGeVector3d& normal);
    static DrGeMatrix3d worldToPlane(const DrGePlane& plane);
    static DrGeMatrix3d planeToWorld(const DrGeVector3d& normal);
    static DrGeMatrix3d planeToWorld(const DrGePlane& plane);

    DrGeMatrix3d operator*(const DrGeMatrix3d& m) const;
    DrGeMatrix3d& operator*=(const DrGeMatrix3d& m) { return postMultBy(m); }
    DrGeMatrix3d& preMultBy(const DrGeMatrix3d& left);
    DrGeMatrix3d& postMultBy(const DrGeMatrix3d& right);
    DrGeMatrix3d& setToProduct(const DrGeMatrix3d& a, const DrGeMatrix3d& b);
    DrGeMatrix3d& transposeIt();
    DrGeMatrix3d transpose() const;

    double det() const;
    // Singular when the axes' images are zero or do not span space (relative to their lengths).
    bool isSingular(const DrGeTol& tol = DrGeContext::gTol) const;
    // A singular matrix is left as it was.
    DrGeMatrix3d& invert();
    // The identity for a singular matrix; inverse(out) says whether there was an inverse.
    DrGeMatrix3d inverse() const;
    bool inverse(DrGeMatrix3d& out, const DrGeTol& tol = DrGeContext::gTol) const;

    DrGeVector3d translation() const { return {entry[0][3], entry[1][3], entry[2][3]}; }
    // Axes kept mutually perpendicular, scaled by one factor (mirroring allowed).
    bool isUniScaledOrtho(const DrGeTol& tol = DrGeContext::gTol) const;
    // Axes kept mutually perpendicular, each scaled by its own factor.
    bool isScaledOrtho(const DrGeTol& tol = DrGeContext::gTol) const;
    // The largest factor by which the map stretches an axis.
    double scale() const;

    bool isEqualTo(const DrGeMatrix3d& m, const DrGeTol& tol = DrGeContext::gTol) const;
    bool operator==(const DrGeMatrix3d& m) const { return isEqualTo(m); }
    bool operator!=(const DrGeMatrix3d& m) const { return !isEqualTo(m); }
};
