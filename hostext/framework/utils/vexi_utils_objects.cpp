// The utilities on drawing objects: persistent reactors, block and space checks, the
// embedded image's id, layer states, and arcs and segments between pixel plane and model.
#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/cm_color.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/entity.h"
#include "host/drdb/host_services.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/vexi/vexi.h"

namespace {

// The given drawing wins, and a null one falls back to the host's working drawing. The answer is
// still null when the host services are not set, so a caller that dereferences it must check
// first, as isPaperSpace does.
DrDbDatabase* orWorkingDrawing(DrDbDatabase* database)
{
    if (database)
        return database;
    return s_pServices ? s_pServices->workingDatabase() : nullptr;
}

// The layer record's flag; true when the record does not open, so that a layer that
// cannot be checked is treated as one not to touch.
template <typename Flag>
bool layerFlag(const DrDbObjectId& layer, Flag flag)
{
    // A record that fails to open therefore reads as locked, frozen and off at once: a true answer
    // does not prove that the flag itself is set.
    return hostext::withOpenedForRead<DrDbLayerTableRecord>(
        layer, false, true, [&](DrDbLayerTableRecord* record) { return flag(*record); });
}

// For an entity the caller already holds open. The layer id is written before the flag is tested,
// so the caller gets it with a false answer too; a null entity leaves it untouched.
template <typename Flag>
bool entityLayerFlag(const DrDbEntity* entity, DrDbObjectId& layer, Flag flag)
{
    if (!entity)
        return false;
    layer = entity->layerId();
    return layerFlag(layer, flag);
}

// For an entity known by id. An entity that does not open gives false and leaves layer untouched,
// while a layer record that does not open gives true through layerFlag.
template <typename Flag>
bool entityLayerFlag(const DrDbObjectId& entity, DrDbObjectId& layer, Flag flag)
{
    DrDbEntity* opened = hostext::openObjectAs<DrDbEntity>(entity, DrDb::kForRead, true);
    if (!opened)
        return false;
    layer = opened->layerId();
    // The layer id is copied out first, because the pointer must not be used once the entity is
    // closed.
    opened->close();
    return layerFlag(layer, flag);
}

// The status of opening the object for read as an image entity (34 for another class),
// having run use on it when it opened.
template <typename Use>
VexErrorCode withImageForRead(const DrDbObjectId& image, Use use)
{
    DrDbObject* object = nullptr;
    const Drft::ErrorStatus status = drdbOpenDrDbObject(object, image, DrDb::kForRead, false);
    // A success status without an object becomes eNullObjectPointer, so that callers never read 0
    // when use has not run.
    if (status != Drft::eOk || !object)
        return VexErrorCode(status != Drft::eOk ? status : Drft::eNullObjectPointer);
    auto* raster = dynamic_cast<DrDbRasterImage*>(object);
    // The object is closed after this line whatever its class, so use must neither close it nor
    // keep a reference to it.
    const Drft::ErrorStatus answer = raster ? use(*raster) : Drft::eWrongObjectType;
    object->close();
    return VexErrorCode(answer);
}

bool locked(const DrDbLayerTableRecord& record) { return record.isLocked(); }
bool frozen(const DrDbLayerTableRecord& record) { return record.isFrozen(); }
bool off(const DrDbLayerTableRecord& record) { return record.isOff(); }

// A pixel point has no height, so it starts at z = 0 of the image's plane and the matrix gives it
// its place in the model.
DrGePoint3d lifted(const DrGePoint2d& point, const DrGeMatrix3d& m)
{
    DrGePoint3d moved(point.x, point.y, 0);
    return moved.transformBy(m);
}

// The point is taken by value because transformBy changes it in place. Height is dropped only
// after the transform: a point that lands on (3, 4, 7) in the pixel frame becomes (3, 4).
DrGePoint2d flattened(DrGePoint3d point, const DrGeMatrix3d& m)
{
    point.transformBy(m);
    return {point.x, point.y};
}

// The length of a transformed x vector gives the new radius, and a translation in the matrix has
// no effect on a vector. Only the stretch along x counts: a matrix that scales x by 2 turns radius
// 5 into 10, whatever it does to y.
double stretchedRadius(double radius, const DrGeMatrix3d& m)
{
    DrGeVector3d vector(radius, 0, 0);
    return vector.transformBy(m).length();
}

}  // namespace

// Makes the reactor a database object owned by owner, then links it to the owner by id. The
// reactor is neither closed nor deleted on any path, so it stays the caller's to handle, after a
// failure too.
Drft::ErrorStatus VexiUtils::addPersistentReactor(const DrDbObjectId& owner, DrDbObject* reactor,
                                                  DrDbDatabase* database)
{
    database = orWorkingDrawing(database);
    DrDbObject* opened = openDrDbObject(owner, DrDb::kForWrite, false);
    if (!opened)
        return Drft::eNullObjectPointer;
    // Checked with the owner already open, so this exit has to close it. An owner that does not
    // open is reported ahead of a missing reactor or drawing.
    if (!reactor || !database) {
        opened->close();
        return !reactor ? Drft::eNullObjectPointer : Drft::eNoDatabase;
    }
    Drft::ErrorStatus status = reactor->setOwnerId(owner);
    DrDbObjectId added;
    // The reactor has no id to link until the database takes it in, so the link comes last. A
    // failure at either step skips the rest but still reaches the close below.
    if (status == Drft::eOk)
        status = database->addDrDbObject(added, reactor);
    if (status == Drft::eOk)
        opened->addPersistentReactor(added);
    opened->close();
    return status;
}

// Looks the name up and compares ids, so a name missing from the table gives false just as a
// different block does.
bool VexiUtils::isBlockAndIdMatch(const char* blockName, const DrDbObjectId& id, DrDbDatabase* database)
{
    if (!blockName)
        return false;
    DrDbSymbolTable* table = Vexi::openBlockTable(DrDb::kForRead, orWorkingDrawing(database));
    if (!table)
        return false;
    DrDbObjectId found;
    const bool match = table->getAt(blockName, found) == Drft::eOk && found == id;
    table->close();
    return match;
}

bool VexiUtils::isBlockModelSpace(const DrDbObjectId& id, DrDbDatabase* database)
{
    return isBlockAndIdMatch("*Model_Space", id, database);
}

bool VexiUtils::isBlockPaperSpace(const DrDbObjectId& id, DrDbDatabase* database)
{
    // Only the block with exactly this name is compared; a layout block named *Paper_Space0 would
    // not match it.
    return isBlockAndIdMatch("*Paper_Space", id, database);
}

bool VexiUtils::isPaperSpace(DrDbDatabase* database)
{
    // Resolved here and not left to isBlockAndIdMatch, since the current space is read from the
    // same drawing whose block table is searched.
    database = orWorkingDrawing(database);
    return database && isBlockPaperSpace(database->currentSpaceId(), database);
}

// Follows the object's extension dictionary to the entry for its embedded image. out is written
// only when the entry exists, so a caller's earlier value survives a false answer.
bool VexiUtils::getEmbeddedId(const DrDbObjectId& object, DrDbObjectId& out)
{
    DrDbObject* opened = openDrDbObject(object, DrDb::kForRead, false);
    if (!opened)
        return false;
    const DrDbObjectId extension = opened->extensionDictionary();
    opened->close();
    if (extension.isNull())
        return false;
    // Opened for write as the module always has; a dictionary held elsewhere for write
    // simply gives no id.
    auto* dictionary = hostext::openObjectAs<DrDbDictionary>(extension, DrDb::kForWrite, false);
    if (!dictionary)
        return false;
    DrDbObjectId found;
    const bool has = dictionary->getAt("VEXI_EMBED_IMAGE", found) == Drft::eOk;
    dictionary->close();
    if (has)
        out = found;
    return has;
}

Drft::ErrorStatus VexiUtils::lockLayer(const DrDbObjectId& layer, bool lock)
{
    DrDbObject* opened = nullptr;
    const Drft::ErrorStatus status = drdbOpenDrDbObject(opened, layer, DrDb::kForWrite, false);
    if (status != Drft::eOk || !opened)
        return status != Drft::eOk ? status : Drft::eNullObjectPointer;
    // An id of some other class is closed unchanged and reported as eWrongObjectType.
    auto* record = dynamic_cast<DrDbLayerTableRecord*>(opened);
    if (record)
        record->setIsLocked(lock);
    opened->close();
    return record ? Drft::eOk : Drft::eWrongObjectType;
}

Drft::ErrorStatus VexiUtils::lockLayer(const char* name, bool lock)
{
    if (!name)
        return Drft::eInvalidInput;
    return lockLayer(Vexi::getLayerId(name, nullptr), lock);
}

bool VexiUtils::isLayerLocked(const DrDbObjectId& layer) { return layerFlag(layer, locked); }
bool VexiUtils::isLayerFrozen(const DrDbObjectId& layer) { return layerFlag(layer, frozen); }
bool VexiUtils::isLayerOff(const DrDbObjectId& layer) { return layerFlag(layer, off); }

bool VexiUtils::isOnLockedLayer(const DrDbEntity* entity, DrDbObjectId& layer)
{
    return entityLayerFlag(entity, layer, locked);
}

bool VexiUtils::isOnFrozenLayer(const DrDbEntity* entity, DrDbObjectId& layer)
{
    return entityLayerFlag(entity, layer, frozen);
}

bool VexiUtils::isOnOffLayer(const DrDbEntity* entity, DrDbObjectId& layer)
{
    return entityLayerFlag(entity, layer, off);
}

bool VexiUtils::isOnLockedLayer(const DrDbObjectId& entity, DrDbObjectId& layer)
{
    return entityLayerFlag(entity, layer, locked);
}

bool VexiUtils::isOnFrozenLayer(const DrDbObjectId& entity, DrDbObjectId& layer)
{
    return entityLayerFlag(entity, layer, frozen);
}

bool VexiUtils::isOnOffLayer(const DrDbObjectId& entity, DrDbObjectId& layer)
{
    return entityLayerFlag(entity, layer, off);
}

// The ends of a full circle coincide, so three points could not define it, and it goes over by
// centre and radius with model Z as its normal. An open arc goes over by start, middle and end,
// which keeps the sweep on the right side even under a mirroring matrix. Scaled by 2, the half
// circle (1, 0), (0, 1), (-1, 0) becomes (2, 0), (0, 2), (-2, 0).
VexErrorCode VexiUtils::convertDrGe2dToDrGe3d(const DrGeCircArc2d& arc, const DrGeMatrix3d& m, DrGeCircArc3d& out)
{
    if (isCircle(arc))
        out.set(lifted(arc.center(), m), DrGeVector3d(0, 0, 1), stretchedRadius(arc.radius(), m));
    else
        out.set(lifted(arc.startPoint(), m), lifted(Vexi::midpoint(arc), m), lifted(arc.endPoint(), m));
    return VexErrorCode(0);
}

VexErrorCode VexiUtils::convertDrGe2dToDrGe3d(const DrGeLineSeg2d& segment, const DrGeMatrix3d& m,
                                              DrGeLineSeg3d& out)
{
    out.set(lifted(segment.startPoint(), m), lifted(segment.endPoint(), m));
    return VexErrorCode(0);
}

// The matrix must lead from model to pixels here, the inverse of what getPixelToModel yields. The
// split between circles and open arcs is the same as in the other direction.
VexErrorCode VexiUtils::convertDrGe3dToDrGe2d(const DrGeCircArc3d& arc, const DrGeMatrix3d& m, DrGeCircArc2d& out)
{
    if (isCircle(arc))
        out.set(flattened(arc.center(), m), stretchedRadius(arc.radius(), m));
    else
        out.set(flattened(arc.startPoint(), m), flattened(Vexi::midpoint(arc), m), flattened(arc.endPoint(), m));
    return VexErrorCode(0);
}

VexErrorCode VexiUtils::convertDrGe3dToDrGe2d(const DrGeLineSeg3d& segment, const DrGeMatrix3d& m,
                                              DrGeLineSeg2d& out)
{
    out.set(flattened(segment.startPoint(), m), flattened(segment.endPoint(), m));
    return VexErrorCode(0);
}

// The test is on end points, not angles, and isEqualTo applies the library's tolerance.
bool VexiUtils::isCircle(const DrGeCircArc3d& arc) { return arc.startPoint().isEqualTo(arc.endPoint()); }
bool VexiUtils::isCircle(const DrGeCircArc2d& arc) { return arc.startPoint().isEqualTo(arc.endPoint()); }

VexErrorCode VexiUtils::getPixelToModel(const DrDbObjectId& image, DrGeMatrix3d& out)
{
    return withImageForRead(image, [&](const DrDbRasterImage& raster) { return raster.getPixelToModelTransform(out); });
}

// A failed read of the transform gives the zero vector, which a zero input gives as well. With a
// pixel 0.5 units wide, (10, 0, 0) becomes (20, 0, 0).
DrGeVector3d VexiUtils::modelToImage(const DrDbObjectId& image, const DrGeVector3d& vector)
{
    DrGeMatrix3d pixelToModel;
    if (getPixelToModel(image, pixelToModel) != 0)
        return DrGeVector3d(0, 0, 0);
    DrGeVector3d moved = vector;
    return moved.transformBy(pixelToModel.inverse());
}

// Appends without clearing, so out keeps what it held. 0 means only that there was nothing to
// convert. The matrix leads from model to pixels, and the opposite way in convertToModel.
int VexiUtils::convertToPixel(const DrArray<DrGePoint3d>& points, const DrGeMatrix3d& m, DrArray<DrGePoint2d>& out)
{
    if (points.isEmpty())
        return 0;
    for (const DrGePoint3d& point : points)
        out.append(flattened(point, m));
    return 1;
}

int VexiUtils::convertToModel(const DrArray<DrGePoint2d>& points, const DrGeMatrix3d& m, DrArray<DrGePoint3d>& out)
{
    if (points.isEmpty())
        return 0;
    for (const DrGePoint2d& point : points)
        out.append(lifted(point, m));
    return 1;
}

VexErrorCode VexiUtils::getRasterImageDefId(const DrDbObjectId& image, DrDbObjectId& definition)
{
    return withImageForRead(image, [&](const DrDbRasterImage& raster) {
        definition = raster.imageDefId();
        return Drft::eOk;
    });
}

bool VexiUtils::pointInImage(const DrGePoint3d& point, const DrDbObjectId& image)
{
    DrArray<DrGePoint3d> boundary;
    const bool opened = hostext::withOpenedForRead<DrDbRasterImage>(
        image, false, false, [&](DrDbRasterImage* raster) { return raster->getVertices(boundary) == Drft::eOk; });
    // The vertices were copied while the image was open, so the polygon test runs after it is
    // closed. An image that does not open, or has no vertices, contains no point.
    return opened && !boundary.isEmpty() && pointInPolygon(point, boundary);
}

VexErrorCode VexiUtils::getFgColor(const DrDbObjectId& image, int& out)
{
    return withImageForRead(image, [&](const DrDbRasterImage& raster) {
        getTrueColor(raster.color(), out);
        return Drft::eOk;
    });
}
