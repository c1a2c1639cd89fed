// Moving the custom entity, copying it moved, breaking its outline into lines, and the
// edges and corners of the outline as parts of their own.
#include "enabler/entity/raster_image_imp.h"
#include "host/drdb/curves.h"
#include "host/drdb/gi.h"
#include "host/drdb/subent_path.h"
#include "host/drpxsobj/raster_image_def.h"

// Only the placement moves: the clip boundary is kept in pixels and goes along.
Drft::ErrorStatus VexiDbImpRasterImage::transformBy(const DrGeMatrix3d& matrix)
{
    self()->assertWriteEnabled(true, true);
    if (matrix.isSingular(DrGeContext::gTol))
        return Drft::eInvalidInput;
    mOrigin.transformBy(matrix);
    mUVector.transformBy(matrix);
    mVVector.transformBy(matrix);
    self()->xDataTransformBy(matrix);
    return Drft::eOk;
}

// The copy is an entity of the drawing with a definition reactor of its own, tied to the
// definition as the original is; it is handed over open for write.
Drft::ErrorStatus VexiDbImpRasterImage::getTransformedCopy(const DrGeMatrix3d& matrix, DrDbEntity*& copy) const
{
    DrDbRasterImage* entity = self();
    DrDbDatabase* db = entity->database();
    if (!db)
        return Drft::eNoDatabase;
    DrDbRasterImageDefReactor* reactor = RasterImageDefImp::getCreateReactor()->createReactor();
    DrRxObject* made = entity->clone();
    auto* clone = dynamic_cast<DrDbRasterImage*>(made);
    if (!clone || !reactor) {
        delete made;
        delete reactor;
        return Drft::eNoMemoryForObject;
    }
    // What the drawing did not take stays ours to delete; what it took is erased again.
    DrDbObjectId cloneId, reactorId;
    if (const Drft::ErrorStatus status = db->addDrDbObject(cloneId, clone)) {
        delete clone;
        delete reactor;
        return status;
    }
    if (const Drft::ErrorStatus status = db->addDrDbObject(reactorId, reactor)) {
        delete reactor;
        clone->erase(true);
        clone->close();
        return status;
    }
    clone->setReactorId(reactorId);
    reactor->setOwnerId(cloneId);

    DrDbObject* definition = nullptr;
    Drft::ErrorStatus status = drdbOpenDrDbObject(definition, entity->imageDefId(), DrDb::kForWrite);
    if (status == Drft::eOk) {
        // The definition takes the reactor only for a copy that is kept.
        status = clone->transformBy(matrix);
        if (status == Drft::eOk)
            definition->addPersistentReactor(reactorId);
        definition->close();
    }
    if (status != Drft::eOk) {
        clone->erase(true);
        clone->close();
        reactor->erase(true);
        reactor->close();
        return status;
    }
    copy = clone;
    reactor->close();
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::explode(DrArray<void*>& entities) const
{
    self()->assertReadEnabled();
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = self()->getVertices(vertices))
        return status;
    DrGeBoundedPlane plane;
    getImagePlane(plane);
    const DrGeVector3d normal = plane.normal();
    for (int i = 0; i + 1 < vertices.length(); ++i) {
        auto* line = new DrDbLine(vertices[i], vertices[i + 1]);
        line->setNormal(normal);
        entities.append(line);
    }
    return Drft::eOk;
}

// Edge k of the outline carries the selection marker k; its ends are vertices k - 1 and k.
Drft::ErrorStatus VexiDbImpRasterImage::getSubentPathsAtGsMarker(int type, int marker, const DrGePoint3d&,
                                                                 const DrGeMatrix3d&, int& count,
                                                                 DrDbFullSubentPath*& paths, int,
                                                                 DrDbObjectId*) const
{
    self()->assertReadEnabled();
    count = 0;
    paths = nullptr;
    if (marker == 0)
        return Drft::eInvalidInput;
    const DrDbObjectId id = self()->objectId();
    if (type == DrDb::kEdgeSubentType) {
        paths = new DrDbFullSubentPath[1]{{id, DrDb::kEdgeSubentType, marker - 1}};
        count = 1;
    } else if (type == DrDb::kVertexSubentType) {
        paths = new DrDbFullSubentPath[2]{{id, DrDb::kVertexSubentType, marker - 1},
                                          {id, DrDb::kVertexSubentType, marker}};
        count = 2;
    }
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::getGsMarkersAtSubentPath(const DrDbFullSubentPath& path,
                                                                 DrArray<int>& markers) const
{
    self()->assertReadEnabled();
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = getVertices(vertices))
        return status;
    const int index = int(path.subentId().index());
    switch (path.subentId().type()) {
    case DrDb::kEdgeSubentType: markers.append(index + 1); break;
    // A vertex is found on the edge that ends at it; the first on the edge it begins.
    case DrDb::kVertexSubentType: markers.append(index == 0 ? 1 : index); break;
    default: break;
    }
    return Drft::eOk;
}

DrDbEntity* VexiDbImpRasterImage::subentPtr(const DrDbFullSubentPath& path) const
{
    self()->assertReadEnabled();
    DrArray<DrGePoint3d> vertices;
    if (getVertices(vertices) != Drft::eOk)
        return nullptr;
    DrGeVector3d normal = mUVector.normal(DrGeContext::gTol).crossProduct(mVVector.normal(DrGeContext::gTol));
    normal.normalize(DrGeContext::gTol);
    // The index comes from the host: one that names no vertex or edge gives nothing.
    const long index = path.subentId().index();
    DrDbEntity* part = nullptr;
    if (path.subentId().type() == DrDb::kVertexSubentType && index >= 0 && index < vertices.length()) {
        auto* point = new DrDbPoint(vertices[int(index)]);
        point->setNormal(normal);
        part = point;
    } else if (path.subentId().type() == DrDb::kEdgeSubentType && index >= 0 && index + 1 < vertices.length()) {
        auto* line = new DrDbLine(vertices[int(index)], vertices[int(index) + 1]);
        line->setNormal(normal);
        part = line;
    } else {
        return nullptr;
    }
    part->setPropertiesFrom(self(), true);
    return part;
}

void VexiDbImpRasterImage::saveAs(DrGiWorldDraw* draw, DrDb::SaveType)
{
    self()->assertReadEnabled();
    DrArray<DrGePoint3d> vertices;
    if (!draw || self()->getVertices(vertices) != Drft::eOk)
        return;
    draw->geometry().polyline(std::uint32_t(vertices.length()), vertices.asArrayPtr(), nullptr, -1);
}
