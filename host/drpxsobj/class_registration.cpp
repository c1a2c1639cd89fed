// The image-support classes of drawing objects are registered when the library loads, as
// the host's own are, so that a drawing read before any image object was made finds them.
#include "host/drdb/dynamic_linker.h"
#include "host/drpxsobj/pxs_classes_p.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"

namespace {

// An image object runs the code of every implementation in its chain: the host's linker
// keeps the modules that made them while the object lives.
void chainTypes(const DrDbObject* object, std::vector<const std::type_info*>& parts)
{
    if (const auto* definition = dynamic_cast<const DrDbRasterImageDef*>(object)) {
        for (const RasterImageDefImp* imp = definition->imageImp(); imp; imp = imp->nextImageImp())
            parts.push_back(&typeid(*imp));
    } else if (const auto* image = dynamic_cast<const DrDbRasterImage*>(object)) {
        for (const RasterImageImp* imp = image->imageImp(); imp; imp = imp->nextImageImp())
            parts.push_back(&typeid(*imp));
    }
}

[[maybe_unused]] const bool g_registered = [] {
    using Desc = DrRxClass* (*)();
    for (Desc desc : {Desc(&DrDbRasterImageDef::desc), &DrDbRasterImage::desc, &DrDbRasterImageDefReactor::desc,
                      &DrDbRasterVariables::desc})
        desc();
    drrxAddObjectPartsFinder(&chainTypes);
    drdbAddEntryMatchTest(&drpxs::sameImage);
    return true;
}();

}  // namespace
