// The raster crop: the shapes of the rub kept instead of painted, and turned rectangles.
#include "hostext/raster/edit/raster_crop.h"

#include "host/drge/clip_boundary2d.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/raster/edit/carried_clip_p.h"
#include "hostext/raster/edit/edit_images.h"
#include "hostext/raster/edit/edit_shapes.h"
#include "hostext/raster/edit/image_edit_service.h"
#include "hostext/raster/objects/imp_raster_image.h"
#include "imaging/filters/library/span_provider_interface.h"

#include <cmath>
#include <memory>

namespace {

// One crop is one edit of the whole image: edit changes the image the session hands out,
// and the whole image is committed; a session that is refused, or an edit that fails, is
// aborted and its code answered.
template <typename Edit>
VexErrorCode editWholeImage(const DrDbObjectId& imageId, Edit edit)
{
    VexiImageEditService session(vexiEditAppName(), imageId, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    VexErrorCode status = session.prepareForEdit(image);
    if (status == eOk)
        status = edit(*image);
    if (status != eOk) {
        session.abortEdit();
        return status;
    }
    return session.commitEdit();
}

}  // namespace

VexiRasterCrop::VexiRasterCrop() = default;
// A crop builds its result from the image's rows: they are made ready on their way, and
// the picture is copied once, not first made ready whole and then cut.
VexiRasterCrop::VexiRasterCrop(const DrDbObjectId& imageId, const double& width)
    : VexiRasterRub(imageId, width, false)
{
}
VexiRasterCrop::~VexiRasterCrop() = default;

VexErrorCode VexiRasterCrop::drawCommon(PixaFilters::SpanProviderInterface* shape)
{
    std::unique_ptr<PixaFilters::SpanProviderInterface> owned(shape);
    DrGeMatrix3d pixelToModel;
    {
        DrDbRasterImage* entity = VexiUtils::instance()->openDrDbRasterImage(imageId(), DrDb::kForRead, false);
        if (!entity)
            return eUnableToModify;
        const Drft::ErrorStatus status = entity->getPixelToModelTransform(pixelToModel);
        entity->close();
        if (status != Drft::eOk)
            return VexErrorCode(status);
    }
    const VexiCarriedClip clip(imageId());
    Pixa::BoundingBox box;
    const VexErrorCode committed = editWholeImage(imageId(), [&](Pixa::Image& image) {
        return owned ? VexiEditImages::cropToShape(image, *owned, editColor(), box) : eErrorWhilePerformingEditOp;
    });
    if (committed != eOk)
        return committed;
    const DrGeMatrix2d kept = DrGeMatrix2d::translation(DrGeVector2d(box.minX, box.minY));
    VexiEditImages::moveGeoreference(imageId(), &kept);
    if (VexiImpRasterImage* imp = VexiUtils::instance()->openVexiImpRasterImage(imageId(), DrDb::kForWrite, false)) {
        DrGePoint3d origin(box.minX - 0.5, box.minY + box.size().height - 0.5, 0);
        origin.transformBy(pixelToModel);
        imp->setOrigin(origin);
        imp->close();
    }
    clip.restoreInPlace();
    return committed;
}

VexErrorCode VexiRasterCrop::orthoAlignedRectangle(const DrArray<DrGePoint3d>& points)
{
    if (points.length() < 4)
        return eInvalidParameter;
    for (const DrGePoint3d& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return eInvalidParameter;
    DrDbRasterImage* entity = VexiUtils::instance()->openDrDbRasterImage(imageId(), DrDb::kForRead, false);
    if (!entity)
        return eInvalidObject;
    DrGeMatrix3d pixelToModel;
    entity->getPixelToModelTransform(pixelToModel);
    entity->close();
    const DrGeMatrix3d toPixels = pixelToModel.inverse();
    const VexiEditShapes::Corners k = VexiEditShapes::sortCorners(points);
    DrGePoint2d corners[4];
    int slot = 0;
    for (int index : {k.a, k.b, k.c, k.d}) {
        DrGePoint3d p = points[index];
        p.transformBy(toPixels);
        corners[slot++] = DrGePoint2d(p.x, p.y);
    }
    return drawOrthoAlignedRectangle(corners);
}

VexErrorCode VexiRasterCrop::drawOrthoAlignedRectangle(const DrGePoint2d corners[4])
{
    DrGeMatrix3d pixelToModel;
    double xPixel = 0, yPixel = 0;
    {
        DrDbRasterImage* entity = VexiUtils::instance()->openDrDbRasterImage(imageId(), DrDb::kForRead, false);
        if (!entity)
            return eInvalidObject;
        entity->getPixelToModelTransform(pixelToModel);
        DrGePoint3d origin;
        DrGeVector3d u, v;
        entity->getOrientation(origin, u, v);
        const DrGeVector2d size = entity->imageSize();
        entity->close();
        if (!(size.x > 0) || !(size.y > 0))
            return eInvalidObject;
        xPixel = u.length() / size.x;
        yPixel = v.length() / size.y;
    }
    const VexiCarriedClip clip(imageId());
    VexiEditImages::RectangleCrop crop;
    const VexErrorCode committed = editWholeImage(imageId(), [&](Pixa::Image& image) {
        return VexiEditImages::cropToRectangle(image, corners, editColor(), crop);
    });
    if (committed != eOk)
        return committed;
    // The kept part of the turned box, turned back and moved to the box.
    DrGeMatrix2d kept = DrGeMatrix2d::translation(DrGeVector2d(crop.x0, crop.y0));
    kept.postMultBy(crop.r2.inverse()).postMultBy(DrGeMatrix2d::translation(DrGeVector2d(crop.nx0, crop.ny0)));
    VexiEditImages::moveGeoreference(imageId(), &kept);
    if (VexiImpRasterImage* imp = VexiUtils::instance()->openVexiImpRasterImage(imageId(), DrDb::kForWrite, false)) {
        DrGePoint3d origin;
        DrGeVector3d u, v;
        VexiEditImages::rectanglePlacement(crop, corners, pixelToModel, xPixel, yPixel, origin, u, v);
        imp->setOrientation(origin, u, v);
        imp->close();
    }
    clip.restoreInPlace();
    return eOk;
}

bool VexiRasterCrop::checkForIntersection(const DrDbObjectId& imageId, const DrArray<DrGePoint3d>& points) const
{
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(imageId, DrDb::kForRead, false);
    if (!image)
        return false;
    DrGeMatrix3d pixelToModel;
    image->getPixelToModelTransform(pixelToModel);
    const DrGeMatrix3d toPixels = pixelToModel.inverse();
    DrGePoint3d origin;
    DrGeVector3d u, v;
    image->getOrientation(origin, u, v);
    image->close();
    DrGePoint3d far = origin + u + v;
    origin.transformBy(toPixels);
    far.transformBy(toPixels);
    const DrGeClipBoundary2d boundary(DrGePoint2d(origin.x, origin.y), DrGePoint2d(far.x, far.y));
    DrArray<DrGePoint2d> pixels, clipped;
    wcsToPixel(toPixels, points, pixels);
    DrGe::ClipCondition condition = DrGe::kInvalidClip;
    boundary.clipPolygon(pixels, clipped, condition);
    return condition != DrGe::kInvalidClip && condition != DrGe::kAllSegmentsOutside &&
           condition != DrGe::kPolygonEnclosesBoundary;
}

bool VexiRasterCrop::checkForIntersection(const DrDbObjectId& imageId, const DrGeCircArc3d& arc) const
{
    // A circle that crosses no edge and holds the entity's origin holds the whole image:
    // a crop to it would keep the image as it is. Otherwise as the rub: the centre, or
    // the start point, within the image.
    return arcTouches(imageId, arc, [](const DrDbRasterImage* image, const DrGeCircArc3d& a,
                                       const DrArray<DrGePoint3d>& boundary, bool full) {
        if (!full)
            return VexiUtils::instance()->pointInPolygon(a.startPoint(), boundary);
        DrGePoint3d origin;
        DrGeVector3d u, v;
        image->getOrientation(origin, u, v);
        return !a.isInside(origin) && VexiUtils::instance()->pointInPolygon(a.center(), boundary);
    });
}
