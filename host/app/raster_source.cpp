#include "host/app/raster_source.h"

#include "host/drdb/entity.h"

// The raster image entity of the image-support library answers scan lines; until that
// library is part of the build no entity answers, and the display shows images by their
// frames alone.
DrGiSentScanLines* RasterImageScanLines::getScanLines(DrDbObjectId, const DrGiRequestScanLines&)
{
    return nullptr;
}

// What an entity answered is freed as the entity allocates it.
void RasterImageScanLines::freeScanLines(DrDbObjectId, DrGiSentScanLines* lines)
{
    if (!lines)
        return;
    delete[] lines->pixelBuffer;
    delete lines;
}
