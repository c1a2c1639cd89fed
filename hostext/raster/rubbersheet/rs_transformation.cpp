/*
 * Keeps the inputs that concrete transformations work from, carries pixel positions into model
 * space and looks up the active viewport; the setters only store, so nothing is fitted here.
 */
#include "hostext/raster/rubbersheet/rs_transformation.h"

#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "host/drdb/table_records.h"

VexiRsTransformation::VexiRsTransformation() = default;
VexiRsTransformation::~VexiRsTransformation() = default;

void VexiRsTransformation::getControlPoints(DrArray<DrGePoint2d>& source, DrArray<DrGePoint2d>& destination) const
{
    source = mSource;
    destination = mDestination;
}

// Takes the lists without comparing their lengths; a length mismatch is left for the fit to
// refuse.
void VexiRsTransformation::setControlPoints(const DrArray<DrGePoint2d>& source,
                                            const DrArray<DrGePoint2d>& destination)
{
    mSource = source;
    mDestination = destination;
}

void VexiRsTransformation::setScreenSize(const DrGePoint2d& size)
{
    mScreenSize = size;
}

void VexiRsTransformation::setViewSize(double size)
{
    mViewSize = size;
}

// On success the caller receives an open record and has to close it.
DrDbViewportTableRecord* VexiRsTransformation::openActiveViewport(DrDb::OpenMode mode, DrDbDatabase* database)
{
    if (!database)
        database = s_pServices ? s_pServices->workingDatabase() : nullptr;
    if (!database)
        return nullptr;
    DrDbViewportTable* table = nullptr;
    if (database->getSymbolTable(table, DrDb::kForRead) != Drft::eOk || !table)
        return nullptr;
    DrDbSymbolTableRecord* record = nullptr;
    const Drft::ErrorStatus found = table->getAt("*ACTIVE", record, mode);
    // Closed before the lookup's status is tested, so that neither outcome leaves the table open.
    table->close();
    if (found != Drft::eOk)
        return nullptr;
    auto* viewport = dynamic_cast<DrDbViewportTableRecord*>(record);
    // A record of another type is closed here, since the caller gets null and could not close it.
    if (!viewport)
        record->close();
    return viewport;
}

void VexiRsTransformation::setImageSize(int width, int height)
{
    mWidth = width;
    mHeight = height;
}

void VexiRsTransformation::imageSize(int& width, int& height) const
{
    width = mWidth;
    height = mHeight;
}

void VexiRsTransformation::setPixelToModel(const DrGeMatrix3d& matrix)
{
    mPixelToModel = matrix;
}

// Pixels lie in the plane z = 0: with a matrix scaling by 2, then moving x by 10, pixel (3, 4)
// becomes (16, 8, 0).
DrGePoint3d VexiRsTransformation::toModel(const DrGePoint2d& pixel) const
{
    DrGePoint3d point(pixel.x, pixel.y, 0.0);
    point.transformBy(mPixelToModel);
    return point;
}
