// What the host extension module's refusals of an edit mean to the user: the module
// answers a code, the user reads what was refused and why, with the code after the words.
#include <string>

#include "host/app/edit/edit_commands.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/errors/error_codes.h"

namespace planoraedit {

ImageState imageState(const DrDbObjectId& entity, std::string* file)
{
    DrDbRasterImage* image = PXSUtils::openRasterEntity(entity, DrDb::kForRead);
    if (!image)
        return ImageState::none;
    const DrDbObjectId definitionId = image->imageDefId();
    image->close();
    DrDbRasterImageDef* definition = PXSUtils::openImageDef(definitionId, DrDb::kForRead);
    if (!definition)
        return ImageState::notLoaded;
    const bool loaded = definition->isLoaded() != 0;
    if (file)
        *file = definition->sourceFileName() ? definition->sourceFileName() : "";
    definition->close();
    return loaded ? ImageState::loaded : ImageState::notLoaded;
}

std::string refusalWords(const DrDbObjectId& entity, VexErrorCode code)
{
    std::string file;
    switch (imageState(entity, &file)) {
    case ImageState::none: return "the object is no image; nothing changed";
    case ImageState::notLoaded:
        return "the image is not loaded (its file " + file + " was not found or did not load): it has no pixels to "
               "change; nothing changed";
    case ImageState::loaded: break;
    }
    switch (int(code)) {
    case eUnableToModify: return "another module would not let the image be changed; the image is as it was";
    case eErrorWhilePerformingEditOp: return "its pixels could not be read or written; the image is as it was";
    case eOperationInProgress: return "the image is being edited already; the image is as it was";
    case eUserCanceled: return "the edit was cancelled; the image is as it was";
    default: return "the module could not make the edit; the image is as it was";
    }
}

planora::Answer report(const char* command, VexErrorCode code, const DrDbObjectId& entity, const std::string& why)
{
    // The module may have left its own line open ("Rubber sheeting the image..."): it ends
    // saying whether the work stopped, the refusal saying why.
    if (code != eOk) {
        drutEndLine(" stopped.");
        return planora::refused((why.empty() ? refusalWords(entity, code) : why) + " (" +
                                std::to_string(int(code)) + " " + VexErrorCodeText(code) + ")");
    }
    drutEndLine();
    drutPrintf("%s: done.\n", command);
    return {};
}

}  // namespace planoraedit
