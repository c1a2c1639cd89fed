/*
 * Gathers the ids of the working database's raster images first, then opens them one at a time; an
 * image that fails to open is skipped without stopping the rest.
 */
#include "enabler/module/colormap_callback.h"

#include "enabler/custom/raster_image.h"
#include "enabler/module/application.h"
#include "host/drdb/host_services.h"

VexiColormapCallBack::VexiColormapCallBack() = default;
VexiColormapCallBack::~VexiColormapCallBack() = default;

int VexiColormapCallBack::processRequest()
{
    DrDbDatabase* db = s_pServices ? s_pServices->workingDatabase() : nullptr;
    DrArray<DrDbObjectId> images(0, 8);
    VexiPixaDefImpApplication::scanDatabase(db, 1, VexiDbRasterImage::desc(), images, 1);
    for (const DrDbObjectId& id : images) {
        DrDbObject* object = nullptr;
        // Erased entities were collected too; they are not drawn, so they are left alone.
        if (drdbOpenDrDbObject(object, id, VexiDbRasterImage::desc(), DrDb::kForWrite) != Drft::eOk)
            continue;
        // The open above checked the class, so the cast holds; it asked for write access because
        // this call changes the entity.
        static_cast<VexiDbRasterImage*>(object)->recordGraphicsModified(true);
        object->close();
    }
    return 0;
}
