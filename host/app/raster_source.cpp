#include "host/app/raster_source.h"

#include "host/drpxsobj/pxs_utils.h"

// The entity is opened for read while its chain makes the rows.
DrGiSentScanLines* RasterImageScanLines::getScanLines(DrDbObjectId entity, const DrGiRequestScanLines& request)
{
    DrDbRasterImage* image = PXSUtils::openRasterEntity(entity, DrDb::kForRead);
    if (!image)
        return nullptr;
    DrGiSentScanLines* lines = image->getScanLines(request);
    image->close();
    return lines;
}

// Handed back to the entity that made them; when it is gone they are freed as the host's
// entities allocate them.
void RasterImageScanLines::freeScanLines(DrDbObjectId entity, DrGiSentScanLines* lines)
{
    if (!lines)
        return;
    if (DrDbRasterImage* image = PXSUtils::openRasterEntity(entity, DrDb::kForRead)) {
        const bool freed = image->freeScanLines(lines);
        image->close();
        if (freed)
            return;
    }
    delete[] lines->pixelBuffer;
    delete lines;
}
