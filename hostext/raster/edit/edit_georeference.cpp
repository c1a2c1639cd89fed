// The georeference of an edited image follows its pixels.
#include "enabler/override/def_imp_override.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/raster/edit/edit_images.h"

namespace VexiEditImages {

// Goes from the image entity to its definition and hands newToOld, which takes new pixel positions
// to old ones, to the definition's implementation; when no definition opens, nothing is moved and
// the caller is not told.
void moveGeoreference(const DrDbObjectId& imageId, const DrGeMatrix2d* newToOld)
{
    const DrDbObjectId definitionId = hostext::withOpenedForRead<DrDbRasterImage>(
        imageId, false, DrDbObjectId(), [](DrDbRasterImage* image) { return image->imageDefId(); });
    if (auto* definition = hostext::openObjectAs<DrDbRasterImageDef>(definitionId, DrDb::kForWrite, false)) {
        if (VexiPixaDefImpImpRasterImageDef* imp = enablerImplementationOf(definition))
            imp->followEdit(newToOld);
        // Closed whether or not an implementation was found, or the definition would stay open for
        // write after the call.
        definition->close();
    }
}

}  // namespace VexiEditImages
