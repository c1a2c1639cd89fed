/*
 * Keeps a block as a base point and three side vectors, with a flag telling whether those sides
 * are known to run along the axes. The eight corners are the common ground: extending, turning
 * into a box and the disjoint test all go through their minimum and maximum, and the first two
 * then rebuild the block from two opposite corners. The flag decides how containment is tested and
 * whether a transformed block may stay a box.
 */
#include "host/drge/bound_block3d.h"

#include "host/drge/matrix3d.h"

#include <algorithm>
#include <cmath>

namespace {

// Solves base + a d1 + b d2 + c d3 = point for (a, b, c) by Cramer's rule.
bool blockCoordinates(const DrGeVector3d& w, const DrGeVector3d& d1, const DrGeVector3d& d2,
                      const DrGeVector3d& d3, double out[3])
{
    // The signed volume is the common divisor, and each coordinate puts w in place of one side.
    // With sides 2, 4 and 5 along the axes and w = (1, 1, 5), the volume is 40 and a = 20 / 40 =
    // 0.5.
    const double volume = d1.crossProduct(d2).dotProduct(d3);
    if (!(volume != 0))
        return false;
    out[0] = w.crossProduct(d2).dotProduct(d3) / volume;
    out[1] = d1.crossProduct(w).dotProduct(d3) / volume;
    out[2] = d1.crossProduct(d2).dotProduct(w) / volume;
    return true;
}

}  // namespace

DrGeBoundBlock3d& DrGeBoundBlock3d::set(const DrGePoint3d& p1, const DrGePoint3d& p2)
{
    mBase.set(std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::min(p1.z, p2.z));
    mD1.set(std::fabs(p2.x - p1.x), 0, 0);
    mD2.set(0, std::fabs(p2.y - p1.y), 0);
    mD3.set(0, 0, std::fabs(p2.z - p1.z));
    mIsBox = true;
    return *this;
}

DrGeBoundBlock3d& DrGeBoundBlock3d::set(const DrGePoint3d& base, const DrGeVector3d& d1, const DrGeVector3d& d2,
                                        const DrGeVector3d& d3)
{
    mBase = base;
    mD1 = d1;
    mD2 = d2;
    mD3 = d3;
    mIsBox = false;
    return *this;
}

void DrGeBoundBlock3d::get(DrGePoint3d& base, DrGeVector3d& d1, DrGeVector3d& d2, DrGeVector3d& d3) const
{
    base = mBase;
    d1 = mD1;
    d2 = mD2;
    d3 = mD3;
}

void DrGeBoundBlock3d::getMinMaxPoints(DrGePoint3d& minPoint, DrGePoint3d& maxPoint) const
{
    minPoint = maxPoint = mBase;
    for (int i = 1; i < 8; ++i) {
        // The three low bits of i choose which sides are added, so i = 5 gives base + d1 + d3; i =
        // 0 is the base, already taken as the start.
        const DrGePoint3d corner = mBase + mD1 * (i & 1) + mD2 * ((i >> 1) & 1) + mD3 * ((i >> 2) & 1);
        for (int k = 0; k < 3; ++k) {
            minPoint[k] = std::min(minPoint[k], corner[k]);
            maxPoint[k] = std::max(maxPoint[k], corner[k]);
        }
    }
}

DrGeBoundBlock3d& DrGeBoundBlock3d::setToBox(bool toBox)
{
    if (!toBox) {
        mIsBox = false;
        return *this;
    }
    DrGePoint3d lo, hi;
    getMinMaxPoints(lo, hi);
    return set(lo, hi);
}

DrGeBoundBlock3d& DrGeBoundBlock3d::extend(const DrGePoint3d& point)
{
    DrGePoint3d lo, hi;
    getMinMaxPoints(lo, hi);
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], point[k]);
        hi[k] = std::max(hi[k], point[k]);
    }
    return set(lo, hi);
}

DrGeBoundBlock3d& DrGeBoundBlock3d::swell(double distance)
{
    DrGeVector3d* sides[3] = {&mD1, &mD2, &mD3};
    for (DrGeVector3d* side : sides) {
        const double length = side->length();
        if (length == 0) {
            continue;
        }
        // Both ends of the side move, hence twice the distance, and the base goes back by half the
        // growth. A side of 4 with distance -3 stops at 0 and the base moves forward by 2, to the
        // middle.
        const double grown = std::max(length + 2 * distance, 0.0);
        const DrGeVector3d unit = *side / length;
        mBase -= unit * ((grown - length) / 2);
        *side = unit * grown;
    }
    return *this;
}

bool DrGeBoundBlock3d::contains(const DrGePoint3d& point, const DrGeTol& tol) const
{
    // This path divides by nothing, so a flat box can still contain points; the other path answers
    // false for zero volume.
    if (mIsBox) {
        DrGePoint3d lo, hi;
        getMinMaxPoints(lo, hi);
        for (int k = 0; k < 3; ++k)
            if (!(point[k] >= lo[k] - tol.equalPoint() && point[k] <= hi[k] + tol.equalPoint()))
                return false;
        return true;
    }
    double c[3];
    if (!blockCoordinates(point - mBase, mD1, mD2, mD3, c))
        return false;
    const DrGeVector3d* sides[3] = {&mD1, &mD2, &mD3};
    for (int k = 0; k < 3; ++k) {
        // The coordinates are fractions of a side, so the tolerance is turned into one too: 0.01
        // on a side of 10 is 0.001.
        const double slack = tol.equalPoint() / sides[k]->length();
        if (!(c[k] >= -slack && c[k] <= 1 + slack))
            return false;
    }
    return true;
}

bool DrGeBoundBlock3d::isDisjoint(const DrGeBoundBlock3d& other) const
{
    DrGePoint3d lo1, hi1, lo2, hi2;
    getMinMaxPoints(lo1, hi1);
    other.getMinMaxPoints(lo2, hi2);
    for (int k = 0; k < 3; ++k)
        if (hi1[k] < lo2[k] || hi2[k] < lo1[k])
            return true;
    return false;
}

DrGeBoundBlock3d& DrGeBoundBlock3d::transformBy(const DrGeMatrix3d& m)
{
    mBase.transformBy(m);
    mD1.transformBy(m);
    mD2.transformBy(m);
    mD3.transformBy(m);
    // A mirrored box passes this test with a negative side; rebuilding it from its corners makes
    // the sides positive again.
    const bool axisAligned = mD1.y == 0 && mD1.z == 0 && mD2.x == 0 && mD2.z == 0 && mD3.x == 0 && mD3.y == 0;
    if (mIsBox && axisAligned)
        return setToBox(true);
    mIsBox = false;
    return *this;
}
