// Deskew: the image turned about a point of the drawing in one edit session.
#include "hostext/raster/edit/deskew.h"

#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/raster/edit/carried_clip_p.h"
#include "hostext/raster/edit/edit_images.h"
#include "hostext/raster/edit/edit_shapes.h"
#include "hostext/raster/edit/image_edit_service.h"
#include "hostext/raster/objects/color_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"

#include <cmath>

VexiDeskew::VexiDeskew(const DrDbObjectId& imageId, const DrGePoint3d& basePoint, double firstAngle,
                       double secondAngle)
    : m_imageId(imageId), m_basePoint(basePoint), m_firstAngle(firstAngle), m_secondAngle(secondAngle)
{
}

VexiDeskew::~VexiDeskew() = default;

bool VexiDeskew::turnsNothing(double firstAngle, double secondAngle)
{
    const double angle = secondAngle - firstAngle;
    return angle == 0 || angle == VexiEditShapes::kTwoPi;
}

VexErrorCode VexiDeskew::doEdit()
{
    const double angle = m_secondAngle - m_firstAngle;
    if (turnsNothing(m_firstAngle, m_secondAngle))
        return eOk;
    if (!std::isfinite(angle) || !std::isfinite(m_basePoint.x) || !std::isfinite(m_basePoint.y) ||
        !std::isfinite(m_basePoint.z))
        return eInvalidParameter;
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImage* entity = utils ? utils->openDrDbRasterImage(m_imageId, DrDb::kForRead, false) : nullptr;
    if (!entity)
        return eUnknownError;
    const DrDbObjectId definitionId = entity->imageDefId();
    {
        // A turn that carries the image beyond what pixel places count is refused before
        // anything changes.
        DrGePoint3d origin;
        DrGeVector3d u, v;
        entity->getOrientation(origin, u, v);
        DrGeMatrix3d pixelToModel;
        const DrGeVector2d pixels = entity->imageSize();
        const auto count = [](double n) { return n >= 1 && n <= 1e9 ? int(n) : 1; };
        const Pixa::Size size(count(pixels.x), count(pixels.y));
        const bool placed = entity->getPixelToModelTransform(pixelToModel) == Drft::eOk;
        if (placed && VexiEditImages::turnAbout(pixelToModel, origin, u, v, m_basePoint, angle, size).size.width <= 0) {
            entity->close();
            return eInvalidParameter;
        }
    }
    // Whether the margins go is the entity's setting as the user left it.
    bool useFill = entity->isSetDisplayOpt(DrDbRasterImage::kTransparent) != 0;
    entity->close();
    VexiImpRasterImageDef* definition = utils->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false);
    if (!definition)
        return eUnknownError;
    const Pixa::ImagePixel fill = definition->editColor();
    // A bitonal image pads with paper, which is its picture too: cut, its paper along the
    // edges would show what lies beneath once the image is drawn opaque.
    useFill = useFill && fill.type != Pixa::DataModelAttributes::kBitonal;
    definition->close();
    // The image takes a place for the fill, which shows no pixel of the picture.
    VexiColorUtils().applyEditColor(m_imageId, fill);

    const VexiCarriedClip clip(m_imageId);
    VexiImageEditService session(vexiEditAppName(), m_imageId, Vexi::kEditResample);
    Pixa::Image* image = nullptr;
    const VexErrorCode prepared = session.prepareForEdit(image);
    if (prepared != eOk)
        return prepared;
    entity = utils->openDrDbRasterImage(m_imageId, DrDb::kForWrite, false);
    if (!entity)
        return eUnknownError;
    const Pixa::Size size = Pixa::Image::rep(*image)->size();
    DrGePoint3d origin;
    DrGeVector3d u, v;
    entity->getOrientation(origin, u, v);
    DrGeMatrix3d pixelToModel;
    const Drft::ErrorStatus status = entity->getPixelToModelTransform(pixelToModel);
    if (status != Drft::eOk) {
        entity->close();
        return VexErrorCode(status);
    }
    const VexiEditImages::Turn turn =
        VexiEditImages::turnAbout(pixelToModel, origin, u, v, m_basePoint, angle, size);
    if (turn.size.width <= 0 || turn.size.height <= 0) {
        entity->close();
        return eInvalidParameter;
    }
    Pixa::Offset kept;
    Pixa::Size keptSize;
    const VexErrorCode turned = VexiEditImages::turnImage(*image, turn, fill, useFill, kept, keptSize);
    // The turned picture is made ready for the fill as the one turned was, so that the next
    // edit's application finds nothing to change: a change there would be a picture of its
    // own in the undo store, and each deskew would take two of its places.
    if (turned == eOk)
        VexiColorUtils().applyEditColor(image, fill);
    entity->close();
    if (turned != eOk) {
        session.abortEdit();
        return turned;
    }
    const VexErrorCode committed = session.commitEdit();
    if (committed != eOk)
        return committed;
    // A kept pixel n stood at n + kept in the turned picture, which shows the old grid
    // through the turn's inverse.
    DrGeMatrix2d shown = turn.transform.inverse();
    shown.postMultBy(DrGeMatrix2d::translation(DrGeVector2d(kept.x, kept.y)));
    VexiEditImages::moveGeoreference(m_imageId, &shown);
    entity = utils->openDrDbRasterImage(m_imageId, DrDb::kForWrite, false);
    if (!entity)
        return eUnknownError;
    entity->getOrientation(origin, u, v);
    DrGePoint3d placed(kept.x + turn.offset.x - turn.shift.x - 0.5,
                       kept.y + turn.offset.y - turn.shift.y + keptSize.height - 0.5, 0);
    placed.transformBy(pixelToModel);
    placed.z = origin.z;
    entity->setOrientation(placed, u, v);
    entity->close();
    // The clip turns with the picture, about the same point.
    DrGeMatrix3d turning;
    turning.setToRotation(angle, u.crossProduct(v).normal(), m_basePoint);
    clip.restore(
        [&](const DrGePoint2d& p, DrGePoint3d& q) {
            q = DrGePoint3d(p.x, p.y, 0).transformBy(clip.toModel()).transformBy(turning);
            return true;
        },
        false);
    return eOk;
}
