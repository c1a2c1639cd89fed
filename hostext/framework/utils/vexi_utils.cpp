#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/entity.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/replaceable_p.h"
#include "hostext/framework/utils/open_object_p.h"

VexiUtils* VexiUtils::mpThis = nullptr;

namespace hostext {

DrDbObject* openObject(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased, const DrRxClass* cls)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, mode, openErased) != Drft::eOk || !object)
        return nullptr;
    if (cls && !object->isKindOf(cls)) {
        object->close();
        return nullptr;
    }
    return object;
}

DrRxClass* classOfObject(const DrDbObjectId& id)
{
    DrDbObject* object = openObject(id, DrDb::kForRead, true, nullptr);
    if (!object)
        return nullptr;
    DrRxClass* cls = object->isA();
    object->close();
    return cls;
}

}  // namespace hostext

VexiUtils::~VexiUtils() = default;

void VexiUtils::create() { hostext::createDefault(mpThis); }

VexiUtils* VexiUtils::instance() { return mpThis; }

void VexiUtils::destroy() { hostext::destroyCurrent(mpThis); }

DrDbEntity* VexiUtils::openDrDbEntity(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObjectAs<DrDbEntity>(id, mode, openErased);
}

DrDbObject* VexiUtils::openDrDbObject(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObject(id, mode, openErased, nullptr);
}

DrDbRasterImage* VexiUtils::openDrDbRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObjectAs<DrDbRasterImage>(id, mode, openErased);
}

DrDbRasterImageDef* VexiUtils::openDrDbRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObjectAs<DrDbRasterImageDef>(id, mode, openErased);
}
