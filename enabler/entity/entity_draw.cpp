// How the custom entity shows itself: its image handed to the device (whose pixels the
// display then asks of getScanLines), its frame's edges, and the file's name across the
// image when the file is missing.
#include "enabler/entity/raster_image_imp.h"

#include <cmath>
#include <cstring>

#include "enabler/custom/raster_image_def.h"
#include "host/drdb/gi.h"
#include "host/drpxsobj/pxs_utils.h"

namespace {

// Edge i of the outline as a two-point polyline with selection marker i + 1. An outline of
// three points is a line there and back: one edge.
void drawFrame(DrGiViewportDraw* draw, const DrArray<DrGePoint3d>& vertices)
{
    int edges = vertices.length() - 1;
    if (edges == 2)
        edges = 1;
    for (int i = 0; i < edges; ++i) {
        draw->subEntityTraits().setSelectionMarker(i + 1);
        const DrGePoint3d edge[2] = {vertices[i], vertices[i + 1]};
        draw->geometry().polyline(2, edge, nullptr, -1);
    }
}

// Pixels onto the image in the plane of the eye: the pixel corner (-0.5, -0.5) at the
// top-left corner (origin + v), w pixels along u, h pixels along -v.
DrGeMatrix2d pixelsToEye(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v, double w, double h)
{
    DrGeMatrix2d m;
    m.setToAlignCoordSys(DrGePoint2d(-0.5, -0.5), DrGeVector2d(w, 0), DrGeVector2d(0, h),
                         DrGePoint2d(origin.x + v.x, origin.y + v.y), DrGeVector2d(u.x, u.y), DrGeVector2d(-v.x, -v.y));
    return m;
}

// The frame setting in force: the frame over the image while dragging, else the drawing's
// raster variables (-1 when they cannot be read).
int frameSetting(DrGiViewportDraw* draw)
{
    if (draw->isDragging())
        return DrDbRasterVariables::kImageFrameAbove;
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForRead);
    if (!variables)
        return DrDbRasterVariables::kImageFrameInvalid;
    const int frame = variables->imageFrame();
    variables->close();
    return frame;
}

}  // namespace

bool VexiDbImpRasterImage::worldDraw(DrGiWorldDraw* draw)
{
    self()->assertReadEnabled();
    self()->DrDbEntity::worldDraw(draw);
    return draw->regenAbort() || self()->imageDefId().isNull();
}

void VexiDbImpRasterImage::viewportDraw(DrGiViewportDraw* draw)
{
    DrDbRasterImage* image = self();
    image->assertReadEnabled();
    if (draw->regenAbort() || image->imageDefId().isNull())
        return;

    DrGeBoundedPlane plane;
    getImagePlane(plane);
    DrGePoint3d origin;
    DrGeVector3d u, v;
    plane.get(origin, u, v);
    DrGeVector3d normal = u.normal().crossProduct(v.normal()).normal();

    // The image turned back so that u runs along x, its sizes positive: what displays that
    // turn the pixels themselves start from.
    DrGePoint3d flatOrigin = origin;
    DrGeVector3d flatU = u, flatV = v;
    const double turn = std::atan2(u.y, u.x);
    flatU.rotateBy(-turn, DrGeVector3d::kZAxis);
    flatV.rotateBy(-turn, DrGeVector3d::kZAxis);
    flatU.set(std::fabs(flatU.x), std::fabs(flatU.y), flatU.z);
    flatV.set(std::fabs(flatV.x), std::fabs(flatV.y), flatV.z);

    DrGeMatrix3d toEye;
    draw->viewport().getModelToEyeTransform(toEye);
    origin.transformBy(toEye);
    flatOrigin.transformBy(toEye);
    u.transformBy(toEye);
    v.transformBy(toEye);
    normal.transformBy(toEye);

    const bool clipOption = image->isSetDisplayOpt(DrDbRasterImage::kClip) != 0;
    bool drawn = image->isSetDisplayOpt(DrDbRasterImage::kShow) && !draw->isDragging() &&
                 !normal.isPerpendicularTo(DrGeVector3d::kZAxis) &&
                 (image->clipBoundary().length() >= 4 || !clipOption) && !draw->viewport().isPerspective();
    const bool facing = normal.isParallelTo(DrGeVector3d::kZAxis);

    // The rectangle shown: the clip boundary's extents, or the whole image.
    DrGePoint3d shownOrigin = origin;
    DrGeVector3d shownU = u, shownV = v;
    DrGeMatrix3d pixelToModel;
    const DrArray<DrGePoint2d>& boundary = image->clipBoundary();
    if (clipOption && !boundary.isEmpty() && image->getPixelToModelTransform(pixelToModel) == Drft::eOk) {
        double minX = boundary[0].x, maxX = minX, minY = boundary[0].y, maxY = minY;
        for (const DrGePoint2d& p : boundary) {
            minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
        }
        const DrGeMatrix3d pixelToEye = toEye * pixelToModel;
        DrGePoint3d topLeft, topRight, bottomLeft;
        transformPixelPoint(pixelToEye, {minX, maxY}, topLeft);
        transformPixelPoint(pixelToEye, {maxX, maxY}, topRight);
        transformPixelPoint(pixelToEye, {minX, minY}, bottomLeft);
        shownOrigin = topLeft;
        shownU = topRight - topLeft;
        shownV = bottomLeft - topLeft;
    }
    const bool unaligned = !(facing && (u.isParallelTo(DrGeVector3d::kXAxis) || v.isParallelTo(DrGeVector3d::kXAxis)));
    if (unaligned && !image->isSetDisplayOpt(DrDbRasterImage::kShowUnAligned))
        drawn = false;

    const DrGeVector2d size = image->imageSize(0);
    DrGiImageOrg organization = kDrGiBitonal;
    int colorDepth = 0;
    std::string sourceName, activeName;
    if (DrDbRasterImageDef* definition = PXSUtils::openImageDef(image->imageDefId(), DrDb::kForRead)) {
        organization = definition->organization();
        colorDepth = definition->colorDepth();
        if (const char* name = definition->sourceFileName())
            sourceName = name;
        if (const char* name = definition->activeFileName())
            activeName = name;
        if (!definition->isLoaded())
            drawn = false;
        definition->close();
    } else {
        drawn = false;
    }

    const int frame = frameSetting(draw);
    DrArray<DrGePoint3d> vertices;
    image->getVertices(vertices);
    if (frame == DrDbRasterVariables::kImageFrameBelow)
        drawFrame(draw, vertices);

    // An image without pixels has no device size to give.
    if (drawn && size.x >= 1 && size.y >= 1) {
        const DrGeMatrix2d toEye2 = pixelsToEye(origin, u, v, size.x, size.y);
        const DrGeMatrix2d flatToEye = pixelsToEye(flatOrigin, flatU, flatV, size.x, size.y);
        // The device size: the outline's extents on the screen, in image pixels.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (DrGePoint3d p : vertices) {
            p.transformBy(toEye);
            minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
        }
        const DrGeMatrix2d toPixels = toEye2.inverse();
        DrGeVector2d across(maxX - minX, 0), down(0, maxY - minY);
        across.transformBy(toPixels);
        down.transformBy(toPixels);

        const bool transparent = unaligned || image->isSetDisplayOpt(DrDbRasterImage::kTransparent) ||
                                 (clipOption && image->clipBoundaryType() == DrDbRasterImage::kPoly);
        DrGiImageOrg sent = organization;
        auto depth = std::int16_t(colorDepth);
        // Bitonal pixels with a transparent surround go as a two-entry palette.
        if (organization == kDrGiBitonal && !image->isSetDisplayOpt(DrDbRasterImage::kTransparent) && transparent) {
            sent = kDrGiPalette;
            depth = 2;
        }
        draw->subEntityTraits().setSelectionMarker(0);
        draw->geometry().rasterImageDc(shownOrigin, shownU, shownV, toEye2, image->objectId(), sent,
                                       std::uint32_t(std::ceil(across.length())),
                                       std::uint32_t(std::ceil(down.length())), depth, transparent, kDrGiFromEntity,
                                       flatOrigin.asVector(), organization, flatToEye, std::uint32_t(size.x),
                                       std::uint32_t(size.y));
    } else {
        drawn = false;
    }
    if (frame == DrDbRasterVariables::kImageFrameAbove)
        drawFrame(draw, vertices);

    if (!drawn && !draw->isDragging() && activeName.empty() && !sourceName.empty())
        drawMissingFileName(draw, sourceName.c_str());
}

// The name written across the image, spanning its width, centred in its rectangle.
void VexiDbImpRasterImage::drawMissingFileName(DrGiViewportDraw* draw, const char* name) const
{
    DrGePoint3d origin;
    DrGeVector3d u, v;
    self()->getOrientation(origin, u, v);
    DrGiTextStyle style;
    if (DrDbDatabase* db = draw->context() ? draw->context()->database() : nullptr)
        fromDrDbTextStyle(style, db->textStyleStandard());
    const auto characters = int(std::strlen(name));
    style.setTrackingPercent(0.8);
    style.setTextSize(u.length() / characters);
    DrGePoint2d lowerLeft, upperRight;
    style.extents(name, -1, lowerLeft, upperRight);
    const double width = upperRight.x - lowerLeft.x, height = upperRight.y - lowerLeft.y;
    const DrGePoint3d at =
        origin + u.normal() * ((u.length() - width) / 2) + v.normal() * ((v.length() - height) / 2);
    draw->geometry().text(at, DrGeVector3d::kZAxis, u, name, -1, false, style);
}
