/*
 * Converts a point or direction between world coordinates and the plane of a normal. Both public
 * functions use one helper and differ only in the matrix it picks.
 */
#include "host/drdb/ecs.h"

#include "host/drdb/entity_p.h"
#include "host/drge/matrix3d.h"

namespace {

bool convert(const double point[3], double result[3], const double normal[3], bool isVector, bool toEcs)
{
    DrGeVector3d unit;
    if (!drdb::unitNormal({normal[0], normal[1], normal[2]}, unit))
        return false;
    const DrGeMatrix3d matrix = toEcs ? DrGeMatrix3d::worldToPlane(unit) : DrGeMatrix3d::planeToWorld(unit);
    if (isVector) {
        // The input is copied into v before the first write to result, so the conversion still
        // works when both are the same array.
        const DrGeVector3d v = DrGeVector3d(point[0], point[1], point[2]).transformBy(matrix);
        result[0] = v.x, result[1] = v.y, result[2] = v.z;
    } else {
        const DrGePoint3d p = DrGePoint3d(point[0], point[1], point[2]).transformBy(matrix);
        result[0] = p.x, result[1] = p.y, result[2] = p.z;
    }
    return true;
}

}  // namespace

bool drdbWcs2Ecs(const double point[3], double result[3], const double normal[3], bool isVector)
{
    return convert(point, result, normal, isVector, true);
}

bool drdbEcs2Wcs(const double point[3], double result[3], const double normal[3], bool isVector)
{
    return convert(point, result, normal, isVector, false);
}
