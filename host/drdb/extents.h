#pragma once
// Extents of entities, and the codes the entity operations take for snapping,
// intersecting and saving.
#include "host/base/export.h"
#include "host/drge/point3d.h"

namespace DrDb {
enum OsnapMode : int {
    kOsModeEnd = 1, kOsModeMid = 2, kOsModeCen = 3, kOsModeNode = 4, kOsModeQuad = 5,
    kOsModeIns = 7, kOsModePerp = 8, kOsModeTan = 9, kOsModeNear = 10,
};
enum Intersect : int { kOnBothOperands = 0, kExtendThis = 1, kExtendArg = 2, kExtendBoth = 3 };
enum SaveType : int { kR12Save = 0, kR13Save = 1 };
}  // namespace DrDb

class DrDbFullSubentPath;

// The smallest box holding the points added; empty until the first point.
class DRDB_API DrDbExtents {
public:
    DrDbExtents() = default;
    DrDbExtents(const DrGePoint3d& min, const DrGePoint3d& max) : min_(min), max_(max), empty_(false) {}
    void addPoint(const DrGePoint3d& point)
    {
        if (empty_) {
            min_ = max_ = point;
            empty_ = false;
            return;
        }
        min_ = {point.x < min_.x ? point.x : min_.x, point.y < min_.y ? point.y : min_.y, point.z < min_.z ? point.z : min_.z};
        max_ = {point.x > max_.x ? point.x : max_.x, point.y > max_.y ? point.y : max_.y, point.z > max_.z ? point.z : max_.z};
    }
    bool isEmpty() const { return empty_; }
    const DrGePoint3d& minPoint() const { return min_; }
    const DrGePoint3d& maxPoint() const { return max_; }

private:
    DrGePoint3d min_, max_;
    bool empty_ = true;
};
