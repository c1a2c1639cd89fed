#pragma once
// Points, vectors and matrices of the plane, and rounding of doubles to pixel
// coordinates. Nearly-zero and nearly-equal tests use kGeometryTolerance; whether a test
// is strict or inclusive differs per operation and is kept exactly as callers rely on it.

#include "imaging/core/export.h"

namespace Pixa {

constexpr double kGeometryTolerance = 1e-10;

struct Matrix2d;
class Vector2d;

struct TEV_IMAGING_API Point2d {
    double x;
    double y;

    Point2d() : x(0), y(0) {}
    Point2d(int ix, int iy) : x(ix), y(iy) {}
    Point2d(const double& px, const double& py) : x(px), y(py) {}

    Point2d& set(int ix, int iy);
    Point2d& set(const double& px, const double& py);
    Point2d& transformBy(const Matrix2d& m);
    double distance(const Point2d& other) const;

    Vector2d operator-(const Point2d& other) const;
    Point2d operator+(const Vector2d& v) const;
    Point2d& operator+=(const Vector2d& v);
    bool operator==(const Point2d& other) const;
    bool operator!=(const Point2d& other) const;
};

struct Point3d {
    double x;
    double y;
    double z;
};

// A vector in the mathematical frame: y up, positive angles counter-clockwise.
class TEV_IMAGING_API Vector2d {
public:
    double x;
    double y;

    Vector2d() {}  // leaves the components unset, as callers that fill them expect
    Vector2d(const double& vx, const double& vy) : x(vx), y(vy) {}
    Vector2d(const Vector2d& other) = default;
    Vector2d& operator=(const Vector2d& other) = default;

    virtual ~Vector2d();
    virtual Vector2d& set(const double& vx, const double& vy);
    virtual Vector2d& set(const Vector2d& other);
    virtual Vector2d& transformBy(const Matrix2d& m);
    virtual Vector2d& rotate(const double& angle);
    virtual double length() const;
    virtual double angle() const;
    virtual double angleTo(const Vector2d& other) const;
    virtual double ccwAngleTo(const Vector2d& other) const;
    virtual Vector2d& normalize();
    virtual Vector2d normal() const;
    virtual Vector2d& negate();
    virtual Vector2d perpVector() const;
    virtual double dotProduct(const Vector2d& other) const;
    virtual bool isCodirectionalTo(const Vector2d& other) const;
    virtual bool isParallelTo(const Vector2d& other) const;
    virtual bool isEqualTo(const Vector2d& other) const;
    virtual Vector2d getOrthoVector() const;
    virtual Point2d operator-(const Point2d& p) const;
    virtual Vector2d operator-(const Vector2d& v) const;
    virtual Vector2d operator-() const;
    virtual Vector2d& operator-=(const Vector2d& v);
    virtual Vector2d operator+(const Vector2d& v) const;
    virtual Point2d operator+(const Point2d& p) const;
    virtual Vector2d& operator+=(const Vector2d& v);
    virtual Vector2d operator*(const double& s) const;
    virtual Vector2d& operator*=(const double& s);
    virtual Vector2d operator/(const double& d) const;
    virtual Vector2d& operator/=(const double& d);
    virtual bool operator==(const Vector2d& v) const;
    virtual bool operator!=(const Vector2d& v) const;
};

// The same vector seen in the image frame (y down): angles and rotations are measured
// so that a positive angle turns counter-clockwise on screen.
class TEV_IMAGING_API VectorUL : public Vector2d {
public:
    VectorUL() {}
    VectorUL(const double& vx, const double& vy) : Vector2d(vx, vy) {}
    VectorUL(const VectorUL& other) = default;
    VectorUL& operator=(const VectorUL& other) = default;

    ~VectorUL() override;
    Vector2d& rotate(const double& angle) override;
    double angle() const override;
    Vector2d perpVector() const override;
    using Vector2d::ccwAngleTo;
    virtual double ccwAngleTo(const VectorUL& other) const;
};

// Row-major 3 x 3; (x, y) maps to (m00 x + m01 y + m02, m10 x + m11 y + m12).
struct TEV_IMAGING_API Matrix2d {
    double m[3][3];

    Matrix2d();
    Matrix2d(const Matrix2d& other) = default;
    Matrix2d& operator=(const Matrix2d& other) = default;

    Matrix2d& setToIdentity();
    Matrix2d operator*(const Matrix2d& b) const;
    Matrix2d& setToProduct(const Matrix2d& a, const Matrix2d& b);
    Matrix2d& operator*=(const Matrix2d& b);
    Matrix2d& postMultBy(const Matrix2d& b);
    Matrix2d& preMultBy(const Matrix2d& b);
    Matrix2d inverse() const;
    Matrix2d& invert();
    Matrix2d transpose() const;
    Matrix2d& transposeIt();
    double determinant() const;
    double scale() const;
    Matrix2d& setTranslation(const Vector2d& v);
    Vector2d translation() const;
    Matrix2d& setToTranslation(const Vector2d& v);
    Matrix2d& setCoordSystem(const Point2d& origin, const Vector2d& e0, const Vector2d& e1);
    void getCoordSystem(Point2d& origin, Vector2d& e0, Vector2d& e1) const;
    Matrix2d& setToAlignCoordSys(const Point2d& fromOrigin, const Vector2d& fromE0,
                                 const Vector2d& fromE1, const Point2d& toOrigin,
                                 const Vector2d& toE0, const Vector2d& toE1);
    Matrix2d& setToRotation(double angle, const Point2d& center);
    Matrix2d& setToScaling(double s, const Point2d& center);
    Matrix2d& setToScaling(double sx, double sy, const Point2d& center);
    Matrix2d& setToMirroring(const Point2d& center);
    bool isConformal(double& scale, double& angle, bool& mirrored, Vector2d& mirrorLine) const;
    bool isSingular() const;
    bool isEqualTo(const Matrix2d& other) const;
    bool operator==(const Matrix2d& other) const { return isEqualTo(other); }
    bool operator!=(const Matrix2d& other) const { return !isEqualTo(other); }

    static Matrix2d translation(const Vector2d& v);
    static Matrix2d rotation(double angle, const Point2d& center);
    static Matrix2d scaling(double s, const Point2d& center);
    static Matrix2d mirroring(const Point2d& center);
    static Matrix2d alignCoordSys(const Point2d& fromOrigin, const Vector2d& fromE0,
                                  const Vector2d& fromE1, const Point2d& toOrigin,
                                  const Vector2d& toE0, const Vector2d& toE1);
};

// Round half up, floor and ceiling, clamped to the int range; NaN gives INT_MIN.
TEV_IMAGING_API int roundToInt(const double& x);
TEV_IMAGING_API int floorToInt(const double& x);
TEV_IMAGING_API int ceilToInt(const double& x);

}  // namespace Pixa
