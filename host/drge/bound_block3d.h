#pragma once
// A bounding block: the parallelepiped base + a * d1 + b * d2 + c * d3 with a, b, c in
// [0, 1]. A box is the axis-aligned case; extending works on boxes (a parallelepiped first
// becomes its enclosing box).

#include "host/base/export.h"
#include "host/drge/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"

class DRGE_API DrGeBoundBlock3d : public DrGeEntity3d {
public:
    // The empty-free default: the box of the origin alone.
    DrGeBoundBlock3d() = default;
    DrGeBoundBlock3d(const DrGePoint3d& p1, const DrGePoint3d& p2) { set(p1, p2); }
    DrGeBoundBlock3d(const DrGePoint3d& base, const DrGeVector3d& d1, const DrGeVector3d& d2, const DrGeVector3d& d3)
    {
        set(base, d1, d2, d3);
    }

    // The box with the two opposite corners.
    DrGeBoundBlock3d& set(const DrGePoint3d& p1, const DrGePoint3d& p2);
    DrGeBoundBlock3d& set(const DrGePoint3d& base, const DrGeVector3d& d1, const DrGeVector3d& d2,
                          const DrGeVector3d& d3);
    void get(DrGePoint3d& base, DrGeVector3d& d1, DrGeVector3d& d2, DrGeVector3d& d3) const;
    // Corners of the enclosing axis-aligned box.
    void getMinMaxPoints(DrGePoint3d& minPoint, DrGePoint3d& maxPoint) const;

    DrGeBoundBlock3d& extend(const DrGePoint3d& point);
    // Moves every face outwards by the distance (inwards when negative, never past empty).
    DrGeBoundBlock3d& swell(double distance);
    bool contains(const DrGePoint3d& point, const DrGeTol& tol = DrGeContext::gTol) const;
    // No common point of the two enclosing boxes.
    bool isDisjoint(const DrGeBoundBlock3d& other) const;
    bool isBox() const { return mIsBox; }
    // true: becomes the enclosing axis-aligned box.
    DrGeBoundBlock3d& setToBox(bool toBox);

    DrGe::EntityId type() const override { return DrGe::kBoundBlock3d; }
    bool isKindOf(DrGe::EntityId id) const override { return id == DrGe::kBoundBlock3d || DrGeEntity3d::isKindOf(id); }
    DrGeEntity3d* copy() const override { return new DrGeBoundBlock3d(*this); }
    // The result is a parallelepiped unless the matrix keeps the axes' directions.
    DrGeBoundBlock3d& transformBy(const DrGeMatrix3d& m) override;

private:
    DrGePoint3d mBase;
    DrGeVector3d mD1;
    DrGeVector3d mD2;
    DrGeVector3d mD3;
    bool mIsBox = true;
};
