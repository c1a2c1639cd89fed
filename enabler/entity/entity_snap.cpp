// Snap points of the custom entity: on the picked edge of its outline, the frame or the
// shown clip boundary, whose number the drawing gave the edge as its selection marker.
#include "enabler/entity/raster_image_imp.h"

#include "host/drdb/curves.h"
#include "host/drge/linear_ent3d.h"

Drft::ErrorStatus VexiDbImpRasterImage::getOsnapPoints(DrDb::OsnapMode mode, int marker, const DrGePoint3d& pick,
                                                       const DrGePoint3d& last, const DrGeMatrix3d& view,
                                                       DrArray<DrGePoint3d>& points,
                                                       DrArray<int>& geometryIds) const
{
    self()->assertReadEnabled();
    if (marker == 0)
        return Drft::eInvalidInput;
    switch (mode) {
    case DrDb::kOsModeEnd:
    case DrDb::kOsModeMid:
    case DrDb::kOsModeCen:
    case DrDb::kOsModeIns:
    case DrDb::kOsModePerp:
    case DrDb::kOsModeNear: break;
    default: return Drft::eInvalidInput;
    }
    DrArray<DrGePoint3d> vertices;
    self()->getVertices(vertices);
    // The marker comes from the host: one that names no edge of the outline snaps to nothing.
    if (marker < 1 || marker >= vertices.length())
        return Drft::eInvalidInput;
    const DrGePoint3d& a = vertices[marker - 1];
    const DrGePoint3d& b = vertices[marker];

    switch (mode) {
    case DrDb::kOsModeEnd:
        points.append(a);
        points.append(b);
        return Drft::eOk;
    case DrDb::kOsModeMid:
        points.append(DrGePoint3d((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5));
        return Drft::eOk;
    case DrDb::kOsModeCen: {
        DrDbExtents box;
        for (const DrGePoint3d& p : vertices)
            box.addPoint(p);
        const DrGePoint3d& low = box.minPoint();
        const DrGePoint3d& high = box.maxPoint();
        points.append(DrGePoint3d((low.x + high.x) * 0.5, (low.y + high.y) * 0.5, (low.z + high.z) * 0.5));
        return Drft::eOk;
    }
    case DrDb::kOsModeIns:
        // The unclipped corner, where the image was inserted, also under a clip boundary.
        points.append(mOrigin);
        return Drft::eOk;
    case DrDb::kOsModePerp: {
        // The foot on the edge's whole line, which may lie beyond the edge's ends.
        const DrGeLine3d line(a, (b - a).normalize(DrGeContext::gTol));
        points.append(line.closestPointTo(last, DrGeContext::gTol));
        return Drft::eOk;
    }
    default: {
        // The nearest point is the host's own, for a line over the picked edge.
        DrDbLine edge(a, b);
        edge.setNormal(mUVector.normal(DrGeContext::gTol).crossProduct(mVVector.normal(DrGeContext::gTol))
                           .normalize(DrGeContext::gTol));
        return edge.getOsnapPoints(DrDb::kOsModeNear, 0, pick, last, view, points, geometryIds);
    }
    }
}
