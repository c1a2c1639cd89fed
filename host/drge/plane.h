#pragma once
// Planar entities: an origin and two axes. A plane is unbounded; a bounded plane is the
// parallelogram origin + s * u + t * v with s and t in [0, 1]. Axes that are zero or
// parallel span no plane: the normal is then the zero vector and such a plane contains and
// meets nothing.

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/tol.h"
#include "host/drge/vector3d.h"

class DrGeLinearEnt3d;

class DRGE_API DrGePlanarEnt : public DrGeEntity3d {
public:
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kPlanarEnt || DrGeEntity3d::isKindOf(id); }

    void get(DrGePoint3d& origin, DrGeVector3d& uAxis, DrGeVector3d& vAxis) const;
    DrGePoint3d pointOnPlane() const { return mOrigin; }
    // The unit normal u x v.
    DrGeVector3d normal() const;
    DrGePoint3d closestPointTo(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isOn(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const;
    // Where the linear entity passes through; false when it runs parallel or stops short.
    bool intersectWith(const DrGeLinearEnt3d& line, DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isParallelTo(const DrGeLinearEnt3d& line, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isParallelTo(const DrGePlanarEnt& other, const DrGeTol& tol = DrGeContext::gTol) const;
    bool isCoplanarTo(const DrGePlanarEnt& other, const DrGeTol& tol = DrGeContext::gTol) const;
    DrGePlanarEnt& transformBy(const DrGeMatrix3d& m) override;

protected:
    DrGePlanarEnt() = default;
    // The plane coordinates (s, t) of a point's foot, by the axes as given.
    bool footParams(const DrGePoint3d& point, double& s, double& t) const;
    virtual bool containsParams(double s, double t, const DrGeTol& tol) const = 0;

    DrGePoint3d mOrigin;
    DrGeVector3d mU{1, 0, 0};
    DrGeVector3d mV{0, 1, 0};
};

class DRGE_API DrGePlane : public DrGePlanarEnt {
public:
    static const DrGePlane kXYPlane;
    static const DrGePlane kYZPlane;
    static const DrGePlane kZXPlane;

    DrGePlane() = default;
    // Axes from the normal by the arbitrary-axis rule (DrGeVector3d::perpVector).
    DrGePlane(const DrGePoint3d& origin, const DrGeVector3d& normal) { set(origin, normal); }
    DrGePlane(const DrGePoint3d& origin, const DrGeVector3d& uAxis, const DrGeVector3d& vAxis)
    {
        set(origin, uAxis, vAxis);
    }
    // Through the three points: origin p0, axes p1 - p0 and p2 - p0.
    DrGePlane(const DrGePoint3d& p0, const DrGePoint3d& p1, const DrGePoint3d& p2) { set(p0, p1, p2); }
    DrGePlane& set(const DrGePoint3d& origin, const DrGeVector3d& normal);
    DrGePlane& set(const DrGePoint3d& origin, const DrGeVector3d& uAxis, const DrGeVector3d& vAxis);
    DrGePlane& set(const DrGePoint3d& p0, const DrGePoint3d& p1, const DrGePoint3d& p2);

    // Positive on the side the normal points to.
    double signedDistanceTo(const DrGePoint3d& point) const;
    double distanceTo(const DrGePoint3d& point) const;

    DrGe::EntityId type() const override { return DrGe::kPlane; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kPlane || DrGePlanarEnt::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGePlane(*this); }

protected:
    bool containsParams(double, double, const DrGeTol&) const override { return true; }
};

class DRGE_API DrGeBoundedPlane : public DrGePlanarEnt {
public:
    DrGeBoundedPlane() = default;
    DrGeBoundedPlane(const DrGePoint3d& origin, const DrGeVector3d& uAxis, const DrGeVector3d& vAxis)
    {
        set(origin, uAxis, vAxis);
    }
    DrGeBoundedPlane& set(const DrGePoint3d& origin, const DrGeVector3d& uAxis, const DrGeVector3d& vAxis);

    DrGe::EntityId type() const override { return DrGe::kBoundedPlane; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kBoundedPlane || DrGePlanarEnt::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGeBoundedPlane(*this); }

protected:
    bool containsParams(double s, double t, const DrGeTol& tol) const override;
};
