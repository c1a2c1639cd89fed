// Scan lines of a custom definition: the image that one of its colour maps makes of the
// bands is drawn as a standard definition draws its display image. The custom definition
// has no plot mode, so only a delivery mode sends the request to the outside engine, and
// an engine image that cannot be made leaves it to the own renderers.
#include <memory>

#include "enabler/custom/custom_def_imp.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/override/override_p.h"
#include "enabler/override/scan_lines_p.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

DrGiSentScanLines* VexiCustomRasterImageDefImp::makeScanLinesA(const DrGiRequestScanLines* request,
                                                               const DrGeMatrix2d& pixelToScreen,
                                                               DrArray<DrGePoint2d>* clipBoundary, int quickDraw,
                                                               int transparent, const double& brightness,
                                                               const double& contrast, const double& fade,
                                                               COLORMAPRECORD record)
{
    self()->assertReadEnabled();
    if (!request || bands_->count() == 0)
        return nullptr;
    Pixa::Image* image = shownImage(getColormapImp(record, false));
    if (!image || pixelToScreen.isSingular())
        return nullptr;
    const enabler::ScanLineCall call{request, pixelToScreen, clipBoundary, quickDraw,
                                     transparent, brightness, contrast, fade};
    return enabler::answerScanLines(
        call, image, 0, [image] { return enabler::engineImageReading(*image); }, true);
}
