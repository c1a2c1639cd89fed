#pragma once
// An affine map of the plane: 3 x 3, row-major, applied to column vectors (x, y, 1), the
// bottom row (0, 0, 1). T.preMultBy(L) makes L * T: first T, then L.

#include "host/base/export.h"
#include "host/drge/point2d.h"
#include "host/drge/tol.h"
#include "host/drge/vector2d.h"

class DRGE_API DrGeMatrix2d {
public:
    double entry[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static const DrGeMatrix2d kIdentity;

    DrGeMatrix2d() = default;

    DrGeMatrix2d& setToIdentity();
    DrGeMatrix2d& setToTranslation(const DrGeVector2d& v);
    // Turns positive angles from +x towards +y about the centre.
    DrGeMatrix2d& setToRotation(double angle, const DrGePoint2d& center = DrGePoint2d::kOrigin);
    DrGeMatrix2d& setToScaling(double scale, const DrGePoint2d& center = DrGePoint2d::kOrigin);
    // Point reflection through the centre.
    DrGeMatrix2d& setToMirroring(const DrGePoint2d& center);
    // Maps (1, 0) to origin + e0 and (0, 1) to origin + e1.
    DrGeMatrix2d& setCoordSystem(const DrGePoint2d& origin, const DrGeVector2d& e0, const DrGeVector2d& e1);
    void getCoordSystem(DrGePoint2d& origin, DrGeVector2d& e0, DrGeVector2d& e1) const;
    // Maps the first frame (origin and the ends of its axes) onto the second. A first frame
    // whose axes are parallel has no such map: the matrix is then left as it was.
    DrGeMatrix2d& setToAlignCoordSys(const DrGePoint2d& fromOrigin, const DrGeVector2d& fromE0,
                                     const DrGeVector2d& fromE1, const DrGePoint2d& toOrigin,
                                     const DrGeVector2d& toE0, const DrGeVector2d& toE1);

    static DrGeMatrix2d translation(const DrGeVector2d& v);
    static DrGeMatrix2d rotation(double angle, const DrGePoint2d& center = DrGePoint2d::kOrigin);
    static DrGeMatrix2d scaling(double scale, const DrGePoint2d& center = DrGePoint2d::kOrigin);
    static DrGeMatrix2d alignCoordSys(const DrGePoint2d& fromOrigin, const DrGeVector2d& fromE0,
                                      const DrGeVector2d& fromE1, const DrGePoint2d& toOrigin,
                                      const DrGeVector2d& toE0, const DrGeVector2d& toE1);

    DrGeMatrix2d operator*(const DrGeMatrix2d& m) const;
    DrGeMatrix2d& operator*=(const DrGeMatrix2d& m) { return postMultBy(m); }
    DrGeMatrix2d& preMultBy(const DrGeMatrix2d& left);
    DrGeMatrix2d& postMultBy(const DrGeMatrix2d& right);
    DrGeMatrix2d& setToProduct(const DrGeMatrix2d& a, const DrGeMatrix2d& b);

    double det() const;
    // Singular when the images of the axes are zero or parallel (relative to their lengths).
    bool isSingular(const DrGeTol& tol = DrGeContext::gTol) const;
    // A singular matrix is left as it was.
    DrGeMatrix2d& invert();
    // The identity for a singular matrix; inverse(out) says whether there was an inverse.
    DrGeMatrix2d inverse() const;
    bool inverse(DrGeMatrix2d& out, const DrGeTol& tol = DrGeContext::gTol) const;

    DrGeVector2d translation() const { return {entry[0][2], entry[1][2]}; }
    // Rotation and uniform scaling (and mirroring) only.
    bool isUniScaledOrtho(const DrGeTol& tol = DrGeContext::gTol) const;
    // Axes kept perpendicular, each scaled by its own factor.
    bool isScaledOrtho(const DrGeTol& tol = DrGeContext::gTol) const;
    // The largest factor by which the map stretches an axis.
    double scale() const;

    bool isEqualTo(const DrGeMatrix2d& m, const DrGeTol& tol = DrGeContext::gTol) const;
    bool operator==(const DrGeMatrix2d& m) const { return isEqualTo(m); }
    bool operator!=(const DrGeMatrix2d& m) const { return !isEqualTo(m); }
};
