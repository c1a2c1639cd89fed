// Grips of the custom entity: the corners of its outline. Dragging a frame corner scales
// the whole image about the opposite corner; dragging a corner of a shown clip boundary
// moves that corner in pixel space, and a rectangle's neighbouring corners follow.
#include <algorithm>
#include <cmath>

#include "enabler/entity/raster_image_imp.h"
#include "host/base/resbuf.h"
#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "platform/modules.h"

namespace {

// Below this a side of the image is gone.
constexpr double kShortestSide = 1e-7 * 10;

// The user coordinate system of the working drawing, as a map to world coordinates.
DrGeMatrix3d ucsMatrix()
{
    DrDbDatabase* db = s_pServices ? s_pServices->workingDatabase() : nullptr;
    if (!db)
        return DrGeMatrix3d::kIdentity;
    const DrGeVector3d x = db->ucsxdir();
    const DrGeVector3d y = db->ucsydir();
    DrGeMatrix3d matrix;
    matrix.setCoordSystem(db->ucsorg(), x, y, x.crossProduct(y));
    return matrix;
}

// The direction the user looks along, in world coordinates. The host gives it in the
// current coordinate system; without an answer the image is taken as seen head-on, and its
// normal is a world direction already, so it is not converted again.
DrGeVector3d viewDirection(const DrGeVector3d& planeNormal)
{
    using GetVar = int (*)(const char*, resbuf*);
    auto getVar = reinterpret_cast<GetVar>(GetProcAddress(GetModuleHandleA(nullptr), "dredGetVar"));
    if (!getVar)
        return planeNormal;
    resbuf value{};
    if (getVar("VIEWDIR", &value) != RTNORM)
        return planeNormal;
    DrGeVector3d direction(value.resval.rpoint[0], value.resval.rpoint[1], value.resval.rpoint[2]);
    return direction.transformBy(ucsMatrix());
}

}  // namespace

Drft::ErrorStatus VexiDbImpRasterImage::getGripPoints(DrArray<DrGePoint3d>& points, DrArray<int>& snapModes,
                                                      DrArray<int>&) const
{
    self()->assertReadEnabled();
    DrArray<DrGePoint3d> vertices;
    self()->getVertices(vertices);
    // The last vertex closes the outline on the first: it is no grip of its own.
    for (int i = 0; i + 1 < vertices.length(); ++i) {
        points.append(vertices[i]);
        snapModes.append(DrDb::kOsModeEnd);
    }
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::getStretchPoints(DrArray<DrGePoint3d>& points) const
{
    self()->assertReadEnabled();
    DrArray<int> snapModes, geometryIds;
    return self()->getGripPoints(points, snapModes, geometryIds);
}

Drft::ErrorStatus VexiDbImpRasterImage::getBoundedPlane(DrGeBoundedPlane& plane) const
{
    if (!isClipped() || !self()->isSetDisplayOpt(DrDbRasterImage::kClip)) {
        getImagePlane(plane);
        return Drft::eOk;
    }
    DrGeMatrix3d toModel;
    if (const Drft::ErrorStatus status = self()->getPixelToModelTransform(toModel))
        return status;
    DrGePoint2d low, high;
    if (const Drft::ErrorStatus status = mClipBoundary.getExtent(low, high))
        return status;
    DrGePoint3d origin, alongX, alongY;
    transformPixelPoint(toModel, low, origin);
    transformPixelPoint(toModel, DrGePoint2d(high.x, low.y), alongX);
    transformPixelPoint(toModel, DrGePoint2d(low.x, high.y), alongY);
    plane.set(origin, alongX - origin, alongY - origin);
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::moveGripPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset)
{
    DrGeVector3d move = offset;
    self()->assertWriteEnabled(true, true);
    if (indices.isEmpty())
        return Drft::eOk;
    DrGeBoundedPlane plane;
    getBoundedPlane(plane);
    DrGePoint3d origin;
    DrGeVector3d u, v;
    plane.get(origin, u, v);
    DrArray<DrGePoint3d> vertices;
    self()->getVertices(vertices);

    // The indices come from the host: one that names no grip moves nothing.
    for (int index : indices)
        if (index < 0 || index >= vertices.length() - 1)
            return Drft::eInvalidInput;

    // The pointer moves in the view; the grip moves where the view meets the image's plane.
    // Seen edge-on there is no such place, and the offset is taken as it is.
    const DrGeVector3d normal = plane.normal();
    const DrGeVector3d view = viewDirection(normal);
    if (!normal.isPerpendicularTo(view, DrGeContext::gTol))
        move = move.project(normal, view, DrGeContext::gTol);

    if (!isClipped() || !isSetDisplayOpt(DrDbRasterImage::kClip))
        return moveFrameCorner(origin, u, v, vertices, indices.last(), move);
    // A rectangle is set by the one corner dragged last.
    if (mClipBoundary.type() == ClipBndy::kRect)
        return moveClipVertex(indices.last(), move);
    for (int index : indices)
        if (const Drft::ErrorStatus status = moveClipVertex(index, move))
            return status;
    return Drft::eOk;
}

// The image keeps its proportions: it scales by the larger of the two ratios the dragged
// diagonal gives.
Drft::ErrorStatus VexiDbImpRasterImage::moveFrameCorner(const DrGePoint3d&, const DrGeVector3d& u,
                                                        const DrGeVector3d& v, const DrArray<DrGePoint3d>& vertices,
                                                        int index, const DrGeVector3d& offset)
{
    // Four corners and the closing one; an image of no size has no ratios.
    if (vertices.length() != 5 || u.isZeroLength() || v.isZeroLength())
        return Drft::eInvalidInput;
    const DrGePoint3d& fixed = vertices[(index + 2) % 4];
    const DrGeVector3d diagonal = (vertices[index] + offset) - fixed;
    const double width = std::fabs(diagonal.dotProduct(u.normal())) / u.length();
    const double height = std::fabs(diagonal.dotProduct(v.normal())) / v.length();
    const double s = std::max(width, height);
    if (!((u * s).length() >= kShortestSide) || !((v * s).length() >= kShortestSide))
        return Drft::eInvalidInput;
    DrGeMatrix3d scaling;
    scaling.setToScaling(s, fixed);
    self()->transformBy(scaling);
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::moveClipVertex(int index, const DrGeVector3d& offset)
{
    DrArray<DrGePoint2d> working = self()->clipBoundary();
    const ClipBndy saved = mClipBoundary;
    const bool rectangle = mClipBoundary.type() == ClipBndy::kRect;
    // A rectangle's corners are its first four points; the fifth closes it.
    if (index < 0 || index >= working.length() - 1 || (rectangle && (working.length() != 5 || index > 3)))
        return Drft::eInvalidInput;

    DrGeMatrix3d toModel, toPixels;
    if (const Drft::ErrorStatus status = self()->getPixelToModelTransform(toModel))
        return status;
    if (!toModel.inverse(toPixels))
        return Drft::eInvalidInput;
    const DrGePoint2d old = working[index];
    DrGePoint3d model;
    transformPixelPoint(toModel, old, model);
    const DrGePoint3d moved = (model + offset).transformBy(toPixels);
    const DrGePoint2d q(moved.x, moved.y);

    if (rectangle) {
        // The neighbour that shares the dragged corner's x follows it in x, the other in y;
        // the opposite corner stays.
        for (int n : {index == 0 ? 3 : index - 1, index == 3 ? 0 : index + 1}) {
            if (working[n].x == old.x)
                working[n].x = q.x;
            else
                working[n].y = q.y;
        }
    }
    working[index] = q;
    working.last() = working.first();

    if (rectangle) {
        DrGePoint2d low = working[0], high = working[0];
        for (int i = 1; i < 4; ++i) {
            low = {std::min(low.x, working[i].x), std::min(low.y, working[i].y)};
            high = {std::max(high.x, working[i].x), std::max(high.y, working[i].y)};
        }
        // A corner dragged onto its opposite side leaves no rectangle: nothing changes.
        if (const Drft::ErrorStatus status = mClipBoundary.setRectangle(low, high))
            return status;
    } else if (const Drft::ErrorStatus status = mClipBoundary.setBoundary(working)) {
        return status;
    }

    // What lies outside the image is cut off; a boundary with nothing left inside is not
    // taken, and the one before the drag comes back.
    const DrGeVector2d size = self()->imageSize(0);
    if (mClipBoundary.trimToRect(DrGePoint2d(-0.5, -0.5), DrGePoint2d(size.x - 0.5, size.y - 0.5)) != Drft::eOk)
        setClipBoundary(DrDbRasterImage::ClipBoundaryType(saved.type()), saved.points());
    return Drft::eOk;
}
