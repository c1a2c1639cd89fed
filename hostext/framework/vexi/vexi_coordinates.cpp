// Coordinate systems: entity systems by the arbitrary axis rule, the drawing's user
// coordinate system, the view direction and the sphere of a drag.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drge/matrix3d.h"
#include "host/drge/plane.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector3d.h"
#include "hostext/framework/app/base_services.h"
#include "hostext/framework/app/editor_services.h"
#include "hostext/framework/vexi/working_drawing_p.h"

#include <cmath>

namespace {

// The x and y axes the arbitrary axis rule gives the normal. Its threshold holds for the
// unit normal, whatever the normal's length; no normal at all counts as the world z axis.
// True for the world's own axes.
bool ecsAxes(const DrGeVector3d& normal, DrGeVector3d& xAxis, DrGeVector3d& yAxis)
{
    const double length = normal.length();
    // The negated test also sends a NaN length to the world axes, so the divisions below get a
    // length above zero.
    if (!(length > 0) || normal.isEqualTo(DrGeVector3d::kZAxis)) {
        xAxis = DrGeVector3d::kXAxis, yAxis = DrGeVector3d::kYAxis;
        return true;
    }
    const DrGeVector3d unit(normal.x / length, normal.y / length, normal.z / length);
    constexpr double kNearPole = 1.0 / 64;
    // Crossing with an axis nearly parallel to the normal would give a vector close to zero. The y
    // axis therefore takes over only when both x and y are under 1/64. For (0, 0, -5) the unit
    // normal is (0, 0, -1), so x becomes (-1, 0, 0) and y (0, 1, 0).
    const DrGeVector3d& from = std::fabs(unit.x) < kNearPole && std::fabs(unit.y) < kNearPole ? DrGeVector3d::kYAxis
                                                                                              : DrGeVector3d::kZAxis;
    xAxis = from.crossProduct(unit);
    // The cross product is as long as the sine of the angle between its two vectors, so it has to
    // be brought back to length one.
    xAxis = xAxis / xAxis.length();
    yAxis = unit.crossProduct(xAxis);
    yAxis = yAxis / yAxis.length();
    return false;
}

const DrGePoint3d kWorldOrigin(0, 0, 0);

}  // namespace

void Vexi::getEcsToWcsMatrix(const DrGePoint3d& origin, const DrGeVector3d& normal, DrGeMatrix3d& matrix)
{
    DrGeVector3d xAxis, yAxis;
    // The world z axis keeps the given origin too: the entity system sits there.
    const bool world = ecsAxes(normal, xAxis, yAxis);
    // The x and y axes are unit vectors, while the normal goes in with the length it has. The
    // world case puts in the z axis itself, because a zero normal would make the matrix singular.
    matrix.setCoordSystem(origin, xAxis, yAxis, world ? DrGeVector3d::kZAxis : normal);
}

DrGePoint3d Vexi::ecsToWcs(const DrGePoint3d& point, const DrGeVector3d& normal)
{
    DrGeMatrix3d toWorld;
    getEcsToWcsMatrix(kWorldOrigin, normal, toWorld);
    DrGePoint3d moved = point;
    return moved.transformBy(toWorld);
}

DrGeVector3d Vexi::ecsToWcs(const DrGeVector3d& vector, const DrGeVector3d& normal)
{
    DrGeMatrix3d toWorld;
    getEcsToWcsMatrix(kWorldOrigin, normal, toWorld);
    DrGeVector3d moved = vector;
    return moved.transformBy(toWorld);
}

void Vexi::getEcsPlane(const DrGeVector3d& normal, DrGePlane& plane)
{
    DrGeVector3d xAxis;
    getEcsPlane(kWorldOrigin, normal, plane, xAxis);
}

// The plane is spanned by the two axes, so a zero normal still yields a valid plane, parallel to
// the world's xy plane. The x axis goes back to the caller as the direction from which angles in
// the plane count.
void Vexi::getEcsPlane(const DrGePoint3d& origin, const DrGeVector3d& normal, DrGePlane& plane, DrGeVector3d& xAxis)
{
    DrGeVector3d yAxis;
    ecsAxes(normal, xAxis, yAxis);
    plane.set(origin, xAxis, yAxis);
}

void Vexi::getEcsXAxis(const DrGeVector3d& normal, DrGeVector3d& xAxis)
{
    DrGeVector3d yAxis;
    ecsAxes(normal, xAxis, yAxis);
}

// Measures from the user system's x axis to the entity system's, about their common z axis. With
// the user system turned 30 degrees about the world z axis, the entity x axis is still (1, 0, 0),
// which lies 30 degrees back.
double Vexi::getEcsXAxisRotationFromUcsXAxis()
{
    const DrGeVector3d zAxis = getUcsZAxis(nullptr);
    DrGeVector3d ecsX;
    getEcsXAxis(zAxis, ecsX);
    return getUcsXAxis(nullptr).angleTo(ecsX, zAxis);
}

DrGeVector3d Vexi::getUcsXAxis(DrDbDatabase* db)
{
    // A null argument is resolved here first. The result can still be null, and then the world
    // axis stands in.
    db = hostext::drawingOrWorking(db);
    return db ? db->ucsxdir() : DrGeVector3d::kXAxis;
}

DrGeVector3d Vexi::getUcsYAxis(DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    return db ? db->ucsydir() : DrGeVector3d::kYAxis;
}

DrGeVector3d Vexi::getUcsZAxis(DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    // The z axis is derived from the other two, so it is a unit vector only while those are
    // perpendicular unit vectors.
    return db ? db->ucsxdir().crossProduct(db->ucsydir()) : DrGeVector3d::kZAxis;
}

DrGePlane Vexi::getUcsPlane(DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    // Without a drawing the world's plane: the zero vector is no plane's normal.
    return db ? DrGePlane(db->ucsorg(), db->ucsxdir(), db->ucsydir()) : DrGePlane(kWorldOrigin, DrGeVector3d::kZAxis);
}

void Vexi::getUcsToWcsMatrix(DrGeMatrix3d& matrix, DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    if (!db) {
        // With no drawing the user system coincides with the world, so points pass through
        // unchanged, in the inverse below as well.
        matrix.setToIdentity();
        return;
    }
    matrix.setCoordSystem(db->ucsorg(), db->ucsxdir(), db->ucsydir(), db->ucsxdir().crossProduct(db->ucsydir()));
}

void Vexi::getWcsToUcsMatrix(DrGeMatrix3d& matrix, DrDbDatabase* db)
{
    DrGeMatrix3d toWorld;
    getUcsToWcsMatrix(toWorld, db);
    matrix = toWorld.inverse();
}

void Vexi::getUcsToWcsOriginMatrix(DrGeMatrix3d& matrix, const DrGePoint3d& p, DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    matrix.setToIdentity();
    if (!db)
        return;
    const DrGeVector3d xAxis = db->ucsxdir(), yAxis = db->ucsydir();
    // The coordinates of p are added along the world axes, not along the user system's. With the
    // user origin at (10, 0, 0) and p (1, 2, 0), the point (11, 2, 0) is the one taken to the
    // world origin.
    const DrGePoint3d origin = db->ucsorg() + (p - kWorldOrigin);
    matrix.setToAlignCoordSys(origin, xAxis, yAxis, xAxis.crossProduct(yAxis), kWorldOrigin, DrGeVector3d::kXAxis,
                              DrGeVector3d::kYAxis, DrGeVector3d::kZAxis);
}

DrGePoint3d Vexi::wcsToUcs(const DrGePoint3d& point)
{
    DrGeMatrix3d toUcs;
    getWcsToUcsMatrix(toUcs, nullptr);
    // transformBy changes the object it is called on, so a copy is moved and the caller's point
    // stays as it was.
    DrGePoint3d moved = point;
    return moved.transformBy(toUcs);
}

DrGeVector3d Vexi::wcsToUcs(const DrGeVector3d& vector)
{
    DrGeMatrix3d toUcs;
    getWcsToUcsMatrix(toUcs, nullptr);
    DrGeVector3d moved = vector;
    return moved.transformBy(toUcs);
}

void Vexi::wcsToUcs(DrArray<DrGePoint3d>& points)
{
    DrGeMatrix3d toUcs;
    getWcsToUcsMatrix(toUcs, nullptr);
    // The matrix is built once for the whole array, and the points are changed in place through
    // the reference.
    for (DrGePoint3d& point : points)
        point.transformBy(toUcs);
}

DrGePoint3d Vexi::ucsToWcs(const DrGePoint3d& point)
{
    DrGeMatrix3d toWorld;
    getUcsToWcsMatrix(toWorld, nullptr);
    DrGePoint3d moved = point;
    return moved.transformBy(toWorld);
}

DrGeVector3d Vexi::ucsToWcs(const DrGeVector3d& vector)
{
    DrGeMatrix3d toWorld;
    getUcsToWcsMatrix(toWorld, nullptr);
    DrGeVector3d moved = vector;
    return moved.transformBy(toWorld);
}

void Vexi::ucsToWcs(DrArray<DrGePoint3d>& points)
{
    DrGeMatrix3d toWorld;
    getUcsToWcsMatrix(toWorld, nullptr);
    for (DrGePoint3d& point : points)
        point.transformBy(toWorld);
}

DrGeVector3d Vexi::viewDirForCurrentViewport()
{
    VexiAppEditorServices* editor = VexiBaseServices::getEditorServices();
    // Without editor services the answer is the world z axis, the direction of a plan view.
    return editor ? editor->viewDirForCurrentViewport() : DrGeVector3d::kZAxis;
}

void Vexi::mapToSphere(const DrGePoint2d& from, const DrGePoint2d& to, DrGeVector3d& result, double radius)
{
    if (!(radius > 0) || !std::isfinite(radius)) {
        result = DrGeVector3d::kZAxis;
        return;
    }
    // The drag in radii: inside the unit circle it lands on the hemisphere facing the
    // viewer, beyond it on the rim.
    const double x = (to.x - from.x) / radius, y = (to.y - from.y) / radius;
    const double squared = x * x + y * y;
    // Large finite values can still overflow when squared. The rim division below would then turn
    // them into a zero vector instead of a direction.
    if (!std::isfinite(squared)) {
        result = DrGeVector3d::kZAxis;
        return;
    }
    if (squared < 1) {
        // The height completes the vector to length one: a drag of (3, 4) with radius 10 gives
        // (0.3, 0.4, 0.866).
        result = DrGeVector3d(x, y, std::sqrt(1 - squared));
        return;
    }
    const double length = std::sqrt(squared);
    result = DrGeVector3d(x / length, y / length, 0);
}
