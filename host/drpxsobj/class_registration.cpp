// The image-support classes of drawing objects are registered when the library loads, as
// the host's own are, so that a drawing read before any image object was made finds them.
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"

namespace {

[[maybe_unused]] const bool g_registered = [] {
    using Desc = DrRxClass* (*)();
    for (Desc desc : {Desc(&DrDbRasterImageDef::desc), &DrDbRasterImage::desc, &DrDbRasterImageDefReactor::desc,
                      &DrDbRasterVariables::desc})
        desc();
    return true;
}();

}  // namespace
